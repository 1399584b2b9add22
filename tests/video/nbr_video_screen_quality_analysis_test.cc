#include "video/nbr_video_screen_quality_analysis.h"

#include <atomic>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "gtest/gtest.h"
#include "tests/video/quality_analysis_fixture.h"

namespace nbr {
namespace nbr_video_screen_quality_analysis_test {

using quality_analysis_fixture::LayerConfig;
using quality_analysis_fixture::SendPipeline;

struct ScreenFixture : SendPipeline {
  explicit ScreenFixture(int32_t layer_count = 1) : SendPipeline(layer_count) {
    send()->content_type = 1;
    send()->internal_content_type = 1;
  }
  void Start(int32_t fps = 30, uint8_t engine = kVideoEngineUnset) {
    list = {LayerConfig(1920, 1080, 2000000, fps)};
    SetLayers(list);
    state().codec.engine = engine;
    analysis = std::make_unique<NBRVideoScreenQualityAnalysis>(node);
    ASSERT_TRUE(analysis->Init(list));
  }
  void Process() {
    auto frame = Frame(1920, 1080);
    ASSERT_TRUE(analysis->AnalyzeAndProcess(frame.get()));
  }
  // Process with a performance request taken this frame.
  void Request(int64_t request) {
    send()->SetPerformanceRequest(request);
    Process();
  }
  std::vector<EncoderConfig> list;
  std::unique_ptr<NBRVideoScreenQualityAnalysis> analysis;
};

TEST(NBRVideoScreenQualityAnalysisTest, QpTripleByEngine) {
  struct Case {
    const char* name;
    uint8_t engine;
    std::optional<int32_t> min, max, scc_min, scc_max, scc_default;
    int32_t want_min, want_max;
  } cases[] = {
      {"any engine", kVideoEngineUnset, {}, {}, {}, {}, {}, 24, 28},
      {"configured", kVideoEngineUnset, 20, 30, {}, {}, {}, 20, 30},
      {"engine 10", 10, {}, {}, {}, {}, {}, 28, 36},
      {"engine 11 own values",
       kVideoEngineVexovc1Enc,
       {},
       {},
       22,
       40,
       30,
       22,
       40},
      {"maximum below minimum", kVideoEngineUnset, 30, 20, {}, {}, {}, 30, 30},
  };
  for (const Case& c : cases) {
    ScreenFixture f;
    f.config().encoder_min_qp = c.min;
    f.config().encoder_max_qp = c.max;
    f.config().scc_min_qp = c.scc_min;
    f.config().scc_max_qp = c.scc_max;
    f.config().scc_default_qp = c.scc_default;
    f.Start(30, c.engine);
    EXPECT_FALSE(f.analysis->bitrate_adjuster_enabled()) << c.name;
    EXPECT_EQ(c.want_min, f.state().min_qp) << c.name;
    EXPECT_EQ(c.want_max, f.state().max_qp) << c.name;
  }
}

// The screen-content VexoVC1 encoder with "ScreenQuality" gets the bitrate
// adjuster and a single QP (minimum = maximum = default).
TEST(NBRVideoScreenQualityAnalysisTest, AdjusterPinsTheQp) {
  ScreenFixture f;
  f.config().ScreenQuality = true;
  f.config().SQMinFps = 0.5f;  // 1000 / 0.5 = 2000 ms
  f.config().SQProcessPeriodMs = 1000;
  f.Start(30, kVideoEngineVexovc1SccEnc);
  ASSERT_TRUE(f.analysis->bitrate_adjuster_enabled());
  EXPECT_EQ(26, f.state().min_qp);
  EXPECT_EQ(26, f.state().max_qp);
  EXPECT_EQ(2000, f.analysis->adjuster_params().update_period_ms);
  EXPECT_EQ(24, f.analysis->adjuster_params().min_qp);
  EXPECT_EQ(28, f.analysis->adjuster_params().max_qp);
  // Another engine: no adjuster.
  ScreenFixture g;
  g.config().ScreenQuality = true;
  g.Start(30, kVideoEngineVexovc1Enc);
  EXPECT_FALSE(g.analysis->bitrate_adjuster_enabled());
  EXPECT_EQ(24, g.state().min_qp);
  EXPECT_EQ(28, g.state().max_qp);
}

struct PerfFixture : ScreenFixture {
  PerfFixture() {
    config().ScreenPerf = true;
    config().perf_manager_enable = true;
  }
};

TEST(NBRVideoScreenQualityAnalysisTest, PerformanceUpOnlyAfterDown) {
  PerfFixture f;
  f.Start(30);
  f.Process();
  EXPECT_EQ(30, f.state().frame_rate);
  f.Request(2);
  EXPECT_EQ(30, f.state().frame_rate);
  EXPECT_FALSE(f.analysis->performance_degraded());
  EXPECT_EQ(0, f.send()->TakePerformanceRequest());

  f.Request(1);
  EXPECT_EQ(24, f.state().frame_rate);
  EXPECT_TRUE(f.analysis->performance_degraded());
  EXPECT_EQ(24, f.send()->perf_max_framerates[0]);
  {
    std::lock_guard<std::mutex> lock(f.stats()->text_mutex);
    EXPECT_EQ(0u, f.stats()->last_adaption_text.find("simulcast,down,0*0*24,"))
        << f.stats()->last_adaption_text;
  }
  f.Request(1);
  EXPECT_EQ(19, f.state().frame_rate);  // floor(0.8 x 24)
  f.Request(2);
  EXPECT_EQ(24, f.state().frame_rate);  // ceil(19 / 0.8)
  EXPECT_TRUE(f.analysis->performance_degraded());
  f.Request(2);
  EXPECT_EQ(30, f.state().frame_rate);
  EXPECT_FALSE(f.analysis->performance_degraded());
  EXPECT_EQ(std::numeric_limits<int32_t>::max(),
            f.send()->perf_max_framerates[0]);
}

// The frame rate never goes below 2, and a frame rate of 2 is not lowered.
TEST(NBRVideoScreenQualityAnalysisTest, FloorOfTwo) {
  PerfFixture f;
  f.Start(3);
  f.Process();
  ASSERT_EQ(3, f.state().frame_rate);
  f.Request(1);  // floor(0.8 x 3) = 2
  EXPECT_EQ(2, f.state().frame_rate);
  f.Request(1);  // 2 is not above 2: no step
  EXPECT_EQ(2, f.state().frame_rate);
  f.config().framerate_factor = 0.4f;
  f.state().frame_rate = 3;
  f.Request(1);  // floor(0.4 x 3) = 1, raised to 2
  EXPECT_EQ(2, f.state().frame_rate);
  EXPECT_EQ(2, f.analysis->perf_max_framerate());
}

TEST(NBRVideoScreenQualityAnalysisTest, ScreenPerfOffIgnoresRequests) {
  ScreenFixture f;
  f.config().perf_manager_enable = true;
  f.Start(30);
  f.Request(1);
  EXPECT_EQ(30, f.state().frame_rate);
  // Not taken: the request waits for whoever acts on it.
  EXPECT_EQ(1, f.send()->TakePerformanceRequest());
}

// The scaler's verdicts move the bitrate cap: down while the QP stays
// high, up again only after a down.
TEST(NBRVideoScreenQualityAnalysisTest, QpVerdictsMoveTheFramerate) {
  ScreenFixture f;
  f.config().screen_quality_scaler.enable = 1;
  f.Start(30);
  ASSERT_TRUE(f.analysis->scaler_enabled());
  EXPECT_TRUE(f.state().scaler_enabled);
  NBRQualityScaler& scaler = f.send()->quality_scalers[0];
  EXPECT_EQ(25, scaler.settings().low_qp_threshold);
  EXPECT_EQ(27, scaler.settings().high_qp_threshold);
  auto run = [&](int32_t qp, int frames) {
    for (int i = 0; i < frames; ++i) {
      EncodeFrameResult result;
      result.qp = qp;
      result.timestamp_us = f.clock.TimeInMicroseconds();
      scaler.ReportFrame(result, f.clock.TimeInMilliseconds());
      f.Process();
      f.clock.AdvanceTimeMilliseconds(33);
    }
  };
  run(20, 150);  // Low QP before any down: nothing.
  EXPECT_EQ(30, f.state().frame_rate);
  EXPECT_FALSE(f.analysis->qp_degraded());
  run(40, 150);
  EXPECT_TRUE(f.analysis->qp_degraded());
  EXPECT_LT(f.state().frame_rate, 30);
  EXPECT_GT(f.state().frame_rate, 5);
  run(20, 600);
  EXPECT_EQ(30, f.state().frame_rate);
  EXPECT_FALSE(f.analysis->qp_degraded());
}

TEST(NBRVideoScreenQualityAnalysisTest, WrongScalerThresholdsDisableIt) {
  ScreenFixture f;
  f.config().screen_quality_scaler.enable = 1;
  f.config().screen_quality_scaler.qp_low = 30;
  f.config().screen_quality_scaler.qp_high = 30;
  f.config().screen_quality_scaler.min_fps = 1;
  f.Start(30);
  EXPECT_FALSE(f.analysis->scaler_enabled());
  EXPECT_FALSE(f.state().scaler_enabled);
  EXPECT_EQ(2, f.analysis->scaler_min_framerate());
}

// With a 1 Mbit/s target and the overuse ratio 0.5 the adjuster lowers the
// QP only below 666667 bit/s; above 1.5 Mbit/s it raises it and limits the
// frame rate to the mid frame rate.
TEST(NBRVideoScreenQualityAnalysisTest, AdjusterFollowsTheEncodedBitrate) {
  struct Case {
    int32_t encoded_bps;
    int32_t qp;
    int32_t fps;
  } cases[] = {{600000, 24, 30}, {750000, 26, 30}, {1600000, 28, 5}};
  for (const Case& c : cases) {
    ScreenFixture f;
    f.config().ScreenQuality = true;
    f.Start(30, kVideoEngineVexovc1SccEnc);
    f.state().target_bitrate = 1000000;
    for (int i = 0; i < 30 * 12; ++i) {
      const int64_t now = f.clock.TimeInMilliseconds();
      f.stats()->encode_frame_rate->UpdateAt(1, now);
      f.stats()->encoded_bit_rate->UpdateAt(c.encoded_bps / 30, now);
      f.Process();
      f.clock.AdvanceTimeMilliseconds(33);
    }
    EXPECT_EQ(c.qp, f.state().min_qp) << c.encoded_bps;
    EXPECT_EQ(c.qp, f.state().max_qp) << c.encoded_bps;
    EXPECT_EQ(c.fps, f.state().frame_rate) << c.encoded_bps;
  }
}

TEST(NBRVideoScreenQualityAnalysisTest, OnDemandPicksTheWantedLayer) {
  ScreenFixture f(2);
  const std::vector<EncoderConfig> list = {LayerConfig(1920, 1080, 2000000, 15),
                                           LayerConfig(1280, 720, 800000, 5)};
  f.SetLayers(list);
  NBRVideoScreenQualityAnalysis analysis(f.node);
  ASSERT_TRUE(analysis.Init(list));
  EXPECT_EQ(15, analysis.max_framerate());
  auto frame = f.Frame(1920, 1080);
  f.send()->on_demand_streams.store(-1);
  ASSERT_TRUE(analysis.AnalyzeAndProcess(frame.get()));
  EXPECT_EQ(15, analysis.max_framerate());
  f.send()->on_demand_streams.store(0x2);
  ASSERT_TRUE(analysis.AnalyzeAndProcess(frame.get()));
  EXPECT_EQ(5, analysis.max_framerate());
  EXPECT_EQ(5, f.state().frame_rate);
  EXPECT_EQ(5, analysis.last_requested_framerate());
  // The same mask again changes nothing.
  f.state().frame_rate = 9;
  ASSERT_TRUE(analysis.AnalyzeAndProcess(frame.get()));
  EXPECT_EQ(5, f.state().frame_rate);
}

// The encode thread feeds the scaler, the detector and the statistics'
// rates and counters while the analysis reads them, reinitialises and takes
// performance requests written by another thread. Run under ThreadSanitizer.
TEST(NBRVideoScreenQualityAnalysisTest,
     EncodeAndPerformanceThreadsRunAlongside) {
  PerfFixture f;
  f.config().ScreenQuality = true;
  f.config().screen_quality_scaler.enable = 1;
  f.Start(30, kVideoEngineVexovc1SccEnc);
  f.state().target_bitrate = 1000000;
  std::atomic<bool> stop{false};
  NBRVideoSendSubpipelineContext* send = f.send();
  NBRSubPipelineStatistics* stats = f.stats();
  std::thread encoder([&] {
    int64_t t_ms = 0;
    while (!stop.load()) {
      EncodeFrameResult result;
      result.timestamp_us = t_ms * 1000;
      result.encode_duration_ms = 10;
      result.qp = 30;
      send->overuse_detectors[0].FrameCaptured(t_ms * 1000);
      send->overuse_detectors[0].FrameEncoded(result);
      send->quality_scalers[0].ReportFrame(result, t_ms);
      stats->encode_frame_rate->UpdateAt(1, t_ms);
      stats->encoded_bit_rate->UpdateAt(30000, t_ms);
      stats->dropped_frames[1].fetch_add(1);
      t_ms += 33;
    }
  });
  std::thread manager([&] {
    while (!stop.load()) {
      send->SetPerformanceRequest(1);
      std::this_thread::yield();
      send->SetPerformanceRequest(2);
    }
  });
  for (int i = 0; i < 300; ++i) {
    if (i % 100 == 0) {
      ASSERT_TRUE(f.analysis->Init(f.list));
    }
    f.Process();
    f.clock.AdvanceTimeMilliseconds(33);
  }
  stop.store(true);
  encoder.join();
  manager.join();
  EXPECT_GE(f.state().frame_rate, 2);
}

}  // namespace nbr_video_screen_quality_analysis_test
}  // namespace nbr
