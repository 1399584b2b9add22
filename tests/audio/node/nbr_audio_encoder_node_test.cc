#include "audio/node/nbr_audio_encoder_node.h"

#include <gtest/gtest.h>
#include <math.h>
#include <opus/opus.h>

#include <memory>
#include <vector>

#include "tests/audio/codec/codec_test_signals.h"
#include "tests/audio/node/audio_node_test_support.h"
#include "tests/media_engine/log_capture.h"

namespace nbr {
namespace {

constexpr int32_t kEncPipelineId = 31;
constexpr int kEncRate = 48000;
// Buffers of 20 ms, one Opus frame each.
constexpr int kEncFrame = kEncRate / 50;

AudioEncoderConfig OpusVoiceConfig(int frame_ms) {
  AudioEncoderConfig c;
  c.enc_codec_type = kAudioCodecOpus;
  c.mode = 0;
  c.enc_sample_rate = kEncRate;
  c.enc_channel_num = 1;
  c.frame_ms = frame_ms;
  c.enc_bitrate = 32000;
  c.encode_thread_priority = 3;
  return c;
}

class EncoderNodeTest : public ::testing::Test {
 protected:
  EncoderNodeTest()
      : global_(0),
        description_{kEncPipelineId, 0},
        pipeline_(&registry_, &global_, &manager_, &description_, &context_) {
    manager_.subscribe(&recorder_, NBRMessageFilter(2000));
    manager_.subscribe(&recorder_, NBRMessageFilter(2001));
    manager_.subscribe(&recorder_, NBRMessageFilter(2003));
  }
  ~EncoderNodeTest() override {
    node_.reset();
    manager_.unsubscribe_all(&recorder_);
  }

  // Adds the pipeline's entries (unless told not to) and starts the node.
  void Start(int frame_ms, bool with_entries = true, bool with_stats = true) {
    if (with_entries) {
      context_.input_stream_encode_configs[kEncPipelineId].config =
          OpusVoiceConfig(frame_ms);
      if (with_stats)
        context_.input_stream_encode_stats[kEncPipelineId];
    }
    node_ = std::make_unique<NBRAudioEncoderNode>();
    node_->set_pipeline(&pipeline_);
    input_ = node_->create_input_port({});
    NBROutputPort* out = node_->create_output_port({});
    NBRPort::link(out, sink_.create_input_port({}));
    ASSERT_EQ(sink_.set_state(kReady), 0);
    ASSERT_EQ(sink_.set_state(kPlaying), 0);
    ASSERT_EQ(node_->set_state(kReady), 0);
    ASSERT_EQ(node_->set_state(kPlaying), 0);
  }

  vexo::InputStreamEncodeConfig& entry() {
    return context_.input_stream_encode_configs[kEncPipelineId];
  }

  // Pushes 20 ms of the test signal, frame `index`, with its capture time.
  int32_t PushFrame(int index, uint16_t route_tag = 0) {
    std::vector<int16_t> pcm(signal_.begin() + index * kEncFrame,
                             signal_.begin() + (index + 1) * kEncFrame);
    std::unique_ptr<NBRBuffer> buffer = test::RawAudioBuffer(pcm, kEncRate, 1);
    buffer->set_side_data(NBRAudioEncoderNode::kCaptureTimeKey,
                          1000000000ULL + index);
    if (route_tag != 0)
      buffer->set_route_tag(route_tag);
    return node_->on_push(input_, buffer);
  }

  static uint64_t CaptureTime(const NBRBuffer& b) {
    uint64_t v = 0;
    b.find_side_data(NBRAudioEncoderNode::kCaptureTimeKey, &v);
    return v;
  }

  std::vector<int16_t> signal_ =
      codec_test::VoicedSignal(kEncRate, 1, kEncFrame * 120);
  vexo::VaeAudioContext context_;
  NBRGlobalContext global_;
  NBRMessageManager manager_;
  NBRNodeFactoryRegistry registry_;
  NBRPipelineDescription description_;
  test::ContextPipeline pipeline_;
  test::MessageRecorder recorder_;
  test::BufferSink sink_;
  NBRInputPort* input_ = nullptr;
  std::unique_ptr<NBRAudioEncoderNode> node_;
};

double SnrDb(const std::vector<int16_t>& ref,
             const std::vector<int16_t>& got,
             size_t delay,
             size_t from,
             size_t count) {
  double signal = 0, noise = 0;
  for (size_t i = from; i < from + count; ++i) {
    const double r = ref[i];
    const double d = got[i + delay] - r;
    signal += r * r;
    noise += d * d;
  }
  return 10 * log10(signal / (noise + 1e-9));
}

// Known speech-like audio through the node: the packets libopus decodes
// back are the signal, their timestamps advance by one 20 ms frame, and
// each packet carries the capture time of the buffer that completed it.
TEST_F(EncoderNodeTest, EncodesPushedAudioIntoOpusPacketsLibopusDecodes) {
  Start(20);
  entry().route_tag = 5;
  constexpr int kFrames = 50;
  for (int i = 0; i < kFrames; ++i)
    ASSERT_EQ(PushFrame(i, 5), 0);
  ASSERT_TRUE(sink_.WaitFor(kFrames));
  std::vector<std::unique_ptr<NBRBuffer>> packets = sink_.Take();
  ASSERT_EQ(packets.size(), static_cast<size_t>(kFrames));

  int error = 0;
  OpusDecoder* decoder = opus_decoder_create(kEncRate, 1, &error);
  ASSERT_EQ(error, OPUS_OK);
  std::vector<int16_t> decoded;
  for (size_t p = 0; p < packets.size(); ++p) {
    const NBRBuffer& packet = *packets[p];
    ASSERT_EQ(packet.kind(), kEncodedAudio);
    const NBREncodedAudioInfo* info = packet.encoded_audio_info();
    EXPECT_EQ(info->codec_id, kAudioCodecOpus);
    EXPECT_EQ(info->sample_rate, kEncRate);
    EXPECT_EQ(packet.route_tag(), 5);
    EXPECT_EQ(CaptureTime(packet), 1000000000ULL + p);
    uint64_t encode_start = 0;
    EXPECT_TRUE(packet.find_side_data(NBRAudioEncoderNode::kEncodeStartKey,
                                      &encode_start));
    EXPECT_GT(encode_start, 0u);
    std::vector<int16_t> pcm(kEncFrame);
    const auto* bytes = static_cast<const uint8_t*>(
        static_cast<NBRCpuMemory*>(packet.memory(0))->data());
    const int n =
        opus_decode(decoder, bytes,
                    static_cast<int32_t>(
                        static_cast<NBRCpuMemory*>(packet.memory(0))->size()),
                    pcm.data(), kEncFrame, 0);
    ASSERT_EQ(n, kEncFrame);
    decoded.insert(decoded.end(), pcm.begin(), pcm.end());
  }
  opus_decoder_destroy(decoder);
  for (size_t p = 1; p < packets.size(); ++p) {
    EXPECT_EQ(packets[p]->encoded_audio_info()->rtp_timestamp -
                  packets[p - 1]->encoded_audio_info()->rtp_timestamp,
              960u);
  }

  // The codec delays by a few milliseconds. At 32 kb/s voice the waveform
  // SNR is modest (about 7.5 dB here); a lost or misordered frame would
  // misalign the rest and bring it near 0 dB.
  double best = -100;
  size_t best_delay = 0;
  for (size_t delay = 0; delay < 960; ++delay) {
    const double snr = SnrDb(signal_, decoded, delay, 4800, 24000);
    if (snr > best) {
      best = snr;
      best_delay = delay;
    }
  }
  EXPECT_GT(best, 6.0) << "delay " << best_delay;
  EXPECT_LT(best_delay, 480u);

  // One first-recorded and one first-encoded message, with the route tag.
  ASSERT_EQ(recorder_.Of(2003).size(), 1u);
  ASSERT_EQ(recorder_.Of(2000).size(), 1u);
  for (int32_t type : {2003, 2000}) {
    const NBRMessage m = recorder_.Of(type)[0];
    EXPECT_EQ(m.find_value(10)->AsUint16(), 5);
    EXPECT_EQ(m.find_value(3)->AsUint32(),
              static_cast<uint32_t>(kEncPipelineId));
    EXPECT_FALSE(m.find_value(10000)->AsBool());
  }
  // The statistics entry follows the encoder.
  const vexo::InputStreamEncodeStats& stats =
      context_.input_stream_encode_stats[kEncPipelineId];
  EXPECT_EQ(stats.encoder.codec_type, kAudioCodecOpus);
  EXPECT_EQ(stats.encoder.bitrate, 32000);
  EXPECT_EQ(stats.encoder.frame_ms, 20);
  EXPECT_EQ(stats.gain, 1);
}

TEST_F(EncoderNodeTest, PortsAndPushResults) {
  Start(20);
  EXPECT_EQ(node_->create_input_port({}), nullptr);
  EXPECT_EQ(node_->create_output_port({}), nullptr);
  // Removing a port that is not the node's own changes nothing.
  NBRNode other;
  NBRInputPort* foreign = other.create_input_port({});
  node_->remove_input_port(foreign);
  EXPECT_EQ(node_->input_ports().size(), 1u);

  std::unique_ptr<NBRBuffer> none;
  EXPECT_EQ(node_->on_push(input_, none), 1004);
  std::unique_ptr<NBRBuffer> raw =
      test::RawAudioBuffer(std::vector<int16_t>(kEncFrame), kEncRate, 1);
  EXPECT_EQ(node_->on_push(nullptr, raw), 1004);
  EXPECT_EQ(node_->on_push(foreign, raw), 1000);
  std::unique_ptr<NBRBuffer> encoded = NBRBuffer::Create(kEncodedAudio);
  EXPECT_EQ(node_->on_push(input_, encoded), 1003);
  std::unique_ptr<NBRBuffer> empty = NBRBuffer::Create(kRawAudio);
  EXPECT_EQ(node_->on_push(input_, empty), 1003);

  ASSERT_EQ(node_->set_state(kPaused), 0);
  EXPECT_EQ(node_->on_push(input_, raw), 1001);
  EXPECT_TRUE(raw) << "a refused buffer stays with the caller";
  ASSERT_EQ(node_->set_state(kPlaying), 0);
  EXPECT_EQ(node_->on_push(input_, raw), 0);
  ASSERT_TRUE(sink_.WaitFor(1));
}

// The 51st buffer pushed while the thread is stalled releases the oldest
// queued one; the thread then encodes the rest in order.
TEST_F(EncoderNodeTest, FullQueueDropsTheOldestBuffer) {
  Start(20);
  recorder_.Hold(2000);
  ASSERT_EQ(PushFrame(0), 0);
  ASSERT_TRUE(recorder_.WaitHeld());  // the thread waits in the message
  for (int i = 1; i <= 51; ++i)
    ASSERT_EQ(PushFrame(i), 0);
  EXPECT_EQ(node_->queued_buffers(), 50u);
  recorder_.Release();
  ASSERT_TRUE(sink_.WaitFor(51));
  std::vector<std::unique_ptr<NBRBuffer>> packets = sink_.Take();
  ASSERT_EQ(packets.size(), 51u);
  EXPECT_EQ(CaptureTime(*packets[0]), 1000000000ULL);
  for (size_t p = 1; p < packets.size(); ++p)
    EXPECT_EQ(CaptureTime(*packets[p]), 1000000000ULL + p + 1);
}

TEST_F(EncoderNodeTest, FirstRecordedMessageFollowsTheRouteTag) {
  Start(20);
  struct Step {
    uint16_t tag;
    size_t messages_after;
    uint16_t last_tag;
  };
  const Step steps[] = {
      {7, 1, 7},  // the first frame reports
      {0, 1, 7},  // no tag: already reported
      {7, 1, 7},  // same tag: nothing
      {8, 2, 8},  // a new stream session reports again
  };
  int index = 0;
  for (const Step& step : steps) {
    ASSERT_EQ(PushFrame(index++, step.tag), 0);
    std::vector<NBRMessage> m = recorder_.Of(2003);
    ASSERT_EQ(m.size(), step.messages_after) << "tag " << step.tag;
    EXPECT_EQ(m.back().find_value(10)->AsUint16(), step.last_tag);
  }
  ASSERT_TRUE(sink_.WaitFor(4));
  ASSERT_TRUE(recorder_.WaitCount(2000, 1));

  // Re-armed: both messages again, now with the report flag, the recorded
  // one with the cleared route tag.
  node_->reset_first_frame_events();
  ASSERT_EQ(PushFrame(index++), 0);
  ASSERT_TRUE(sink_.WaitFor(5));
  std::vector<NBRMessage> recorded = recorder_.Of(2003);
  ASSERT_EQ(recorded.size(), 3u);
  EXPECT_EQ(recorded.back().find_value(10)->AsUint16(), 0);
  EXPECT_TRUE(recorded.back().find_value(10000)->AsBool());
  std::vector<NBRMessage> encoded = recorder_.Of(2000);
  ASSERT_GE(encoded.size(), 2u);
  EXPECT_TRUE(encoded.back().find_value(10000)->AsBool());
}

// Failures are logged on the 1st and every 500th, reported on the 1st and
// every 10th; the loop goes on encoding good buffers.
TEST_F(EncoderNodeTest, EncodeFailuresAreThrottled) {
  Start(20);
  test::LogCapture log;
  for (int i = 0; i < 11; ++i) {
    std::unique_ptr<NBRBuffer> bad =
        test::RawAudioBuffer(std::vector<int16_t>(kEncFrame), kEncRate, 1);
    NBRAudioFrameMemory::FrameOf(bad->memory(0))->set_samples_per_channel(0);
    ASSERT_EQ(node_->on_push(input_, bad), 0);
  }
  ASSERT_EQ(PushFrame(0), 0);
  ASSERT_TRUE(sink_.WaitFor(1));
  EXPECT_EQ(node_->failure_count(), 11);
  EXPECT_EQ(recorder_.Of(2001).size(), 2u);
  EXPECT_EQ(log.Count("audio encode failed, error:10001"), 1);
}

// A change flagged by the engine is consumed once; with derive-first the
// entry's configuration is rewritten from the bitrates before it applies.
TEST_F(EncoderNodeTest, FlaggedConfigurationIsDerivedAndApplied) {
  Start(20);
  vexo::InputStreamEncodeConfig& e = entry();
  e.config.target_bitrate_bps = 57600;
  e.config.alloc_bitrate_bps = 24000;
  e.derive_first = true;
  e.gain = 2.0;
  e.changed = 1;
  for (int i = 0; i < 6; ++i)
    ASSERT_EQ(PushFrame(i), 0);
  // 60 ms frames: three 20 ms buffers make a packet. The statistics are
  // written before each packet leaves, so after the last one they are
  // settled.
  ASSERT_TRUE(sink_.WaitFor(2));
  EXPECT_EQ(e.changed.load(), 0);
  EXPECT_EQ(e.config.enc_bitrate, 20800);
  EXPECT_EQ(e.config.frame_ms, 60);
  const vexo::InputStreamEncodeStats& stats =
      context_.input_stream_encode_stats[kEncPipelineId];
  EXPECT_EQ(stats.encoder.bitrate, 20800);
  EXPECT_EQ(stats.encoder.frame_ms, 60);
  EXPECT_EQ(stats.gain, 2);
}

// A priority the thread refuses (none, from 0) stops all later updates.
TEST_F(EncoderNodeTest, RefusedPriorityDisablesUpdates) {
  Start(20);
  EXPECT_EQ(node_->thread_priority(), 3);
  test::LogCapture log;
  entry().config.encode_thread_priority = 0;
  ASSERT_EQ(PushFrame(0), 0);
  ASSERT_TRUE(sink_.WaitFor(1));
  EXPECT_EQ(log.Count("audio encode priority update failed!"), 1);
  EXPECT_FALSE(node_->priority_updates_enabled());
  entry().config.encode_thread_priority = 5;
  ASSERT_EQ(PushFrame(1), 0);
  ASSERT_TRUE(sink_.WaitFor(2));
  EXPECT_EQ(log.Count("audio encode priority update"), 1);
  EXPECT_NE(node_->thread_priority(), 5);
}

TEST_F(EncoderNodeTest, WithoutStatisticsEntryPacketsStillFlow) {
  test::LogCapture log;
  Start(20, /*with_entries=*/true, /*with_stats=*/false);
  ASSERT_EQ(PushFrame(0), 0);
  ASSERT_TRUE(sink_.WaitFor(1));
  EXPECT_TRUE(log.Contains("audio encode stats nullptr"));
}

TEST_F(EncoderNodeTest, WithoutConfigurationEntryNothingIsQueued) {
  test::LogCapture log;
  Start(20, /*with_entries=*/false);
  EXPECT_FALSE(node_->running());
  EXPECT_TRUE(log.Contains("audio encode config nullptr"));
  EXPECT_EQ(PushFrame(0), 1001);
}

TEST_F(EncoderNodeTest, ReturnToNullStopsTheThreadAndRestartsCleanly) {
  Start(20);
  ASSERT_EQ(PushFrame(0), 0);
  ASSERT_TRUE(sink_.WaitFor(1));
  ASSERT_EQ(node_->set_state(kNull), 0);
  EXPECT_FALSE(node_->running());
  {
    test::LogCapture log;
    ASSERT_EQ(node_->set_state(kNull), 0);  // no transition: nothing logged
    EXPECT_FALSE(log.Contains("repeat stop audio encode thread"));
  }
  ASSERT_EQ(node_->set_state(kReady), 0);
  ASSERT_EQ(node_->set_state(kPlaying), 0);
  EXPECT_TRUE(node_->running());
  ASSERT_EQ(PushFrame(1), 0);
  ASSERT_TRUE(sink_.WaitFor(2));
  // First-recorded survives the return to kNull; first-encoded does not.
  EXPECT_EQ(recorder_.Of(2003).size(), 1u);
  ASSERT_TRUE(recorder_.WaitCount(2000, 2));
}

TEST(EncoderNodeFactoryTest, CreatesNodesAndListsFormats) {
  NBRAudioEncoderNodeFactory factory;
  std::unique_ptr<NBRNode> node = factory.create(nullptr);
  ASSERT_NE(dynamic_cast<NBRAudioEncoderNode*>(node.get()), nullptr);
  EXPECT_EQ(node->owner_factory(), &factory);
  EXPECT_EQ(NBRAudioEncoderNodeFactory::SupportedEncoderFormats().size(),
            SupportedEncoderFormats().size());
  EXPECT_FALSE(
      NBRAudioEncoderNodeFactory::SupportedEncoderFormatsShort().empty());
}

}  // namespace
}  // namespace nbr
