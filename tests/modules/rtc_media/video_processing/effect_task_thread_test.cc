#include "modules/rtc_media/video_processing/effect_task_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vexo {
namespace {

// Order of events seen by the tasks, safe to append from any thread.
class EventLog {
 public:
  void Add(const std::string& event) {
    std::lock_guard<std::mutex> lock(mutex_);
    events_.push_back(event);
  }
  std::vector<std::string> Events() {
    std::lock_guard<std::mutex> lock(mutex_);
    return events_;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> events_;
};

TEST(EffectTaskThreadTest, NestedRunSyncRunsInlineBeforeQueuedTasks) {
  EffectTaskThread thread(1000000);
  thread.Start();
  EventLog log;
  EffectSemaphore release;
  // Holds the worker so that the next post is queued behind the outer task.
  thread.PostAsync([&] { release.Wait(); });
  std::thread caller([&] {
    thread.RunSync([&] {
      log.Add("outer");
      thread.PostAsync([&] { log.Add("queued"); });
      thread.RunSync([&] { log.Add("nested"); });
      EXPECT_TRUE(thread.IsCurrent());
    });
  });
  release.Post();
  caller.join();
  thread.RunSync([] {});
  EXPECT_EQ(log.Events(),
            (std::vector<std::string>{"outer", "nested", "queued"}));
  EXPECT_FALSE(thread.IsCurrent());
}

TEST(EffectTaskThreadTest, RunSyncAfterPostAsyncRunsThePostedWorkFirst) {
  EffectTaskThread thread(1000000);
  thread.Start();
  EventLog log;
  for (int i = 0; i < 20; ++i) {
    thread.PostAsync([&log, i] { log.Add("post " + std::to_string(i)); });
    int result = -1;
    thread.RunSync([&log, &result, i] {
      log.Add("sync " + std::to_string(i));
      result = i;
    });
    EXPECT_EQ(result, i);
  }
  auto events = log.Events();
  ASSERT_EQ(events.size(), 40u);
  for (int i = 0; i < 20; ++i) {
    EXPECT_EQ(events[2 * i], "post " + std::to_string(i));
    EXPECT_EQ(events[2 * i + 1], "sync " + std::to_string(i));
  }
}

TEST(EffectTaskThreadTest, StopRunsQueuedTasksThenJoins) {
  std::atomic<int> ran{0};
  EffectTaskThread thread(1000000);
  thread.Start();
  thread.Start();  // a second Start creates no second worker
  EffectSemaphore release;
  thread.PostAsync([&] { release.Wait(); });
  for (int i = 0; i < 10; ++i)
    thread.PostAsync([&] { ran.fetch_add(1); });
  std::thread stopper([&] { thread.Stop(); });
  release.Post();
  stopper.join();
  EXPECT_EQ(ran.load(), 10);
  EXPECT_FALSE(thread.IsStarted());
  // Restartable; tasks after a new Start run again.
  thread.Start();
  thread.RunSync([&] { ran.fetch_add(1); });
  EXPECT_EQ(ran.load(), 11);
}

TEST(EffectTaskThreadTest, TasksFromManyThreadsRunOneAtATime) {
  EffectTaskThread thread(1000000);
  thread.Start();
  int counter = 0;  // touched only on the worker
  std::atomic<int> inside{0};
  std::atomic<bool> overlapped{false};
  std::vector<std::thread> callers;
  for (int t = 0; t < 4; ++t) {
    callers.emplace_back([&] {
      for (int i = 0; i < 200; ++i) {
        auto work = [&] {
          if (inside.fetch_add(1) != 0)
            overlapped = true;
          ++counter;
          inside.fetch_sub(1);
        };
        if (i % 2)
          thread.PostAsync(work);
        else
          thread.RunSync(work);
      }
    });
  }
  for (std::thread& caller : callers)
    caller.join();
  int seen = 0;
  thread.RunSync([&] { seen = counter; });
  EXPECT_EQ(seen, 800);
  EXPECT_FALSE(overlapped.load());
}

// The tick runs on the injected clock. The period is far longer than the
// test, so the worker's real waits never end by themselves and only the
// tasks wake it. The tick follows a task's completion, so each step runs a
// second task as a barrier before reading the count (the second task, at
// the same clock, never ticks itself). Once the clock passes the period the
// tick comes from the task or from the idle wait, whichever sees it first:
// either way once. (At exactly one period the idle wait ends at once and
// ticks, so the steps stay off that boundary.)
TEST(EffectTaskThreadTest, PeriodicCallbackFollowsTheClock) {
  constexpr int64_t kPeriod = 1000000;
  std::atomic<int64_t> now_ms{0};
  std::atomic<int> ticks{0};
  EffectTaskThread thread(kPeriod, [&] { return now_ms.load(); });
  thread.SetPeriodicCallback([&] { ticks.fetch_add(1); });
  thread.Start();
  auto step = [&](int64_t at) {
    now_ms = at;
    thread.RunSync([] {});
    thread.RunSync([] {});
    return ticks.load();
  };
  EXPECT_EQ(step(0), 0);            // nothing since the last tick
  EXPECT_EQ(step(kPeriod / 2), 0);  // half a period
  EXPECT_EQ(step(kPeriod + 1), 1);  // more than a period: one tick
  EXPECT_EQ(step(kPeriod + 2), 1);  // the tick restarted the period
  EXPECT_EQ(step(3 * kPeriod), 2);
  thread.Stop();
}

TEST(EffectTaskThreadTest, IdleWorkerWithLongPeriodWakesRarely) {
  std::atomic<int> clock_reads{0};
  EffectTaskThread thread(1000000, [&] {
    clock_reads.fetch_add(1);
    return int64_t{0};
  });
  thread.Start();
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  // One read for the first wait; the worker then sleeps for the period.
  EXPECT_LE(clock_reads.load(), 1);
  thread.Stop();
}

TEST(EffectSemaphoreTest, WaitForTimesOutOrTakesAPost) {
  EffectSemaphore semaphore;
  EXPECT_FALSE(semaphore.WaitFor(0));
  semaphore.Post();
  EXPECT_TRUE(semaphore.WaitFor(0));
  EXPECT_FALSE(semaphore.WaitFor(5));
  std::thread poster([&] { semaphore.Post(); });
  EXPECT_TRUE(semaphore.WaitFor(60000));
  poster.join();
}

}  // namespace
}  // namespace vexo
