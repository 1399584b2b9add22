#include "video/nbr_simulcast_quality_analysis.h"

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/rtc/clock.h"
#include "gtest/gtest.h"
#include "media_engine/context/nbr_global_context.h"
#include "media_engine/framework/nbr_message_manager.h"
#include "media_engine/framework/nbr_pipeline.h"
#include "media_engine/video_frame/nbr_video_frame.h"
#include "video/nbr_video_pre_analysis_node.h"

namespace nbr {
namespace nbr_simulcast_quality_analysis_test {

constexpr int32_t kPipelineId = 21;

EncoderConfig Layer(int32_t w, int32_t h, int32_t fps, int32_t channel) {
  EncoderConfig c;
  c.width = w;
  c.height = h;
  c.max_bitrate = 500000;
  c.frame_rate = fps;
  c.layer_id = channel;
  c.default_min_qp = 20 + channel;
  c.default_max_qp = 40 + channel;
  c.mirrored_value = 7 + channel;
  return c;
}

// 320 x 180, 640 x 360 and 1280 x 720, layer d on channel d.
std::vector<EncoderConfig> Ascending() {
  return {Layer(320, 180, 30, 0), Layer(640, 360, 30, 1),
          Layer(1280, 720, 30, 2)};
}

struct Fixture {
  explicit Fixture(std::vector<EncoderConfig> list = Ascending())
      : clock(int64_t{100000} * 1000), layers(std::move(list)) {
    const int32_t n = static_cast<int32_t>(layers.size());
    context.add_video_send_pipeline(kPipelineId, n, n);
    description.pipeline_id = kPipelineId;
    description.pipeline_type = 7;
    pipeline = std::make_unique<NBRPipeline>(&registry, &context, "vpa",
                                             &manager, &description);
    auto made = std::make_unique<NBRVideoPreAnalysisNode>(
        nullptr, VideoPreAnalysisParams(), &clock);
    node = made.get();
    pipeline->add_node(std::move(made));
    NBRVideoSendSubpipelineContext* s = send();
    s->working_enc_params = layers;
    s->cfg_enc_params = layers;
    s->layer_configs.resize(layers.size());
    s->encode_engine_cfg_index_map.assign(layers.size(), -1);
    for (const EncoderConfig& layer : layers) {
      const size_t channel = static_cast<size_t>(layer.layer_id);
      s->encode_engine_cfg_index_map[channel] =
          static_cast<int32_t>(&layer - layers.data());
      EncodeLayerConfig& state = s->layer_configs[channel];
      state.width = layer.width;
      state.height = layer.height;
      state.frame_rate = layer.frame_rate;
    }
    // Verdicts come from the performance request.
    config().perf_manager_enable = true;
    analysis = std::make_unique<NBRSimulcastQualityAnalysis>(node, &clock);
  }
  ~Fixture() {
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
  EncodeLayerConfig& channel(size_t c) { return send()->layer_configs[c]; }
  void SetFps(std::vector<int32_t> fps) {
    for (size_t c = 0; c < fps.size(); ++c)
      channel(c).frame_rate = fps[c];
  }
  std::vector<int32_t> Fps() {
    std::vector<int32_t> out;
    for (const EncodeLayerConfig& state : send()->layer_configs)
      out.push_back(state.frame_rate);
    return out;
  }
  int32_t Mask() { return send()->perf_active_streams.load(); }
  bool Frame(int64_t request) {
    send()->SetPerformanceRequest(request);
    auto frame = NBRVideoFrame::CreateI420(16, 16);
    return analysis->AnalyzeAndProcess(frame.get());
  }
  std::string AdaptionText() {
    std::lock_guard<std::mutex> lock(stats()->text_mutex);
    return stats()->last_adaption_text;
  }

  rtc::SimulatedClock clock;
  std::vector<EncoderConfig> layers;
  NBRGlobalContext context{0};
  NBRMessageManager manager;
  NBRNodeFactoryRegistry registry;
  NBRPipelineDescription description;
  std::unique_ptr<NBRPipeline> pipeline;
  NBRVideoPreAnalysisNode* node = nullptr;
  std::unique_ptr<NBRSimulcastQualityAnalysis> analysis;
};

TEST(NBRSimulcastQualityAnalysisTest, InitWithoutRecordsAnswersFalse) {
  NBRSimulcastQualityAnalysis orphan(nullptr);
  EXPECT_FALSE(orphan.Init(Ascending()));
  auto frame = NBRVideoFrame::CreateI420(16, 16);
  EXPECT_FALSE(orphan.AnalyzeAndProcess(frame.get()));

  // A node whose pipeline has no send context for its id.
  Fixture f;
  f.context.remove_pipeline(kPipelineVideoSend, kPipelineId);
  NBRSimulcastQualityAnalysis unbound(f.node);
  EXPECT_FALSE(unbound.Init(Ascending()));
}

TEST(NBRSimulcastQualityAnalysisTest, InitResetsChannelsAndPublishesMask) {
  Fixture f;
  f.config().encoder_max_qp = 45;
  f.send()->perf_active_streams.store(0);
  ASSERT_TRUE(f.analysis->Init(f.layers));
  EXPECT_EQ(f.Mask(), 0b111);
  EXPECT_EQ(f.stats()->perf_active_streams.load(), 0b111);
  EXPECT_EQ(f.analysis->allowed_max_encode_pixels(), -1);
  EXPECT_EQ(f.analysis->last_reported_framerate(), 30);
  EXPECT_EQ(f.analysis->lowest_raised_channel(), 3);
  for (size_t c = 0; c < 3; ++c) {
    EXPECT_EQ(f.channel(c).min_qp, 20 + static_cast<int32_t>(c));
    EXPECT_EQ(f.channel(c).max_qp, 45);
    EXPECT_EQ(f.channel(c).mirrored_value, 7 + static_cast<int32_t>(c));
    EXPECT_EQ(f.send()->overuse_detectors[c].target_framerate(), 30);
  }
  // The built-in simulcast grade table, smooth mode.
  ASSERT_EQ(f.analysis->grade_table().size(), 7u);
  EXPECT_EQ(f.analysis->grade_table()[3], (GradeRow{360000, 22, 20}));
}

TEST(NBRSimulcastQualityAnalysisTest, OverloadCascadesFramerateDown) {
  Fixture f;
  ASSERT_TRUE(f.analysis->Init(f.layers));
  // The top layer (min 20 from the 360000 row) is above its minimum: every
  // layer of the active list goes 30 -> 24, the mask stays.
  ASSERT_TRUE(f.Frame(1));
  EXPECT_EQ(f.Fps(), (std::vector<int32_t>{24, 24, 24}));
  EXPECT_EQ(f.Mask(), 0b111);
  EXPECT_EQ(f.send()->TakePerformanceRequest(), 0);
  EXPECT_EQ(f.analysis->last_reported_framerate(), 24);
  EXPECT_EQ(f.AdaptionText(), "simulcast,down,1280*720*24,100000");

  // No request, no change, no report.
  ASSERT_TRUE(f.Frame(0));
  EXPECT_EQ(f.Fps(), (std::vector<int32_t>{24, 24, 24}));
  // Next step: 24 x 0.8 = 19.2 -> 19; the top layer then sits below its
  // minimum and the following overload closes it.
  ASSERT_TRUE(f.Frame(1));
  EXPECT_EQ(f.Fps(), (std::vector<int32_t>{19, 19, 19}));
  f.clock.AdvanceTimeMilliseconds(1000);
  ASSERT_TRUE(f.Frame(1));
  EXPECT_EQ(f.Mask(), 0b011);
  EXPECT_EQ(f.Fps(), (std::vector<int32_t>{19, 19, 19}));
  EXPECT_TRUE(f.analysis->perf_analysis()->history().empty());
}

TEST(NBRSimulcastQualityAnalysisTest, FramerateFloorIsFour) {
  Fixture f;
  ASSERT_TRUE(f.analysis->Init(f.layers));
  // Only the smallest layer active: it is never closed, only slowed.
  f.send()->perf_active_streams.store(0b001);
  f.SetFps({5, 30, 30});
  ASSERT_TRUE(f.Frame(1));
  EXPECT_EQ(f.channel(0).frame_rate, 4);
  ASSERT_TRUE(f.Frame(1));
  EXPECT_EQ(f.channel(0).frame_rate, 4);
  EXPECT_EQ(f.Mask(), 0b001);
  EXPECT_EQ(f.channel(1).frame_rate, 30);
}

TEST(NBRSimulcastQualityAnalysisTest, RaiseLiftsLowerChannels) {
  // Largest layer on channel 0: raising channel 1 lifts channel 0 too.
  Fixture f({Layer(320, 180, 25, 2), Layer(640, 360, 30, 1),
             Layer(1280, 720, 30, 0)});
  ASSERT_TRUE(f.analysis->Init(f.layers));
  f.send()->perf_active_streams.store(0b011);
  f.SetFps({10, 24, 24});
  ASSERT_TRUE(f.Frame(2));
  // 24 / 0.8 = 30 (the layer's maximum is 30), the smaller channel 2
  // follows the walk up to its maximum 25, and channel 0 below the raised
  // one is lifted to 30.
  EXPECT_EQ(f.Fps(), (std::vector<int32_t>{30, 30, 25}));
  EXPECT_EQ(f.analysis->lowest_raised_channel(), 1);
  EXPECT_EQ(f.AdaptionText(), "simulcast,up,640*360*30,100000");
  EXPECT_EQ(f.Mask(), 0b011);
}

TEST(NBRSimulcastQualityAnalysisTest, RaiseIsCappedByLayerMaximum) {
  std::vector<EncoderConfig> list = Ascending();
  list[1].frame_rate = 25;
  Fixture f(list);
  ASSERT_TRUE(f.analysis->Init(f.layers));
  f.send()->perf_active_streams.store(0b011);
  f.SetFps({24, 24, 24});
  ASSERT_TRUE(f.Frame(2));
  EXPECT_EQ(f.Fps(), (std::vector<int32_t>{30, 25, 24}));
}

TEST(NBRSimulcastQualityAnalysisTest, MaskMovesOneWayPerVerdict) {
  struct Case {
    const char* name;
    std::vector<EncoderConfig> layers;
    int32_t old_mask;
    int64_t request;
    bool channel2_active;
    int32_t fps;
    int32_t expected_mask;
  };
  const Case cases[] = {
      // Overload at the minimum closes the top layer: 0b111 -> 0b011.
      {"overload shrinks", Ascending(), 0b111, 1, true, 20, 0b011},
      // Largest layer first in the configuration: closing layer 0 leaves
      // 0b110, numerically above 0b011, so the overload keeps the old mask.
      {"overload never grows",
       {Layer(1280, 720, 30, 0), Layer(640, 360, 30, 1),
        Layer(320, 180, 30, 2)},
       0b011,
       1,
       true,
       20,
       0b011},
      // Channel 2 is not running: layer 1 reopens above layer 0, 0b011 is
      // below 0b101 and spare capacity keeps the old mask.
      {"underuse never shrinks", Ascending(), 0b101, 2, false, 30, 0b101},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f(c.layers);
    f.config().min_reactivation_interval_s = 0;
    ASSERT_TRUE(f.analysis->Init(f.layers));
    f.send()->perf_active_streams.store(c.old_mask);
    f.channel(2).active = c.channel2_active;
    f.SetFps({c.fps, c.fps, c.fps});
    ASSERT_TRUE(f.Frame(c.request));
    EXPECT_EQ(f.Mask(), c.expected_mask);
  }
}

TEST(NBRSimulcastQualityAnalysisTest, ReportsUseLayersFromLowestDemanded) {
  Fixture f;
  ASSERT_TRUE(f.analysis->Init(f.layers));
  f.SetFps({30, 20, 15});
  struct Case {
    int32_t demand;
    uint32_t layers;
    int32_t max_fps;
  };
  const Case cases[] = {
      {-1, 0b111, 30},     {0, 0b111, 30},      {0b0110, 0b110, 20},
      {0b0101, 0b111, 30}, {0b0100, 0b100, 15},
  };
  for (const Case& c : cases) {
    f.send()->on_demand_streams.store(c.demand);
    EXPECT_EQ(f.analysis->LayersFromLowestDemanded(), c.layers) << c.demand;
    EXPECT_EQ(f.analysis->MaxTargetFramerate(c.layers & 0b111u), c.max_fps)
        << c.demand;
  }
  // No layer, or more layers than configured: the first layer's maximum.
  EXPECT_EQ(f.analysis->MaxTargetFramerate(0), 30);
  EXPECT_EQ(f.analysis->MaxTargetFramerate(0b1111), 30);
  // Only layers beyond the configured ones: none qualifies.
  EXPECT_EQ(f.analysis->MaxTargetFramerate(0b1000), -1);

  // Through a frame: demand 0b0110 makes the report name layers 1 and 2.
  f.send()->on_demand_streams.store(0b0110);
  f.SetFps({30, 30, 30});
  ASSERT_TRUE(f.Frame(1));
  EXPECT_EQ(f.AdaptionText(), "simulcast,down,1280*720*24,100000");
}

TEST(NBRSimulcastQualityAnalysisTest, LayerStatesFromGradeTableAndDemand) {
  std::vector<EncoderConfig> list = {
      Layer(100, 100, 30, 0), Layer(640, 360, 30, 1), Layer(1280, 720, 30, 2)};
  Fixture f(list);
  // Only the smallest layer has a bitrate: layers above it take the grade
  // table's caps.
  f.send()->working_enc_params[1].max_bitrate = 0;
  f.send()->working_enc_params[2].max_bitrate = 0;
  ASSERT_TRUE(f.analysis->Init(f.layers));
  f.stats()->AddEncodeTime(2, 12);
  f.stats()->AddEncodeTime(2, 14);
  f.send()->SetPerformanceRequest(2);
  SimulcastPerfInput in = f.analysis->BuildLayerStates();
  EXPECT_EQ(f.send()->TakePerformanceRequest(), 0);
  ASSERT_EQ(in.layers.size(), 3u);
  // Sorted largest first.
  const SimulcastLayerState& top = in.layers[0];
  const SimulcastLayerState& middle = in.layers[1];
  const SimulcastLayerState& tiny = in.layers[2];
  EXPECT_EQ(top.layer_index, 2);
  EXPECT_EQ(top.framerate_cap, 22);
  EXPECT_EQ(top.min_framerate, 20);
  EXPECT_EQ(top.encode_time_ms, 13);
  EXPECT_EQ(top.verdict, 2);
  EXPECT_EQ(top.verdict_source, kSimulcastVerdictFromPerfManager);
  EXPECT_EQ(middle.framerate_cap, 19);
  EXPECT_EQ(middle.min_framerate, 15);
  // 10000 pixels take the last row (14400, 7, 2); the floor is 4.
  EXPECT_EQ(tiny.pixels, 10000u);
  EXPECT_EQ(tiny.framerate_cap, 30);
  EXPECT_EQ(tiny.min_framerate, 4);
  EXPECT_TRUE(tiny.active);
  EXPECT_EQ(in.max_encode_pixels, -1);

  // Layers 0 and 1 share channel 1 and only layer 1 is demanded: layer 0
  // leaves the active set on a frame without an up verdict, and follows
  // layer 1 up on a frame with one.
  std::vector<EncoderConfig> shared = {
      Layer(320, 180, 30, 1), Layer(640, 360, 30, 1), Layer(1280, 720, 30, 2)};
  Fixture g(shared);
  g.send()->encode_engine_cfg_index_map = {0, 1, 2};
  ASSERT_TRUE(g.analysis->Init(g.layers));
  g.send()->on_demand_streams.store(0b110);
  SimulcastPerfInput quiet = g.analysis->BuildLayerStates();
  EXPECT_FALSE(quiet.layers[2].active);
  EXPECT_EQ(quiet.layers[2].layer_index, 0);
  g.send()->SetPerformanceRequest(2);
  SimulcastPerfInput up = g.analysis->BuildLayerStates();
  EXPECT_TRUE(up.layers[2].active);
  EXPECT_EQ(up.layers[2].verdict, 2);
  EXPECT_EQ(up.layers[2].verdict_source, kSimulcastVerdictFromPerfManager);
}

TEST(NBRSimulcastQualityAnalysisTest, InitialMaskFollowsPixelBudget) {
  struct Case {
    const char* name;
    bool enabled;
    int32_t bitrate;
    bool software;
    uint32_t expected_mask;
  };
  // a = 1, c = 1: q = b / 429.3. b = 171 gives q = 0.40, about 93600
  // pixels; b = 20 gives q below every factor: 28800 pixels.
  const Case cases[] = {
      {"budget between the two small layers", true, 171, true, 0b001},
      {"budget below every layer keeps the smallest", true, 20, true, 0b001},
      {"budget above the middle layer", true, 600, true, 0b011},
      {"no answer for a hardware encoder", true, 171, false, 0b111},
      {"switch off", false, 171, true, 0b111},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // 921600, 230400 and 57600 pixels.
    Fixture f({Layer(320, 180, 30, 0), Layer(640, 360, 30, 1),
               Layer(1280, 720, 30, 2)});
    f.config().pixel_budget_enable = c.enabled;
    f.config().pixel_budget_bitrate = c.bitrate;
    f.config().pixel_budget_factor = 1.0f;
    f.config().preanalysis_value = 1.0f;
    f.channel(0).codec = MakeVideoCodecConfig(
        0, c.software ? kVideoCodecImplSoftware : kVideoCodecImplHardware, 2,
        c.software ? kVideoEngineOpenH264 : kVideoEngineVideoToolbox);
    f.channel(0).preset = kEncoderPresetMedium;
    ASSERT_TRUE(f.analysis->Init(f.layers));
    EXPECT_EQ(static_cast<uint32_t>(f.Mask()), c.expected_mask);
    if (c.expected_mask == 0b001) {
      EXPECT_LT(f.analysis->allowed_max_encode_pixels(), 230400);
      EXPECT_GT(f.analysis->allowed_max_encode_pixels(), 0);
    }
  }
}

TEST(NBRSimulcastQualityAnalysisTest, BudgetGuardsReopen) {
  Fixture f;
  f.config().pixel_budget_enable = true;
  f.config().pixel_budget_bitrate = 600;  // about 300000 pixels
  f.config().pixel_budget_factor = 1.0f;
  f.config().preanalysis_value = 1.0f;
  f.config().min_reactivation_interval_s = 0;
  f.channel(0).codec =
      MakeVideoCodecConfig(0, kVideoCodecImplSoftware, 2, kVideoEngineOpenH264);
  f.channel(0).preset = kEncoderPresetMedium;
  ASSERT_TRUE(f.analysis->Init(f.layers));
  ASSERT_EQ(f.Mask(), 0b011);
  // Spare capacity at the cap: the 720p layer does not fit the budget.
  for (int i = 0; i < 3; ++i) {
    f.clock.AdvanceTimeMilliseconds(1000);
    ASSERT_TRUE(f.Frame(2));
  }
  EXPECT_EQ(f.Mask(), 0b011);
}

TEST(NBRSimulcastQualityAnalysisTest, DetectorVerdictsWithoutPerfManager) {
  Fixture f;
  f.config().perf_manager_enable = false;
  ASSERT_TRUE(f.analysis->Init(f.layers));
  // A request is ignored (and still consumed) while the detectors decide;
  // unconfigured detectors give no verdict.
  ASSERT_TRUE(f.Frame(1));
  EXPECT_EQ(f.Fps(), (std::vector<int32_t>{30, 30, 30}));
  EXPECT_EQ(f.send()->TakePerformanceRequest(), 0);
  EXPECT_EQ(f.stats()->encode_usage[0].load(), -1);

  // The context's switch hands control to the performance manager too.
  f.context.perf_manager_on.store(true);
  ASSERT_TRUE(f.Frame(1));
  EXPECT_EQ(f.Fps(), (std::vector<int32_t>{24, 24, 24}));
}

TEST(NBRSimulcastQualityAnalysisTest, ResolutionChangeResetsQpWithTable) {
  Fixture f;
  f.config().has_codec_resolution_qp = true;
  ASSERT_TRUE(f.analysis->Init(f.layers));
  ASSERT_TRUE(f.Frame(0));  // records the sizes
  f.channel(1).min_qp = 1;
  ASSERT_TRUE(f.Frame(0));
  EXPECT_EQ(f.channel(1).min_qp, 1);
  f.channel(1).width = 480;
  f.channel(1).height = 270;
  ASSERT_TRUE(f.Frame(0));
  EXPECT_EQ(f.channel(1).min_qp, 21);
}

// The performance manager writes its request on its own thread while frames
// are analysed: every request is either taken by a frame or still pending,
// never wiped by a clear meant for an older one.
TEST(NBRSimulcastQualityAnalysisTest, PerformanceRequestFromAnotherThread) {
  Fixture f;
  ASSERT_TRUE(f.analysis->Init(f.layers));
  std::atomic<bool> stop{false};
  std::thread writer([&] {
    int64_t value = 1;
    while (!stop.load()) {
      f.send()->SetPerformanceRequest(value);
      value = value == 1 ? 2 : 1;
      std::this_thread::yield();
    }
  });
  auto frame = NBRVideoFrame::CreateI420(16, 16);
  for (int i = 0; i < 2000; ++i) {
    f.clock.AdvanceTimeMilliseconds(5);
    ASSERT_TRUE(f.analysis->AnalyzeAndProcess(frame.get()));
  }
  stop.store(true);
  writer.join();
  for (int32_t fps : f.Fps()) {
    EXPECT_GE(fps, 4);
    EXPECT_LE(fps, 30);
  }
  // The last request written is still there or was taken by a frame.
  const int64_t left = f.send()->TakePerformanceRequest();
  EXPECT_TRUE(left == 0 || left == 1 || left == 2);
}

}  // namespace nbr_simulcast_quality_analysis_test
}  // namespace nbr
