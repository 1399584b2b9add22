#include "video/nbr_video_pre_analysis_node.h"

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/rtc/clock.h"
#include "gtest/gtest.h"
#include "media_engine/context/nbr_global_context.h"
#include "media_engine/framework/nbr_message.h"
#include "media_engine/framework/nbr_message_manager.h"
#include "media_engine/framework/nbr_pipeline.h"
#include "media_engine/video_frame/nbr_video_frame.h"
#include "video/nbr_simulcast_quality_analysis.h"
#include "video/nbr_video_bitrate_analysis.h"
#include "video/nbr_video_gear_analysis_adapter.h"
#include "video/nbr_video_quality_analysis.h"
#include "video/nbr_video_screen_quality_analysis.h"

namespace nbr {
namespace nbr_video_pre_analysis_node_test {

constexpr int32_t kPipelineId = 9;

// What one recording analysis saw and answers.
struct ModuleRecord {
  int inits = 0;
  int analyses = 0;
  bool init_result = true;
  bool analyze_result = true;
  std::vector<EncoderConfig> last_layers;
};

class RecordingModule : public NBRVideoAnalysisModule {
 public:
  explicit RecordingModule(ModuleRecord* record) : record_(record) {}
  bool AnalyzeAndProcess(NBRBuffer*) override {
    ++record_->analyses;
    return record_->analyze_result;
  }
  bool Init(const std::vector<EncoderConfig>& layers) override {
    ++record_->inits;
    record_->last_layers = layers;
    return record_->init_result;
  }

 private:
  ModuleRecord* record_;
};

class RecordingCodec : public NBRVideoCodecAnalysis {
 public:
  RecordingCodec(NBRVideoPreAnalysisNode* node,
                 const VideoPreAnalysisParams& params,
                 ModuleRecord* record,
                 int* reanalyses)
      : NBRVideoCodecAnalysis(node, params),
        record_(record),
        reanalyses_(reanalyses) {}
  bool AnalyzeAndProcess(NBRBuffer*) override {
    ++record_->analyses;
    return record_->analyze_result;
  }
  bool Init(const std::vector<EncoderConfig>& layers) override {
    ++record_->inits;
    record_->last_layers = layers;
    return record_->init_result;
  }
  bool ReAnalysis() override {
    ++*reanalyses_;
    return true;
  }

 private:
  ModuleRecord* record_;
  int* reanalyses_;
};

class TestNode : public NBRVideoPreAnalysisNode {
 public:
  TestNode(const VideoPreAnalysisParams& params, rtc::Clock* clock)
      : NBRVideoPreAnalysisNode(nullptr, params, clock) {}
  ModuleRecord bitrate;
  ModuleRecord codec;
  ModuleRecord quality;
  int reanalyses = 0;
  std::vector<NBRQualityAnalysisKind> quality_made;

 protected:
  std::unique_ptr<NBRVideoAnalysisModule> MakeBitrateAnalysis() override {
    return std::make_unique<RecordingModule>(&bitrate);
  }
  std::unique_ptr<NBRVideoCodecAnalysis> MakeCodecAnalysis(
      const VideoPreAnalysisParams& params) override {
    return std::make_unique<RecordingCodec>(this, params, &codec, &reanalyses);
  }
  std::unique_ptr<NBRVideoAnalysisModule> MakeQualityAnalysis(
      NBRQualityAnalysisKind kind) override {
    quality_made.push_back(kind);
    return std::make_unique<RecordingModule>(&quality);
  }
};

class SinkNode : public NBRNode {
 public:
  int32_t on_push(NBRInputPort*, std::unique_ptr<NBRBuffer>& buffer) override {
    received.push_back(std::move(buffer));
    return 0;
  }
  std::vector<std::unique_ptr<NBRBuffer>> received;
};

class WishRecorder : public NBRMessageHandler {
 public:
  int32_t on_message(const NBRMessage& message) override {
    messages.push_back(message);
    return 0;
  }
  std::vector<NBRMessage> messages;
};

EncoderConfig Layer(int32_t w, int32_t h, int32_t bps, int32_t fps) {
  EncoderConfig c;
  c.width = w;
  c.height = h;
  c.max_bitrate = bps;
  c.frame_rate = fps;
  return c;
}

struct PreFixture {
  explicit PreFixture(int32_t layer_count = 1, bool connect_sink = true)
      : clock(int64_t{5000} * 1000000) {
    context.add_video_send_pipeline(kPipelineId, layer_count, layer_count);
    description.pipeline_id = kPipelineId;
    description.pipeline_type = 7;
    pipeline = std::make_unique<NBRPipeline>(&registry, &context, "vpa",
                                             &manager, &description);
    auto made = std::make_unique<TestNode>(VideoPreAnalysisParams(), &clock);
    node = made.get();
    pipeline->add_node(std::move(made));
    if (connect_sink) {
      NBRNode::connect(node, {}, &sink, {}, 1);
      sink.set_state(kReady);
      sink.set_state(kPlaying);
    }
    manager.subscribe(&wishes, NBRMessageFilter(kVideoAdaptationWishMessage));
    NBRVideoSendSubpipelineContext* s = send();
    for (int32_t i = 0; i < layer_count; ++i) {
      s->encode_engine_cfg_index_map.push_back(i);
      s->layer_configs.emplace_back();
    }
  }
  ~PreFixture() {
    manager.unsubscribe_all(&wishes);
    pipeline.reset();
  }
  NBRVideoSendSubpipelineContext* send() {
    return context.find_video_send_subpipeline_context(kPipelineId);
  }
  NBRSubPipelineStatistics* stats() {
    return context.find_sub_pipeline_statistics(kPipelineId);
  }
  NBRVideoSettings& config() { return context.video_settings(); }
  void SetLists(const std::vector<EncoderConfig>& list) {
    send()->cfg_enc_params = list;
    send()->working_enc_params = list;
  }
  void Play() {
    ASSERT_EQ(0, node->set_state(kReady));
    ASSERT_EQ(0, node->set_state(kPlaying));
  }
  int32_t Push(std::unique_ptr<NBRBuffer> buffer) {
    return node->on_push(nullptr, buffer);
  }
  int32_t PushFrame(int32_t w, int32_t h) {
    return Push(NBRVideoFrame::CreateI420(w, h));
  }

  rtc::SimulatedClock clock;
  NBRGlobalContext context{0};
  NBRMessageManager manager;
  NBRNodeFactoryRegistry registry;
  NBRPipelineDescription description;
  SinkNode sink;
  WishRecorder wishes;
  std::unique_ptr<NBRPipeline> pipeline;
  TestNode* node = nullptr;
};

TEST(NBRVideoPreAnalysisNodeTest, LayerOverrideArithmetic) {
  struct Case {
    const char* name;
    int32_t content_type;
    bool camera_on;
    std::optional<float> size, bitrate, fps;
    EncoderConfig in;
    EncoderConfig out;
  };
  const Case cases[] = {
      {"odd sizes halve and round up to even", 0, true, 0.5f, std::nullopt,
       std::nullopt, Layer(1279, 719, 1000000, 30),
       Layer(640, 360, 1000000, 30)},
      {"bitrate factor 1 clears bits 0 and 3 of +9", 0, true, std::nullopt,
       1.0f, std::nullopt, Layer(640, 360, 1000000, 30),
       Layer(640, 360, 1000000, 30)},
      {"bitrate and fps factors", 0, true, std::nullopt, 0.5f, 0.5f,
       Layer(640, 360, 1000001, 25), Layer(640, 360, 500000, 12)},
      {"negative factors count as 1", 0, true, -2.0f, -1.0f, -1.0f,
       Layer(641, 361, 8, 15), Layer(642, 362, 16, 15)},
      {"switch off: no change", 0, false, 0.5f, 0.5f, 0.5f,
       Layer(1280, 720, 1000000, 30), Layer(1280, 720, 1000000, 30)},
      {"content type 2 has no overrides", 2, true, 0.5f, 0.5f, 0.5f,
       Layer(1280, 720, 1000000, 30), Layer(1280, 720, 1000000, 30)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PreFixture f;
    f.send()->content_type = c.content_type;
    NBRLayerOverride& o = f.config().camera_overrides.layers[0];
    o.on = c.camera_on;
    o.size_factor = c.size;
    o.bitrate_factor = c.bitrate;
    o.fps_factor = c.fps;
    f.SetLists({c.in});
    std::vector<EncoderConfig> list = [&] {
      f.Play();
      return f.node->BuildLayerList();
    }();
    ASSERT_EQ(1u, list.size());
    EXPECT_EQ(c.out.width, list[0].width);
    EXPECT_EQ(c.out.height, list[0].height);
    EXPECT_EQ(c.out.max_bitrate, list[0].max_bitrate);
    EXPECT_EQ(c.out.frame_rate, list[0].frame_rate);
    // The analyses were initialised with the same list.
    EXPECT_EQ(list, f.node->bitrate.last_layers);
  }
}

TEST(NBRVideoPreAnalysisNodeTest, GeneralOverridesAndTheSecondLayer) {
  PreFixture f(2);
  f.send()->content_type = 1;
  f.config().screen_overrides.layers[1].on = true;
  f.config().screen_overrides.layers[1].size_factor = 0.25f;
  f.config().sim0MaxResRatio = 0.5f;
  f.config().sim0maxEncKbps = 800;
  f.config().sim0maxEncFps = 10;
  f.config().sim1maxEncKbps = 5;  // Overridden by the on-switch.
  f.SetLists({Layer(1920, 1080, 3000000, 30), Layer(1920, 1080, 900000, 30)});
  f.Play();
  std::vector<EncoderConfig> list = f.node->BuildLayerList();
  ASSERT_EQ(2u, list.size());
  EXPECT_EQ(Layer(960, 540, 800000, 10), list[0]);
  EXPECT_EQ(Layer(480, 270, 900000, 30), list[1]);
}

TEST(NBRVideoPreAnalysisNodeTest, FrameRateMultiplierAsksForAGearOnce) {
  PreFixture f;
  f.config().camera_overrides.layers[0].on = true;
  f.config().camera_overrides.fps_multiplier = 0.5f;
  f.SetLists({Layer(1280, 720, 1000000, 30)});
  f.Play();
  // Initialisation built the list three times; the gear changed once.
  ASSERT_EQ(1u, f.wishes.messages.size());
  const NBRMessage& m = f.wishes.messages[0];
  EXPECT_EQ(15, m.fields().get_int(kWishFieldFps));
  EXPECT_EQ(1280, m.fields().get_int(kWishFieldWidth));
  EXPECT_EQ(1, m.fields().get_int(kWishFieldDirection));
  EXPECT_EQ(1, m.fields().get_int(kWishFieldWantedType));
  EXPECT_EQ(static_cast<uint32_t>(kPipelineId),
            m.fields().get_uint32(kFieldPipelineId).value_or(0));
  EXPECT_EQ("gear,down,1280*720*15*5000", f.stats()->gear_text);
}

TEST(NBRVideoPreAnalysisNodeTest, QualityAnalysisChoice) {
  struct Case {
    const char* name;
    int32_t internal_content_type;
    uint32_t simulcast_streams;
    bool simulcast_switch;
    int32_t quality_mode;
    NBRQualityAnalysisKind kind;
  };
  const Case cases[] = {
      {"screen", 1, 2, true, 3, NBRQualityAnalysisKind::kScreen},
      {"simulcast", 0, 2, true, 3, NBRQualityAnalysisKind::kSimulcast},
      {"simulcast switch off", 0, 2, false, 0, NBRQualityAnalysisKind::kCamera},
      {"one stream", 0, 1, true, 0, NBRQualityAnalysisKind::kCamera},
      // A 1280 x 720 OpenH264 layer is fit for the gear tables.
      {"gear mode", 0, 1, false, 3, NBRQualityAnalysisKind::kGear},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PreFixture f;
    f.send()->internal_content_type = c.internal_content_type;
    f.send()->simulcast_stream_count = c.simulcast_streams;
    f.config().simulcast_analysis = c.simulcast_switch;
    f.config().QualityMode = c.quality_mode;
    f.SetLists({Layer(1280, 720, 1000000, 30)});
    f.Play();
    EXPECT_EQ(c.kind, f.node->quality_analysis_kind());
  }
}

TEST(NBRVideoPreAnalysisNodeTest, FailedModuleInitRefusesReady) {
  struct Case {
    const char* name;
    bool bitrate, codec, quality;
  };
  const Case cases[] = {{"bitrate", false, true, true},
                        {"codec", true, false, true},
                        {"quality", true, true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PreFixture f;
    f.node->bitrate.init_result = c.bitrate;
    f.node->codec.init_result = c.codec;
    f.node->quality.init_result = c.quality;
    EXPECT_NE(0, f.node->set_state(kReady));
    EXPECT_EQ(kNull, f.node->state());
  }
}

TEST(NBRVideoPreAnalysisNodeTest, PushResults) {
  PreFixture f;
  f.SetLists({Layer(640, 360, 500000, 15)});
  EXPECT_EQ(kPreAnalysisNotPlaying, f.PushFrame(640, 360));
  f.Play();
  EXPECT_TRUE(f.node->active());
  EXPECT_EQ(kPreAnalysisNoBuffer, f.Push(nullptr));
  EXPECT_EQ(kPreAnalysisNoBuffer, f.Push(NBRBuffer::Create(kRawVideo)));
  EXPECT_EQ(kTransferOk, f.PushFrame(640, 360));
  ASSERT_EQ(1u, f.sink.received.size());
  uint64_t value = 0;
  EXPECT_TRUE(f.sink.received[0]->find_side_data(vana, &value));
  EXPECT_TRUE(f.sink.received[0]->find_side_data(vANA, &value));
  EXPECT_EQ(1, f.node->bitrate.analyses);
  EXPECT_EQ(1, f.node->codec.analyses);
  EXPECT_EQ(1, f.node->quality.analyses);

  // Failing analyses are logged; the frame still goes on. Encoded units
  // skip the quality analysis.
  f.node->bitrate.analyze_result = false;
  f.node->codec.analyze_result = false;
  auto encoded = NBRBuffer::Create(kEncodedVideo);
  encoded->append_memory(std::make_unique<NBRCpuMemory>(4));
  EXPECT_EQ(kTransferOk, f.Push(std::move(encoded)));
  EXPECT_EQ(2u, f.sink.received.size());
  EXPECT_EQ(1, f.node->quality.analyses);
  ASSERT_EQ(0, f.node->set_state(kPaused));
  EXPECT_FALSE(f.node->active());

  PreFixture unlinked(1, false);
  unlinked.SetLists({Layer(640, 360, 500000, 15)});
  unlinked.Play();
  EXPECT_EQ(kPreAnalysisNoOutputPort, unlinked.PushFrame(640, 360));
}

TEST(NBRVideoPreAnalysisNodeTest, PlayReanalysesAndMayReinitBitrate) {
  PreFixture f;
  f.config().reinit_bitrate_on_play = true;
  f.SetLists({Layer(640, 360, 500000, 15)});
  f.Play();
  EXPECT_EQ(1, f.node->reanalyses);
  EXPECT_EQ(2, f.node->bitrate.inits);
}

// The first screen frame of a new size rebuilds the working list once and
// re-initialises the bitrate and quality analyses; frames of the same size
// change nothing.
TEST(NBRVideoPreAnalysisNodeTest, NewScreenSizeRebuildsTheWorkingListOnce) {
  PreFixture f(1);
  f.send()->content_type = 1;
  f.SetLists({Layer(1920, 1080, 2000000, 15)});
  f.Play();
  const int bitrate_inits = f.node->bitrate.inits;
  const int quality_inits = f.node->quality.inits;
  EXPECT_EQ(kTransferOk, f.PushFrame(1366, 768));
  EXPECT_EQ(bitrate_inits + 1, f.node->bitrate.inits);
  EXPECT_EQ(quality_inits + 1, f.node->quality.inits);
  EXPECT_EQ(Layer(1366, 768, 2000000, 15), f.send()->working_enc_params[0]);
  EXPECT_EQ(1366, f.send()->layer_configs[0].width);
  EXPECT_EQ(768, f.send()->layer_configs[0].height);
  EXPECT_EQ(15, f.send()->layer_configs[0].frame_rate);
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(kTransferOk, f.PushFrame(1366, 768));
  EXPECT_EQ(bitrate_inits + 1, f.node->bitrate.inits);
  EXPECT_EQ(quality_inits + 1, f.node->quality.inits);
}

// Which configured entries the working list takes for a captured size.
TEST(NBRVideoPreAnalysisNodeTest, WorkingListRebuildTable) {
  const std::vector<EncoderConfig> configured = {Layer(1920, 1080, 3000, 30),
                                                 Layer(960, 540, 1000, 15),
                                                 Layer(480, 270, 300, 7)};
  struct Case {
    int32_t w, h;
    std::vector<EncoderConfig> working;
  };
  const Case cases[] = {
      // Larger than the first entry: the configured list as it is.
      {2560, 1440, configured},
      // Between entries 0 and 1: entry 0 at the captured size.
      {1280, 720, {Layer(1280, 720, 3000, 30), configured[1], configured[2]}},
      // Between entries 1 and 2: entries 0 and 1 copy entry 1.
      {640,
       360,
       {Layer(640, 360, 1000, 15), Layer(640, 360, 1000, 15), configured[2]}},
      // Smaller than every entry: all copy the last one.
      {320,
       180,
       {Layer(320, 180, 300, 7), Layer(320, 180, 300, 7),
        Layer(320, 180, 300, 7)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.w);
    PreFixture f(1);
    f.send()->content_type = 1;
    f.SetLists(configured);
    f.Play();
    EXPECT_EQ(kTransferOk, f.PushFrame(c.w, c.h));
    EXPECT_EQ(c.working, f.send()->working_enc_params);
  }
}

TEST(NBRVideoPreAnalysisNodeTest, ConfigurationChangesReinitialise) {
  PreFixture f;
  f.SetLists({Layer(640, 360, 500000, 15)});
  f.Play();
  const int bitrate_inits = f.node->bitrate.inits;
  const int codec_inits = f.node->codec.inits;
  f.send()->cfg_enc_params = {Layer(1280, 720, 1500000, 30)};
  EXPECT_EQ(kTransferOk, f.PushFrame(640, 360));
  EXPECT_EQ(f.send()->cfg_enc_params, f.node->layers());
  EXPECT_EQ(f.send()->cfg_enc_params, f.stats()->enc_params);
  EXPECT_EQ(bitrate_inits + 1, f.node->bitrate.inits);
  EXPECT_EQ(codec_inits, f.node->codec.inits);
  // A content type change remakes the quality analysis and re-initialises
  // the codec analysis too.
  f.send()->internal_content_type = 1;
  EXPECT_EQ(kTransferOk, f.PushFrame(640, 360));
  EXPECT_EQ(NBRQualityAnalysisKind::kScreen, f.node->quality_analysis_kind());
  EXPECT_EQ(codec_inits + 1, f.node->codec.inits);
  EXPECT_EQ(bitrate_inits + 2, f.node->bitrate.inits);
  f.context.set_p2p_connected(true);
  EXPECT_EQ(kTransferOk, f.PushFrame(640, 360));
  EXPECT_EQ(bitrate_inits + 3, f.node->bitrate.inits);
}

// Wishes arriving every 200 ms with a 1000 ms interval make one message per
// second.
TEST(NBRVideoPreAnalysisNodeTest, WishesAreThrottledByTheirInterval) {
  PreFixture f;
  f.config().enable_resolution_callback = 1;
  f.config().enable_fps_callback = 1;
  f.config().min_resolution_request_interval = 1000;
  f.config().min_fps_request_interval = 1000;
  f.config().unified_callback = true;
  // Screen content from the start: the quality wish is not reset by a
  // content change.
  f.send()->internal_content_type = 1;
  f.SetLists({Layer(1280, 720, 1000000, 30)});
  f.Play();
  for (int i = 0; i < 15; ++i) {
    f.node->OnUnifiedCallback(640 + 16 * i, 360, 10 + i, 1, kWishFromQuality);
    EXPECT_EQ(kTransferOk, f.PushFrame(1280, 720));
    f.clock.AdvanceTimeMilliseconds(200);
  }
  ASSERT_EQ(3u, f.wishes.messages.size());
  const NBRMessage& first = f.wishes.messages[0];
  EXPECT_EQ(640 * 360, first.fields().get_int(kWishFieldWidth));
  EXPECT_EQ(1, first.fields().get_int(kWishFieldHeight));
  EXPECT_EQ(10, first.fields().get_int(kWishFieldFps));
  EXPECT_EQ(1, first.fields().get_int(kWishFieldDirection));
  EXPECT_EQ(1, first.fields().get_int(kWishFieldWantedType));
  // After a send the direction returns to 2, which asks for wanted type 3.
  f.node->OnUnifiedCallback(320, 180, 5, 2, kWishFromQuality);
  f.clock.AdvanceTimeMilliseconds(1000);
  EXPECT_EQ(kTransferOk, f.PushFrame(1280, 720));
  ASSERT_EQ(4u, f.wishes.messages.size());
  EXPECT_EQ(3, f.wishes.messages[3].fields().get_int(kWishFieldWantedType));
  EXPECT_TRUE(f.send()->change_flag.load());
}

TEST(NBRVideoPreAnalysisNodeTest, SameWishIsNotRepeated) {
  PreFixture f;
  f.config().min_resolution_request_interval = 0;
  f.config().min_fps_request_interval = 0;
  f.config().unified_callback = true;
  f.send()->internal_content_type = 1;
  f.SetLists({Layer(1280, 720, 1000000, 30)});
  f.Play();
  f.node->OnUnifiedCallback(640, 360, 15, 1, kWishFromQuality);
  f.node->OnUnifiedCallback(960, 540, 20, 1, kWishFromScreenAuto);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(kTransferOk, f.PushFrame(1280, 720));
    f.clock.AdvanceTimeMilliseconds(100);
  }
  // The smaller of the two wishes, once.
  ASSERT_EQ(1u, f.wishes.messages.size());
  EXPECT_EQ(640 * 360, f.wishes.messages[0].fields().get_int(kWishFieldWidth));
  EXPECT_EQ(15, f.wishes.messages[0].fields().get_int(kWishFieldFps));
}

TEST(NBRVideoPreAnalysisNodeTest, WishesNeedTheUnifiedSwitchOrAutoMode) {
  PreFixture f;
  f.SetLists({Layer(1280, 720, 1000000, 30)});
  f.Play();
  EXPECT_TRUE(f.node->OnScreenCallback(640, 360, 15, 1, 1));
  EXPECT_TRUE(f.wishes.messages.empty());
  int32_t value = 0;
  EXPECT_FALSE(f.node->get_screen_auto_value(&value));
}

TEST(NBRVideoPreAnalysisNodeTest, ChangeCodecMessageNeedsScreenCastP2P) {
  struct Case {
    bool p2p;
    std::optional<bool> option;
    int32_t codec;
  };
  // The codec cap: 2 (none) unless the message caps it at H.264 (0).
  const Case cases[] = {{false, true, 2},
                        {true, std::nullopt, 2},
                        {true, false, 2},
                        {true, true, 0}};
  for (const Case& c : cases) {
    PreFixture f;
    f.context.set_screen_cast_p2p(c.p2p);
    f.config().change_screen_codec_p2p = c.option;
    f.SetLists({Layer(1280, 720, 1000000, 30)});
    f.Play();
    NBRMessage message(kVideoChangeCodecRecv);
    f.manager.dispatch(message);
    EXPECT_EQ(c.codec, f.node->codec_analysis_module()->screen_codec());
  }
}

// Without a pipeline's records every analysis refuses to start, and the
// screen auto analysis, not started, passes frames on unchanged.
TEST(NBRVideoAnalysesTest, AnalysesRefuseToStartWithoutTheirRecords) {
  auto frame = NBRVideoFrame::CreateI420(16, 16);
  NBRVideoQualityAnalysis quality(nullptr);
  EXPECT_FALSE(quality.Init({Layer(16, 16, 1000, 5)}));
  EXPECT_FALSE(quality.AnalyzeAndProcess(frame.get()));
  NBRVideoScreenQualityAnalysis screen(nullptr);
  EXPECT_FALSE(screen.Init({Layer(16, 16, 1000, 5)}));
  NBRSimulcastQualityAnalysis simulcast(nullptr);
  EXPECT_FALSE(simulcast.Init({Layer(16, 16, 1000, 5)}));
  NBRVideoBitrateAnalysis bitrate(nullptr);
  EXPECT_FALSE(bitrate.Init({Layer(16, 16, 1000, 5)}));
  NBRVideoScreenAutoAnalysis screen_auto(nullptr);
  EXPECT_FALSE(screen_auto.Init());
  // Not started: frames pass unchanged.
  NBRVideoFrame* raw = frame.get();
  std::unique_ptr<NBRBuffer> same = screen_auto.Process(std::move(frame));
  EXPECT_EQ(raw, same.get());
  EXPECT_FALSE(screen_auto.is_on());
  EXPECT_FALSE(screen_auto.has_value());
}

TEST(EncoderConfigTest, EqualityComparesEveryFieldButTheLayerIndex) {
  const EncoderConfig base = Layer(1280, 720, 1000000, 30);
  EXPECT_EQ(base, Layer(1280, 720, 1000000, 30));
  EncoderConfig other = base;
  other.min_bitrate = 1;
  EXPECT_NE(base, other);
  other = base;
  other.layer_id = 1;
  EXPECT_EQ(base, other);
  other = base;
  other.frame_rate = 29;
  EXPECT_NE(base, other);
}

}  // namespace nbr_video_pre_analysis_node_test
}  // namespace nbr
