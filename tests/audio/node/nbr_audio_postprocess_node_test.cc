// The post-process node: stream choice, comfort-noise switch, the render
// and refer outputs, the float-to-int16 rule, the volume stage and filters.
#include "audio/node/nbr_audio_postprocess_node.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "media_engine/framework/nbr_buffer.h"
#include "media_engine/pipelines/nbr_pipeline_node_settings.h"
#include "tests/audio/node/audio_node_test_support.h"
#include "voice/dsp/post_process_volume_stage.h"

namespace nbr {
namespace {

// A remote stream (or local source): constant frames in the pulled format.
class StreamSource : public NBRNode {
 public:
  explicit StreamSource(int16_t value) : value(value) {}
  int32_t on_pull(NBROutputPort*,
                  std::unique_ptr<NBRBuffer>& out,
                  const NBRPullRequest& request) override {
    const auto* pull =
        dynamic_cast<const NBRAudioJitterBufferPullRequest*>(&request);
    if (pull == nullptr || fail)
      return 1003;
    ++pulls;
    cng_seen = pull->cng_type;
    pull->muted = muted;
    const size_t channels = static_cast<size_t>(pull->channel_num);
    std::vector<int16_t> pcm(pull->sample_rate / 100 * channels, value);
    out = test::RawAudioBuffer(pcm, pull->sample_rate, channels);
    NBRAudioFrame* frame = NBRAudioFrameMemory::FrameOf(out->memory(0));
    frame->set_vad_activity(vad);
    frame->set_speech_type(speech_type);
    return 0;
  }
  int16_t value;
  bool fail = false;
  bool muted = false;
  int32_t vad = NBRAudioFrame::kVadActive;
  int32_t speech_type = NBRAudioFrame::kNormalSpeech;
  int32_t cng_seen = -1;
  int pulls = 0;
};

class RecordingFilter : public AudioFrameFilter {
 public:
  RecordingFilter(int32_t rate, int32_t channels)
      : rate_(rate), channels_(channels) {}
  int32_t sample_rate() const override { return rate_; }
  int32_t channels() const override { return channels_; }
  void process(AudioFilterFrame* frame) override {
    ++calls;
    last_rate = frame->sample_rate;
    last_channels = frame->channels;
    last_pipeline_id = frame->pipeline_id;
    last_timestamp = frame->timestamp;
    last_frame_ms = frame->frame_ms;
    if (frame->samples != nullptr)
      frame->samples[0] = 1234;  // in place
  }
  int calls = 0;
  int32_t last_rate = 0;
  int32_t last_channels = 0;
  int32_t last_pipeline_id = 0;
  uint32_t last_timestamp = 0;
  int32_t last_frame_ms = 0;

 private:
  int32_t rate_;
  int32_t channels_;
};

NBRPortParams IdParams(uint32_t id) {
  NBRPortParams params;
  params[0] = NbrMessageValue::FromUint32(id);
  return params;
}

NBRPortParams RoleParams(int32_t role) {
  NBRPortParams params;
  params[NBRAudioPostprocessNode::kRoleKey] = NbrMessageValue::FromInt32(role);
  return params;
}

class PostprocessNodeTest : public ::testing::Test {
 protected:
  PostprocessNodeTest()
      : pipeline_(nullptr, nullptr, nullptr, &description_, &context_) {
    context_.audio_output_pipeline_context.play_sample_rate = 16000;
    context_.audio_output_pipeline_context.play_channels = 1;
    context_.audio_output_pipeline_context.play_mix_count = 6;
    auto node = std::make_unique<NBRAudioPostprocessNode>();
    node_ = node.get();
    pipeline_.add_node(std::move(node));
    NBRPort::link(node_->create_output_port(RoleParams(0)),
                  render_.create_input_port({}));
    NBRPort::link(node_->create_output_port(RoleParams(1)),
                  refer_sink_.create_input_port({}));
    for (NBRNode* n :
         std::vector<NBRNode*>{&render_, &refer_sink_, &refer_puller_}) {
      n->set_state(kReady);
      n->set_state(kPlaying);
    }
  }
  StreamSource* AddStream(int16_t value, bool with_id, uint32_t id = 0) {
    sources_.push_back(std::make_unique<StreamSource>(value));
    StreamSource* source = sources_.back().get();
    NBRInputPort* in =
        node_->create_input_port(with_id ? IdParams(id) : NBRPortParams());
    EXPECT_NE(nullptr, in);
    NBRPort::link(source->create_output_port({}), in);
    source->set_state(kReady);
    source->set_state(kPlaying);
    return source;
  }
  void Play() {
    ASSERT_EQ(0, pipeline_.set_state(kReady));
    ASSERT_EQ(0, pipeline_.set_state(kPlaying));
  }
  int32_t PullRender(std::unique_ptr<NBRBuffer>* out) {
    NBRPullRequest request;
    return render_.first_input_port()->pull(*out, request);
  }
  static NBRAudioFrame* Frame(const std::unique_ptr<NBRBuffer>& buffer) {
    return buffer && !buffer->memories().empty()
               ? NBRAudioFrameMemory::FrameOf(buffer->memory(0))
               : nullptr;
  }

  AudioPipelineContext context_;
  NBRPipelineDescription description_{0, 0};
  test::ContextPipeline pipeline_;
  NBRAudioPostprocessNode* node_ = nullptr;
  test::BufferSink render_;
  test::BufferSink refer_sink_;
  test::BufferSink refer_puller_;
  std::vector<std::unique_ptr<StreamSource>> sources_;
};

TEST_F(PostprocessNodeTest, ResultCodesAndPortRules) {
  std::unique_ptr<NBRBuffer> out;
  EXPECT_EQ(1001, PullRender(&out));  // not playing
  Play();
  EXPECT_EQ(1003, PullRender(&out));  // no inputs
  AddStream(100, true, 7);
  EXPECT_EQ(nullptr, node_->create_input_port(IdParams(7)));
  EXPECT_EQ(nullptr, node_->create_output_port(RoleParams(0)));
  EXPECT_EQ(nullptr, node_->create_output_port(RoleParams(5)));
  EXPECT_EQ(1u, node_->input_port_count());
  std::unique_ptr<NBRBuffer> none;
  EXPECT_EQ(1004, node_->on_pull(nullptr, none, NBRPullRequest()));
  node_->release_input_port_by_pipeline_id(7);
  EXPECT_EQ(0u, node_->input_port_count());
  EXPECT_TRUE(node_->has_playback_processor());
  pipeline_.set_state(kNull);
  EXPECT_FALSE(node_->has_playback_processor());
}

// Eight streams with a mix count of 6: the two quietest are left out, a
// muted loud one goes behind the unmuted; the local input is always mixed.
TEST_F(PostprocessNodeTest, KeepsTheLoudestUnmutedStreams) {
  const int16_t values[8] = {100, 200, 300, 400, 500, 600, 700, 800};
  std::vector<StreamSource*> streams;
  for (int i = 0; i < 8; ++i)
    streams.push_back(AddStream(values[i], true, 10 + i));
  AddStream(5, false);
  Play();
  std::unique_ptr<NBRBuffer> out;
  ASSERT_EQ(0, PullRender(&out));
  NBRAudioFrame* frame = Frame(out);
  ASSERT_NE(nullptr, frame);
  EXPECT_EQ(16000, frame->sample_rate_hz());
  EXPECT_EQ(1u, frame->num_channels());
  EXPECT_EQ(160u, frame->samples_per_channel());
  EXPECT_EQ(300 + 400 + 500 + 600 + 700 + 800 + 5, frame->data()[50]);
  // A voice-passive stream sorts behind the voice-active ones.
  streams[7]->vad = NBRAudioFrame::kVadPassive;
  ASSERT_EQ(0, PullRender(&out));
  EXPECT_EQ(200 + 300 + 400 + 500 + 600 + 700 + 5, Frame(out)->data()[50]);
  for (StreamSource* s : streams)
    EXPECT_EQ(2, s->pulls);
}

// Two streams heard at once switch comfort noise to type 2 for good.
TEST_F(PostprocessNodeTest, TwoAudibleStreamsSwitchComfortNoiseForGood) {
  StreamSource* a = AddStream(1000, true, 1);
  StreamSource* b = AddStream(2000, true, 2);
  b->muted = true;
  Play();
  std::unique_ptr<NBRBuffer> out;
  ASSERT_EQ(0, PullRender(&out));
  EXPECT_EQ(0, node_->cng_type());
  b->muted = false;
  ASSERT_EQ(0, PullRender(&out));
  EXPECT_EQ(2, node_->cng_type());
  a->fail = true;  // one goes quiet again
  ASSERT_EQ(0, PullRender(&out));
  EXPECT_EQ(2, node_->cng_type());
  EXPECT_EQ(2, b->cng_seen);
  // A muted stream still contributes its frame.
  a->fail = false;
  a->muted = true;
  ASSERT_EQ(0, PullRender(&out));
  EXPECT_EQ(3000, Frame(out)->data()[10]);
}

// The render output carries the volume stage and the filters and is pushed
// on to the refer output; a pull through the refer port gets the plain mix.
TEST_F(PostprocessNodeTest, RenderAppliesVolumeAndFiltersReferIsPlain) {
  context_.audio_output_pipeline_context.playback_volume = 50;
  context_.audio_output_pipeline_context.play_gain = 100;
  AddStream(1000, true, 3);
  RecordingFilter mix(48000, 2);
  RecordingFilter stream(0, 0);
  node_->add_mix_filter(&mix);
  node_->add_mix_filter(&mix);  // a duplicate is ignored
  node_->add_stream_filter(&stream);
  Play();
  std::unique_ptr<NBRBuffer> out;
  ASSERT_EQ(0, PullRender(&out));
  EXPECT_EQ(1, mix.calls);
  EXPECT_EQ(48000, mix.last_rate);  // converted for the filter
  EXPECT_EQ(2, mix.last_channels);
  EXPECT_EQ(10, mix.last_frame_ms);
  EXPECT_EQ(1, stream.calls);
  EXPECT_EQ(3, stream.last_pipeline_id);
  NBRAudioFrame* frame = Frame(out);
  ASSERT_NE(nullptr, frame);
  EXPECT_EQ(48000, frame->sample_rate_hz());  // kept the filter's format
  EXPECT_EQ(500, frame->data()[200]);
  EXPECT_EQ(1u, refer_sink_.count());
  PostprocessNodeStats stats = node_->stats();
  EXPECT_EQ(50, stats.volume.volume_percent);
  EXPECT_FLOAT_EQ(50.0f, stats.volume.applied_volume);
  ASSERT_EQ(0, PullRender(&out));
  EXPECT_EQ(480u, mix.last_timestamp);  // the running sample counter

  // The refer port, pulled: int16 mix at full scale, no filters.
  std::unique_ptr<NBRBuffer> refer;
  NBROutputPort* refer_port = nullptr;
  for (auto& port : node_->output_ports()) {
    const NbrMessageValue* role =
        port->find_param(NBRAudioPostprocessNode::kRoleKey);
    if (role && role->AsInt32() == 1)
      refer_port = port.get();
  }
  ASSERT_NE(nullptr, refer_port);
  ASSERT_EQ(0, node_->on_pull(refer_port, refer, NBRPullRequest()));
  NBRAudioFrame* plain = Frame(refer);
  ASSERT_NE(nullptr, plain);
  EXPECT_EQ(16000, plain->sample_rate_hz());
  EXPECT_EQ(1000, plain->data()[100]);
  EXPECT_EQ(2, mix.calls);
  node_->remove_mix_filter(&mix);
  ASSERT_EQ(0, PullRender(&out));
  EXPECT_EQ(2, mix.calls);
}

TEST(PostProcessVolumeStageTest, VolumeAndStatistics) {
  PostProcessVolumeStage stage;
  ASSERT_EQ(0, stage.Init());
  std::vector<int16_t> pcm(160, 1001);
  NBRAudioFrame frame;
  ASSERT_TRUE(
      frame.UpdateData(pcm.data(), 320, NBRAudioFrame::kInt16, 16000, 1));
  stage.SetDrcEnable(true);
  ASSERT_EQ(0, stage.Process(&frame));
  EXPECT_EQ(1001, frame.data()[0]);
  EXPECT_FLOAT_EQ(100.0f, stage.GetStats()->applied_volume);
  EXPECT_TRUE(stage.GetStats()->drc_enable);
  EXPECT_EQ(16000, stage.GetStats()->sample_rate_hz);
  stage.SetVolume(200);
  ASSERT_EQ(0, stage.Process(&frame));
  EXPECT_EQ(2002, frame.data()[0]);
  EXPECT_EQ(200, stage.GetStats()->volume_percent);
}

}  // namespace
}  // namespace nbr
