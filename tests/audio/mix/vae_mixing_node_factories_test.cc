// The mixing nodes as the engine's pipelines build them: made by name from
// the registry and reading the context record their pipeline carries.
#include "audio/vae_mixing_node_factories.h"

#include <memory>
#include <string>
#include <vector>

#include "audio/nbr_audio_effect_node.h"
#include "audio/va_audio_input_mix_node.h"
#include "audio/va_audio_playback_mixer_node.h"
#include "audio/vae_audio_receive_observer_node.h"
#include "gtest/gtest.h"
#include "media_engine/framework/nbr_buffer.h"
#include "tests/audio/node/audio_node_test_support.h"

namespace nbr {
namespace {

std::unique_ptr<NBRBuffer> JoinBlock(int32_t rate,
                                     size_t channels,
                                     int16_t value) {
  auto memory = std::make_shared<NBRAudioFrameMemory>();
  const size_t spc = static_cast<size_t>(rate / 100);
  std::vector<int16_t> samples(spc * channels, value);
  memory->frame()->UpdateData(samples.data(), samples.size() * 2,
                              NBRAudioFrame::kInt16, rate, channels);
  auto buffer = std::make_unique<NBRBuffer>(kRawAudio);
  buffer->append_shared_memory(memory);
  return buffer;
}

// Keeps the formats and first samples of what reaches it.
class JoinSink : public NBRNode {
 public:
  int32_t on_push(NBRInputPort*, std::unique_ptr<NBRBuffer>& buffer) override {
    const NBRAudioFrame* frame =
        NBRAudioFrameMemory::FrameOf(buffer->memory(0));
    rates.push_back(frame->sample_rate_hz());
    channels.push_back(static_cast<int32_t>(frame->num_channels()));
    values.push_back(frame->data()[0]);
    buffer.reset();
    return 0;
  }
  std::vector<int32_t> rates;
  std::vector<int32_t> channels;
  std::vector<int16_t> values;
};

// Serves a constant 48 kHz stereo block per pull (value 0: nothing).
class JoinSource : public NBRNode {
 public:
  int32_t on_pull(NBROutputPort*,
                  std::unique_ptr<NBRBuffer>& out,
                  const NBRPullRequest&) override {
    if (value == 0)
      return 1003;
    out = JoinBlock(48000, 2, value);
    return 0;
  }
  int16_t value = 0;
};

void Play(const std::vector<NBRNode*>& nodes) {
  for (NBRNode* node : nodes) {
    node->set_state(kReady);
    node->set_state(kPlaying);
  }
}

class MixingNodeJoinTest : public ::testing::Test {
 protected:
  MixingNodeJoinTest()
      : global_(0),
        description_{1, 0},
        pipeline_(&registry_, &global_, &manager_, &description_, &context_) {
    RegisterAudioMixingNodeFactories(&registry_);
  }
  ~MixingNodeJoinTest() override {
    for (NBRNode* node : nodes_)
      node->set_state(kNull);
  }
  template <typename T>
  T* Make(const std::string& factory, void* argument = nullptr) {
    NBRNode* node = pipeline_.create_node(factory, factory, argument);
    if (node != nullptr)
      nodes_.push_back(node);
    return dynamic_cast<T*>(node);
  }

  vexo::VaeAudioContext context_;
  NBRGlobalContext global_;
  NBRMessageManager manager_;
  NBRNodeFactoryRegistry registry_;
  NBRPipelineDescription description_;
  test::ContextPipeline pipeline_;
  std::vector<NBRNode*> nodes_;
};

TEST_F(MixingNodeJoinTest, RegistryMakesEachNodeKindByName) {
  ASSERT_EQ(AudioMixingNodeFactoryNames().size(), 4u);
  for (const std::string& name : AudioMixingNodeFactoryNames()) {
    NBRNodeFactory* factory = registry_.find(name);
    ASSERT_NE(factory, nullptr) << name;
    NBRNode* node = pipeline_.create_node(name, name, nullptr);
    ASSERT_NE(node, nullptr) << name;
    EXPECT_EQ(node->owner_factory(), factory) << name;
    EXPECT_EQ(node->pipeline(), &pipeline_) << name;
  }
  EXPECT_NE(dynamic_cast<NBRAudioEffectNode*>(pipeline_.child(0)), nullptr);
  EXPECT_NE(dynamic_cast<VaeAudioInputMixNode*>(pipeline_.child(1)), nullptr);
  EXPECT_NE(dynamic_cast<VaeAudioPlaybackMixerNode*>(pipeline_.child(2)),
            nullptr);
  EXPECT_NE(dynamic_cast<VaeAudioReceiveObserverNode*>(pipeline_.child(3)),
            nullptr);
  RegisterAudioMixingNodeFactories(nullptr);  // nothing to fill: no effect
}

TEST_F(MixingNodeJoinTest, EffectNodeFollowsTheEffectTypeOfItsPipeline) {
  auto* node = Make<NBRAudioEffectNode>("audio_effect");
  ASSERT_NE(node, nullptr);
  JoinSink sink;
  ASSERT_TRUE(NBRNode::connect(node, {}, &sink, {}, 0));
  Play({node, &sink});
  NBRInputPort* in = node->create_input_port({});
  struct Case {
    int32_t type;
    int32_t out_rate;
    int32_t out_channels;
  } cases[] = {{2, 48000, 1}, {0, 16000, 2}, {101, 48000, 1}, {100, 16000, 2}};
  for (const Case& c : cases) {
    context_.audio_input_pipeline_context.effect_type = c.type;
    auto block = JoinBlock(16000, 2, 1000);
    ASSERT_EQ(node->on_push(in, block), 0) << c.type;
    EXPECT_EQ(node->effect().type(), c.type);
    EXPECT_EQ(sink.rates.back(), c.out_rate) << c.type;
    EXPECT_EQ(sink.channels.back(), c.out_channels) << c.type;
  }
  // Outside a pipeline there is no configuration: no effect.
  context_.audio_input_pipeline_context.effect_type = 2;
  NBRAudioEffectNode loose;
  JoinSink loose_sink;
  ASSERT_TRUE(NBRNode::connect(&loose, {}, &loose_sink, {}, 0));
  Play({&loose, &loose_sink});
  auto block = JoinBlock(16000, 2, 1000);
  ASSERT_EQ(loose.on_push(loose.create_input_port({}), block), 0);
  EXPECT_EQ(loose.effect().type(), 0);
  EXPECT_EQ(loose_sink.rates.back(), 16000);
}

TEST_F(MixingNodeJoinTest, InputMixReadsDevicesAndFormatsAndWritesStatus) {
  auto* node = Make<VaeAudioInputMixNode>("va_audio_input_mix");
  ASSERT_NE(node, nullptr);
  context_.input_stream_encode_configs[7].config.enc_sample_rate = 48000;
  context_.input_stream_encode_configs[7].config.enc_channel_num = 2;
  vexo::VaeMixingPipelineContext& mixing = context_.mixing;
  mixing.input_mix_status[7];
  mixing.recording_device_running = true;
  NBRInputPort* mic = node->create_input_port(
      {{kInputMixKindParam, NbrMessageValue::FromInt32(kInputMixMicrophone)}});
  NBRInputPort* far_end = node->create_input_port(
      {{kInputMixKindParam, NbrMessageValue::FromInt32(kInputMixFarEnd)}});
  JoinSink encoder7;
  JoinSink encoder8;
  for (auto stream :
       {std::make_pair(7, &encoder7), std::make_pair(8, &encoder8)}) {
    NBROutputPort* out = node->create_output_port(
        {{kInputMixStreamIdParam, NbrMessageValue::FromInt32(stream.first)}});
    ASSERT_NE(out, nullptr);
    NBRPort::link(out, stream.second->create_input_port({}));
  }
  Play({node, &encoder7, &encoder8});

  auto block = JoinBlock(16000, 1, 100);
  ASSERT_EQ(node->on_push(mic, block), 0);
  ASSERT_EQ(encoder7.rates.size(), 1u);
  // The cycle runs at stream 7's encode format; stream 8 (no record) gets
  // the same and no status is written for it.
  EXPECT_EQ(encoder7.rates[0], 48000);
  EXPECT_EQ(encoder7.channels[0], 2);
  ASSERT_EQ(encoder8.rates.size(), 1u);
  EXPECT_EQ(mixing.input_mix_status[7].out_sample_rate, 48000);
  EXPECT_EQ(mixing.input_mix_status[7].out_channels, 2);
  EXPECT_EQ(mixing.input_mix_status.count(8), 0u)
      << "the node writes into the records the engine made, never adds one";

  // Far-end audio starts a cycle only while no capture device runs.
  block = JoinBlock(48000, 2, 50);
  ASSERT_EQ(node->on_push(far_end, block), 0);
  EXPECT_EQ(encoder7.rates.size(), 1u);
  mixing.recording_device_running = false;
  context_.audio_input_pipeline_context.fake_device_running = true;
  block = JoinBlock(48000, 2, 50);
  ASSERT_EQ(node->on_push(far_end, block), 0);
  EXPECT_EQ(encoder7.rates.size(), 1u) << "the fake device counts as capture";
  context_.audio_input_pipeline_context.fake_device_running = false;
  block = JoinBlock(48000, 2, 50);
  ASSERT_EQ(node->on_push(far_end, block), 0);
  EXPECT_EQ(encoder7.rates.size(), 2u);
}

TEST_F(MixingNodeJoinTest, PlaybackMixerReadsRoutingAndWritesStatistics) {
  auto* mixer = Make<VaeAudioPlaybackMixerNode>("audio_playback_mix");
  ASSERT_NE(mixer, nullptr);
  JoinSource far_end;
  JoinSource file;
  JoinSink refer;
  JoinSink front;
  NBRPort::link(far_end.create_output_port({}),
                mixer->create_input_port({{kPlaybackMixInputKindParam,
                                           NbrMessageValue::FromInt32(0)}}));
  NBRPort::link(file.create_output_port({}),
                mixer->create_input_port({{kPlaybackMixInputKindParam,
                                           NbrMessageValue::FromInt32(2)}}));
  NBROutputPort* render = mixer->create_output_port(
      {{kPlaybackMixOutputKindParam, NbrMessageValue::FromInt32(0)}});
  NBRPort::link(mixer->create_output_port({{kPlaybackMixOutputKindParam,
                                            NbrMessageValue::FromInt32(1)}}),
                refer.create_input_port({}));
  NBRPort::link(mixer->create_output_port({{kPlaybackMixOutputKindParam,
                                            NbrMessageValue::FromInt32(3)}}),
                front.create_input_port({}));
  context_.audio_output_pipeline_context.ear_monitor_queue_size = 5;
  context_.audio_output_pipeline_context.headset_monitor_gain = 40;
  Play({&far_end, &file, &refer, &front, mixer});
  EXPECT_EQ(mixer->ear_monitor_queue_capacity(), 5u);

  far_end.value = 1000;
  file.value = 300;
  auto pull = [&] {
    std::unique_ptr<NBRBuffer> out;
    NBRPullRequest request;
    EXPECT_EQ(mixer->on_pull(render, out, request), 0);
    return out ? NBRAudioFrameMemory::FrameOf(out->memory(0))->data()[0] : -1;
  };
  // Unconfigured reference mode: music stays in the voice reference.
  EXPECT_EQ(pull(), 1300);
  EXPECT_EQ(refer.values.back(), 1300);
  EXPECT_TRUE(front.values.empty());
  context_.mixing.reference_mode = 1;
  EXPECT_EQ(pull(), 1300);
  EXPECT_EQ(refer.values.back(), 1000);
  ASSERT_EQ(front.values.size(), 1u);
  EXPECT_EQ(front.values.back(), 300);
  EXPECT_EQ(context_.mixing.playback_stats.headset_monitor_gain, 40);
}

TEST_F(MixingNodeJoinTest, ReceiveObserverAttachesItsStreamStatistics) {
  context_.output_stream_statistics[9];
  context_.codec.vad_indication = true;
  VaeReceiveObserverNodeArgs args;
  args.stream_id = 9;
  auto* node = Make<VaeAudioReceiveObserverNode>("audio_frame_observer", &args);
  ASSERT_NE(node, nullptr);
  JoinSource decoder;
  decoder.value = 8000;
  ASSERT_TRUE(NBRNode::connect(&decoder, {}, node, {}, 0));
  Play({&decoder, node});
  std::unique_ptr<NBRBuffer> out;
  NBRPullRequest request;
  ASSERT_EQ(node->on_pull(nullptr, out, request), 0);
  // The voice-activity switch is on: the record holds 0 or 1, not -1.
  EXPECT_NE(context_.output_stream_statistics[9].voice_activity, -1);
}

}  // namespace
}  // namespace nbr
