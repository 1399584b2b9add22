#include "base/rtc/message_queue.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "base/rtc/socket_server.h"
#include "base/rtc/time_utils.h"
#include "tests/base/rtc/util_test_log_sink.h"

namespace rtc {
namespace {

// Counts its own destruction.
class QueueCountedData : public MessageData {
 public:
  explicit QueueCountedData(int* deleted) : deleted_(deleted) {}
  ~QueueCountedData() override { ++*deleted_; }

 private:
  int* deleted_;
};

class QueueRecordingHandler : public MessageHandler {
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
  QueueRecordingHandler handler_;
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
  queue_.Post(RTC_FROM_HERE, nullptr, MQID_DISPOSE,
              new QueueCountedData(&deleted));
  Message msg;
  EXPECT_FALSE(queue_.Get(&msg, 0));
  EXPECT_EQ(1, deleted);

  int disposed = 0;
  queue_.Dispose(new QueueCountedData(&disposed));
  EXPECT_FALSE(queue_.Get(&msg, 0));
  EXPECT_EQ(1, disposed);
}

TEST_F(MessageQueueTest, ClearByHandlerAndId) {
  QueueRecordingHandler other;
  int deleted = 0;
  queue_.Post(RTC_FROM_HERE, &handler_, 7, new QueueCountedData(&deleted));
  queue_.Post(RTC_FROM_HERE, &handler_, 8);
  queue_.Post(RTC_FROM_HERE, &other, 7);
  queue_.PostDelayed(RTC_FROM_HERE, 100000, &handler_, 7,
                     new QueueCountedData(&deleted));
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
  queue_.Post(RTC_FROM_HERE, &handler_, 1, new QueueCountedData(&deleted));
  queue_.PostDelayed(RTC_FROM_HERE, 0, &handler_, 2,
                     new QueueCountedData(&deleted));
  EXPECT_EQ(2, deleted);
  EXPECT_TRUE(queue_.empty());
  queue_.Restart();
  queue_.Post(RTC_FROM_HERE, &handler_, 3);
  DrainDue();
  EXPECT_EQ((std::vector<uint32_t>{3}), handler_.ids);
}

TEST_F(MessageQueueTest, DestroyedHandlerLeavesNoMessages) {
  {
    QueueRecordingHandler doomed;
    queue_.Post(RTC_FROM_HERE, &doomed, 1);
    queue_.PostDelayed(RTC_FROM_HERE, 10, &doomed, 2);
  }
  EXPECT_TRUE(queue_.empty());
}

// A clock the test moves by hand.
class ManualClock : public ClockInterface {
 public:
  explicit ManualClock(int64_t ms) : nanos_(ms * 1000000) {}
  int64_t TimeNanos() const override { return nanos_; }
  void AdvanceMs(int64_t ms) { nanos_ += ms * 1000000; }

 private:
  int64_t nanos_;
};

class ScopedClock {
 public:
  explicit ScopedClock(ClockInterface* clock)
      : previous_(SetInjectedClock(clock)) {}
  ~ScopedClock() { SetInjectedClock(previous_); }

 private:
  ClockInterface* previous_;
};

// Advances the clock by its id (ms) while it runs.
class SlowHandler : public MessageHandler {
 public:
  explicit SlowHandler(ManualClock* clock) : clock_(clock) {}
  void OnMessage(Message* msg) override { clock_->AdvanceMs(msg->message_id); }

 private:
  ManualClock* clock_;
};

TEST_F(MessageQueueTest, SlowDispatchIsLoggedFromFiftyMs) {
  ManualClock clock(1000000);
  ScopedClock scoped(&clock);
  SlowHandler slow(&clock);
  struct Case {
    uint32_t run_ms;
    bool logged;
  } cases[] = {{49, false}, {50, true}, {200, true}};
  for (const Case& c : cases) {
    test::CapturingLogSink sink(LS_DEBUG);
    queue_.Post(RTC_FROM_HERE, &slow, c.run_ms);
    Message msg;
    ASSERT_TRUE(queue_.Get(&msg, 0));
    queue_.Dispatch(&msg);
    const std::string expected = "Message took " + std::to_string(c.run_ms) +
                                 "ms to dispatch. Posted from: ";
    EXPECT_EQ(c.logged, sink.Contains(expected)) << c.run_ms;
  }
}

TEST_F(MessageQueueTest, LateTimeSensitiveMessageIsDeliveredWithWarning) {
  ManualClock clock(1000000);
  ScopedClock scoped(&clock);
  test::CapturingLogSink sink(LS_WARNING);
  queue_.Post(RTC_FROM_HERE, &handler_, 5, nullptr, /*time_sensitive=*/true);
  queue_.Post(RTC_FROM_HERE, &handler_, 6, nullptr, /*time_sensitive=*/true);
  Message msg;
  // In time: no warning.
  clock.AdvanceMs(MessageQueue::kMaxMsgLatency);
  ASSERT_TRUE(queue_.Get(&msg, 0));
  EXPECT_EQ(5u, msg.message_id);
  EXPECT_FALSE(sink.Contains("id: 5"));
  // 1 ms too late: still delivered, with the delay since posting.
  clock.AdvanceMs(1);
  ASSERT_TRUE(queue_.Get(&msg, 0));
  EXPECT_EQ(6u, msg.message_id);
  EXPECT_TRUE(sink.Contains("Get: id: 6  delay: 151ms")) << sink.lines().size();
}

TEST_F(MessageQueueTest, PeekedMessageIsTheNextOneGot) {
  queue_.Post(RTC_FROM_HERE, &handler_, 1);
  queue_.Post(RTC_FROM_HERE, &handler_, 2);
  Message peeked;
  ASSERT_TRUE(queue_.Peek(&peeked, 0));
  Message again;
  ASSERT_TRUE(queue_.Peek(&again, 0));
  EXPECT_EQ(1u, again.message_id);
  EXPECT_EQ(2u, queue_.size());
  Message got;
  ASSERT_TRUE(queue_.Get(&got, 0));
  EXPECT_EQ(1u, got.message_id);
  ASSERT_TRUE(queue_.Get(&got, 0));
  EXPECT_EQ(2u, got.message_id);
}

// Gets one message and returns its id (0 when there is none).
uint32_t GetOneId(MessageQueue* queue) {
  Message msg;
  if (!queue->Get(&msg, 0))
    return 0;
  delete msg.pdata;
  return msg.message_id;
}

// The first Get takes every posted message over at once; what is posted
// afterwards must still run after all of them, in posting order.
TEST_F(MessageQueueTest, OrderHoldsAcrossTakenOverMessages) {
  for (uint32_t id = 1; id <= 3; ++id)
    queue_.Post(RTC_FROM_HERE, &handler_, id);
  EXPECT_EQ(1u, GetOneId(&queue_));
  queue_.Post(RTC_FROM_HERE, &handler_, 4);
  EXPECT_EQ(2u, GetOneId(&queue_));
  queue_.Post(RTC_FROM_HERE, &handler_, 5);
  for (uint32_t id = 3; id <= 5; ++id)
    EXPECT_EQ(id, GetOneId(&queue_));
  EXPECT_EQ(0u, GetOneId(&queue_));
}

// Posts one more message from inside every dispatch until `limit`.
class QueueChainHandler : public MessageHandler {
 public:
  QueueChainHandler(MessageQueue* queue, uint32_t limit)
      : queue_(queue), limit_(limit) {}
  void OnMessage(Message* msg) override {
    ids.push_back(msg->message_id);
    if (msg->message_id < limit_)
      queue_->Post(RTC_FROM_HERE, this, msg->message_id + 10);
  }
  std::vector<uint32_t> ids;

 private:
  MessageQueue* const queue_;
  const uint32_t limit_;
};

TEST_F(MessageQueueTest, PostFromHandlerRunsAfterTheRestOfTheBatch) {
  QueueChainHandler chain(&queue_, 10);
  for (uint32_t id = 1; id <= 3; ++id)
    queue_.Post(RTC_FROM_HERE, &chain, id);
  DrainDue();
  EXPECT_EQ((std::vector<uint32_t>{1, 2, 3, 11, 12, 13}), chain.ids);
}

TEST_F(MessageQueueTest, ClearReachesMessagesAlreadyTakenOver) {
  QueueRecordingHandler other;
  int deleted = 0;
  queue_.Post(RTC_FROM_HERE, &handler_, 1);
  queue_.Post(RTC_FROM_HERE, &other, 2);
  queue_.Post(RTC_FROM_HERE, &handler_, 3, new QueueCountedData(&deleted));
  queue_.Post(RTC_FROM_HERE, &handler_, 4);
  EXPECT_EQ(1u, GetOneId(&queue_));  // 2, 3 and 4 are taken over now.
  queue_.Post(RTC_FROM_HERE, &handler_, 5);

  // By id: only the taken-over message 3 goes, its data deleted.
  queue_.Clear(&handler_, 3);
  EXPECT_EQ(1, deleted);
  EXPECT_EQ(3u, queue_.size());

  // By handler, collected in the order they would have run.
  MessageList removed;
  queue_.Clear(&handler_, MQID_ANY, &removed);
  std::vector<uint32_t> removed_ids;
  for (const Message& msg : removed)
    removed_ids.push_back(msg.message_id);
  EXPECT_EQ((std::vector<uint32_t>{4, 5}), removed_ids);
  EXPECT_EQ(2u, GetOneId(&queue_));
  EXPECT_EQ(0u, GetOneId(&queue_));
}

TEST_F(MessageQueueTest, DestroyedHandlerLosesMessagesAlreadyTakenOver) {
  queue_.Post(RTC_FROM_HERE, &handler_, 1);
  {
    QueueRecordingHandler doomed;
    queue_.Post(RTC_FROM_HERE, &doomed, 2);
    queue_.Post(RTC_FROM_HERE, &handler_, 3);
    EXPECT_EQ(1u, GetOneId(&queue_));
  }
  DrainDue();
  EXPECT_EQ((std::vector<uint32_t>{3}), handler_.ids);
}

TEST_F(MessageQueueTest, PeekSizeAndDelaySeeTakenOverMessages) {
  for (uint32_t id = 1; id <= 3; ++id)
    queue_.Post(RTC_FROM_HERE, &handler_, id);
  EXPECT_EQ(1u, GetOneId(&queue_));
  EXPECT_EQ(2u, queue_.size());
  EXPECT_FALSE(queue_.empty());
  EXPECT_EQ(0, queue_.GetDelay());
  Message peeked;
  ASSERT_TRUE(queue_.Peek(&peeked, 0));
  EXPECT_EQ(2u, peeked.message_id);
  EXPECT_EQ(2u, queue_.size());
  EXPECT_EQ(2u, GetOneId(&queue_));
  EXPECT_EQ(3u, GetOneId(&queue_));
  EXPECT_TRUE(queue_.empty());
  EXPECT_EQ(MessageQueue::kForever, queue_.GetDelay());
}

// A delayed message that becomes due goes behind what was posted before
// it, earliest run time first, also while a batch is being run.
TEST_F(MessageQueueTest, DueDelayedMessagesQueueBehindEarlierPosts) {
  const int64_t base = TimeMillis() - 100;  // Due already.
  queue_.Post(RTC_FROM_HERE, &handler_, 1);
  queue_.Post(RTC_FROM_HERE, &handler_, 2);
  EXPECT_EQ(1u, GetOneId(&queue_));
  queue_.PostAt(RTC_FROM_HERE, base + 20, &handler_, 21);
  queue_.PostAt(RTC_FROM_HERE, base + 10, &handler_, 11);
  queue_.Post(RTC_FROM_HERE, &handler_, 3);
  queue_.PostDelayed(RTC_FROM_HERE, 100000, &handler_, 99);
  std::vector<uint32_t> ids;
  for (uint32_t id; (id = GetOneId(&queue_)) != 0;)
    ids.push_back(id);
  EXPECT_EQ((std::vector<uint32_t>{2, 3, 11, 21}), ids);
  EXPECT_EQ(1u, queue_.size());
}

TEST_F(MessageQueueTest, QuitDrainsTakenOverMessagesThenEnds) {
  int deleted = 0;
  for (uint32_t id = 1; id <= 3; ++id)
    queue_.Post(RTC_FROM_HERE, &handler_, id);
  EXPECT_EQ(1u, GetOneId(&queue_));
  queue_.Quit();
  queue_.Post(RTC_FROM_HERE, &handler_, 4, new QueueCountedData(&deleted));
  EXPECT_EQ(1, deleted);
  EXPECT_EQ(2u, GetOneId(&queue_));
  EXPECT_EQ(3u, GetOneId(&queue_));
  Message msg;
  EXPECT_FALSE(queue_.Get(&msg, MessageQueue::kForever));
  queue_.Restart();
}

// Counts the waits it is asked for.
class CountingSocketServer : public EventSocketServer {
 public:
  bool Wait(int timeout_ms, bool process_io) override {
    waits.push_back(timeout_ms);
    return EventSocketServer::Wait(timeout_ms, process_io);
  }
  std::vector<int> waits;
};

TEST(MessageQueueWaitTest, GetWithZeroWaitPollsTheServerOnce) {
  CountingSocketServer ss;
  MessageQueue queue(&ss, true);
  Message msg;
  EXPECT_FALSE(queue.Get(&msg, 0));
  EXPECT_EQ((std::vector<int>{0}), ss.waits);
}

// Counts the wake-ups it is asked for.
class WakeCountingSocketServer : public EventSocketServer {
 public:
  void WakeUp() override {
    ++wakeups;
    EventSocketServer::WakeUp();
  }
  int wakeups = 0;
};

// Posts wake the server only once the queue's thread has found nothing to
// run (and so is about to wait); one wake-up serves all posts until then.
TEST(MessageQueueWaitTest, PostsWakeOnlyAWaitingThread) {
  WakeCountingSocketServer ss;
  MessageQueue queue(&ss, true);
  QueueRecordingHandler handler;
  Message msg;
  EXPECT_FALSE(queue.Get(&msg, 0));  // Found nothing: counts as waiting.
  queue.Post(RTC_FROM_HERE, &handler, 1);
  queue.Post(RTC_FROM_HERE, &handler, 2);
  EXPECT_EQ(1, ss.wakeups);
  ASSERT_TRUE(queue.Get(&msg, 0));
  queue.Post(RTC_FROM_HERE, &handler, 3);  // The thread is busy.
  EXPECT_EQ(1, ss.wakeups);
  EXPECT_EQ(2u, GetOneId(&queue));
  EXPECT_EQ(3u, GetOneId(&queue));
  EXPECT_EQ(0u, GetOneId(&queue));
  queue.Post(RTC_FROM_HERE, &handler, 4);
  EXPECT_EQ(2, ss.wakeups);
}

TEST(MessageQueueWaitTest, FailedServerWaitEndsGet) {
  class FailingSocketServer : public EventSocketServer {
   public:
    bool Wait(int, bool) override { return false; }
  } ss;
  MessageQueue queue(&ss, true);
  Message msg;
  EXPECT_FALSE(queue.Get(&msg, MessageQueue::kForever));
}

std::unique_ptr<MessageQueue> NewQueue() {
  return std::unique_ptr<MessageQueue>(new MessageQueue(
      std::unique_ptr<SocketServer>(new EventSocketServer()), true));
}

// A payload whose destruction changes the queue registry: it destroys the
// queue it owns and makes and destroys many more (so the registry's storage
// moves).
class RegistryChangingData : public MessageData {
 public:
  explicit RegistryChangingData(std::unique_ptr<MessageQueue> queue)
      : queue_(std::move(queue)) {}
  ~RegistryChangingData() override {
    queue_.reset();
    std::vector<std::unique_ptr<MessageQueue>> more;
    for (int i = 0; i < 256; ++i)
      more.push_back(NewQueue());
  }

 private:
  std::unique_ptr<MessageQueue> queue_;
};

TEST(MessageQueueDestroyTest, HandlerPurgeSurvivesPayloadThatChangesRegistry) {
  // Registered in this order: doomed, first, last.
  std::unique_ptr<MessageQueue> doomed = NewQueue();
  std::unique_ptr<MessageQueue> first = NewQueue();
  std::unique_ptr<MessageQueue> last = NewQueue();
  {
    QueueRecordingHandler handler;
    // Purging the handler deletes this payload while the registry is being
    // walked; every queue must still be purged.
    first->Post(RTC_FROM_HERE, &handler, 1,
                new RegistryChangingData(std::move(doomed)));
    last->Post(RTC_FROM_HERE, &handler, 2);
  }
  EXPECT_TRUE(first->empty());
  EXPECT_TRUE(last->empty());
}

TEST(MessageQueueDestroyTest, DestructionDeletesPendingDataAndSignals) {
  int deleted = 0;
  bool destroyed_signal = false;
  struct Listener : public SignalReceiver {
    void OnDestroyed() { *flag = true; }
    bool* flag;
  } listener;
  listener.flag = &destroyed_signal;
  QueueRecordingHandler handler;
  {
    MessageQueue queue(std::unique_ptr<SocketServer>(new EventSocketServer()),
                       true);
    queue.SignalQueueDestroyed.Connect(&listener, &Listener::OnDestroyed);
    queue.Post(RTC_FROM_HERE, &handler, 1, new QueueCountedData(&deleted));
    queue.PostDelayed(RTC_FROM_HERE, 100000, &handler, 2,
                      new QueueCountedData(&deleted));
  }
  EXPECT_EQ(2, deleted);
  EXPECT_TRUE(destroyed_signal);
}

}  // namespace
}  // namespace rtc
