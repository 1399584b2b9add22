// A clock for the congestion-control tests that moves only when told to.
#ifndef TESTS_MEDIA_ENGINE_CONGESTION_CONTROL_CC_TEST_CLOCK_H_
#define TESTS_MEDIA_ENGINE_CONGESTION_CONTROL_CC_TEST_CLOCK_H_

#include <atomic>
#include <cstdint>

#include "base/media/nbr_clock.h"

namespace nbr {
namespace cc_test {

class CcTestClock : public NbrClock {
 public:
  int64_t NowNs() override { return now_ms_.load() * 1000000; }
  int64_t NowMs() const { return now_ms_.load(); }
  void SetMs(int64_t ms) { now_ms_ = ms; }
  void AdvanceMs(int64_t ms) { now_ms_ += ms; }

 private:
  std::atomic<int64_t> now_ms_{100000};
};

}  // namespace cc_test
}  // namespace nbr

#endif  // TESTS_MEDIA_ENGINE_CONGESTION_CONTROL_CC_TEST_CLOCK_H_
