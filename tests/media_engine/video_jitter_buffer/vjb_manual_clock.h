// A clock the video jitter buffer tests advance by hand.
#ifndef TESTS_MEDIA_ENGINE_VIDEO_JITTER_BUFFER_VJB_MANUAL_CLOCK_H_
#define TESTS_MEDIA_ENGINE_VIDEO_JITTER_BUFFER_VJB_MANUAL_CLOCK_H_

#include <atomic>
#include <cstdint>

#include "base/media/nbr_clock.h"

namespace nbr {
namespace test {

class VjbManualClock : public NbrClock {
 public:
  explicit VjbManualClock(int64_t start_ms = 100000)
      : now_ns_(start_ms * 1000000) {}
  int64_t NowNs() override { return now_ns_.load(); }
  void AdvanceMs(int64_t ms) { now_ns_ += ms * 1000000; }
  int64_t NowMs() const { return now_ns_.load() / 1000000; }

 private:
  std::atomic<int64_t> now_ns_;
};

}  // namespace test
}  // namespace nbr

#endif  // TESTS_MEDIA_ENGINE_VIDEO_JITTER_BUFFER_VJB_MANUAL_CLOCK_H_
