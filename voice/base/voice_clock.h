/*
 * Clock and time functions of the voice library. The pre-processor and the
 * live echo canceller time their 10 ms blocks with VoiceSteadyNowNs. Times
 * are 64-bit nanoseconds unless the name says milliseconds.
 */
#ifndef VOICE_BASE_VOICE_CLOCK_H_
#define VOICE_BASE_VOICE_CLOCK_H_

#include <stdint.h>

namespace nimbra {

// Seconds from the NTP epoch (1900) to the Unix epoch (1970).
constexpr int64_t kVoiceNtpToUnixSeconds = 2208988800;

int64_t VoiceSteadyNowNs();
int64_t VoiceUnixNowNs();
int64_t VoiceNtpNowNs();
// A steady time in Unix time.
int64_t VoiceSteadyToUnixNs(int64_t steady_ns);
int64_t VoiceSteadyToUnixMs(int64_t steady_ms);
// "Never".
constexpr int64_t VoiceTimeInfinity() {
  return INT64_MAX;
}
constexpr bool VoiceTimeIsFinite(int64_t t) {
  return t != VoiceTimeInfinity();
}
constexpr int64_t VoiceMillisToNanos(int64_t ms) {
  return ms * 1000000;
}
constexpr int64_t VoiceMicrosToNanos(int64_t us) {
  return us * 1000;
}
constexpr int64_t VoiceSecondsToNanos(double seconds) {
  return static_cast<int64_t>(seconds * 1e9);
}

class VoiceClock {
 public:
  virtual ~VoiceClock() = default;
  virtual int64_t Now() const = 0;
};

// Steady nanoseconds.
class VoiceSteadyClock : public VoiceClock {
 public:
  int64_t Now() const override;
};

// NTP-epoch nanoseconds minus a stored offset.
class VoiceNtpOffsetClock : public VoiceClock {
 public:
  explicit VoiceNtpOffsetClock(int64_t offset_ns) : offset_ns_(offset_ns) {}
  int64_t Now() const override;

 private:
  const int64_t offset_ns_;
};

}  // namespace nimbra

#endif  // VOICE_BASE_VOICE_CLOCK_H_
