// Conversions between the monotonic clock and NTP time for RTCP: the offset
// fixed at first use, monotonic microseconds to a 64-bit NTP timestamp, and a
// compact (16.16) NTP interval to milliseconds. Thread-safe.
#ifndef MEDIA_ENGINE_RTP_RTCP_RTCP_NTP_TIME_H_
#define MEDIA_ENGINE_RTP_RTCP_RTCP_NTP_TIME_H_

#include <stdint.h>

namespace nbr {

// Wall clock minus monotonic clock plus the 1900-1970 offset, in ms; computed
// once, so later wall-clock changes do not move NTP timestamps.
int64_t NtpOffsetMs();
uint64_t MonotonicUsToNtp(int64_t time_us);
// With an explicit offset (for tests and callers that hold their own).
uint64_t MonotonicUsToNtpWithOffset(int64_t time_us, int64_t offset_ms);
// Never below 1; an interval above 2^31 counts as negative and gives 1.
int64_t CompactNtpIntervalToMs(uint32_t interval);
// The middle 32 bits of an NTP timestamp.
inline uint32_t CompactNtp(uint64_t ntp) {
  return static_cast<uint32_t>(ntp >> 16);
}

}  // namespace nbr

#endif  // MEDIA_ENGINE_RTP_RTCP_RTCP_NTP_TIME_H_
