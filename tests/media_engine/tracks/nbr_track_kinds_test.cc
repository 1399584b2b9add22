// The kind operations of the four tracks against the engine's global
// context and doubles of the audio streams and video sinks.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/media/vae_audio_types.h"
#include "media_engine/context/nbr_audio_subpipeline.h"
#include "media_engine/context/nbr_global_context.h"
#include "media_engine/context/nbr_network_context.h"
#include "media_engine/context/nbr_video_recv_subpipeline.h"
#include "media_engine/context/nbr_video_send_subpipeline.h"
#include "media_engine/rtp_rtcp/rtp_extension_type.h"
#include "media_engine/tracks/nbr_audio_receive_track.h"
#include "media_engine/tracks/nbr_audio_send_track.h"
#include "media_engine/tracks/nbr_track_event_relay.h"
#include "media_engine/tracks/nbr_video_receive_track.h"
#include "media_engine/tracks/nbr_video_send_track.h"
#include "media_engine/video/nbr_video_sink_holder.h"
#include "media_engine/video/video_broadcaster.h"
#include "media_engine/video_frame/nbr_video_frame.h"
#include "tests/media_engine/log_capture.h"
#include "tests/media_engine/tracks/track_test_doubles.h"

namespace nbr {
namespace {

constexpr uint32_t kKindsTestId = 12;

class GainRecordingOutputStream : public VexoAudioOutputStream {
 public:
  void set_stream_format(const VaeAudioFormat&) override {}
  void set_gain(int32_t percent) override {
    calls.push_back(std::to_string(percent));
  }
  void set_gain(int32_t percent, int32_t fade_ms) override {
    calls.push_back(std::to_string(percent) + "/" + std::to_string(fade_ms));
  }
  int32_t set_output_direction(const float direction[4]) override {
    calls.push_back("dir:" + std::to_string(direction[0]));
    return 0;
  }
  int32_t set_value(int32_t, const VaeValue&) override { return 0; }
  int32_t start_stream() override { return 0; }
  int32_t stop_stream() override { return 0; }
  void set_output_stream_sink(VexoAudioOutputStreamSink*) override {}
  void set_frame_observer(VexoAudioFrameObserver*) override {}
  int32_t id() const override { return 1; }

  std::vector<std::string> calls;
};

class MuteRecordingInputStream : public VexoAudioInputStream {
 public:
  int32_t set_value(int32_t, const VaeValue&) override { return 0; }
  void set_mute(bool mute) override { mutes.push_back(mute); }
  void update_stream_format(const VaeAudioFormat&) override {}
  void set_stream_format(const VaeAudioFormat&) override {}
  int32_t start_stream() override { return 0; }
  int32_t stop_stream() override { return 0; }
  void set_input_stream_sink(VexoAudioInputStreamSink*) override {}

  std::vector<bool> mutes;
};

class KindsFixture : public testing::Test {
 protected:
  KindsFixture() : engine_(track_test::MakeTestEngine()) {}
  NBRGlobalContext* context() { return engine_->global_context(); }

  std::unique_ptr<track_test::TrackTestEngine> engine_;
};

TEST_F(KindsFixture, AudioReceiveVolumeMuteAndRescale) {
  context()->add_audio_recv_pipeline(kKindsTestId);
  auto config = create_track_config(1, kKindsTestId);
  GainRecordingOutputStream stream;
  static_cast<NBRAudioReceiveTrackConfig*>(config.get())->audio_output_stream =
      &stream;
  NBRAudioReceiveTrack track(config, engine_.get());
  NBRAudioRecvSubpipelineContext* sub =
      context()->find_audio_recv_subpipeline_context(kKindsTestId);
  ASSERT_TRUE(sub);

  EXPECT_TRUE(track.set_output_volume(0.8));
  EXPECT_DOUBLE_EQ(sub->playout_volume, 0.8);
  EXPECT_FALSE(sub->silent);
  EXPECT_TRUE(track.set_output_volume(0.0));
  EXPECT_TRUE(sub->silent);
  EXPECT_TRUE(track.set_output_volume(1.5));

  EXPECT_EQ(track.set_mute(true), 0);
  EXPECT_EQ(track.set_mute(true), 0);  // unchanged: nothing applied
  EXPECT_TRUE(sub->silent);
  // A volume set while muted applies at once.
  EXPECT_TRUE(track.set_output_volume(0.5));
  EXPECT_EQ(track.set_mute(false), 0);
  EXPECT_EQ(track.rescale_stream_volume(150.9, 300), 0);
  EXPECT_EQ(stream.calls, (std::vector<std::string>{"80", "0", "150", "0", "50",
                                                    "50", "150/300"}));
}

TEST_F(KindsFixture, AudioReceiveWithoutStream) {
  auto config = create_track_config(1, kKindsTestId);
  NBRAudioReceiveTrack track(config, engine_.get());
  test::LogCapture log;
  EXPECT_TRUE(track.set_output_volume(0.3));
  EXPECT_TRUE(log.Contains(
      "NBRAudioReceiveTrack::SetOutputVolume: No vexo audio stream exists."));
  EXPECT_FALSE(track.set_output_direction({1.f, 0.f, 0.f, 0.f}));
  EXPECT_EQ(track.rescale_stream_volume(20, 10), 0);
}

TEST_F(KindsFixture, JitterBufferDelayIsOneEngineValue) {
  NBRAudioReceiveTrack audio(create_track_config(1, 1), engine_.get());
  NBRVideoReceiveTrack video(create_track_config(3, 2), engine_.get());
  audio.set_jitter_buffer_minimum_delay(120);
  video.set_jitter_buffer_minimum_delay(300);
  EXPECT_EQ(context()->min_jitter_buffer_delay_ms.load(), 300);
}

class NullReceiveObserver : public NBRTrackEventObserver {
 public:
  void OnEvent(int32_t, std::unique_ptr<NBRTrackEvent>) override {}
};

TEST_F(KindsFixture, AudioReceiveObserverGoesToChainedRelay) {
  auto config = create_track_config(1, kKindsTestId);
  auto* kind = static_cast<NBRAudioReceiveTrackConfig*>(config.get());
  NBRAudioReceiveTrack track(config, engine_.get());
  NullReceiveObserver observer;
  track.set_event_observer(&observer);
  EXPECT_EQ(kind->embedded_relay->event_observer(), &observer);

  // A relay chained behind the track's takes the next observer.
  NBRReceiveTrackEventRelay chained(1);
  kind->embedded_relay->set_event_observer(&chained);
  NullReceiveObserver second;
  track.set_event_observer(&second);
  EXPECT_EQ(chained.event_observer(), &second);
  EXPECT_EQ(kind->embedded_relay->event_observer(), &chained);

  kind->event_relay = nullptr;
  test::LogCapture log;
  track.set_event_observer(&observer);
  EXPECT_TRUE(log.Contains("NBRAudioReceiveTrack::set_event_observer: failed"));
}

TEST_F(KindsFixture, AudioSendMuteReachesStreamAndContext) {
  auto config = create_track_config(0, kKindsTestId);
  NBRAudioSendTrack track(config, engine_.get());
  EXPECT_EQ(track.set_mute(true), 1);  // no sub-pipeline context yet
  context()->add_audio_send_pipeline(kKindsTestId);
  test::LogCapture log;
  EXPECT_EQ(track.set_mute(true), 0);
  EXPECT_TRUE(log.Contains(
      "AudioRtpSender::SetAudioSend: No vexo audio stream exists"));
  auto stream = std::make_shared<MuteRecordingInputStream>();
  static_cast<NBRAudioSendTrackConfig*>(config.get())->audio_input_stream =
      stream;
  EXPECT_EQ(track.set_mute(false), 0);
  EXPECT_EQ(track.set_mute(false), 0);
  EXPECT_EQ(stream->mutes, (std::vector<bool>{false, false}));
  EXPECT_FALSE(context()
                   ->find_audio_send_subpipeline_context(kKindsTestId)
                   ->send_muted.load());
}

TEST_F(KindsFixture, AudioSendParametersRoundTrip) {
  context()->add_network_pipeline(kKindsTestId, true, 1);
  NBRNetworkContext* network = context()->find_network_context(kKindsTestId);
  ASSERT_TRUE(network);
  network->ssrc_list = {1111, 2222};
  network->extension_map = {{kRtpExtensionAudioLevel, 3},
                            {kRtpExtensionNone, 4}};
  NBRAudioSendTrack track(create_track_config(0, kKindsTestId), engine_.get());
  AudioSendTrackParams params;
  EXPECT_EQ(track.get_parameters(params), 0);
  ASSERT_EQ(params.rtp_parameters.encodings.size(), 2u);
  EXPECT_EQ(params.rtp_parameters.encodings[1].ssrc, 2222u);
  ASSERT_EQ(params.rtp_parameters.header_extensions.size(), 2u);
  EXPECT_EQ(params.rtp_parameters.header_extensions[0].uri,
            "urn:ietf:params:rtp-hdrext:ssrc-audio-level");
  EXPECT_EQ(params.rtp_parameters.header_extensions[0].id, 3);
  // A type without a URI reads back with an empty one.
  EXPECT_EQ(params.rtp_parameters.header_extensions[1].uri, "");
  EXPECT_EQ(params.rtp_parameters.header_extensions[1].id, 4);
  vexo::RtpParameters update;
  update.transaction_id = "t";
  EXPECT_EQ(track.update_rtp_parameters(update), 0);
}

TEST_F(KindsFixture, VideoSendMuteAndLimits) {
  NBRVideoSendTrack track(create_track_config(2, kKindsTestId), engine_.get());
  EXPECT_EQ(track.set_mute(true), 1);
  context()->add_video_send_pipeline(kKindsTestId, 1, 1);
  NBRVideoSendSubpipelineContext* sub =
      context()->find_video_send_subpipeline_context(kKindsTestId);
  ASSERT_TRUE(sub);
  EXPECT_EQ(track.set_mute(true), 0);
  EXPECT_EQ(track.set_mute(true), 0);
  EXPECT_TRUE(sub->mute.load());

  vexo::RtpParameters update;
  update.encodings.resize(1);
  update.encodings[0].max_bitrate_bps = 800000;
  update.encodings[0].max_framerate = 15;
  EXPECT_EQ(track.update_rtp_parameters(update), 0);
  ASSERT_EQ(sub->stream_configs.size(), 1u);
  EXPECT_EQ(sub->stream_configs[0].entries[2], 800000);
  EXPECT_EQ(sub->stream_configs[0].entries[4], 15);
  EXPECT_EQ(sub->applied_stream_configs[0].entries[2], 800000);
}

class CountingFrameSink : public vexo::VideoSinkInterface {
 public:
  void OnFrame(const vexo::VideoFrame& frame) override {
    ++frames;
    last_rtp_timestamp = frame.timestamp();
  }
  int frames = 0;
  uint32_t last_rtp_timestamp = 0;
};

class NullRender : public NBRVideoRender {
 public:
  int32_t OnFrame(std::unique_ptr<NBRVideoFrame>) override { return 0; }
};

TEST_F(KindsFixture, VideoReceiveSinkAndRender) {
  auto config = create_track_config(3, kKindsTestId);
  NBRVideoReceiveTrack track(config, engine_.get());
  CountingFrameSink sink;
  // Without an output target both setters succeed and change nothing.
  EXPECT_EQ(track.set_video_sink(&sink), 0);
  EXPECT_FALSE(track.has_video_render());
  auto target = std::make_shared<NBRVideoSinkHolder>(
      static_cast<vexo::VideoSinkInterface*>(nullptr));
  static_cast<NBRVideoReceiveTrackConfig*>(config.get())->video_sink_holder =
      target;
  auto render = std::make_shared<NullRender>();
  EXPECT_EQ(track.set_video_render(render), 0);
  EXPECT_TRUE(track.has_video_render());
  EXPECT_EQ(render.use_count(), 2);
  context()->config().dec_out_params.enable_i420_out = true;
  EXPECT_EQ(track.set_video_sink(&sink), 0);
  EXPECT_FALSE(track.has_video_render());
  EXPECT_EQ(target->GetRawSink(), &sink);
  EXPECT_EQ(render.use_count(), 1);
  // The I420 output setting rebuilds frames around an I420 buffer, which
  // leaves their RTP timestamp behind.
  auto frame = NBRVideoFrame::CreateI420(16, 16);
  frame->set_rtp_timestamp(1000);
  EXPECT_EQ(target->OnFrame(std::move(frame)), 0);
  EXPECT_EQ(sink.frames, 1);
  EXPECT_EQ(sink.last_rtp_timestamp, 0u);
}

TEST_F(KindsFixture, VideoReceiveDirectionControllerAndMute) {
  NBRVideoReceiveTrack track(create_track_config(3, kKindsTestId),
                             engine_.get());
  EXPECT_EQ(track.set_stream_direction(2), 1);
  context()->add_network_pipeline(kKindsTestId, false, 1);
  EXPECT_EQ(track.set_stream_direction(2), 0);
  EXPECT_EQ(context()->find_network_context(kKindsTestId)->stream_direction, 2);

  EXPECT_EQ(track.set_mute(true), 3);
  EXPECT_EQ(track.set_mute(false), 3);

  EXPECT_EQ(track.set_video_decoder_controller(nullptr), 0);
  context()->add_video_recv_pipeline(kKindsTestId, true);
  auto controller = std::make_shared<NBRVideoDecoderController>();
  test::LogCapture log;
  EXPECT_EQ(track.set_video_decoder_controller(controller), 0);
  EXPECT_EQ(context()
                ->find_video_recv_subpipeline_context(kKindsTestId)
                ->video_decode_control_.get(),
            controller.get());
  EXPECT_TRUE(log.Contains(
      "+++ decoder_controller update_track_parameters update track_id:12"));
}

}  // namespace
}  // namespace nbr
