#include "tests/tools/simulcast_quality_sim/simulcast_quality_sim.h"

#include "gtest/gtest.h"

namespace nbr {
namespace simulcast_quality_sim {
namespace {

// 40 -> 120 -> 40 % load on three layers (720p encodes in 50 ms at full
// load): the frame rates step down first, then the top layer closes, stays
// closed while the encode-time estimate says it would not fit, and returns
// after the load falls. Every assertion is on the simulator's virtual time.
TEST(SimulcastQualitySimTest, CpuTraceClosesAndReopensTopLayer) {
  SimConfig config;
  SimulcastSim sim(config);
  sim.Run();
  const SimResult& result = sim.result();
  ASSERT_EQ(result.seconds.size(), 180u);

  // Light load: nothing changes.
  for (const SimSecond& s : result.seconds) {
    if (s.second >= 60)
      break;
    EXPECT_EQ(s.perf_mask, 0b111) << FormatSecond(s);
    EXPECT_EQ(s.framerates, (std::vector<int32_t>{30, 30, 30}))
        << FormatSecond(s);
  }

  // The load rise closes the top layer, after the frame rates went down,
  // within 15 s; it stays closed while the load is high.
  const MaskChange* close = sim.FirstChangeAfter(60000);
  ASSERT_NE(close, nullptr);
  EXPECT_EQ(close->mask, 0b011);
  EXPECT_LT(close->time_ms, 75000);
  bool lowered_first = false;
  for (const SimSecond& s : result.seconds) {
    if (s.second >= 60 && s.second * 1000 < close->time_ms &&
        s.framerates[2] < 30) {
      lowered_first = true;
    }
  }
  EXPECT_TRUE(lowered_first);
  const MaskChange* reopen = sim.FirstChangeAfter(close->time_ms + 1);
  ASSERT_NE(reopen, nullptr);
  EXPECT_GE(reopen->time_ms, 120000);
  EXPECT_EQ(reopen->mask, 0b111);
  // Back within 30 s of the load falling, never within the reactivation
  // interval of the close.
  EXPECT_LT(reopen->time_ms, 150000);
  EXPECT_GE(reopen->time_ms - close->time_ms,
            config.min_reactivation_interval_s * 1000);
  EXPECT_EQ(result.mask_changes.size(), 2u);

  // The smallest layer is always sent.
  EXPECT_EQ(result.frames_without_smallest, 0);
  for (const SimSecond& s : result.seconds) {
    for (int32_t fps : s.framerates)
      EXPECT_GE(fps, 4) << FormatSecond(s);
  }
  // Adaptions were reported to the node (down under load, up after).
  ASSERT_FALSE(result.adaptions.empty());
  EXPECT_EQ(result.adaptions.front().rfind("simulcast,down,", 0), 0u);
  EXPECT_EQ(result.adaptions.back().rfind("simulcast,up,", 0), 0u);
}

// A load that never stops: the top layer closes once and does not come back
// (the estimate of its encode time at the current load never fits).
TEST(SimulcastQualitySimTest, SustainedLoadKeepsTopLayerClosed) {
  SimConfig config;
  config.trace = {{0, 120}};
  config.duration_ms = 120000;
  SimulcastSim sim(config);
  sim.Run();
  ASSERT_EQ(sim.result().mask_changes.size(), 1u);
  EXPECT_EQ(sim.result().mask_changes[0].mask, 0b011);
  EXPECT_EQ(sim.send()->perf_active_streams.load(), 0b011);
  EXPECT_EQ(sim.result().frames_without_smallest, 0);
}

}  // namespace
}  // namespace simulcast_quality_sim
}  // namespace nbr
