#include "media_engine/estimators/nbr_remote_ntp_time_estimator.h"

#include "gtest/gtest.h"
#include "tests/media_engine/audio_jitter_buffer/ajb_fake_clock.h"

namespace nbr {
namespace {

class RemoteNtpTest : public ::testing::Test {
 protected:
  // A report sent at sender NTP `ms`, arriving `offset + rtt / 2` later.
  bool Report(int64_t sender_ms, int64_t rtt, int64_t offset) {
    const uint32_t secs = static_cast<uint32_t>(sender_ms / 1000);
    const uint32_t frac =
        static_cast<uint32_t>((sender_ms % 1000) * 4294967.296 + 0.5);
    return estimator_.UpdateRtcpTimestamp(rtt, secs, frac,
                                          static_cast<uint32_t>(sender_ms * 48),
                                          sender_ms + offset + rtt / 2);
  }

  std::shared_ptr<test::AjbFakeClock> steady_ =
      std::make_shared<test::AjbFakeClock>(5000000);
  std::shared_ptr<test::AjbFakeClock> ntp_ =
      std::make_shared<test::AjbFakeClock>(3900000000000);
  NBRRemoteNtpTimeEstimator estimator_{steady_, ntp_};
};

TEST_F(RemoteNtpTest, EstimateNeedsAFit) {
  EXPECT_EQ(-1, estimator_.Estimate(0));
  EXPECT_FALSE(estimator_.GetFilteredOffsetMs().has_value());
}

TEST_F(RemoteNtpTest, MedianOffsetThenFilteredOffset) {
  estimator_.use_filtered_offset = true;
  Report(100000, 20, 700);
  Report(101000, 20, 700);
  // Sender time 100500 plus the median offset, moved to wall-clock time.
  const int64_t wall_minus_steady = ntp_->NowMs() - steady_->NowMs();
  EXPECT_EQ(100500 + 700 + wall_minus_steady, estimator_.Estimate(100500 * 48));
  Report(102000, 25, 700);
  EXPECT_FALSE(estimator_.GetFilteredOffsetMs().has_value());
  Report(103000, 40, 650);
  // Four samples on the first update: only rtts 20 and 25 (within 14 ms of
  // the smallest) are used.
  ASSERT_TRUE(estimator_.GetFilteredOffsetMs().has_value());
  EXPECT_EQ(700, *estimator_.GetFilteredOffsetMs());
}

TEST_F(RemoteNtpTest, FilterIgnoresRttOutsideRange) {
  for (int i = 0; i < 6; ++i)
    Report(100000 + 1000 * i, i % 2 ? 0 : 301, 500);
  EXPECT_FALSE(estimator_.GetFilteredOffsetMs().has_value());
}

TEST(NtpOffsetFilterTest, SecondUpdateWaitsThirtySeconds) {
  NtpOffsetFilter filter;
  int64_t now = 1000;
  for (int i = 0; i < 4; ++i)
    filter.Update(20, 100, now);
  ASSERT_EQ(1, filter.update_count());
  for (int i = 0; i < 5; ++i)
    filter.Update(20, 140, now + 30000);
  EXPECT_EQ(1, filter.update_count());
  filter.Update(20, 140, now + 30001);
  EXPECT_EQ(2, filter.update_count());
  EXPECT_EQ(140, filter.filtered_offset_ms());
  // From the third update on, offsets far from the filtered one are left
  // out and the interval applies.
  filter.set_update_interval_ms(60000);
  for (int i = 0; i < 5; ++i)
    filter.Update(20, 400, now + 30001 + 60001);
  EXPECT_EQ(2, filter.update_count());
}

}  // namespace
}  // namespace nbr
