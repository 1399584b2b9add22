#include "effects/music_dsp/graph/lock_free_fifo.h"

#include <memory>
#include <thread>
#include <vector>

#include "gtest/gtest.h"

namespace Melodan::VuzezAVO::Core {
namespace {

TEST(LockFreeFifoTest, HoldsExactlyItsCapacity) {
  LockFreeFifo<int> fifo(16);
  EXPECT_EQ(fifo.capacity(), 16);
  EXPECT_TRUE(fifo.isEmpty());
  for (int i = 0; i < 16; ++i) {
    EXPECT_TRUE(fifo.push(int(i))) << i;
  }
  EXPECT_TRUE(fifo.isFull());
  EXPECT_FALSE(fifo.push(16));
  int out = -1;
  EXPECT_TRUE(fifo.pop(out));
  EXPECT_EQ(out, 0);
  EXPECT_TRUE(fifo.push(17));
  EXPECT_FALSE(fifo.push(18));
}

TEST(LockFreeFifoTest, KeepsOrderAcrossTheWrapAround) {
  LockFreeFifo<int> fifo(16);
  int next = 0;
  int expected = 0;
  for (int round = 0; round < 100; ++round) {
    for (int i = 0; i < 3; ++i) {
      ASSERT_TRUE(fifo.push(int(next++)));
    }
    for (int i = 0; i < 3; ++i) {
      int out = -1;
      ASSERT_TRUE(fifo.pop(out));
      ASSERT_EQ(out, expected++);
    }
  }
  EXPECT_TRUE(fifo.isEmpty());
}

TEST(LockFreeFifoTest, PopOnEmptyLeavesTheOutputAlone) {
  LockFreeFifo<std::unique_ptr<int>> fifo(4);
  auto out = std::make_unique<int>(7);
  EXPECT_FALSE(fifo.pop(out));
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(*out, 7);
}

TEST(LockFreeFifoTest, RefusedElementStaysWithTheCaller) {
  LockFreeFifo<std::unique_ptr<int>> fifo(1);
  EXPECT_TRUE(fifo.push(std::make_unique<int>(1)));
  auto refused = std::make_unique<int>(2);
  EXPECT_FALSE(fifo.push(std::move(refused)));
  ASSERT_NE(refused, nullptr);
  EXPECT_EQ(*refused, 2);
}

TEST(LockFreeFifoTest, DestroyingTheQueueDestroysWhatItHolds) {
  auto tracked = std::make_shared<int>(0);
  {
    LockFreeFifo<std::shared_ptr<int>> fifo(8);
    for (int i = 0; i < 3; ++i) {
      EXPECT_TRUE(fifo.push(std::shared_ptr<int>(tracked)));
    }
    EXPECT_EQ(tracked.use_count(), 4);
    std::shared_ptr<int> out;
    EXPECT_TRUE(fifo.pop(out));
    out.reset();
    // The popped slot gives its reference up too.
    EXPECT_EQ(tracked.use_count(), 3);
  }
  EXPECT_EQ(tracked.use_count(), 1);
}

TEST(LockFreeFifoTest, OneProducerOneConsumerSeeEveryElementInOrder) {
  LockFreeFifo<std::unique_ptr<int>> fifo(16);
  constexpr int kCount = 20000;
  std::thread producer([&] {
    for (int i = 0; i < kCount; ++i) {
      auto element = std::make_unique<int>(i);
      while (!fifo.push(std::move(element))) {
        std::this_thread::yield();
      }
    }
  });
  int expected = 0;
  while (expected < kCount) {
    std::unique_ptr<int> out;
    if (fifo.pop(out)) {
      ASSERT_EQ(*out, expected);
      ++expected;
    }
  }
  producer.join();
}

}  // namespace
}  // namespace Melodan::VuzezAVO::Core
