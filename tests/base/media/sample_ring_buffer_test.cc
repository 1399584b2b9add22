#include "base/media/sample_ring_buffer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <numeric>
#include <vector>

namespace vexo {
namespace {

struct RingDeleter {
  void operator()(SampleRingBuffer* ring) const { sample_ring::Free(ring); }
};
using RingPtr = std::unique_ptr<SampleRingBuffer, RingDeleter>;

RingPtr MakeRing(size_t count) {
  return RingPtr(sample_ring::Create(count, sizeof(int16_t)));
}

std::vector<int16_t> Sequence(int16_t first, size_t count) {
  std::vector<int16_t> values(count);
  std::iota(values.begin(), values.end(), first);
  return values;
}

TEST(SampleRingBufferTest, CreateRefusesZeroCountOrSize) {
  EXPECT_EQ(sample_ring::Create(0, 2), nullptr);
  EXPECT_EQ(sample_ring::Create(4, 0), nullptr);
  EXPECT_EQ(sample_ring::Create(SIZE_MAX, 4), nullptr);
  RingPtr ring = MakeRing(4);
  ASSERT_NE(ring, nullptr);
  EXPECT_EQ(sample_ring::AvailableRead(ring.get()), 0u);
  EXPECT_EQ(sample_ring::AvailableWrite(ring.get()), 4u);
}

TEST(SampleRingBufferTest, NullArgumentsDoNothing) {
  int16_t sample = 1;
  EXPECT_EQ(sample_ring::AvailableRead(nullptr), 0u);
  EXPECT_EQ(sample_ring::AvailableWrite(nullptr), 0u);
  EXPECT_EQ(sample_ring::Write(nullptr, &sample, 1), 0u);
  EXPECT_EQ(sample_ring::Read(nullptr, nullptr, &sample, 1), 0u);
  EXPECT_EQ(sample_ring::MoveReadPosition(nullptr, 1), 0);
  sample_ring::Init(nullptr);
  sample_ring::Free(nullptr);
  RingPtr ring = MakeRing(4);
  EXPECT_EQ(sample_ring::Write(ring.get(), nullptr, 1), 0u);
  ASSERT_EQ(sample_ring::Write(ring.get(), &sample, 1), 1u);
  EXPECT_EQ(sample_ring::Read(ring.get(), nullptr, nullptr, 1), 0u);
  EXPECT_EQ(sample_ring::AvailableRead(ring.get()), 1u);
}

// Write 3, read 2, write 3: the second write wraps once and fills the ring;
// reading all of it yields the samples in the order written.
TEST(SampleRingBufferTest, WriteWrapsAndReadsBackInOrder) {
  RingPtr ring = MakeRing(4);
  std::vector<int16_t> first = Sequence(1, 3);
  std::vector<int16_t> second = Sequence(4, 3);
  std::vector<int16_t> out(4, 0);
  ASSERT_EQ(sample_ring::Write(ring.get(), first.data(), 3), 3u);
  ASSERT_EQ(sample_ring::Read(ring.get(), nullptr, out.data(), 2), 2u);
  EXPECT_EQ(out[0], 1);
  EXPECT_EQ(out[1], 2);
  EXPECT_EQ(sample_ring::Write(ring.get(), second.data(), 3), 3u);
  EXPECT_EQ(ring->rw_wrap, 1);
  EXPECT_EQ(sample_ring::AvailableRead(ring.get()), 4u);
  EXPECT_EQ(sample_ring::AvailableWrite(ring.get()), 0u);
  EXPECT_EQ(sample_ring::Write(ring.get(), second.data(), 1), 0u);

  ASSERT_EQ(sample_ring::Read(ring.get(), nullptr, out.data(), 10), 4u);
  EXPECT_EQ(out, (std::vector<int16_t>{3, 4, 5, 6}));
  EXPECT_EQ(ring->rw_wrap, 0);
  EXPECT_EQ(sample_ring::AvailableRead(ring.get()), 0u);
}

TEST(SampleRingBufferTest, OutPointerCopiesOnlyAcrossTheEnd) {
  RingPtr ring = MakeRing(4);
  std::vector<int16_t> values = Sequence(10, 4);
  int16_t dest[4] = {0, 0, 0, 0};
  void* out = dest;

  // Empty ring: nothing read, the out-pointer is null.
  EXPECT_EQ(sample_ring::Read(ring.get(), &out, dest, 2), 0u);
  EXPECT_EQ(out, nullptr);

  // Contiguous region: the out-pointer points into the ring, nothing copied.
  ASSERT_EQ(sample_ring::Write(ring.get(), values.data(), 3), 3u);
  EXPECT_EQ(sample_ring::Read(ring.get(), &out, dest, 2), 2u);
  EXPECT_EQ(out, ring->data);
  EXPECT_EQ(static_cast<int16_t*>(out)[0], 10);
  EXPECT_EQ(static_cast<int16_t*>(out)[1], 11);
  EXPECT_EQ(dest[0], 0);

  // Region across the end: copied into the destination, pointer at it.
  ASSERT_EQ(sample_ring::Write(ring.get(), values.data(), 3), 3u);
  EXPECT_EQ(sample_ring::Read(ring.get(), &out, dest, 3), 3u);
  EXPECT_EQ(out, static_cast<void*>(dest));
  EXPECT_EQ(dest[0], 12);
  EXPECT_EQ(dest[1], 10);
  EXPECT_EQ(dest[2], 11);
}

// The writer stops exactly at the end without wrapping; the reader then
// follows through the second part starting at index 0.
TEST(SampleRingBufferTest, WriterEndingExactlyAtTheEnd) {
  RingPtr ring = MakeRing(4);
  std::vector<int16_t> values = Sequence(1, 4);
  int16_t dest[4] = {};
  ASSERT_EQ(sample_ring::Write(ring.get(), values.data(), 4), 4u);
  EXPECT_EQ(ring->rw_wrap, 0);
  EXPECT_EQ(ring->write_pos, 4u);
  ASSERT_EQ(sample_ring::Read(ring.get(), nullptr, dest, 4), 4u);
  EXPECT_EQ(ring->read_pos, 4u);
  ASSERT_EQ(sample_ring::Write(ring.get(), values.data() + 1, 2), 2u);
  EXPECT_EQ(ring->rw_wrap, 1);
  void* out = nullptr;
  ASSERT_EQ(sample_ring::Read(ring.get(), &out, dest, 4), 2u);
  EXPECT_EQ(out, static_cast<void*>(dest));
  EXPECT_EQ(dest[0], 2);
  EXPECT_EQ(dest[1], 3);
  EXPECT_EQ(sample_ring::AvailableRead(ring.get()), 0u);
}

struct MoveCase {
  size_t written;  // after reading 2 of them back
  ptrdiff_t request;
  ptrdiff_t moved;
  size_t readable_after;
};

class SampleRingMoveTest : public ::testing::TestWithParam<MoveCase> {};

// Ring of 4, 3 written then 2 read (1 readable, 3 free), then `written` more.
TEST_P(SampleRingMoveTest, ClampsToFreeAndReadable) {
  const MoveCase& c = GetParam();
  RingPtr ring = MakeRing(4);
  std::vector<int16_t> values = Sequence(1, 8);
  int16_t dest[4];
  ASSERT_EQ(sample_ring::Write(ring.get(), values.data(), 3), 3u);
  ASSERT_EQ(sample_ring::Read(ring.get(), nullptr, dest, 2), 2u);
  ASSERT_EQ(sample_ring::Write(ring.get(), values.data() + 3, c.written),
            c.written);
  EXPECT_EQ(sample_ring::MoveReadPosition(ring.get(), c.request), c.moved);
  EXPECT_EQ(sample_ring::AvailableRead(ring.get()), c.readable_after);
  EXPECT_LE(ring->read_pos, ring->element_count);
}

INSTANTIATE_TEST_SUITE_P(
    Cases,
    SampleRingMoveTest,
    ::testing::Values(MoveCase{0, 1, 1, 0},      // forward within readable
                      MoveCase{0, 5, 1, 0},      // forward clamped to readable
                      MoveCase{0, -2, -2, 3},    // back over read data
                      MoveCase{0, -9, -3, 4},    // back clamped to free
                      MoveCase{2, 3, 3, 0},      // forward across the wrap
                      MoveCase{2, -1, -1, 4},    // back while wrapped
                      MoveCase{2, -3, -1, 4}));  // clamped while wrapped

TEST(SampleRingBufferTest, MovingBackReReadsEarlierSamples) {
  RingPtr ring = MakeRing(4);
  std::vector<int16_t> values = Sequence(1, 4);
  int16_t dest[4] = {};
  ASSERT_EQ(sample_ring::Write(ring.get(), values.data(), 2), 2u);
  ASSERT_EQ(sample_ring::Read(ring.get(), nullptr, dest, 2), 2u);
  // Back past index 0: the read position wraps to the end of the array.
  EXPECT_EQ(sample_ring::MoveReadPosition(ring.get(), -3), -3);
  EXPECT_EQ(ring->read_pos, 3u);
  EXPECT_EQ(ring->rw_wrap, 1);
  ASSERT_EQ(sample_ring::Read(ring.get(), nullptr, dest, 3), 3u);
  EXPECT_EQ(dest[1], 1);
  EXPECT_EQ(dest[2], 2);
}

TEST(SampleRingBufferTest, InitEmptiesAndZeroes) {
  RingPtr ring = MakeRing(4);
  std::vector<int16_t> values = Sequence(7, 4);
  ASSERT_EQ(sample_ring::Write(ring.get(), values.data(), 4), 4u);
  sample_ring::Init(ring.get());
  EXPECT_EQ(sample_ring::AvailableRead(ring.get()), 0u);
  EXPECT_EQ(sample_ring::AvailableWrite(ring.get()), 4u);
  EXPECT_EQ(reinterpret_cast<int16_t*>(ring->data)[3], 0);
}

}  // namespace
}  // namespace vexo
