#include "video/nbr_video_quality_analysis.h"

#include <atomic>
#include <memory>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "gtest/gtest.h"
#include "media_engine/framework/nbr_buffer.h"
#include "tests/video/quality_analysis_fixture.h"

namespace nbr {
namespace nbr_video_quality_analysis_test {

using quality_analysis_fixture::LayerConfig;
using quality_analysis_fixture::SendPipeline;

struct QualityFixture : SendPipeline {
  explicit QualityFixture(int32_t layer_count = 1)
      : SendPipeline(layer_count) {}
  // Layers of 1280 x 720 (and 640 x 360) at `fps`.
  void Start(int32_t fps = 30, size_t layers = 1) {
    std::vector<EncoderConfig> list = {LayerConfig(1280, 720, 2000000, fps)};
    if (layers > 1)
      list.push_back(LayerConfig(640, 360, 500000, fps));
    SetLayers(list);
    analysis = std::make_unique<NBRVideoQualityAnalysis>(node);
    ASSERT_TRUE(analysis->Init(list));
  }
  bool Process() {
    auto frame = Frame(1280, 720);
    return analysis->AnalyzeAndProcess(frame.get());
  }
  std::unique_ptr<NBRVideoQualityAnalysis> analysis;
};

TEST(NBRVideoQualityAnalysisTest, ModeTable) {
  struct Case {
    const char* name;
    size_t layers;
    int32_t content_type;
    bool enable_adapt;
    std::optional<int32_t> configured;
    int32_t quality_off;
    int32_t mode;
  } cases[] = {
      {"camera, one layer", 1, 0, false, std::nullopt, 0, 0},
      {"camera, two layers", 2, 0, false, std::nullopt, 0, 4},
      {"camera, two layers, configured clear", 2, 0, false, 1, 0, 4},
      {"screen, two layers", 2, 1, false, std::nullopt, 0, 0},
      {"low-bitrate rule on", 1, 0, true, std::nullopt, 0, 4},
      {"configured clear", 1, 0, false, 1, 0, 1},
      {"configured smooth", 1, 0, false, 2, 0, 2},
      {"quality off", 1, 0, false, std::nullopt, 1, 4},
      {"quality off, configured mode replaces it", 1, 0, false, 2, 1, 2},
  };
  for (const Case& c : cases) {
    QualityFixture f(2);
    f.send()->content_type = c.content_type;
    f.config().enable_adapt = c.enable_adapt;
    QualityModeConfig quality;
    quality.mode = c.configured;
    if (c.content_type == 1)
      f.config().ScreenVideoQuality = quality;
    else
      f.config().VideoQuality = quality;
    std::vector<EncoderConfig> list = {LayerConfig(1280, 720, 2000000, 30)};
    if (c.layers > 1)
      list.push_back(LayerConfig(640, 360, 500000, 30));
    list[0].quality_off = c.quality_off;
    f.SetLayers(list);
    NBRVideoQualityAnalysis analysis(f.node);
    ASSERT_TRUE(analysis.Init(list)) << c.name;
    EXPECT_EQ(c.mode, analysis.mode_of_layer(0)) << c.name;
    ASSERT_NE(nullptr, analysis.controller(0)) << c.name;
    EXPECT_EQ(c.mode, analysis.controller(0)->mode()) << c.name;
  }
  EXPECT_STREQ("maintain_resolution", QualityModeName(1));
  EXPECT_STREQ("disabled", QualityModeName(3));
}

TEST(NBRVideoQualityAnalysisTest, QpRangesAndScalerThresholdsFallBack) {
  struct Case {
    const char* name;
    std::optional<int32_t> config_min, config_max;
    std::optional<int32_t> pref_min, pref_max;
    std::optional<int32_t> scaler_min, scaler_max;
    int32_t min_qp, max_qp, low, high;
  } cases[] = {
      {"layer defaults", {}, {}, {}, {}, {}, {}, 21, 36, 22, 35},
      {"configuration overrides", 18, 40, {}, {}, {}, {}, 18, 40, 19, 39},
      {"preference overrides", 18, 40, 25, 45, {}, {}, 25, 45, 26, 44},
      {"preference max below min", {}, {}, 30, 25, {}, {}, 21, 36, 22, 35},
      {"scaler thresholds", {}, {}, {}, {}, 25, 33, 21, 36, 25, 33},
      {"scaler 40 over 30", {}, {}, {}, {}, 40, 30, 21, 36, 22, 35},
  };
  for (const Case& c : cases) {
    QualityFixture f;
    f.config().encoder_min_qp = c.config_min;
    f.config().encoder_max_qp = c.config_max;
    QualityModeConfig quality;
    quality.balance.min_qp = c.pref_min;
    quality.balance.max_qp = c.pref_max;
    quality.balance.scaler_min_qp = c.scaler_min;
    quality.balance.scaler_max_qp = c.scaler_max;
    f.config().VideoQuality = quality;
    f.Start();
    EXPECT_EQ(c.min_qp, f.state().min_qp) << c.name;
    EXPECT_EQ(c.max_qp, f.state().max_qp) << c.name;
    const QualityScalerSettings settings =
        f.send()->quality_scalers[0].settings();
    EXPECT_EQ(c.low, settings.low_qp_threshold) << c.name;
    EXPECT_EQ(c.high, settings.high_qp_threshold) << c.name;
    EXPECT_TRUE(f.send()->quality_scalers[0].enabled()) << c.name;
    EXPECT_EQ(3000, settings.max_bitrate_kbps);
    EXPECT_EQ(0, settings.qp_smoother_low_tau_ms);
    EXPECT_EQ(150, settings.frame_drop_window);
  }
}

// Screen content takes the built-in balance content table and the scaler
// thresholds 27 and 36 where its configuration leaves them unset.
TEST(NBRVideoQualityAnalysisTest, ScreenBalanceFallbacks) {
  QualityFixture f;
  f.send()->content_type = 1;
  f.Start(15);
  const QualityModePreference& balance = f.analysis->quality_config().balance;
  ASSERT_TRUE(balance.content_table.has_value());
  ASSERT_EQ(5u, balance.content_table->size());
  EXPECT_EQ(8294400u, balance.content_table->front().key);
  EXPECT_EQ(409920u, balance.content_table->back().key);
  EXPECT_EQ(1, balance.content_table->back().first);
  const QualityScalerSettings settings =
      f.send()->quality_scalers[0].settings();
  EXPECT_EQ(27, settings.low_qp_threshold);
  EXPECT_EQ(36, settings.high_qp_threshold);
  ASSERT_NE(nullptr, f.analysis->balance_adapter());
}

// The performance manager's requests lower the wanted frame rate by the
// factor and raise it by ceil(fps / factor), capped at the layer's maximum.
TEST(NBRVideoQualityAnalysisTest, FramerateFollowsPerformanceRequests) {
  struct Case {
    int32_t max_fps;
    int32_t start_fps;
    int64_t request;
    int32_t wanted;
  } cases[] = {
      {30, 30, 1, 24},  // 30 x 0.8
      {30, 24, 2, 30},  // ceil(24 / 0.8)
      {25, 24, 2, 25},  // capped at the layer's maximum
      {30, 5, 1, 4},    // 5 x 0.8 = 4
      {30, 4, 1, 120},  // not below the minimum frame rate: no change
  };
  for (const Case& c : cases) {
    QualityFixture f;
    f.config().perf_manager_enable = true;
    f.Start(c.max_fps);
    f.state().frame_rate = c.start_fps;
    f.send()->SetPerformanceRequest(c.request);
    ASSERT_TRUE(f.Process());
    EXPECT_EQ(c.wanted, f.analysis->wanted_framerate(0))
        << c.start_fps << " request " << c.request;
    // Taken and cleared.
    EXPECT_EQ(0, f.send()->TakePerformanceRequest());
  }
}

TEST(NBRVideoQualityAnalysisTest, FramerateAdaptsFromTheInputRate) {
  QualityFixture f;
  f.config().perf_manager_enable = true;
  f.Start(30);
  // 20 frames a second arrive although the layer runs at 30.
  for (int i = 0; i < 40; ++i) {
    f.stats()->input_rates[0]->UpdateAt(1, f.clock.TimeInMilliseconds());
    f.clock.AdvanceTimeMilliseconds(50);
  }
  const int32_t input_fps = static_cast<int32_t>(
      f.stats()->input_rates[0]->RateAt(2000, f.clock.TimeInMilliseconds()));
  ASSERT_GE(input_fps, 18);
  ASSERT_LE(input_fps, 21);
  f.send()->SetPerformanceRequest(1);
  ASSERT_TRUE(f.Process());
  EXPECT_EQ(static_cast<int32_t>(input_fps * 0.8f),
            f.analysis->wanted_framerate(0));
}

// A request the performance manager writes while a frame is analysed is
// not lost: the clear only takes away the request the frame took.
class RacingAnalysis : public NBRVideoQualityAnalysis {
 public:
  RacingAnalysis(NBRVideoPreAnalysisNode* node,
                 NBRVideoSendSubpipelineContext* send)
      : NBRVideoQualityAnalysis(node), send_(send) {}
  std::pair<int32_t, int32_t> CheckPerformance(size_t layer) override {
    std::pair<int32_t, int32_t> verdict =
        NBRVideoQualityAnalysis::CheckPerformance(layer);
    verdicts.push_back(verdict);
    if (write_next != 0) {
      send_->SetPerformanceRequest(write_next);
      write_next = 0;
    }
    return verdict;
  }
  int64_t write_next = 0;
  std::vector<std::pair<int32_t, int32_t>> verdicts;

 private:
  NBRVideoSendSubpipelineContext* send_;
};

TEST(NBRVideoQualityAnalysisTest, RequestWrittenDuringAFrameIsKept) {
  QualityFixture f(2);
  f.config().perf_manager_enable = true;
  f.send()->content_type = 1;  // Two screen layers stay in balance mode.
  const std::vector<EncoderConfig> list = {LayerConfig(1280, 720, 2000000, 30),
                                           LayerConfig(640, 360, 500000, 30)};
  f.SetLayers(list);
  RacingAnalysis analysis(f.node, f.send());
  ASSERT_TRUE(analysis.Init(list));
  f.send()->SetPerformanceRequest(1);
  analysis.write_next = 2;
  auto frame = f.Frame(1280, 720);
  ASSERT_TRUE(analysis.AnalyzeAndProcess(frame.get()));
  // Both layers saw the request taken at the start of the frame.
  ASSERT_EQ(2u, analysis.verdicts.size());
  EXPECT_EQ(1, analysis.verdicts[0].first);
  EXPECT_EQ(3, analysis.verdicts[0].second);
  EXPECT_EQ(1, analysis.verdicts[1].first);
  EXPECT_EQ(2, f.send()->TakePerformanceRequest());
  // The next frame takes the newer request and clears it.
  analysis.verdicts.clear();
  frame = f.Frame(1280, 720);
  ASSERT_TRUE(analysis.AnalyzeAndProcess(frame.get()));
  EXPECT_EQ(2, analysis.verdicts[0].first);
  EXPECT_EQ(0, f.send()->TakePerformanceRequest());
}

TEST(NBRVideoQualityAnalysisTest, DetectorDecidesWithoutThePerformanceManager) {
  QualityFixture f;
  f.Start(30);
  // A request is ignored (and cleared) while the detectors decide.
  f.send()->SetPerformanceRequest(1);
  ASSERT_TRUE(f.Process());
  EXPECT_EQ(120, f.analysis->wanted_framerate(0));
  EXPECT_EQ(0, f.send()->TakePerformanceRequest());
  EXPECT_TRUE(f.send()->overuse_detectors[0].enabled());
  EXPECT_EQ(30, f.send()->overuse_detectors[0].target_framerate());
}

TEST(NBRVideoQualityAnalysisTest, NonVideoBufferGivesFalse) {
  QualityFixture f;
  f.config().perf_manager_enable = true;
  f.Start(30);
  f.send()->SetPerformanceRequest(1);
  std::unique_ptr<NBRBuffer> audio = NBRBuffer::Create(kRawAudio);
  EXPECT_FALSE(f.analysis->AnalyzeAndProcess(audio.get()));
  EXPECT_FALSE(f.analysis->AnalyzeAndProcess(nullptr));
  // Nothing was taken.
  EXPECT_EQ(1, f.send()->TakePerformanceRequest());
  EXPECT_EQ(120, f.analysis->wanted_framerate(0));
}

struct LowBitrateFixture : QualityFixture {
  LowBitrateFixture() {
    NBRVideoSettings& c = config();
    c.enable_adapt = 1;
    c.low_bitrate = 300;
    c.origin_width = 1280;
    c.origin_height = 720;
    c.enc_width = 640;
    c.enc_height = 360;
    c.time_span = 2000;
    Start(15);
  }
  // One frame `ms` after the previous one at `kbps`.
  const NBRRawVideoInfo& FrameAfter(int64_t ms, int32_t kbps) {
    clock.AdvanceTimeMilliseconds(ms);
    state().target_bitrate = kbps * 1000;
    last = Frame(1280, 720);
    EXPECT_TRUE(analysis->AnalyzeAndProcess(last.get()));
    return *last->raw_video_info();
  }
  std::unique_ptr<NBRVideoFrame> last;
};

TEST(NBRVideoQualityAnalysisTest, LowBitrateLastingTheSpanSwitchesSize) {
  LowBitrateFixture f;
  f.FrameAfter(0, 200);
  f.FrameAfter(1999, 200);
  EXPECT_EQ(NBRVideoQualityAnalysis::kLowRuleStart,
            f.analysis->low_bitrate_state());
  EXPECT_EQ(1280, f.state().width);
  const NBRRawVideoInfo& info = f.FrameAfter(1, 200);  // Exactly 2000 ms.
  EXPECT_EQ(NBRVideoQualityAnalysis::kLowRuleLow,
            f.analysis->low_bitrate_state());
  EXPECT_EQ(640, f.state().width);
  EXPECT_EQ(360, f.state().height);
  EXPECT_TRUE(info.low_resolution);
  EXPECT_EQ(1280, info.low_bitrate_width);
  EXPECT_EQ(720, info.low_bitrate_height);
  EXPECT_EQ(2u, f.stats()->degradation_state.load() % 10);

  // High for the span again: back to the configured size.
  f.FrameAfter(100, 800);
  f.FrameAfter(1000, 800);
  EXPECT_EQ(640, f.state().width);
  const NBRRawVideoInfo& back = f.FrameAfter(1000, 800);
  EXPECT_EQ(NBRVideoQualityAnalysis::kLowRuleHigh,
            f.analysis->low_bitrate_state());
  EXPECT_EQ(1280, f.state().width);
  EXPECT_EQ(720, f.state().height);
  EXPECT_FALSE(back.low_resolution);
  EXPECT_EQ(0u, f.stats()->degradation_state.load() % 10);

  // A new low phase is timed from its own start.
  f.FrameAfter(10, 200);
  EXPECT_EQ(NBRVideoQualityAnalysis::kLowRuleHigh,
            f.analysis->low_bitrate_state());
  EXPECT_EQ(1280, f.state().width);
}

TEST(NBRVideoQualityAnalysisTest, OneHighSampleRestartsTheLowPhase) {
  LowBitrateFixture f;
  f.FrameAfter(0, 200);
  f.FrameAfter(1500, 200);
  f.FrameAfter(100, 301);  // Above "low_bitrate" once.
  f.FrameAfter(100, 300);  // At the threshold counts as low.
  f.FrameAfter(1900, 300);
  EXPECT_EQ(NBRVideoQualityAnalysis::kLowRuleStart,
            f.analysis->low_bitrate_state());
  f.FrameAfter(100, 300);
  EXPECT_EQ(NBRVideoQualityAnalysis::kLowRuleLow,
            f.analysis->low_bitrate_state());
}

// Balance mode steps the size down from the bitrate table once the 3 s
// average target falls below the rows' midpoint, and writes it into the
// layer state.
TEST(NBRVideoQualityAnalysisTest, LowTargetStepsTheLayerStateDown) {
  QualityFixture f;
  f.Start(15);
  f.state().target_bitrate = 2000000;
  for (int i = 0; i < 30; ++i) {
    ASSERT_TRUE(f.Process());
    f.clock.AdvanceTimeMilliseconds(66);
  }
  EXPECT_EQ(1280, f.state().width);
  f.state().target_bitrate = 300000;
  for (int i = 0; i < 75; ++i) {
    ASSERT_TRUE(f.Process());
    f.clock.AdvanceTimeMilliseconds(66);
  }
  EXPECT_LT(f.state().width, 1280);
  EXPECT_LT(f.state().height, 720);
  // The aspect is kept.
  EXPECT_NEAR(16.0 / 9.0,
              static_cast<double>(f.state().width) / f.state().height, 0.05);
}

// With a per-codec QP table configured, a new encoder size rebuilds the
// controllers.
TEST(NBRVideoQualityAnalysisTest, SizeChangeResetsControllersWithQpTable) {
  QualityFixture f;
  f.config().has_codec_resolution_qp = true;
  f.Start(15);
  f.state().target_bitrate = 2000000;
  ASSERT_TRUE(f.Process());
  // A reset writes the encoder QP range into the state again.
  f.state().min_qp = 99;
  ASSERT_TRUE(f.Process());
  EXPECT_EQ(99, f.state().min_qp);
  f.state().width = 640;
  f.state().height = 360;
  ASSERT_TRUE(f.Process());
  EXPECT_EQ(21, f.state().min_qp);
  // Without the table a size change keeps the controllers.
  QualityFixture g;
  g.Start(15);
  g.state().target_bitrate = 2000000;
  ASSERT_TRUE(g.Process());
  g.state().min_qp = 99;
  g.state().width = 640;
  g.state().height = 360;
  ASSERT_TRUE(g.Process());
  EXPECT_EQ(99, g.state().min_qp);
}

// Encode threads feed the layer's detector and scaler and the performance
// manager writes requests while the analysis checks, reconfigures (Init)
// and takes requests on the node's thread. Run under ThreadSanitizer.
TEST(NBRVideoQualityAnalysisTest, EncodeAndPerformanceThreadsRunAlongside) {
  QualityFixture f;
  f.config().has_codec_resolution_qp = true;
  f.Start(30);
  std::atomic<bool> stop{false};
  NBRVideoSendSubpipelineContext* send = f.send();
  std::thread encoder([&] {
    int64_t t_us = 0;
    int i = 0;
    while (!stop.load()) {
      EncodeFrameResult result;
      result.timestamp_us = t_us;
      result.encode_duration_ms = 20 + i % 7;
      result.qp = 25 + i % 9;
      result.width = 1280;
      result.height = 720;
      send->overuse_detectors[0].FrameCaptured(t_us);
      send->overuse_detectors[0].FrameEncoded(result);
      send->quality_scalers[0].ReportFrame(result, t_us / 1000);
      send->encode_results[0].Push(result);
      t_us += 33000;
      ++i;
    }
  });
  std::thread manager([&] {
    int64_t request = 1;
    while (!stop.load()) {
      send->SetPerformanceRequest(request);
      request = request == 1 ? 2 : 1;
      std::this_thread::yield();
    }
  });
  const std::vector<EncoderConfig> list = f.send()->working_enc_params;
  for (int i = 0; i < 400; ++i) {
    if (i % 50 == 0) {
      ASSERT_TRUE(f.analysis->Init(list));
    }
    if (i % 3 == 0)
      f.state().width = i % 2 ? 1280 : 640;  // Resets the controllers.
    ASSERT_TRUE(f.Process());
    f.analysis->CheckOveruse(0, f.clock.TimeInMilliseconds());
    f.clock.AdvanceTimeMilliseconds(33);
  }
  stop.store(true);
  encoder.join();
  manager.join();
}

}  // namespace nbr_video_quality_analysis_test
}  // namespace nbr
