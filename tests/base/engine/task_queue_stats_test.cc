#include "base/engine/task_queue_stats.h"

#include <gtest/gtest.h>

#include "base/rtc/location.h"
#include "base/rtc/thread.h"

namespace vexo {

class TaskQueueStatsTestPeer {
 public:
  static void Start(TaskQueueStats& s, TaskTimeRecord* r, int64_t now) {
    s.OnTaskStartedAt(r, now);
  }
  static void Finish(TaskQueueStats& s, TaskTimeRecord* r, int64_t now) {
    s.OnTaskFinishedAt(r, now);
  }
};

namespace {

using Peer = TaskQueueStatsTestPeer;

TEST(TaskQueueStatsTest, WaitAndRunTotals) {
  auto stats = std::make_shared<TaskQueueStats>(1, "q");
  TaskTimeRecord record{1000, 0, 0, SourceLocation("file", 3)};
  stats->OnTaskPosted();
  Peer::Start(*stats, &record, 1040);
  Peer::Finish(*stats, &record, 1100);
  EXPECT_EQ(1040, record.started);
  EXPECT_EQ(1100, record.finished);
  TaskQueueStatsSnapshot snapshot = stats->TakeSnapshot();
  EXPECT_EQ(1, snapshot.period.posted_count);
  EXPECT_EQ(40, snapshot.period.wait_total_ms);
  EXPECT_EQ(60, snapshot.period.run_total_ms);
  EXPECT_EQ(60, snapshot.period.run_max_ms);
  EXPECT_EQ(3, snapshot.period.max_run_task.location.line());
}

TEST(TaskQueueStatsTest, TiesKeepTheEarlierTask) {
  auto stats = std::make_shared<TaskQueueStats>(1, "q");
  TaskTimeRecord first{100, 0, 0, SourceLocation("first", 1)};
  TaskTimeRecord second{200, 0, 0, SourceLocation("second", 2)};
  Peer::Start(*stats, &first, 110);
  Peer::Finish(*stats, &first, 120);
  Peer::Start(*stats, &second, 210);
  Peer::Finish(*stats, &second, 220);
  TaskQueueStatsSnapshot snapshot = stats->TakeSnapshot();
  EXPECT_EQ(1, snapshot.period.max_wait_task.location.line());
  EXPECT_EQ(1, snapshot.period.max_run_task.location.line());
  EXPECT_EQ(2, snapshot.period.last_started_task.location.line());
  EXPECT_EQ(2, snapshot.period.last_finished_task.location.line());
}

TEST(TaskQueueStatsTest, SnapshotStartsNewPeriod) {
  auto stats = std::make_shared<TaskQueueStats>(1, "q");
  TaskTimeRecord record{0, 0, 0, SourceLocation()};
  stats->OnTaskPosted();
  stats->OnTaskPosted();
  Peer::Start(*stats, &record, 10);
  Peer::Finish(*stats, &record, 15);
  stats->TakeSnapshot();
  TaskQueueStatsSnapshot second = stats->TakeSnapshot();
  EXPECT_EQ(0, second.period.posted_count);
  EXPECT_EQ(0, second.period.run_max_ms);
  EXPECT_EQ(2, second.cumulative.posted_count);
  EXPECT_EQ(1, second.cumulative.finished_count);
  EXPECT_EQ(10, second.cumulative.wait_total_ms);
  EXPECT_EQ(5, second.cumulative.run_total_ms);
  EXPECT_EQ(0, second.cumulative.run_max_ms);
}

TEST(TaskQueueStatsTest, StartedButNotFinishedIsCurrentTask) {
  auto stats = std::make_shared<TaskQueueStats>(1, "q");
  TaskTimeRecord record{5, 0, 0, SourceLocation("running", 9)};
  Peer::Start(*stats, &record, 8);
  EXPECT_EQ(9, stats->CurrentTask().location.line());
  EXPECT_EQ(8, stats->CurrentTask().started);
  TaskQueueStatsSnapshot snapshot = stats->TakeSnapshot();
  EXPECT_EQ(1, snapshot.period.started_count);
  EXPECT_EQ(0, snapshot.period.finished_count);
}

TEST(TaskQueueStatsTest, RegistrationLifetime) {
  const int64_t id = 0x5157a75;
  auto stats = std::make_shared<TaskQueueStats>(id, "before");
  {
    TaskQueueStatsRegistration registration(stats, "after");
    EXPECT_EQ("after", stats->name());
    EXPECT_EQ(stats, FindTaskQueueStats(id).lock());
    EXPECT_EQ(1u, TaskQueueStats::SnapshotAll().count(id));
  }
  EXPECT_TRUE(FindTaskQueueStats(id).expired());
  // The registry holds weak references only.
  RegisterTaskQueueStats(id, stats);
  stats.reset();
  EXPECT_TRUE(FindTaskQueueStats(id).expired());
  UnregisterTaskQueueStats(id);
}

TEST(TaskQueueStatsTest, EndingRegistrationKeepsANewerOneUnderTheSameId) {
  // Queue ids of unnamed queues are addresses, which a new queue may reuse
  // while the old queue's thread is still leaving: the old thread's
  // unregistration must not remove the new queue's statistics.
  const int64_t id = 0x5157a76;
  auto old_stats = std::make_shared<TaskQueueStats>(id, "old");
  auto new_stats = std::make_shared<TaskQueueStats>(id, "new");
  auto old_registration =
      std::make_unique<TaskQueueStatsRegistration>(old_stats);
  TaskQueueStatsRegistration new_registration(new_stats);
  old_registration.reset();
  EXPECT_EQ(new_stats, FindTaskQueueStats(id).lock());
}

}  // namespace
}  // namespace vexo

namespace vexo {
namespace {

// A real-time thread of the base layer lists its queue's statistics under
// the thread's name while it runs, and counts what it dispatches.
TEST(MessageQueueStatsTest, RealTimeThreadReportsToTheRegistry) {
  auto thread = rtc::Thread::Create();
  thread->SetName("stats_probe_thread", nullptr);
  ASSERT_TRUE(thread->Start());
  thread->Invoke<void>(RTC_FROM_HERE, [] {});

  std::shared_ptr<TaskQueueStats> found;
  for (const auto& entry : TaskQueueStats::SnapshotAll()) {
    auto stats = entry.second.lock();
    if (stats && stats->name() == "stats_probe_thread")
      found = stats;
  }
  ASSERT_TRUE(found);
  thread->Invoke<void>(RTC_FROM_HERE, [] {});
  TaskQueueStatsSnapshot snapshot = found->TakeSnapshot();
  EXPECT_GE(snapshot.period.finished_count, 2);

  thread->Stop();
  for (const auto& entry : TaskQueueStats::SnapshotAll()) {
    auto stats = entry.second.lock();
    EXPECT_FALSE(stats && stats->name() == "stats_probe_thread");
  }
}

}  // namespace
}  // namespace vexo
