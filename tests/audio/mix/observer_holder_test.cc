#include "audio/observer_holder.h"

#include <atomic>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "gtest/gtest.h"

namespace vexo {
namespace {

class RecordingAsrHandler : public vexortc::IRTCASREngineEventHandler {
 public:
  void onSuccess() override { calls.push_back("success"); }
  void onMessage(const char* message) override {
    calls.push_back(std::string("message:") + message);
  }
  void onError(int code, const char* message) override {
    calls.push_back("error:" + std::to_string(code) + ":" + message);
  }
  std::vector<std::string> calls;
};

TEST(ObserverHolderTest, EmptyHolderNotifiesNobody) {
  ObserverHolder holder;
  holder.NotifySuccess();
  holder.NotifyMessage("x");
  holder.NotifyError(-3, "y");
  RecordingAsrHandler handler;
  holder.SetObserver(&handler);
  holder.SetObserver(nullptr);
  holder.NotifySuccess();
  EXPECT_TRUE(handler.calls.empty());
}

TEST(ObserverHolderTest, NotificationsReachTheHeldObserverInOrder) {
  ObserverHolder holder;
  RecordingAsrHandler first;
  RecordingAsrHandler second;
  holder.SetObserver(&first);
  holder.NotifySuccess();
  holder.NotifyMessage("hello");
  holder.SetObserver(&second);
  holder.NotifyError(-7, "no cluster");
  EXPECT_EQ(first.calls,
            (std::vector<std::string>{"success", "message:hello"}));
  EXPECT_EQ(second.calls, (std::vector<std::string>{"error:-7:no cluster"}));
}

// An observer whose message call blocks until the test lets it go.
class BlockingAsrHandler : public vexortc::IRTCASREngineEventHandler {
 public:
  void onSuccess() override {}
  void onMessage(const char*) override {
    entered.set_value();
    release.get_future().wait();
    finished.store(true);
  }
  void onError(int, const char*) override {}
  std::promise<void> entered;
  std::promise<void> release;
  std::atomic<bool> finished{false};
};

TEST(ObserverHolderTest, RemovalWaitsForTheRunningNotification) {
  ObserverHolder holder;
  BlockingAsrHandler handler;
  holder.SetObserver(&handler);
  std::future<void> entered = handler.entered.get_future();
  std::thread notifier([&] { holder.NotifyMessage("busy"); });
  entered.wait();

  std::atomic<bool> removed{false};
  std::atomic<bool> finished_when_removed{false};
  std::thread remover([&] {
    holder.SetObserver(nullptr);
    finished_when_removed.store(handler.finished.load());
    removed.store(true);
  });
  // The writer announces itself before it waits for the reader to leave.
  while (!holder.writer_pending())
    std::this_thread::yield();
  EXPECT_FALSE(removed.load());
  handler.release.set_value();
  remover.join();
  notifier.join();
  EXPECT_TRUE(removed.load());
  EXPECT_TRUE(finished_when_removed.load());

  // Nothing reaches the removed observer afterwards.
  holder.NotifySuccess();
}

TEST(ObserverHolderTest, ConcurrentNotifiersAndReplacementsStayConsistent) {
  ObserverHolder holder;
  struct CountingHandler : vexortc::IRTCASREngineEventHandler {
    void onSuccess() override { count.fetch_add(1); }
    void onMessage(const char*) override {}
    void onError(int, const char*) override {}
    std::atomic<int> count{0};
  };
  CountingHandler a;
  CountingHandler b;
  std::atomic<bool> stop{false};
  std::vector<std::thread> notifiers;
  for (int i = 0; i < 3; ++i) {
    notifiers.emplace_back([&] {
      while (!stop.load())
        holder.NotifySuccess();
    });
  }
  for (int i = 0; i < 200; ++i)
    holder.SetObserver(i % 2 == 0 ? &a : &b);
  holder.SetObserver(nullptr);
  const int total = a.count.load() + b.count.load();
  stop.store(true);
  for (auto& t : notifiers)
    t.join();
  // After the removal returned, no further call was counted.
  EXPECT_EQ(total, a.count.load() + b.count.load());
}

}  // namespace
}  // namespace vexo
