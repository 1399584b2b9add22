/*
 * FrameRing: a power-of-two ring of fixed-size slots, each holding one
 * frame of `frame_length` elements of `element_size` octets. Writers add
 * elements in any counts; a slot joins the queue only once it is complete,
 * and readers take whole slots, oldest first.
 *
 * Positions count modulo 2 x slot_count, so a full ring (write_pos equals
 * read_pos XOR slot_count) differs from an empty one (equal positions). With
 * overwrite_oldest set, a write into a full ring first discards the oldest
 * complete slot; otherwise it stops there. All counters are 16-bit, hence
 * at most 2^14 slots and at most 32767 octets per slot.
 *
 * The functions take no lock: FrameFifo serialises them with its mutex.
 */
#ifndef VOICE_AEC_LIVE_FRAME_RING_H_
#define VOICE_AEC_LIVE_FRAME_RING_H_

#include <stddef.h>
#include <stdint.h>

namespace nbr {

struct FrameRing {
  int8_t overwrite_oldest;
  int8_t write_when_full;  // stored only; nothing in the system sets it
  uint16_t slot_count;
  int16_t read_pos;
  int16_t write_pos;
  int16_t frame_length;
  int16_t index_mask;     // slot_count - 1
  int16_t position_mask;  // 2 x slot_count - 1
  int16_t remaining;      // elements still free in the slot being filled
  int16_t element_size;
  uint8_t** slots;
  uint8_t* storage;
};

// Largest order (2^14 slots) and slot size the 16-bit counters allow.
constexpr int kFrameRingMaxOrder = 14;
constexpr int kFrameRingMaxSlotOctets = 32767;

// A ring of 2^order slots with zeroed storage, or null when the order is
// outside 0..14, frame_length or element_size is below 1, a slot would
// exceed 32767 octets, or memory runs out (each logged).
FrameRing* frame_ring_create(int order,
                             int frame_length,
                             int element_size,
                             int overwrite_oldest,
                             int write_when_full);
// Frees storage, slot table and record; null is ignored.
void frame_ring_free(FrameRing* ring);
// Empties the ring; a partly written slot is discarded.
void frame_ring_reset(FrameRing* ring);

// Writes `n` elements from `src`; returns how many were written (fewer
// than n only when the ring is full and overwrite_oldest is off). A count
// of 0 or less writes nothing and discards nothing.
int frame_ring_write(FrameRing* ring, const void* src, int n);
// Writes one element: 1, or 0 when full with overwrite_oldest off.
int frame_ring_write_one(FrameRing* ring, const void* element);
// Copies the oldest complete slot (frame_length elements) to `dst` and
// frees it: 0, or -1 when empty.
int frame_ring_read(FrameRing* ring, void* dst);
// Frees the oldest complete slot: 0, or -1 when empty.
int frame_ring_drop(FrameRing* ring);
// The oldest complete slot without consuming it; null when empty.
const void* frame_ring_peek(const FrameRing* ring);
// Frees the oldest slot when `flag` is true, without an empty test.
void frame_ring_consume(FrameRing* ring, bool flag);
// Complete slots queued.
int frame_ring_fill(const FrameRing* ring);

// Replaces the zeroed-memory allocator (calloc's signature) the rings use,
// so tests can make allocations fail; null restores calloc.
using FrameRingAllocator = void* (*)(size_t count, size_t size);
void frame_ring_set_allocator_for_testing(FrameRingAllocator allocator);

}  // namespace nbr

#endif  // VOICE_AEC_LIVE_FRAME_RING_H_
