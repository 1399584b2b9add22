#include "tests/tools/simulcast_quality_sim/gear_quality_sim.h"

#include <stdlib.h>

#include <string>

#include "gtest/gtest.h"

namespace nbr {
namespace gear_quality_sim {
namespace {

// The gear's bitrate (kbit/s) and the reason of a history text
// "<name,WxH,fps,kbps>{reason,avg,max,target,cost,time}".
int32_t GearKbps(const std::string& history) {
  const size_t end = history.find('>');
  const size_t comma = history.rfind(',', end);
  if (end == std::string::npos || comma == std::string::npos)
    return -1;
  return atoi(history.c_str() + comma + 1);
}

std::string GearReason(const std::string& history) {
  const size_t open = history.find('{');
  if (open == std::string::npos)
    return "";
  return history.substr(open + 1, history.find(',', open) - open - 1);
}

// 3 -> 0.6 -> 1.5 Mbit/s at 40 % load: the drop takes the 600 kbit/s gear
// at once (reason "br"); after the rise the encoder's spare capacity lifts
// the gear (reason "perf") to the highest row the 1.5 Mbit/s target covers,
// never the 1600 kbit/s gear, which a bitrate upgrade would need 1.8 Mbit/s
// for.
TEST(GearQualitySimTest, BandwidthTrace) {
  GearSim sim;
  sim.Run(GearBandwidthTrace(), 90000);
  // The start gear holds until the step.
  ASSERT_FALSE(sim.changes().empty());
  EXPECT_GE(sim.changes().front().time_ms, 30000);
  const GearChange* drop = sim.FirstChangeAfter(30000);
  ASSERT_NE(drop, nullptr);
  EXPECT_LT(drop->time_ms, 31000);
  EXPECT_EQ("br", GearReason(drop->history)) << drop->history;
  EXPECT_EQ(600, GearKbps(drop->history)) << drop->history;
  EXPECT_LT(drop->frame_rate, 15);
  const GearChange* rise = sim.FirstChangeAfter(60000);
  ASSERT_NE(rise, nullptr);
  EXPECT_LT(rise->time_ms, 70000);
  EXPECT_GT(GearKbps(rise->history), 600) << rise->history;
  EXPECT_LE(GearKbps(rise->history), 1500) << rise->history;
  EXPECT_GT(rise->frame_rate, drop->frame_rate);
  for (const GearChange& change : sim.changes())
    EXPECT_LE(GearKbps(change.history), 1500) << change.history;
}

// 40 -> 120 -> 40 % load at 1.5 Mbit/s: the load rise lowers the gear
// (reason "perf") to a lower frame rate; the size stays within the
// configured 1280 x 720.
TEST(GearQualitySimTest, CpuTrace) {
  GearSim sim;
  sim.Run(GearCpuTrace(), 90000);
  // The start gear holds until the step.
  ASSERT_FALSE(sim.changes().empty());
  EXPECT_GE(sim.changes().front().time_ms, 30000);
  const GearChange* down = sim.FirstChangeAfter(30000);
  ASSERT_NE(down, nullptr);
  EXPECT_LT(down->time_ms, 60000);
  EXPECT_EQ("perf", GearReason(down->history)) << down->history;
  EXPECT_LT(down->frame_rate, 15);
  for (const EncodeLayerConfig& s : sim.seconds()) {
    EXPECT_LE(s.width, 1280);
    EXPECT_LE(s.height, 720);
    EXPECT_GE(s.frame_rate, 1);
  }
}

}  // namespace
}  // namespace gear_quality_sim
}  // namespace nbr
