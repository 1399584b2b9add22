#include "media_engine/framework/nbr_blocking_queue.h"

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <thread>

#include "gtest/gtest.h"

namespace nbr {
namespace {

// An entry that counts its destructions.
struct Entry {
  Entry(int v, std::atomic<int>* d) : value(v), destroyed(d) {}
  virtual ~Entry() {
    if (destroyed)
      ++*destroyed;
  }
  int value;
  std::atomic<int>* destroyed;
};

using Queue = NBRBlockingQueue<Entry>;

// Waits (generously) until `n` callers are blocked in the queue.
bool WaitForWaiters(const Queue& queue, uint64_t n) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (queue.waiters() != n) {
    if (std::chrono::steady_clock::now() > deadline)
      return false;
    std::this_thread::yield();
  }
  return true;
}

std::unique_ptr<Entry> Make(int v, std::atomic<int>* d = nullptr) {
  return std::make_unique<Entry>(v, d);
}

TEST(NBRBlockingQueueTest, DropOldestKeepsNewestAndDestroysOldest) {
  std::atomic<int> destroyed{0};
  Queue queue(1, kQueueDropOldest);
  auto a = Make(1, &destroyed);
  auto b = Make(2, &destroyed);
  EXPECT_EQ(0, queue.push(a));
  EXPECT_EQ(nullptr, a);
  EXPECT_EQ(1, queue.push(b));
  EXPECT_EQ(1, destroyed.load());
  auto out = queue.pop();
  ASSERT_TRUE(out);
  EXPECT_EQ(2, out->value);
}

TEST(NBRBlockingQueueTest, RefuseNewestLeavesEntryWithCaller) {
  Queue queue(2, kQueueRefuseNewest);
  auto a = Make(1), b = Make(2), c = Make(3);
  EXPECT_EQ(0, queue.push(a));
  EXPECT_EQ(0, queue.push(b));
  EXPECT_EQ(-1, queue.push(c));
  ASSERT_TRUE(c);
  EXPECT_EQ(3, c->value);
  EXPECT_EQ(2u, queue.size());
}

TEST(NBRBlockingQueueTest, UnknownPolicyRefusesEveryPush) {
  Queue queue(4, 3);
  auto a = Make(1);
  EXPECT_EQ(-1, queue.push(a));
  EXPECT_TRUE(a);
}

TEST(NBRBlockingQueueTest, BlockedProducerFinishesWhenConsumerPops) {
  Queue queue(1, kQueueBlock);
  auto first = Make(1);
  ASSERT_EQ(0, queue.push(first));
  auto producer = std::async(std::launch::async, [&queue] {
    auto second = Make(2);
    return queue.push(second);
  });
  ASSERT_TRUE(WaitForWaiters(queue, 1));
  auto out = queue.pop();  // Makes room for the blocked push.
  ASSERT_TRUE(out);
  EXPECT_EQ(1, out->value);
  EXPECT_EQ(0, producer.get());
  auto next = queue.pop();
  ASSERT_TRUE(next);
  EXPECT_EQ(2, next->value);
}

TEST(NBRBlockingQueueTest, CloseReleasesBlockedProducerWithEntry) {
  Queue queue(1, kQueueBlock);
  auto first = Make(1);
  ASSERT_EQ(0, queue.push(first));
  std::promise<void> started;
  auto producer = std::async(std::launch::async, [&] {
    auto second = Make(2);
    started.set_value();
    int r = queue.push(second);
    // The refused entry is still ours.
    return std::make_pair(r, second ? second->value : -1);
  });
  started.get_future().wait();
  ASSERT_TRUE(WaitForWaiters(queue, 1));
  queue.close();
  auto result = producer.get();
  EXPECT_EQ(-1, result.first);
  EXPECT_EQ(2, result.second);
  EXPECT_FALSE(queue.is_open());
  EXPECT_EQ(0u, queue.size());
}

TEST(NBRBlockingQueueTest, CloseReleasesBlockedConsumer) {
  Queue queue(1, kQueueBlock);
  std::promise<void> started;
  auto consumer = std::async(std::launch::async, [&] {
    started.set_value();
    return queue.pop();
  });
  started.get_future().wait();
  ASSERT_TRUE(WaitForWaiters(queue, 1));
  queue.close();
  EXPECT_EQ(nullptr, consumer.get());
  auto late = Make(1);
  EXPECT_EQ(-1, queue.push(late));
}

TEST(NBRBlockingQueueTest, DestructorWaitsForBlockedConsumer) {
  auto queue = std::make_unique<Queue>(1, kQueueBlock);
  Queue* raw = queue.get();
  std::atomic<bool> got_null{false};
  std::thread consumer([&] { got_null = raw->pop() == nullptr; });
  ASSERT_TRUE(WaitForWaiters(*raw, 1));
  // Returns only after the consumer has left pop(); under AddressSanitizer a
  // destructor that did not wait shows up as a use after free.
  queue.reset();
  consumer.join();
  EXPECT_TRUE(got_null.load());
}

TEST(NBRBlockingQueueTest, NonBlockingReadsOnEmptyQueue) {
  Queue queue(2, kQueueBlock);
  EXPECT_EQ(nullptr, queue.try_pop());
  EXPECT_EQ(nullptr, queue.peek());
  auto a = Make(7);
  queue.push(a);
  ASSERT_NE(nullptr, queue.peek());
  EXPECT_EQ(7, queue.peek()->value);
  EXPECT_EQ(1u, queue.size());
  queue.clear();
  EXPECT_TRUE(queue.is_open());
  EXPECT_EQ(nullptr, queue.try_pop());
}

TEST(NBRBlockingQueueTest, NullEntryIsRefusedByEveryPolicy) {
  // A queued null would read as "closed" to the consumer.
  for (int32_t policy : {kQueueBlock, kQueueDropOldest, kQueueRefuseNewest}) {
    Queue queue(2, policy);
    std::unique_ptr<Entry> none;
    EXPECT_EQ(-1, queue.push(none)) << policy;
    EXPECT_EQ(0u, queue.size()) << policy;
  }
  NBRPlainQueue<Entry> plain(2, kQueueBlock);
  std::unique_ptr<Entry> none;
  EXPECT_EQ(0u, plain.push(none));
}

TEST(NBRBlockingQueueTest, FrontWaitsForAnEntryAndLeavesIt) {
  Queue queue(2, kQueueBlock);
  auto reader = std::async(std::launch::async, [&queue] {
    Entry* e = queue.front();
    return e ? e->value : -1;
  });
  ASSERT_TRUE(WaitForWaiters(queue, 1));
  auto a = Make(4);
  ASSERT_EQ(0, queue.push(a));
  EXPECT_EQ(4, reader.get());
  EXPECT_EQ(1u, queue.size());
}

// A consumer woken by data and the owner deleting the queue right after the
// push: the consumer must not touch the queue once it has uncounted itself.
// Repeated so that AddressSanitizer sees the interleavings.
TEST(NBRBlockingQueueTest, DeleteRightAfterWakingConsumerIsSafe) {
  for (int i = 0; i < 300; ++i) {
    auto queue = std::make_unique<Queue>(1, kQueueBlock);
    Queue* raw = queue.get();
    std::thread consumer([raw] { raw->pop(); });
    ASSERT_TRUE(WaitForWaiters(*raw, 1));
    auto entry = Make(i);
    raw->push(entry);
    queue.reset();
    consumer.join();
  }
}

TEST(NBRPlainQueueTest, PoliciesReportCount) {
  std::atomic<int> destroyed{0};
  NBRPlainQueue<Entry> drop(1, kQueueDropOldest);
  auto a = Make(1, &destroyed), b = Make(2, &destroyed);
  EXPECT_EQ(1u, drop.push(a));
  EXPECT_EQ(1u, drop.push(b));
  EXPECT_EQ(1, destroyed.load());
  EXPECT_EQ(2, drop.front()->value);

  NBRPlainQueue<Entry> refuse(1, kQueueRefuseNewest);
  auto c = Make(3), d = Make(4);
  EXPECT_EQ(1u, refuse.push(c));
  EXPECT_EQ(1u, refuse.push(d));
  EXPECT_TRUE(d);

  NBRPlainQueue<Entry> unbounded(1, kQueueBlock);
  auto e = Make(5), f = Make(6);
  unbounded.push(e);
  EXPECT_EQ(2u, unbounded.push(f));
  EXPECT_EQ(5, unbounded.front()->value);
  EXPECT_EQ(6, unbounded.back()->value);
  EXPECT_EQ(5, unbounded.pop()->value);
}

}  // namespace
}  // namespace nbr
