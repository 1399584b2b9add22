#ifndef BASE_MEDIA_NBR_CLOCK_H_
#define BASE_MEDIA_NBR_CLOCK_H_

#include <cstdint>

namespace nbr {

// The media engine measures time in signed 64-bit nanoseconds; the largest
// value stands for infinite time.

// The platform's monotonic clock.
int64_t SteadyNowNs();
// Wall-clock time since the Unix epoch (read in microseconds, times 1000).
int64_t WallClockNowNs();
// Wall-clock time since the NTP epoch (1900).
int64_t NtpNowNs();

constexpr int64_t kNtpUnixOffsetNs = 2208988800LL * 1000000000LL;

inline int64_t MillisToNanos(int64_t ms) {
  return ms * 1000000;
}
inline int64_t MicrosToNanos(int64_t us) {
  return us * 1000;
}
// Truncates toward zero.
inline int64_t SecondsToNanos(double seconds) {
  return static_cast<int64_t>(seconds * 1e9);
}
constexpr int64_t InfiniteTimeNs() {
  return INT64_MAX;
}
inline bool IsFiniteTimeNs(const int64_t& value) {
  return value != InfiniteTimeNs();
}

// Converts a steady-clock time to the wall clock at the moment of the call.
int64_t SteadyNsToWallClockNs(int64_t steady_ns);
int64_t SteadyMsToWallClockMs(int64_t steady_ms);

// A replaceable time source for timed utilities.
class NbrClock {
 public:
  virtual ~NbrClock() = default;
  virtual int64_t NowNs() = 0;
};

class NbrSteadyClock : public NbrClock {
 public:
  int64_t NowNs() override { return SteadyNowNs(); }
};

// Wall-clock time since the NTP epoch, minus an offset.
class NbrNtpClock : public NbrClock {
 public:
  int64_t NowNs() override {
    return WallClockNowNs() - offset_ns_ + kNtpUnixOffsetNs;
  }
  void set_offset_ns(int64_t offset_ns) { offset_ns_ = offset_ns; }
  int64_t offset_ns() const { return offset_ns_; }

 private:
  int64_t offset_ns_ = 0;
};

}  // namespace nbr

#endif  // BASE_MEDIA_NBR_CLOCK_H_
