#include "base/rtc/buffer_queue.h"

#include <string.h>

#include <string>
#include <thread>
#include <vector>

#include "gtest/gtest.h"

namespace rtc {
namespace {

class CountingQueue : public BufferQueue {
 public:
  CountingQueue(size_t capacity, size_t default_size)
      : BufferQueue(capacity, default_size) {}
  int readable = 0;
  int writable = 0;

 protected:
  void NotifyReadable() override { ++readable; }
  void NotifyWritable() override { ++writable; }
};

TEST(BufferQueueTest, CapacityBoundsWrites) {
  CountingQueue q(2, 16);
  size_t written = 0;
  EXPECT_TRUE(q.WriteBack("a", 1, &written));
  EXPECT_EQ(1u, written);
  EXPECT_EQ(1, q.readable);
  EXPECT_TRUE(q.WriteBack("bc", 2, nullptr));
  EXPECT_EQ(1, q.readable);  // Only the empty-to-non-empty step notifies.
  written = 99;
  EXPECT_FALSE(q.WriteBack("d", 1, &written));
  EXPECT_EQ(99u, written);
  EXPECT_EQ(2u, q.size());

  char buf[4];
  size_t read = 0;
  ASSERT_TRUE(q.ReadFront(buf, sizeof(buf), &read));
  EXPECT_EQ(1u, read);
  EXPECT_EQ('a', buf[0]);
  EXPECT_EQ(1, q.writable);
  EXPECT_TRUE(q.WriteBack("e", 1, nullptr));

  ASSERT_TRUE(q.ReadFront(buf, sizeof(buf), &read));
  EXPECT_EQ("bc", std::string(buf, read));
  ASSERT_TRUE(q.ReadFront(buf, sizeof(buf), &read));
  EXPECT_EQ("e", std::string(buf, read));
  EXPECT_FALSE(q.ReadFront(buf, sizeof(buf), &read));
}

TEST(BufferQueueTest, ShortReadLosesRestOfPacket) {
  BufferQueue q(4, 8);
  std::string first(100, 'x');
  ASSERT_TRUE(q.WriteBack(first.data(), first.size(), nullptr));
  ASSERT_TRUE(q.WriteBack("next", 4, nullptr));
  char buf[40];
  size_t read = 0;
  ASSERT_TRUE(q.ReadFront(buf, sizeof(buf), &read));
  EXPECT_EQ(40u, read);
  ASSERT_TRUE(q.ReadFront(buf, sizeof(buf), &read));
  EXPECT_EQ("next", std::string(buf, read));
}

TEST(BufferQueueTest, EmptyPacket) {
  BufferQueue q(1, 0);
  size_t written = 5;
  ASSERT_TRUE(q.WriteBack(nullptr, 0, &written));
  EXPECT_EQ(0u, written);
  char buf[4];
  size_t read = 5;
  ASSERT_TRUE(q.ReadFront(buf, sizeof(buf), &read));
  EXPECT_EQ(0u, read);
}

TEST(BufferQueueTest, ClearEmptiesAndRecycles) {
  BufferQueue q(3, 4);
  ASSERT_TRUE(q.WriteBack("abc", 3, nullptr));
  ASSERT_TRUE(q.WriteBack("defghij", 7, nullptr));
  q.Clear();
  EXPECT_EQ(0u, q.size());
  char buf[16];
  size_t read = 0;
  EXPECT_FALSE(q.ReadFront(buf, sizeof(buf), &read));
  // Recycled buffers must hold the new contents whatever their old size.
  std::string big(50, 'z');
  ASSERT_TRUE(q.WriteBack(big.data(), big.size(), nullptr));
  ASSERT_TRUE(q.WriteBack("k", 1, nullptr));
  char large[64];
  ASSERT_TRUE(q.ReadFront(large, sizeof(large), &read));
  EXPECT_EQ(big, std::string(large, read));
  ASSERT_TRUE(q.ReadFront(buf, sizeof(buf), &read));
  EXPECT_EQ("k", std::string(buf, read));
}

TEST(BufferQueueTest, ProducerAndConsumerThreadsKeepOrder) {
  BufferQueue q(8, 16);
  const int kPackets = 2000;
  std::thread producer([&q] {
    for (int i = 0; i < kPackets;) {
      if (q.WriteBack(&i, sizeof(i), nullptr))
        ++i;
      else
        std::this_thread::yield();
    }
  });
  std::vector<int> received;
  while (static_cast<int>(received.size()) < kPackets) {
    int value = -1;
    size_t read = 0;
    if (q.ReadFront(&value, sizeof(value), &read)) {
      // No ASSERT here: returning early would leave the producer unjoined.
      EXPECT_EQ(sizeof(value), read);
      received.push_back(value);
    } else {
      std::this_thread::yield();
    }
  }
  producer.join();
  for (int i = 0; i < kPackets; ++i)
    ASSERT_EQ(i, received[i]);
}

}  // namespace
}  // namespace rtc
