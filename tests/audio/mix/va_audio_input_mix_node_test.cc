#include "audio/va_audio_input_mix_node.h"

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "media_engine/framework/nbr_buffer.h"

namespace nbr {
namespace {

class FakeInputMixContext : public VaeInputMixContext {
 public:
  bool recording_device_running() override { return recording; }
  bool fake_recording_device_running() override { return fake; }
  bool playout_device_running() override { return playout; }
  bool input_stream_format(int32_t id, int32_t* rate, int32_t* ch) override {
    auto it = formats.find(id);
    if (it == formats.end())
      return false;
    *rate = it->second.first;
    *ch = it->second.second;
    return true;
  }
  VaeInputMixStatus* stream_status(int32_t id) override { return &status[id]; }
  bool recording = true;
  bool fake = false;
  bool playout = true;
  std::map<int32_t, std::pair<int32_t, int32_t>> formats;
  std::map<int32_t, VaeInputMixStatus> status;
};

NbrMessageValue MixTextValue(const std::string& text) {
  return NbrMessageValue::FromObject(
      std::make_shared<NbrStringMessageObject>(text), text.size());
}

std::unique_ptr<NBRBuffer> MixBlock(int32_t rate,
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

// Collects what one stream's output port carries.
class EncoderDouble : public NBRNode {
 public:
  int32_t on_push(NBRInputPort*, std::unique_ptr<NBRBuffer>& buffer) override {
    NBRAudioFrame* frame = NBRAudioFrameMemory::FrameOf(buffer->memory(0));
    rates.push_back(frame->sample_rate_hz());
    values.push_back(frame->data()[0]);
    vad.push_back(frame->vad_activity());
    if (hold)
      held.push_back(std::move(buffer));
    buffer.reset();
    return 0;
  }
  // Keeps every block, as an encoder whose queue has not been drained yet.
  bool hold = false;
  std::vector<std::unique_ptr<NBRBuffer>> held;
  std::vector<int32_t> rates;
  std::vector<int16_t> values;
  std::vector<int32_t> vad;
};

// The audio file node's publish port: two buffers, for "stream_a" and for
// everyone.
class FileNodeDouble : public NBRNode {
 public:
  int32_t on_pull_batch(NBROutputPort*,
                        NBRBufferBatch& batch,
                        const NBRPullRequest& request) override {
    const auto& audio = static_cast<const NBRAudioPullRequest&>(request);
    if (!serve)
      return 1003;
    batch.push_back(MixBlock(audio.sample_rate, audio.channels, 100));
    audio.name_sets.push_back({"stream_a"});
    batch.push_back(MixBlock(audio.sample_rate, audio.channels, 10));
    audio.name_sets.push_back({});
    return 0;
  }
  bool serve = true;
};

class InputMixNodeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    node_.set_context_reader([this](NBRPipeline*) { return &context_; });
    for (int32_t kind : {1, 2, 8}) {
      inputs_[kind] = node_.create_input_port(
          {{kInputMixKindParam, NbrMessageValue::FromInt32(kind)}});
    }
    NBRInputPort* file_in = node_.create_input_port(
        {{kInputMixKindParam, NbrMessageValue::FromInt32(4)}});
    NBROutputPort* file_out = file_node_.create_output_port({});
    NBRPort::link(file_out, file_in);
  }
  NBROutputPort* AddStream(int32_t id, const std::string& name) {
    NBRPortParams params{
        {kInputMixStreamIdParam, NbrMessageValue::FromInt32(id)},
        {kInputMixStreamNameParam, MixTextValue(name)}};
    NBROutputPort* port = node_.create_output_port(params);
    if (port == nullptr)
      return nullptr;
    auto encoder = std::make_unique<EncoderDouble>();
    NBRInputPort* in = encoder->create_input_port({});
    NBRPort::link(port, in);
    encoders_[id] = std::move(encoder);
    return port;
  }
  void Play() {
    for (NBRNode* n : std::vector<NBRNode*>{&node_, &file_node_}) {
      n->set_state(kReady);
      n->set_state(kPlaying);
    }
    for (auto& e : encoders_) {
      e.second->set_state(kReady);
      e.second->set_state(kPlaying);
    }
  }
  int32_t Push(int32_t kind, std::unique_ptr<NBRBuffer> buffer) {
    return node_.on_push(inputs_[kind], buffer);
  }

  FakeInputMixContext context_;
  VaeAudioInputMixNode node_;
  FileNodeDouble file_node_;
  std::map<int32_t, NBRInputPort*> inputs_;
  std::map<int32_t, std::unique_ptr<EncoderDouble>> encoders_;
};

TEST_F(InputMixNodeTest, CycleFormatTable) {
  struct Case {
    std::vector<std::pair<int32_t, int32_t>> streams;  // rate, channels
    int32_t rate;
  } cases[] = {
      {{{16000, 1}, {48000, 1}}, 48000},
      {{{44100, 2}}, 48000},
      {{{8000, 1}}, 16000},
  };
  for (const Case& c : cases) {
    VaeAudioInputMixNode node;
    FakeInputMixContext context;
    node.set_context_reader([&](NBRPipeline*) { return &context; });
    NBRInputPort* mic = node.create_input_port(
        {{kInputMixKindParam, NbrMessageValue::FromInt32(1)}});
    for (size_t i = 0; i < c.streams.size(); ++i)
      context.formats[static_cast<int32_t>(i)] = c.streams[i];
    for (size_t i = 0; i < c.streams.size(); ++i) {
      ASSERT_NE(node.create_output_port(
                    {{kInputMixStreamIdParam,
                      NbrMessageValue::FromInt32(static_cast<int32_t>(i))},
                     {kInputMixStreamNameParam, MixTextValue("s")}}),
                nullptr);
    }
    auto block = MixBlock(48000, 1, 5);
    ASSERT_EQ(node.on_push(mic, block), 0);
    EXPECT_EQ(node.mix_sample_rate(), c.rate);
    for (size_t i = 0; i < c.streams.size(); ++i)
      EXPECT_EQ(context.status[static_cast<int32_t>(i)].out_sample_rate,
                c.rate);
  }
}

TEST_F(InputMixNodeTest, MasksAndNameSetsChooseTheSources) {
  AddStream(1, "stream_a");
  AddStream(2, "stream_b");
  Play();
  // Stream a: microphone and file; stream b: file only.
  node_.set_stream_mix_mask(1, kInputMixMicrophone | kInputMixFile);
  node_.set_stream_mix_mask(2, kInputMixFile);
  ASSERT_EQ(Push(1, MixBlock(16000, 1, 1000)), 0);
  ASSERT_EQ(encoders_[1]->values.size(), 1u);
  ASSERT_EQ(encoders_[2]->values.size(), 1u);
  EXPECT_EQ(encoders_[1]->values[0], 1000 + 100 + 10);
  EXPECT_EQ(encoders_[2]->values[0], 10);
  EXPECT_EQ(context_.status[1].mix_mask, kInputMixMicrophone | kInputMixFile);
  // The meter publishes its peak every 11th block.
  EXPECT_EQ(context_.status[1].out_peak, 0);
  for (int i = 0; i < 10; ++i)
    ASSERT_EQ(Push(1, MixBlock(16000, 1, 1000)), 0);
  EXPECT_EQ(context_.status[1].out_peak, 1110);
  EXPECT_EQ(context_.status[1].out_sample_rate, 16000);
  EXPECT_EQ(context_.status[1].out_channels, 1);
}

TEST_F(InputMixNodeTest, SmartMixGoesThroughTheMultiSourceMixer) {
  AddStream(1, "stream_a");
  Play();
  node_.set_stream_mix_mask(1, kInputMixMicrophone);
  node_.set_stream_smartmix(1, true);
  for (int i = 0; i < 5; ++i)
    ASSERT_EQ(Push(1, MixBlock(16000, 1, 1000)), 0);
  ASSERT_EQ(encoders_[1]->values.size(), 5u);
  // Not the plain sum: the mixer's limiter looks 10 ms ahead, so the first
  // block is silence, and with normalisation off the level then passes.
  EXPECT_EQ(encoders_[1]->values[0], 0);
  EXPECT_NEAR(encoders_[1]->values[4], 1000, 10);
  EXPECT_EQ(context_.status[1].out_channels, 1);
  EXPECT_EQ(encoders_[1]->rates[4], 16000);
}

// A burst of blocks while the encoder still holds every earlier one (more
// than the stream's frame pool has): none is dropped, each keeps its own
// samples.
TEST_F(InputMixNodeTest, BurstBeyondTheFramePoolLosesNoBlock) {
  file_node_.serve = false;
  AddStream(1, "stream_a");
  encoders_[1]->hold = true;
  Play();
  node_.set_stream_mix_mask(1, kInputMixMicrophone);
  for (int16_t i = 1; i <= 40; ++i)
    ASSERT_EQ(Push(1, MixBlock(16000, 1, i)), 0);
  ASSERT_EQ(encoders_[1]->held.size(), 40u);
  for (int16_t i = 1; i <= 40; ++i) {
    NBRAudioFrame* frame =
        NBRAudioFrameMemory::FrameOf(encoders_[1]->held[i - 1]->memory(0));
    EXPECT_EQ(frame->data()[0], i);
    EXPECT_EQ(frame->data()[159], i);
  }
}

TEST_F(InputMixNodeTest, FarEndQueueKeepsTheNewestEightAndMasksApply) {
  AddStream(1, "s");
  Play();
  file_node_.serve = false;
  node_.set_stream_mix_mask(1, kInputMixMicrophone | kInputMixFarEnd);
  // Capture runs: far-end pushes only queue.
  for (int16_t v = 1; v <= 9; ++v)
    ASSERT_EQ(Push(2, MixBlock(16000, 1, v)), 0);
  EXPECT_TRUE(encoders_[1]->values.empty());
  for (int i = 0; i < 9; ++i)
    ASSERT_EQ(Push(1, MixBlock(16000, 1, 0)), 0);
  ASSERT_EQ(encoders_[1]->values.size(), 9u);
  EXPECT_EQ(encoders_[1]->values[0], 2);  // the first was dropped
  EXPECT_EQ(encoders_[1]->values[7], 9);
  EXPECT_EQ(encoders_[1]->values[8], 0);  // queue empty

  // Without capture a far-end push starts a cycle; a stream that takes only
  // the microphone gets nothing from it.
  node_.set_stream_mix_mask(1, kInputMixMicrophone);
  context_.recording = false;
  ASSERT_EQ(Push(2, MixBlock(16000, 1, 5)), 0);
  EXPECT_EQ(encoders_[1]->values.size(), 9u);
}

TEST_F(InputMixNodeTest, FakeRecordingMarksBlocksWithoutFileAudioPassive) {
  AddStream(1, "stream_a");
  Play();
  context_.fake = true;
  node_.set_stream_mix_mask(1, kInputMixMicrophone);
  ASSERT_EQ(Push(1, MixBlock(16000, 1, 1)), 0);
  node_.set_stream_mix_mask(1, kInputMixMicrophone | kInputMixFile);
  ASSERT_EQ(Push(1, MixBlock(16000, 1, 1)), 0);
  ASSERT_EQ(encoders_[1]->vad.size(), 2u);
  EXPECT_EQ(encoders_[1]->vad[0], NBRAudioFrame::kVadPassive);
  EXPECT_EQ(encoders_[1]->vad[1], NBRAudioFrame::kVadActive);
}

TEST_F(InputMixNodeTest, PortsAndPushesAreChecked) {
  // A second port of a kind, or of a stream id, is refused.
  EXPECT_EQ(node_.create_input_port(
                {{kInputMixKindParam, NbrMessageValue::FromInt32(1)}}),
            nullptr);
  EXPECT_EQ(node_.create_input_port(
                {{kInputMixKindParam, NbrMessageValue::FromInt32(4)}}),
            nullptr);
  // No output unit yet.
  EXPECT_EQ(Push(1, MixBlock(16000, 1, 1)), 1001);
  ASSERT_NE(AddStream(1, "a"), nullptr);
  EXPECT_EQ(AddStream(1, "again"), nullptr);
  std::unique_ptr<NBRBuffer> none;
  EXPECT_EQ(node_.on_push(nullptr, none), 1002);
  std::unique_ptr<NBRBuffer> empty = std::make_unique<NBRBuffer>(kRawAudio);
  EXPECT_EQ(node_.on_push(inputs_[1], empty), 1003);
  // An input of another kind is not supported.
  NBRInputPort* odd = node_.create_input_port(
      {{kInputMixKindParam, NbrMessageValue::FromInt32(16)}});
  ASSERT_NE(odd, nullptr);
  auto block = MixBlock(16000, 1, 1);
  EXPECT_EQ(node_.on_push(odd, block), 1000);
  // Releasing the stream's port removes its unit.
  node_.release_output_port_by_pipeline_id(1);
  EXPECT_EQ(Push(1, MixBlock(16000, 1, 1)), 1001);
}

TEST(AudioFrameQueueTest, OverflowModes) {
  struct Case {
    int32_t mode;
    size_t size;
    int16_t first;
  } cases[] = {{0, 5, 1}, {1, 3, 3}, {2, 3, 1}};
  for (const Case& c : cases) {
    AudioFrameQueue queue(3, c.mode);
    for (int16_t v = 1; v <= 5; ++v) {
      auto unit = std::make_shared<NBRAudioFrameMemory>();
      unit->frame()->set_timestamp(static_cast<uint32_t>(v));
      queue.push(unit);
    }
    EXPECT_EQ(queue.size(), c.size) << c.mode;
    EXPECT_EQ(queue.pop()->frame()->timestamp(), static_cast<uint32_t>(c.first))
        << c.mode;
  }
  AudioFrameQueue empty(1, 1);
  EXPECT_EQ(empty.pop(), nullptr);
}

}  // namespace
}  // namespace nbr
