/*
 * FrameFifo: the queue that carries the far-end (render) reference from
 * the playout thread to the capture thread. The render side pushes samples
 * in whatever counts it has; the capture side pops exactly one frame per
 * capture frame, silence when nothing complete is queued. Between the two
 * sits a FrameRing of the smallest power of two of slots above `depth`.
 *
 * With drain control on, a pop that leaves more than (3 x depth) / 4 + 1
 * frames queued counts as over-full; after more than 400 consecutive
 * over-full pops the queue is cut back to depth / 4 + 1 frames, so the
 * frames popped stop lagging further and further behind those pushed.
 *
 * Threads: Push (render thread) and Pop (capture thread) each hold the
 * queue's own mutex for their whole body, so each is atomic with respect
 * to the other; they may run concurrently. Construction, destruction and
 * Reset take no lock: the owner serialises them with its own locks.
 *
 * Failure: a depth outside 1..16383, a slot of more than 32767 octets or
 * a failed allocation leaves the queue without a ring (logged); valid() is
 * then false, Push writes nothing and Pop gives silence. The owner checks
 * valid() after construction and fails its own set-up.
 */
#ifndef VOICE_AEC_LIVE_FRAME_FIFO_H_
#define VOICE_AEC_LIVE_FRAME_FIFO_H_

#include <pthread.h>
#include <stdint.h>

#include "voice/aec/live/frame_ring.h"

namespace nbr {

class FrameFifo {
 public:
  static constexpr int kMaxDepth = 16383;
  static constexpr int kDrainPersistence = 400;

  FrameFifo(int frame_length,
            int depth,
            int element_size,
            bool overwrite_oldest,
            bool write_when_full,
            bool drain);
  ~FrameFifo();
  FrameFifo(const FrameFifo&) = delete;
  FrameFifo& operator=(const FrameFifo&) = delete;

  // Writes `count` elements; returns the number written (0 for a null or
  // empty input or a queue without a ring).
  int Push(const void* samples, int count);
  // Zeroes `count` elements of `dst`, then copies the oldest complete frame
  // into it and frees it, then applies the drain control. Returns 0. `dst`
  // should hold one frame (frame_length elements); a shorter `count` gets
  // the first `count` elements of the frame, the rest is dropped with it.
  int Pop(void* dst, int count);
  // Empties the ring; takes no lock.
  void Reset();

  bool valid() const { return ring_ != nullptr; }
  int frame_length() const { return frame_length_; }
  int element_size() const { return element_size_; }
  int slot_count() const { return ring_ != nullptr ? ring_->slot_count : 0; }
  bool drain() const { return drain_; }
  int high_watermark() const { return high_watermark_; }
  int persistence() const { return persistence_; }
  int low_watermark() const { return low_watermark_; }
  // Complete frames queued and consecutive over-full pops, under the mutex.
  int QueuedFrames();
  int OverFullPops();

 private:
  FrameRing* ring_ = nullptr;
  int32_t frame_length_;
  int32_t element_size_;
  pthread_mutex_t mutex_;
  bool drain_;
  int32_t high_watermark_ = 32767;
  int32_t persistence_ = 32767;
  int32_t over_count_ = 0;
  int32_t low_watermark_ = 4;
};

}  // namespace nbr

#endif  // VOICE_AEC_LIVE_FRAME_FIFO_H_
