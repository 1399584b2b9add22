#include "node/bridge/callback_handle.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

std::atomic<int> g_live_closures{0};

struct Closure {
  explicit Closure(int value) : value(value) { ++g_live_closures; }
  ~Closure() { --g_live_closures; }
  int value;
};

// Stands in for Napi::ThreadSafeFunction: a shared record of the calls it
// took; queueing on a released one is a fault the test catches.
struct FakeFunctionState {
  std::mutex lock;
  std::vector<std::unique_ptr<Closure>> queued;
  bool released = false;
  int status = 0;  // What BlockingCall answers.
  std::atomic<int> calls_after_release{0};
};

class FakeFunction {
 public:
  FakeFunction() = default;
  explicit FakeFunction(std::shared_ptr<FakeFunctionState> state)
      : state_(std::move(state)) {}

  template <typename Call>
  int BlockingCall(Closure* closure, Call call) {
    (void)call;
    std::lock_guard<std::mutex> hold(state_->lock);
    if (state_->released)
      ++state_->calls_after_release;
    if (state_->status != 0)
      return state_->status;
    state_->queued.emplace_back(closure);
    return 0;
  }
  void Release() {
    std::lock_guard<std::mutex> hold(state_->lock);
    state_->released = true;
  }

 private:
  std::shared_ptr<FakeFunctionState> state_;
};

void Ignore(void*, void*, Closure*) {}

TEST(CallbackHandleTest, QueueAnswersStatusAndLeavesNoClosureOnFailure) {
  VexoCallbackHandle<FakeFunction> handle;
  // No function yet: the closure goes at once; reported once.
  EXPECT_EQ(handle.Queue(std::make_unique<Closure>(1), Ignore),
            kVexoNoCallbackFunction);
  EXPECT_EQ(g_live_closures.load(), 0);
  EXPECT_TRUE(handle.TakeMissingReport());
  EXPECT_FALSE(handle.TakeMissingReport());

  auto state = std::make_shared<FakeFunctionState>();
  handle.Swap(FakeFunction(state), true);
  EXPECT_EQ(handle.Queue(std::make_unique<Closure>(2), Ignore), 0);
  EXPECT_EQ(g_live_closures.load(), 1);
  // A refused hand-over (the function is closing): status shown, closure
  // destroyed.
  state->status = 16;
  EXPECT_EQ(handle.Queue(std::make_unique<Closure>(3), Ignore), 16);
  EXPECT_EQ(g_live_closures.load(), 1);
  state->queued.clear();
  // A new function re-arms the missing report.
  handle.Swap(FakeFunction(), false);
  EXPECT_TRUE(state->released);
  EXPECT_TRUE(handle.TakeMissingReport());
}

// Engine threads queue while the JavaScript thread swaps functions: no
// thread ever queues on a function after it was released, and every
// closure is either queued or destroyed. Run under ThreadSanitizer too.
TEST(CallbackHandleTest, SwapUnderConcurrentQueueing) {
  VexoCallbackHandle<FakeFunction> handle;
  std::vector<std::shared_ptr<FakeFunctionState>> states;
  states.push_back(std::make_shared<FakeFunctionState>());
  handle.Swap(FakeFunction(states.back()), true);
  std::atomic<bool> running{true};
  std::atomic<int> queued{0}, refused{0};
  // The swaps start only once every engine thread has queued at least once,
  // so they race live queueing however busy the machine is.
  constexpr int kEngineThreads = 4;
  std::mutex started_lock;
  std::condition_variable started_changed;
  int started = 0;
  std::vector<std::thread> engine_threads;
  for (int t = 0; t < kEngineThreads; ++t) {
    engine_threads.emplace_back([&, t] {
      bool counted = false;
      while (running) {
        int status = handle.Queue(std::make_unique<Closure>(t), Ignore);
        (status == 0 ? queued : refused)++;
        if (status == 0 && !counted) {
          counted = true;
          std::lock_guard<std::mutex> hold(started_lock);
          ++started;
          started_changed.notify_all();
        }
      }
    });
  }
  {
    std::unique_lock<std::mutex> hold(started_lock);
    EXPECT_TRUE(started_changed.wait_for(hold, std::chrono::seconds(60), [&] {
      return started == kEngineThreads;
    })) << "engine threads never queued";
  }
  for (int swap = 0; swap < 200; ++swap) {
    if (swap % 10 == 9) {
      handle.Swap(FakeFunction(), false);
    } else {
      states.push_back(std::make_shared<FakeFunctionState>());
      handle.Swap(FakeFunction(states.back()), true);
    }
    std::this_thread::yield();
  }
  running = false;
  for (auto& thread : engine_threads)
    thread.join();
  handle.Swap(FakeFunction(), false);
  size_t held = 0;
  for (const auto& state : states) {
    EXPECT_TRUE(state->released);
    EXPECT_EQ(state->calls_after_release.load(), 0);
    held += state->queued.size();
  }
  EXPECT_EQ(held, static_cast<size_t>(queued.load()));
  EXPECT_GT(queued.load(), 0);
  states.clear();
  EXPECT_EQ(g_live_closures.load(), 0);
}

}  // namespace
