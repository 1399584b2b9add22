#include "media_engine/rtp_rtcp/rtcp_ntp_time.h"

#include <mutex>

#include "base/media/nbr_clock.h"

namespace nbr {

int64_t NtpOffsetMs() {
  static std::once_flag once;
  static int64_t offset_ms = 0;
  std::call_once(once, [] {
    int64_t wall_ms = WallClockNowNs() / 1000000;
    int64_t steady_ms = SteadyNowNs() / 1000000;
    offset_ms = wall_ms - steady_ms + 2208988800000LL;
  });
  return offset_ms;
}

uint64_t MonotonicUsToNtpWithOffset(int64_t time_us, int64_t offset_ms) {
  int64_t ntp_us = time_us + offset_ms * 1000;
  int64_t seconds = ntp_us / 1000000;
  int64_t remainder = ntp_us - seconds * 1000000;
  uint64_t fraction =
      (static_cast<uint64_t>(remainder) << 32) / 1000000;  // remainder >= 0
  return (static_cast<uint64_t>(seconds) << 32) | (fraction & 0xFFFFFFFFu);
}

uint64_t MonotonicUsToNtp(int64_t time_us) {
  return MonotonicUsToNtpWithOffset(time_us, NtpOffsetMs());
}

int64_t CompactNtpIntervalToMs(uint32_t interval) {
  if (interval > 0x80000000u)
    return 1;
  int64_t ms = (int64_t{interval} * 1000 + 32768) / 65536;
  return ms < 1 ? 1 : ms;
}

}  // namespace nbr
