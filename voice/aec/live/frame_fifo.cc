#include "voice/aec/live/frame_fifo.h"

#include <string.h>

#include <algorithm>

#include "voice/base/voice_log.h"
#include "voice/base/voice_mutex.h"

namespace nbr {

FrameFifo::FrameFifo(int frame_length,
                     int depth,
                     int element_size,
                     bool overwrite_oldest,
                     bool write_when_full,
                     bool drain)
    : frame_length_(frame_length), element_size_(element_size), drain_(drain) {
  nimbra::InitRecursiveMutex(&mutex_);
  if (depth < 1 || depth > kMaxDepth) {
    nimbra::VoiceLogPrintf(nimbra::GetVoiceLogHandler(), 0,
                           nimbra::kVoiceLogError,
                           "[%s][FrameFifo][::FrameFifo] depth %d outside "
                           "1..%d",
                           nimbra::kVoiceLogModule, depth, kMaxDepth);
    return;
  }
  int order = 0;
  while ((depth >> order) > 1)
    ++order;
  // floor(log2(depth)) + 1: the smallest power of two above depth.
  ring_ = frame_ring_create(order + 1, frame_length, element_size,
                            overwrite_oldest ? 1 : 0, write_when_full ? 1 : 0);
  if (ring_ == nullptr) {
    nimbra::VoiceLogPrintf(nimbra::GetVoiceLogHandler(), 0,
                           nimbra::kVoiceLogError,
                           "[%s][FrameFifo][::FrameFifo] no ring for depth %d, "
                           "frame length %d",
                           nimbra::kVoiceLogModule, depth, frame_length);
    return;
  }
  if (drain_) {
    high_watermark_ = (3 * depth) / 4 + 1;
    persistence_ = kDrainPersistence;
    low_watermark_ = depth / 4 + 1;
  }
}

FrameFifo::~FrameFifo() {
  frame_ring_free(ring_);
  nimbra::DestroyMutex(&mutex_);
}

int FrameFifo::Push(const void* samples, int count) {
  nimbra::ScopedMutexLock lock(&mutex_);
  if (ring_ == nullptr)
    return 0;
  return frame_ring_write(ring_, samples, count);
}

int FrameFifo::Pop(void* dst, int count) {
  nimbra::ScopedMutexLock lock(&mutex_);
  if (dst == nullptr || count <= 0)
    return 0;
  memset(dst, 0, static_cast<size_t>(count) * element_size_);
  if (ring_ == nullptr)
    return 0;
  if (frame_ring_fill(ring_) >= 1) {
    if (count >= frame_length_) {
      frame_ring_read(ring_, dst);
    } else {
      memcpy(dst, frame_ring_peek(ring_),
             static_cast<size_t>(count) * element_size_);
      frame_ring_drop(ring_);
    }
  }
  if (!drain_)
    return 0;
  const int fill = frame_ring_fill(ring_);
  over_count_ = fill > high_watermark_ ? over_count_ + 1 : 0;
  if (over_count_ > persistence_) {
    for (int i = fill; i > low_watermark_; --i)
      frame_ring_drop(ring_);
    over_count_ = 0;
  }
  return 0;
}

void FrameFifo::Reset() {
  frame_ring_reset(ring_);
}

int FrameFifo::QueuedFrames() {
  nimbra::ScopedMutexLock lock(&mutex_);
  return frame_ring_fill(ring_);
}

int FrameFifo::OverFullPops() {
  nimbra::ScopedMutexLock lock(&mutex_);
  return over_count_;
}

}  // namespace nbr
