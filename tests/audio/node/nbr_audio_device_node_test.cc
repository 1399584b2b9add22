// The device nodes: format choice, capture conversion and reduction, the
// loopback mix with its hold-back rule, and playout conversion.
#include "audio/node/nbr_audio_device_node.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

#include "audio/device/audio_device_impl.h"
#include "audio/device/audio_device_parameters.h"
#include "audio/node/nbr_audio_node_factories.h"
#include "media_engine/framework/nbr_buffer.h"
#include "media_engine/pipelines/nbr_pipeline_node_settings.h"
#include "tests/audio/node/audio_node_test_support.h"

namespace nbr {
namespace {

// A device module that records the transports attached to it.
class RecordingDeviceModule : public vexo::AudioDeviceModuleImpl {
 public:
  explicit RecordingDeviceModule(vexo::AudioDeviceParameters* config)
      : vexo::AudioDeviceModuleImpl(config, nullptr) {}
  int32_t active_audio_layer(int32_t direction, int32_t* layer) const override {
    *layer = direction == 1 ? record_layer : 4;
    return 0;
  }
  int32_t attach_audio_input(vexo::AudioInputTransport* t) override {
    input = t;
    return 0;
  }
  void dettach_audio_input() override { input = nullptr; }
  int32_t attach_audio_output(vexo::AudioOutputTransport* t) override {
    output = t;
    return 0;
  }
  void dettach_audio_output() override { output = nullptr; }

  vexo::AudioInputTransport* input = nullptr;
  vexo::AudioOutputTransport* output = nullptr;
  int32_t record_layer = 4;
};

std::vector<int16_t> DeviceTestSine(int rate,
                                    size_t frames,
                                    size_t channels,
                                    double freq,
                                    double amplitude,
                                    size_t start = 0) {
  std::vector<int16_t> out(frames * channels);
  for (size_t i = 0; i < frames; ++i) {
    const double v =
        amplitude * std::sin(2.0 * M_PI * freq * (start + i) / rate);
    for (size_t c = 0; c < channels; ++c)
      out[i * channels + c] = static_cast<int16_t>(v);
  }
  return out;
}

NBRAudioFrame* DeviceTestFrameOf(const std::unique_ptr<NBRBuffer>& buffer) {
  return buffer && !buffer->memories().empty()
             ? NBRAudioFrameMemory::FrameOf(buffer->memory(0))
             : nullptr;
}

TEST(PickDeviceFormatTest, FirstStandardRateNotBelowTheSmallerRate) {
  struct Case {
    int32_t target_rate, target_channels, source_rate, source_channels;
    int32_t rate, channels;
  } cases[] = {
      {48000, 1, 44100, 1, 48000, 1}, {16000, 1, 44100, 2, 16000, 1},
      {48000, 2, 8000, 2, 8000, 2},   {48000, 2, 96000, 1, 48000, 1},
      {22050, 2, 48000, 2, 32000, 2}, {12000, 1, 12000, 1, 16000, 1},
  };
  for (const Case& c : cases) {
    int32_t rate = 0;
    int32_t channels = 0;
    PickDeviceFormat(c.target_rate, c.target_channels, c.source_rate,
                     c.source_channels, &rate, &channels);
    EXPECT_EQ(c.rate, rate) << c.target_rate << " " << c.source_rate;
    EXPECT_EQ(c.channels, channels);
  }
}

class InputDeviceNodeTest : public ::testing::Test {
 protected:
  InputDeviceNodeTest()
      : device_(&config_),
        pipeline_(nullptr, nullptr, nullptr, &description_, &context_) {
    auto node = std::make_unique<NBRAudioInputDeviceNode>(&device_);
    node_ = node.get();
    pipeline_.add_node(std::move(node));
    NBRPort::link(node_->create_output_port({}), sink_.create_input_port({}));
    sink_.set_state(kReady);
    sink_.set_state(kPlaying);
    pipeline_.set_state(kReady);
    pipeline_.set_state(kPlaying);
  }
  std::unique_ptr<NBRBuffer> Record(const std::vector<int16_t>& block,
                                    size_t channels,
                                    uint32_t rate,
                                    bool first = false) {
    EXPECT_EQ(0, node_->on_recorded_data(block.data(), block.size() / channels,
                                         channels, rate, first));
    std::vector<std::unique_ptr<NBRBuffer>> got = sink_.Take();
    EXPECT_EQ(1u, got.size());
    return got.empty() ? nullptr : std::move(got.back());
  }

  vexo::AudioDeviceParameters config_;
  RecordingDeviceModule device_;
  AudioPipelineContext context_;
  NBRPipelineDescription description_{0, 0};
  test::ContextPipeline pipeline_;
  NBRAudioInputDeviceNode* node_ = nullptr;
  test::BufferSink sink_;
};

TEST_F(InputDeviceNodeTest, AttachesWhileNotNullOnly) {
  EXPECT_EQ(node_, device_.input);
  pipeline_.set_state(kNull);
  EXPECT_EQ(nullptr, device_.input);
  ASSERT_EQ(0, pipeline_.set_state(kReady));
  EXPECT_EQ(node_, device_.input);
  pipeline_.set_state(kNull);
  EXPECT_EQ(nullptr, device_.input);
}

// A 44100 Hz mono device with a 48000 Hz target gives 48000 Hz frames; a
// 16000 Hz target gives 16000 Hz; the capture time rides along.
TEST_F(InputDeviceNodeTest, ConvertsToTheCaptureFormat) {
  for (int32_t target : {48000, 16000}) {
    context_.audio_input_pipeline_context.capture_sample_rate = target;
    context_.audio_input_pipeline_context.capture_channels = 1;
    std::unique_ptr<NBRBuffer> buffer =
        Record(DeviceTestSine(44100, 441, 1, 440, 8000), 1, 44100);
    NBRAudioFrame* frame = DeviceTestFrameOf(buffer);
    ASSERT_NE(nullptr, frame);
    EXPECT_EQ(target, frame->sample_rate_hz());
    EXPECT_EQ(1u, frame->num_channels());
    EXPECT_EQ(static_cast<size_t>(target / 100), frame->samples_per_channel());
    uint64_t captured = 0;
    EXPECT_TRUE(buffer->find_side_data(NBRAudioInputDeviceNode::kCaptureTimeKey,
                                       &captured));
    EXPECT_GT(captured, 0u);
  }
  EXPECT_EQ(4, context_.capture_device_state.audio_layer);
}

// The external device (layer 15) sets the capture target to its own format.
TEST_F(InputDeviceNodeTest, ExternalLayerSetsTheCaptureTarget) {
  device_.record_layer = 15;
  context_.audio_input_pipeline_context.capture_sample_rate = 16000;
  std::unique_ptr<NBRBuffer> buffer =
      Record(DeviceTestSine(32000, 320, 2, 300, 6000), 2, 32000);
  EXPECT_EQ(32000, context_.audio_input_pipeline_context.capture_sample_rate);
  EXPECT_EQ(2, context_.audio_input_pipeline_context.capture_channels);
  ASSERT_NE(nullptr, DeviceTestFrameOf(buffer));
  EXPECT_EQ(32000, DeviceTestFrameOf(buffer)->sample_rate_hz());
  EXPECT_EQ(2u, DeviceTestFrameOf(buffer)->num_channels());
  EXPECT_EQ(32000, node_->stats().sample_rate);
  EXPECT_EQ(1, node_->stats().callbacks);
}

// A 4-channel block whose sound is on channel 1 becomes mono from channel 1
// once the filter has decided (the 16th loud block).
TEST_F(InputDeviceNodeTest, FourChannelCaptureTakesTheVoiceChannel) {
  context_.audio_input_pipeline_context.capture_sample_rate = 48000;
  context_.audio_input_pipeline_context.capture_channels = 2;
  std::vector<int16_t> block(480 * 4, 0);
  const std::vector<int16_t> voice = DeviceTestSine(48000, 480, 1, 500, 10000);
  for (size_t i = 0; i < 480; ++i) {
    block[i * 4 + 1] = voice[i];
    block[i * 4 + 2] = 7;
  }
  for (int i = 0; i < 16; ++i) {
    std::unique_ptr<NBRBuffer> buffer = Record(block, 4, 48000, i == 0);
    ASSERT_NE(nullptr, DeviceTestFrameOf(buffer));
    EXPECT_EQ(1u, DeviceTestFrameOf(buffer)->num_channels());
  }
  ASSERT_NE(nullptr, node_->channel_filter());
  EXPECT_TRUE(node_->channel_filter()->decided());
  EXPECT_EQ(1, node_->channel_filter()->selected_channel());
  std::unique_ptr<NBRBuffer> buffer = Record(block, 4, 48000);
  const int16_t* data = DeviceTestFrameOf(buffer)->data();
  // Same rate: the voice channel comes through.
  int16_t peak = 0;
  for (size_t i = 0; i < 480; ++i)
    peak = std::max<int16_t>(peak, static_cast<int16_t>(std::abs(data[i])));
  EXPECT_GT(peak, 9000);
}

// A stereo capture whose right channel is the inverted left one latches the
// phase detector: the down-mix keeps the left channel instead of silence.
TEST_F(InputDeviceNodeTest, AntiPhaseStereoDownmixKeepsTheLeftChannel) {
  context_.audio_input_pipeline_context.capture_sample_rate = 48000;
  context_.audio_input_pipeline_context.capture_channels = 1;
  std::vector<int16_t> block = DeviceTestSine(48000, 480, 2, 400, 9000);
  for (size_t i = 0; i < 480; ++i)
    block[2 * i + 1] = static_cast<int16_t>(-block[2 * i]);
  int16_t early_peak = 0;
  int16_t late_peak = 0;
  for (int i = 0; i < 31; ++i) {
    std::unique_ptr<NBRBuffer> buffer = Record(block, 2, 48000, i == 0);
    const int16_t* data = DeviceTestFrameOf(buffer)->data();
    int16_t peak = 0;
    for (size_t k = 0; k < 480; ++k)
      peak = std::max<int16_t>(peak, static_cast<int16_t>(std::abs(data[k])));
    if (i == 0)
      early_peak = peak;
    late_peak = peak;
  }
  EXPECT_LT(early_peak, 100);  // the mean of L and -L
  EXPECT_TRUE(node_->phase_detector().latched());
  EXPECT_GT(late_peak, 8000);
}

// Loopback: pushes of chunks per stream, mixed 10 ms per pull.
class LoopbackNodeTest : public ::testing::Test {
 protected:
  class ManualClock : public NbrClock {
   public:
    int64_t NowNs() override { return now; }
    int64_t now = 1000000000;
  };
  LoopbackNodeTest() : node_(nullptr, nullptr, &clock_) {
    NBRPort::link(node_.create_output_port({}), puller_.create_input_port({}));
    node_.set_state(kReady);
    node_.set_state(kPlaying);
    puller_.set_state(kReady);
    puller_.set_state(kPlaying);
  }
  int32_t Push(uint64_t stream,
               const std::vector<int16_t>& pcm,
               int32_t rate,
               int32_t channels,
               uint64_t order) {
    LoopbackAudioChunk chunk;
    chunk.samples = pcm.data();
    chunk.size = static_cast<int32_t>(pcm.size() * 2);
    chunk.sample_rate = rate;
    chunk.channels = channels;
    return node_.push(stream, chunk, order);
  }
  int32_t Pull(std::unique_ptr<NBRBuffer>* out, int32_t rate = 48000) {
    NBRAudioJitterBufferPullRequest request;
    request.sample_rate = rate;
    request.channel_num = 2;
    return puller_.first_input_port()->pull(*out, request);
  }

  ManualClock clock_;
  NBRAudioLoopbackInputDeviceNode node_;
  test::BufferSink puller_;
};

TEST_F(LoopbackNodeTest, OrderKeysOnlyGrow) {
  const std::vector<int16_t> pcm(480, 100);
  EXPECT_EQ(0, Push(1, pcm, 48000, 1, 5));
  EXPECT_EQ(1, Push(1, pcm, 48000, 1, 4));
  EXPECT_EQ(480u, node_.buffered_samples(1));
  EXPECT_EQ(0, Push(1, pcm, 48000, 1, 5));
  EXPECT_EQ(0, node_.remove(5));
  EXPECT_EQ(1, node_.remove(5));
  EXPECT_EQ(0, Push(1, pcm, 48000, 1, 3));
}

TEST_F(LoopbackNodeTest, NoStreamGivesNothing) {
  std::unique_ptr<NBRBuffer> out;
  EXPECT_EQ(1003, Pull(&out));
  EXPECT_EQ(nullptr, out);
}

// One stream 10 ms short holds the output for 6 pulls; at the 7th it is
// skipped and the other stream comes out alone.
TEST_F(LoopbackNodeTest, ShortStreamHoldsSixPullsThenIsSkipped) {
  const std::vector<int16_t> loud(480 * 10, 4000);
  const std::vector<int16_t> little(100, 1000);
  ASSERT_EQ(0, Push(1, loud, 48000, 1, 1));
  ASSERT_EQ(0, Push(2, little, 48000, 1, 2));
  std::unique_ptr<NBRBuffer> out;
  for (int i = 1; i <= 6; ++i) {
    EXPECT_EQ(1003, Pull(&out)) << i;
    EXPECT_EQ(i, node_.short_pulls(2));
  }
  ASSERT_EQ(0, Pull(&out));
  NBRAudioFrame* frame = DeviceTestFrameOf(out);
  ASSERT_NE(nullptr, frame);
  EXPECT_EQ(48000, frame->sample_rate_hz());
  EXPECT_EQ(1u, frame->num_channels());
  EXPECT_EQ(480u, frame->samples_per_channel());
  EXPECT_EQ(4000, frame->data()[100]);
  EXPECT_EQ(480u * 9, node_.buffered_samples(1));
  node_.reset_short_counts();
  EXPECT_EQ(0, node_.short_pulls(2));
}

// Two full streams are mixed; the first stereo chunk makes the output
// stereo for good.
TEST_F(LoopbackNodeTest, StreamsMixAndStereoSticks) {
  ASSERT_EQ(0, Push(1, std::vector<int16_t>(480, 1000), 48000, 1, 1));
  ASSERT_EQ(0, Push(2, std::vector<int16_t>(960, 2000), 48000, 2, 2));
  EXPECT_EQ(2, node_.output_channels());
  std::unique_ptr<NBRBuffer> out;
  ASSERT_EQ(0, Pull(&out));
  NBRAudioFrame* frame = DeviceTestFrameOf(out);
  ASSERT_NE(nullptr, frame);
  EXPECT_EQ(2u, frame->num_channels());
  EXPECT_EQ(480u, frame->samples_per_channel());
  EXPECT_EQ(3000, frame->data()[400]);
  EXPECT_EQ(3000, frame->data()[401]);
  ASSERT_EQ(0, Push(1, std::vector<int16_t>(480, 1000), 48000, 1, 3));
  EXPECT_EQ(2, node_.output_channels());
}

// Buffers beyond channels x 8192 samples are dropped at once; a stream that
// delivers at a fifth of its rate is flagged after 50 s.
TEST_F(LoopbackNodeTest, OverfullBufferIsDroppedAndRateIsChecked) {
  const std::vector<int16_t> pcm(4800, 1);
  for (int i = 0; i < 2; ++i)
    ASSERT_EQ(0, Push(1, pcm, 48000, 1, 1));
  EXPECT_EQ(9600u, node_.buffered_samples(1));
  ASSERT_EQ(0, Push(1, pcm, 48000, 1, 1));
  EXPECT_EQ(4800u, node_.buffered_samples(1));
  clock_.now += 50001LL * 1000000;
  EXPECT_EQ(2, Push(1, pcm, 48000, 1, 1));
  EXPECT_TRUE(node_.off_rate(1));
  node_.set_state(kNull);
  EXPECT_EQ(0u, node_.buffered_samples(1));
}

// Playout: the pulled 48 kHz stereo frame is converted to the device.
class SourceNode : public NBRNode {
 public:
  int32_t on_pull(NBROutputPort*,
                  std::unique_ptr<NBRBuffer>& out,
                  const NBRPullRequest& request) override {
    const auto* pull =
        dynamic_cast<const NBRAudioJitterBufferPullRequest*>(&request);
    if (!pull || !give)
      return 1003;
    requested_rate = pull->sample_rate;
    requested_channels = pull->channel_num;
    out = test::RawAudioBuffer(pcm, rate, channels);
    DeviceTestFrameOf(out)->set_source_time_ms(77);
    return 0;
  }
  bool give = true;
  std::vector<int16_t> pcm;
  int32_t rate = 48000;
  size_t channels = 2;
  int32_t requested_rate = 0;
  int32_t requested_channels = 0;
};

class CountingObserver : public AudioFrameObserver {
 public:
  void OnAudioFrame(int32_t k,
                    const int16_t*,
                    size_t,
                    int32_t,
                    size_t c,
                    const std::string&) override {
    kind = k;
    channels = c;
    ++calls;
  }
  int32_t kind = 0;
  size_t channels = 0;
  int calls = 0;
};

class OutputDeviceNodeTest : public ::testing::Test {
 protected:
  OutputDeviceNodeTest() : device_(&config_), node_(&device_) {
    NBRPort::link(source_.create_output_port({}), node_.create_input_port({}));
    source_.set_state(kReady);
    source_.set_state(kPlaying);
    node_.set_state(kReady);
    node_.set_state(kPlaying);
    node_.set_frame_observer(&observer_);
  }
  vexo::AudioDeviceParameters config_;
  RecordingDeviceModule device_;
  SourceNode source_;
  NBRAudioOutputDeviceNode node_;
  CountingObserver observer_;
};

TEST_F(OutputDeviceNodeTest, StereoFrameToAMonoDeviceAtAnotherRate) {
  EXPECT_EQ(&node_, device_.output);
  source_.pcm = DeviceTestSine(48000, 480, 2, 500, 10000);
  std::vector<int16_t> out(160, -1);
  size_t written = 0;
  int64_t a = 0;
  int64_t b = 0;
  ASSERT_EQ(0, node_.on_need_playout_data(160, 2, 1, 16000, out.data(), written,
                                          &a, &b, true));
  EXPECT_EQ(48000, source_.requested_rate);
  EXPECT_EQ(2, source_.requested_channels);
  EXPECT_EQ(160u, written);
  EXPECT_EQ(77, b);
  EXPECT_EQ(NBRAudioOutputDeviceNode::kObserverKind, observer_.kind);
  EXPECT_EQ(1u, observer_.channels);
  int16_t peak = 0;
  for (int16_t s : out)
    peak = std::max<int16_t>(peak, static_cast<int16_t>(std::abs(s)));
  EXPECT_GT(peak, 9000);
  EXPECT_TRUE(node_.stats().first_block);
}

TEST_F(OutputDeviceNodeTest, MonoFrameIsSpreadOverBothDeviceChannels) {
  source_.pcm = DeviceTestSine(48000, 480, 1, 500, 10000);
  source_.channels = 1;
  std::vector<int16_t> out(960, 0);
  size_t written = 0;
  ASSERT_EQ(0, node_.on_need_playout_data(480, 4, 2, 48000, out.data(), written,
                                          nullptr, nullptr, false));
  EXPECT_EQ(960u, written);
  for (size_t i = 0; i < 480; ++i)
    ASSERT_EQ(out[2 * i], out[2 * i + 1]) << i;
  EXPECT_EQ(source_.pcm[100], out[2 * 100]);
}

TEST_F(OutputDeviceNodeTest, NoFrameGivesSilenceAndMinusOne) {
  source_.give = false;
  std::vector<int16_t> out(960, 55);
  size_t written = 9;
  EXPECT_EQ(-1, node_.on_need_playout_data(480, 4, 2, 48000, out.data(),
                                           written, nullptr, nullptr, false));
  EXPECT_EQ(std::vector<int16_t>(960, 0), out);
  EXPECT_EQ(0u, written);
}

TEST(AudioNodeFactoriesTest, EveryKindIsRegisteredAndMakesItsNode) {
  NBRNodeFactoryRegistry registry;
  RegisterAudioNodeFactories(&registry);
  for (const std::string& name : AudioNodeFactoryNames())
    EXPECT_NE(nullptr, registry.find(name)) << name;
  AudioDeviceNodeParams params;
  for (const char* kind : {"audio_input_device", "audio_loopback_input_device",
                           "audio_output_device", "audio_encode"}) {
    EXPECT_NE(nullptr, registry.find(kind)->create(&params)) << kind;
  }
  uint32_t pipeline_id = 7;
  EXPECT_NE(nullptr, registry.find("audio_decode")->create(&pipeline_id));
  EXPECT_EQ(nullptr, registry.find("audio_decode")->create(nullptr));
  EXPECT_NE(nullptr,
            dynamic_cast<NBRAudioInputDeviceNode*>(
                registry.find("audio_input_device")->create(&params).get()));
}

}  // namespace
}  // namespace nbr
