#include "media_engine/audio_jitter_buffer/delay_peak_detector.h"

#include "gtest/gtest.h"
#include "media_engine/audio_jitter_buffer/multi_level_peak_detector.h"
#include "tests/media_engine/audio_jitter_buffer/ajb_fake_clock.h"

namespace nbr {
namespace {

class DelayPeakDetectorTest : public ::testing::Test {
 protected:
  void Make(bool optimized, int32_t outlier = 0) {
    config_.jb_optimized_peak = optimized;
    config_.outlier_index_threshold = outlier;
    detector_ = std::make_unique<DelayPeakDetector>(timer_, false, config_);
    detector_->SetPacketAudioLength(20.0f);
  }
  // Advances both the clock and the playout ticks by `ms`.
  void Advance(int64_t ms) {
    clock_.AdvanceMs(ms);
    timer_.Increment(static_cast<uint64_t>(ms / 10));
  }

  test::AjbFakeClock clock_;
  PlayoutTickTimer timer_{&clock_, 10, false};
  AudioJitterBufferConfig config_;
  std::unique_ptr<DelayPeakDetector> detector_;
};

TEST_F(DelayPeakDetectorTest, PeakThresholdTable) {
  Make(false);
  EXPECT_EQ(3, detector_->threshold());
  struct Case {
    int32_t index;
    bool is_peak;
  };
  // Target 4: a peak exceeds 2 x 4 or 4 + 3.
  const Case cases[] = {{6, false}, {7, false}, {8, true}, {9, true}};
  for (const Case& c : cases) {
    Make(false);
    detector_->UpdatePeak(c.index, false, 4);
    Advance(1000);
    detector_->UpdatePeak(c.index, false, 4);
    EXPECT_EQ(c.is_peak ? 1u : 0u, detector_->peak_count()) << c.index;
  }
}

TEST_F(DelayPeakDetectorTest, FirstPeakOnlyStartsTheStopwatch) {
  Make(false);
  detector_->UpdatePeak(20, false, 4);
  EXPECT_EQ(0u, detector_->peak_count());
  Make(true);
  detector_->UpdatePeak(20, false, 4);
  ASSERT_EQ(1u, detector_->peak_count());
  EXPECT_EQ(10, detector_->HighestPeak());
  EXPECT_EQ(5000u, detector_->LongestPeakPeriod());
}

TEST_F(DelayPeakDetectorTest, ActiveWhileWithinTwiceTheLongestPeriod) {
  Make(false);
  detector_->UpdatePeak(20, false, 4);
  Advance(3000);
  detector_->UpdatePeak(20, false, 4);
  Advance(3000);
  EXPECT_TRUE(detector_->UpdatePeak(20, false, 4));
  EXPECT_EQ(20, detector_->HighestPeak());
  Advance(5000);
  EXPECT_TRUE(detector_->UpdatePeak(2, false, 4));
  Advance(1010);
  EXPECT_FALSE(detector_->UpdatePeak(2, false, 4));
  // A peak more than 20 s after the previous one resets the detector.
  Advance(20000);
  EXPECT_FALSE(detector_->UpdatePeak(20, false, 4));
  EXPECT_EQ(0u, detector_->peak_count());
  EXPECT_EQ(-1, detector_->HighestPeak());
}

TEST_F(DelayPeakDetectorTest, OutlierIsHeldBackUntilConfirmed) {
  Make(false, 20);
  detector_->UpdatePeak(30, false, 4);  // Starts the stopwatch.
  Advance(1000);
  detector_->UpdatePeak(30, false, 4);
  Advance(1000);
  detector_->UpdatePeak(60, false, 4);
  EXPECT_TRUE(detector_->has_pending_outlier());
  EXPECT_EQ(30, detector_->HighestPeak());
  Advance(1000);
  detector_->UpdatePeak(80, false, 4);
  EXPECT_FALSE(detector_->has_pending_outlier());
  EXPECT_EQ(80, detector_->HighestPeak());
  EXPECT_EQ(3u, detector_->peak_count());

  Make(false, 20);
  detector_->UpdatePeak(30, false, 4);
  Advance(1000);
  detector_->UpdatePeak(30, false, 4);
  Advance(1000);
  detector_->UpdatePeak(60, false, 4);
  Advance(1000);
  detector_->UpdatePeak(81, false, 4);
  EXPECT_TRUE(detector_->has_pending_outlier());
  EXPECT_EQ(81, detector_->pending_outlier_height());
  EXPECT_EQ(60, detector_->HighestPeak());
}

TEST_F(DelayPeakDetectorTest, IgnoredReorderedIndicesOnlyEvaluate) {
  Make(false);
  detector_->SetIgnoreReordered(true);
  detector_->UpdatePeak(20, true, 4);
  Advance(1000);
  detector_->UpdatePeak(20, true, 4);
  EXPECT_EQ(0u, detector_->peak_count());
  EXPECT_EQ(0, detector_->RecentMaxIndex());
}

class MultiLevelPeakDetectorTest : public DelayPeakDetectorTest {
 protected:
  void MakeMulti(int32_t version) {
    config_.quick_respond_histogram_version = version;
    multi_ = std::make_unique<MultiLevelPeakDetector>(timer_, false, config_);
    multi_->SetPacketAudioLength(20.0f);
  }
  std::unique_ptr<MultiLevelPeakDetector> multi_;
};

TEST_F(MultiLevelPeakDetectorTest, ResetSeedsLevelTwo) {
  MakeMulti(0);
  multi_->Reset();
  EXPECT_EQ(0u, multi_->level(0).peak_count());
  EXPECT_EQ(0u, multi_->level(1).peak_count());
  EXPECT_EQ(1u, multi_->level(2).peak_count());
  EXPECT_EQ(4, multi_->level(2).HighestPeak());
  EXPECT_FALSE(multi_->PeakActive());
}

TEST_F(MultiLevelPeakDetectorTest, LevelsResetAfterTwiceTheirHold) {
  MakeMulti(0);
  multi_->UpdatePeak(40, false, 4);
  Advance(20010);
  multi_->UpdatePeak(40, false, 4);
  EXPECT_FALSE(multi_->level(0).has_stopwatch());  // 2 x 10 s passed.
  EXPECT_TRUE(multi_->level(2).has_stopwatch());   // Needs 100 s.
}

TEST_F(MultiLevelPeakDetectorTest, SmoothedIndexMakesAPeak) {
  MakeMulti(0);
  // Threshold 3 (78 / 20); smoothed index starts at the target.
  EXPECT_EQ(3, multi_->level(0).threshold());
  multi_->level(0).UpdatePeak(4, false, 20);
  EXPECT_FALSE(multi_->level(0).has_stopwatch());
  // 21 stays below 2 x 20, 20 + 3 and 3 + ~19.8 + 5.
  multi_->level(0).UpdatePeak(21, false, 20);
  EXPECT_FALSE(multi_->level(0).has_stopwatch());
  // With a low target the smoothed index rule alone triggers.
  PeakLevelDetector level(timer_, false, 0, PeakLevelSettings{});
  level.SetPacketAudioLength(20.0f);
  level.UpdatePeak(1, false, 1);
  level.UpdatePeak(1, false, 1);
  EXPECT_FALSE(level.has_stopwatch());
  level.UpdatePeak(7, false, 4);  // 7 <= 8, 7 <= 4 + 3, 7 <= 3 + ~1.1 + 5.
  EXPECT_FALSE(level.has_stopwatch());
  level.UpdatePeak(10, false, 10);  // <= 20, <= 13, > 3 + ~1.2 + 5.
  EXPECT_TRUE(level.has_stopwatch());
}

TEST_F(MultiLevelPeakDetectorTest, VersionTwoCapsTheIndex) {
  config_.min_delay_ms = 0;
  config_.peak_max_peak_height_ms_level0 = 200;  // cap 10 units
  MakeMulti(2);
  multi_->UpdatePeak(40, false, 2);
  Advance(1000);
  multi_->UpdatePeak(40, false, 2);
  Advance(1000);
  multi_->UpdatePeak(40, false, 2);
  EXPECT_EQ(10, multi_->level(0).HighestPeak());
}

TEST_F(MultiLevelPeakDetectorTest, HighestPeakCombinesActiveLevels) {
  MakeMulti(0);
  multi_->SetHeightCaps(10000, 10000, 10000, 0);
  for (int i = 0; i < 3; ++i) {
    multi_->UpdatePeak(30, false, 4);
    Advance(1000);
  }
  ASSERT_TRUE(multi_->PeakActive());
  // In-order peaks keep their height: max(aged 30, 30 / 2).
  EXPECT_EQ(30, multi_->HighestPeak());
  multi_->SetHeightCaps(240, 240, 240, 0);  // 12 units
  EXPECT_EQ(12, multi_->HighestPeak());
}

}  // namespace
}  // namespace nbr
