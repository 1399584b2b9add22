#include "base/rtc/platform_thread.h"

#include <sys/prctl.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "base/rtc/event.h"
#include "base/rtc/platform_file.h"
#include "gtest/gtest.h"
#include "tests/support/temp_dir.h"

namespace rtc {
namespace {

struct LoopState {
  std::atomic<int> calls{0};
  Event first_call;
};

bool LoopForever(void* param) {
  LoopState* state = static_cast<LoopState*>(param);
  if (++state->calls == 1)
    state->first_call.Set();
  return true;
}

bool LoopThreeTimes(void* param) {
  LoopState* state = static_cast<LoopState*>(param);
  if (++state->calls < 3)
    return true;
  state->first_call.Set();  // Here: the last call.
  return false;
}

TEST(PlatformThreadTest, LoopFormStopsAfterCurrentCall) {
  LoopState state;
  PlatformThread thread(&LoopForever, &state, "loop_forever");
  EXPECT_FALSE(thread.IsRunning());
  thread.Start();
  EXPECT_TRUE(thread.IsRunning());
  EXPECT_TRUE(state.first_call.Wait(Event::kWaitForever));
  thread.Stop();
  EXPECT_FALSE(thread.IsRunning());
  const int calls = state.calls.load();
  EXPECT_GE(calls, 1);
  thread.Stop();  // A second stop does nothing.
  EXPECT_EQ(state.calls.load(), calls);
}

TEST(PlatformThreadTest, LoopFormEndsWhenFunctionReturnsFalse) {
  LoopState state;
  PlatformThread thread(&LoopThreeTimes, &state, "loop_three");
  thread.Start();
  EXPECT_TRUE(state.first_call.Wait(Event::kWaitForever));
  thread.Stop();
  EXPECT_EQ(state.calls.load(), 3);
}

TEST(PlatformThreadTest, RunFormRunsOnceWithNameAndKernelId) {
  struct RunState {
    std::string name;
    int tid = 0;
    int runs = 0;
  } state;
  PlatformThread thread(
      [](void* param) {
        RunState* s = static_cast<RunState*>(param);
        char name[16] = {};
        prctl(PR_GET_NAME, name);
        s->name = name;
        s->tid = GetCurrentThreadNumber();
        ++s->runs;
      },
      &state, "rtc_run_form", kPriorityUnchanged);
  thread.Start();
  const PlatformThreadId tid = thread.GetThreadId();
  thread.Stop();
  EXPECT_EQ(state.runs, 1);
  EXPECT_EQ(state.name, "rtc_run_form");
  EXPECT_EQ(state.tid, tid);
  EXPECT_NE(state.tid, GetCurrentThreadNumber());
}

TEST(PlatformThreadTest, FunctionObjectForm) {
  Event ran;
  PlatformThread thread([&ran] { ran.Set(); }, "rtc_callable");
  thread.Start();
  EXPECT_TRUE(ran.Wait(Event::kWaitForever));
}  // The destructor joins.

TEST(PlatformThreadTest, SetPriority) {
  LoopState state;
  PlatformThread thread(&LoopForever, &state, "prio");
  EXPECT_FALSE(thread.SetPriority(kNormalPriority));  // Not started.
  thread.Start();
  EXPECT_FALSE(thread.SetPriority(kPriorityUnchanged));
  EXPECT_FALSE(thread.SetPriority(0));
  EXPECT_FALSE(thread.SetPriority(6));
  // Lowering the priority is always allowed.
  EXPECT_TRUE(thread.SetPriority(kLowPriority));
  thread.Stop();
  EXPECT_FALSE(thread.SetPriority(kLowPriority));
}

TEST(PlatformThreadTest, FifoPriorityMapping) {
  struct Case {
    int level;
    int min;
    int max;
    int expected;
  } cases[] = {
      {1, 15, 47, 16}, {2, 15, 47, 30}, {3, 15, 47, 44}, {4, 15, 47, 45},
      {5, 15, 47, 46}, {1, 1, 99, 2},   {2, 1, 99, 49},  {3, 1, 99, 96},
      {4, 1, 99, 97},  {5, 1, 99, 98},  {0, 1, 99, -1},  {6, 1, 99, -1},
      {3, 1, 4, 2},    {4, 1, 4, 2},    {1, 1, 3, -1},   {1, -1, 99, -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FifoPriorityForLevel(c.level, c.min, c.max), c.expected)
        << "level " << c.level << " range " << c.min << ".." << c.max;
  }
}

TEST(PlatformThreadTest, LevelsMapToNiceValuesByDefault) {
  EXPECT_FALSE(RealtimeSchedulingAllowed());
  EXPECT_EQ(NiceValueForLevel(kLowPriority), 10);
  EXPECT_EQ(NiceValueForLevel(kNormalPriority), 0);
  EXPECT_LT(NiceValueForLevel(kHighPriority), 0);
  EXPECT_LT(NiceValueForLevel(kRealtimePriority),
            NiceValueForLevel(kHighestPriority));

  // Applied to a thread of its own so the test's thread keeps its priority.
  bool applied = false;
  std::thread([&] {
    applied = ApplyThreadSchedulingLevel(kLowPriority);
  }).join();
  EXPECT_TRUE(applied);
  EXPECT_FALSE(ApplyThreadSchedulingLevel(0));
  EXPECT_FALSE(ApplyThreadSchedulingLevel(-100));
}

TEST(PlatformThreadTest, ThreadHandles) {
  const PlatformThreadRef self = GetCurrentThreadHandle();
  EXPECT_TRUE(IsSameThreadHandle(self, CurrentThreadRef()));
  PlatformThreadRef other = self;
  std::thread([&other] { other = GetCurrentThreadHandle(); }).join();
  EXPECT_FALSE(IsSameThreadHandle(self, other));
  EXPECT_EQ(GetCurrentThreadNumber(), static_cast<int>(CurrentThreadId()));
}

TEST(AccessRaceCheckerTest, DetectsSecondThreadInside) {
  AccessRaceChecker checker;
  {
    AccessRaceScope outer(&checker);
    EXPECT_FALSE(outer.RaceDetected());
    AccessRaceScope nested(&checker);  // Same thread: no race.
    EXPECT_FALSE(nested.RaceDetected());
    bool race = false;
    std::thread([&] {
      AccessRaceScope other(&checker);
      race = other.RaceDetected();
    }).join();
    EXPECT_TRUE(race);
  }
  bool race = true;
  std::thread([&] {
    AccessRaceScope other(&checker);
    race = other.RaceDetected();
  }).join();
  EXPECT_FALSE(race);
}

class PlatformFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string dir_template_buffer =
        vexo_test::TempRoot() + "/rtc_platform_file_XXXXXX";
    char* dir_template = dir_template_buffer.data();
    ASSERT_NE(mkdtemp(dir_template), nullptr);
    dir_ = dir_template;
    path_ = dir_ + "/file";
  }
  void TearDown() override {
    unlink(path_.c_str());
    rmdir(dir_.c_str());
  }

  std::string dir_;
  std::string path_;
};

TEST_F(PlatformFileTest, CreateOpenWriteDelete) {
  EXPECT_EQ(OpenFileReadWrite(path_), kInvalidPlatformFileValue);  // No create.
  EXPECT_EQ(OpenFileReadOnly(path_), kInvalidPlatformFileValue);

  PlatformFile fd = CreateFileForWriting(path_);
  ASSERT_NE(fd, kInvalidPlatformFileValue);
  FILE* stream = FileDescriptorToWriteStream(fd);
  ASSERT_NE(stream, nullptr);
  fputs("content", stream);
  fclose(stream);

  fd = OpenFileReadOnly(path_);
  ASSERT_NE(fd, kInvalidPlatformFileValue);
  char buf[16] = {};
  EXPECT_EQ(read(fd, buf, sizeof(buf)), 7);
  EXPECT_STREQ(buf, "content");
  EXPECT_TRUE(CloseFileDescriptor(fd));
  EXPECT_FALSE(CloseFileDescriptor(fd));

  // Creating again empties the file.
  fd = CreateFileForWriting(path_);
  ASSERT_NE(fd, kInvalidPlatformFileValue);
  EXPECT_EQ(read(fd, buf, sizeof(buf)), 0);
  EXPECT_TRUE(CloseFileDescriptor(fd));

  fd = OpenFileReadWrite(path_);
  EXPECT_NE(fd, kInvalidPlatformFileValue);
  EXPECT_TRUE(CloseFileDescriptor(fd));

  EXPECT_TRUE(DeleteFileAtPath(path_));
  EXPECT_FALSE(DeleteFileAtPath(path_));
}

}  // namespace
}  // namespace rtc
