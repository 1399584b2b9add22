#include "voice/aec/live/frame_ring.h"

#include <stdlib.h>
#include <string.h>

#include <memory>
#include <vector>

#include "gtest/gtest.h"
#include "tests/voice/voice_log_capture.h"

namespace nbr {
namespace {

// Frame f of a test sequence: elements f x 1000 + i.
std::vector<int16_t> RingFrame(int f, int length) {
  std::vector<int16_t> v(length);
  for (int i = 0; i < length; ++i)
    v[i] = static_cast<int16_t>(f * 1000 + i);
  return v;
}

struct RingDeleter {
  void operator()(FrameRing* r) const { frame_ring_free(r); }
};
using RingPtr = std::unique_ptr<FrameRing, RingDeleter>;

TEST(FrameRingTest, CreateDerivesTheMasks) {
  struct Row {
    int order, frame_length, element_size;
    int slots, index_mask, position_mask;
  };
  const Row rows[] = {
      {0, 10, 2, 1, 0, 1},     {4, 160, 2, 16, 15, 31},
      {5, 480, 2, 32, 31, 63}, {14, 1, 1, 16384, 16383, 32767},
      {3, 16383, 2, 8, 7, 15},  // 32766 octets per slot
      {3, 32767, 1, 8, 7, 15},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.order << " " << r.frame_length);
    RingPtr ring(
        frame_ring_create(r.order, r.frame_length, r.element_size, 1, 0));
    ASSERT_NE(nullptr, ring);
    EXPECT_EQ(r.slots, ring->slot_count);
    EXPECT_EQ(r.index_mask, ring->index_mask);
    EXPECT_EQ(r.position_mask, ring->position_mask);
    EXPECT_EQ(r.frame_length, ring->remaining);
    EXPECT_EQ(0, frame_ring_fill(ring.get()));
    EXPECT_EQ(nullptr, frame_ring_peek(ring.get()));
    const uint8_t* slot_end =
        ring->slots[r.slots - 1] + size_t{1} * r.frame_length * r.element_size;
    EXPECT_EQ(
        ring->storage + size_t{1} * r.slots * r.frame_length * r.element_size,
        slot_end);
  }
}

TEST(FrameRingTest, LayoutsTheCountersCannotHoldAreRefused) {
  struct Row {
    int order, frame_length, element_size;
  };
  const Row rows[] = {
      {15, 160, 2}, {-1, 160, 2},  {4, 0, 2},     {4, -5, 2},
      {4, 160, 0},  {4, 16384, 2}, {4, 32768, 1}, {4, 3, 16384},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message()
                 << r.order << " " << r.frame_length << " " << r.element_size);
    voice_log_test::VoiceLogCapture log;
    EXPECT_EQ(nullptr,
              frame_ring_create(r.order, r.frame_length, r.element_size, 1, 0));
    EXPECT_EQ(1u, log.Count(4, "[FrameRing][::frame_ring_create] layout"));
  }
  frame_ring_free(nullptr);
}

TEST(FrameRingTest, PartialWritesCompleteSlots) {
  RingPtr ring(frame_ring_create(4, 160, 2, 1, 0));
  std::vector<int16_t> src(400);
  for (int i = 0; i < 400; ++i)
    src[i] = static_cast<int16_t>(i);
  // 2.5 frames: two slots queued, half a slot pending.
  EXPECT_EQ(400, frame_ring_write(ring.get(), src.data(), 400));
  EXPECT_EQ(2, frame_ring_fill(ring.get()));
  EXPECT_EQ(80, ring->remaining);
  std::vector<int16_t> out(160);
  ASSERT_EQ(0, frame_ring_read(ring.get(), out.data()));
  EXPECT_EQ(0, out[0]);
  EXPECT_EQ(159, out[159]);
  ASSERT_EQ(0, frame_ring_read(ring.get(), out.data()));
  EXPECT_EQ(160, out[0]);
  EXPECT_EQ(319, out[159]);
  // The pending half slot cannot be read.
  EXPECT_EQ(-1, frame_ring_read(ring.get(), out.data()));
  EXPECT_EQ(80, frame_ring_write(ring.get(), src.data(), 80));
  ASSERT_EQ(0, frame_ring_read(ring.get(), out.data()));
  EXPECT_EQ(320, out[0]);
  EXPECT_EQ(399, out[79]);
  EXPECT_EQ(0, out[80]);
  EXPECT_EQ(79, out[159]);
}

TEST(FrameRingTest, FullRingWithoutOverwriteStops) {
  RingPtr ring(frame_ring_create(2, 4, 2, 0, 0));
  std::vector<int16_t> src(30, 7);
  // Four slots of four elements take 16; the write stops there.
  EXPECT_EQ(16, frame_ring_write(ring.get(), src.data(), 30));
  EXPECT_EQ(4, frame_ring_fill(ring.get()));
  EXPECT_EQ(0, frame_ring_write_one(ring.get(), src.data()));
  ASSERT_EQ(0, frame_ring_drop(ring.get()));
  EXPECT_EQ(1, frame_ring_write_one(ring.get(), src.data()));
  EXPECT_EQ(3, frame_ring_fill(ring.get()));
  EXPECT_EQ(3, ring->remaining);
}

TEST(FrameRingTest, LongWriteIntoAFullRingDropsOneOldSlotPerNewSlot) {
  RingPtr ring(frame_ring_create(2, 8, 2, 1, 0));
  for (int f = 0; f < 4; ++f)
    ASSERT_EQ(8, frame_ring_write(ring.get(), RingFrame(f, 8).data(), 8));
  ASSERT_EQ(4, frame_ring_fill(ring.get()));
  // Three frames in one write: frames 0, 1 and 2 are lost.
  std::vector<int16_t> three;
  for (int f = 4; f < 7; ++f) {
    const std::vector<int16_t> v = RingFrame(f, 8);
    three.insert(three.end(), v.begin(), v.end());
  }
  EXPECT_EQ(24, frame_ring_write(ring.get(), three.data(), 24));
  EXPECT_EQ(4, frame_ring_fill(ring.get()));
  std::vector<int16_t> out(8);
  for (int f : {3, 4, 5, 6}) {
    ASSERT_EQ(0, frame_ring_read(ring.get(), out.data()));
    EXPECT_EQ(RingFrame(f, 8), out) << f;
  }
  EXPECT_EQ(-1, frame_ring_drop(ring.get()));
}

TEST(FrameRingTest, EmptyWritesNeverDiscard) {
  RingPtr ring(frame_ring_create(1, 4, 2, 1, 0));
  for (int f = 0; f < 2; ++f)
    frame_ring_write(ring.get(), RingFrame(f, 4).data(), 4);
  ASSERT_EQ(2, frame_ring_fill(ring.get()));
  const int16_t one = 5;
  EXPECT_EQ(0, frame_ring_write(ring.get(), &one, 0));
  EXPECT_EQ(0, frame_ring_write(ring.get(), &one, -3));
  EXPECT_EQ(0, frame_ring_write(ring.get(), nullptr, 4));
  EXPECT_EQ(2, frame_ring_fill(ring.get()));
  std::vector<int16_t> out(4);
  ASSERT_EQ(0, frame_ring_read(ring.get(), out.data()));
  EXPECT_EQ(RingFrame(0, 4), out);
}

TEST(FrameRingTest, PositionsWrapAndKeepOrder) {
  RingPtr ring(frame_ring_create(2, 5, 2, 1, 0));
  std::vector<int16_t> out(5);
  for (int f = 0; f < 100; ++f) {
    // Uneven pieces: 2 + 3 elements.
    const std::vector<int16_t> v = RingFrame(f % 30, 5);
    ASSERT_EQ(2, frame_ring_write(ring.get(), v.data(), 2));
    ASSERT_EQ(3, frame_ring_write(ring.get(), v.data() + 2, 3));
    if (f % 3 == 2) {
      // Keep up to three queued between reads.
      while (frame_ring_fill(ring.get()) > 1) {
        const void* peeked = frame_ring_peek(ring.get());
        ASSERT_NE(nullptr, peeked);
        ASSERT_EQ(0, frame_ring_read(ring.get(), out.data()));
        EXPECT_EQ(0, memcmp(peeked, out.data(), 10));
      }
    }
    ASSERT_GE(ring->write_pos, 0);
    ASSERT_LE(ring->write_pos, 7);
  }
  for (int f : {98, 99}) {
    ASSERT_EQ(0, frame_ring_read(ring.get(), out.data()));
    EXPECT_EQ(RingFrame(f % 30, 5), out);
  }
  EXPECT_EQ(0, frame_ring_fill(ring.get()));
}

TEST(FrameRingTest, ConsumePeekAndReset) {
  RingPtr ring(frame_ring_create(3, 4, 2, 1, 0));
  frame_ring_write(ring.get(), RingFrame(1, 4).data(), 4);
  frame_ring_write(ring.get(), RingFrame(2, 4).data(), 4);
  frame_ring_write(ring.get(), RingFrame(3, 4).data(), 2);
  frame_ring_consume(ring.get(), false);
  EXPECT_EQ(2, frame_ring_fill(ring.get()));
  frame_ring_consume(ring.get(), true);
  EXPECT_EQ(1, frame_ring_fill(ring.get()));
  EXPECT_EQ(0, memcmp(frame_ring_peek(ring.get()), RingFrame(2, 4).data(), 8));
  frame_ring_reset(ring.get());
  EXPECT_EQ(0, frame_ring_fill(ring.get()));
  EXPECT_EQ(4, ring->remaining);
  EXPECT_EQ(0, ring->read_pos);
  EXPECT_EQ(0, ring->write_pos);
}

// Makes the n-th allocation from now fail.
int g_allocations_until_failure = 0;
void* FailingRingAlloc(size_t count, size_t size) {
  if (g_allocations_until_failure-- == 0)
    return nullptr;
  return calloc(count, size);
}

TEST(FrameRingTest, FailedAllocationsAreReportedAndReleased) {
  for (int failing = 0; failing < 3; ++failing) {
    SCOPED_TRACE(failing);
    voice_log_test::VoiceLogCapture log;
    g_allocations_until_failure = failing;
    frame_ring_set_allocator_for_testing(&FailingRingAlloc);
    FrameRing* ring = frame_ring_create(4, 160, 2, 1, 0);
    frame_ring_set_allocator_for_testing(nullptr);
    EXPECT_EQ(nullptr, ring);
    EXPECT_EQ(1u, log.Count(4, "allocation failed"));
  }
}

}  // namespace
}  // namespace nbr
