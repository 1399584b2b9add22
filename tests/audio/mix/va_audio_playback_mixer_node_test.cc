#include "audio/va_audio_playback_mixer_node.h"

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "gtest/gtest.h"
#include "media_engine/framework/nbr_buffer.h"

namespace nbr {
namespace {

std::unique_ptr<NBRBuffer> PlaybackBlock(int32_t rate,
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

// Serves a constant block per pull (value 0: nothing).
class ConstantSource : public NBRNode {
 public:
  int32_t on_pull(NBROutputPort*,
                  std::unique_ptr<NBRBuffer>& out,
                  const NBRPullRequest& request) override {
    if (value == 0)
      return 1003;
    int32_t rate = 48000;
    int32_t channels = 2;
    if (auto* audio = dynamic_cast<const NBRAudioPullRequest*>(&request)) {
      rate = audio->sample_rate;
      channels = audio->channels;
    }
    out = PlaybackBlock(rate, static_cast<size_t>(channels), value);
    return 0;
  }
  int16_t value = 0;
};

class ReferenceSink : public NBRNode {
 public:
  int32_t on_push(NBRInputPort*, std::unique_ptr<NBRBuffer>& buffer) override {
    units.push_back(buffer->memories()[0]);
    buffer.reset();
    return 0;
  }
  int16_t last() const {
    return NBRAudioFrameMemory::FrameOf(units.back().get())->data()[0];
  }
  std::vector<std::shared_ptr<NBRMemory>> units;
};

class FakePlaybackContext : public VaePlaybackMixContext {
 public:
  VaePlaybackMixConfig config() override { return values; }
  VaePlaybackStats* playback_stats() override { return &stats; }
  VaePlaybackMixConfig values;
  VaePlaybackStats stats;
};

NBRPortParams Kind(uint32_t key, int32_t kind) {
  return {{key, NbrMessageValue::FromInt32(kind)}};
}

class PlaybackMixerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    mixer_.set_context_reader([this](NBRPipeline*) { return &context_; });
    NBRPort::link(
        far_end_.create_output_port({}),
        mixer_.create_input_port(Kind(kPlaybackMixInputKindParam, 0)));
    push_ = mixer_.create_input_port(Kind(kPlaybackMixInputKindParam, 1));
    NBRPort::link(
        file_.create_output_port({}),
        mixer_.create_input_port(Kind(kPlaybackMixInputKindParam, 2)));
    render_ = mixer_.create_output_port(Kind(kPlaybackMixOutputKindParam, 0));
    NBRPort::link(
        mixer_.create_output_port(Kind(kPlaybackMixOutputKindParam, 1)),
        refer_.create_input_port({}));
    NBRPort::link(
        mixer_.create_output_port(Kind(kPlaybackMixOutputKindParam, 3)),
        front_.create_input_port({}));
    for (NBRNode* n :
         std::vector<NBRNode*>{&far_end_, &file_, &refer_, &front_, &mixer_}) {
      n->set_state(kReady);
      n->set_state(kPlaying);
    }
  }
  int32_t PushEar(int16_t value) {
    auto block = PlaybackBlock(48000, 2, value);
    return mixer_.on_push(push_, block);
  }
  // The render output's first sample, or the result code negated.
  int32_t Render(std::shared_ptr<NBRMemory>* unit = nullptr) {
    std::unique_ptr<NBRBuffer> out;
    NBRPullRequest request;
    const int32_t result = mixer_.on_pull(render_, out, request);
    if (result != 0)
      return -result;
    if (unit != nullptr)
      *unit = out->memories()[0];
    return NBRAudioFrameMemory::FrameOf(out->memory(0))->data()[0];
  }

  FakePlaybackContext context_;
  VaeAudioPlaybackMixerNode mixer_;
  ConstantSource far_end_;
  ConstantSource file_;
  ReferenceSink refer_;
  ReferenceSink front_;
  NBRInputPort* push_ = nullptr;
  NBROutputPort* render_ = nullptr;
};

TEST_F(PlaybackMixerTest, OnlyFarEndRendersAndRefersTheSameUnit) {
  far_end_.value = 1000;
  std::shared_ptr<NBRMemory> unit;
  EXPECT_EQ(Render(&unit), 1000);
  ASSERT_EQ(refer_.units.size(), 1u);
  EXPECT_EQ(refer_.units[0], unit);
  EXPECT_TRUE(front_.units.empty());
  // Nothing at all: 1003.
  far_end_.value = 0;
  EXPECT_EQ(Render(), -1003);
}

TEST_F(PlaybackMixerTest, ReferenceModeSplitsMusicIntoTheFrontReference) {
  far_end_.value = 1000;
  file_.value = 300;
  context_.values.reference_mode = 1;
  EXPECT_EQ(Render(), 1300);
  EXPECT_EQ(refer_.last(), 1000);
  ASSERT_EQ(front_.units.size(), 1u);
  EXPECT_EQ(front_.last(), 300);

  context_.values.reference_mode = 0;
  EXPECT_EQ(Render(), 1300);
  EXPECT_EQ(refer_.last(), 1300);
  EXPECT_EQ(front_.units.size(), 1u);  // no new front reference
}

TEST_F(PlaybackMixerTest, EarMonitorFlagsAndGainTable) {
  struct Case {
    bool headset_on;
    bool route;
    int32_t gain;
    int32_t render;
    int32_t refer;
  } cases[] = {
      {false, false, 100, 1100, 1100}, {true, true, 100, 1100, 1000},
      {true, false, 100, 1200, 1100},  {false, true, 100, 1200, 1100},
      {false, false, 50, 1050, 1050},
  };
  far_end_.value = 1000;
  for (const Case& c : cases) {
    context_.values.headset_on = c.headset_on;
    context_.values.ear_monitor_route = c.route;
    context_.values.headset_monitor_gain = c.gain;
    ASSERT_EQ(PushEar(100), 0);
    EXPECT_EQ(Render(), c.render) << c.headset_on << c.route << c.gain;
    EXPECT_EQ(refer_.last(), c.refer) << c.headset_on << c.route << c.gain;
  }
  EXPECT_EQ(context_.stats.headset_monitor_gain, 50);
}

TEST_F(PlaybackMixerTest, MusicDucksUnderFarEndSpeech) {
  // Speech at -6 dBFS lies above the -20 dB side-chain threshold: after the
  // 0.1 s attack the music comes through at the -30 dB ducking gain.
  far_end_.value = 16384;
  file_.value = 10000;
  context_.values.music_ducking = true;
  int32_t first = Render();
  EXPECT_GT(first, 16384 + 9000);
  int32_t rendered = 0;
  for (int tick = 0; tick < 100; ++tick)
    rendered = Render();
  EXPECT_NEAR(rendered, 16384 + 316, 10);
  // A gain of -6 dB from the configuration, field by field.
  context_.values.aux_ducking[1] = -6.0f;
  for (int tick = 0; tick < 100; ++tick)
    rendered = Render();
  EXPECT_NEAR(rendered, 16384 + 5012, 10);
  // Without ducking the music passes unchanged.
  context_.values.music_ducking = false;
  EXPECT_EQ(Render(), 16384 + 10000);
}

TEST_F(PlaybackMixerTest, EarQueueSizeChangesWhenEmptyAndCountsOverflows) {
  ASSERT_EQ(PushEar(1), 0);
  context_.values.ear_monitor_queue_size = 0;  // counts as 1
  ASSERT_EQ(PushEar(1), 0);
  EXPECT_EQ(mixer_.ear_monitor_queue_capacity(), 2u);  // not empty: kept
  Render();
  far_end_.value = 1000;
  Render();  // empties the queue
  ASSERT_EQ(PushEar(1), 0);
  EXPECT_EQ(mixer_.ear_monitor_queue_capacity(), 1u);
  const int64_t before = VaeAudioPlaybackMixerNode::ear_monitor_overflows();
  for (int i = 0; i < 25; ++i)
    ASSERT_EQ(PushEar(1), 0);
  EXPECT_EQ(VaeAudioPlaybackMixerNode::ear_monitor_overflows() - before, 25);
}

TEST_F(PlaybackMixerTest, PushesAndPullsAreChecked) {
  auto block = PlaybackBlock(48000, 2, 1);
  EXPECT_EQ(mixer_.on_push(nullptr, block), 1004);
  NBRInputPort* pull_port = mixer_.input_ports()[0].get();
  EXPECT_EQ(mixer_.on_push(pull_port, block), 1000);
  auto empty = std::make_unique<NBRBuffer>(kRawAudio);
  EXPECT_EQ(mixer_.on_push(push_, empty), 1003);
  // A second port of a kind is refused.
  EXPECT_EQ(mixer_.create_input_port(Kind(kPlaybackMixInputKindParam, 1)),
            nullptr);
  EXPECT_EQ(mixer_.create_output_port(Kind(kPlaybackMixOutputKindParam, 0)),
            nullptr);
  std::unique_ptr<NBRBuffer> out;
  NBRPullRequest request;
  EXPECT_EQ(mixer_.on_pull(nullptr, out, request), 1004);
  EXPECT_EQ(mixer_.on_pull(mixer_.output_ports()[1].get(), out, request), 1000);
  mixer_.set_state(kNull);
  EXPECT_EQ(mixer_.on_pull(render_, out, request), 1001);
  EXPECT_EQ(PushEar(1), 1001);
}

// Ear-monitor pushes arrive on the capture thread, and replace the queue
// when its size changes, while the render thread pulls (run under TSan).
TEST_F(PlaybackMixerTest, ConcurrentPushesAndPulls) {
  far_end_.value = 1000;
  std::atomic<bool> stop{false};
  std::thread pusher([&] {
    while (!stop.load())
      PushEar(3);
  });
  for (int i = 0; i < 300; ++i)
    EXPECT_GE(Render(), 1000);
  stop.store(true);
  pusher.join();
}

}  // namespace
}  // namespace nbr
