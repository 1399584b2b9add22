#include "node/bridge/frame_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

std::atomic<int> g_live_items{0};

// A frame of a numbered sequence; counts the items alive.
class NumberedFrame : public VexoFrameQueue::Item {
 public:
  explicit NumberedFrame(int number) : number(number) { ++g_live_items; }
  ~NumberedFrame() override { --g_live_items; }
  const int number;
};

// Stands in for the thread-safe function: tickets wait in a list until the
// test (the "JavaScript thread") runs them; it can be made to refuse.
class TicketList {
 public:
  bool Post(const std::string& source, uint64_t generation) {
    std::lock_guard<std::mutex> hold(lock_);
    if (refuse_)
      return false;
    tickets_.emplace_back(source, generation);
    ready_.notify_all();
    return true;
  }
  bool Take(std::pair<std::string, uint64_t>* ticket) {
    std::lock_guard<std::mutex> hold(lock_);
    if (tickets_.empty())
      return false;
    *ticket = tickets_.front();
    tickets_.pop_front();
    return true;
  }
  size_t size() {
    std::lock_guard<std::mutex> hold(lock_);
    return tickets_.size();
  }
  void Refuse(bool refuse) {
    std::lock_guard<std::mutex> hold(lock_);
    refuse_ = refuse;
  }

 private:
  std::mutex lock_;
  std::condition_variable ready_;
  std::deque<std::pair<std::string, uint64_t>> tickets_;
  bool refuse_ = false;
};

class FrameQueueTest : public ::testing::Test {
 protected:
  FrameQueueTest()
      : queue_([this](const std::string& source, uint64_t generation) {
          return tickets_.Post(source, generation);
        }) {}
  ~FrameQueueTest() override {
    queue_.Clear();
    EXPECT_EQ(g_live_items.load(), 0);
  }

  void Push(const std::string& source, int number, int64_t limit = 3) {
    queue_.Push(source, "onLocalVideoFrame", 1, limit,
                std::make_unique<NumberedFrame>(number));
  }
  // Runs every ticket, as the JavaScript thread would, and returns the
  // numbers delivered per source in delivery order.
  std::vector<std::pair<std::string, int>> Drain() {
    std::vector<std::pair<std::string, int>> delivered;
    std::pair<std::string, uint64_t> ticket;
    while (tickets_.Take(&ticket)) {
      auto item = queue_.Pop(ticket.first, ticket.second);
      if (item != nullptr) {
        delivered.emplace_back(ticket.first,
                               static_cast<NumberedFrame*>(item.get())->number);
      }
    }
    return delivered;
  }

  TicketList tickets_;
  VexoFrameQueue queue_;
};

TEST_F(FrameQueueTest, KeepsOrderAndOneTicketPerSource) {
  for (int i = 0; i < 3; ++i) {
    Push("a", i);
    Push("b", 10 + i);
  }
  // One ticket per source is on its way, not one per frame.
  EXPECT_EQ(tickets_.size(), 2u);
  auto delivered = Drain();
  std::vector<int> a, b;
  for (const auto& entry : delivered)
    (entry.first == "a" ? a : b).push_back(entry.second);
  EXPECT_EQ(a, (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(b, (std::vector<int>{10, 11, 12}));
  // Sources take turns: a ticket queues its next one behind the others.
  EXPECT_EQ(delivered[0].first, "a");
  EXPECT_EQ(delivered[1].first, "b");
  EXPECT_TRUE(queue_.DropCounts().empty());
  EXPECT_EQ(queue_.PendingFrames(), 0u);
}

TEST_F(FrameQueueTest, DropsTheOldestBeyondTheBoundAndCountsThem) {
  for (int i = 0; i < 10; ++i)
    Push("a", i);
  EXPECT_EQ(queue_.PendingFrames(), 3u);
  // The dropped frames were destroyed at once.
  EXPECT_EQ(g_live_items.load(), 3);
  EXPECT_EQ(queue_.DropCounts().at("onLocalVideoFrame"), 7u);
  auto delivered = Drain();
  ASSERT_EQ(delivered.size(), 3u);
  EXPECT_EQ(delivered[0].second, 7);
  EXPECT_EQ(delivered[2].second, 9);
  EXPECT_EQ(queue_.MostPending(), 3u);
}

TEST_F(FrameQueueTest, WeightsBoundTheSourceAndAHeavyFrameWaitsAlone) {
  struct Case {
    std::vector<int64_t> weights;
    int64_t limit;
    size_t pending;
    uint64_t dropped;
  };
  const Case cases[] = {
      {{10, 10, 10, 10, 10}, 50, 5, 0},  // exactly at the limit
      {{10, 10, 10, 10, 10, 10}, 50, 5, 1},
      {{20, 20, 30}, 50, 2, 1},  // 20 + 30 fit; the first goes
      {{10, 80}, 50, 1, 1},      // heavier than the limit: alone
  };
  for (const Case& c : cases) {
    VexoFrameQueue queue([](const std::string&, uint64_t) { return true; });
    for (size_t i = 0; i < c.weights.size(); ++i) {
      queue.Push("s", "OnRecordAudioFrame", c.weights[i], c.limit,
                 std::make_unique<NumberedFrame>(static_cast<int>(i)));
    }
    EXPECT_EQ(queue.PendingFrames(), c.pending);
    auto drops = queue.DropCounts();
    EXPECT_EQ(drops.empty() ? 0u : drops.at("OnRecordAudioFrame"), c.dropped);
  }
}

TEST_F(FrameQueueTest, RefusedTicketDiscardsTheSourcesFrames) {
  tickets_.Refuse(true);
  Push("a", 1);
  EXPECT_EQ(queue_.PendingFrames(), 0u);
  EXPECT_EQ(g_live_items.load(), 0);
  // The next frame tries again.
  tickets_.Refuse(false);
  Push("a", 2);
  auto delivered = Drain();
  ASSERT_EQ(delivered.size(), 1u);
  EXPECT_EQ(delivered[0].second, 2);
}

TEST_F(FrameQueueTest, ClearReleasesPendingFramesAndOldTicketsFindNothing) {
  Push("a", 1);
  Push("a", 2);
  queue_.Clear();
  EXPECT_EQ(g_live_items.load(), 0);
  // A frame after the clear has a ticket of its own; the old one is void.
  Push("a", 3);
  auto delivered = Drain();
  ASSERT_EQ(delivered.size(), 1u);
  EXPECT_EQ(delivered[0].second, 3);
}

// Producers on several threads against a consumer thread: every source's
// frames arrive in order, never more than the bound wait, and everything
// delivered or dropped adds up. Run under ThreadSanitizer too.
TEST_F(FrameQueueTest, ProducersAndConsumerOnThreads) {
  constexpr int kProducers = 4;
  constexpr int kFrames = 2000;
  std::atomic<bool> producing{true};
  std::vector<std::vector<int>> seen(kProducers);
  std::thread consumer([&] {
    std::pair<std::string, uint64_t> ticket;
    for (;;) {
      if (!tickets_.Take(&ticket)) {
        if (!producing && tickets_.size() == 0)
          break;
        std::this_thread::yield();
        continue;
      }
      auto item = queue_.Pop(ticket.first, ticket.second);
      if (item != nullptr) {
        int source = ticket.first[0] - 'a';
        seen[source].push_back(static_cast<NumberedFrame*>(item.get())->number);
      }
    }
  });
  std::vector<std::thread> producers;
  for (int p = 0; p < kProducers; ++p) {
    producers.emplace_back([this, p] {
      std::string source(1, static_cast<char>('a' + p));
      for (int i = 0; i < kFrames; ++i)
        Push(source, i);
    });
  }
  for (auto& producer : producers)
    producer.join();
  producing = false;
  consumer.join();
  EXPECT_LE(queue_.MostPending(), 3u);
  uint64_t dropped = 0;
  auto drops = queue_.DropCounts();
  if (!drops.empty())
    dropped = drops.at("onLocalVideoFrame");
  size_t delivered = 0;
  for (const auto& numbers : seen) {
    delivered += numbers.size();
    for (size_t i = 1; i < numbers.size(); ++i)
      ASSERT_LT(numbers[i - 1], numbers[i]);
    // The last frame of a source is never the one dropped.
    ASSERT_FALSE(numbers.empty());
    EXPECT_EQ(numbers.back(), kFrames - 1);
  }
  EXPECT_EQ(delivered + dropped, static_cast<uint64_t>(kProducers) * kFrames);
  EXPECT_EQ(g_live_items.load(), 0);
}

}  // namespace
