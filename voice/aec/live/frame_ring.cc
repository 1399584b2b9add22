#include "voice/aec/live/frame_ring.h"

#include <stdlib.h>
#include <string.h>

#include <atomic>

#include "voice/base/voice_log.h"

namespace nbr {

namespace {

std::atomic<FrameRingAllocator> g_frame_ring_allocator{nullptr};

void* RingAlloc(size_t count, size_t size) {
  FrameRingAllocator alloc =
      g_frame_ring_allocator.load(std::memory_order_acquire);
  return alloc != nullptr ? alloc(count, size) : calloc(count, size);
}

void LogRingRefusal(const char* reason,
                    int order,
                    int frame_length,
                    int element_size) {
  nimbra::VoiceLogPrintf(
      nimbra::GetVoiceLogHandler(), 0, nimbra::kVoiceLogError,
      "[%s][FrameRing][::frame_ring_create] %s (order %d, "
      "frame length %d, element size %d)",
      nimbra::kVoiceLogModule, reason, order, frame_length, element_size);
}

int16_t NextPosition(const FrameRing* ring, int16_t pos) {
  return static_cast<int16_t>((pos + 1) & ring->position_mask);
}

bool RingFull(const FrameRing* ring) {
  return ring->write_pos == (ring->read_pos ^ ring->slot_count);
}

bool RingEmpty(const FrameRing* ring) {
  return ring->write_pos == ring->read_pos;
}

}  // namespace

FrameRing* frame_ring_create(int order,
                             int frame_length,
                             int element_size,
                             int overwrite_oldest,
                             int write_when_full) {
  if (order < 0 || order > kFrameRingMaxOrder || frame_length < 1 ||
      element_size < 1 ||
      frame_length > kFrameRingMaxSlotOctets / element_size) {
    LogRingRefusal("layout refused", order, frame_length, element_size);
    return nullptr;
  }
  const size_t slot_count = size_t{1} << order;
  const size_t slot_octets = static_cast<size_t>(frame_length) * element_size;
  FrameRing* ring = static_cast<FrameRing*>(RingAlloc(1, sizeof(FrameRing)));
  uint8_t** slots =
      static_cast<uint8_t**>(RingAlloc(slot_count, sizeof(uint8_t*)));
  uint8_t* storage = static_cast<uint8_t*>(RingAlloc(slot_count, slot_octets));
  if (ring == nullptr || slots == nullptr || storage == nullptr) {
    free(ring);
    free(slots);
    free(storage);
    LogRingRefusal("allocation failed", order, frame_length, element_size);
    return nullptr;
  }
  ring->overwrite_oldest = static_cast<int8_t>(overwrite_oldest > 0);
  ring->write_when_full = static_cast<int8_t>(write_when_full != 0);
  ring->slot_count = static_cast<uint16_t>(slot_count);
  ring->read_pos = 0;
  ring->write_pos = 0;
  ring->frame_length = static_cast<int16_t>(frame_length);
  ring->index_mask = static_cast<int16_t>(slot_count - 1);
  ring->position_mask = static_cast<int16_t>(2 * slot_count - 1);
  ring->remaining = static_cast<int16_t>(frame_length);
  ring->element_size = static_cast<int16_t>(element_size);
  ring->slots = slots;
  ring->storage = storage;
  for (size_t i = 0; i < slot_count; ++i)
    slots[i] = storage + i * slot_octets;
  return ring;
}

void frame_ring_free(FrameRing* ring) {
  if (ring == nullptr)
    return;
  free(ring->storage);
  free(ring->slots);
  free(ring);
}

void frame_ring_reset(FrameRing* ring) {
  if (ring == nullptr)
    return;
  ring->read_pos = 0;
  ring->write_pos = 0;
  ring->remaining = ring->frame_length;
}

int frame_ring_write(FrameRing* ring, const void* src, int n) {
  if (ring == nullptr || src == nullptr || n <= 0)
    return 0;
  const uint8_t* in = static_cast<const uint8_t*>(src);
  const int es = ring->element_size;
  int written = 0;
  for (;;) {
    if (RingFull(ring) && ring->overwrite_oldest > 0)
      ring->read_pos = NextPosition(ring, ring->read_pos);
    if (RingFull(ring))
      return written;
    uint8_t* dst =
        ring->slots[ring->write_pos & ring->index_mask] +
        static_cast<size_t>(ring->frame_length - ring->remaining) * es;
    if (n > ring->remaining) {
      const int part = ring->remaining;
      memcpy(dst, in, static_cast<size_t>(part) * es);
      written += part;
      n -= part;
      in += static_cast<size_t>(part) * es;
      ring->remaining = ring->frame_length;
      ring->write_pos = NextPosition(ring, ring->write_pos);
      continue;
    }
    memcpy(dst, in, static_cast<size_t>(n) * es);
    ring->remaining = static_cast<int16_t>(ring->remaining - n);
    if (ring->remaining == 0) {
      ring->remaining = ring->frame_length;
      ring->write_pos = NextPosition(ring, ring->write_pos);
    }
    return written + n;
  }
}

int frame_ring_write_one(FrameRing* ring, const void* element) {
  return frame_ring_write(ring, element, 1);
}

int frame_ring_read(FrameRing* ring, void* dst) {
  if (ring == nullptr || dst == nullptr || RingEmpty(ring))
    return -1;
  memcpy(dst, ring->slots[ring->read_pos & ring->index_mask],
         static_cast<size_t>(ring->frame_length) * ring->element_size);
  ring->read_pos = NextPosition(ring, ring->read_pos);
  return 0;
}

int frame_ring_drop(FrameRing* ring) {
  if (ring == nullptr || RingEmpty(ring))
    return -1;
  ring->read_pos = NextPosition(ring, ring->read_pos);
  return 0;
}

const void* frame_ring_peek(const FrameRing* ring) {
  if (ring == nullptr || RingEmpty(ring))
    return nullptr;
  return ring->slots[ring->read_pos & ring->index_mask];
}

void frame_ring_consume(FrameRing* ring, bool flag) {
  if (ring != nullptr && flag)
    ring->read_pos = NextPosition(ring, ring->read_pos);
}

int frame_ring_fill(const FrameRing* ring) {
  if (ring == nullptr)
    return 0;
  return (ring->write_pos - ring->read_pos) & ring->position_mask;
}

void frame_ring_set_allocator_for_testing(FrameRingAllocator allocator) {
  g_frame_ring_allocator.store(allocator, std::memory_order_release);
}

}  // namespace nbr
