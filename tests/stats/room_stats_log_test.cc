#include "stats/room_stats_log.h"

#include <gtest/gtest.h>

#include <memory>

namespace vexo {
namespace {

TEST(RoomStatsLogTest, EntriesAreKeyedByRoomAndSession) {
  RoomStatsLog log(7);
  EXPECT_FALSE(log.HasRoom("r", "s1"));
  std::weak_ptr<RoomJoinTrace> entry = log.AddRoom("r", "s1");
  EXPECT_TRUE(log.HasRoom("r", "s1"));
  EXPECT_FALSE(log.HasRoom("r", "s2"));
  // Adding the same pair again keeps the entry and its trace.
  EXPECT_EQ(log.AddRoom("r", "s1").lock(), entry.lock());
  std::shared_ptr<RoomJoinTrace> trace = log.FindJoinTrace("r", "s1").lock();
  ASSERT_NE(trace, nullptr);
  EXPECT_EQ(trace->key(), "r_s1");
  EXPECT_EQ(trace->engine_id(), 7);
  EXPECT_FALSE(trace->started());
  log.StartJoinTrace(entry, 0);
  EXPECT_TRUE(trace->started());
  EXPECT_TRUE(log.FindJoinTrace("r", "s2").expired());

  log.RemoveRoom("r", "s1");
  EXPECT_FALSE(log.HasRoom("r", "s1"));
  EXPECT_TRUE(log.FindJoinTrace("r", "s1").expired());
  // Removing a missing pair and starting a removed entry do nothing.
  log.RemoveRoom("r", "s1");
  log.StartJoinTrace(entry, 0);
  EXPECT_EQ(log.room_count(), 0u);
}

TEST(RoomStatsLogTest, JoinTraceReportsOneOutcome) {
  struct Case {
    int first;  // 0 success, 1 failure
    int32_t reason;
    int32_t want_outcome;
    int32_t want_reason;
  };
  const Case kCases[] = {
      {0, 0, 0, 0}, {1, 2, 1, 2}, {1, 5, 1, 5}, {1, 6, 1, 0}, {1, -1, 1, 0},
  };
  for (const Case& c : kCases) {
    RoomJoinTrace trace(1, "r_s");
    trace.Start();
    if (c.first == 0)
      trace.ReportSuccess(0);
    else
      trace.ReportFail(0, c.reason);
    // Later reports and the end of the room change nothing.
    trace.ReportFail(0, 3);
    trace.ReportSuccess(0);
    trace.End();
    EXPECT_EQ(trace.outcome(), c.want_outcome) << c.reason;
    EXPECT_EQ(trace.fail_reason(), c.want_reason) << c.reason;
  }
}

TEST(RoomStatsLogTest, EndAllClosesPendingJoinsAndDropsEntries) {
  RoomStatsLog log;
  log.StartJoinTrace(log.AddRoom("a", "1"), 0);
  log.StartJoinTrace(log.AddRoom("b", "2"), 0);
  log.AddRoom("c", "3");
  std::shared_ptr<RoomJoinTrace> pending = log.FindJoinTrace("a", "1").lock();
  std::shared_ptr<RoomJoinTrace> joined = log.FindJoinTrace("b", "2").lock();
  std::shared_ptr<RoomJoinTrace> unstarted = log.FindJoinTrace("c", "3").lock();
  joined->ReportSuccess(0);
  log.EndAll();
  EXPECT_EQ(log.room_count(), 0u);
  EXPECT_EQ(pending->outcome(), 2);
  EXPECT_EQ(joined->outcome(), 0);
  EXPECT_EQ(unstarted->outcome(), -1);
}

}  // namespace
}  // namespace vexo
