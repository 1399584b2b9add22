#include "media_engine/congestion_control/net_quality_rating.h"

#include <vector>

#include "gtest/gtest.h"

namespace nbr {
namespace {

NetQualitySample NqrQosSample(int32_t rtt, float loss) {
  NetQualitySample sample;
  sample.qos = true;
  sample.rtt_ms = rtt;
  sample.loss = loss;
  sample.bandwidth_ratio = 1.0f;
  return sample;
}

struct NqrResult {
  int32_t level;
  int32_t reason;
  int32_t final_level;
};

NqrResult NqrRate(const NetQualityReportConfig& config,
                  const NetQualitySample& sample) {
  NqrResult result{-1, -1, -1};
  RateNetQuality(config, sample, &result.level, &result.reason,
                 &result.final_level);
  return result;
}

TEST(NetQualityRatingTest, QuarterClasses) {
  struct Case {
    float value;
    float threshold;
    int32_t klass;
  } cases[] = {
      {0.0f, 1000.0f, 0},   {250.0f, 1000.0f, 0},  {251.0f, 1000.0f, 1},
      {500.0f, 1000.0f, 1}, {600.0f, 1000.0f, 2},  {750.0f, 1000.0f, 2},
      {751.0f, 1000.0f, 3}, {1000.0f, 1000.0f, 3}, {1001.0f, 1000.0f, 4},
      {0.1f, 0.6f, 0},      {0.6f, 0.6f, 3},       {0.61f, 0.6f, 4}};
  for (const Case& c : cases) {
    EXPECT_EQ(NetQualityQuarterClass(c.value, c.threshold), c.klass)
        << c.value << " / " << c.threshold;
  }
}

TEST(NetQualityRatingTest, LevelFromRttAndLoss) {
  NetQualityReportConfig config;
  struct Case {
    int32_t rtt;
    float loss;
    int32_t level;
  } cases[] = {{600, 0.1f, 3},
               {1000, 0.1f, 4},
               {1001, 0.1f, 5},
               {100, 0.5f, 4},
               {100, 0.0f, 1}};
  for (const Case& c : cases)
    EXPECT_EQ(NqrRate(config, NqrQosSample(c.rtt, c.loss)).level, c.level)
        << c.rtt;
  NqrResult none = NqrRate(config, NqrQosSample(0, 0.1f));
  EXPECT_EQ(none.level, 0);
  EXPECT_EQ(none.reason, 0);
  EXPECT_EQ(none.final_level, 0);
}

TEST(NetQualityRatingTest, ScreenThresholdsOnlyWithoutAudio) {
  NetQualityReportConfig config;
  NetQualitySample sample = NqrQosSample(1500, 0.0f);
  sample.screen = true;
  EXPECT_EQ(NqrRate(config, sample).level, 4);  // 1500 of 1600: class 3.
  sample.audio = true;
  EXPECT_EQ(NqrRate(config, sample).level, 5);  // Plain rtt threshold.
  config.screen_audio_switch = false;
  EXPECT_EQ(NqrRate(config, sample).level, 0);  // Not rated at all.
  config.enable = false;
  sample.audio = false;
  EXPECT_EQ(NqrRate(config, sample).level, 0);
}

TEST(NetQualityRatingTest, BandwidthRatioFloorsTheLevel) {
  struct Case {
    float ratio;
    float cpu;
    bool bandwidth_switch;
    int32_t level;
  } cases[] = {{0.1f, 0.0f, true, 3},  {0.2f, 0.0f, true, 2},
               {0.25f, 0.0f, true, 1}, {0.1f, 0.9f, true, 1},
               {0.2f, 0.9f, true, 1},  {0.1f, 0.8f, true, 3},
               {0.1f, 0.0f, false, 1}};
  for (const Case& c : cases) {
    NetQualityReportConfig config;
    config.bandwidth_switch = c.bandwidth_switch;
    NetQualitySample sample = NqrQosSample(100, 0.0f);
    sample.bandwidth_ratio = c.ratio;
    sample.cpu_usage = c.cpu;
    EXPECT_EQ(NqrRate(config, sample).level, c.level)
        << c.ratio << " " << c.cpu;
  }
}

TEST(NetQualityRatingTest, ReasonFromRemoteLossAndQoeAdjustment) {
  struct Case {
    float remote_loss;
    float ratio;
    int32_t rtt;
    bool qoe;
    int32_t reason;
    int32_t final_level;
  } cases[] = {
      {0.1f, 1.0f, 800, false, 3, 4},  {0.1f, 1.0f, 800, true, 3, 5},
      {0.05f, 1.0f, 800, true, 2, 4},  {0.04f, 1.0f, 800, true, 1, 2},
      {0.04f, 1.0f, 400, true, 1, 1},  {0.04f, 0.2f, 100, true, 2, 2},
      {0.04f, 1.0f, 1001, true, 1, 3}, {0.2f, 1.0f, 1001, true, 3, 5},
  };
  for (const Case& c : cases) {
    NetQualityReportConfig config;
    config.qoe_switch = c.qoe;
    NetQualitySample sample = NqrQosSample(c.rtt, 0.0f);
    sample.remote_loss = c.remote_loss;
    sample.bandwidth_ratio = c.ratio;
    NqrResult result = NqrRate(config, sample);
    EXPECT_EQ(result.reason, c.reason) << c.remote_loss << " " << c.rtt;
    EXPECT_EQ(result.final_level, c.final_level)
        << c.remote_loss << " " << c.rtt;
  }
}

TEST(NetQualityRatingTest, PlaybackRating) {
  struct Case {
    bool audio;
    bool screen;
    int32_t given;
    int32_t delay;
    float stuck;
    int32_t reason;
    int32_t final_level;
  } cases[] = {
      {false, false, 6, 100, 0.0f, 0, 0},  // Level out of range.
      {false, false, 0, 100, 0.0f, 0, 0},
      {false, false, 3, 0, 0.9f, 0, 3},     // No delay: no reason.
      {false, false, 3, 1201, 0.0f, 3, 4},  // Delay above 1200.
      {false, false, 3, 100, 0.61f, 3, 4},  // Video stuck above 0.6.
      {true, false, 3, 100, 0.31f, 3, 4},   // Audio stuck above 0.3.
      {false, true, 3, 1700, 0.61f, 2, 3},  // Screen: 1800 and 0.8.
      {false, false, 3, 601, 0.31f, 2, 3},  // Both above half.
      {false, false, 3, 600, 0.31f, 1, 1},  // Delay at half.
      {false, false, 5, 100, 0.0f, 1, 3},
  };
  for (const Case& c : cases) {
    NetQualityReportConfig config;
    config.qoe_switch = true;
    NetQualitySample sample;
    sample.audio = c.audio;
    sample.screen = c.screen;
    sample.given_level = c.given;
    sample.end_to_end_delay_ms = c.delay;
    sample.stuck_ratio = c.stuck;
    NqrResult result = NqrRate(config, sample);
    EXPECT_EQ(result.level, c.given);
    EXPECT_EQ(result.reason, c.reason) << c.given << " " << c.delay;
    EXPECT_EQ(result.final_level, c.final_level) << c.given << " " << c.delay;
  }
}

TEST(NetQualityRatingTest, AdjustLevel) {
  NetQualityReportConfig config;
  config.qoe_switch = true;
  int32_t adjusted = -1;
  int32_t companion = 9;
  AdjustNetQualityLevel(config, 1, 4, &adjusted, &companion);
  EXPECT_EQ(adjusted, 2);
  EXPECT_EQ(companion, 9);
  AdjustNetQualityLevel(config, 3, 5, &adjusted, &companion);
  EXPECT_EQ(adjusted, 5);
  AdjustNetQualityLevel(config, 2, 4, &adjusted, &companion);
  EXPECT_EQ(adjusted, 4);
  AdjustNetQualityLevel(config, 1, 0, &adjusted, &companion);
  EXPECT_EQ(adjusted, 0);
  EXPECT_EQ(companion, 0);
  config.qoe_switch = false;
  AdjustNetQualityLevel(config, 1, 4, &adjusted, &companion);
  EXPECT_EQ(adjusted, 4);
}

// Steps a tracker through readings and checks each result and state.
struct NqrStep {
  int32_t reading;
  int32_t reported;
  int32_t state;
};

void NqrRun(BandwidthLevelTracker* tracker, const std::vector<NqrStep>& steps) {
  for (size_t i = 0; i < steps.size(); ++i) {
    EXPECT_EQ(StepBandwidthLevel(tracker, steps[i].reading), steps[i].reported)
        << "step " << i;
    EXPECT_EQ(tracker->state, steps[i].state) << "step " << i;
  }
}

TEST(NetQualityRatingTest, TrackerHoldsTwoZerosThenForgets) {
  BandwidthLevelTracker tracker;
  NqrRun(&tracker, {{0, 0, 0},      // No data stays no data.
                    {500, 500, 1},  // Normal.
                    {0, 500, 1},    // Held.
                    {0, 500, 1},    // Held.
                    {0, 0, 0},      // Third zero: no data.
                    {0, 0, 0}});
  BandwidthLevelTracker low;
  NqrRun(&low, {{200, 200, 2},
                {0, 200, 2},
                {250, 250, 2},
                {0, 250, 2},
                {0, 250, 2},
                {0, 0, 0}});
  BandwidthLevelTracker extreme;
  NqrRun(&extreme, {{50, 100, 3}, {0, 100, 3}, {0, 100, 3}, {0, 0, 0}});
}

TEST(NetQualityRatingTest, TrackerStateTransitions) {
  BandwidthLevelTracker tracker;
  NqrRun(&tracker, {{301, 301, 1},  // Above 300: normal.
                    {299, 299, 2},  // 100..299 from normal: low.
                    {99, 100, 3},   // Below 100: extremely low.
                    {150, 100, 3},  // Within 100 + 50: reported as 100.
                    {151, 100, 3},  // Rises 1..5.
                    {151, 100, 3},
                    {151, 100, 3},
                    {151, 100, 3},
                    {151, 100, 3},
                    {151, 151, 2},  // Sixth rise: low, capped at 300.
                    {400, 300, 2}});
}

TEST(NetQualityRatingTest, TrackerNeedsSixReadingsAbove350) {
  BandwidthLevelTracker tracker;
  NqrRun(&tracker, {{200, 200, 2},
                    {351, 300, 2},
                    {351, 300, 2},
                    {351, 300, 2},
                    {351, 300, 2},
                    {340, 300, 2},  // Within the margin: count reset.
                    {351, 300, 2},
                    {351, 300, 2},
                    {351, 300, 2},
                    {351, 300, 2},
                    {351, 300, 2},
                    {351, 351, 1}});
}

TEST(NetQualityRatingTest, LowLevelRaisesTrackerThresholds) {
  NetQualityRating rating;
  UpdateBandwidthLevels(&rating, 3, 400, 2, 400);
  EXPECT_EQ(rating.trackers[0].lower_threshold, 300);
  EXPECT_EQ(rating.trackers[0].upper_threshold, 500);
  EXPECT_EQ(rating.trackers[1].lower_threshold, 100);
  EXPECT_EQ(rating.trackers[1].upper_threshold, 300);
  EXPECT_EQ(rating.trackers[0].state, 2);
  EXPECT_EQ(rating.reported_bandwidth[0], 400);
  EXPECT_EQ(rating.trackers[1].state, 1);
  EXPECT_EQ(rating.reported_bandwidth[1], 400);
  UpdateBandwidthLevels(&rating, 1, 250, 5, 250);
  EXPECT_EQ(rating.trackers[0].state, 2);
  EXPECT_EQ(rating.reported_bandwidth[0], 250);
  EXPECT_EQ(rating.trackers[1].state, 3);  // 250 below 300.
  EXPECT_EQ(rating.reported_bandwidth[1], 300);
}

}  // namespace
}  // namespace nbr
