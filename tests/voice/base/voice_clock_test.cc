#include "voice/base/voice_clock.h"

#include <gtest/gtest.h>

#include <chrono>

namespace nimbra {
namespace {

// Wall-clock readings are compared with a generous window: the values are
// read one after another, never awaited.
constexpr int64_t kWindowNs = 5'000'000'000;

TEST(VoiceClockTest, EpochsAndConversions) {
  const int64_t unix_now = VoiceUnixNowNs();
  const int64_t ntp_now = VoiceNtpNowNs();
  EXPECT_NEAR(static_cast<double>(ntp_now - unix_now),
              static_cast<double>(kVoiceNtpToUnixSeconds * 1000000000),
              static_cast<double>(kWindowNs));
  const int64_t steady = VoiceSteadyNowNs();
  EXPECT_NEAR(static_cast<double>(VoiceSteadyToUnixNs(steady)),
              static_cast<double>(VoiceUnixNowNs()),
              static_cast<double>(kWindowNs));
  EXPECT_NEAR(static_cast<double>(VoiceSteadyToUnixMs(steady / 1000000)),
              static_cast<double>(VoiceUnixNowNs() / 1000000), 5000.0);
  EXPECT_LE(steady, VoiceSteadyNowNs());
}

TEST(VoiceClockTest, ClockObjects) {
  VoiceSteadyClock steady;
  const int64_t a = steady.Now();
  EXPECT_LE(a, VoiceSteadyNowNs());
  const int64_t offset = VoiceMillisToNanos(1500);
  VoiceNtpOffsetClock ntp(offset);
  const VoiceClock& clock = ntp;
  EXPECT_NEAR(static_cast<double>(VoiceNtpNowNs() - clock.Now()),
              static_cast<double>(offset), static_cast<double>(kWindowNs));
}

TEST(VoiceClockTest, ScalingAndInfinity) {
  EXPECT_EQ(VoiceMillisToNanos(3), 3000000);
  EXPECT_EQ(VoiceMicrosToNanos(-2), -2000);
  EXPECT_EQ(VoiceSecondsToNanos(1.5), 1500000000);
  EXPECT_EQ(VoiceSecondsToNanos(1e-10), 0);  // truncated
  EXPECT_FALSE(VoiceTimeIsFinite(VoiceTimeInfinity()));
  EXPECT_TRUE(VoiceTimeIsFinite(0));
  EXPECT_EQ(VoiceTimeInfinity(), INT64_MAX);
}

}  // namespace
}  // namespace nimbra
