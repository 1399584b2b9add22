#include "room/core/room_reason_tables.h"

namespace vexo {

// Function-local statics that are never destroyed: safe to read from any
// thread at any time, also during static destruction.
const std::map<std::string, int32_t>& StreamRemoveReasonTable() {
  static const auto* table = new std::map<std::string, int32_t>{
      {"client unpublished", 0}, {"publish failed", 1},
      {"stream removed", 2},     {"client disconnected", 3},
      {"client republish", 4},
  };
  return *table;
}

const std::map<std::string, int32_t>& UserLeaveReasonTable() {
  static const auto* table = new std::map<std::string, int32_t>{
      {"userLeave", 0},     {"connectionLost", 1},       {"roleChanged", 2},
      {"kickedByAdmin", 3}, {"onUserTokenDidExpire", 1},
  };
  return *table;
}

const std::map<std::string, int32_t>& SelfLeaveErrorTable() {
  static const auto* table = new std::map<std::string, int32_t>{
      {"userDuplicateLogin", -1004},
      {"roomDissolvedByAdmin", -1011},
      {"kickedByAdmin", -1006},
      {"onUserTokenDidExpire", -1009},
  };
  return *table;
}

const std::set<std::string>& SelfOnlyLeaveReasons() {
  static const auto* table =
      new std::set<std::string>{"userDuplicateLogin", "roomDissolvedByAdmin"};
  return *table;
}

int32_t StreamRemoveReason(const std::string& text) {
  auto it = StreamRemoveReasonTable().find(text);
  return it == StreamRemoveReasonTable().end() ? 5 : it->second;
}

int32_t UserLeaveReason(const std::string& text) {
  auto it = UserLeaveReasonTable().find(text);
  return it == UserLeaveReasonTable().end() ? 1 : it->second;
}

int32_t SelfLeaveError(const std::string& text) {
  auto it = SelfLeaveErrorTable().find(text);
  return it == SelfLeaveErrorTable().end() ? 0 : it->second;
}

std::string NormalizeLeaveReason(const std::string& text, int32_t type) {
  if (text == "userDuplicateLogin" && type == 2)
    return "roomDissolvedByAdmin";
  return text;
}

}  // namespace vexo
