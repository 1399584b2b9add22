#include "base/rtc/signal_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <functional>

#include "base/rtc/event.h"
#include "base/rtc/physical_socket_server.h"
#include "base/rtc/time_utils.h"

namespace rtc {
namespace {

constexpr int kSignalThreadTimeoutMs = 10000;

struct JobLog {
  std::atomic<int> work_runs{0};
  int done_signals = 0;
  bool deleted = false;
};

class TestJob : public SignalThread {
 public:
  explicit TestJob(JobLog* log) : log_(log) {}

  Event* gate = nullptr;  // DoWork waits on it when set.
  Event* in_work = nullptr;
  std::string worker_name() { return worker()->name(); }

 protected:
  ~TestJob() override { log_->deleted = true; }
  void DoWork() override {
    if (in_work)
      in_work->Set();
    if (gate)
      gate->Wait(kSignalThreadTimeoutMs);
    ++log_->work_runs;
  }

 private:
  JobLog* log_;
};

class Observer : public SignalReceiver {
 public:
  explicit Observer(JobLog* log) : log_(log) {}
  void OnDone(SignalThread*) { ++log_->done_signals; }

 private:
  JobLog* log_;
};

class SignalThreadTest : public testing::Test {
 protected:
  SignalThreadTest() : scope_(&ss_) {}

  bool PumpUntil(const std::function<bool()>& done) {
    const int64_t deadline = TimeMillis() + kSignalThreadTimeoutMs;
    while (!done()) {
      if (TimeMillis() > deadline)
        return false;
      Thread::Current()->ProcessMessages(10);
    }
    return true;
  }

  PhysicalSocketServer ss_;
  SocketServerThreadScope scope_;
};

TEST_F(SignalThreadTest, ReleasedJobSignalsOnceAndDeletesItself) {
  JobLog log;
  Observer observer(&log);
  TestJob* job = new TestJob(&log);
  job->SignalWorkDone.Connect(&observer, &Observer::OnDone);
  job->Start();
  job->Release();
  ASSERT_TRUE(PumpUntil([&] { return log.deleted; }));
  EXPECT_EQ(1, log.work_runs.load());
  EXPECT_EQ(1, log.done_signals);
}

TEST_F(SignalThreadTest, DestroyWithWaitReturnsAfterWorkWithoutSignal) {
  JobLog log;
  Observer observer(&log);
  Event gate, in_work;
  TestJob* job = new TestJob(&log);
  job->gate = &gate;
  job->in_work = &in_work;
  job->SignalWorkDone.Connect(&observer, &Observer::OnDone);
  job->Start();
  ASSERT_TRUE(in_work.Wait(kSignalThreadTimeoutMs));
  gate.Set();
  job->Destroy(true);
  EXPECT_EQ(1, log.work_runs.load());
  EXPECT_TRUE(log.deleted);
  Thread::Current()->ProcessMessages(0);
  EXPECT_EQ(0, log.done_signals);
}

TEST_F(SignalThreadTest, CompletedJobRunsAgain) {
  JobLog log;
  Observer observer(&log);
  TestJob* job = new TestJob(&log);
  job->SignalWorkDone.Connect(&observer, &Observer::OnDone);
  job->Start();
  ASSERT_TRUE(PumpUntil([&] { return log.done_signals == 1; }));
  job->Start();
  ASSERT_TRUE(PumpUntil([&] { return log.done_signals == 2; }));
  EXPECT_EQ(2, log.work_runs.load());
  EXPECT_FALSE(log.deleted);
  job->Destroy(false);
  EXPECT_TRUE(log.deleted);
}

TEST_F(SignalThreadTest, WorkerName) {
  JobLog log;
  TestJob* job = new TestJob(&log);
  char expected[40];
  std::snprintf(expected, sizeof(expected), "SignalThread 0x%p",
                static_cast<void*>(static_cast<SignalThread*>(job)));
  EXPECT_EQ(expected, job->worker_name());
  job->Destroy(true);
  EXPECT_TRUE(log.deleted);
}

}  // namespace
}  // namespace rtc
