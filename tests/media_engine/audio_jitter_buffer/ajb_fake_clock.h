// A virtual steady clock for the audio jitter buffer tests.
#ifndef TESTS_MEDIA_ENGINE_AUDIO_JITTER_BUFFER_AJB_FAKE_CLOCK_H_
#define TESTS_MEDIA_ENGINE_AUDIO_JITTER_BUFFER_AJB_FAKE_CLOCK_H_

#include <atomic>
#include <cstdint>

#include "base/media/nbr_clock.h"

namespace nbr {
namespace test {

class AjbFakeClock : public NbrClock {
 public:
  // Starts at a positive time: zero means "never" in several components.
  explicit AjbFakeClock(int64_t start_ms = 1000000)
      : now_ns_(start_ms * 1000000) {}
  int64_t NowNs() override { return now_ns_.load(); }
  void AdvanceMs(int64_t ms) { now_ns_ += ms * 1000000; }
  int64_t NowMs() const { return now_ns_.load() / 1000000; }

 private:
  std::atomic<int64_t> now_ns_;
};

}  // namespace test
}  // namespace nbr

#endif  // TESTS_MEDIA_ENGINE_AUDIO_JITTER_BUFFER_AJB_FAKE_CLOCK_H_
