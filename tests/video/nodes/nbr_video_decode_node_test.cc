#include "video/nodes/nbr_video_decode_node.h"

#include <atomic>
#include <memory>
#include <utility>
#include <vector>

#include "gtest/gtest.h"
#include "media_engine/context/nbr_global_context.h"
#include "media_engine/context/nbr_video_recv_subpipeline.h"
#include "media_engine/framework/nbr_message_manager.h"
#include "media_engine/framework/nbr_pipeline.h"
#include "media_engine/video/nbr_video_sei_utils.h"
#include "media_engine/video/nbr_video_stream_memory.h"
#include "tests/media_engine/log_capture.h"
#include "tests/video/nodes/video_decode_test_doubles.h"
#include "video/decoder/nbr_video_decoder_factory.h"

namespace nbr {
namespace video_decode_test {

constexpr int32_t kDecodePipelineId = 41;

constexpr uint32_t Word(uint8_t codec,
                        uint8_t impl,
                        uint8_t profile,
                        uint8_t engine) {
  return NBRDecoderConfigWord::Make(codec, impl, profile, engine);
}

// Configurations of the scripted sub-factories: FFmpeg H.264; the own
// VexoVC1 decoder, FFmpeg's HEVC path and the screen-content decoder; the
// hardware H.264 and VexoVC1 decoders.
const std::vector<uint32_t> kSwH264Configs = {Word(0, 1, 5, 1)};
const std::vector<uint32_t> kSwVexoVC1Configs = {0x0b0b0101, 0x010b0101,
                                                 Word(5, 1, 11, 11)};
const std::vector<uint32_t> kHardwareConfigs = {0x05050200, Word(1, 2, 11, 5)};

// An Annex B access unit: an IDR slice for key frames, a reference P slice
// or (nal_ref_idc 0) a non-reference slice otherwise.
std::unique_ptr<NBRBuffer> Unit(int64_t timestamp_ns,
                                uint32_t rtp,
                                bool key,
                                uint8_t codec = 0,
                                int32_t width = 320,
                                int32_t height = 240,
                                bool reference = true) {
  const uint8_t nal = key ? 0x65 : (reference ? 0x41 : 0x01);
  const uint8_t bytes[] = {0, 0, 0, 1, nal, 0x88, 0x84, 0x21, 0x40, 0x11};
  auto unit = NBRBuffer::Create(kEncodedVideo);
  unit->set_timestamp_ns(timestamp_ns);
  NBREncodedVideoInfo* info = unit->encoded_video_info();
  info->rtp_timestamp = rtp;
  info->picture_type = key ? 1 : 2;
  info->codec_type = codec;
  info->width = width;
  info->height = height;
  unit->append_memory(StreamMemory::FromAnnexB(bytes, sizeof(bytes)));
  return unit;
}

void SetFrameInfo(NBRBuffer* unit, const SeiRecords& records) {
  auto metadata = std::make_shared<NBRSeiMetadata>();
  metadata->frame_info =
      std::make_shared<std::vector<uint8_t>>(SerializeSeiRecords(records));
  unit->encoded_video_info()->metadata = metadata;
}

class DecodeNodeTest : public ::testing::Test {
 protected:
  DecodeNodeTest()
      : context_(0),
        description_{kDecodePipelineId, 8},
        pipeline_(nullptr, &context_, "vdec", &manager_, &description_) {
    context_.add_video_recv_pipeline(kDecodePipelineId, true);
    for (int type :
         {1002, 3003, 3004, 3005, 3007, 3008, 3010, 3011, 3012, 3014, 3015}) {
      manager_.subscribe(&log_, NBRMessageFilter(type));
    }
  }
  ~DecodeNodeTest() override {
    if (node_)
      node_->set_state(kNull);
    node_.reset();
    manager_.unsubscribe_all(&log_);
  }

  NBRVideoRecvSettings::Decode& config() {
    return context_.video_recv_settings().decode;
  }
  NBRVideoReceiveTrackStatisticsGroup* statistics() {
    return context_.find_video_receive_track_statistics_group(
        kDecodePipelineId);
  }

  std::shared_ptr<NBRVideoDecoderFactory> MakeFactory(
      bool with_hardware,
      bool with_sw_h264 = true) {
    return std::make_shared<NBRVideoDecoderFactory>(
        with_sw_h264 ? std::make_unique<ScriptedSubFactory>(kSwH264Configs, sw_,
                                                            false, "FFmpeg")
                     : nullptr,
        std::make_unique<ScriptedSubFactory>(kSwVexoVC1Configs, sw_vc1_, false,
                                             "Vexovc1Dec"),
        with_hardware ? std::make_unique<ScriptedSubFactory>(
                            kHardwareConfigs, hw_, true, "Hardware")
                      : nullptr);
  }

  void Make(bool with_hardware = true,
            bool play = true,
            bool with_sw_h264 = true) {
    NBRVideoDecodeNodeSettings settings;
    settings.name = "VDec";
    settings.pipeline_id = kDecodePipelineId;
    settings.shared_object = MakeFactory(with_hardware, with_sw_h264);
    node_ = std::make_unique<NBRVideoDecodeNode>(nullptr, settings);
    node_->set_clocks_for_testing([this] { return now_ns_.load(); },
                                  [this] { return ntp_ms_.load(); });
    node_->set_pipeline(&pipeline_);
    NBRNode::connect(&source_, {}, node_.get(), {}, 1);
    NBRNode::connect(node_.get(), {}, &sink_, {}, 1);
    source_.set_ports_active(true);
    sink_.set_ports_active(true);
    source_.set_state(kReady);
    source_.set_state(kPlaying);
    sink_.set_state(kReady);
    sink_.set_state(kPlaying);
    ASSERT_EQ(0, node_->set_state(kReady));
    if (play) {
      ASSERT_EQ(0, node_->set_state(kPlaying));
    }
  }

  int32_t Decode(std::unique_ptr<NBRBuffer> unit) {
    return node_->decode_frame(unit.get());
  }
  void AdvanceMs(int64_t ms) { now_ns_ += ms * 1000000; }
  int64_t NowNs() const { return now_ns_.load(); }

  std::atomic<int64_t> now_ns_{int64_t{1000} * 1000000000};
  std::atomic<int64_t> ntp_ms_{int64_t{3800000000} * 1000};
  NBRGlobalContext context_;
  NBRMessageManager manager_;
  NBRPipelineDescription description_;
  NBRPipeline pipeline_;
  MessageLog log_;
  UnitSource source_;
  FrameSink sink_;
  std::shared_ptr<DecoderScript> sw_ = std::make_shared<DecoderScript>();
  std::shared_ptr<DecoderScript> sw_vc1_ = std::make_shared<DecoderScript>();
  std::shared_ptr<DecoderScript> hw_ = std::make_shared<DecoderScript>();
  std::unique_ptr<NBRVideoDecodeNode> node_;
};

// ---------------------------------------------------------------------------
// Decoder choice

TEST_F(DecodeNodeTest, H264StartsInHardwareWhenNothingIsConfigured) {
  Make();
  ASSERT_EQ(1u, hw_->created.size());
  EXPECT_EQ(Word(0, 2, 2, 14), hw_->created[0]);
  EXPECT_TRUE(node_->decoder_info().is_hardware);
  EXPECT_EQ(Word(0, 2, 2, 14), node_->codec_config());
  EXPECT_EQ(0, log_.Count(3010));  // not a software decoder
}

TEST_F(DecodeNodeTest, FailedHardwareCreationFallsBackToSoftwareAny) {
  hw_->refuse_create = true;
  Make();
  ASSERT_EQ(1u, sw_->created.size());
  EXPECT_EQ(Word(0, 1, 2, 14), sw_->created[0]);
  EXPECT_EQ("FFmpeg", node_->decoder_info().implementation_name);
  EXPECT_EQ(1, log_.Count(3010));
  EXPECT_EQ("FFmpeg", statistics()->decode.implementation_name);
  EXPECT_EQ(Word(0, 1, 2, 14),
            context_.find_video_recv_subpipeline_context(kDecodePipelineId)
                ->decoder_config.load());
}

TEST_F(DecodeNodeTest, ForcedImplementations) {
  struct Case {
    const char* name;
    uint8_t codec;
    std::optional<bool> h264_forced;
    std::optional<bool> vexovc1_forced;
    uint32_t expected;
    bool hardware;
  } cases[] = {
      {"h264 forced sw", 0, false, std::nullopt, Word(0, 1, 2, 14), false},
      {"h264 forced hw", 0, true, std::nullopt, Word(0, 2, 2, 14), true},
      {"vexovc1 default hw", 1, std::nullopt, std::nullopt, Word(1, 2, 2, 14),
       true},
      {"vexovc1 forced sw", 1, std::nullopt, false, 0x0b0b0101, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    config() = NBRVideoRecvSettings::Decode();
    config().codec_type = c.codec;
    config().h264_forced_hardware = c.h264_forced;
    config().vexovc1_forced_hardware = c.vexovc1_forced;
    Make(true, false);
    EXPECT_EQ(c.expected, node_->codec_config());
    EXPECT_EQ(c.hardware, node_->decoder_info().is_hardware);
    node_->set_state(kNull);
    node_.reset();
  }
}

TEST_F(DecodeNodeTest, OwnVexoVC1InitFailureFallsBackToFFmpegEngine) {
  config().codec_type = 1;
  config().vexovc1_forced_hardware = false;
  Make(true, false);
  ASSERT_EQ(0x0b0b0101u, node_->codec_config());
  sw_vc1_->init_result = 2002;
  test::LogCapture log;
  // The own decoder fails, so does FFmpeg (same script): both attempts ran.
  EXPECT_EQ(2002, node_->init_decoder(Word(1, 1, 11, 14)));
  ASSERT_GE(sw_vc1_->created.size(), 3u);
  EXPECT_EQ(0x0b0b0101u, sw_vc1_->created[sw_vc1_->created.size() - 2]);
  EXPECT_EQ(0x010b0101u, sw_vc1_->created.back());
  EXPECT_TRUE(
      log.Contains("init << VexoVC1_software_vexovc1_profile_main_Vexovc1Enc"));
}

TEST_F(DecodeNodeTest, VexoVC1SoftwareEngineChoice) {
  Make(true, false);
  struct Case {
    bool own_on;
    bool ffmpeg_on;
    uint8_t engine;
    bool supported;
  } cases[] = {
      {true, false, 1, false}, {true, false, 11, true},
      {true, false, 14, true}, {false, true, 11, false},
      {false, true, 1, true},  {false, true, 14, true},
      {true, true, 7, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.engine));
    config().vexovc1_own_sw_decoder = c.own_on;
    config().vexovc1_ffmpeg_decoding = c.ffmpeg_on;
    // Engine 7 matches no listed word at all.
    EXPECT_EQ(c.supported, node_->is_codec_supported(Word(1, 1, 11, c.engine)));
  }
}

TEST_F(DecodeNodeTest, ScreenContentIsNeverDecodedInHardware) {
  Make(true, false);
  EXPECT_FALSE(node_->is_codec_supported(Word(5, 2, 11, 14)));
  EXPECT_TRUE(node_->is_codec_supported(Word(5, 1, 11, 14)));
  EXPECT_EQ(0, node_->init_decoder(Word(5, 2, 11, 14)));
  EXPECT_EQ(Word(5, 1, 11, 14), node_->codec_config());
  EXPECT_FALSE(node_->decoder_info().is_hardware);
}

TEST_F(DecodeNodeTest, HardwareWithoutPermissionNeedsNoSoftwareDecoder) {
  config().h264_hw_permission = false;
  Make(true, false);
  // A software H.264 decoder exists: hardware is not supported.
  EXPECT_FALSE(node_->is_codec_supported(Word(0, 2, 2, 14)));
  EXPECT_FALSE(node_->decoder_info().is_hardware);
  node_->set_state(kNull);
  test::LogCapture log;
  Make(true, false, /*with_sw_h264=*/false);
  EXPECT_TRUE(node_->decoder_info().is_hardware);
  EXPECT_TRUE(
      log.Contains("apple sw dec is not supported, force enable hw dec"));
}

TEST_F(DecodeNodeTest, DecoderThreadsAreClamped) {
  Make(true, false);
  config().h264_threads = 12;
  EXPECT_EQ(8, node_->decoder_threads(0));
  config().h264_threads = 0;
  EXPECT_EQ(1, node_->decoder_threads(0));
  config().vexovc1_threads = 4;
  EXPECT_EQ(4, node_->decoder_threads(1));
  config().vexovc1scc_threads.reset();
  EXPECT_EQ(1, node_->decoder_threads(5));
  EXPECT_EQ(1, node_->decoder_threads(8));
}

TEST_F(DecodeNodeTest, StartFailureRetriesAtTheFirstKeyFrame) {
  hw_->refuse_create = true;
  sw_->refuse_create = true;
  test::LogCapture log;
  Make();
  EXPECT_TRUE(log.Contains("will try to again when first frame arrives"));
  EXPECT_EQ(kPlaying, node_->state());
  EXPECT_TRUE(node_->reinit_pending());
  // A delta frame cannot restart the decoder; it asks for a key frame.
  EXPECT_EQ(1005, Decode(Unit(1000, 3000, false)));
  EXPECT_EQ(1, log_.Count(1002));
  sw_->refuse_create = false;
  EXPECT_EQ(0, Decode(Unit(2000, 6000, true)));
  EXPECT_FALSE(node_->reinit_pending());
  EXPECT_EQ(1u, sink_.count());
  EXPECT_EQ((std::vector<int64_t>{2000}), sw_->decoded);
}

TEST_F(DecodeNodeTest, HardwareStartDelayUpgradesOnceAfterTheDelay) {
  config().hardware_start_delay_ms = 3000;
  Make();
  EXPECT_FALSE(node_->decoder_info().is_hardware);
  EXPECT_EQ(0, Decode(Unit(1000, 0, true, 0, 640, 360)));
  EXPECT_FALSE(node_->decoder_info().is_hardware);
  AdvanceMs(2999);
  EXPECT_EQ(0, Decode(Unit(2000, 3000, true, 0, 640, 360)));
  EXPECT_FALSE(node_->decoder_info().is_hardware);
  AdvanceMs(1);
  EXPECT_EQ(0, Decode(Unit(3000, 6000, true, 0, 640, 360)));
  EXPECT_TRUE(node_->decoder_info().is_hardware);
  EXPECT_EQ(3u, sink_.count());
}

TEST_F(DecodeNodeTest, WithoutDelayAnyQualifyingKeyFrameUpgrades) {
  hw_->refuse_create = true;
  Make();
  ASSERT_FALSE(node_->decoder_info().is_hardware);
  hw_->refuse_create = false;
  // Too small: stays in software.
  EXPECT_EQ(0, Decode(Unit(1000, 0, true, 0, 64, 64)));
  EXPECT_FALSE(node_->decoder_info().is_hardware);
  EXPECT_EQ(0, Decode(Unit(2000, 3000, true, 0, 640, 360)));
  EXPECT_TRUE(node_->decoder_info().is_hardware);
}

TEST_F(DecodeNodeTest, SmallKeyFrameInHardwareSwitchesToSoftware) {
  Make();
  ASSERT_TRUE(node_->decoder_info().is_hardware);
  test::LogCapture log;
  EXPECT_EQ(0, Decode(Unit(1000, 0, true, 0, 48, 1080)));
  EXPECT_FALSE(node_->decoder_info().is_hardware);
  EXPECT_TRUE(log.Contains(" reset to soft decoder"));
  EXPECT_EQ((std::vector<int64_t>{1000}), sw_->decoded);
}

TEST_F(DecodeNodeTest, AspectRatioLimitsKeepHardwareAway) {
  config().hw_max_aspect_ratio = 2.0f;
  Make();
  EXPECT_EQ(0, Decode(Unit(1000, 0, true, 0, 1000, 400)));
  EXPECT_FALSE(node_->decoder_info().is_hardware);
}

// ---------------------------------------------------------------------------
// The unit and picture path

TEST_F(DecodeNodeTest, PictureIsCompletedFromItsRecordAndPushed) {
  config().hardware_start_delay_ms = 100000;  // stay in software
  Make();
  auto unit = Unit(5000000, 90000, true, 0, 320, 240);
  NBREncodedVideoInfo* info = unit->encoded_video_info();
  info->rotation = 90;
  info->composition_time = 66;
  info->stream_time = 1234;
  info->descriptor_value = 7;
  info->receive_time_ns = NowNs() - 3000000;
  unit->set_route_tag(3);
  unit->set_route_subtag(4);
  SetFrameInfo(unit.get(), {{1, {0x0a, 0x00, 0x14, 0x00, 0x01}}});
  EXPECT_EQ(0, Decode(std::move(unit)));
  ASSERT_EQ(1u, sink_.count());
  const NBRVideoFrame& picture = *sink_.frames[0];
  EXPECT_EQ(90000, picture.rtp_timestamp());
  EXPECT_EQ(90, picture.rotation());
  EXPECT_EQ(1, picture.frame_type());
  EXPECT_EQ(66, picture.composition_offset_ms());
  EXPECT_EQ(90000 + 66 * 90, picture.presentation_rtp_timestamp());
  EXPECT_EQ(1234, picture.stream_time());
  EXPECT_EQ(7, picture.key_frame_value());
  EXPECT_EQ(3, picture.route_tag());
  EXPECT_EQ(4, picture.route_subtag());
  // Size hint from SEI record 1, each side at most 2560.
  EXPECT_EQ(2560u, picture.size_hint_width());
  EXPECT_EQ(2560u, picture.size_hint_height());
  EXPECT_TRUE(picture.size_hint_flag());
  uint64_t value = 0;
  EXPECT_TRUE(picture.find_side_data(vdec, &value));
  EXPECT_TRUE(picture.find_side_data(vDEC, &value));
  EXPECT_EQ(0u, node_->frame_record_count());
  EXPECT_EQ(1, statistics()->decode.decoded_pictures.load());
  EXPECT_EQ(1, statistics()->decode.key_frames_in.load());
  EXPECT_EQ(3000, statistics()->decode.receive_to_decode_us.Max(100000));
}

// The receive statistics the decode-load pass reads: every unit taken in
// counts in the received frame rate (also a refused one), the decode
// elapse is the time from a unit entering the decoder to its picture, the
// post-decode elapse the time from the picture to the end of its push.
TEST_F(DecodeNodeTest, WritesReceiveRateAndDecodeElapses) {
  config().hardware_start_delay_ms = 100000;  // stay in software
  Make();
  sw_->while_decoding = [this] { AdvanceMs(12); };
  sink_.while_pushing = [this] { AdvanceMs(3); };
  NbrWindowedSamples* decode_elapse =
      statistics()->windows[NBRVideoDecodeNode::kDecodeElapseWindow].get();
  NbrWindowedSamples* post_decode_elapse =
      statistics()->windows[NBRVideoDecodeNode::kPostDecodeElapseWindow].get();
  ASSERT_TRUE(decode_elapse && post_decode_elapse);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(0, Decode(Unit(5000000 + i * 66000000, 90000 + i * 6000, i == 0,
                             0, 320, 240)));
    AdvanceMs(66);
  }
  ASSERT_EQ(3u, sink_.count());
  EXPECT_EQ(12, decode_elapse->Max(100000));
  EXPECT_EQ(12, decode_elapse->Min(100000));
  EXPECT_EQ(3, post_decode_elapse->Max(100000));
  EXPECT_EQ(3, post_decode_elapse->Min(100000));
  EXPECT_EQ(3u, statistics()->recv_framerate.Total());
  EXPECT_EQ(3u, statistics()->frame_rate_decoded.Total());
  // A unit without stream memory is refused but was received; it adds no
  // elapse.
  auto empty = NBRBuffer::Create(kEncodedVideo);
  empty->encoded_video_info()->picture_type = 2;
  EXPECT_NE(0, Decode(std::move(empty)));
  EXPECT_EQ(4u, statistics()->recv_framerate.Total());
  decode_elapse->Average(100000);
  EXPECT_EQ(3, decode_elapse->LastWindowCount());
}

TEST_F(DecodeNodeTest, EventsOnFirstUnitFirstPictureAndRouteChange) {
  Make();
  auto first = Unit(1000, 0, true);
  first->encoded_video_info()->receive_time_ns = NowNs() - 5000000;
  EXPECT_EQ(0, Decode(std::move(first)));
  EXPECT_EQ(0, Decode(Unit(2000, 3000, false)));
  ASSERT_EQ(1, log_.Count(3005));
  ASSERT_EQ(1, log_.Count(3003));
  EXPECT_EQ(1, log_.Count(3004));
  EXPECT_EQ(1, log_.Count(3007));
  const NBRMessage m3005 = log_.Of(3005)[0];
  EXPECT_EQ(NowNs() / 1000 - 5000, m3005.fields().get_int64(5).value_or(0));
  EXPECT_EQ(320u, m3005.fields().get_uint32(3000).value_or(0));
  EXPECT_EQ(static_cast<uint32_t>(kDecodePipelineId),
            m3005.fields().get_uint32(3).value_or(0));
  EXPECT_EQ(NowNs() / 1000, log_.Of(3003)[0].fields().get_int64(5).value_or(0));
  // A new route subtag sends both pairs again.
  auto routed = Unit(3000, 6000, false);
  routed->set_route_subtag(9);
  EXPECT_EQ(0, Decode(std::move(routed)));
  EXPECT_EQ(2, log_.Count(3003));
  EXPECT_EQ(2, log_.Count(3005));
  EXPECT_EQ(2, log_.Count(3004));
  EXPECT_EQ(9, log_.Of(3004)[1].fields().get_uint16(11).value_or(0));
  // A size change sends 3007.
  EXPECT_EQ(0, Decode(Unit(4000, 9000, true, 0, 640, 480)));
  EXPECT_EQ(2, log_.Count(3007));
  EXPECT_EQ(0, log_.Count(3008));
}

TEST_F(DecodeNodeTest, NativePictureSends3008OnceForTheNodesLife) {
  Make();
  auto record_unit = Unit(1000, 0, true);
  EXPECT_EQ(0, Decode(std::move(record_unit)));
  // Native pictures (pixel format 0) matched with fresh records.
  for (int i = 0; i < 2; ++i) {
    auto unit = Unit(5000 + i, 100 + i, false);
    sw_->deliver = false;
    hw_->deliver = false;
    Decode(std::move(unit));
    auto native = std::make_unique<NBRVideoFrame>(0);
    native->set_timestamp_ns(5000 + i);
    native->set_width(320);
    native->set_height(240);
    EXPECT_EQ(0, node_->on_decoded_image(std::move(native)));
  }
  EXPECT_EQ(1, log_.Count(3008));
}

TEST_F(DecodeNodeTest, DecodeErrorTable) {
  Make();
  struct Case {
    int32_t code;
    int key_requests;
    bool reinit;
    bool overloaded;
    int32_t event;
    bool counted;
  } cases[] = {
      {2001, 1, false, false, 0, true},    {2006, 1, false, false, 0, true},
      {2010, 1, false, false, 0, true},    {2003, 0, true, false, 0, true},
      {2004, 0, true, false, 0, true},     {2005, 0, true, false, 0, true},
      {2009, 0, true, false, 0, true},     {2015, 0, true, false, 0, true},
      {2016, 0, false, false, 3011, true}, {2017, 0, false, false, 3012, false},
      {2018, 0, true, true, 0, true},      {2008, 0, false, false, 0, true},
      {1234, 0, false, false, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    node_->set_state(kNull);
    node_.reset();
    log_.Clear();
    AdvanceMs(1000);  // past the key-frame request interval
    Make();
    const int64_t errors = statistics()->decode.errors.load();
    node_->on_decode_error(c.code);
    EXPECT_EQ(c.key_requests, log_.Count(1002));
    EXPECT_EQ(c.reinit, node_->reinit_pending());
    EXPECT_EQ(c.overloaded, node_->overloaded());
    if (c.event != 0) {
      EXPECT_EQ(1, log_.Count(c.event));
    }
    EXPECT_EQ(c.counted ? errors + 1 : errors,
              statistics()->decode.errors.load());
  }
}

TEST_F(DecodeNodeTest, ErrorCountersStopAtNine) {
  Make();
  for (int i = 0; i < 20; ++i)
    node_->report_error(2011);
  EXPECT_EQ(9, statistics()->decode.error_codes[10].load());
  EXPECT_EQ(20, statistics()->decode.errors.load());
  node_->report_error(2018);
  EXPECT_EQ(1, statistics()->decode.error_codes[16].load());
}

TEST_F(DecodeNodeTest, SixteenUnitsWithoutPictureRestartTheDecoder) {
  config().hardware_start_delay_ms = 100000;
  Make();
  sw_->deliver = false;
  ASSERT_EQ(1u, sw_->created.size());
  EXPECT_EQ(0, Decode(Unit(1000, 0, true)));
  for (int i = 1; i < 15; ++i)
    EXPECT_EQ(0, Decode(Unit(1000 + i, 3000 * i, false)));
  EXPECT_FALSE(node_->reinit_pending());
  // The 16th is a delta frame: flags set, key frame asked for.
  EXPECT_EQ(1005, Decode(Unit(2000, 50000, false)));
  EXPECT_TRUE(node_->overloaded());
  EXPECT_TRUE(node_->reinit_pending());
  EXPECT_EQ(0u, node_->units_without_picture());
  EXPECT_EQ(1, statistics()->decode.error_codes[16].load());
  EXPECT_EQ(1, log_.Count(1002));
  // The next key frame re-creates the decoder (hardware: overload asks for
  // it) and is decoded by the new one.
  sw_->deliver = true;
  EXPECT_EQ(0, Decode(Unit(3000, 60000, true)));
  EXPECT_FALSE(node_->reinit_pending());
  EXPECT_FALSE(node_->overloaded());
  EXPECT_TRUE(node_->decoder_info().is_hardware);
  EXPECT_EQ(1u, sink_.count());
}

// A key frame the hardware decoder fails on (2004: reinit pending) is
// decoded again by the restarted software decoder; its picture still finds
// its frame record and reaches the sink with the unit's RTP timestamp.
TEST_F(DecodeNodeTest, KeyFrameDecodedAgainAfterTheRestartKeepsItsRecord) {
  hw_->decode_result = 2004;
  Make();
  ASSERT_TRUE(node_->decoder_info().is_hardware);
  EXPECT_EQ(0, Decode(Unit(4000, 90000, true)));
  EXPECT_FALSE(node_->reinit_pending());
  EXPECT_FALSE(node_->decoder_info().is_hardware);
  EXPECT_EQ(std::vector<int32_t>{0}, sw_->delivered_results);
  ASSERT_EQ(1u, sink_.count());
  EXPECT_EQ(90000, sink_.frames[0]->rtp_timestamp());
}

TEST_F(DecodeNodeTest, BackgroundAndKeyFrameGates) {
  config().background_stop_decoding = true;
  Make();
  context_.video_recv_settings().background_state = 1;
  EXPECT_EQ(1002, Decode(Unit(1000, 0, true)));
  context_.video_recv_settings().background_state = 0;
  test::LogCapture log;
  EXPECT_EQ(1002, Decode(Unit(2000, 3000, false)));
  EXPECT_TRUE(log.Contains("need key frame, drop this one"));
  EXPECT_EQ(1, log_.Count(1002));
  EXPECT_TRUE(node_->key_frame_requested());
  EXPECT_EQ(0, Decode(Unit(3000, 6000, true)));
  EXPECT_TRUE(log.Contains("wating key frame, got key frame "));
  EXPECT_FALSE(node_->key_frame_requested());
  EXPECT_EQ(0, Decode(Unit(4000, 9000, false)));
}

TEST_F(DecodeNodeTest, DigestMismatchWaitsForKeyFrame) {
  config().hash_mismatch_key_frame_wait = true;
  config().hardware_start_delay_ms = 100000;
  Make();
  test::LogCapture log;
  auto good = Unit(1000, 0, true);
  const StreamMemory* memory = good->memory(0)->as_stream_memory();
  const std::vector<uint8_t> digest =
      GetEncodedFrameHash(*good->encoded_video_info(), *memory, 1);
  SetFrameInfo(good.get(), {{2, digest}});
  EXPECT_EQ(0, Decode(std::move(good)));
  EXPECT_FALSE(log.Contains("but actual sha1"));

  auto bad = Unit(2000, 3000, false);
  SetFrameInfo(bad.get(), {{2, std::vector<uint8_t>(20, 0xab)}});
  EXPECT_EQ(1002, Decode(std::move(bad)));
  EXPECT_TRUE(log.Contains("waiting keyframe since hash mismatched"));
  EXPECT_EQ(1, statistics()->decode.error_codes[10].load());
  EXPECT_EQ(1, log_.Count(1002));
  // Delta frames are dropped; one request per 200 ms.
  AdvanceMs(100);
  EXPECT_EQ(1002, Decode(Unit(3000, 6000, false)));
  EXPECT_EQ(1, log_.Count(1002));
  AdvanceMs(100);
  EXPECT_EQ(1002, Decode(Unit(4000, 9000, false)));
  EXPECT_EQ(2, log_.Count(1002));
  EXPECT_EQ(0, Decode(Unit(5000, 12000, true)));
  // A non-reference H.264 frame with a wrong digest still decodes.
  auto non_reference = Unit(6000, 15000, false, 0, 320, 240, false);
  SetFrameInfo(non_reference.get(), {{2, std::vector<uint8_t>(20, 1)}});
  EXPECT_EQ(0, Decode(std::move(non_reference)));
  EXPECT_EQ(3u, sink_.count());
}

TEST_F(DecodeNodeTest, DigestMismatchWithoutWaitStillDecodes) {
  config().hardware_start_delay_ms = 100000;
  Make();
  auto bad = Unit(1000, 0, true);
  SetFrameInfo(bad.get(), {{2, std::vector<uint8_t>(20, 0xab)}});
  EXPECT_EQ(0, Decode(std::move(bad)));
  EXPECT_EQ(1u, sink_.count());
  EXPECT_EQ(1, statistics()->decode.error_codes[10].load());
}

TEST_F(DecodeNodeTest, ScreenContentKeyThree) {
  config().codec_type = 1;
  config().vexovc1_forced_hardware = false;
  Make();
  ASSERT_EQ(0x0b0b0101u, node_->codec_config());
  auto scc = Unit(1000, 0, true, 1);
  SetFrameInfo(scc.get(), {{3, {2}}});
  EXPECT_EQ(0, Decode(std::move(scc)));
  EXPECT_EQ(5, node_->codec_config() & 0xff);
  EXPECT_EQ(0, Decode(Unit(2000, 3000, false, 1)));
  EXPECT_EQ(5, node_->codec_config() & 0xff);
  EXPECT_EQ(2u, sink_.count());

  test::LogCapture log;
  auto wrong = Unit(3000, 6000, true, 1);
  SetFrameInfo(wrong.get(), {{3, {3}}});
  EXPECT_EQ(1000, Decode(std::move(wrong)));
  EXPECT_TRUE(log.Contains("receive scc codec with wrong version"));
  EXPECT_EQ(1, statistics()->decode.error_codes[13].load());
  EXPECT_EQ(1000, Decode(Unit(4000, 9000, false, 1)));
  // A plain VexoVC1 key frame is acceptable again.
  EXPECT_EQ(0, Decode(Unit(5000, 12000, true, 1)));
  EXPECT_EQ(1, node_->codec_config() & 0xff);
}

TEST_F(DecodeNodeTest, OutputRateCapThinsUntilItsPeriodEnds) {
  config().output_rate_cap = 15;
  config().output_rate_cap_period_s = 10;
  config().hardware_start_delay_ms = 100000;
  Make();
  // 30 units per second for 12 s of steady time.
  int64_t ts = 1000;
  for (int i = 0; i < 360; ++i) {
    Decode(Unit(ts, static_cast<uint32_t>(3000 * i), i % 30 == 0));
    ts += 1000;
    now_ns_ += 33333333;
  }
  // About 15 a second for the first 10 s, all after that.
  const size_t passed = sink_.count();
  EXPECT_GE(passed, 150u + 55u);
  EXPECT_LE(passed, 152u + 61u);
}

TEST_F(DecodeNodeTest, OutputRateCapZeroDropsEveryPicture) {
  config().output_rate_cap = 0;
  config().hardware_start_delay_ms = 100000;
  Make();
  for (int i = 0; i < 5; ++i)
    Decode(Unit(1000 + i, 3000 * i, i == 0));
  EXPECT_EQ(0u, sink_.count());
  EXPECT_EQ((std::vector<int32_t>{2008, 2008, 2008, 2008, 2008}),
            sw_->delivered_results);
}

TEST_F(DecodeNodeTest, TwoUnitsInOneMicrosecondMatchTheOlderRecordFirst) {
  config().hardware_start_delay_ms = 100000;
  Make();
  sw_->deliver = false;
  Decode(Unit(7000100, 100, true));
  Decode(Unit(7000900, 200, false));  // same µs: 7000
  ASSERT_EQ(2u, node_->frame_record_count());
  auto picture = NBRVideoFrame::CreateI420(16, 16);
  picture->set_timestamp_ns(7000500);
  EXPECT_EQ(0, node_->on_decoded_image(std::move(picture)));
  ASSERT_EQ(1u, sink_.count());
  EXPECT_EQ(100, sink_.frames[0]->rtp_timestamp());
  EXPECT_EQ(1u, node_->frame_record_count());
}

TEST_F(DecodeNodeTest, UnmatchedPictureAndStaleRecords) {
  config().hardware_start_delay_ms = 100000;
  Make();
  sw_->deliver = false;
  Decode(Unit(1000000000, 100, true));   // 1.0 s
  Decode(Unit(1500000000, 200, false));  // 1.5 s
  Decode(Unit(2600000000, 300, false));  // 2.6 s
  auto stray = NBRVideoFrame::CreateI420(16, 16);
  stray->set_timestamp_ns(123);
  EXPECT_EQ(2004, node_->on_decoded_image(std::move(stray)));
  test::LogCapture log;
  auto picture = NBRVideoFrame::CreateI420(16, 16);
  picture->set_timestamp_ns(2600000000);
  EXPECT_EQ(0, node_->on_decoded_image(std::move(picture)));
  // 1.0 s is more than a second older and goes; 1.5 s not quite... 1.1 s
  // older: goes too.
  EXPECT_EQ(0u, node_->frame_record_count());
  EXPECT_EQ(2, log.Count("frame_record_.erase "));
}

// A picture older than every record resets the count of units without a
// picture, matches nothing and erases nothing.
void ResetWithoutMatch(NBRVideoDecodeNode* node) {
  auto stray = NBRVideoFrame::CreateI420(16, 16);
  stray->set_timestamp_ns(0);
  EXPECT_EQ(2004, node->on_decoded_image(std::move(stray)));
}

TEST_F(DecodeNodeTest, RecordsStayAtSeventeen) {
  config().hardware_start_delay_ms = 100000;
  Make();
  sw_->deliver = false;
  for (int i = 0; i < 20; ++i) {
    Decode(Unit(int64_t{i + 1} * 1000000, 3000 * i, i == 0));
    ResetWithoutMatch(node_.get());
    EXPECT_EQ(std::min<size_t>(i + 1, 17), node_->frame_record_count());
  }
  // The three oldest went: the third unit's picture matches nothing, the
  // fourth unit's does.
  auto picture = NBRVideoFrame::CreateI420(16, 16);
  picture->set_timestamp_ns(3000000);
  EXPECT_EQ(2004, node_->on_decoded_image(std::move(picture)));
  picture = NBRVideoFrame::CreateI420(16, 16);
  picture->set_timestamp_ns(4000000);
  EXPECT_EQ(0, node_->on_decoded_image(std::move(picture)));
  EXPECT_EQ(3u * 3000, static_cast<uint32_t>(sink_.frames[0]->rtp_timestamp()));
}

TEST_F(DecodeNodeTest, LowLatencyKeepsRecordsButErasesOlderAtOnce) {
  context_.video_recv_settings().engine_mode = 4;
  config().hardware_start_delay_ms = 100000;
  Make();
  EXPECT_TRUE(node_->low_latency());
  sw_->deliver = false;
  for (int i = 0; i < 20; ++i) {
    auto unit = Unit(0, 3000 * i, i == 0);
    unit->encoded_video_info()->stream_time = 100 + i;
    Decode(std::move(unit));
    ResetWithoutMatch(node_.get());
  }
  EXPECT_EQ(20u, node_->frame_record_count());
  auto picture = NBRVideoFrame::CreateI420(16, 16);
  picture->set_timestamp_ns(int64_t{119} * 1000000);
  EXPECT_EQ(0, node_->on_decoded_image(std::move(picture)));
  EXPECT_EQ(0u, node_->frame_record_count());
  ASSERT_EQ(1u, sink_.count());
  EXPECT_EQ(3000 * 19, sink_.frames[0]->rtp_timestamp());
}

TEST_F(DecodeNodeTest, PictureOutsidePlayingIsDropped) {
  Make(true, false);
  auto picture = NBRVideoFrame::CreateI420(16, 16);
  EXPECT_EQ(2007, node_->on_decoded_image(std::move(picture)));
}

TEST_F(DecodeNodeTest, RefusedUnits) {
  Make();
  EXPECT_EQ(1002, node_->decode_frame(nullptr));
  auto empty = NBRBuffer::Create(kEncodedVideo);
  EXPECT_EQ(1002, Decode(std::move(empty)));
  auto no_payload = NBRBuffer::Create(kEncodedVideo);
  no_payload->append_memory(StreamMemory::Create(16));
  EXPECT_EQ(1002, Decode(std::move(no_payload)));
}

TEST_F(DecodeNodeTest, PlayFromReadySendsMultiSliceMessage) {
  Make();
  ASSERT_EQ(1, log_.Count(3014));
  node_->set_state(kPaused);
  node_->set_state(kPlaying);
  EXPECT_EQ(1, log_.Count(3014));
}

TEST_F(DecodeNodeTest, ThreadModePullsFromTheJitterBuffer) {
  config().hardware_start_delay_ms = 100000;
  Make();
  EXPECT_FALSE(node_->task_queue_mode());
  for (int i = 0; i < 5; ++i)
    source_.Add(Unit(1000 + i, 3000 * i, i == 0));
  sink_.WaitFor(5);
  EXPECT_EQ(5u, sink_.count());
}

// The hardware decoder delivers on its own thread while the decode thread
// pulls and decodes.
TEST_F(DecodeNodeTest, HardwareDeliveryThreadAgainstTheDecodeThread) {
  hw_->own_thread = true;
  Make();
  ASSERT_TRUE(node_->decoder_info().is_hardware);
  // Batches of eight stay below the restart after sixteen units without a
  // picture, however the two threads are scheduled.
  constexpr int kBatches = 8;
  for (int b = 0; b < kBatches; ++b) {
    for (int i = 0; i < 8; ++i) {
      const int n = b * 8 + i;
      source_.Add(Unit(1000 + n, 3000 * n, i == 0, 0, 640, 360));
    }
    sink_.WaitFor(static_cast<size_t>(b + 1) * 8);
  }
  EXPECT_EQ(static_cast<size_t>(kBatches) * 8, sink_.count());
}

TEST_F(DecodeNodeTest, TaskQueueModeDecodesOnNotifications) {
  context_.thread_pool_settings().on = true;
  config().hardware_start_delay_ms = 100000;
  Make();
  ASSERT_TRUE(node_->task_queue_mode());
  constexpr int kUnits = 40;
  for (int i = 0; i < kUnits; ++i) {
    source_.Add(Unit(1000 + i, 3000 * i, i == 0));
    NBRMessage ready(1030);
    ready.fields().set(3, NbrMessageValue::FromUint32(kDecodePipelineId));
    node_->on_message(ready);
  }
  NBRMessage other(1030);
  other.fields().set(3, NbrMessageValue::FromUint32(kDecodePipelineId + 1));
  EXPECT_EQ(0, node_->on_message(other));
  sink_.WaitFor(kUnits);
  EXPECT_EQ(static_cast<size_t>(kUnits), sink_.count());
}

}  // namespace video_decode_test
}  // namespace nbr
