#include "media_engine/video_jitter_buffer/nbr_net_jitter_estimator.h"

#include <cmath>
#include <functional>
#include <memory>
#include <random>
#include <string>

#include "gtest/gtest.h"
#include "tests/media_engine/audio_jitter_buffer/ajb_fake_clock.h"
#include "tests/media_engine/log_capture.h"

namespace nbr {
namespace {

// An estimator whose frame rate is fixed by the test (the estimator asks for
// it through the virtual getter).
class FixedRateJitterEstimator : public NBRNetJitterEstimator {
 public:
  explicit FixedRateJitterEstimator(std::shared_ptr<NbrClock> clock)
      : NBRNetJitterEstimator(std::move(clock)) {}
  double GetFrameRate() override { return fps_; }
  void set_fps(double fps) { fps_ = fps; }

 private:
  double fps_ = 0;
};

class JitterEstimatorTest : public ::testing::Test {
 protected:
  std::shared_ptr<test::AjbFakeClock> clock_ =
      std::make_shared<test::AjbFakeClock>();
};

TEST_F(JitterEstimatorTest, FreshEstimatorGivesNoiseFloorPlusTen) {
  NBRNetJitterEstimator estimator(clock_);
  EXPECT_EQ(11, estimator.GetJitterEstimateMs(1.0));
  EXPECT_EQ(0, estimator.GetFrameRate());
  EXPECT_DOUBLE_EQ(1000.0, estimator.GetExpectedFrameIntervalMs());
  int32_t inv_slope, offset, threshold, max_size, avg_size;
  estimator.GetStatistics(&inv_slope, &offset, &threshold, &max_size,
                          &avg_size);
  EXPECT_NEAR(64000, inv_slope, 5);
  EXPECT_EQ(0, offset);
  EXPECT_EQ(1, threshold);
  EXPECT_EQ(500, max_size);
  EXPECT_EQ(500, avg_size);
}

TEST_F(JitterEstimatorTest, FrameRateScalingTable) {
  struct Case {
    double fps;
    bool scaling_disabled;
    bool low_delay;
    int expected;
  } cases[] = {
      {0, false, false, 11},  // No rate known yet: unscaled.
      {4, false, false, 0},   {5, false, false, 0},
      {7.5, false, false, 6},  // 11 x 2.5 x 0.2 = 5.5, rounded.
      {10, false, false, 11}, {30, false, false, 11},
      {4, true, false, 11},   {4, false, true, 11},
  };
  for (const Case& c : cases) {
    FixedRateJitterEstimator estimator(clock_);
    estimator.set_fps(c.fps);
    estimator.SetFrameRateScalingDisabled(c.scaling_disabled);
    if (c.low_delay)
      estimator.SetLowDelayMode(true);
    EXPECT_EQ(c.expected, estimator.GetJitterEstimateMs(1.0))
        << "fps " << c.fps << " disabled " << c.scaling_disabled
        << " low delay " << c.low_delay;
  }
}

TEST_F(JitterEstimatorTest, RttTermNeedsTheRetransmissionLimit) {
  struct Case {
    bool low_delay_set;  // SetLowDelayMode(false): limit 5, basic rules.
    int retransmissions;
    int64_t rtt;
    double multiplier;
    int expected;
  } cases[] = {
      {false, 2, 100, 1.0, 11},  {false, 3, 100, 1.0, 111},
      {false, 3, 100, 0.5, 61},  {false, 3, 1999, 1.0, 2010},
      {false, 3, 2000, 1.0, 11}, {true, 4, 100, 1.0, 11},
      {true, 5, 100, 1.0, 111},
  };
  for (const Case& c : cases) {
    NBRNetJitterEstimator estimator(clock_);
    if (c.low_delay_set)
      estimator.SetLowDelayMode(false);
    estimator.UpdateRtt(c.rtt);
    for (int i = 0; i < c.retransmissions; ++i)
      estimator.OnFrameRetransmitted();
    EXPECT_EQ(c.expected, estimator.GetJitterEstimateMs(c.multiplier))
        << c.retransmissions << " retransmissions, rtt " << c.rtt;
  }
}

TEST_F(JitterEstimatorTest, RetransmissionTermInLowDelayMode) {
  struct Case {
    int retransmissions;
    int64_t rtt_updates;  // UpdateRtt(5) this many times.
    double multiplier;
    int64_t advance_ms;
    int expected;
  } cases[] = {
      {5, 0, 1.0, 0, 20},      // Smoothed RTT 20: term 20.
      {5, 40, 1.0, 0, 20},     // Smoothed RTT near 5: at least 20 is used.
      {5, 0, 3.0, 0, 40},      // Never above 40.
      {2, 0, 1.0, 0, 11},      // 2 of 5: 8 ms, below the base value.
      {5, 0, 1.0, 60001, 11},  // Nothing in the last 60 s.
  };
  for (const Case& c : cases) {
    NBRNetJitterEstimator estimator(clock_);
    estimator.SetLowDelayMode(true);
    for (int64_t i = 0; i < c.rtt_updates; ++i)
      estimator.UpdateRtt(5);
    for (int i = 0; i < c.retransmissions; ++i)
      estimator.OnFrameRetransmitted();
    clock_->AdvanceMs(c.advance_ms);
    EXPECT_EQ(c.expected, estimator.GetJitterEstimateMs(c.multiplier))
        << c.retransmissions << " x" << c.multiplier;
  }
}

TEST_F(JitterEstimatorTest, LowDelayResultStaysWithinThePeakAddition) {
  FixedRateJitterEstimator estimator(clock_);
  estimator.set_fps(30);
  estimator.SetLowDelayMode(true);
  estimator.SetLowDelayMaxPeekAddMs(5);
  const int without_stalls = estimator.GetJitterEstimateMs(1.0);
  EXPECT_EQ(11, without_stalls);
  for (int i = 0; i < 3; ++i) {
    clock_->AdvanceMs(100);
    estimator.OnStall(1000, 500);
  }
  const int low = estimator.GetJitterEstimateMs(1.0);
  estimator.SetLowDelayMode(false);
  const int basic = estimator.GetJitterEstimateMs(1.0);
  EXPECT_EQ(basic + 5, low);
}

TEST_F(JitterEstimatorTest, StallPeakTermIsTheSecondLargestOfThreeRecords) {
  NBRNetJitterEstimator estimator(clock_);  // 0 fps: no stall count term.
  estimator.SetLowDelayMode(true);
  estimator.SetLowDelayMaxPeekAddMs(5000);
  estimator.OnStall(100, 0);
  estimator.OnStall(200, 0);
  const int two_records = estimator.GetJitterEstimateMs(1.0);
  EXPECT_LT(two_records, 100);
  estimator.OnStall(300, 0);
  EXPECT_EQ(200, estimator.GetJitterEstimateMs(1.0));
}

TEST_F(JitterEstimatorTest, StallListsHoldAtMostOneHundredEntries) {
  NBRNetJitterEstimator estimator(clock_);  // Basic mode never reads them.
  for (int i = 0; i < 250; ++i) {
    clock_->AdvanceMs(10);
    estimator.OnStall(50, 300);
  }
  EXPECT_EQ(NBRNetJitterEstimator::kMaxRecords, estimator.stall_fifo_size());
  EXPECT_EQ(NBRNetJitterEstimator::kMaxRecords, estimator.stall_record_size());
  estimator.SetLowDelayMode(true);
  for (int i = 0; i < 150; ++i)
    estimator.OnFrameRetransmitted();
  EXPECT_EQ(NBRNetJitterEstimator::kMaxRecords,
            estimator.retransmission_fifo_size());
}

TEST_F(JitterEstimatorTest, ModeSwitchesSetLimits) {
  NBRNetJitterEstimator estimator(clock_);
  EXPECT_EQ(3u, estimator.retransmission_limit());
  estimator.SetFastAdaptation(true);
  EXPECT_EQ(66u, estimator.noise_sample_limit());
  EXPECT_DOUBLE_EQ(0.985, estimator.max_frame_size_decay());
  estimator.SetLowDelayMode(false);
  EXPECT_EQ(400u, estimator.noise_sample_limit());
  EXPECT_EQ(5u, estimator.retransmission_limit());
  estimator.SetFastAdaptation(false);
  EXPECT_DOUBLE_EQ(0.9999, estimator.max_frame_size_decay());
}

TEST_F(JitterEstimatorTest, ParameterSettersLimitAndWarn) {
  struct Case {
    std::function<void(NBRNetJitterEstimator&)> set;
    std::function<double(const NBRNetJitterEstimator&)> get;
    double stored;
    int warnings;
  } cases[] = {
      {[](NBRNetJitterEstimator& e) { e.SetLowDelayJitterUpAlpha(0.5f); },
       [](const NBRNetJitterEstimator& e) {
         return e.low_delay_jitter_up_alpha();
       },
       0.8f, 1},
      {[](NBRNetJitterEstimator& e) { e.SetLowDelayJitterUpAlpha(0.9f); },
       [](const NBRNetJitterEstimator& e) {
         return e.low_delay_jitter_up_alpha();
       },
       0.9f, 0},
      {[](NBRNetJitterEstimator& e) { e.SetLowDelayAdaptiveRangeMs(500, 300); },
       [](const NBRNetJitterEstimator& e) {
         return e.low_delay_adaptive_max_ms();
       },
       600, 1},
      {[](NBRNetJitterEstimator& e) { e.SetMaxJitterByFrameBpsVarMs(-7); },
       [](const NBRNetJitterEstimator& e) {
         return e.max_jitter_by_frame_bps_var_ms();
       },
       -1, 1},
      {[](NBRNetJitterEstimator& e) { e.SetMaxJitterByFrameBpsVarMs(5000); },
       [](const NBRNetJitterEstimator& e) {
         return e.max_jitter_by_frame_bps_var_ms();
       },
       3000, 1},
      {[](NBRNetJitterEstimator& e) { e.SetStallCountTimeoutMs(10000); },
       [](const NBRNetJitterEstimator& e) {
         return e.stall_count_timeout_ms();
       },
       10000, 0},
      {[](NBRNetJitterEstimator& e) { e.SetStallCountTimeoutMs(9999); },
       [](const NBRNetJitterEstimator& e) {
         return e.stall_count_timeout_ms();
       },
       10000, 1},
      {[](NBRNetJitterEstimator& e) { e.SetLowJitterUpdateIntervalMs(600); },
       [](const NBRNetJitterEstimator& e) {
         return e.low_jitter_update_interval_ms();
       },
       500, 1},
      {[](NBRNetJitterEstimator& e) { e.SetLowDelayMaxPeekAddMs(0); },
       [](const NBRNetJitterEstimator& e) {
         return e.low_delay_max_peek_add_ms();
       },
       0.1f, 1},
      {[](NBRNetJitterEstimator& e) { e.SetLowDelayNoiseStdDevs(9); },
       [](const NBRNetJitterEstimator& e) { return e.noise_std_devs(); }, 9, 1},
  };
  int index = 0;
  for (const Case& c : cases) {
    test::LogCapture log(rtc::LS_WARNING);
    NBRNetJitterEstimator estimator(clock_);
    c.set(estimator);
    EXPECT_NEAR(c.stored, c.get(estimator), 1e-6) << "case " << index;
    EXPECT_EQ(c.warnings, log.Count("is Unequal!")) << "case " << index;
    ++index;
  }
}

TEST_F(JitterEstimatorTest, StallTimeoutWarningNamesBothValues) {
  test::LogCapture log(rtc::LS_WARNING);
  NBRNetJitterEstimator estimator(clock_);
  estimator.SetStallCountTimeoutMs(9999);
  EXPECT_TRUE(
      log.Contains("stall_count_timeout_ms 9999stall_count_timeout_ms_ 10000 "
                   "is Unequal! "))
      << log.All();
}

// Feeds a 30 fps trace through the inter-frame delay as the frame buffer
// does: arrival = capture + size / rate + jitter.
struct TraceResult {
  int estimate;
  double slope;
  double fps;
};

TraceResult RunTrace(uint32_t seed,
                     double jitter_ms,
                     double octets_per_ms,
                     bool key_frames) {
  auto clock = std::make_shared<test::AjbFakeClock>(0);
  NBRNetJitterEstimator estimator(clock);
  NBRNetInterFrameDelay inter_frame(0);
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> noise(-jitter_ms, jitter_ms);
  const int64_t start_ms = 100000;
  int64_t last_arrival = 0;
  for (int i = 0; i < 600; ++i) {
    const uint32_t size = key_frames && i % 60 == 0 ? 40000 : 4000;
    const int64_t capture = start_ms + i * 100 / 3;
    int64_t arrival = capture + static_cast<int64_t>(size / octets_per_ms +
                                                     noise(rng) + jitter_ms);
    arrival = std::max(arrival, last_arrival);
    last_arrival = arrival;
    clock->AdvanceMs(arrival - clock->NowMs());
    int64_t delay = 0;
    if (inter_frame.CalculateDelay(static_cast<uint32_t>(i * 3000), &delay,
                                   arrival)) {
      estimator.AddFrameSample(delay, size, false);
    }
  }
  return {estimator.GetJitterEstimateMs(1.0), estimator.slope(),
          estimator.GetFrameRate()};
}

TEST(JitterEstimatorTraceTest, CalmTraceGivesASmallEstimate) {
  for (uint32_t seed : {1u, 2u, 3u}) {
    const TraceResult calm = RunTrace(seed, 1, 1000, false);
    EXPECT_LE(calm.estimate, 15) << seed;
    EXPECT_NEAR(30, calm.fps, 3) << seed;
  }
}

TEST(JitterEstimatorTraceTest, NoisierTracesGiveLargerEstimates) {
  for (uint32_t seed : {4u, 5u, 6u}) {
    const TraceResult low = RunTrace(seed, 10, 1000, false);
    const TraceResult mid = RunTrace(seed, 40, 1000, false);
    const TraceResult high = RunTrace(seed, 100, 1000, false);
    EXPECT_LT(low.estimate, mid.estimate) << seed;
    EXPECT_LT(mid.estimate, high.estimate) << seed;
    // Uniform noise of +-100 ms has a standard deviation near 58 ms.
    EXPECT_GT(high.estimate, 60) << seed;
    EXPECT_LT(high.estimate, 400) << seed;
  }
}

TEST(JitterEstimatorTraceTest, LargeFramesOnASlowChannelRaiseTheSlope) {
  // 100 octets per ms: a key frame 36000 octets larger arrives 360 ms late.
  const TraceResult slow = RunTrace(9, 2, 100, true);
  const TraceResult fast = RunTrace(9, 2, 10000, true);
  EXPECT_GT(slow.slope, 0.001) << slow.slope << " " << fast.slope;
  EXPECT_LT(fast.slope, slow.slope / 3) << slow.slope << " " << fast.slope;
  EXPECT_GT(slow.estimate, fast.estimate + 20)
      << slow.estimate << " " << fast.estimate;
}

TEST(InterFrameDelayTest, CountsAForwardWrap) {
  NBRNetInterFrameDelay delay_calc(0);
  int64_t delay = -1;
  ASSERT_TRUE(delay_calc.CalculateDelay(4294967040u, &delay, 1000));
  EXPECT_EQ(0, delay);
  ASSERT_TRUE(delay_calc.CalculateDelay(256, &delay, 1010));
  EXPECT_EQ(1, delay_calc.wrap_count());
  EXPECT_EQ(6, delay_calc.last_timestamp_gap_ms());
  EXPECT_EQ(4, delay);
}

TEST(InterFrameDelayTest, RefusesAnOlderFrameWithoutChangingState) {
  NBRNetInterFrameDelay delay_calc(0);
  int64_t delay = -1;
  ASSERT_TRUE(delay_calc.CalculateDelay(90000, &delay, 1000));
  ASSERT_TRUE(delay_calc.CalculateDelay(93000, &delay, 1040));
  EXPECT_EQ(7, delay);  // 40 ms wall minus 33 ms media.
  EXPECT_FALSE(delay_calc.CalculateDelay(90000, &delay, 1050));
  EXPECT_EQ(0, delay);
  // Still measured against 93000 received at 1040.
  ASSERT_TRUE(delay_calc.CalculateDelay(96000, &delay, 1080));
  EXPECT_EQ(7, delay);
  // A backward step across the wrap is refused too.
  NBRNetInterFrameDelay wrapped(0);
  ASSERT_TRUE(wrapped.CalculateDelay(100, &delay, 1000));
  EXPECT_FALSE(wrapped.CalculateDelay(4294967000u, &delay, 1010));
  EXPECT_EQ(0, wrapped.wrap_count());
}

TEST(InterFrameDelayTest, WindowSumsTheDelaysOfTheLastSecond) {
  NBRNetInterFrameDelay delay_calc(0);
  delay_calc.SetWindowMs(1000);
  int64_t delay = 0;
  int64_t now = 1000;
  ASSERT_TRUE(delay_calc.CalculateDelay(0, &delay, now));
  // Every frame 45000 ticks (500 ms) apart arrives 10 ms late.
  for (int i = 1; i <= 5; ++i) {
    now += 510;
    ASSERT_TRUE(delay_calc.CalculateDelay(45000u * i, &delay, now));
  }
  // Frames within 90000 ticks of the newest: the last three.
  EXPECT_EQ(30, delay);
  EXPECT_EQ(3u, delay_calc.window_size());
  delay_calc.Reset(now);
  EXPECT_EQ(0u, delay_calc.window_size());
  ASSERT_TRUE(delay_calc.CalculateDelay(5, &delay, now + 5));
  EXPECT_EQ(0, delay);
}

}  // namespace
}  // namespace nbr
