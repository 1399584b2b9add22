#include "video/quality/nbr_screen_bitrate_adjuster.h"

#include <gtest/gtest.h>

#include <limits>

namespace nbr {
namespace nbr_screen_bitrate_adjuster_test {

constexpr int32_t kNoLimit = std::numeric_limits<int32_t>::max();

class FakeClockAdjuster : public NBRScreenBitrateAdjuster {
 public:
  using NBRScreenBitrateAdjuster::NBRScreenBitrateAdjuster;
  int64_t NowMs() override { return now_ms; }
  int64_t now_ms = 1000;
};

ScreenBitrateMeasurement Measure(double encoded_bps,
                                 double target_bps,
                                 double encode_fps = 10.0,
                                 double dropped_fps = 0.0) {
  ScreenBitrateMeasurement m;
  m.encoded_bps = encoded_bps;
  m.target_bps = target_bps;
  m.encode_fps = encode_fps;
  m.dropped_fps = dropped_fps;
  return m;
}

// Feeds one measurement a second for `seconds` and decides after each.
std::pair<int32_t, int32_t> Steady(FakeClockAdjuster* adjuster,
                                   const ScreenBitrateMeasurement& m,
                                   int seconds) {
  std::pair<int32_t, int32_t> decision;
  for (int i = 0; i < seconds; ++i) {
    adjuster->now_ms += 1000;
    adjuster->Update(m);
    decision = adjuster->Decide();
  }
  return decision;
}

TEST(NBRScreenBitrateAdjusterTest, FirstDecisionOnlyRecordsTheTime) {
  FakeClockAdjuster adjuster{ScreenBitrateAdjusterParams()};
  adjuster.Update(Measure(3000000, 1000000));
  EXPECT_EQ(std::make_pair(kNoLimit, 26), adjuster.Decide());
  adjuster.now_ms += 4999;
  adjuster.Update(Measure(3000000, 1000000));
  EXPECT_EQ(26, adjuster.Decide().second);
  adjuster.now_ms += 1;
  adjuster.Update(Measure(3000000, 1000000));
  EXPECT_EQ(std::make_pair(5, 32), adjuster.Decide());
}

TEST(NBRScreenBitrateAdjusterTest, OvershootRaisesQpUpToMaximum) {
  FakeClockAdjuster adjuster{ScreenBitrateAdjusterParams()};
  adjuster.Decide();
  const auto decision = Steady(&adjuster, Measure(2000000, 1000000), 60);
  EXPECT_EQ(38, decision.second);
  EXPECT_EQ(5, decision.first);  // The mid frame rate.
}

TEST(NBRScreenBitrateAdjusterTest, DropsAtLowFrameRateRaiseQp) {
  FakeClockAdjuster adjuster{ScreenBitrateAdjusterParams()};
  adjuster.Decide();
  const auto decision =
      Steady(&adjuster, Measure(1000000, 1000000, 2.0, 1.0), 5);
  EXPECT_EQ(32, decision.second);
}

// With ratio 0.5 a 1 Mbit/s target lowers the QP only below 666667 bit/s.
TEST(NBRScreenBitrateAdjusterTest, LowersOnlyBelowTheOveruseRatio) {
  struct Case {
    double encoded_bps;
    int32_t expected_qp;
  } const kCases[] = {{666000, 24}, {667000, 26}, {900000, 26}};
  for (const Case& c : kCases) {
    FakeClockAdjuster adjuster{ScreenBitrateAdjusterParams()};
    adjuster.Decide();
    const auto decision = Steady(&adjuster, Measure(c.encoded_bps, 1000000), 5);
    EXPECT_EQ(c.expected_qp, decision.second) << c.encoded_bps;
    EXPECT_EQ(kNoLimit, decision.first) << c.encoded_bps;
  }
}

TEST(NBRScreenBitrateAdjusterTest, LimitLiftsAtTheDefaultQp) {
  FakeClockAdjuster adjuster{ScreenBitrateAdjusterParams()};
  adjuster.Decide();
  auto decision = Steady(&adjuster, Measure(3000000, 1000000), 5);
  EXPECT_EQ(std::make_pair(5, 32), decision);
  // Room again: 32 -> 30 -> 28 keep the limit, 26 lifts it; floor 20.
  decision = Steady(&adjuster, Measure(100000, 1000000), 10);
  EXPECT_EQ(std::make_pair(5, 28), decision);
  decision = Steady(&adjuster, Measure(100000, 1000000), 5);
  EXPECT_EQ(std::make_pair(kNoLimit, 26), decision);
  decision = Steady(&adjuster, Measure(100000, 1000000), 60);
  EXPECT_EQ(20, decision.second);
}

// Updates once per frame (every 33 ms) move the filters as much as one
// update a second would: the filter steps are fractional.
TEST(NBRScreenBitrateAdjusterTest, PerFrameUpdatesMoveTheFilters) {
  FakeClockAdjuster adjuster{ScreenBitrateAdjusterParams()};
  adjuster.Update(Measure(0.0, 1000000.0));
  for (int i = 0; i < 30 * 10; ++i) {
    adjuster.now_ms += 33;
    adjuster.Update(Measure(600000.0, 1000000.0));
  }
  EXPECT_GT(adjuster.smoothed_encoded_bps(), 500000.0f);
  FakeClockAdjuster once_a_second{ScreenBitrateAdjusterParams()};
  once_a_second.Update(Measure(0.0, 1000000.0));
  for (int i = 0; i < 10; ++i) {
    once_a_second.now_ms += 990;
    once_a_second.Update(Measure(600000.0, 1000000.0));
  }
  EXPECT_NEAR(once_a_second.smoothed_encoded_bps(),
              adjuster.smoothed_encoded_bps(), 5000.0f);
}

}  // namespace nbr_screen_bitrate_adjuster_test
}  // namespace nbr
