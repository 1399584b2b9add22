#include "tests/tools/simulcast_quality_sim/simulcast_quality_sim.h"

#include <atomic>
#include <thread>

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

// The whole node (bitrate, codec and simulcast quality analyses) under
// each trace alone; rows printed for inspection.
SimConfig WholeNode() {
  SimConfig config;
  config.whole_node = true;
  config.trace = {{0, 40}};
  config.bandwidth = {{0, 3000000}};
  config.demand = {{0, 0b111}};
  config.receivers = {{0, 1}};
  config.duration_ms = 90000;
  return config;
}

// The layers sent at `time_ms` (the last change before or at it).
int32_t SentAt(const SimResult& result, int64_t time_ms) {
  int32_t sent = -1;
  for (const MaskChange& change : result.sent_changes) {
    if (change.time_ms <= time_ms)
      sent = change.mask;
  }
  return sent;
}

std::vector<SimMessage> Fallbacks(const SimResult& result) {
  std::vector<SimMessage> out;
  for (const SimMessage& m : result.messages) {
    if (m.type == 3009)
      out.push_back(m);
  }
  return out;
}

// 3 -> 0.6 -> 1.5 Mbit/s: the drop stops the top layer at once and reports
// it (3009, the two lower layers at 640 x 360, code 0: bandwidth); the
// lower layers share the 600 kbit/s. At 1.5 Mbit/s the top layer's
// minimum x 1.5 beside the two lower layers does not fit: it stays off.
TEST(SimulcastQualitySimTest, WholeNodeBandwidthTrace) {
  SimConfig config = WholeNode();
  config.bandwidth = BandwidthTrace();
  SimulcastSim sim(config);
  sim.Run();
  const SimResult& result = sim.result();
  EXPECT_EQ(0b111, SentAt(result, 29900));
  const MaskChange* drop = sim.FirstSentChangeAfter(30000);
  ASSERT_NE(drop, nullptr);
  EXPECT_EQ(0b011, drop->mask);
  EXPECT_LT(drop->time_ms, 31000);
  EXPECT_EQ(0b011, SentAt(result, 89900));
  const std::vector<SimMessage> reports = Fallbacks(result);
  ASSERT_EQ(1u, reports.size());
  EXPECT_EQ(0b011, reports[0].a);
  EXPECT_EQ(640, reports[0].b);
  EXPECT_EQ(360, reports[0].c);
  EXPECT_EQ(0, reports[0].d);
  const SimSecond& low = result.seconds[45];
  EXPECT_LE(low.allocated[0] + low.allocated[1], 600000) << FormatSecond(low);
  EXPECT_GT(low.allocated[0], 0);
  EXPECT_GT(low.allocated[1], 0);
  EXPECT_EQ(0, result.frames_above_target);
  EXPECT_EQ(0, result.frames_without_demanded);
  // Every layer's parameters went out, the stopped one with target 0.
  bool stopped_top = false;
  for (const SimMessage& m : result.messages) {
    if (m.type == 1019 && m.time_ms >= 30000 && m.a == 2 && m.b == 0)
      stopped_top = true;
  }
  EXPECT_TRUE(stopped_top);
}

// The sent layers follow the receivers' demand 0b111 -> 0b011 -> 0b100,
// and no report (-1) falls back to the default demand, the smallest layer.
TEST(SimulcastQualitySimTest, WholeNodeDemandTrace) {
  SimConfig config = WholeNode();
  config.demand = DemandTrace();
  config.duration_ms = 120000;
  SimulcastSim sim(config);
  sim.Run();
  const SimResult& result = sim.result();
  const struct {
    int64_t at_ms;
    int32_t sent;
  } steps[] = {{0, 0b111}, {30000, 0b011}, {60000, 0b100}, {90000, 0b001}};
  for (const auto& step : steps) {
    SCOPED_TRACE(step.at_ms);
    EXPECT_EQ(step.sent, SentAt(result, step.at_ms + 1000));
    EXPECT_EQ(step.sent, SentAt(result, step.at_ms + 29900));
  }
  EXPECT_EQ(0, result.frames_without_demanded);
  EXPECT_EQ(0, result.frames_above_target);
}

// A second (and third) receiver turns on three temporal layers on every
// layer; an encoder error on layer 0 moves that layer from OpenH264 to
// x264 and leaves the others alone.
TEST(SimulcastQualitySimTest, WholeNodeReceiversAndEncoderError) {
  SimConfig config = WholeNode();
  config.receivers = ReceiverTrace();
  config.encoder_error_ms = 45000;
  config.duration_ms = 60000;
  SimulcastSim sim(config);
  sim.Run();
  const SimResult& result = sim.result();
  const SimSecond& one = result.seconds[20];
  const SimSecond& three = result.seconds[40];
  const SimSecond& failed = result.seconds[50];
  EXPECT_EQ((std::vector<int32_t>{1, 1, 1}), one.temporal_layers);
  EXPECT_EQ((std::vector<int32_t>{3, 3, 3}), three.temporal_layers);
  EXPECT_EQ((std::vector<std::string>{"OpenH264", "OpenH264", "OpenH264"}),
            three.encoders);
  EXPECT_EQ((std::vector<std::string>{"x264", "OpenH264", "OpenH264"}),
            failed.encoders)
      << FormatSecond(failed);
  EXPECT_EQ(result.encoder_before_error,
            "H264_software_profile_baseline_OpenH264");
  EXPECT_EQ(result.encoder_after_error, "H264_software_profile_baseline_x264");
  EXPECT_EQ(0b111, SentAt(result, 59000));
}

// 40 -> 120 -> 40 % load through the whole node: the simulcast analysis
// closes the top layer (3009 code 2, performance) after the frame rates went
// down, the bitrate analysis follows the perf-active mask, and the layer
// resumes (code 3) once the load is gone; the smallest layer is always sent.
TEST(SimulcastQualitySimTest, WholeNodeCpuTrace) {
  SimConfig config = WholeNode();
  config.trace = CpuTrace();
  config.duration_ms = 180000;
  SimulcastSim sim(config);
  sim.Run();
  const SimResult& result = sim.result();
  const MaskChange* close = sim.FirstSentChangeAfter(60000);
  ASSERT_NE(close, nullptr);
  EXPECT_EQ(0b011, close->mask);
  EXPECT_LT(close->time_ms, 75000);
  const MaskChange* reopen = sim.FirstSentChangeAfter(close->time_ms + 1);
  ASSERT_NE(reopen, nullptr);
  EXPECT_EQ(0b111, reopen->mask);
  EXPECT_GE(reopen->time_ms, 120000);
  EXPECT_LT(reopen->time_ms, 150000);
  const std::vector<SimMessage> reports = Fallbacks(result);
  ASSERT_EQ(2u, reports.size());
  EXPECT_EQ(0b011, reports[0].a);
  EXPECT_EQ(2, reports[0].d);
  EXPECT_EQ(0b111, reports[1].a);
  EXPECT_EQ(1280, reports[1].b);
  EXPECT_EQ(3, reports[1].d);
  EXPECT_EQ(0, result.frames_without_smallest);
  EXPECT_EQ(0, result.frames_without_demanded);
}

// Threads as in a call: while the node runs its three analyses on every
// frame (and re-initialises them when the configuration changes), an
// encode thread feeds the layers' overuse detectors, encode times and an
// encoder error count, and the performance controller writes its requests.
TEST(SimulcastQualitySimTest, EncodeAndPerformanceThreadsBesideTheNode) {
  SimConfig config = WholeNode();
  config.bandwidth = BandwidthTrace();
  config.demand = DemandTrace();
  config.trace = CpuTrace();
  SimulcastSim sim(config);
  NBRVideoSendSubpipelineContext* send = sim.send();
  NBRSubPipelineStatistics* stats = sim.statistics();
  std::atomic<bool> stop{false};
  std::thread encoder([&] {
    int64_t t_us = 0;
    int32_t n = 0;
    while (!stop.load()) {
      for (size_t c = 0; c < 3; ++c) {
        EncodeFrameResult encoded;
        encoded.timestamp_us = t_us;
        encoded.encode_duration_ms = 5 + static_cast<int32_t>(c);
        encoded.width = 320 << c;
        encoded.height = 180 << c;
        send->overuse_detectors[c].FrameCaptured(t_us);
        send->overuse_detectors[c].FrameEncoded(encoded);
        stats->AddEncodeTime(c, encoded.encode_duration_ms);
      }
      if (++n % 500 == 0)
        stats->encoder_errors[1].fetch_add(1);
      t_us += 33333;
      std::this_thread::yield();
    }
  });
  std::thread performance([&] {
    int64_t request = 1;
    while (!stop.load()) {
      send->SetPerformanceRequest(request);
      request = request == 1 ? 2 : 1;
      std::this_thread::yield();
    }
  });
  for (int i = 0; i < 3000; ++i) {
    sim.Frame();
    if (i == 1500) {
      // A configuration change: the node re-initialises its analyses,
      // which reconfigure the detectors the encode thread is feeding.
      EncoderConfig top = send->cfg_enc_params[2];
      top.max_bitrate = 1800000;
      send->cfg_enc_params[2] = top;
    }
  }
  stop.store(true);
  encoder.join();
  performance.join();
  EXPECT_EQ(sim.result().frames, 3000);
  // The requests move the perf-active mask, never past the smallest layer.
  EXPECT_EQ(sim.result().frames_without_smallest, 0);
}

}  // namespace
}  // namespace simulcast_quality_sim
}  // namespace nbr
