#include "room/core/room_reason_tables.h"

#include <gtest/gtest.h>

namespace vexo {

TEST(RoomReasonTablesTest, StreamRemoveReasons) {
  const struct {
    const char* text;
    int32_t number;
  } kCases[] = {
      {"client unpublished", 0},  {"publish failed", 1},
      {"stream removed", 2},      {"client disconnected", 3},
      {"client republish", 4},    {"Client unpublished", 5},
      {"client unpublished ", 5}, {"", 5},
  };
  for (const auto& c : kCases)
    EXPECT_EQ(StreamRemoveReason(c.text), c.number) << c.text;
  EXPECT_EQ(StreamRemoveReasonTable().size(), 5u);
}

TEST(RoomReasonTablesTest, LeaveReasonsOfOthersAndSelf) {
  const struct {
    const char* text;
    int32_t other;
    int32_t self;
    bool self_only;
  } kCases[] = {
      {"userLeave", 0, 0, false},
      {"connectionLost", 1, 0, false},
      {"roleChanged", 2, 0, false},
      {"kickedByAdmin", 3, -1006, false},
      {"onUserTokenDidExpire", 1, -1009, false},
      {"userDuplicateLogin", 1, -1004, true},
      {"roomDissolvedByAdmin", 1, -1011, true},
      {"somethingElse", 1, 0, false},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(UserLeaveReason(c.text), c.other) << c.text;
    EXPECT_EQ(SelfLeaveError(c.text), c.self) << c.text;
    EXPECT_EQ(SelfOnlyLeaveReasons().count(c.text) == 1, c.self_only) << c.text;
  }
  EXPECT_EQ(NormalizeLeaveReason("userDuplicateLogin", 2),
            "roomDissolvedByAdmin");
  EXPECT_EQ(NormalizeLeaveReason("userDuplicateLogin", 1),
            "userDuplicateLogin");
  EXPECT_EQ(SelfLeaveError(NormalizeLeaveReason("userDuplicateLogin", 2)),
            -1011);
}

}  // namespace vexo
