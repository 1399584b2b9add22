#include "media_engine/pipelines/nbr_audio_send_pipeline.h"

#include <gtest/gtest.h>

#include "media_engine/congestion_control/nbr_net_sendside_congestioncontroller_node.h"
#include "media_engine/pipelines/nbr_net_transport_pipeline.h"
#include "tests/media_engine/log_capture.h"
#include "tests/media_engine/pipelines/pipeline_test_support.h"

namespace nbr {
namespace {

constexpr uint32_t kSendId = 4;

class AudioSendPipelineTest : public ::testing::Test {
 protected:
  AudioSendPipelineTest() {
    env_.context.add_audio_send_pipeline(kSendId);
    params().enc_codec_type = 10001;
    params().enc_sample_rate = 48000;
    params().enc_channel_num = 1;
    params().target_bitrate = 0;
    config_ = std::make_shared<NBRAudioSendPipelineConfig>(kSendId);
    config_->input_stream = stream_;
  }

  NBRAudioEncoderParams& params() {
    return env_.context.find_audio_send_subpipeline_context(kSendId)
        ->audio_enc_params;
  }

  void Build() {
    pipeline_ = std::make_unique<NBRAudioSendPipeline>(
        &env_.registry, &env_.context, "audio_send_pipeline_4", &env_.manager,
        config_);
  }

  VaeAudioBuffer MatchingBuffer() {
    VaeAudioBuffer buffer;
    buffer.payload = payload_;
    buffer.length = sizeof(payload_);
    buffer.format.codec_type = 10001;
    buffer.format.sample_rate = 48000;
    buffer.format.channel_num = 1;
    buffer.format.dtx = params().dtx;
    return buffer;
  }

  test::PipelineEnv env_;
  std::shared_ptr<test::FakeInputStream> stream_ =
      std::make_shared<test::FakeInputStream>();
  std::shared_ptr<NBRAudioSendPipelineConfig> config_;
  std::unique_ptr<NBRAudioSendPipeline> pipeline_;
  uint8_t payload_[40] = {1, 2, 3};
};

TEST_F(AudioSendPipelineTest, NodesByModeAndEncryption) {
  struct Case {
    int32_t mode;
    int32_t encryption;
    std::vector<std::string> nodes;
  } cases[] = {
      {1, 0, {"NPP", "NFG"}},
      {1, 3, {"NPP", "NEnc", "NFG"}},
      {2, 0, {"NPP", "AESI", "NFG"}},
  };
  for (const Case& c : cases) {
    config_->mode = c.mode;
    config_->encryption_type = c.encryption;
    Build();
    EXPECT_EQ(c.nodes, test::ChildNames(*pipeline_)) << c.mode;
    EXPECT_EQ(c.mode == 2, pipeline_->sink() == nullptr);
    EXPECT_EQ(kPipelineTypeAudioSend,
              pipeline_->child(0)->pipeline()->pipeline_type());
    pipeline_.reset();
  }
}

TEST_F(AudioSendPipelineTest, ConfiguresInputStreamOptions) {
  params().dtx = true;
  params().use_fec = true;
  params().packet_loss_rate = -1;
  params().mute = true;
  params().target_bitrate = 32000;
  config_->mline = true;
  Build();
  EXPECT_EQ(1, stream_->ValueOf(10007));
  EXPECT_EQ(1, stream_->ValueOf(10008));
  EXPECT_EQ(-999, stream_->ValueOf(10009));  // loss rate not set
  EXPECT_EQ(1, stream_->ValueOf(10003));
  EXPECT_EQ(0, stream_->ValueOf(10004));  // not the mline flag
  EXPECT_EQ(1, stream_->ValueOf(10001));
  EXPECT_EQ(0, stream_->ValueOf(10017));
  EXPECT_TRUE(stream_->mute);
  ASSERT_EQ(1u, stream_->formats.size());
  EXPECT_EQ(32000, stream_->formats[0].bitrate_bps);
  EXPECT_EQ(32000, stream_->formats[0].alloc_bitrate_bps);
  EXPECT_EQ(20, stream_->formats[0].frame_duration_ms);
}

TEST_F(AudioSendPipelineTest, ScreenOptionsAndLossRate) {
  config_->screen = true;
  params().packet_loss_rate = 10;
  Build();
  EXPECT_EQ(10, stream_->ValueOf(10009));
  EXPECT_EQ(0, stream_->ValueOf(10003));
  EXPECT_EQ(1, stream_->ValueOf(10004));
  EXPECT_EQ(0, stream_->ValueOf(10001));
  EXPECT_EQ(1, stream_->ValueOf(10017));
}

TEST_F(AudioSendPipelineTest, HooksStartAndStopByKind) {
  struct Case {
    bool external, screen, mline;
    int starts, stops;
  } cases[] = {
      {false, false, false, 1, 1}, {true, false, false, 0, 0},
      {false, true, false, 0, 1},  {false, true, true, 1, 1},
      {true, true, true, 1, 1},
  };
  for (const Case& c : cases) {
    stream_ = std::make_shared<test::FakeInputStream>();
    config_->input_stream = stream_;
    config_->external_input = c.external;
    config_->screen = c.screen;
    config_->mline = c.mline;
    Build();
    pipeline_->prepare_ready();
    EXPECT_EQ(pipeline_->sink(), stream_->sink);
    pipeline_->release_null();
    EXPECT_EQ(nullptr, stream_->sink);
    EXPECT_EQ(c.starts, stream_->starts) << c.external << c.screen << c.mline;
    EXPECT_EQ(c.stops, stream_->stops) << c.external << c.screen << c.mline;
    pipeline_.reset();
  }
}

TEST_F(AudioSendPipelineTest, ModeTwoNeverTouchesTheStream) {
  NBRMediaTransportInternalProxy proxy;
  config_->mode = 2;
  config_->external_source = &proxy;
  Build();
  // The external input node is given the proxy to register with.
  ASSERT_FALSE(env_.audio_ext_input->seen.empty());
  EXPECT_EQ(&proxy, env_.audio_ext_input->seen.back().external_source);
  pipeline_->prepare_ready();
  pipeline_->release_null();
  EXPECT_TRUE(stream_->values.empty());
  EXPECT_EQ(0, stream_->starts);
  EXPECT_EQ(nullptr, stream_->sink);
}

TEST_F(AudioSendPipelineTest, MismatchedFramesRejectedAndLoggedThreeIn500) {
  Build();
  stream_->formats.clear();
  test::LogCapture log;
  VaeAudioBuffer buffer = MatchingBuffer();
  buffer.format.codec_type = 20000;  // read as 10006, never valid
  for (int i = 0; i < 503; ++i)
    EXPECT_EQ(-1,
              pipeline_->sink()->on_push_audio_buffer(stream_.get(), buffer));
  EXPECT_EQ(6, log.Count("on_push_audio_buffer. Codec_type: 10006"));
  EXPECT_EQ(503, log.Count("frame forat dismatch, just return"));
  EXPECT_EQ(503u, stream_->formats.size());
  EXPECT_EQ(10001, stream_->formats.back().codec_type);
  EXPECT_EQ(503u, pipeline_->sink()->rejected_count());
}

TEST_F(AudioSendPipelineTest, BitrateAndDtxUpdates) {
  Build();
  NBRNetTransportPipeline transport(&env_.registry, &env_.context, "t",
                                    &env_.manager, nullptr, nullptr, nullptr,
                                    nullptr);
  stream_->formats.clear();
  VaeAudioBuffer buffer = MatchingBuffer();
  buffer.format.bitrate_bps = 24000;
  // Bitrate 0 in the parameters: no bitrate-driven update.
  EXPECT_EQ(0, pipeline_->sink()->on_push_audio_buffer(stream_.get(), buffer));
  EXPECT_TRUE(stream_->formats.empty());

  params().target_bitrate = 32000;
  EXPECT_EQ(0, pipeline_->sink()->on_push_audio_buffer(stream_.get(), buffer));
  ASSERT_EQ(1u, stream_->formats.size());
  EXPECT_EQ(32000, stream_->formats[0].bitrate_bps);
  EXPECT_EQ(48000, stream_->formats[0].sample_rate);

  test::LogCapture log;
  params().dtx = true;
  buffer.format.bitrate_bps = 32000;
  EXPECT_EQ(0, pipeline_->sink()->on_push_audio_buffer(stream_.get(), buffer));
  EXPECT_TRUE(log.Contains("dtx state update, change to enable dtx"));
  EXPECT_TRUE(stream_->formats.back().dtx);
}

TEST_F(AudioSendPipelineTest, FramesReachTransportWithSideData) {
  // The packetizer needs the stream's SSRC to make packets.
  if (!env_.context.find_network_context(kSendId))
    env_.context.add_network_pipeline(kSendId, true, 1);
  env_.context.find_network_context(kSendId)->media_kind = 1;
  env_.context.find_network_context(kSendId)->ssrc_list = {0x4321};
  Build();
  NBRNetTransportPipeline transport(&env_.registry, &env_.context, "t",
                                    &env_.manager, nullptr, nullptr, nullptr,
                                    nullptr);
  transport.set_state(kReady);
  ASSERT_TRUE(pipeline_->link(&transport));
  pipeline_->set_state(kReady);
  pipeline_->set_state(kPlaying);
  transport.set_state(kPlaying);
  auto* controller = dynamic_cast<NBRNetSendSideCongestionControllerNode*>(
      transport.send_side_controller());
  ASSERT_NE(nullptr, controller);
  VaeAudioBuffer buffer = MatchingBuffer();
  buffer.extra_a = 11;
  EXPECT_EQ(0, pipeline_->sink()->on_push_audio_buffer(stream_.get(), buffer));
  // The packet reached the send-side controller's stream.
  EXPECT_EQ(1u, controller->stream_last_input_ms().size());

  pipeline_->unlink(&transport);
  EXPECT_EQ(kNull, pipeline_->composite_state());
  EXPECT_EQ(0u, NBRCountInputPorts(transport.send_side_controller(), kSendId));
  EXPECT_EQ(0u, NBRCountOutputPorts(pipeline_->fec_generator(), kSendId));
  // Unlinked: the sink still accepts, the port refuses.
  EXPECT_EQ(0, pipeline_->sink()->on_push_audio_buffer(stream_.get(), buffer));
  EXPECT_TRUE(controller->stream_last_input_ms().empty());
  EXPECT_TRUE(controller->stream_ssrcs().empty());
}

TEST_F(AudioSendPipelineTest, CodecFallbackRunsSelectorOnce) {
  Build();
  int calls = 0;
  NBRSetAudioCodecSelector([&](NBRGlobalContext*,
                               NBRAudioSendSubpipelineContext*,
                               NBRNetworkContext*) { ++calls; });
  env_.context.find_audio_send_subpipeline_context(kSendId)->codec_fallback =
      true;
  VaeAudioBuffer buffer = MatchingBuffer();
  pipeline_->sink()->on_push_audio_buffer(stream_.get(), buffer);
  pipeline_->sink()->on_push_audio_buffer(stream_.get(), buffer);
  EXPECT_EQ(1, calls);
  NBRSetAudioCodecSelector(nullptr);
}

// The engine's selection picks the room codec from the description's
// codecs again and rewrites the encoder parameters; the next pushed frame
// of the old format then asks the input stream for the new one.
TEST_F(AudioSendPipelineTest, InstalledSelectorReselectsTheRoomCodec) {
  Build();
  NBRInstallAudioCodecSelector();
  env_.context.audio_send_settings().audio_codec_id = 10002;
  NBRAudioSendSubpipelineContext* send =
      env_.context.find_audio_send_subpipeline_context(kSendId);
  send->description_codecs = {vexo::AudioCodec(111, "opus", 48000, 2),
                              vexo::AudioCodec(8, "PCMA", 8000, 1)};
  send->codec_fallback = true;
  VaeAudioBuffer buffer = MatchingBuffer();
  EXPECT_EQ(0, pipeline_->sink()->on_push_audio_buffer(stream_.get(), buffer));
  EXPECT_FALSE(send->codec_fallback.load());
  EXPECT_EQ(10002, send->audio_enc_params.enc_codec_type);
  EXPECT_EQ(8000, send->audio_enc_params.enc_sample_rate);
  EXPECT_EQ(8, send->audio_enc_params.payload_type);
  const size_t formats = stream_->formats.size();
  EXPECT_EQ(-1, pipeline_->sink()->on_push_audio_buffer(stream_.get(), buffer));
  ASSERT_EQ(formats + 1, stream_->formats.size());
  EXPECT_EQ(10002, stream_->formats.back().codec_type);
  NBRSetAudioCodecSelector(nullptr);
}

TEST_F(AudioSendPipelineTest, LinkOnlyWithTransport) {
  Build();
  EXPECT_FALSE(pipeline_->link(nullptr));
  NBRAudioSendPipeline other(&env_.registry, &env_.context, "x", &env_.manager,
                             std::make_shared<NBRAudioSendPipelineConfig>(9));
  EXPECT_FALSE(pipeline_->link(&other));
  EXPECT_EQ(0u, NBRCountOutputPorts(pipeline_->fec_generator(), kSendId));
}

}  // namespace
}  // namespace nbr
