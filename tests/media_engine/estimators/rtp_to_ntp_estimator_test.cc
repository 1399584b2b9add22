#include "media_engine/estimators/rtp_to_ntp_estimator.h"

#include "gtest/gtest.h"

namespace nbr {
namespace {

// NTP (seconds, fraction) of a time in ms.
void RtnNtp(int64_t ms, uint32_t* secs, uint32_t* frac) {
  *secs = static_cast<uint32_t>(ms / 1000);
  *frac = static_cast<uint32_t>((ms % 1000) * 4294967.296 + 0.5);
}

bool RtnUpdate(RtpToNtpEstimator* e, int64_t ms, uint32_t rtp, bool* is_new) {
  uint32_t secs, frac;
  RtnNtp(ms, &secs, &frac);
  return e->UpdateMeasurements(secs, frac, rtp, is_new);
}

TEST(RtpToNtpEstimatorTest, FitsTwoReports) {
  RtpToNtpEstimator e;
  bool is_new = false;
  int64_t ntp = 0;
  EXPECT_TRUE(RtnUpdate(&e, 1000, 0, &is_new));
  EXPECT_TRUE(is_new);
  EXPECT_FALSE(e.Estimate(0, &ntp));  // One report: no fit.
  EXPECT_TRUE(RtnUpdate(&e, 2000, 90000, &is_new));
  EXPECT_NEAR(90.0, e.frequency_khz(), 1e-6);
  ASSERT_TRUE(e.Estimate(45000, &ntp));
  EXPECT_EQ(1500, ntp);
  // Known reports are accepted but not new.
  EXPECT_TRUE(RtnUpdate(&e, 2000, 12345, &is_new));
  EXPECT_FALSE(is_new);
  EXPECT_TRUE(RtnUpdate(&e, 5000, 90000, &is_new));
  EXPECT_FALSE(is_new);
  EXPECT_FALSE(e.UpdateMeasurements(0, 0, 1, &is_new));
}

TEST(RtpToNtpEstimatorTest, InvalidReportsTable) {
  struct Case {
    int64_t ms;
    uint32_t rtp;
  };
  // After (2000, 90000): not newer, far newer, older RTP, RTP jump.
  const Case cases[] = {{1500, 91000},
                        {2000 + 3600001, 91000},
                        {3000, 80000},
                        {3000, 90000 + (1u << 25) + 1}};
  for (const Case& c : cases) {
    RtpToNtpEstimator e;
    bool is_new;
    RtnUpdate(&e, 1000, 0, &is_new);
    RtnUpdate(&e, 2000, 90000, &is_new);
    EXPECT_FALSE(RtnUpdate(&e, c.ms, c.rtp, &is_new)) << c.ms;
    EXPECT_FALSE(RtnUpdate(&e, c.ms + 1, c.rtp, &is_new)) << c.ms;
    // The third in a row clears the list and becomes its only entry.
    EXPECT_TRUE(RtnUpdate(&e, c.ms + 2, c.rtp + 1, &is_new)) << c.ms;
    EXPECT_EQ(1u, e.measurement_count());
    EXPECT_FALSE(e.params_valid());
  }
  RtpToNtpEstimator ok;
  bool is_new;
  RtnUpdate(&ok, 1000, 0, &is_new);
  EXPECT_TRUE(RtnUpdate(&ok, 2000, 1u << 25, &is_new));
}

TEST(RtpToNtpEstimatorTest, UnwrapTable) {
  RtpToNtpEstimator a;
  EXPECT_EQ(4294967280, a.Unwrap(4294967280u));
  EXPECT_EQ(4294967296 + 16, a.Unwrap(16));
  EXPECT_EQ(4294967280, a.Unwrap(4294967280u));
  RtpToNtpEstimator b;
  EXPECT_EQ(5, b.Unwrap(5));
  EXPECT_EQ(4294967280, b.Unwrap(4294967280u));  // Never negative.
}

TEST(RtpToNtpEstimatorTest, FitAcrossTheWrap) {
  RtpToNtpEstimator e;
  bool is_new;
  RtnUpdate(&e, 10000, 4294967296u - 90000, &is_new);
  RtnUpdate(&e, 11000, 0, &is_new);
  RtnUpdate(&e, 12000, 90000, &is_new);
  int64_t ntp = 0;
  ASSERT_TRUE(e.Estimate(45000, &ntp));
  EXPECT_EQ(11500, ntp);
}

}  // namespace
}  // namespace nbr
