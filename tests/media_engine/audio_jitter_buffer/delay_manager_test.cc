#include "media_engine/audio_jitter_buffer/delay_manager.h"

#include <stdlib.h>

#include <numeric>

#include "gtest/gtest.h"
#include "tests/media_engine/audio_jitter_buffer/ajb_fake_clock.h"

namespace nbr {
namespace {

class DelayManagerTest : public ::testing::Test {
 protected:
  void Make() {
    peak_ = std::make_unique<DelayPeakDetector>(timer_, false, config_);
    dm_ = std::make_unique<DelayManager>(150, 0, peak_.get(), timer_, config_);
    dm_->SetMaximumDelay(2000);
    dm_->SetPacketAudioLength(20.0f);
  }
  void Advance(int64_t ms) {
    clock_.AdvanceMs(ms);
    timer_.Increment(static_cast<uint64_t>(ms / 10));
  }
  // One in-order 20 ms packet at 48 kHz after `gap_ms`.
  void Packet(int64_t gap_ms) {
    Advance(gap_ms);
    ++seq_;
    ts_ += 960;
    ASSERT_EQ(0, dm_->Update(seq_, ts_, 48000, false, false, 1.0));
  }
  int64_t HistogramSum() const {
    const auto& h = dm_->histogram();
    return std::accumulate(h.begin(), h.end(), int64_t{0});
  }

  test::AjbFakeClock clock_;
  PlayoutTickTimer timer_{&clock_, 10, false};
  AudioJitterBufferConfig config_;
  std::unique_ptr<DelayPeakDetector> peak_;
  std::unique_ptr<DelayManager> dm_;
  uint16_t seq_ = 100;
  uint32_t ts_ = 5000;
};

TEST_F(DelayManagerTest, DefaultCoverageGivesTopIndex128) {
  Make();
  EXPECT_EQ(128, DelayManager::MaxIatIndex());
  EXPECT_EQ(129u, dm_->histogram().size());
}

TEST_F(DelayManagerTest, FirstPacketOnlyRecordsTheReference) {
  Make();
  const std::vector<int32_t> before = dm_->histogram();
  EXPECT_EQ(1024, dm_->TargetLevel());
  Packet(500);
  EXPECT_EQ(before, dm_->histogram());
  EXPECT_EQ(1024, dm_->TargetLevel());
  EXPECT_EQ(-1, dm_->Update(1, 1, 0, false, false, 1.0));
}

TEST_F(DelayManagerTest, HistogramForgetsAndKeepsUnitMass) {
  Make();
  Packet(20);
  Packet(200);  // Index 10; after a reset it gets the whole probability.
  EXPECT_EQ(1 << 30, dm_->histogram()[10]);
  EXPECT_EQ(8187, dm_->forget_factor());
  EXPECT_EQ(10, dm_->BaseTargetLevel());
  EXPECT_EQ(2560, dm_->TargetLevel());  // A rise applies at once.
  for (int i = 0; i < 200; ++i) {
    Packet(20);
    EXPECT_NEAR(1 << 30, HistogramSum(), 1 << 12);
  }
  EXPECT_GT(dm_->forget_factor(), 32740);
  // The quantile follows the in-order arrivals.
  EXPECT_EQ(1, dm_->BaseTargetLevel());
  EXPECT_GT(dm_->histogram()[1], (1 << 30) / 100 * 95);
}

TEST_F(DelayManagerTest, TargetDeclinesByFivePercentAfterTheHold) {
  Make();
  Packet(20);
  Packet(200);
  ASSERT_EQ(2560, dm_->TargetLevel());
  // The computed target drops to 1 unit within a few packets, but the
  // target holds for 2000 ms (1000 x 20 ms / 10 units).
  for (int i = 0; i < 99; ++i)
    Packet(20);  // 1980 ms
  EXPECT_EQ(2560, dm_->TargetLevel());
  Packet(20);
  Packet(20);  // 2020 ms since the rise.
  EXPECT_EQ(2560 * 95 / 100, dm_->TargetLevel());
  Packet(20);
  EXPECT_EQ(2560 * 95 / 100, dm_->TargetLevel());  // The hold restarted.
}

TEST_F(DelayManagerTest, LongTermMuteDeclinesOnePercentPerSecond) {
  Make();
  dm_->SetLongTermMute(true, false);
  Packet(20);
  Packet(200);
  ASSERT_EQ(2560, dm_->TargetLevel());
  for (int i = 0; i < 50; ++i)
    Packet(20);  // 1000 ms: not more than 1000.
  EXPECT_EQ(2560, dm_->TargetLevel());
  Packet(20);
  EXPECT_EQ(2560 * 99 / 100, dm_->TargetLevel());
}

TEST_F(DelayManagerTest, ShortDeclineIntervalAppliesAtOnce) {
  config_.min_declined_interval_ms = 99;
  Make();
  Packet(20);
  Packet(200);
  ASSERT_EQ(2560, dm_->TargetLevel());
  for (int i = 0; i < 5; ++i)
    Packet(20);
  EXPECT_EQ(256, dm_->TargetLevel());
}

TEST_F(DelayManagerTest, ResetRequestsFourUnitsThroughSmoothing) {
  Make();
  Packet(20);
  Packet(200);
  ASSERT_EQ(2560, dm_->TargetLevel());
  dm_->Reset();
  EXPECT_EQ(2560, dm_->TargetLevel());
}

TEST_F(DelayManagerTest, ReorderedPacketAddsItsDistance) {
  Make();
  Packet(20);
  Packet(20);
  Packet(20);
  Packet(20);
  // Sequence number last - 3 arriving 20 ms later: index 1 + 4.
  Advance(20);
  ASSERT_EQ(0, dm_->Update(static_cast<uint16_t>(seq_ - 3), ts_ - 3 * 960,
                           48000, false, false, 1.0));
  ASSERT_EQ(1u, dm_->reorder_optimizer().window().entries.size());
  EXPECT_EQ(4, dm_->reorder_optimizer().window().entries.front().bucket);
}

TEST_F(DelayManagerTest, BufferLimitsTable) {
  Make();
  ASSERT_EQ(1024, dm_->TargetLevel());
  struct Case {
    int32_t buffer_level, lower, higher, far;
  };
  const Case cases[] = {
      {12, 768, 1024, 13824},
      {8, 768, 1024, 13824},  // Raised to 12.
      {16, 1024, 1280, 14080},
      {20, 1024, 1280, 14080},  // Lowered to 16.
  };
  for (const Case& c : cases) {
    int32_t lower = 0, higher = 0, far = 0;
    dm_->BufferLimits(&lower, &higher, &far, c.buffer_level);
    EXPECT_EQ(c.lower, lower) << c.buffer_level;
    EXPECT_EQ(c.higher, higher) << c.buffer_level;
    EXPECT_EQ(c.far, far) << c.buffer_level;
  }
  int32_t untouched = -7, higher = 0, far = 0;
  dm_->BufferLimits(nullptr, &higher, &far, 12);
  EXPECT_EQ(0, higher);
  dm_->BufferLimits(&untouched, nullptr, &far, 12);
  EXPECT_EQ(-7, untouched);
}

TEST_F(DelayManagerTest, BufferLimitsInMilliseconds) {
  config_.enable_target_level_unit_ms = true;
  Make();
  int32_t lower = 0, higher = 0, far = 0;
  dm_->BufferLimits(&lower, &higher, &far, 12);
  EXPECT_EQ(60, lower);  // 768 >> 8 = 3 units of 20 ms
  EXPECT_EQ(80, higher);
  EXPECT_EQ(1080, far);
  EXPECT_EQ(80, dm_->TargetLevel());
  int32_t low = 0;
  dm_->BufferLimitsForAdaptScale(&low, &lower, &higher, &far, 12, 4, 0);
  EXPECT_EQ(40, low);  // 1024 x 12 / 24 = 512 -> 2 units
  EXPECT_EQ(60, lower);
  EXPECT_EQ(100, higher);  // max(1024, 768 + 512) = 1280 -> 5 units
}

TEST_F(DelayManagerTest, DelayBounds) {
  Make();
  EXPECT_TRUE(dm_->SetMaximumDelay(0));
  EXPECT_EQ(0, dm_->maximum_delay_ms());
  EXPECT_TRUE(dm_->SetMinimumDelay(100));
  EXPECT_FALSE(dm_->SetMaximumDelay(50));  // Below the minimum.
  EXPECT_TRUE(dm_->SetMinimumDelay(0));
  EXPECT_FALSE(dm_->SetMaximumDelay(10));  // Below one unit (20 ms).
  EXPECT_TRUE(dm_->SetMaximumDelay(400));
  EXPECT_FALSE(dm_->SetMinimumDelay(401));
  // 20 ms x 3 x 150 / 4 = 2250 ms is the most the buffer can hold.
  EXPECT_TRUE(dm_->SetMaximumDelay(5000));
  EXPECT_FALSE(dm_->SetMinimumDelay(2251));
  EXPECT_TRUE(dm_->SetBaseMinimumDelay(300));
  EXPECT_EQ(300, dm_->MinimumDelay());
  EXPECT_EQ(-1, dm_->SetPacketAudioLength(0));
}

TEST_F(DelayManagerTest, MinimumDelayRaisesTheTarget) {
  Make();
  ASSERT_TRUE(dm_->SetMinimumDelay(200));
  Packet(20);
  Packet(20);
  EXPECT_EQ(2560, dm_->TargetLevel());  // 200 ms of 20 ms packets.
}

TEST_F(DelayManagerTest, ConcealmentFeedsHighIndices) {
  config_.enable_quick_respond_histogram = true;
  Make();
  Packet(20);
  Advance(6000);
  const int32_t before = dm_->histogram()[6];
  dm_->OnConcealment(0);
  EXPECT_GT(dm_->histogram()[6], before);
}

TEST_F(DelayManagerTest, HugeRelativeDelaysSumWithoutOverflow) {
  config_.enable_quick_respond_histogram = true;
  Make();
  ASSERT_EQ(0, dm_->UpdateWithRelativeDelay(seq_, ts_, 48000, 960, false, 1.0,
                                            false));
  Advance(6000);  // past the first 5 s, where only the newest delay counts
  // Packets 20 ms of audio apart arriving 13 hours apart: each delay is
  // about 4.7e7 ms and the 1 s history sums them past 2^31 (the sum must
  // not overflow; the sanitizer build stops on signed overflow).
  for (int i = 0; i < 50; ++i) {
    Advance(int64_t{13} * 3600 * 1000);
    ++seq_;
    ts_ += 960;
    ASSERT_EQ(0, dm_->UpdateWithRelativeDelay(seq_, ts_, 48000, 960, false, 1.0,
                                              false));
  }
  // Delays that long land on the top index.
  EXPECT_GT(dm_->histogram().back(), dm_->histogram()[1]);
}

TEST(DelayManagerProcessWideTest, CoverageLowersTheTopIndexForTheProcess) {
  // The top index is process-wide: lower it in a child process only.
  EXPECT_EXIT(
      {
        test::AjbFakeClock clock;
        PlayoutTickTimer timer(&clock, 10, false);
        AudioJitterBufferConfig config;
        DelayManager first(150, 0, nullptr, timer, config);
        config.jb_cover_high_jitter_ms = 1000;
        DelayManager second(150, 0, nullptr, timer, config);
        config.jb_cover_high_jitter_ms = 2560;
        DelayManager third(150, 0, nullptr, timer, config);
        const bool ok = DelayManager::MaxIatIndex() == 50 &&
                        third.histogram().size() == 51 &&
                        !DelayManager::StrictLimit();
        config.jb_rm_duplicates = true;
        DelayManager strict(150, 0, nullptr, timer, config);
        exit(ok && DelayManager::StrictLimit() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace nbr
