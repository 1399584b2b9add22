/*
 * The encode node's per-frame result and the small per-layer ring of
 * results that the send context keeps next to the layer's quality scaler
 * and overuse frame detector.
 */
#ifndef MEDIA_ENGINE_VIDEO_QUALITY_NBR_ENCODE_FRAME_RESULT_H_
#define MEDIA_ENGINE_VIDEO_QUALITY_NBR_ENCODE_FRAME_RESULT_H_

#include <stddef.h>
#include <stdint.h>

#include <atomic>
#include <memory>

namespace nbr {

// Drop reasons.
enum : uint8_t {
  kEncodeDropRateLimit = 0,
  // The encoder dropped the frame, or its scale is not supported.
  kEncodeDropEncoder = 1,
};

struct EncodeFrameResult {
  int64_t timestamp_us = 0;
  bool dropped = false;
  uint8_t drop_reason = kEncodeDropRateLimit;
  int32_t frame_type = 0;
  int32_t encoded_bits = 0;
  int32_t encode_duration_ms = 0;
  int32_t second_duration_ms = 0;
  int32_t qp = 0;
  int32_t width = 0;
  int32_t height = 0;
  // Frames handed to the encoder whose output has not come back yet.
  int32_t frames_in_flight = 0;
  // The layer's dropped-frame count so far.
  int32_t dropped_frames = 0;
  int64_t extra = 0;
};

// A fixed ring of results: one writer (the encode thread) and one reader.
// A ring of capacity N holds at most N - 1 records. The indices are atomic
// so that a reader on another thread sees a slot only after it is written.
class EncodeFrameResultQueue {
 public:
  explicit EncodeFrameResultQueue(size_t capacity);
  EncodeFrameResultQueue(EncodeFrameResultQueue&& other) noexcept;
  EncodeFrameResultQueue& operator=(EncodeFrameResultQueue&& other) noexcept;
  ~EncodeFrameResultQueue();

  // False (record left out) when the ring is full or has no storage.
  bool Push(const EncodeFrameResult& result);
  // False when the ring is empty.
  bool Pop(EncodeFrameResult* result);
  size_t capacity() const { return capacity_; }

 private:
  std::unique_ptr<EncodeFrameResult[]> storage_;
  std::atomic<int32_t> write_{0};
  std::atomic<int32_t> read_{0};
  size_t capacity_ = 0;
};

}  // namespace nbr

#endif  // MEDIA_ENGINE_VIDEO_QUALITY_NBR_ENCODE_FRAME_RESULT_H_
