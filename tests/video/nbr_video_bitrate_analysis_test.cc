#include "video/nbr_video_bitrate_analysis.h"

#include <memory>
#include <vector>

#include "base/rtc/clock.h"
#include "gtest/gtest.h"
#include "media_engine/config/vexortc_engine_configure.h"
#include "media_engine/context/nbr_global_context.h"
#include "media_engine/framework/nbr_message.h"
#include "media_engine/framework/nbr_message_filter.h"
#include "media_engine/framework/nbr_message_manager.h"
#include "media_engine/framework/nbr_pipeline.h"
#include "media_engine/video_frame/nbr_video_frame.h"
#include "tests/media_engine/log_capture.h"
#include "video/nbr_video_pre_analysis_node.h"

namespace nbr {
namespace nbr_video_bitrate_analysis_test {

constexpr int32_t kPipelineId = 11;

class MessageRecorder : public NBRMessageHandler {
 public:
  int32_t on_message(const NBRMessage& message) override {
    messages.push_back(message);
    return 0;
  }
  std::vector<NBRMessage> OfType(int32_t type) const {
    std::vector<NBRMessage> out;
    for (const NBRMessage& m : messages) {
      if (m.type() == type)
        out.push_back(m);
    }
    return out;
  }
  std::vector<NBRMessage> messages;
};

EncoderConfig Encode(int32_t w, int32_t h, int32_t bps, int32_t layer) {
  EncoderConfig c;
  c.width = w;
  c.height = h;
  c.max_bitrate = bps;
  c.frame_rate = 30;
  c.layer_id = layer;
  return c;
}

// A send pipeline of `layers` layers with a (not started) pre-analysis node
// and the analysis under test on a simulated clock.
struct Fixture {
  explicit Fixture(
      std::vector<EncoderConfig> encode = {Encode(1280, 720, 1500000, 0),
                                           Encode(640, 360, 600000, 1),
                                           Encode(320, 180, 200000, 2)})
      : clock(int64_t{5000} * 1000000), configs(std::move(encode)) {
    const int32_t n = static_cast<int32_t>(configs.size());
    context.add_video_send_pipeline(kPipelineId, n, n);
    description.pipeline_id = kPipelineId;
    description.pipeline_type = 7;
    pipeline = std::make_unique<NBRPipeline>(&registry, &context, "vpa",
                                             &manager, &description);
    auto made = std::make_unique<NBRVideoPreAnalysisNode>(
        nullptr, VideoPreAnalysisParams(), &clock);
    node = made.get();
    pipeline->add_node(std::move(made));
    manager.subscribe(&recorder, NBRMessageFilter(kVideoLayerParamsMessage));
    manager.subscribe(&recorder, NBRMessageFilter(kSimulcastFallbackMessage));
    NBRVideoSendSubpipelineContext* s = send();
    s->simulcast_stream_count = static_cast<uint32_t>(n);
    s->working_enc_params = configs;
    s->cfg_enc_params = configs;
    for (int32_t i = 0; i < n; ++i) {
      s->encode_engine_cfg_index_map.push_back(i);
      s->layer_configs.emplace_back();
    }
    settings().on_demand_enable = true;
    config().simulcast_analysis = true;  // Perf fallback.
    analysis = std::make_unique<NBRVideoBitrateAnalysis>(node, &clock);
  }
  ~Fixture() {
    manager.unsubscribe_all(&recorder);
    analysis.reset();
    pipeline.reset();
  }
  NBRVideoSendSubpipelineContext* send() {
    return context.find_video_send_subpipeline_context(kPipelineId);
  }
  NBRSubPipelineStatistics* stats() {
    return context.find_sub_pipeline_statistics(kPipelineId);
  }
  NBRVideoSettings& config() { return context.video_settings(); }
  NBRBitrateAnalysisSettings& settings() { return config().bitrate_analysis; }
  VideoSendLayerState& state(size_t i) { return send()->layer_configs[i]; }
  bool Init() { return analysis->Init(configs); }
  void Process(int32_t target_bps, int64_t advance_ms = 33) {
    clock.AdvanceTimeMilliseconds(advance_ms);
    send()->send_side_target.encoder_rate_bps.store(
        static_cast<uint32_t>(target_bps));
    auto frame = NBRVideoFrame::CreateI420(64, 36);
    EXPECT_TRUE(analysis->AnalyzeAndProcess(frame.get()));
  }

  rtc::SimulatedClock clock;
  std::vector<EncoderConfig> configs;
  NBRGlobalContext context{0};
  NBRMessageManager manager;
  NBRNodeFactoryRegistry registry;
  NBRPipelineDescription description;
  MessageRecorder recorder;
  std::unique_ptr<NBRPipeline> pipeline;
  NBRVideoPreAnalysisNode* node = nullptr;
  std::unique_ptr<NBRVideoBitrateAnalysis> analysis;
};

TEST(BitrateAnalysisTest, InitBuildsLayersAndPublishesNetworkLimits) {
  test::LogCapture logs(rtc::LS_INFO);
  Fixture f;
  f.send()->on_demand_streams = 0b011;
  ASSERT_TRUE(f.Init());
  const auto& layers = f.analysis->layer_bitrate_configs();
  ASSERT_EQ(layers.size(), 3u);
  // Derived minimums by pixel count: 0.45, 0.35 and 0.25 of the maximum.
  EXPECT_EQ(layers[0].min_bps, 675000);
  EXPECT_EQ(layers[1].min_bps, 210000);
  EXPECT_EQ(layers[2].min_bps, 50000);
  EXPECT_EQ(f.analysis->demand_mask(), 0b011u);
  EXPECT_EQ(f.analysis->layer_bits(), 0b011u);
  EXPECT_EQ(f.stats()->demand_mask, 0b011u);
  EXPECT_EQ(f.send()->max_enc_bps.load(), 2100000);
  EXPECT_EQ(f.send()->min_enc_bps.load(), 50000);
  EXPECT_EQ(f.send()->layer_bitrate_configs().size(), 3u);
  EXPECT_TRUE(
      logs.Contains("set min/max bitrate to network bitrate "
                    "allocator, content_type: 0, min_enc_bps: 50000, "
                    "max_enc_bps: 2100000"));
  EXPECT_TRUE(logs.Contains("pipeline id: 11, init on_demand_streams: 3"));
  EXPECT_TRUE(f.state(0).active);
  EXPECT_TRUE(f.state(1).active);
  EXPECT_FALSE(f.state(2).active);
  EXPECT_EQ(f.state(0).target_bitrate, 1500000);
  EXPECT_EQ(f.state(0).allocated_bitrate, 1500000);
  EXPECT_EQ(f.state(0).frame_rate, 30);
  EXPECT_EQ(f.state(1).width, 640);
  EXPECT_EQ(f.state(0).video_range, 1);
}

TEST(BitrateAnalysisTest, SingleStreamMinimumAndProfileFactor) {
  Fixture f({Encode(1280, 720, -1, 0)});
  f.settings().auto_bitrate = std::make_shared<
      const std::map<int32_t, std::vector<std::pair<int32_t, int32_t>>>>(
      std::map<int32_t, std::vector<std::pair<int32_t, int32_t>>>{
          {921600, {{30, 1000000}}}});
  f.settings().profile_factor_live = 2.5f;
  f.context.set_channel_profile(1, 1);
  ASSERT_TRUE(f.Init());
  const auto& layers = f.analysis->layer_bitrate_configs();
  ASSERT_EQ(layers.size(), 1u);
  // The table's 1000000 times the truncated factor 2.
  EXPECT_EQ(layers[0].max_bps, 2000000);
  EXPECT_EQ(layers[0].min_bps, 10000);
  ASSERT_FALSE(f.stats()->configured_bitrates.empty());
  EXPECT_EQ(f.stats()->configured_bitrates[0], 2000000);
  EXPECT_EQ(f.stats()->initial_bitrates[0], 2000000);
}

TEST(BitrateAnalysisTest, DemandedLayerWithoutMaximumBringsTheNextOne) {
  Fixture f({Encode(1280, 720, 1500000, 0), Encode(640, 360, 0, 1),
             Encode(320, 180, 200000, 2)});
  f.send()->on_demand_streams = 0b010;
  ASSERT_TRUE(f.Init());
  EXPECT_EQ(f.send()->max_enc_bps.load(), 200000);
}

TEST(BitrateAnalysisTest, DefaultDemandAndTheWaitPeriod) {
  {
    // No demand report: the configured default, cut to the present layers.
    Fixture f;
    f.settings().on_demand_default = 0b1001;
    ASSERT_TRUE(f.Init());
    EXPECT_EQ(f.analysis->demand_mask(), 0b001u);
  }
  {
    // Waiting for the first report with no default: every present layer.
    Fixture f;
    f.settings().demand_wait = true;
    ASSERT_TRUE(f.Init());
    EXPECT_EQ(f.analysis->demand_mask(), 0b111u);
    f.Process(3000000);
    EXPECT_TRUE(f.state(0).waiting);
    EXPECT_EQ(f.analysis->demand_mask(), 0b111u);
    // The report arrives: the wait ends and the demand takes over.
    f.send()->on_demand_streams = 0b100;
    f.Process(3000000);
    EXPECT_FALSE(f.state(0).waiting);
    EXPECT_EQ(f.analysis->demand_mask(), 0b100u);
    EXPECT_EQ(f.stats()->demand_mask, 0b100u);
  }
}

int32_t Field(const NBRMessage& m, int32_t id) {
  if (auto v = m.fields().get_int(id))
    return *v;
  if (auto v = m.fields().get_uint32(id))
    return static_cast<int32_t>(*v);
  return -12345;
}

TEST(BitrateAnalysisTest, LayerChangesSendParametersAndFallbackReports) {
  Fixture f;
  f.send()->on_demand_streams = 0b111;
  ASSERT_TRUE(f.Init());
  f.Process(3000000);
  // The first pass is a refresh tick: every layer's parameters.
  auto params = f.recorder.OfType(kVideoLayerParamsMessage);
  ASSERT_EQ(params.size(), 3u);
  for (int32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(Field(params[i], kLayerParamsFieldLayer), i);
    EXPECT_EQ(Field(params[i], kLayerParamsFieldPipeline), kPipelineId);
  }
  EXPECT_EQ(Field(params[0], kLayerParamsFieldTarget), 1500000);
  EXPECT_EQ(Field(params[0], kLayerParamsFieldMax), 1500000);
  EXPECT_EQ(Field(params[0], kLayerParamsFieldMin), 675000);
  EXPECT_EQ(f.state(1).allocated_bitrate, 600000);
  EXPECT_EQ(f.stats()->layer_bits, 0b111u);

  // No change and no tick: nothing.
  f.recorder.messages.clear();
  f.Process(3000000, 50);
  EXPECT_TRUE(f.recorder.messages.empty());

  // Layer 2 stops (demand): only its own parameters.
  f.send()->on_demand_streams = 0b011;
  f.Process(3000000, 50);
  params = f.recorder.OfType(kVideoLayerParamsMessage);
  ASSERT_EQ(params.size(), 1u);
  EXPECT_EQ(Field(params[0], kLayerParamsFieldLayer), 2);
  EXPECT_EQ(Field(params[0], kLayerParamsFieldTarget), 0);
  // A new demand is no fallback: reason 0 has no report code.
  EXPECT_TRUE(f.recorder.OfType(kSimulcastFallbackMessage).empty());

  // Layer 0 stops (perf): it and every later layer of the pass send.
  f.recorder.messages.clear();
  f.send()->perf_active_streams = 0b110;
  f.Process(3000000, 50);
  params = f.recorder.OfType(kVideoLayerParamsMessage);
  ASSERT_EQ(params.size(), 3u);
  EXPECT_EQ(Field(params[0], kLayerParamsFieldTarget), 0);
  auto reports = f.recorder.OfType(kSimulcastFallbackMessage);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(Field(reports[0], kFallbackFieldCode), 2);  // Perf fallback.
  EXPECT_EQ(Field(reports[0], kFallbackFieldMask), 0b010);
  EXPECT_EQ(Field(reports[0], kFallbackFieldWidth), 640);
  EXPECT_EQ(Field(reports[0], kFallbackFieldHeight), 360);
  EXPECT_FALSE(f.state(0).active);
  EXPECT_EQ(f.stats()->perf_active_streams, 0b110);
}

TEST(BitrateAnalysisTest, FourLayersWith1080TopSendMinusOneWhenStopped) {
  Fixture f({Encode(1920, 1080, 3000000, 0), Encode(1280, 720, 1500000, 1),
             Encode(640, 360, 600000, 2), Encode(320, 180, 200000, 3)});
  f.send()->on_demand_streams = 0b0111;
  ASSERT_TRUE(f.Init());
  f.Process(8000000);
  auto params = f.recorder.OfType(kVideoLayerParamsMessage);
  ASSERT_EQ(params.size(), 4u);
  EXPECT_EQ(Field(params[3], kLayerParamsFieldTarget), -1);
}

TEST(BitrateAnalysisTest, RcQualityModeFollowsTargetAndReceivers) {
  Fixture f({Encode(1280, 720, 1500000, 0)});
  auto entry = std::make_shared<RcQualityModeEntry>();
  entry->enable = true;
  entry->min_duration_ms = 1000;
  entry->min_switch_interval_ms = 10000;
  entry->threshold = 0.8f;
  f.settings().rc_quality_mode_vexovc1 = entry;
  f.send()->layer_codec_states[0].codec = {1, 1, 11, 11};  // VexoVC1, sw.
  f.send()->on_demand_streams = 0b1;
  ASSERT_TRUE(f.Init());
  ASSERT_TRUE(f.analysis->rc_quality_mode_on());
  int frames = 0;
  while (!f.state(0).rc_quality_mode && frames < 100) {
    f.Process(1500000);
    ++frames;
  }
  // 30 frames of the last second at the full configured bitrate.
  EXPECT_EQ(frames, 30);
  EXPECT_EQ(f.stats()->rc_quality_modes[0], 1);
  // Two receivers switch it off at once.
  f.send()->receiver_count = 2;
  f.Process(1500000);
  EXPECT_FALSE(f.state(0).rc_quality_mode);
  EXPECT_EQ(f.stats()->rc_quality_modes[0], 0);
}

TEST(BitrateAnalysisTest, InvalidRcQualityParametersTurnTheModeOff) {
  test::LogCapture logs(rtc::LS_WARNING);
  Fixture f({Encode(1280, 720, 1500000, 0)});
  auto entry = std::make_shared<RcQualityModeEntry>();
  entry->enable = true;
  entry->min_duration_ms = 50;
  entry->min_switch_interval_ms = 10000;
  entry->threshold = 0.8f;
  f.settings().rc_quality_mode_vexovc1 = entry;
  ASSERT_TRUE(f.Init());
  EXPECT_FALSE(f.analysis->rc_quality_mode_on());
  EXPECT_TRUE(logs.Contains("invalid RCQualityMode vpass parameters"));
}

TEST(BitrateAnalysisTest, MissingSendContextAnswersFalse) {
  test::LogCapture logs(rtc::LS_ERROR);
  rtc::SimulatedClock clock(1000000);
  NBRVideoBitrateAnalysis analysis(nullptr, &clock);
  EXPECT_FALSE(analysis.Init({Encode(640, 360, 600000, 0)}));
  EXPECT_TRUE(logs.Contains("bitrate analysis: no send context"));
  EXPECT_TRUE(analysis.AnalyzeAndProcess(nullptr));
}

TEST(BitrateAnalysisTest, MapEntriesOutsideTheirVectorsSkipTheLayer) {
  test::LogCapture logs(rtc::LS_WARNING);
  Fixture f;
  f.send()->on_demand_streams = 0b011;
  f.send()->encode_engine_cfg_index_map = {0, 7, 2};
  ASSERT_TRUE(f.Init());
  EXPECT_TRUE(logs.Contains("encode configuration of layer 1 is out of range"));
  // Layer 2 is not chosen, so its stale allocation entry stays outside the
  // allocation vector: the layer is skipped, the others are served.
  f.send()->layer_allocation_map = {0, 1, 9};
  f.Process(3000000);
  EXPECT_TRUE(logs.Contains("allocation of layer 2 is out of range"));
  EXPECT_EQ(f.send()->layer_allocation_map, (std::vector<int32_t>{0, 1, 9}));
  EXPECT_EQ(f.analysis->layer_bits(), 0b011u);
  EXPECT_EQ(f.state(1).allocated_bitrate, 600000);
}

TEST(BitrateAnalysisTest, CloudGameAndScreenCastStartAtTheMaximum) {
  for (bool cloud_game : {true, false}) {
    Fixture f;
    f.send()->on_demand_streams = 0b001;
    if (cloud_game)
      f.context.set_channel_profile(3, 1);
    else
      f.send()->screen_cast = true;
    ASSERT_TRUE(f.Init());
    EXPECT_EQ(f.send()->send_side_target.encoder_rate_bps.load(), 1500000u);
  }
  Fixture plain;
  plain.send()->on_demand_streams = 0b001;
  ASSERT_TRUE(plain.Init());
  EXPECT_EQ(plain.send()->send_side_target.encoder_rate_bps.load(), 0u);
}

TEST(BitrateAnalysisTest, ResolutionChangeRebuildsTheLayersWithTheRatio) {
  test::LogCapture logs(rtc::LS_INFO);
  Fixture f;
  f.send()->on_demand_streams = 0b111;
  auto params = std::make_shared<DynamicCodecParams>();
  params->enable = true;
  params->codec_priority_list = {
      {"no such codec", "kEncoderPresetFast", 0, 100000000}};
  f.settings().dynamic_codec_params = params;
  ASSERT_TRUE(f.Init());
  f.Process(3000000);
  EXPECT_TRUE(
      logs.Contains("encoder resolution changed,birates will be reset"));
  logs.Clear();
  f.Process(3000000);
  EXPECT_FALSE(logs.Contains("encoder resolution changed"));
  f.state(1).width = 480;
  f.state(1).height = 270;
  f.Process(3000000);
  EXPECT_TRUE(
      logs.Contains("encoder resolution changed,birates will be reset"));
  // No entry matches: the layers keep their bitrates.
  EXPECT_EQ(f.analysis->layer_bitrate_configs()[1].max_bps, 600000);
}

}  // namespace nbr_video_bitrate_analysis_test
}  // namespace nbr
