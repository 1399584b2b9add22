// A manual clock for the device tests: installed for the scope's life, moved
// only by Advance.
#ifndef TESTS_AUDIO_DEVICE_DEVICE_TEST_CLOCK_H_
#define TESTS_AUDIO_DEVICE_DEVICE_TEST_CLOCK_H_

#include <atomic>
#include <cstdint>

#include "base/rtc/time_utils.h"

namespace vexo {
namespace device_test {

class ManualDeviceClock : public rtc::ClockInterface {
 public:
  ManualDeviceClock() : previous_(rtc::SetInjectedClock(this)) {}
  ~ManualDeviceClock() override { rtc::SetInjectedClock(previous_); }
  int64_t TimeNanos() const override { return now_ns_.load(); }
  void AdvanceMs(int64_t ms) { now_ns_ += ms * 1000000; }

 private:
  std::atomic<int64_t> now_ns_{1000000000000};
  rtc::ClockInterface* previous_;
};

}  // namespace device_test
}  // namespace vexo

#endif  // TESTS_AUDIO_DEVICE_DEVICE_TEST_CLOCK_H_
