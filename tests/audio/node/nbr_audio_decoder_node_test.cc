#include "audio/node/nbr_audio_decoder_node.h"

#include <gtest/gtest.h>
#include <math.h>
#include <opus/opus.h>

#include <deque>
#include <memory>
#include <vector>

#include "audio/node/nbr_audio_encoder_node.h"
#include "tests/audio/codec/codec_test_signals.h"
#include "tests/audio/node/audio_node_test_support.h"
#include "tests/media_engine/log_capture.h"

namespace nbr {
namespace {

constexpr uint32_t kDecPipelineId = 77;
constexpr int kDecRate = 48000;

// Stands in for the audio jitter buffer: answers each pull with the next
// scripted operation and packet and records the decoder state it was given.
class ScriptedJitterBuffer : public NBRNode {
 public:
  struct Step {
    int32_t operation;
    std::unique_ptr<NBRBuffer> packet;
    int32_t result;
  };
  int32_t on_pull(NBROutputPort*,
                  std::unique_ptr<NBRBuffer>& out,
                  const NBRPullRequest& request) override {
    const auto* pull =
        dynamic_cast<const NBRAudioJitterBufferPullRequest*>(&request);
    if (pull == nullptr)
      return 1004;
    states.push_back(pull->decoder);
    if (steps.empty()) {
      pull->decoder.operation = Expand;
      return 0;
    }
    Step step = std::move(steps.front());
    steps.pop_front();
    pull->decoder.operation = step.operation;
    out = std::move(step.packet);
    return step.result;
  }
  void Add(int32_t operation,
           std::unique_ptr<NBRBuffer> packet = nullptr,
           int32_t result = 0) {
    steps.push_back({operation, std::move(packet), result});
  }

  std::deque<Step> steps;
  std::vector<AudioPullRequest> states;
};

std::unique_ptr<NBRBuffer> OpusPacketBuffer(const std::vector<uint8_t>& bytes,
                                            uint16_t seq,
                                            uint32_t timestamp,
                                            bool voice = true) {
  std::unique_ptr<NBRBuffer> b = NBRBuffer::Create(kEncodedAudio);
  NBREncodedAudioInfo* info = b->encoded_audio_info();
  info->codec_id = kAudioCodecOpus;
  info->sample_rate = kDecRate;
  info->channels = 1;
  info->sequence_number = seq;
  info->rtp_timestamp = timestamp;
  info->voice_flag = voice ? 1 : 0;
  auto block = std::make_unique<NBRCpuMemory>(bytes.size() + 1);
  block->append(bytes.data(), bytes.size());
  b->append_memory(std::move(block));
  return b;
}

// 20 ms libopus packets of `pcm` (48 kHz mono).
std::vector<std::vector<uint8_t>> LibopusPackets(
    const std::vector<int16_t>& pcm) {
  int error = 0;
  OpusEncoder* enc =
      opus_encoder_create(kDecRate, 1, OPUS_APPLICATION_VOIP, &error);
  opus_encoder_ctl(enc, OPUS_SET_BITRATE(32000));
  std::vector<std::vector<uint8_t>> out;
  for (size_t i = 0; i + 960 <= pcm.size(); i += 960) {
    std::vector<uint8_t> packet(400);
    const int n = opus_encode(enc, pcm.data() + i, 960, packet.data(), 400);
    packet.resize(n > 0 ? n : 0);
    out.push_back(packet);
  }
  opus_encoder_destroy(enc);
  return out;
}

class RecordingObserver : public AudioFrameObserver {
 public:
  void OnAudioFrame(int32_t kind,
                    const int16_t*,
                    size_t samples_per_channel,
                    int32_t,
                    size_t,
                    const std::string& pipeline_id) override {
    kinds.push_back(kind);
    sizes.push_back(samples_per_channel);
    ids.push_back(pipeline_id);
  }
  std::vector<int32_t> kinds;
  std::vector<size_t> sizes;
  std::vector<std::string> ids;
};

class DecoderNodeTest : public ::testing::Test {
 protected:
  DecoderNodeTest()
      : global_(0),
        description_{static_cast<int32_t>(kDecPipelineId), 1},
        pipeline_(&registry_, &global_, &manager_, &description_, &context_) {
    manager_.subscribe(&recorder_, NBRMessageFilter(2002));
  }
  ~DecoderNodeTest() override { manager_.unsubscribe_all(&recorder_); }

  void AddEntries() {
    context_.output_stream_entries[kDecPipelineId].time_stretch_enable = 0;
    context_.output_stream_decode_stats[kDecPipelineId];
  }

  void Start(bool with_entries = true) {
    if (with_entries)
      AddEntries();
    node_ = std::make_unique<NBRNetAudioDecoderNode>(kDecPipelineId);
    node_->set_pipeline(&pipeline_);
    node_->set_frame_observer(&observer_);
    NBRPort::link(source_.create_output_port({}), node_->create_input_port({}));
    ASSERT_EQ(source_.set_state(kReady), 0);
    ASSERT_EQ(node_->set_state(kReady), 0);
    ASSERT_EQ(node_->set_state(kPlaying), 0);
  }

  // One 10 ms pull for `rate` and `channels`; the frame in `frame_`.
  int32_t Pull(int32_t rate = kDecRate, int32_t channels = 1) {
    out_ = NBRBuffer::Create(kRawAudio);
    out_->append_shared_memory(std::make_shared<NBRAudioFrameMemory>());
    request_ = NBRAudioJitterBufferPullRequest();
    request_.sample_rate = rate;
    request_.channel_num = channels;
    return node_->on_pull(nullptr, out_, request_);
  }
  const NBRAudioFrame& frame() const {
    return *NBRAudioFrameMemory::FrameOf(out_->memory(0));
  }
  vexo::OutputStreamDecodeConfig& entry() {
    return context_.output_stream_entries[kDecPipelineId];
  }
  vexo::OutputStreamDecodeStats& stats() {
    return context_.output_stream_decode_stats[kDecPipelineId];
  }

  vexo::VaeAudioContext context_;
  NBRGlobalContext global_;
  NBRMessageManager manager_;
  NBRNodeFactoryRegistry registry_;
  NBRPipelineDescription description_;
  test::ContextPipeline pipeline_;
  test::MessageRecorder recorder_;
  RecordingObserver observer_;
  ScriptedJitterBuffer source_;
  std::unique_ptr<NBRNetAudioDecoderNode> node_;
  std::unique_ptr<NBRBuffer> out_;
  NBRAudioJitterBufferPullRequest request_;
};

// Packets decoded through the node come out as exactly what libopus itself
// decodes from them, 10 ms per pull.
TEST_F(DecoderNodeTest, OutputEqualsLibopusDecodeOfTheSamePackets) {
  const std::vector<int16_t> pcm =
      codec_test::VoicedSignal(kDecRate, 1, 960 * 25);
  const std::vector<std::vector<uint8_t>> packets = LibopusPackets(pcm);
  Start();
  std::vector<int16_t> ours;
  for (size_t i = 0; i < packets.size(); ++i) {
    source_.Add(Normal, OpusPacketBuffer(packets[i], static_cast<uint16_t>(i),
                                         static_cast<uint32_t>(i * 960)));
    source_.Add(Normal);
    for (int half = 0; half < 2; ++half) {
      ASSERT_EQ(Pull(), 0);
      ASSERT_EQ(frame().samples_per_channel(), 480u);
      EXPECT_EQ(frame().vad_activity(), NBRAudioFrame::kVadActive);
      ours.insert(ours.end(), frame().data(), frame().data() + 480);
    }
  }
  int error = 0;
  OpusDecoder* dec = opus_decoder_create(kDecRate, 1, &error);
  std::vector<int16_t> theirs;
  for (const auto& p : packets) {
    std::vector<int16_t> block(960);
    ASSERT_EQ(opus_decode(dec, p.data(), static_cast<int32_t>(p.size()),
                          block.data(), 960, 0),
              960);
    theirs.insert(theirs.end(), block.begin(), block.end());
  }
  opus_decoder_destroy(dec);
  EXPECT_EQ(ours, theirs);

  // The decoder state reached the jitter buffer: the play timestamp follows
  // the decoded audio, the buffered samples the sync buffer.
  ASSERT_GE(source_.states.size(), 4u);
  EXPECT_EQ(source_.states[1].target_timestamp, 960u);
  EXPECT_EQ(source_.states[1].sync_buffer_samples, 480u);
  EXPECT_EQ(source_.states[2].sync_buffer_samples, 0u);
  // Both pulls of a packet are normal decodes (the second decodes nothing).
  EXPECT_EQ(stats().normal_calls, static_cast<int32_t>(2 * packets.size()));
  EXPECT_EQ(stats().codec_type, kAudioCodecOpus);
  EXPECT_EQ(stats().samples_played, 480u * 2 * packets.size());
  EXPECT_EQ(observer_.kinds.front(), 14);
  EXPECT_EQ(observer_.ids.front(), "77");
}

double RoundTripSnrDb(const std::vector<int16_t>& ref,
                      const std::vector<int16_t>& got,
                      size_t delay,
                      size_t from,
                      size_t count) {
  double signal = 0, noise = 0;
  for (size_t i = from; i < from + count; ++i) {
    const double d = got[i + delay] - ref[i];
    signal += static_cast<double>(ref[i]) * ref[i];
    noise += d * d;
  }
  return 10 * log10(signal / (noise + 1e-9));
}

// A known signal through the encoder node and back through the decoder
// node: the audio survives (SNR measured at the best delay).
TEST_F(DecoderNodeTest, EncoderNodeToDecoderNodeRoundTrip) {
  constexpr int32_t kSendId = 12;
  const std::vector<int16_t> pcm =
      codec_test::VoicedSignal(kDecRate, 1, 480 * 80);
  AudioEncoderConfig config;
  config.enc_codec_type = kAudioCodecOpus;
  config.enc_sample_rate = kDecRate;
  config.enc_channel_num = 1;
  config.frame_ms = 20;
  config.enc_bitrate = 32000;
  context_.input_stream_encode_configs[kSendId].config = config;
  context_.input_stream_encode_stats[kSendId];
  NBRPipelineDescription send_description{kSendId, 0};
  test::ContextPipeline send_pipeline(&registry_, &global_, &manager_,
                                      &send_description, &context_);
  NBRAudioEncoderNode encoder;
  encoder.set_pipeline(&send_pipeline);
  NBRInputPort* in = encoder.create_input_port({});
  test::BufferSink sink;
  NBRPort::link(encoder.create_output_port({}), sink.create_input_port({}));
  ASSERT_EQ(sink.set_state(kReady), 0);
  ASSERT_EQ(encoder.set_state(kReady), 0);
  ASSERT_EQ(encoder.set_state(kPlaying), 0);
  for (size_t i = 0; i + 480 <= pcm.size(); i += 480) {
    std::unique_ptr<NBRBuffer> b = test::RawAudioBuffer(
        std::vector<int16_t>(pcm.begin() + i, pcm.begin() + i + 480), kDecRate,
        1);
    ASSERT_EQ(encoder.on_push(in, b), 0);
    // One packet at a time: the queue would drop what the thread has not
    // taken yet.
    if (i % 960 == 480) {
      ASSERT_TRUE(sink.WaitFor(i / 960 + 1));
    }
  }
  ASSERT_TRUE(sink.WaitFor(40));
  ASSERT_EQ(encoder.set_state(kNull), 0);
  std::vector<std::unique_ptr<NBRBuffer>> packets = sink.Take();

  Start();
  std::vector<int16_t> decoded;
  for (auto& packet : packets) {
    packet->encoded_audio_info()->voice_flag = 1;
    source_.Add(Normal, std::move(packet));
    source_.Add(Normal);
    for (int half = 0; half < 2; ++half) {
      ASSERT_EQ(Pull(), 0);
      decoded.insert(decoded.end(), frame().data(), frame().data() + 480);
    }
  }
  double best = -100;
  for (size_t delay = 0; delay < 960; ++delay)
    best = std::max(best, RoundTripSnrDb(pcm, decoded, delay, 4800, 28000));
  // The same audio through libopus alone, at the same rate, is the bar.
  std::vector<int16_t> reference;
  int error = 0;
  OpusDecoder* dec = opus_decoder_create(kDecRate, 1, &error);
  for (const auto& p : LibopusPackets(pcm)) {
    std::vector<int16_t> block(960);
    ASSERT_EQ(opus_decode(dec, p.data(), static_cast<int32_t>(p.size()),
                          block.data(), 960, 0),
              960);
    reference.insert(reference.end(), block.begin(), block.end());
  }
  opus_decoder_destroy(dec);
  double bar = -100;
  for (size_t delay = 0; delay < 960; ++delay)
    bar = std::max(bar, RoundTripSnrDb(pcm, reference, delay, 4800, 28000));
  EXPECT_GT(best, 5.0);
  EXPECT_GT(best, bar - 1.5) << "libopus alone: " << bar;
}

TEST_F(DecoderNodeTest, ConvertsToTheRequestedFormat) {
  const std::vector<std::vector<uint8_t>> packets =
      LibopusPackets(codec_test::VoicedSignal(kDecRate, 1, 960 * 2));
  Start();
  source_.Add(Normal, OpusPacketBuffer(packets[0], 0, 0));
  ASSERT_EQ(Pull(16000, 2), 0);
  EXPECT_EQ(frame().sample_rate_hz(), 16000);
  EXPECT_EQ(frame().num_channels(), 2u);
  EXPECT_EQ(frame().samples_per_channel(), 160u);
}

TEST_F(DecoderNodeTest, BeforeTheFirstPacketPullsGiveNoFrame) {
  Start();
  test::LogCapture log;
  for (int i = 0; i < 2001; ++i) {
    source_.Add(Expand);
    ASSERT_EQ(Pull(), 1003);
  }
  EXPECT_EQ(log.Count("first audio packet not received"), 2);
  EXPECT_EQ(node_->missing_first_packet_count(), 2001);
  // A failed pull without a decision is the jitter buffer's failure.
  source_.Add(Undefined, nullptr, 1003);
  EXPECT_EQ(Pull(), 1000);
}

TEST_F(DecoderNodeTest, ExpandsArePlcAndSixInARowArePassive) {
  const std::vector<std::vector<uint8_t>> packets =
      LibopusPackets(codec_test::VoicedSignal(kDecRate, 1, 960 * 2));
  Start();
  source_.Add(Normal, OpusPacketBuffer(packets[0], 0, 0));
  ASSERT_EQ(Pull(), 0);
  source_.Add(Normal);
  ASSERT_EQ(Pull(), 0);  // the second half of the packet
  for (int i = 1; i <= 7; ++i) {
    source_.Add(Expand);
    ASSERT_EQ(Pull(), 0);
    EXPECT_EQ(frame().speech_type(), 1) << "expand " << i;
    EXPECT_EQ(frame().vad_activity(),
              i >= 6 ? NBRAudioFrame::kVadPassive : NBRAudioFrame::kVadActive)
        << "expand " << i;
  }
  source_.Add(ComfortNoise);
  ASSERT_EQ(Pull(), 0);
  EXPECT_EQ(frame().speech_type(), 3);
}

TEST_F(DecoderNodeTest, VolumeRampsOverTheFadeInterval) {
  const std::vector<std::vector<uint8_t>> packets =
      LibopusPackets(codec_test::VoicedSignal(kDecRate, 1, 960 * 2));
  Start();
  source_.Add(Normal, OpusPacketBuffer(packets[0], 0, 0));
  ASSERT_EQ(Pull(), 0);
  entry().gain = 0.5;
  entry().fade_interval = 100;
  for (int i = 1; i <= 12; ++i) {
    source_.Add(Expand);
    ASSERT_EQ(Pull(), 0);
    const double expected = i <= 10 ? 1.0 - 0.05 * i : 0.5;
    EXPECT_NEAR(node_->current_gain(), expected, 1e-9) << "frame " << i;
  }
  // A change below 0.01 does not restart the ramp.
  entry().gain = 0.505;
  source_.Add(Expand);
  ASSERT_EQ(Pull(), 0);
  EXPECT_NEAR(node_->current_gain(), 0.5, 1e-9);
}

TEST_F(DecoderNodeTest, MutedStreamKeepsDecodingIntoMutedFrames) {
  const std::vector<std::vector<uint8_t>> packets =
      LibopusPackets(codec_test::VoicedSignal(kDecRate, 1, 960 * 4));
  Start();
  entry().mute = true;
  for (size_t i = 0; i < packets.size(); ++i) {
    source_.Add(Normal, OpusPacketBuffer(packets[i], static_cast<uint16_t>(i),
                                         static_cast<uint32_t>(i * 960)));
    ASSERT_EQ(Pull(), 0);
    EXPECT_TRUE(frame().muted());
    EXPECT_TRUE(request_.muted);
    ASSERT_EQ(Pull(), 0);
  }
  EXPECT_EQ(stats().normal_calls, static_cast<int32_t>(packets.size()));
  EXPECT_TRUE(stats().mute);
  EXPECT_EQ(stats().silent_frames, static_cast<int32_t>(2 * packets.size()));
}

TEST_F(DecoderNodeTest, FirstDecodedMessageCarriesTheRouteTags) {
  const std::vector<std::vector<uint8_t>> packets =
      LibopusPackets(codec_test::VoicedSignal(kDecRate, 1, 960 * 3));
  Start();
  const uint16_t tags[][2] = {{3, 4}, {3, 4}, {5, 4}};
  for (size_t i = 0; i < 3; ++i) {
    std::unique_ptr<NBRBuffer> p = OpusPacketBuffer(
        packets[i], static_cast<uint16_t>(i), static_cast<uint32_t>(i * 960));
    p->set_route_tag(tags[i][0]);
    p->set_route_subtag(tags[i][1]);
    source_.Add(Normal, std::move(p));
    ASSERT_EQ(Pull(), 0);
    ASSERT_EQ(Pull(), 0);
  }
  std::vector<NBRMessage> m = recorder_.Of(2002);
  ASSERT_EQ(m.size(), 2u);
  EXPECT_EQ(m[0].find_value(10)->AsUint16(), 3);
  EXPECT_EQ(m[0].find_value(11)->AsUint16(), 4);
  EXPECT_EQ(m[0].find_value(3)->AsUint32(), kDecPipelineId);
  EXPECT_EQ(m[1].find_value(10)->AsUint16(), 5);
}

TEST_F(DecoderNodeTest, PacketSourceTimeReachesItsFrame) {
  const std::vector<std::vector<uint8_t>> packets =
      LibopusPackets(codec_test::VoicedSignal(kDecRate, 1, 960 * 2));
  Start();
  std::unique_ptr<NBRBuffer> p = OpusPacketBuffer(packets[0], 0, 96000);
  p->encoded_audio_info()->receive_time = 123456;
  source_.Add(Normal, std::move(p));
  ASSERT_EQ(Pull(), 0);
  EXPECT_EQ(frame().source_time_ms(), 123456);
  EXPECT_EQ(node_->recent_packet_count(), 0u);
}

TEST_F(DecoderNodeTest, ReadyFailsWithoutTheContextEntries) {
  test::LogCapture log;
  node_ = std::make_unique<NBRNetAudioDecoderNode>(kDecPipelineId);
  node_->set_pipeline(&pipeline_);
  EXPECT_EQ(node_->set_state(kReady), 1);
  EXPECT_TRUE(
      log.Contains("NBRNetAudioDecoderNode get global context address failed"));
  EXPECT_TRUE(
      log.Contains("AudioDecoderNode state changed form NULL to Ready Failed"));
}

TEST_F(DecoderNodeTest, PullResultsOutsidePlaying) {
  Start();
  ASSERT_EQ(node_->set_state(kPaused), 0);
  EXPECT_EQ(Pull(), 1001);
  ASSERT_EQ(node_->set_state(kPlaying), 0);
  // A missing out buffer after a decode is 1003.
  const std::vector<std::vector<uint8_t>> packets =
      LibopusPackets(codec_test::VoicedSignal(kDecRate, 1, 960));
  source_.Add(Normal, OpusPacketBuffer(packets[0], 0, 0));
  std::unique_ptr<NBRBuffer> none;
  NBRAudioJitterBufferPullRequest request;
  EXPECT_EQ(node_->on_pull(nullptr, none, request), 1003);
}

TEST(DecoderNodeFactoryTest, NeedsThePipelineId) {
  NBRAudioDecoderNodeFactory factory;
  EXPECT_EQ(factory.create(nullptr), nullptr);
  uint32_t id = 9;
  std::unique_ptr<NBRNode> node = factory.create(&id);
  auto* decoder = dynamic_cast<NBRNetAudioDecoderNode*>(node.get());
  ASSERT_NE(decoder, nullptr);
  EXPECT_EQ(decoder->pipeline_id(), 9u);
  // Opus-family formats appear twice (the Tarsi flag is not carried).
  EXPECT_EQ(NBRAudioDecoderNodeFactory::SupportedDecoderFormats().size(),
            SupportedDecoderFormats().size());
}

}  // namespace
}  // namespace nbr
