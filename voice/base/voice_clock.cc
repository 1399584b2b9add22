#include "voice/base/voice_clock.h"

#include <chrono>

namespace nimbra {

int64_t VoiceSteadyNowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

int64_t VoiceUnixNowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

int64_t VoiceNtpNowNs() {
  return VoiceUnixNowNs() + kVoiceNtpToUnixSeconds * 1000000000;
}

int64_t VoiceSteadyToUnixNs(int64_t steady_ns) {
  return steady_ns + VoiceUnixNowNs() - VoiceSteadyNowNs();
}

int64_t VoiceSteadyToUnixMs(int64_t steady_ms) {
  return steady_ms - VoiceSteadyNowNs() / 1000000 + VoiceUnixNowNs() / 1000000;
}

int64_t VoiceSteadyClock::Now() const {
  return VoiceSteadyNowNs();
}

int64_t VoiceNtpOffsetClock::Now() const {
  return VoiceNtpNowNs() - offset_ns_;
}

}  // namespace nimbra
