// The reason vocabulary of the stream-removal and user-disconnection events:
// constant tables, built once at load time, read-only afterwards, looked up
// by exact text (case and spaces count) from any thread without a lock.
#ifndef ROOM_CORE_ROOM_REASON_TABLES_H_
#define ROOM_CORE_ROOM_REASON_TABLES_H_

#include <cstdint>
#include <map>
#include <set>
#include <string>

namespace vexo {

// Reason text of a removed stream -> stream-removal reason number.
const std::map<std::string, int32_t>& StreamRemoveReasonTable();
// Reason text of another user's departure -> user-leave reason number.
const std::map<std::string, int32_t>& UserLeaveReasonTable();
// Reason text of the local user's own departure -> error code.
const std::map<std::string, int32_t>& SelfLeaveErrorTable();
// Texts that concern only the named user and are never reported as another
// user's departure.
const std::set<std::string>& SelfOnlyLeaveReasons();

// Lookups with the room's fallbacks: 5 for an unknown stream-removal text,
// 1 for an unknown user-leave text, 0 when a text is no self-leave error.
int32_t StreamRemoveReason(const std::string& text);
int32_t UserLeaveReason(const std::string& text);
int32_t SelfLeaveError(const std::string& text);
// "userDuplicateLogin" with type 2 is handled as "roomDissolvedByAdmin".
std::string NormalizeLeaveReason(const std::string& text, int32_t type);

}  // namespace vexo

#endif  // ROOM_CORE_ROOM_REASON_TABLES_H_
