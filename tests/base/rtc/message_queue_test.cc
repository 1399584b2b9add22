#include "base/rtc/message_queue.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "base/rtc/socket_server.h"
#include "base/rtc/time_utils.h"

namespace rtc {
namespace {

// Counts its own destruction.
class CountedData : public MessageData {
 public:
  explicit CountedData(int* deleted) : deleted_(deleted) {}
  ~CountedData() override { ++*deleted_; }

 private:
  int* deleted_;
};

class RecordingHandler : public MessageHandler {
 public:
  void OnMessage(Message* msg) override {
    ids.push_back(msg->message_id);
    delete msg->pdata;
  }
  std::vector<uint32_t> ids;
};

class MessageQueueTest : public testing::Test {
 protected:
  MessageQueueTest()
      : queue_(std::unique_ptr<SocketServer>(new EventSocketServer()), true) {}

  // Dispatches everything that is due now.
  void DrainDue() {
    Message msg;
    while (queue_.Get(&msg, 0))
      queue_.Dispatch(&msg);
  }

  MessageQueue queue_;
  RecordingHandler handler_;
};

TEST_F(MessageQueueTest, PostedMessagesInOrder) {
  for (uint32_t id = 1; id <= 3; ++id)
    queue_.Post(RTC_FROM_HERE, &handler_, id);
  DrainDue();
  EXPECT_EQ((std::vector<uint32_t>{1, 2, 3}), handler_.ids);
}

TEST_F(MessageQueueTest, DelayedMessagesByRunTimeThenPostingOrder) {
  const int64_t base = TimeMillis() - 100;  // All of them are due.
  queue_.PostAt(RTC_FROM_HERE, base + 30, &handler_, 30);
  queue_.PostAt(RTC_FROM_HERE, base + 10, &handler_, 10);
  queue_.PostAt(RTC_FROM_HERE, base + 20, &handler_, 20);
  queue_.PostAt(RTC_FROM_HERE, base + 10, &handler_, 11);
  DrainDue();
  EXPECT_EQ((std::vector<uint32_t>{10, 11, 20, 30}), handler_.ids);
}

TEST_F(MessageQueueTest, GetWithZeroWaitReturnsAtOnce) {
  queue_.PostDelayed(RTC_FROM_HERE, 100000, &handler_, 1);
  Message msg;
  EXPECT_FALSE(queue_.Get(&msg, 0));
  EXPECT_TRUE(handler_.ids.empty());
}

TEST_F(MessageQueueTest, GetDelay) {
  EXPECT_EQ(MessageQueue::kForever, queue_.GetDelay());
  queue_.PostDelayed(RTC_FROM_HERE, 100000, &handler_, 1);
  int delay = queue_.GetDelay();
  EXPECT_GT(delay, 0);
  EXPECT_LE(delay, 100000);
  queue_.Post(RTC_FROM_HERE, &handler_, 2);
  EXPECT_EQ(0, queue_.GetDelay());
}

TEST_F(MessageQueueTest, DisposeDeletesDataAndReturnsNothing) {
  int deleted = 0;
  queue_.Post(RTC_FROM_HERE, nullptr, MQID_DISPOSE, new CountedData(&deleted));
  Message msg;
  EXPECT_FALSE(queue_.Get(&msg, 0));
  EXPECT_EQ(1, deleted);

  int disposed = 0;
  queue_.Dispose(new CountedData(&disposed));
  EXPECT_FALSE(queue_.Get(&msg, 0));
  EXPECT_EQ(1, disposed);
}

TEST_F(MessageQueueTest, ClearByHandlerAndId) {
  RecordingHandler other;
  int deleted = 0;
  queue_.Post(RTC_FROM_HERE, &handler_, 7, new CountedData(&deleted));
  queue_.Post(RTC_FROM_HERE, &handler_, 8);
  queue_.Post(RTC_FROM_HERE, &other, 7);
  queue_.PostDelayed(RTC_FROM_HERE, 100000, &handler_, 7,
                     new CountedData(&deleted));
  queue_.PostDelayed(RTC_FROM_HERE, 100000, &handler_, 9);

  queue_.Clear(&handler_, 7);
  EXPECT_EQ(2, deleted);
  EXPECT_EQ(3u, queue_.size());

  MessageList removed;
  queue_.Clear(nullptr, MQID_ANY, &removed);
  EXPECT_EQ(3u, removed.size());
  EXPECT_TRUE(queue_.empty());
  DrainDue();
  EXPECT_TRUE(handler_.ids.empty());
  EXPECT_TRUE(other.ids.empty());
}

TEST_F(MessageQueueTest, ClearTakesThePeekedMessage) {
  queue_.Post(RTC_FROM_HERE, &handler_, 1);
  Message msg;
  ASSERT_TRUE(queue_.Peek(&msg, 0));
  EXPECT_EQ(1u, msg.message_id);
  queue_.Clear(nullptr);
  EXPECT_FALSE(queue_.Peek(&msg, 0));
}

TEST_F(MessageQueueTest, PostsWhileQuittingAreDropped) {
  int deleted = 0;
  queue_.Quit();
  EXPECT_TRUE(queue_.IsQuitting());
  EXPECT_FALSE(queue_.IsProcessingMessages());
  queue_.Post(RTC_FROM_HERE, &handler_, 1, new CountedData(&deleted));
  queue_.PostDelayed(RTC_FROM_HERE, 0, &handler_, 2, new CountedData(&deleted));
  EXPECT_EQ(2, deleted);
  EXPECT_TRUE(queue_.empty());
  queue_.Restart();
  queue_.Post(RTC_FROM_HERE, &handler_, 3);
  DrainDue();
  EXPECT_EQ((std::vector<uint32_t>{3}), handler_.ids);
}

TEST_F(MessageQueueTest, DestroyedHandlerLeavesNoMessages) {
  {
    RecordingHandler doomed;
    queue_.Post(RTC_FROM_HERE, &doomed, 1);
    queue_.PostDelayed(RTC_FROM_HERE, 10, &doomed, 2);
  }
  EXPECT_TRUE(queue_.empty());
}

TEST(MessageQueueDestroyTest, DestructionDeletesPendingDataAndSignals) {
  int deleted = 0;
  bool destroyed_signal = false;
  struct Listener : public SignalReceiver {
    void OnDestroyed() { *flag = true; }
    bool* flag;
  } listener;
  listener.flag = &destroyed_signal;
  RecordingHandler handler;
  {
    MessageQueue queue(std::unique_ptr<SocketServer>(new EventSocketServer()),
                       true);
    queue.SignalQueueDestroyed.Connect(&listener, &Listener::OnDestroyed);
    queue.Post(RTC_FROM_HERE, &handler, 1, new CountedData(&deleted));
    queue.PostDelayed(RTC_FROM_HERE, 100000, &handler, 2,
                      new CountedData(&deleted));
  }
  EXPECT_EQ(2, deleted);
  EXPECT_TRUE(destroyed_signal);
}

}  // namespace
}  // namespace rtc
