// Keeps a stream of frames at or below a frame rate: each kept frame books
// the next slot one interval later; frames before their slot are dropped. A
// frame far (two intervals or more) from the booked slot restarts the
// schedule half an interval after itself.
#ifndef VIDEO_FRAME_RATE_LIMITER_H_
#define VIDEO_FRAME_RATE_LIMITER_H_

#include <cstdint>

namespace vexo {

class FrameRateLimiter {
 public:
  // Whether the frame at `timestamp_ns` is dropped at `rate` frames per
  // second; a rate below 1 drops every frame.
  bool ShouldDrop(int64_t timestamp_ns, int32_t rate);
  void Reset() { next_ns_ = -1; }
  int64_t next_ns() const { return next_ns_; }

 private:
  int64_t next_ns_ = -1;
};

}  // namespace vexo

#endif  // VIDEO_FRAME_RATE_LIMITER_H_
