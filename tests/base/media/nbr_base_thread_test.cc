#include "base/media/nbr_base_thread.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "base/media/nbr_thread.h"
#include "base/rtc/event.h"
#include "gtest/gtest.h"
#include "tests/base/media/nbr_test_log.h"

namespace nbr {
namespace {

constexpr int kBaseThreadWaitMs = 10000;

int CurrentNice() {
  return getpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)));
}

TEST(NbrSchedulingLevelTest, FifoMapping) {
  const int expected[] = {16, 30, 44, 45, 46};
  for (int level = 1; level <= 5; ++level) {
    int priority = 0;
    ASSERT_TRUE(NbrFifoPriorityForLevel(level, 15, 47, &priority));
    EXPECT_EQ(expected[level - 1], priority) << level;
  }
  int priority = -1;
  EXPECT_FALSE(NbrFifoPriorityForLevel(0, 15, 47, &priority));
  EXPECT_FALSE(NbrFifoPriorityForLevel(6, 15, 47, &priority));
  EXPECT_FALSE(NbrFifoPriorityForLevel(2, 1, 3, &priority));  // Too narrow.
  // A narrow range pulls levels 3 and 4 up to minimum + 1.
  ASSERT_TRUE(NbrFifoPriorityForLevel(3, 1, 4, &priority));
  EXPECT_EQ(2, priority);
}

TEST(NbrSchedulingLevelTest, NiceMappingAndRealtimeSwitchDefaultOff) {
  const int expected[] = {10, 0, -5, -10, -15};
  for (int level = 1; level <= 5; ++level) {
    int nice_value = 99;
    ASSERT_TRUE(NbrNiceValueForLevel(level, &nice_value));
    EXPECT_EQ(expected[level - 1], nice_value);
  }
  EXPECT_FALSE(NbrNiceValueForLevel(-100, nullptr));
  EXPECT_FALSE(NbrRealtimeSchedulingAllowed());
}

TEST(NbrBaseThreadTest, RunsBodyWithNameAndJoinsOnce) {
  std::atomic<int> runs{0};
  char name[16] = {0};
  NbrBaseThread thread(
      [&] {
        pthread_getname_np(pthread_self(), name, sizeof(name));
        ++runs;
      },
      "nbr_worker_thread_long_name", kNbrLevelNone, 0x80000);
  EXPECT_TRUE(thread.joinable());
  EXPECT_EQ(kNbrLevelNone, thread.GetPriority());
  thread.Join();
  thread.Join();
  EXPECT_FALSE(thread.joinable());
  EXPECT_EQ(1, runs);
  EXPECT_STREQ("nbr_worker_thre", name);  // The kernel keeps 15 characters.
}

TEST(NbrBaseThreadTest, LevelsApplyAsNiceValues) {
  rtc::Event measure, measured;
  std::atomic<int> nice_seen{100};
  NbrBaseThread thread(
      [&] {
        for (int round = 0; round < 2 && measure.Wait(kBaseThreadWaitMs);
             ++round) {
          nice_seen = CurrentNice();
          measured.Set();
        }
      },
      "nbr_low", kNbrLevelLow, 0x80000);
  // The constructor applied the level: lowering needs no privilege.
  EXPECT_EQ(kNbrLevelLow, thread.GetPriority());
  measure.Set();
  ASSERT_TRUE(measured.Wait(kBaseThreadWaitMs));
  EXPECT_EQ(10, nice_seen);
  EXPECT_TRUE(thread.SetPriority(kNbrLevelLow));  // Same level: nothing to do.
  EXPECT_FALSE(thread.SetPriority(0));
  EXPECT_FALSE(thread.SetPriority(6));
  EXPECT_EQ(kNbrLevelLow, thread.GetPriority());
  // Raising needs a privilege the process may lack; either way the answer
  // says what happened.
  const bool raised = thread.SetPriority(kNbrLevelHigh);
  EXPECT_EQ(raised ? kNbrLevelHigh : kNbrLevelLow, thread.GetPriority());
  measure.Set();
  ASSERT_TRUE(measured.Wait(kBaseThreadWaitMs));
  EXPECT_EQ(raised ? -5 : 10, nice_seen);
  thread.Join();
  EXPECT_FALSE(thread.SetPriority(kNbrLevelNormal));  // Thread gone.
}

TEST(NbrBaseThreadTest, DetachDoesNotWait) {
  auto release = std::make_shared<rtc::Event>();
  auto done = std::make_shared<rtc::Event>();
  {
    NbrBaseThread thread(
        [release, done] {
          release->Wait(kBaseThreadWaitMs);
          done->Set();
        },
        "nbr_detached", kNbrLevelNone, 0x80000);
    thread.Detach();
    EXPECT_FALSE(thread.joinable());
  }  // Destroyed while the thread still waits.
  release->Set();
  EXPECT_TRUE(done->Wait(kBaseThreadWaitMs));
}

TEST(NbrBaseThreadTest, SchedulingLevelOfTheCallingThread) {
  NbrBaseThread thread(
      [] {
        EXPECT_TRUE(SetThreadSchedulingLevel(kNbrLevelLow, pthread_self()));
        EXPECT_EQ(10, CurrentNice());
        EXPECT_FALSE(SetThreadSchedulingLevel(9, pthread_self()));
      },
      "nbr_self", kNbrLevelNone, 0x80000);
  thread.Join();
}

TEST(NbrThreadTest, RunsBodyAndEntryForms) {
  std::atomic<int> runs{0};
  {
    NbrThread thread([&] { ++runs; }, "nbr_thread_a", kNbrLevelNone);
    EXPECT_EQ(kNbrLevelNone, thread.GetPriority());
  }
  int value = 0;
  NbrThread entry([](void* data) { *static_cast<int*>(data) = 42; }, &value,
                  "nbr_thread_b");
  entry.Join();
  entry.Join();
  EXPECT_EQ(42, value);
  EXPECT_EQ(1, runs);
}

TEST(NbrThreadTest, LevelsAndIllegalLevels) {
  rtc::Event release;
  rtc::Event measured;
  int nice_seen = 100;
  NbrThread thread(
      [&] {
        release.Wait(kBaseThreadWaitMs);
        nice_seen = CurrentNice();
        measured.Set();
      },
      "nbr_thread_low", kNbrLevelLow);
  EXPECT_EQ(kNbrLevelLow, thread.GetPriority());
  EXPECT_FALSE(thread.SetPriority(kNbrLevelNone));
  EXPECT_FALSE(thread.SetPriority(7));
  EXPECT_EQ(7, thread.GetPriority());  // An illegal level stays stored.
  release.Set();
  ASSERT_TRUE(measured.Wait(kBaseThreadWaitMs));
  EXPECT_EQ(10, nice_seen);
  thread.Join();
  NbrThread illegal([] {}, "nbr_thread_7", 7);
  EXPECT_EQ(7, illegal.GetPriority());
}

// The index of the first line at or after `from` that contains `part`.
size_t FindLine(const std::vector<std::string>& lines,
                const std::string& part,
                size_t from = 0) {
  for (size_t i = from; i < lines.size(); ++i) {
    if (lines[i].find(part) != std::string::npos)
      return i;
  }
  return lines.size();
}

TEST(NbrBaseThreadTest, IllegalLevelIsLoggedAndRefused) {
  NbrBaseThread thread([] {}, "nbr_base_lvl", kNbrLevelNone, 0x80000);
  ScopedLogCollector log;
  EXPECT_FALSE(thread.SetPriority(6));
  const std::vector<std::string> lines = log.lines();
  const size_t set = FindLine(lines, " set priority:6");
  const size_t illegal = FindLine(
      lines, "set illeagl priority to nbr_base_thread!, priority is :6", set);
  const size_t fail =
      FindLine(lines, " name: nbr_base_lvl set priority:6 fail", illegal);
  ASSERT_LT(fail, lines.size());
  EXPECT_EQ(0u, lines[set].find("[Base][I]"));
  EXPECT_EQ(0u, lines[fail].find("[Base][W]"));
  EXPECT_EQ(kNbrLevelNone, thread.GetPriority());
}

TEST(NbrThreadTest, IllegalLevelAtConstructionLogsThreeLines) {
  ScopedLogCollector log;
  NbrThread thread([] {}, "nbr_thread_bad", 7);
  const std::vector<std::string> lines = log.lines();
  const size_t set = FindLine(lines, " set priority:7");
  const size_t illegal = FindLine(
      lines, "set illeagl priority to nbr_thread!, priority is :7", set);
  const size_t fail = FindLine(
      lines, "thread name : nbr_thread_bad set_priority fail, priority is : 7",
      illegal);
  EXPECT_LT(fail, lines.size());
  EXPECT_EQ(7, thread.GetPriority());
  // Levels 0 and -100 apply nothing and say nothing about priority.
  ScopedLogCollector quiet;
  NbrThread none([] {}, "nbr_thread_none", kNbrLevelNone);
  NbrThread zero([] {}, "nbr_thread_zero", 0);
  EXPECT_FALSE(quiet.Contains("priority"));
}

TEST(NbrThreadTest, SleepsAcceptAnyValue) {
  EXPECT_TRUE(SleepMs(0));
  EXPECT_TRUE(SleepMs(-5));
  EXPECT_TRUE(SleepUs(-1));
  EXPECT_TRUE(SleepUs(10));
  EXPECT_TRUE(NbrSleepMs(0));
}

}  // namespace
}  // namespace nbr
