#include "base/engine/message_bus.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/engine/vexo_basic_engine_context.h"

namespace vexo {
namespace {

const SourceLocation kBusTestHere("message_bus_test", 1);
constexpr int32_t kType = 0x10022;
constexpr int32_t kOther = 0x10026;

class MessageBusTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine_ = EngineContextRef(EngineContextRegistry::Create());
    bus_ = std::make_shared<MessageBus>();
    bus_->SetEnabled(true);
    engine_.SetComponent(kSlotMessageBus, bus_);
  }
  void TearDown() override {
    EngineContextRegistry::Destroy(engine_.engine_id());
  }
  void Publish(int32_t type = kType) {
    BusMessage(type, kBusTestHere).Post(engine_);
  }
  BusHandler Recorder(const std::string& name) {
    return [this, name](const BusMessage&) {
      std::lock_guard<std::mutex> lock(mutex_);
      calls_.push_back(name);
    };
  }
  std::vector<std::string> Calls() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::string> calls;
    calls.swap(calls_);
    return calls;
  }

  EngineContextRef engine_{0};
  std::shared_ptr<MessageBus> bus_;
  std::mutex mutex_;
  std::vector<std::string> calls_;
};

TEST_F(MessageBusTest, AppendAndFrontOrder) {
  MessageBus::Subscribe(kType, Recorder("a"), "a", engine_, true);
  MessageBus::Subscribe(kType, Recorder("b"), "b", engine_, true);
  MessageBus::Subscribe(kType, Recorder("front"), "front", engine_, false);
  MessageBus::Subscribe(kOther, Recorder("other"), "other", engine_);
  Publish();
  EXPECT_EQ((std::vector<std::string>{"front", "a", "b"}), Calls());
}

TEST_F(MessageBusTest, OneShotRunsOnce) {
  MessageBus::SubscribeOnce(kType, Recorder("once"), "once", engine_);
  MessageBus::SubscribeOnceAnonymous(kType, Recorder("anon"), engine_);
  MessageBus::Subscribe(kType, Recorder("always"), "always", engine_);
  Publish();
  Publish();
  EXPECT_EQ((std::vector<std::string>{"once", "anon", "always", "always"}),
            Calls());
}

TEST_F(MessageBusTest, OneShotRunsOnceUnderConcurrentPublishers) {
  std::atomic<int> calls{0};
  MessageBus::SubscribeOnce(
      kType, [&](const BusMessage&) { ++calls; }, "once", engine_);
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i)
    threads.emplace_back([this] { Publish(); });
  for (auto& t : threads)
    t.join();
  EXPECT_EQ(1, calls.load());
}

TEST_F(MessageBusTest, UnsubscribeRemovesEveryEntryOfTheName) {
  MessageBus::Subscribe(kType, Recorder("x1"), "x", engine_);
  MessageBus::Subscribe(kType, Recorder("x2"), "x", engine_);
  MessageBus::Subscribe(kType, Recorder("y"), "y", engine_);
  Publish();
  EXPECT_EQ((std::vector<std::string>{"x1", "x2", "y"}), Calls());
  MessageBus::Unsubscribe(kType, "x", engine_);
  MessageBus::Unsubscribe(kType, "missing", engine_);
  Publish();
  EXPECT_EQ((std::vector<std::string>{"y"}), Calls());
}

TEST_F(MessageBusTest, UnsubscribeAnonymousRemovesNamedToo) {
  MessageBus::Subscribe(kType, Recorder("named"), "named", engine_);
  MessageBus::SubscribeAnonymous(kType, Recorder("anon"), engine_);
  MessageBus::Subscribe(kOther, Recorder("other"), "other", engine_);
  MessageBus::UnsubscribeAnonymous(kType, engine_);
  Publish();
  Publish(kOther);
  EXPECT_EQ((std::vector<std::string>{"other"}), Calls());
}

TEST_F(MessageBusTest, HandlersMayChangeSubscriptionsDuringDispatch) {
  // Runs without the bus locks: subscribing, unsubscribing and publishing
  // from inside a handler neither deadlocks nor affects the current message.
  MessageBus::Subscribe(
      kType,
      [this](const BusMessage&) {
        Recorder("self")(BusMessage(kType, kBusTestHere));
        MessageBus::Unsubscribe(kType, "self", engine_);
        MessageBus::Subscribe(kType, Recorder("late"), "late", engine_);
        Publish(kOther);
      },
      "self", engine_);
  MessageBus::Subscribe(kType, Recorder("second"), "second", engine_);
  MessageBus::Subscribe(kOther, Recorder("nested"), "nested", engine_);
  Publish();
  EXPECT_EQ((std::vector<std::string>{"self", "nested", "second"}), Calls());
  Publish();
  EXPECT_EQ((std::vector<std::string>{"second", "late"}), Calls());
}

TEST_F(MessageBusTest, ShutdownAndMissingBus) {
  MessageBus::Subscribe(kType, Recorder("a"), "a", engine_);
  ShutdownMessageBus(engine_);
  EXPECT_FALSE(engine_.HasComponent(kSlotMessageBus));
  EXPECT_FALSE(bus_->enabled());
  Publish();
  bus_->Dispatch(kType, BusMessage(kType, kBusTestHere));
  EXPECT_TRUE(Calls().empty());
  // An engine that was never initialised: everything is a no-op.
  EngineContextRef never(EngineContextRegistry::Create());
  MessageBus::Subscribe(kType, Recorder("x"), "x", never);
  BusMessage(kType, kBusTestHere).Post(never);
  EXPECT_TRUE(GetMessageBus(never).expired());
  EngineContextRegistry::Destroy(never.engine_id());
  EXPECT_TRUE(Calls().empty());
}

TEST_F(MessageBusTest, DisabledBusAcceptsButDoesNotDeliver) {
  bus_->SetEnabled(false);
  MessageBus::Subscribe(kType, Recorder("a"), "a", engine_);
  Publish();
  EXPECT_TRUE(Calls().empty());
  bus_->SetEnabled(true);
  Publish();
  EXPECT_EQ((std::vector<std::string>{"a"}), Calls());
}

TEST_F(MessageBusTest, MessageFieldsAndParams) {
  BusMessage first(kType, kBusTestHere);
  BusMessage second(kOther, SourceLocation("other", 7));
  EXPECT_EQ(first.sequence() + 1, second.sequence());

  auto value = std::make_shared<BusParam>(std::make_shared<int>(126),
                                          std::make_shared<std::string>("cb"));
  auto again = std::make_shared<BusParam>(std::make_shared<int>(5), nullptr);
  first.AddParam("callback_name", value)
      .AddParam("callback_name", std::move(again));
  EXPECT_EQ(nullptr, value);  // Taken out of the caller's pointer.
  ASSERT_EQ(2u, first.params().size());
  auto found = BusMessage::GetParam(first, "callback_name");
  ASSERT_TRUE(found);
  EXPECT_EQ(126, *std::static_pointer_cast<int>(found));
  EXPECT_EQ(nullptr, BusMessage::GetParam(first, "Callback_name"));

  BusMessage received(0, kBusTestHere);
  MessageBus::Subscribe(
      kType, [&](const BusMessage& m) { received = m; }, "r", engine_);
  first.Post(engine_);
  EXPECT_EQ(first.sequence(), received.sequence());
  EXPECT_EQ(2u, received.params().size());
  EXPECT_EQ("message_bus_test:1", received.location().ToString());
}

TEST_F(MessageBusTest, PostToLatestEngine) {
  MessageBus::Subscribe(kType, Recorder("latest"), "latest", engine_);
  BusMessage(kType, kBusTestHere).PostToLatestEngine();
  EXPECT_EQ((std::vector<std::string>{"latest"}), Calls());
}

}  // namespace
}  // namespace vexo
