#include "media_engine/perf/nbr_network_quality.h"

#include <gtest/gtest.h>

#include <vector>

namespace vexo {
namespace nbr_network_quality_test {

BandwidthState Thresholds(uint32_t state, int32_t held = 0) {
  BandwidthState s;
  s.state = state;
  s.held = held;
  s.exlow_threshold = 100;
  s.low_threshold = 300;
  return s;
}

// A series of values fed to one state, with the result and state after
// each.
struct ClassifyCase {
  const char* name;
  uint32_t start_state;
  int32_t held;
  std::vector<int32_t> values;
  std::vector<int32_t> results;
  std::vector<uint32_t> states;
};

TEST(ClassifyBandwidthTest, StatesMoveByTheHoldAndMarginRules) {
  const ClassifyCase cases[] = {
      {"no estimate stays", 0, 0, {0, -5}, {0, -5}, {0, 0}},
      {"first value below both thresholds", 0, 0, {80}, {100}, {3}},
      {"first value between the thresholds", 0, 0, {200}, {200}, {2}},
      {"first value above low", 0, 0, {1000}, {1000}, {1}},
      {"zero run holds, then gives up", 1, 900, {0, 0}, {900, 0}, {1, 0}},
      {"a value ends the zero run",
       1,
       900,
       {0, 500, 0},
       {900, 500, 500},
       {1, 1, 1}},
      {"normal drops to low and extra-low",
       1,
       0,
       {250, 50},
       {250, 100},
       {2, 3}},
      {"low rises after more than four cycles above low + margin",
       2,
       0,
       {400, 400, 400, 400, 400},
       {300, 300, 300, 300, 400},
       {2, 2, 2, 2, 1}},
      {"a dip restarts the rise run",
       2,
       0,
       {400, 400, 320, 400, 400, 400, 400, 400},
       {300, 300, 300, 300, 300, 300, 300, 400},
       {2, 2, 2, 2, 2, 2, 2, 1}},
      {"extra-low rises after more than four cycles above it + margin",
       3,
       0,
       {200, 200, 200, 200, 200},
       {100, 100, 100, 100, 200},
       {3, 3, 3, 3, 2}},
      {"extra-low keeps its threshold during a zero", 3, 0, {0}, {100}, {3}},
  };
  for (const ClassifyCase& c : cases) {
    BandwidthState s = Thresholds(c.start_state, c.held);
    for (size_t i = 0; i < c.values.size(); ++i) {
      EXPECT_EQ(c.results[i], ClassifyBandwidth(&s, c.values[i]))
          << c.name << ", value " << i;
      EXPECT_EQ(c.states[i], s.state) << c.name << ", value " << i;
    }
  }
}

TEST(ClassifyBandwidthTest, ThresholdsRiseByTheAdditionFromThreeStreams) {
  NetworkQualityConfig config;
  BandwidthStateBlock block;
  UpdateBandwidthStates(&block, 2, 1000, 3, 250);
  EXPECT_EQ(100, block.send.exlow_threshold);
  EXPECT_EQ(300, block.send.low_threshold);
  EXPECT_EQ(300, block.receive.exlow_threshold);
  EXPECT_EQ(500, block.receive.low_threshold);
  EXPECT_EQ(1000, block.send_bandwidth);
  EXPECT_EQ(1u, block.send.state);
  // 250 lies below the raised extra-low threshold.
  EXPECT_EQ(300, block.receive_bandwidth);
  EXPECT_EQ(3u, block.receive.state);
  (void)config;
}

struct MosCase {
  const char* name;
  NetworkQualityConfig config;
  NetworkMosInput input;
  int32_t level;
  int32_t headroom;
  int32_t reported;
};

NetworkMosInput Send(int32_t rtt, float loss, float ratio) {
  NetworkMosInput in;
  in.send_side = 1;
  in.rtt = rtt;
  in.loss = loss;
  in.rate_ratio = ratio;
  return in;
}

NetworkMosInput Receive(int32_t level, int64_t e2e, float stall) {
  NetworkMosInput in;
  in.send_side = 0;
  in.audio = 1;
  in.mos_level_in = level;
  in.e2e_delay = e2e;
  in.stall_ratio = stall;
  return in;
}

TEST(EvaluateNetworkMosTest, LevelsClassesAndReportedLevels) {
  NetworkQualityConfig plain;
  NetworkQualityConfig off = plain;
  off.evaluation_enabled = 0;
  NetworkQualityConfig adjust = plain;
  adjust.headroom_adjust = 1;
  NetworkQualityConfig no_screen_audio = plain;
  no_screen_audio.rate_audio_screen_streams = 0;
  NetworkMosInput cpu = Send(100, 0, 0.1f);
  cpu.cpu_usage = 0.9f;
  NetworkMosInput screen_audio = Send(100, 0, 1);
  screen_audio.audio = 1;
  screen_audio.screen = 1;
  NetworkMosInput screen_video = Send(100, 0, 1);
  screen_video.screen = 1;
  NetworkMosInput lossy_headroom = Send(100, 0, 1);
  lossy_headroom.remote_loss = 0.2f;
  NetworkMosInput half_headroom = Send(100, 0, 1);
  half_headroom.remote_loss = 0.06f;
  const MosCase cases[] = {
      {"delay at 3/4 of its threshold", plain, Send(1000, 0, 1), 4, 1, 4},
      {"delay just above the threshold", plain, Send(1001, 0, 1), 5, 1, 5},
      {"loss above its threshold", plain, Send(100, 0.7f, 1), 5, 1, 5},
      {"no delay: no evaluation", plain, Send(0, 0.7f, 1), 0, 0, 0},
      {"very low rate ratio raises to 3", plain, Send(100, 0, 0.1f), 3, 2, 3},
      {"low rate ratio raises to 2", plain, Send(100, 0, 0.2f), 2, 2, 2},
      {"busy CPU overrides the rate ratio", plain, cpu, 1, 2, 1},
      {"evaluation off", off, Send(1000, 0, 1), 0, 0, 0},
      {"screen audio not rated", no_screen_audio, screen_audio, 0, 0, 0},
      {"screen video uses the screen delay threshold", plain, screen_video, 4,
       1, 4},
      {"headroom loss reached", plain, lossy_headroom, 1, 3, 1},
      {"half the headroom loss", plain, half_headroom, 1, 2, 1},
      {"headroom adjust lowers class 1", adjust, Send(1000, 0, 1), 4, 1, 2},
      {"headroom adjust raises class 3", adjust, Receive(3, 1300, 0), 3, 3, 4},
      {"receive: stall ratio above the audio threshold", plain,
       Receive(2, 100, 0.4f), 2, 3, 2},
      {"receive: both above half", plain, Receive(2, 700, 0.2f), 2, 2, 2},
      {"receive: fine", plain, Receive(2, 100, 0.1f), 2, 1, 2},
      {"receive: no delay, class 0", plain, Receive(2, 0, 0.9f), 2, 0, 2},
      {"receive: level outside 1 to 5", plain, Receive(0, 100, 0), 0, 0, 0},
  };
  for (const MosCase& c : cases) {
    int32_t level = -1, headroom = -1, reported = -1;
    EvaluateNetworkMos(c.config, c.input, &level, &headroom, &reported);
    EXPECT_EQ(c.level, level) << c.name;
    EXPECT_EQ(c.headroom, headroom) << c.name;
    EXPECT_EQ(c.reported, reported) << c.name;
  }
}

TEST(EvaluateNetworkMosTest, OwnLevelAdjustment) {
  NetworkQualityConfig adjust;
  adjust.headroom_adjust = 1;
  int32_t adjusted = -1, secondary = 7;
  AdjustNetworkLevel(adjust, 1, 4, &adjusted, &secondary);
  EXPECT_EQ(2, adjusted);
  EXPECT_EQ(7, secondary);
  AdjustNetworkLevel(adjust, 1, 0, &adjusted, &secondary);
  EXPECT_EQ(0, adjusted);
  EXPECT_EQ(0, secondary);
}

}  // namespace nbr_network_quality_test
}  // namespace vexo
