#include "audio/node/nbr_audio_file_node.h"

#include <gtest/gtest.h>

#include <list>
#include <memory>
#include <vector>

#include "media_engine/pipelines/nbr_pipeline_node_settings.h"
#include "tests/audio/node/audio_node_test_support.h"
#include "tests/media_engine/log_capture.h"

namespace nbr {
namespace {

// An aux manager with one playing stream: its mix is a constant signal and
// its publish pull one buffer.
class OneStreamAuxManager : public VaeAuxManager {
 public:
  int32_t mix_playout(NBRAudioFrame* frame) override {
    const size_t n = static_cast<size_t>(frame->sample_rate_hz() / 100);
    std::vector<int16_t> pcm(n * frame->num_channels(), 1000);
    frame->UpdateData(pcm.data(), pcm.size() * 2, NBRAudioFrame::kInt16,
                      frame->sample_rate_hz(), frame->num_channels());
    return 0;
  }
  int32_t pull_publish_buffers(NBRBufferBatch& list,
                               const NBRAudioPullRequest&) override {
    list.push_back(NBRBuffer::Create(kRawAudio));
    return 0;
  }
};

class FileNodeTest : public ::testing::Test {
 protected:
  FileNodeTest()
      : global_(0),
        description_{1, 0},
        pipeline_(&registry_, &global_, &manager_, &description_, &context_),
        node_(nullptr, &aux_) {
    node_.set_pipeline(&pipeline_);
    play_ = node_.create_output_port(Role(NBRAudioFileNode::kPlayRole));
    publish_ = node_.create_output_port(Role(NBRAudioFileNode::kPublishRole));
  }
  static NBRPortParams Role(int32_t role) {
    NBRPortParams p;
    p[NBRAudioFileNode::kRoleKey] = NbrMessageValue::FromInt32(role);
    return p;
  }
  static NBRAudioJitterBufferPullRequest Request(int32_t rate,
                                                 int32_t channels) {
    NBRAudioJitterBufferPullRequest r;
    r.sample_rate = rate;
    r.channel_num = channels;
    return r;
  }

  vexo::VaeAudioContext context_;
  NBRGlobalContext global_;
  NBRMessageManager manager_;
  NBRNodeFactoryRegistry registry_;
  NBRPipelineDescription description_;
  test::ContextPipeline pipeline_;
  OneStreamAuxManager aux_;
  NBRAudioFileNode node_;
  NBROutputPort* play_ = nullptr;
  NBROutputPort* publish_ = nullptr;
};

TEST_F(FileNodeTest, PortsByRole) {
  ASSERT_NE(play_, nullptr);
  ASSERT_NE(publish_, nullptr);
  EXPECT_EQ(node_.create_output_port(Role(NBRAudioFileNode::kPlayRole)),
            nullptr);
  EXPECT_EQ(node_.create_output_port(Role(7)), nullptr);
  EXPECT_EQ(node_.create_output_port({}), nullptr);
  NBRNode other;
  NBROutputPort* foreign = other.create_output_port({});
  test::LogCapture log;
  node_.remove_output_port(foreign);
  EXPECT_TRUE(log.Contains("release output port error"));
  node_.remove_output_port(play_);
  EXPECT_EQ(node_.play_port(), nullptr);
  EXPECT_NE(node_.create_output_port(Role(NBRAudioFileNode::kPlayRole)),
            nullptr);
}

TEST_F(FileNodeTest, PlayPullGivesTheMixInTheRequestedFormat) {
  std::unique_ptr<NBRBuffer> out;
  ASSERT_EQ(node_.on_pull(play_, out, Request(48000, 2)), 0);
  ASSERT_TRUE(out);
  const NBRAudioFrame* frame = NBRAudioFrameMemory::FrameOf(out->memory(0));
  EXPECT_EQ(frame->sample_rate_hz(), 48000);
  EXPECT_EQ(frame->num_channels(), 2u);
  EXPECT_EQ(frame->samples_per_channel(), 480u);
}

TEST_F(FileNodeTest, WrongPortsAndFormatsGive1003) {
  std::unique_ptr<NBRBuffer> out;
  EXPECT_EQ(node_.on_pull(nullptr, out, Request(48000, 2)), 1000);
  EXPECT_EQ(node_.on_pull(publish_, out, Request(48000, 2)), 1003);
  EXPECT_EQ(node_.on_pull(play_, out, Request(0, 2)), 1003);
  EXPECT_FALSE(out);
  NBRBufferBatch list;
  EXPECT_EQ(node_.on_pull_list(play_, list, Request(48000, 1)), 1003);
  EXPECT_EQ(node_.on_pull_list(publish_, list, Request(48000, 1)), 0);
  EXPECT_EQ(list.size(), 1u);
}

TEST_F(FileNodeTest, SettingsReachTheManagerOnlyWhenChanged) {
  std::unique_ptr<NBRBuffer> out;
  ASSERT_EQ(node_.on_pull(play_, out, Request(48000, 1)), 0);
  test::LogCapture log;
  context_.audio_input_pipeline_context.loudnorm.aux_min_gain = -7;
  context_.capture_device_state.audio_layer = 11;
  ASSERT_EQ(node_.on_pull(play_, out, Request(48000, 1)), 0);
  ASSERT_EQ(node_.on_pull(play_, out, Request(48000, 1)), 0);
  EXPECT_EQ(log.Count("audio file aux_loudnorm_enabled: "), 1);
  EXPECT_EQ(log.Count("audio file aux audio layer: 11"), 1);
  EXPECT_EQ(aux_.loudnorm_settings().aux_min_gain, -7);
  EXPECT_EQ(aux_.loudnorm_settings().aux_target_loudness, -20);
  EXPECT_EQ(aux_.audio_layer(), 11);
}

TEST(VaeAuxManagerTest, WithoutStreamsThePlayMixIsSilence) {
  NBRAudioFrame frame;
  ASSERT_TRUE(frame.set_sample_rate_hz(48000));
  ASSERT_TRUE(frame.set_num_channels(1));
  EXPECT_EQ(VaeAuxManager::instance()->mix_playout(&frame), 1003);
  EXPECT_TRUE(frame.muted());
  NBRBufferBatch list;
  NBRAudioPullRequest request;
  request.sample_rate = 48000;
  request.channels = 1;
  EXPECT_EQ(VaeAuxManager::instance()->pull_publish_buffers(list, request), 0);
  EXPECT_TRUE(list.empty());
}

TEST(NBRAudioBufferPoolTest, UnitsAreReusedAndBounded) {
  NBRAudioBufferPool pool(2);
  std::shared_ptr<NBRAudioFrameMemory> a = pool.Get();
  std::shared_ptr<NBRAudioFrameMemory> b = pool.Get();
  ASSERT_TRUE(a && b);
  EXPECT_FALSE(pool.Get()) << "capacity reached, both in use";
  NBRAudioFrameMemory* first = a.get();
  a.reset();
  EXPECT_EQ(pool.Get().get(), first) << "a released unit is handed out again";
  pool.Reserve(3);
  EXPECT_EQ(pool.created(), 5u);
}

}  // namespace
}  // namespace nbr
