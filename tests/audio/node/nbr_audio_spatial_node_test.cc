#include "audio/node/nbr_audio_spatial_node.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "media_engine/pipelines/nbr_pipeline_node_settings.h"
#include "tests/audio/codec/codec_test_signals.h"
#include "tests/audio/node/audio_node_test_support.h"
#include "tests/media_engine/log_capture.h"

namespace nbr {
namespace {

constexpr int32_t kSpatialKey = 4;

// Answers each pull with a 10 ms tone frame in the format it was asked for,
// written into the caller's frame, and keeps the requests.
class ToneSource : public NBRNode {
 public:
  int32_t on_pull(NBROutputPort*,
                  std::unique_ptr<NBRBuffer>& out,
                  const NBRPullRequest& request) override {
    const auto* pull =
        dynamic_cast<const NBRAudioJitterBufferPullRequest*>(&request);
    if (pull == nullptr)
      return 1004;
    rates.push_back(pull->sample_rate);
    channels.push_back(pull->channel_num);
    NBRAudioFrame* frame = NBRAudioFrameMemory::FrameOf(out->memory(0));
    const int n = pull->sample_rate / 100;
    std::vector<int16_t> mono =
        codec_test::Tone(pull->sample_rate, 500, n, 8000);
    std::vector<int16_t> pcm;
    for (int16_t v : mono) {
      for (int c = 0; c < pull->channel_num; ++c)
        pcm.push_back(v);
    }
    frame->UpdateData(pcm.data(), pcm.size() * 2, NBRAudioFrame::kInt16,
                      pull->sample_rate,
                      static_cast<size_t>(pull->channel_num));
    frame->set_speech_type(speech_type);
    return 0;
  }
  std::vector<int32_t> rates;
  std::vector<int32_t> channels;
  int32_t speech_type = 0;
};

class SpatialNodeTest : public ::testing::Test {
 protected:
  SpatialNodeTest()
      : global_(0),
        description_{9, 1},
        pipeline_(&registry_, &global_, &manager_, &description_, &context_),
        node_(kSpatialKey) {
    vexo::VaeSpatialSettings& s = context_.spatial_area.streams[kSpatialKey];
    s.direction[0] = 1.0f;
    s.direction[1] = 2.0f;
    s.direction[2] = 3.0f;
    s.fourth = 0.5f;
    context_.spatial_area.user_enable_spatializer = true;
    context_.spatial_area.is_spatial_render_media_mode = true;
    node_.set_pipeline(&pipeline_);
    NBRPort::link(source_.create_output_port({}), node_.create_input_port({}));
  }

  void Start() {
    ASSERT_EQ(source_.set_state(kReady), 0);
    ASSERT_EQ(node_.set_state(kReady), 0);
    ASSERT_EQ(node_.set_state(kPlaying), 0);
  }

  int32_t Pull(int32_t rate, int32_t channels) {
    out_ = NBRBuffer::Create(kRawAudio);
    out_->append_shared_memory(std::make_shared<NBRAudioFrameMemory>());
    NBRAudioJitterBufferPullRequest request;
    request.sample_rate = rate;
    request.channel_num = channels;
    return node_.on_pull(nullptr, out_, request);
  }
  const NBRAudioFrame& frame() const {
    return *NBRAudioFrameMemory::FrameOf(out_->memory(0));
  }
  // The energy of one channel of the stereo result.
  int64_t Energy(int channel) const {
    int64_t e = 0;
    const int16_t* d = frame().data();
    for (size_t i = 0; i < frame().samples_per_channel(); ++i)
      e += static_cast<int64_t>(d[2 * i + channel]) * d[2 * i + channel];
    return e;
  }

  vexo::VaeAudioContext context_;
  NBRGlobalContext global_;
  NBRMessageManager manager_;
  NBRNodeFactoryRegistry registry_;
  NBRPipelineDescription description_;
  test::ContextPipeline pipeline_;
  ToneSource source_;
  NBRAudioSpatialNode node_;
  std::unique_ptr<NBRBuffer> out_;
};

TEST_F(SpatialNodeTest, StereoRequestIsRenderedFrom48kMono) {
  Start();
  ASSERT_EQ(Pull(44100, 2), 0);
  EXPECT_EQ(source_.rates.back(), 48000);
  EXPECT_EQ(source_.channels.back(), 1);
  EXPECT_EQ(frame().sample_rate_hz(), 44100);
  EXPECT_EQ(frame().num_channels(), 2u);
  EXPECT_EQ(frame().samples_per_channel(), 441u);
  EXPECT_TRUE(node_.needs_conversion());
  ASSERT_NE(node_.spatializer(), nullptr);
  EXPECT_TRUE(node_.spatializer()->IsEnabled());
  EXPECT_FLOAT_EQ(node_.spatializer()->direction()[2], 3.0f);
  EXPECT_FLOAT_EQ(node_.spatializer()->directivity_angle(), 0.5f);
  EXPECT_GT(Energy(0), 0);
  EXPECT_GT(Energy(1), 0);
}

TEST_F(SpatialNodeTest, SourceOnTheRightIsLouderInTheRightEar) {
  context_.spatial_area.streams[kSpatialKey].direction[1] = 90.0f;
  Start();
  // 2 degrees a pull: 45 pulls to reach 90.
  for (int i = 0; i < 50; ++i)
    ASSERT_EQ(Pull(48000, 2), 0);
  EXPECT_FLOAT_EQ(node_.spatializer()->smoothed_azimuth(), 90.0f);
  EXPECT_EQ(frame().num_channels(), 2u);
  EXPECT_EQ(frame().samples_per_channel(), 480u);
  EXPECT_GT(Energy(1), 4 * Energy(0));
  // The limiter holds the peaks about 6 dB below full scale.
  for (size_t i = 0; i < 960; ++i)
    EXPECT_LE(abs(frame().data()[i]), 16500);
}

TEST_F(SpatialNodeTest, PassThroughCases) {
  Start();
  struct Case {
    const char* name;
    bool user_enable;
    int32_t rate, channels;
  };
  const Case cases[] = {
      {"mono request", true, 48000, 1},
      {"spatial off", false, 44100, 2},
  };
  for (const Case& c : cases) {
    context_.spatial_area.user_enable_spatializer = c.user_enable;
    ASSERT_EQ(Pull(c.rate, c.channels), 0) << c.name;
    EXPECT_EQ(source_.rates.back(), c.rate) << c.name;
    EXPECT_EQ(source_.channels.back(), c.channels) << c.name;
  }
  // Switched off after it existed: disabled, not destroyed.
  ASSERT_NE(node_.spatializer(), nullptr);
  EXPECT_FALSE(node_.spatializer()->IsEnabled());
}

TEST_F(SpatialNodeTest, ComfortNoiseFrameIsConvertedKeepingItsType) {
  Start();
  source_.speech_type = 2;
  ASSERT_EQ(Pull(16000, 2), 0);
  EXPECT_EQ(source_.rates.back(), 48000);
  EXPECT_EQ(frame().num_channels(), 2u);
  EXPECT_EQ(frame().sample_rate_hz(), 16000);
  EXPECT_EQ(frame().speech_type(), 2);
}

TEST_F(SpatialNodeTest, UnsupportedRateIsLoggedAndKept) {
  Start();
  test::LogCapture log;
  ASSERT_EQ(Pull(22050, 2), 0);
  EXPECT_TRUE(log.Contains("spatial node not support sample rate 22050"));
  EXPECT_EQ(source_.rates.back(), 22050);
  EXPECT_EQ(source_.channels.back(), 1);
  // The spatializer leaves a frame it cannot render as it came; the node
  // converts the mono frame to stereo.
  EXPECT_EQ(frame().num_channels(), 2u);
  EXPECT_EQ(frame().samples_per_channel(), 220u);
  for (size_t i = 0; i < 220; ++i)
    EXPECT_EQ(frame().data()[2 * i], frame().data()[2 * i + 1]);
  EXPECT_GT(Energy(0), 0);
}

TEST_F(SpatialNodeTest, MissingRecordLeavesAPassThrough) {
  context_.spatial_area.streams.clear();
  Start();
  test::LogCapture log;
  ASSERT_EQ(Pull(48000, 2), 0);
  EXPECT_TRUE(
      log.Contains("NBRAudioSpatialNode get global context address failed"));
  EXPECT_EQ(source_.channels.back(), 2);
  EXPECT_EQ(node_.spatializer(), nullptr);
}

TEST_F(SpatialNodeTest, StatesAndFactory) {
  test::LogCapture log;
  EXPECT_EQ(Pull(48000, 2), 1001);
  EXPECT_TRUE(log.Contains("spatial render Node state error"));
  Start();
  ASSERT_EQ(Pull(48000, 2), 0);
  ASSERT_NE(node_.spatializer(), nullptr);
  ASSERT_EQ(node_.set_state(kNull), 0);
  EXPECT_EQ(node_.spatializer(), nullptr);

  // Without a context the node cannot play.
  NBRAudioSpatialNode lonely(1);
  ASSERT_EQ(lonely.set_state(kReady), 0);
  EXPECT_EQ(lonely.set_state(kPlaying), 1);

  NBRAudioSpatialNodeFactory factory;
  EXPECT_EQ(factory.create(nullptr), nullptr);
  int32_t key = 6;
  std::unique_ptr<NBRNode> made = factory.create(&key);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(static_cast<NBRAudioSpatialNode*>(made.get())->stream_key(), 6);
}

}  // namespace
}  // namespace nbr
