#include "audio/node/nbr_audio_screen_input_node.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "tests/audio/codec/codec_test_signals.h"
#include "tests/audio/node/audio_node_test_support.h"
#include "tests/media_engine/log_capture.h"

namespace nbr {
namespace {

class ScreenObserver : public AudioFrameObserver {
 public:
  void OnAudioFrame(int32_t kind,
                    const int16_t*,
                    size_t,
                    int32_t,
                    size_t,
                    const std::string&) override {
    kinds.push_back(kind);
  }
  std::vector<int32_t> kinds;
};

// Frames pushed into a sink: rate, channels and peak of each.
struct SeenFrame {
  int32_t rate;
  size_t channels;
  int32_t peak;
};

std::vector<SeenFrame> Seen(test::BufferSink* sink) {
  std::vector<SeenFrame> out;
  for (auto& b : sink->Take()) {
    const NBRAudioFrame* f = NBRAudioFrameMemory::FrameOf(b->memory(0));
    int32_t peak = 0;
    for (size_t i = 0; i < f->samples_per_channel() * f->num_channels(); ++i)
      peak = std::max<int32_t>(peak, abs(f->data()[i]));
    out.push_back({f->sample_rate_hz(), f->num_channels(), peak});
  }
  return out;
}

class ScreenInputNodeTest : public ::testing::Test {
 protected:
  ScreenInputNodeTest()
      : global_(0),
        description_{2, 2},
        pipeline_(&registry_, &global_, &manager_, &description_, &context_) {}

  void Start(vexo::VexoAudioScreenDevice* device) {
    node_ = std::make_unique<NBRAudioScreenInputNode>(device);
    node_->set_pipeline(&pipeline_);
    node_->set_raw_observer(&observer_);
    NBRPort::link(node_->create_output_port(Role(0)),
                  send_.create_input_port({}));
    NBRPort::link(node_->create_output_port(Role(1)),
                  mix_.create_input_port({}));
    NBRPort::link(node_->create_output_port(Role(2)),
                  ref_.create_input_port({}));
    for (NBRNode* n :
         {static_cast<NBRNode*>(&send_), static_cast<NBRNode*>(&mix_),
          static_cast<NBRNode*>(&ref_)})
      ASSERT_EQ(n->set_state(kReady), 0);
    ASSERT_EQ(node_->set_state(kReady), 0);
    ASSERT_EQ(node_->set_state(kPlaying), 0);
  }
  static NBRPortParams Role(int32_t role) {
    NBRPortParams p;
    p[NBRAudioScreenInputNode::kRoleKey] = NbrMessageValue::FromInt32(role);
    return p;
  }
  int32_t Deliver(int rate, size_t channels, double amplitude = 8000) {
    const std::vector<int16_t> mono =
        codec_test::Tone(rate, 440, rate / 100, amplitude);
    std::vector<int16_t> pcm;
    for (int16_t v : mono) {
      for (size_t c = 0; c < channels; ++c)
        pcm.push_back(c < 2 ? v : 0);
    }
    uint32_t level = 0;
    return node_->RecordedDataIsAvailable(pcm.data(), mono.size(), 2 * channels,
                                          channels, static_cast<uint32_t>(rate),
                                          0, 0, 0, false, level, false);
  }

  vexo::VaeAudioContext context_;
  NBRGlobalContext global_;
  NBRMessageManager manager_;
  NBRNodeFactoryRegistry registry_;
  NBRPipelineDescription description_;
  test::ContextPipeline pipeline_;
  ScreenObserver observer_;
  test::BufferSink send_, mix_, ref_;
  std::unique_ptr<NBRAudioScreenInputNode> node_;
};

TEST_F(ScreenInputNodeTest, BlocksBecomeFramesAt16k32kOr48k) {
  vexo::VexoAudioScreenDeviceMac device;
  Start(&device);
  struct Case {
    int rate;
    size_t channels;
    int32_t out_rate;
    size_t out_channels;
  };
  const Case cases[] = {
      {44100, 2, 48000, 2}, {8000, 1, 16000, 1},  {48000, 6, 48000, 2},
      {32000, 1, 32000, 1}, {96000, 2, 48000, 2},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(Deliver(c.rate, c.channels), 0) << c.rate;
    for (test::BufferSink* sink : {&send_, &mix_, &ref_}) {
      std::vector<SeenFrame> seen = Seen(sink);
      ASSERT_EQ(seen.size(), 1u) << c.rate;
      EXPECT_EQ(seen[0].rate, c.out_rate) << c.rate;
      EXPECT_EQ(seen[0].channels, c.out_channels) << c.rate;
    }
  }
  EXPECT_EQ(observer_.kinds, std::vector<int32_t>(5, 12));
  EXPECT_EQ(context_.screen_audio_stats.frames.load(), 5u);
  // The energy follows the peak the meter publishes on every 11th frame.
  EXPECT_EQ(context_.screen_audio_stats.total_energy, 0.0);
  EXPECT_NEAR(context_.screen_audio_stats.total_duration, 0.05, 1e-4);
}

// The screen volume scales the input-mix output only; above 400 it is
// ignored.
TEST_F(ScreenInputNodeTest, ScreenVolumeAppliesToTheInputMixOutput) {
  vexo::VexoAudioScreenDeviceMac device;
  Start(&device);
  context_.audio_output_pipeline_context.screen_volume = 50;
  ASSERT_EQ(Deliver(48000, 1), 0);
  const int32_t ref_peak = Seen(&ref_)[0].peak;
  const int32_t mix_peak = Seen(&mix_)[0].peak;
  EXPECT_NEAR(mix_peak, ref_peak / 2, 2);
  EXPECT_FLOAT_EQ(context_.screen_audio_stats.gain, 0.5f);

  context_.audio_output_pipeline_context.screen_volume = 500;
  ASSERT_EQ(Deliver(48000, 1), 0);
  EXPECT_EQ(Seen(&mix_)[0].peak, Seen(&ref_)[0].peak);
}

TEST_F(ScreenInputNodeTest, ExternalSourceFeedsOnlyTheMixAndTheObserver) {
  vexo::VexoAudioScreenDeviceExternal device;
  Start(&device);
  EXPECT_TRUE(node_->is_external_source());
  ASSERT_EQ(Deliver(48000, 2), 0);
  EXPECT_EQ(send_.count(), 0u);
  EXPECT_EQ(ref_.count(), 0u);
  EXPECT_EQ(mix_.count(), 1u);
  EXPECT_EQ(observer_.kinds.size(), 1u);
}

TEST_F(ScreenInputNodeTest, RefusalsAndPorts) {
  vexo::VexoAudioScreenDeviceMac device;
  Start(&device);
  uint32_t level = 0;
  EXPECT_EQ(node_->RecordedDataIsAvailable(nullptr, 480, 2, 1, 48000, 0, 0, 0,
                                           false, level, false),
            1004);
  EXPECT_EQ(node_->create_output_port(Role(1)), nullptr);
  EXPECT_EQ(node_->create_output_port(Role(3)), nullptr);
  EXPECT_EQ(node_->create_output_port({}), nullptr);
  {
    test::LogCapture log;
    std::unique_ptr<NBRBuffer> encoded = NBRBuffer::Create(kEncodedAudio);
    EXPECT_EQ(node_->on_push(nullptr, encoded), 1003);
    EXPECT_TRUE(log.Contains("screen audio input ref buffer type error"));
  }
  std::unique_ptr<NBRBuffer> raw = NBRBuffer::Create(kRawAudio);
  EXPECT_EQ(node_->on_push(nullptr, raw), 1004);
  ASSERT_EQ(node_->set_state(kPaused), 0);
  EXPECT_EQ(Deliver(48000, 1), 1001);
  ASSERT_EQ(node_->set_state(kNull), 0);
  node_->remove_output_port(node_->input_mix_port());
  EXPECT_EQ(node_->input_mix_port(), nullptr);
}

}  // namespace
}  // namespace nbr
