// A fixed-capacity ring of equal-sized elements with separate read and write
// positions: a single-producer, single-consumer queue of audio samples. The
// ring has no lock of its own; every user guards it with its own mutex.
#ifndef BASE_MEDIA_SAMPLE_RING_BUFFER_H_
#define BASE_MEDIA_SAMPLE_RING_BUFFER_H_

#include <cstddef>
#include <cstdint>

namespace vexo {

struct SampleRingBuffer {
  // Index of the next element to read, 0 <= read_pos <= element_count.
  size_t read_pos;
  // Index of the next element to write, 0 <= write_pos <= element_count.
  size_t write_pos;
  size_t element_count;
  size_t element_size;
  // 1 after the writer has wrapped past the end and the reader has not yet
  // followed, else 0.
  int32_t rw_wrap;
  // element_count * element_size octets, owned.
  uint8_t* data;
};

namespace sample_ring {

// A zeroed ring, or null when either argument is 0 or allocation fails.
SampleRingBuffer* Create(size_t element_count, size_t element_size);
// Empties the ring and zeroes its data; null is ignored.
void Init(SampleRingBuffer* buffer);
// Frees data and record; null allowed.
void Free(SampleRingBuffer* buffer);

// Readable and free elements; 0 for a null ring.
size_t AvailableRead(const SampleRingBuffer* buffer);
size_t AvailableWrite(const SampleRingBuffer* buffer);

// Writes min(count, free) elements from `source`; returns that number.
size_t Write(SampleRingBuffer* buffer, const void* source, size_t count);

// Reads min(count, readable) elements; returns that number. Without
// `out_ptr` the elements are copied to `destination`. With `out_ptr`, a
// region that lies in one piece is not copied and *out_ptr points at it
// inside the ring; a region that wraps is copied to `destination` and
// *out_ptr points at `destination`; *out_ptr is null when nothing was read.
// The pointer into the ring stays valid until the next write.
size_t Read(SampleRingBuffer* buffer,
            void** out_ptr,
            void* destination,
            size_t count);

// Moves the read position by `count` (negative moves back) without copying,
// clamped to [-free, readable]; returns the distance moved.
ptrdiff_t MoveReadPosition(SampleRingBuffer* buffer, ptrdiff_t count);

}  // namespace sample_ring
}  // namespace vexo

#endif  // BASE_MEDIA_SAMPLE_RING_BUFFER_H_
