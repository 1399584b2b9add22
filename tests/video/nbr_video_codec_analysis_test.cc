#include "video/nbr_video_codec_analysis.h"

#include <memory>
#include <string>
#include <vector>

#include "base/rtc/clock.h"
#include "gtest/gtest.h"
#include "media_engine/context/nbr_global_context.h"
#include "media_engine/framework/nbr_message_manager.h"
#include "media_engine/framework/nbr_pipeline.h"
#include "video/encoder/nbr_video_encoder_capabilities.h"
#include "video/nbr_video_pre_analysis_node.h"

namespace nbr {
namespace nbr_video_codec_analysis_test {

constexpr int32_t kPipeline = 21;
const VideoCodecConfig kOpenH264 = MakeVideoCodecConfig(0, 1, 2, 2);
const VideoCodecConfig kX264 = MakeVideoCodecConfig(0, 1, 2, 3);
const VideoCodecConfig kVc1Sw = MakeVideoCodecConfig(1, 1, 11, 11);

EncoderChoice Choice(const VideoCodecConfig& config, int32_t preset) {
  return EncoderChoice{config, preset};
}

EncoderCapabilityMap SoftwareCapabilities() {
  EncoderCapabilityMap caps;
  caps[kOpenH264].presets = {0, 1};
  caps[kOpenH264].max_temporal_layers = 4;
  caps[kX264].presets = {0, 1};
  caps[kX264].roi = true;
  return caps;
}

// A send pipeline with one pre-analysis node that owns nothing; the codec
// analysis under test is made on the side with that node as its owner.
struct CodecFixture {
  explicit CodecFixture(int32_t layers = 1,
                        std::vector<VideoCodecConfig> supported = {kOpenH264,
                                                                   kVc1Sw})
      : factory(std::move(supported), SoftwareCapabilities()),
        clock(int64_t{1000} * 1000000) {
    context.add_video_send_pipeline(kPipeline, layers, layers);
    description.pipeline_id = kPipeline;
    description.pipeline_type = 7;
    pipeline = std::make_unique<NBRPipeline>(&registry, &context, "vpa",
                                             &manager, &description);
    auto made = std::make_unique<NBRVideoPreAnalysisNode>(
        nullptr, VideoPreAnalysisParams(), &clock);
    node = made.get();
    pipeline->add_node(std::move(made));
    for (int32_t i = 0; i < layers; ++i) {
      send()->encode_engine_cfg_index_map.push_back(i);
      send()->layer_configs.push_back(EncodeLayerConfig{1280, 720, 30});
      EncoderConfig config;
      config.width = 1280;
      config.height = 720;
      config.frame_rate = 30;
      send()->working_enc_params.push_back(config);
    }
    analysis =
        std::make_unique<NBRVideoCodecAnalysis>(node, VideoPreAnalysisParams());
  }
  ~CodecFixture() {
    analysis.reset();
    pipeline.reset();
  }
  NBRVideoSendSubpipelineContext* send() {
    return context.find_video_send_subpipeline_context(kPipeline);
  }
  NBRSubPipelineStatistics* stats() {
    return context.find_sub_pipeline_statistics(kPipeline);
  }
  NBRVideoSettings& config() { return context.video_settings(); }
  void SetSize(int32_t w, int32_t h, size_t layer = 0) {
    send()->working_enc_params[layer].width = w;
    send()->working_enc_params[layer].height = h;
    send()->layer_configs[layer].width = w;
    send()->layer_configs[layer].height = h;
  }
  const VideoLayerCodecState& state(size_t layer = 0) {
    return send()->layer_codec_states[layer];
  }
  // Init and a first selection, as the node does when it starts playing.
  void Start() {
    ASSERT_TRUE(analysis->Init({}));
    ASSERT_TRUE(analysis->ReAnalysis());
  }

  ScopedEncoderFactoryOverride factory;
  rtc::SimulatedClock clock;
  NBRGlobalContext context{0};
  NBRMessageManager manager;
  NBRNodeFactoryRegistry registry;
  NBRPipelineDescription description;
  std::unique_ptr<NBRPipeline> pipeline;
  NBRVideoPreAnalysisNode* node = nullptr;
  std::unique_ptr<NBRVideoCodecAnalysis> analysis;
};

TEST(NBRVideoCodecAnalysisTest, InitWithoutSendContextAnswersFalse) {
  NBRVideoCodecAnalysis orphan(nullptr, VideoPreAnalysisParams());
  EXPECT_FALSE(orphan.Init({}));
  EXPECT_TRUE(orphan.AnalyzeAndProcess(nullptr));
  EXPECT_TRUE(orphan.ReAnalysis());
  EXPECT_EQ(0u, orphan.LayerCount());
}

TEST(NBRVideoCodecAnalysisTest, InitWritesTheInitialChoiceAndTuning) {
  CodecFixture f(2);
  f.config().codec_selection.tuning_flag = 1;
  f.config().codec_selection.tuning_threshold = 41;
  ASSERT_TRUE(f.analysis->Init({}));
  EXPECT_EQ(2u, f.analysis->LayerCount());
  ASSERT_EQ(2u, f.send()->layer_codec_states.size());
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(MakeVideoCodecConfig(0, 1, 5, 2), f.state(i).codec);
    EXPECT_EQ(kEncoderPresetMedium, f.state(i).preset);
    EXPECT_EQ(1, f.state(i).tuning_flag);
    EXPECT_EQ(41, f.state(i).tuning_threshold);
  }
  // The first selection takes the head of what an H.264 room allows.
  ASSERT_TRUE(f.analysis->ReAnalysis());
  EXPECT_EQ(Choice(kOpenH264, kEncoderPresetMedium),
            f.analysis->CurrentChoice(0));
  EXPECT_EQ(kOpenH264, f.state(0).codec);
  EXPECT_EQ(kEncoderPresetMedium, f.state(0).preset);
}

// H.264 stops at 4096 pixels a side; the room codec 2 picks VexoVC1 above.
TEST(NBRVideoCodecAnalysisTest, SizeDecidesBetweenH264AndVexoVC1) {
  struct Case {
    const char* name;
    uint8_t room_codec;
    int32_t width, height;
    EncoderChoice expected;
  };
  const EncoderChoice initial = Choice(MakeVideoCodecConfig(0, 1, 5, 2), 1);
  const Case cases[] = {
      {"4096 wide H.264", 0, 4096, 2304, Choice(kOpenH264, 1)},
      {"4097 wide keeps the current choice", 0, 4097, 2304, initial},
      {"room 2 above 4096 is VexoVC1", 2, 5000, 2800, Choice(kVc1Sw, 2)},
      {"room 2 at 1080p is H.264", 2, 1920, 1080, Choice(kOpenH264, 1)},
      {"room VexoVC1", 1, 1920, 1080, Choice(kVc1Sw, 2)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CodecFixture f;
    f.config().video_codec_id = c.room_codec;
    f.SetSize(c.width, c.height);
    f.Start();
    EXPECT_EQ(c.expected, f.analysis->CurrentChoice(0))
        << EncoderChoiceText(f.analysis->CurrentChoice(0));
  }
}

TEST(NBRVideoCodecAnalysisTest, CodecCapLimitsTheRoomCodec) {
  struct Case {
    int32_t cap;
    uint8_t codec;
  };
  for (const Case& c : {Case{0, 0}, Case{2, 1}, Case{1, 1}}) {
    CodecFixture f;
    f.config().video_codec_id = 1;
    f.analysis->SetScreenCodec(c.cap);
    f.Start();
    EXPECT_EQ(c.codec, f.analysis->CurrentChoice(0).config.codec_type)
        << "cap " << c.cap;
    EXPECT_EQ(c.cap, f.analysis->screen_codec());
    EXPECT_EQ(std::string(c.codec == 0 ? "H264" : "VexoVC1"),
              f.stats()->encoder_name);
  }
}

// What the session's receivers negotiated caps the level.
TEST(NBRVideoCodecAnalysisTest, NegotiatedCodecsCapTheLevel) {
  struct Case {
    std::vector<std::string> names;
    int32_t scc_level;
    uint8_t chosen;
  };
  const Case cases[] = {
      {{}, 50, 1},          {{"H264"}, 20, 0},
      {{"VexoVC1"}, 50, 1}, {{"H264", "VexoVC1"}, 50, 1},
      {{"vp9"}, 50, 1},
  };
  for (const Case& c : cases) {
    CodecFixture f;
    f.config().video_codec_id = 1;
    for (const std::string& name : c.names)
      f.send()->codec_list.emplace_back(96, name);
    f.Start();
    EXPECT_EQ(c.scc_level, f.analysis->AllowedLevel(5));
    EXPECT_EQ(c.chosen, f.analysis->CurrentChoice(0).config.codec_type);
  }
}

TEST(NBRVideoCodecAnalysisTest, FailedEncoderIsDroppedUntilInit) {
  CodecFixture f(1, {kOpenH264, kX264});
  f.config().codec_selection.x264 = true;
  f.Start();
  ASSERT_EQ(Choice(kOpenH264, 1), f.analysis->CurrentChoice(0));
  EXPECT_TRUE(f.analysis->FailedEncoders().empty());

  f.stats()->encoder_errors[0].store(1);
  ASSERT_TRUE(f.analysis->AnalyzeAndProcess(nullptr));
  EXPECT_EQ(Choice(kX264, 1), f.analysis->CurrentChoice(0));
  EXPECT_EQ(kX264, f.state(0).codec);
  ASSERT_EQ(1u, f.analysis->FailedEncoders().size());
  EXPECT_EQ(kOpenH264, f.analysis->FailedEncoders()[0]);
  EXPECT_EQ(1, f.analysis->LastErrorCount(0));

  // Without the tracking switch an error changes nothing.
  f.config().codec_selection.encoder_failure_tracking = false;
  f.stats()->encoder_errors[0].store(2);
  ASSERT_TRUE(f.analysis->AnalyzeAndProcess(nullptr));
  EXPECT_EQ(Choice(kX264, 1), f.analysis->CurrentChoice(0));

  // A new Init forgets the failures.
  f.Start();
  EXPECT_TRUE(f.analysis->FailedEncoders().empty());
  EXPECT_EQ(Choice(kOpenH264, 1), f.analysis->CurrentChoice(0));
}

TEST(NBRVideoCodecAnalysisTest, SvcStartsWithTheSecondReceiver) {
  CodecFixture f(1, {kOpenH264});
  f.config().enable_auto_svc_based_on_receiver_count = 1;
  f.config().codec_selection.temporal_layer_num = 3;
  f.send()->receiver_count = 1;
  f.Start();
  EXPECT_FALSE(f.state().temporal_layers.has_value());
  EXPECT_EQ(0, f.analysis->CurrentTemporalLayers(0));
  f.send()->receiver_count = 2;
  ASSERT_TRUE(f.analysis->AnalyzeAndProcess(nullptr));
  EXPECT_EQ(std::optional<uint8_t>(3), f.state().temporal_layers);
  EXPECT_EQ(3, f.analysis->CurrentTemporalLayers(0));
  // The evaluator ranked the SVC-capable OpenH264 under the SVC rule.
  ASSERT_FALSE(f.analysis->evaluator()->candidates().empty());
  EXPECT_EQ(kCodecRuleSvc, f.analysis->evaluator()->candidates()[0].rule_mask);
}

TEST(NBRVideoCodecAnalysisTest, TemporalLayersFollowTheTargetFramerate) {
  struct Case {
    int32_t framerate;
    uint8_t layers;
  };
  for (const Case& c : {Case{30, 3}, Case{5, 1}, Case{120, 4}, Case{0, 1},
                        Case{10, 1}, Case{11, 2}}) {
    CodecFixture f(1, {kOpenH264});
    f.config().enable_auto_svc_based_on_target_framerate = 1;
    f.config().base_layer_min_framerate = 5;
    f.send()->layer_configs[0].frame_rate = c.framerate;
    f.Start();
    EXPECT_EQ(c.layers, f.analysis->CurrentTemporalLayers(0))
        << c.framerate << " fps";
  }
}

TEST(NBRVideoCodecAnalysisTest, PeerCompatibleRuleOfChannelProfile7) {
  struct Case {
    const char* profile_level_id;  // null: absent
    const char* packetization_mode;
    uint8_t profile;
    int32_t slice;
  };
  const Case cases[] = {{nullptr, "0", 2, 900},
                        {nullptr, nullptr, 2, 0},
                        {"64001f", "1", 5, 0},
                        {"42e01f", "0", 2, 900}};
  for (const Case& c : cases) {
    CodecFixture f(1, {kOpenH264, kX264});
    f.config().codec_selection.x264 = true;
    f.context.set_channel_profile(7, 0);
    vexo::VideoCodec codec(96, "H264");
    if (c.profile_level_id)
      codec.SetParam("profile-level-id", c.profile_level_id);
    if (c.packetization_mode)
      codec.SetParam("packetization-mode", c.packetization_mode);
    f.send()->codec_list.push_back(codec);
    f.Start();
    EXPECT_EQ(Choice(MakeVideoCodecConfig(0, 1, c.profile, 2), 1),
              f.analysis->CurrentChoice(0));
    EXPECT_EQ(c.slice, f.state().max_slice_octets);
    EXPECT_EQ(std::optional<uint8_t>(1), f.state().temporal_layers);
    EXPECT_EQ(1, f.state().peer_compatible);
  }
}

TEST(NBRVideoCodecAnalysisTest, RecommendedCodec) {
  CodecFixture f(1, {kOpenH264, kX264});
  f.config().codec_selection.x264 = true;
  f.Start();
  ASSERT_EQ(Choice(kOpenH264, 1), f.analysis->CurrentChoice(0));

  // Refused: unset implementation or unknown codec; nothing changes.
  EXPECT_FALSE(f.analysis->SetRecommendedCodec(
      Choice(MakeVideoCodecConfig(0, 0, 2, 3), 0), 0));
  EXPECT_FALSE(f.analysis->SetRecommendedCodec(
      Choice(MakeVideoCodecConfig(2, 1, 2, 3), 0), 0));
  EXPECT_FALSE(f.analysis->SetRecommendedCodec(Choice(kX264, 0), 5));
  EXPECT_EQ(Choice(kOpenH264, 1), f.analysis->CurrentChoice(0));

  EXPECT_TRUE(f.analysis->SetRecommendedCodec(Choice(kOpenH264, 1), 0));
  EXPECT_TRUE(f.analysis->SetRecommendedCodec(Choice(kX264, 0), 0));
  EXPECT_EQ(Choice(kX264, 0), f.analysis->CurrentChoice(0));
  EXPECT_EQ(kX264, f.state().codec);
  EXPECT_EQ(kEncoderPresetFast, f.state().preset);
  EXPECT_EQ(0, f.send()->encoder_rule_mask);
  // The recommendation holds on later selections.
  f.config().codec_changed = 1;
  ASSERT_TRUE(f.analysis->AnalyzeAndProcess(nullptr));
  EXPECT_EQ(Choice(kX264, 0), f.analysis->CurrentChoice(0));
  EXPECT_EQ(0, f.config().codec_changed);
}

TEST(NBRVideoCodecAnalysisTest, ScreenContentGetsSccTemporalLayers) {
  CodecFixture f(1, {kOpenH264, MakeVideoCodecConfig(5, 1, 11, 12)});
  f.send()->content_type = 1;
  f.send()->source_type = 1;
  f.config().screen_codec_id = 5;
  f.config().codec_selection.screen_vexovc1scc = true;
  f.config().codec_selection.vexovc1scc_temporal_layer_num = 2;
  f.Start();
  EXPECT_EQ(MakeVideoCodecConfig(5, 1, 11, 12), f.state().codec);
  EXPECT_EQ(std::optional<uint8_t>(2), f.state().temporal_layers);
  // Capped at H.264 it falls back to OpenH264.
  f.analysis->SetScreenCodec(0);
  f.config().codec_changed = 1;
  ASSERT_TRUE(f.analysis->AnalyzeAndProcess(nullptr));
  EXPECT_EQ(kOpenH264, f.state().codec);
}

// ROI makes the evaluator put the ROI-capable x264 first; once the layer's
// frame rate falls below the ROI rule's minimum the analysis returns to the
// list's head and the evaluator stays invalid until the next Init.
TEST(NBRVideoCodecAnalysisTest, RoiRuleAndItsFrameRateRange) {
  CodecFixture f(1, {kOpenH264, kX264});
  f.config().codec_selection.x264 = true;
  f.config().codec_selection.roi = true;
  f.send()->roi_min_framerate = 10;
  f.Start();
  EXPECT_EQ(Choice(kX264, 1), f.analysis->CurrentChoice(0));
  EXPECT_EQ(kCodecRuleRoi, f.send()->encoder_rule_mask);
  EXPECT_TRUE(f.analysis->evaluator()->valid());

  f.send()->layer_configs[0].frame_rate = 5;
  ASSERT_TRUE(f.analysis->AnalyzeAndProcess(nullptr));
  EXPECT_EQ(Choice(kOpenH264, 1), f.analysis->CurrentChoice(0));
  EXPECT_EQ(0, f.send()->encoder_rule_mask);
  EXPECT_FALSE(f.analysis->evaluator()->valid());
  EXPECT_EQ(kCodecRuleInvalid,
            f.analysis->evaluator()->Check(1280, 720, 30, Choice(kX264, 1)));

  // Switching ROI off is a trigger of its own; a new Init brings a valid
  // evaluator back.
  f.config().codec_selection.roi = false;
  ASSERT_TRUE(f.analysis->AnalyzeAndProcess(nullptr));
  EXPECT_EQ(Choice(kOpenH264, 1), f.analysis->CurrentChoice(0));
  f.send()->layer_configs[0].frame_rate = 30;
  f.config().codec_selection.roi = true;
  f.Start();
  EXPECT_TRUE(f.analysis->evaluator()->valid());
  EXPECT_EQ(Choice(kX264, 1), f.analysis->CurrentChoice(0));
}

// The platform's own factory: software encoders only.
TEST(NBRVideoCodecAnalysisRealFactoryTest, PicksASoftwareEncoder) {
  std::vector<VideoCodecConfig> supported = EncoderFactorySupportedConfigs();
  ASSERT_FALSE(supported.empty());
  const EncoderCapabilityMap caps = EncoderFactoryCapabilities();
  ASSERT_FALSE(caps.empty());
  for (const auto& entry : caps) {
    EXPECT_EQ(kVideoCodecImplSoftware, entry.first.implementation);
    EXPECT_EQ(1u, entry.second.presets.count(kEncoderPresetMedium));
  }
  NBRGlobalContext context{0};
  context.add_video_send_pipeline(kPipeline, 1, 1);
  NBRMessageManager manager;
  NBRNodeFactoryRegistry registry;
  NBRPipelineDescription description;
  description.pipeline_id = kPipeline;
  NBRPipeline pipeline(&registry, &context, "vpa", &manager, &description);
  auto made = std::make_unique<NBRVideoPreAnalysisNode>(
      nullptr, VideoPreAnalysisParams());
  NBRVideoPreAnalysisNode* node = made.get();
  pipeline.add_node(std::move(made));
  NBRVideoSendSubpipelineContext* send =
      context.find_video_send_subpipeline_context(kPipeline);
  send->layer_configs.push_back(EncodeLayerConfig{640, 360, 15});
  EncoderConfig layer;
  layer.width = 640;
  layer.height = 360;
  send->working_enc_params.push_back(layer);
  NBRVideoCodecAnalysis analysis(node, VideoPreAnalysisParams());
  ASSERT_TRUE(analysis.Init({}));
  ASSERT_TRUE(analysis.ReAnalysis());
  EXPECT_EQ(Choice(kOpenH264, kEncoderPresetMedium), analysis.CurrentChoice(0));
  EXPECT_EQ(kOpenH264, send->layer_codec_states[0].codec);
}

}  // namespace nbr_video_codec_analysis_test
}  // namespace nbr
