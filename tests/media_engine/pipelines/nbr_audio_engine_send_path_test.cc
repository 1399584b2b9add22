// The audio send and receive pipelines over a real audio engine: PCM pushed
// into the engine's external recording device is encoded by the engine's
// input stream pipeline and leaves the send pipeline as RTP packets of the
// stream, whose payloads decode back to the pushed tone; those packets,
// received, pass the jitter buffer to the engine's output stream and are
// pulled from its external playout device as the tone.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <thread>
#include <vector>

#include "audio/codec/nbr_audio_codec.h"
#include "audio/engine/vae_engine_impl.h"
#include "base/media/nbr_clock.h"
#include "media_engine/pipelines/nbr_audio_receive_pipeline.h"
#include "media_engine/pipelines/nbr_audio_send_pipeline.h"
#include "media_engine/rtp_rtcp/nbr_net_rtp_packet.h"
#include "tests/media_engine/pipelines/pipeline_test_support.h"

namespace nbr {
namespace audio_engine_send_path_test {

constexpr uint32_t kSendId = 6;
constexpr uint32_t kSsrc = 0x4321;
constexpr int kRate = 48000;

std::vector<int16_t> Tone(int frames, double hz) {
  std::vector<int16_t> samples(static_cast<size_t>(frames));
  for (int i = 0; i < frames; ++i)
    samples[i] =
        static_cast<int16_t>(10000 * std::sin(2 * M_PI * hz * i / kRate));
  return samples;
}

// Sign changes per second of a mono signal: twice its frequency.
double ZeroCrossingHz(const std::vector<int16_t>& samples) {
  int crossings = 0;
  for (size_t i = 1; i < samples.size(); ++i) {
    if ((samples[i - 1] < 0) != (samples[i] < 0))
      ++crossings;
  }
  return crossings * static_cast<double>(kRate) / samples.size() / 2;
}

double Rms(const std::vector<int16_t>& samples) {
  double sum = 0;
  for (int16_t s : samples)
    sum += static_cast<double>(s) * s;
  return samples.empty() ? 0 : std::sqrt(sum / samples.size());
}

class AudioEngineSendPathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    vexo::VexoAudioEngineImp::set_device_manager_factory(nullptr);
    audio_ = vexo::VexoAudioEngineImp::create_engine();
    // The voice chain is off: it reshapes a stationary tone (the noise
    // suppressor takes it for noise), and these tests follow the pushed
    // samples one by one.
    audio_->audio_context()->audio_input_pipeline_context.enable_sw_apm = false;
    env_.context.add_audio_send_pipeline(kSendId);
    NBRAudioEncoderParams& params =
        env_.context.find_audio_send_subpipeline_context(kSendId)
            ->audio_enc_params;
    params.enc_codec_type = 10001;
    params.enc_sample_rate = kRate;
    params.enc_channel_num = 1;
    params.target_bitrate = 32000;
    if (!env_.context.find_network_context(kSendId))
      env_.context.add_network_pipeline(kSendId, true, 1);
    NBRNetworkContext* network = env_.context.find_network_context(kSendId);
    network->media_kind = 1;
    network->ssrc_list = {kSsrc};
    network->payload_type_list = {111};
    // The track makes the stream on the engine through the media engine's
    // face of it, as the media engine does.
    ::VaeEngine* media = audio_;
    config_ = std::make_shared<NBRAudioSendPipelineConfig>(kSendId);
    config_->input_stream = std::shared_ptr<VexoAudioInputStream>(
        media->create_input_stream("nbr_input_stream_6"),
        [media](VexoAudioInputStream* doomed) {
          media->destroy_input_stream(doomed);
        });
    ASSERT_TRUE(config_->input_stream);
  }
  void TearDown() override {
    config_.reset();
    vexo::VexoAudioEngineImp::destroy_engine(audio_);
  }

  // 600 ms of a 440 Hz tone pushed in 10 ms blocks through a playing send
  // pipeline; what left it, in order.
  std::vector<std::unique_ptr<NBRBuffer>> SendTone() {
    test::RecordingNode wire(nullptr);
    wire.keep_pushed = true;
    NBRAudioSendPipeline pipeline(&env_.registry, &env_.context,
                                  "audio_send_pipeline_6", &env_.manager,
                                  config_);
    NBROutputPort* out = NBRCreateOutputPort(
        pipeline.fec_generator(), NBRPipelineIdParams(kSendId), kLinkPush);
    NBRInputPort* in =
        NBRCreateInputPort(&wire, NBRPipelineIdParams(kSendId), kLinkPush);
    EXPECT_TRUE(out && in);
    if (!out || !in)
      return {};
    NBRPort::link(out, in);
    wire.set_state(kReady);
    wire.set_state(kPlaying);
    pipeline.prepare_ready();
    pipeline.set_state(kReady);
    pipeline.set_state(kPlaying);
    // The engine starts its external recording device for the new stream
    // from the worker through the device thread: both have run after this.
    EXPECT_TRUE(audio_->sync_worker());
    audio_->get_devices_num(1);
    audio_->device_manager()->start_device(1);
    const std::vector<int16_t> tone = Tone(kRate * 6 / 10, 440);
    // Pushed at a device's pace: each 20 ms frame leaves before the next
    // 20 ms arrive. The capture path's buffers are bounded (the input mix
    // keeps 16 frames in flight, the encoder queue 50 blocks, the oldest
    // dropped), so a burst faster than real time would lose the oldest
    // blocks by design.
    for (size_t at = 0; at + 480 <= tone.size(); at += 480) {
      std::vector<int16_t> block(tone.begin() + at, tone.begin() + at + 480);
      VaeAudioBuffer push;
      push.payload = reinterpret_cast<uint8_t*>(block.data());
      push.length = block.size() * 2;
      push.capacity = push.length;
      push.format.sample_rate = kRate;
      push.format.channel_num = 1;
      push.format.codec_type = 10000;
      EXPECT_EQ(0, audio_->push_external_record_frame(&push)) << at;
      // The packetiser may hold the newest frame back.
      if ((at / 480) % 2 == 1 && at >= 960) {
        EXPECT_TRUE(wire.WaitForKept((at + 480) / 960 - 1)) << at;
      }
    }
    EXPECT_TRUE(wire.WaitForKept(30));
    pipeline.set_state(kNull);
    pipeline.release_null();
    return std::move(wire.kept);
  }

  vexo::VexoAudioEngineImp* audio_ = nullptr;
  test::PipelineEnv env_;
  std::shared_ptr<NBRAudioSendPipelineConfig> config_;
};

TEST_F(AudioEngineSendPathTest, PushedPcmLeavesAsRtpOfTheStream) {
  std::vector<std::unique_ptr<NBRBuffer>> sent = SendTone();

  // 30 frames of 20 ms, none lost.
  ASSERT_EQ(30u, sent.size());
  AudioCodecFormat format;
  format.type = 10001;
  format.sample_rate = kRate;
  format.channels = 1;
  std::unique_ptr<NBRAudioDecoder> decoder = CreateAudioDecoder(format);
  ASSERT_TRUE(decoder);
  std::vector<int16_t> decoded;
  int previous_sequence = -1;
  int64_t previous_timestamp = -1;
  for (std::unique_ptr<NBRBuffer>& buffer : sent) {
    ASSERT_EQ(kRtpPacket, buffer->kind());
    NBRNetRtpPacket packet(std::move(buffer));
    ASSERT_TRUE(packet.valid());
    EXPECT_EQ(kSsrc, packet.Ssrc());
    EXPECT_EQ(111, packet.PayloadType());
    if (previous_sequence >= 0) {
      EXPECT_EQ((previous_sequence + 1) & 0xffff, packet.SequenceNumber());
      EXPECT_EQ(960u, packet.Timestamp() - previous_timestamp);
    }
    previous_sequence = packet.SequenceNumber();
    previous_timestamp = packet.Timestamp();
    ASSERT_GT(packet.payload_size(), 0u);
    std::vector<int16_t> frame(5760);
    DecodedAudio out;
    out.samples = frame.data();
    out.capacity = static_cast<int32_t>(frame.size());
    const int samples = decoder->Decode(packet.payload(), packet.payload_size(),
                                        &out, false, nullptr, 0);
    ASSERT_EQ(960, samples);
    decoded.insert(decoded.end(), frame.begin(), frame.begin() + samples);
  }
  // The codec's start-up aside, the tone is what arrives.
  const std::vector<int16_t> settled(decoded.begin() + 4800, decoded.end());
  EXPECT_GT(Rms(settled), 5000);
  EXPECT_NEAR(440, ZeroCrossingHz(settled), 20);
}

// The packets the send pipeline made, received: the jitter buffer hands
// them to the engine's output stream, whose decode pipeline plays them on
// the engine's external playout device.
TEST_F(AudioEngineSendPathTest, ReceivedRtpIsPulledAsTheTone) {
  std::vector<std::unique_ptr<NBRBuffer>> sent = SendTone();
  ASSERT_EQ(30u, sent.size());

  constexpr uint32_t kReceiveId = 7;
  NBRNodeFactoryRegistry registry;
  RegisterBuiltinNodeFactories(&registry);
  NBRGlobalContext context(0);
  context.add_audio_recv_pipeline(kReceiveId);
  NBRAudioDecoderEntry opus;
  opus.codec_id = 10001;
  opus.sample_rate = kRate;
  opus.channels = 1;
  context.find_audio_recv_subpipeline_context(kReceiveId)->decoder_table[111] =
      opus;
  NBRMessageManager manager;
  ::VaeEngine* media = audio_;
  auto config = std::make_shared<NBRAudioReceivePipelineConfig>(kReceiveId);
  config->audio_engine = media;
  config->output_stream = media->create_output_stream("nbr_output_stream_7");
  ASSERT_NE(nullptr, config->output_stream);
  std::vector<int16_t> played;
  {
    NBRAudioReceivePipeline pipeline(&registry, &context,
                                     "audio_recv_pipeline_7", &manager, config);
    ASSERT_NE(nullptr, pipeline.jitter_buffer());
    // The packets go straight to the jitter buffer, as packet recovery
    // hands on the media packets it receives.
    NBROutputPort feed(nullptr, NBRPortParams{});
    feed.set_link_kind(kLinkPush);
    feed.set_active(true);
    NBRInputPort* in = NBRCreateInputPort(
        pipeline.jitter_buffer(), NBRPipelineIdParams(kReceiveId), kLinkPush);
    ASSERT_NE(nullptr, in);
    NBRPort::link(&feed, in);
    pipeline.prepare_ready();
    pipeline.set_state(kReady);
    pipeline.set_state(kPlaying);
    ASSERT_TRUE(audio_->sync_worker());

    const int64_t now_ns = SteadyNowNs();
    for (std::unique_ptr<NBRBuffer>& buffer : sent) {
      NBRRtpPacketInfo* info = buffer->packet_info();
      info->packet_type = 4;
      info->media_kind = 1;
      info->pipeline_id = kReceiveId;
      info->arrival_time_ns = now_ns;
      feed.push(buffer);
    }
    // The decode pipeline runs on its own thread: a pull answers silence
    // until it has decoded, so the pulls go on (a bounded number) until the
    // stream's 30 frames have sounded.
    size_t sounding_blocks = 0;
    for (int i = 0; i < 20000 && sounding_blocks < 60; ++i) {
      std::vector<int16_t> block(480, 0);
      VaeAudioBuffer pull;
      pull.payload = reinterpret_cast<uint8_t*>(block.data());
      pull.length = block.size() * 2;
      pull.capacity = pull.length;
      pull.format.sample_rate = kRate;
      pull.format.channel_num = 1;
      pull.format.codec_type = 10000;
      ASSERT_EQ(0, audio_->push_external_playout_frame(&pull)) << i;
      const bool sounds = Rms(block) > 100;
      sounding_blocks += sounds ? 1 : 0;
      played.insert(played.end(), block.begin(), block.end());
      if (!sounds)
        std::this_thread::yield();
    }
    pipeline.set_state(kNull);
    pipeline.release_null();
  }
  // The playout is the tone. Pulled far faster than real time, the jitter
  // buffer hands out frames at its own pace and the blocks between them
  // stay silent; the sounding blocks, joined, are the stream's frames in
  // order.
  std::vector<int16_t> sounding;
  for (size_t at = 0; at + 480 <= played.size(); at += 480) {
    const std::vector<int16_t> block(played.begin() + at,
                                     played.begin() + at + 480);
    if (Rms(block) > 100)
      sounding.insert(sounding.end(), block.begin(), block.end());
  }
  ASSERT_GE(sounding.size(), 24u * 480) << "too little audio played";
  const std::vector<int16_t> settled(sounding.begin() + 4800, sounding.end());
  EXPECT_GT(Rms(settled), 5000);
  EXPECT_NEAR(440, ZeroCrossingHz(settled), 20);
}

}  // namespace audio_engine_send_path_test
}  // namespace nbr
