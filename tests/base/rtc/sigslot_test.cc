#include "base/rtc/sigslot.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace rtc {
namespace {

class Recorder : public SignalReceiver {
 public:
  explicit Recorder(std::vector<std::string>* log, std::string name)
      : log_(log), name_(std::move(name)) {}
  void OnInt(int v) { log_->push_back(name_ + ":" + std::to_string(v)); }
  void OnLong(long v) { log_->push_back(name_ + "L:" + std::to_string(v)); }

  std::vector<std::string>* log_;
  std::string name_;
};

TEST(SigslotTest, EmitsInConnectionOrder) {
  std::vector<std::string> log;
  Recorder a(&log, "a"), b(&log, "b");
  Signal<int> signal;
  signal.Connect(&b, &Recorder::OnInt);
  signal.Connect(&a, &Recorder::OnInt);
  signal.Connect(&a, &Recorder::OnLong);  // Parameters need only accept int.
  signal.Emit(1);
  signal(2);
  EXPECT_EQ(
      (std::vector<std::string>{"b:1", "a:1", "aL:1", "b:2", "a:2", "aL:2"}),
      log);
  EXPECT_EQ(3u, signal.Size());
}

TEST(SigslotTest, DestroyedReceiverIsDisconnected) {
  std::vector<std::string> log;
  Signal<int> signal;
  GuardedSignal<int> guarded;
  {
    Recorder a(&log, "a");
    signal.Connect(&a, &Recorder::OnInt);
    guarded.Connect(&a, &Recorder::OnInt);
  }
  EXPECT_TRUE(signal.IsEmpty());
  EXPECT_TRUE(guarded.IsEmpty());
  signal.Emit(1);
  guarded.Emit(1);
  EXPECT_TRUE(log.empty());
}

TEST(SigslotTest, DestroyedSignalTellsReceivers) {
  std::vector<std::string> log;
  Recorder a(&log, "a");
  {
    Signal<int> signal;
    signal.Connect(&a, &Recorder::OnInt);
  }
  // Nothing to drop any more: destroying `a` must not touch the signal.
  a.DisconnectAll();
  Signal<int> other;
  other.Connect(&a, &Recorder::OnInt);
  other.Disconnect(&a);
  other.Emit(3);
  EXPECT_TRUE(log.empty());
}

class SelfRemover : public SignalReceiver {
 public:
  SelfRemover(Signal<int>* signal,
              std::vector<std::string>* log,
              SignalReceiver* victim)
      : signal_(signal), log_(log), victim_(victim) {}
  void OnInt(int) {
    log_->push_back("remover");
    signal_->Disconnect(this);
    if (victim_)
      signal_->Disconnect(victim_);
  }
  Signal<int>* signal_;
  std::vector<std::string>* log_;
  SignalReceiver* victim_;
};

TEST(SigslotTest, SlotMayDisconnectItselfAndLaterReceivers) {
  std::vector<std::string> log;
  Signal<int> signal;
  Recorder first(&log, "first"), victim(&log, "victim"), last(&log, "last");
  SelfRemover remover(&signal, &log, &victim);
  signal.Connect(&first, &Recorder::OnInt);
  signal.Connect(&remover, &SelfRemover::OnInt);
  signal.Connect(&victim, &Recorder::OnInt);
  signal.Connect(&last, &Recorder::OnInt);
  signal.Emit(1);
  signal.Emit(2);
  EXPECT_EQ((std::vector<std::string>{"first:1", "remover", "last:1", "first:2",
                                      "last:2"}),
            log);
}

class Deleter : public SignalReceiver {
 public:
  explicit Deleter(std::unique_ptr<Recorder>* target) : target_(target) {}
  void OnInt(int) { target_->reset(); }
  std::unique_ptr<Recorder>* target_;
};

TEST(SigslotTest, SlotMayDestroyTheNextReceiver) {
  std::vector<std::string> log;
  GuardedSignal<int> signal;
  auto next = std::make_unique<Recorder>(&log, "next");
  Deleter deleter(&next);
  Recorder after(&log, "after");
  signal.Connect(&deleter, &Deleter::OnInt);
  signal.Connect(next.get(), &Recorder::OnInt);
  signal.Connect(&after, &Recorder::OnInt);
  signal.Emit(5);
  EXPECT_EQ((std::vector<std::string>{"after:5"}), log);
}

TEST(SigslotTest, CopiedReceiverGetsTheSameConnections) {
  std::vector<std::string> log;
  Signal<int> signal;
  Recorder a(&log, "a");
  signal.Connect(&a, &Recorder::OnInt);
  {
    Recorder copy(a);
    copy.name_ = "copy";
    signal.Emit(1);
  }
  signal.Emit(2);
  EXPECT_EQ((std::vector<std::string>{"a:1", "copy:1", "a:2"}), log);
}

class Counter : public SignalReceiver {
 public:
  void OnInt(int) { ++count; }
  int count = 0;
};

TEST(SigslotTest, GuardedSignalConnectsFromOtherThreads) {
  GuardedSignal<int> signal;
  Counter stable;
  signal.Connect(&stable, &Counter::OnInt);
  std::thread churn([&signal] {
    for (int i = 0; i < 200; ++i) {
      Counter c;
      signal.Connect(&c, &Counter::OnInt);
    }  // Each destruction disconnects under the signal's mutex.
  });
  for (int i = 0; i < 200; ++i)
    signal.Emit(i);
  churn.join();
  EXPECT_EQ(200, stable.count);
  EXPECT_EQ(1u, signal.Size());
}

}  // namespace
}  // namespace rtc
