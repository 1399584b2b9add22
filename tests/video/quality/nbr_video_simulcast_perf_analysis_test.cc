#include "video/quality/nbr_video_simulcast_perf_analysis.h"

#include "gtest/gtest.h"

namespace nbr {
namespace {

constexpr uint32_t k720p = 1280 * 720;
constexpr uint32_t k360p = 640 * 360;
constexpr uint32_t k180p = 320 * 180;

SimulcastLayerState PerfLayer(int32_t index,
                              uint32_t pixels,
                              bool active,
                              int32_t fps,
                              int32_t encode_ms,
                              int64_t verdict = 0,
                              int32_t source = kSimulcastVerdictFromDetector) {
  SimulcastLayerState state;
  state.layer_index = index;
  state.pixels = pixels;
  state.active = active;
  state.target_framerate = fps;
  state.framerate_cap = 30;
  state.min_framerate = 15;
  state.encode_time_ms = encode_ms;
  state.verdict = verdict;
  state.verdict_source = source;
  return state;
}

class SimulcastPerfAnalysisTest : public ::testing::Test {
 protected:
  SimulcastPerfAnalysisTest() : clock_(1000000000), analysis_(&clock_) {}

  // Layers given smallest first, as the quality analysis builds them.
  SimulcastPerfResult Run(std::vector<SimulcastLayerState> layers,
                          int32_t interval_s = 0,
                          int32_t max_pixels = -1) {
    SimulcastPerfInput input;
    input.max_encode_pixels = max_pixels;
    input.min_reactivation_interval_s = interval_s;
    input.layers = std::move(layers);
    return analysis_.Analyze(input);
  }

  rtc::SimulatedClock clock_;
  NBRVideoSimulcastPerfAnalysis analysis_;
};

TEST_F(SimulcastPerfAnalysisTest, SortsLargestFirstAndListsFromTopActive) {
  SimulcastPerfInput input;
  input.layers = {PerfLayer(0, k180p, true, 30, 2),
                  PerfLayer(1, k360p, false, 30, 4),
                  PerfLayer(2, k720p, true, 30, 8)};
  SimulcastPerfResult result = analysis_.Analyze(input);
  ASSERT_EQ(input.layers.size(), 3u);
  EXPECT_EQ(input.layers[0].layer_index, 2);
  EXPECT_EQ(input.layers[1].layer_index, 1);
  EXPECT_EQ(input.layers[2].layer_index, 0);
  // From the top active state on, active or not.
  EXPECT_EQ(result.active_layers, (std::vector<int32_t>{2, 1, 0}));
  EXPECT_EQ(result.actions, (std::vector<int64_t>{0, 0, 0}));
  EXPECT_FALSE(result.changed);

  // Equal pixel counts keep their order; nothing active gives an empty list.
  SimulcastPerfInput equal;
  equal.layers = {PerfLayer(0, k360p, false, 30, 0),
                  PerfLayer(1, k360p, false, 30, 0)};
  SimulcastPerfResult none = analysis_.Analyze(equal);
  EXPECT_EQ(equal.layers[0].layer_index, 0);
  EXPECT_TRUE(none.active_layers.empty());
  EXPECT_EQ(none.actions.size(), 2u);
}

TEST(SortLayerStatesByPixelsTest, LargestFirstEqualOnesInOrder) {
  std::vector<SimulcastLayerState> layers = {
      PerfLayer(0, 100, false, 30, 0), PerfLayer(1, 200, false, 30, 0),
      PerfLayer(2, 100, false, 30, 0), PerfLayer(3, 300, false, 30, 0),
      PerfLayer(4, 200, false, 30, 0), PerfLayer(5, 0xFFFFFFFFu, false, 30, 0)};
  SortLayerStatesByPixels(&layers);
  std::vector<int32_t> order;
  for (const SimulcastLayerState& state : layers)
    order.push_back(state.layer_index);
  EXPECT_EQ(order, (std::vector<int32_t>{5, 3, 1, 4, 0, 2}));
  std::vector<SimulcastLayerState> empty;
  SortLayerStatesByPixels(&empty);
  EXPECT_TRUE(empty.empty());
}

TEST_F(SimulcastPerfAnalysisTest, OverloadLowersFramerateAboveMinimum) {
  SimulcastPerfResult result =
      Run({PerfLayer(0, k180p, true, 30, 2), PerfLayer(1, k360p, true, 20, 4),
           PerfLayer(2, k720p, true, 16, 9, /*verdict=*/1)});
  EXPECT_EQ(result.actions, (std::vector<int64_t>{0, 0, 1}));
  EXPECT_EQ(result.active_layers, (std::vector<int32_t>{2, 1, 0}));
  EXPECT_FALSE(result.changed);
  EXPECT_TRUE(analysis_.history().empty());
}

TEST_F(SimulcastPerfAnalysisTest, OverloadAtMinimumClosesTopLayer) {
  clock_.AdvanceTimeMilliseconds(700);
  SimulcastPerfResult result =
      Run({PerfLayer(0, k180p, false, 30, 2), PerfLayer(1, k360p, true, 30, 5),
           PerfLayer(2, k720p, true, 15, 12, 1)});
  EXPECT_TRUE(result.changed);
  EXPECT_EQ(result.active_layers, (std::vector<int32_t>{1, 0}));
  EXPECT_EQ(result.actions, (std::vector<int64_t>{0, 0, 0}));
  ASSERT_EQ(analysis_.history().size(), 1u);
  const SimulcastCloseRecord& record = analysis_.history().back();
  EXPECT_EQ(record.closed_layer, 2);
  EXPECT_EQ(record.encode_times, (std::vector<float>{2.0f, 5.0f, 12.0f}));
  EXPECT_EQ(analysis_.last_inactivation_ms(), clock_.TimeInMilliseconds());
}

TEST_F(SimulcastPerfAnalysisTest, SingleActiveLayerIsNeverClosed) {
  SimulcastPerfResult result = Run(
      {PerfLayer(0, k180p, true, 15, 3, 1), PerfLayer(1, k360p, false, 30, 0)});
  EXPECT_EQ(result.actions, (std::vector<int64_t>{1, 0}));
  EXPECT_EQ(result.active_layers, (std::vector<int32_t>{0}));
  EXPECT_FALSE(result.changed);
  EXPECT_TRUE(analysis_.history().empty());
}

TEST_F(SimulcastPerfAnalysisTest, SnapshotFillsMissingEncodeTimes) {
  // No samples anywhere: the first state gets ceil(2 * 0.5) = 1, each later
  // one half of the previous rounded up.
  Run({PerfLayer(0, k180p, true, 30, 0), PerfLayer(1, k360p, true, 30, 0),
       PerfLayer(2, k720p, true, 15, 0, 1)});
  ASSERT_EQ(analysis_.history().size(), 1u);
  EXPECT_EQ(analysis_.history().back().encode_times,
            (std::vector<float>{1.0f, 1.0f, 1.0f}));

  // A gap after a measured layer: half of it, rounded up.
  NBRVideoSimulcastPerfAnalysis second(&clock_);
  SimulcastPerfInput input;
  input.layers = {PerfLayer(0, k180p, true, 30, 0),
                  PerfLayer(1, k360p, true, 30, 0),
                  PerfLayer(2, k720p, true, 15, 9, 1)};
  second.Analyze(input);
  ASSERT_EQ(second.history().size(), 1u);
  EXPECT_EQ(second.history().back().encode_times,
            (std::vector<float>{3.0f, 5.0f, 9.0f}));
}

TEST_F(SimulcastPerfAnalysisTest, UnderloadRaisesFramerateBelowCap) {
  SimulcastPerfResult result = Run({PerfLayer(0, k180p, true, 30, 2),
                                    PerfLayer(1, k360p, true, 24, 4, 2),
                                    PerfLayer(2, k720p, false, 30, 0)});
  EXPECT_EQ(result.actions, (std::vector<int64_t>{0, 2, 0}));
  EXPECT_FALSE(result.changed);
}

TEST_F(SimulcastPerfAnalysisTest, UnderloadWithTopLayerActiveDoesNothing) {
  SimulcastPerfResult result = Run(
      {PerfLayer(0, k180p, true, 30, 2), PerfLayer(1, k720p, true, 30, 4, 2)});
  EXPECT_EQ(result.actions, (std::vector<int64_t>{0, 0}));
  EXPECT_EQ(result.active_layers, (std::vector<int32_t>{1, 0}));
  EXPECT_FALSE(result.changed);
}

// Closes layer 2 with the given encode times (ms) of layers 2 and 1.
void CloseTop(SimulcastPerfAnalysisTest* test,
              NBRVideoSimulcastPerfAnalysis* analysis,
              int32_t top_ms,
              int32_t middle_ms) {
  SimulcastPerfInput input;
  input.layers = {PerfLayer(0, k180p, true, 30, 1),
                  PerfLayer(1, k360p, true, 30, middle_ms),
                  PerfLayer(2, k720p, true, 15, top_ms, 1)};
  ASSERT_TRUE(analysis->Analyze(input).changed);
  (void)test;
}

SimulcastPerfInput ReopenInput(int32_t current_ms,
                               int32_t source = kSimulcastVerdictFromDetector) {
  SimulcastPerfInput input;
  input.min_reactivation_interval_s = 5;
  input.layers = {PerfLayer(0, k180p, true, 30, 1),
                  PerfLayer(1, k360p, true, 30, current_ms, 2, source),
                  PerfLayer(2, k720p, false, 30, 0)};
  return input;
}

TEST_F(SimulcastPerfAnalysisTest, ReopenWaitsForReactivationInterval) {
  CloseTop(this, &analysis_, 8, 4);
  clock_.AdvanceTimeMilliseconds(2000);
  SimulcastPerfInput input = ReopenInput(6);
  SimulcastPerfResult early = analysis_.Analyze(input);
  EXPECT_FALSE(early.changed);
  EXPECT_EQ(early.active_layers, (std::vector<int32_t>{1, 0}));
  EXPECT_EQ(analysis_.history().size(), 1u);

  // The timer also runs from construction.
  NBRVideoSimulcastPerfAnalysis fresh(&clock_);
  SimulcastPerfInput by_perf = ReopenInput(6, kSimulcastVerdictFromPerfManager);
  EXPECT_FALSE(fresh.Analyze(by_perf).changed);
  clock_.AdvanceTimeMilliseconds(5000);
  EXPECT_TRUE(fresh.Analyze(by_perf).changed);
}

TEST_F(SimulcastPerfAnalysisTest, ReopenByEncodeTimeEstimate) {
  struct Case {
    int32_t top_ms;      // m: the closed layer's time at the close
    int32_t middle_ms;   // o: the current top layer's time at the close
    int32_t current_ms;  // the current top layer's time now
    bool reopens;
  };
  const Case cases[] = {
      // 8 / 4 x 6 = 12 ms fits 33.3 ms.
      {8, 4, 6, true},
      // 8 / 4 x 20 = 40 ms does not.
      {8, 4, 20, false},
      // o > m: m = 921600 x 10 / 230400 = 40, 40 / 10 x 8 = 32 ms fits.
      {5, 10, 8, true},
      // The same with 9 ms now: 36 ms.
      {5, 10, 9, false},
  };
  for (const Case& c : cases) {
    rtc::SimulatedClock clock(1000000000);
    NBRVideoSimulcastPerfAnalysis analysis(&clock);
    CloseTop(this, &analysis, c.top_ms, c.middle_ms);
    clock.AdvanceTimeMilliseconds(5000);
    SimulcastPerfInput input = ReopenInput(c.current_ms);
    SimulcastPerfResult result = analysis.Analyze(input);
    EXPECT_EQ(result.changed, c.reopens) << c.current_ms;
    if (c.reopens) {
      // Appended after the smaller layers; the record is used up.
      EXPECT_EQ(result.active_layers, (std::vector<int32_t>{1, 0, 2}));
      EXPECT_TRUE(analysis.history().empty());
    } else {
      EXPECT_EQ(result.active_layers, (std::vector<int32_t>{1, 0}));
      EXPECT_EQ(analysis.history().size(), 1u);
    }
  }
}

TEST_F(SimulcastPerfAnalysisTest, ReopenNeedsMatchingNewestRecord) {
  // Close layer 2, then layer 1: the newest record names layer 1.
  CloseTop(this, &analysis_, 8, 4);
  SimulcastPerfInput second;
  second.layers = {PerfLayer(0, k180p, true, 30, 1),
                   PerfLayer(1, k360p, true, 15, 4, 1),
                   PerfLayer(2, k720p, false, 30, 0)};
  ASSERT_TRUE(analysis_.Analyze(second).changed);
  ASSERT_EQ(analysis_.history().size(), 2u);
  clock_.AdvanceTimeMilliseconds(6000);
  // Layer 0 is the top active one; reopening layer 2 directly is refused
  // because its larger neighbour is 1. Reopening 1 matches the record.
  SimulcastPerfInput up;
  up.min_reactivation_interval_s = 5;
  up.layers = {PerfLayer(0, k180p, true, 30, 1, 2),
               PerfLayer(1, k360p, false, 30, 0),
               PerfLayer(2, k720p, false, 30, 0)};
  SimulcastPerfResult result = analysis_.Analyze(up);
  EXPECT_TRUE(result.changed);
  EXPECT_EQ(result.active_layers, (std::vector<int32_t>{0, 1}));
  ASSERT_EQ(analysis_.history().size(), 1u);
  EXPECT_EQ(analysis_.history().back().closed_layer, 2);

  // A record of another layer stays and blocks.
  rtc::SimulatedClock clock(1000000000);
  NBRVideoSimulcastPerfAnalysis other(&clock);
  CloseTop(this, &other, 8, 4);
  clock.AdvanceTimeMilliseconds(6000);
  SimulcastPerfInput mismatch;
  mismatch.min_reactivation_interval_s = 5;
  mismatch.layers = {PerfLayer(0, k180p, true, 30, 1, 2),
                     PerfLayer(1, k360p, false, 30, 0),
                     PerfLayer(2, k720p, false, 30, 0)};
  EXPECT_FALSE(other.Analyze(mismatch).changed);
  EXPECT_EQ(other.history().size(), 1u);
}

TEST_F(SimulcastPerfAnalysisTest, PerfManagerClosesAndReopensWithoutHistory) {
  SimulcastPerfInput close;
  close.layers = {
      PerfLayer(0, k180p, true, 30, 2),
      PerfLayer(1, k720p, true, 15, 30, 1, kSimulcastVerdictFromPerfManager)};
  SimulcastPerfResult closed = analysis_.Analyze(close);
  EXPECT_TRUE(closed.changed);
  EXPECT_EQ(closed.active_layers, (std::vector<int32_t>{0}));
  EXPECT_TRUE(analysis_.history().empty());

  clock_.AdvanceTimeMilliseconds(1000);
  SimulcastPerfInput open;
  open.min_reactivation_interval_s = 1;
  open.layers = {
      PerfLayer(0, k180p, true, 30, 2, 2, kSimulcastVerdictFromPerfManager),
      PerfLayer(1, k720p, false, 30, 0)};
  SimulcastPerfResult reopened = analysis_.Analyze(open);
  EXPECT_TRUE(reopened.changed);
  EXPECT_EQ(reopened.active_layers, (std::vector<int32_t>{0, 1}));
}

TEST_F(SimulcastPerfAnalysisTest, ReopenRespectsPixelBudget) {
  CloseTop(this, &analysis_, 8, 4);
  clock_.AdvanceTimeMilliseconds(6000);
  SimulcastPerfInput input = ReopenInput(6);
  input.max_encode_pixels = static_cast<int32_t>(k720p) - 1;
  EXPECT_FALSE(analysis_.Analyze(input).changed);
  input.max_encode_pixels = static_cast<int32_t>(k720p);
  EXPECT_TRUE(analysis_.Analyze(input).changed);
}

TEST_F(SimulcastPerfAnalysisTest, UnusableSnapshotFallsBackToPixelRatio) {
  // Layer indices outside the state count: the snapshot keeps only what fits
  // (writes are bounds-checked), and the current top layer's time reads as
  // 0. Instead of a NaN estimate that never fits, the pixel ratio scales the
  // current time: 921600 / 230400 x 6 = 24 ms fits 33.3 ms.
  SimulcastPerfInput close;
  close.layers = {PerfLayer(0, k180p, true, 30, 1),
                  PerfLayer(7, k360p, true, 30, 4),
                  PerfLayer(2, k720p, true, 15, 8, 1)};
  ASSERT_TRUE(analysis_.Analyze(close).changed);
  ASSERT_EQ(analysis_.history().size(), 1u);
  EXPECT_EQ(analysis_.history().back().encode_times,
            (std::vector<float>{1.0f, 0.0f, 8.0f}));

  clock_.AdvanceTimeMilliseconds(6000);
  SimulcastPerfInput up;
  up.layers = {PerfLayer(0, k180p, true, 30, 1),
               PerfLayer(7, k360p, true, 30, 6, 2),
               PerfLayer(2, k720p, false, 30, 0)};
  SimulcastPerfResult result = analysis_.Analyze(up);
  EXPECT_TRUE(result.changed);
  EXPECT_EQ(result.active_layers, (std::vector<int32_t>{7, 0, 2}));
  EXPECT_TRUE(analysis_.history().empty());

  // The same fallback refuses a layer whose scaled time does not fit:
  // 4 x 9 = 36 ms.
  rtc::SimulatedClock clock(1000000000);
  NBRVideoSimulcastPerfAnalysis slow(&clock);
  SimulcastPerfInput close2 = close;
  ASSERT_TRUE(slow.Analyze(close2).changed);
  clock.AdvanceTimeMilliseconds(6000);
  SimulcastPerfInput up2;
  up2.layers = {PerfLayer(0, k180p, true, 30, 1),
                PerfLayer(7, k360p, true, 30, 9, 2),
                PerfLayer(2, k720p, false, 30, 0)};
  EXPECT_FALSE(slow.Analyze(up2).changed);
  EXPECT_EQ(slow.history().size(), 1u);
}

TEST_F(SimulcastPerfAnalysisTest, OtherVerdictsChangeNothing) {
  SimulcastPerfResult result = Run(
      {PerfLayer(0, k180p, true, 30, 2, 7), PerfLayer(1, k720p, false, 30, 0)});
  EXPECT_EQ(result.actions, (std::vector<int64_t>{0, 0}));
  EXPECT_FALSE(result.changed);
}

}  // namespace
}  // namespace nbr
