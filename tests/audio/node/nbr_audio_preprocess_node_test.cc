// The pre-process node: port roles, far-end routing, the configuration it
// hands the voice pre-processor, the capture-time adjustment, filters with
// their own format, the capture gain and the two outputs.
#include "audio/node/nbr_audio_preprocess_node.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "media_engine/framework/nbr_buffer.h"
#include "tests/audio/node/audio_node_test_support.h"
#include "tests/voice/no_speech_model.h"

namespace nbr {
namespace {

NBRPortParams Role(uint32_t key, int32_t role) {
  NBRPortParams params;
  params[key] = NbrMessageValue::FromInt32(role);
  return params;
}

class FormatFilter : public AudioFrameFilter {
 public:
  FormatFilter(int32_t rate, int32_t channels)
      : rate_(rate), channels_(channels) {}
  int32_t sample_rate() const override { return rate_; }
  int32_t channels() const override { return channels_; }
  void process(AudioFilterFrame* frame) override {
    ++calls;
    seen_rate = frame->sample_rate;
    seen_channels = frame->channels;
  }
  int calls = 0;
  int32_t seen_rate = 0;
  int32_t seen_channels = 0;

 private:
  int32_t rate_;
  int32_t channels_;
};

TEST(PreprocessDelayTest, AecAndAnsSettingsGiveTheCaptureDelay) {
  const struct {
    bool aec;
    int32_t aec_type;
    bool ans;
    int32_t ans_mode;
    int32_t delay;
  } cases[] = {
      {true, 6, true, 1, 42},  {true, 8, true, 3, 30},  {true, 3, true, 3, 52},
      {true, 2, true, 5, 4},   {false, 6, true, 1, 10}, {true, 9, false, 1, 0},
      {true, 12, true, 3, 30}, {false, 8, true, 3, 0},
  };
  for (const auto& c : cases) {
    AecConfig aec;
    aec.enable = c.aec;
    aec.type = c.aec_type;
    AnsConfig ans;
    ans.enable = c.ans;
    ans.mode = c.ans_mode;
    EXPECT_EQ(c.delay, NBRAudioPreprocessNode::ProcessingDelayMs(aec, ans))
        << c.aec_type << " " << c.ans_mode;
  }
}

class PreprocessNodeTest : public ::testing::Test {
 protected:
  PreprocessNodeTest()
      : pipeline_(nullptr, nullptr, nullptr, &description_, &context_) {
    auto node = std::make_unique<NBRAudioPreprocessNode>();
    node_ = node.get();
    pipeline_.add_node(std::move(node));
    capture_ = node_->create_input_port(
        Role(NBRAudioPreprocessNode::kInputRoleKey, 0));
    reference_ = node_->create_input_port(
        Role(NBRAudioPreprocessNode::kInputRoleKey, 1));
    music_ = node_->create_input_port(
        Role(NBRAudioPreprocessNode::kInputRoleKey, 3));
    NBRPort::link(node_->create_output_port(
                      Role(NBRAudioPreprocessNode::kOutputRoleKey, 1)),
                  mix_.create_input_port({}));
    NBRPort::link(node_->create_output_port(
                      Role(NBRAudioPreprocessNode::kOutputRoleKey, 0)),
                  monitor_.create_input_port({}));
    for (NBRNode* n : std::vector<NBRNode*>{&mix_, &monitor_}) {
      n->set_state(kReady);
      n->set_state(kPlaying);
    }
  }
  void Play() {
    ASSERT_EQ(0, pipeline_.set_state(kReady));
    ASSERT_EQ(0, pipeline_.set_state(kPlaying));
  }
  std::unique_ptr<NBRBuffer> Capture(int32_t rate,
                                     size_t channels,
                                     int16_t value,
                                     uint64_t capture_ns = 0) {
    std::vector<int16_t> pcm(rate / 100 * channels, value);
    std::unique_ptr<NBRBuffer> buffer =
        test::RawAudioBuffer(pcm, rate, channels);
    if (capture_ns != 0)
      buffer->set_side_data(NBRAudioPreprocessNode::kCaptureTimeKey,
                            capture_ns);
    return buffer;
  }
  static NBRAudioFrame* Frame(const std::unique_ptr<NBRBuffer>& buffer) {
    return buffer && !buffer->memories().empty()
               ? NBRAudioFrameMemory::FrameOf(buffer->memory(0))
               : nullptr;
  }

  AudioPipelineContext context_;
  NBRPipelineDescription description_{0, 0};
  test::ContextPipeline pipeline_;
  NBRAudioPreprocessNode* node_ = nullptr;
  NBRInputPort* capture_ = nullptr;
  NBRInputPort* reference_ = nullptr;
  NBRInputPort* music_ = nullptr;
  test::BufferSink mix_;
  test::BufferSink monitor_;
};

TEST_F(PreprocessNodeTest, PortRolesAndResultCodes) {
  EXPECT_EQ(nullptr, node_->create_input_port(
                         Role(NBRAudioPreprocessNode::kInputRoleKey, 0)));
  EXPECT_EQ(nullptr, node_->create_input_port(
                         Role(NBRAudioPreprocessNode::kInputRoleKey, 9)));
  EXPECT_EQ(nullptr, node_->create_output_port(
                         Role(NBRAudioPreprocessNode::kOutputRoleKey, 1)));
  std::unique_ptr<NBRBuffer> buffer = Capture(48000, 1, 100);
  EXPECT_EQ(1001, node_->on_push(capture_, buffer));  // not playing
  EXPECT_EQ(0u, mix_.count());
  Play();
  std::unique_ptr<NBRBuffer> encoded = NBRBuffer::Create(kEncodedAudio);
  EXPECT_EQ(1003, node_->on_push(capture_, encoded));
  std::unique_ptr<NBRBuffer> empty = NBRBuffer::Create(kRawAudio);
  EXPECT_EQ(1003, node_->on_push(capture_, empty));
  NBRInputPort stranger(nullptr, {});
  buffer = Capture(48000, 1, 100);
  EXPECT_EQ(1000, node_->on_push(&stranger, buffer));
  // Far ends: the reference feeds the main canceller; the music reference
  // is used only in scene 1, else it is taken without work.
  buffer = Capture(48000, 1, 100);
  EXPECT_EQ(0, node_->on_push(reference_, buffer));
  std::unique_ptr<NBRBuffer> no_frame = NBRBuffer::Create(kRawAudio);
  EXPECT_EQ(1003, node_->on_push(reference_, no_frame));
  context_.audio_input_pipeline_context.aec_scene = vexo::vae_set(2);
  buffer = Capture(48000, 1, 100);
  ASSERT_EQ(0, node_->on_push(capture_, buffer));
  EXPECT_EQ(2, node_->voice_preprocessor()->get_capture_scenario());
  no_frame = NBRBuffer::Create(kRawAudio);
  EXPECT_EQ(0, node_->on_push(music_, no_frame));
  EXPECT_EQ(0u, monitor_.count());
  EXPECT_EQ(1u, mix_.count());
}

// The settings present in the context reach the pre-processor; absent ones
// leave its records alone.
TEST_F(PreprocessNodeTest, ConfigurationReachesThePreProcessor) {
  Play();
  std::unique_ptr<NBRBuffer> buffer = Capture(48000, 1, 100);
  ASSERT_EQ(0, node_->on_push(capture_, buffer));
  VoicePreProcessor* prep = node_->voice_preprocessor();
  ASSERT_NE(nullptr, prep);
  // The pre-processor's own defaults until the context says otherwise.
  EXPECT_TRUE(prep->get_aec_config()->enable);
  EXPECT_EQ(2, prep->get_aec_config()->level);
  auto& in = context_.audio_input_pipeline_context;
  in.process_strategy = true;  // a real local capture: processing runs
  in.aec_sw = vexo::vae_set(true);
  in.aec_type = vexo::vae_set(6);
  in.aec_level = vexo::vae_set(3);
  in.aec_headset_level = vexo::vae_set(9);
  in.ans_sw = vexo::vae_set(true);
  in.ans_type = vexo::vae_set(1);
  in.agc_sw = vexo::vae_set(true);
  in.agc_digital_gain = vexo::vae_set(12);
  in.vad_indication = true;
  in.vocal_volume = 50;
  in.record_volume = 100;
  buffer = Capture(48000, 1, 1000, 5000000000ULL);
  ASSERT_EQ(0, node_->on_push(capture_, buffer));
  EXPECT_TRUE(prep->get_aec_config()->enable);
  EXPECT_EQ(6, prep->get_aec_config()->type);
  EXPECT_EQ(3, prep->get_aec_config()->level);  // the speaker level
  EXPECT_EQ(1, prep->get_ans_config()->mode);
  EXPECT_EQ(12, prep->get_agc_config()->digital_gain_db);
  EXPECT_TRUE(prep->get_vad_config()->prep_vad_enable);
  EXPECT_EQ(50, node_->capture_volume_percent());
  // AEC type 6 with ANS mode 1 moves the capture time back by 42 ms, and
  // the input-mix output carries the processed capture with the gain.
  std::vector<std::unique_ptr<NBRBuffer>> out = mix_.Take();
  ASSERT_EQ(2u, out.size());
  uint64_t captured = 0;
  ASSERT_TRUE(out.back()->find_side_data(
      NBRAudioPreprocessNode::kCaptureTimeKey, &captured));
  EXPECT_EQ(5000000000ULL - 42000000ULL, captured);
  // The modular chain runs: the canceller delays the capture by 352
  // samples, so the first processed frames start silent rather than with
  // the halved input (500).
  EXPECT_NE(500, Frame(out.back())->data()[10]);
  // A capture time of 30 ms is not moved.
  buffer = Capture(48000, 1, 1000, 30000000ULL);
  ASSERT_EQ(0, node_->on_push(capture_, buffer));
  out = mix_.Take();
  ASSERT_TRUE(out.back()->find_side_data(
      NBRAudioPreprocessNode::kCaptureTimeKey, &captured));
  EXPECT_EQ(30000000ULL, captured);
  // The level follows the meter's peak, published on every 11th frame.
  EXPECT_EQ(node_->stats().rms_level, 0);
  for (int i = 0; i < 9; ++i) {
    buffer = Capture(48000, 1, 1000, 30000000ULL);
    ASSERT_EQ(0, node_->on_push(capture_, buffer));
  }
  EXPECT_GT(node_->stats().rms_level, 0);
}

// The route inputs of the context reach the pre-processor: router text,
// headset flag, microphone selection, the noise model's path and the
// router-changed flag, which the node clears once processing ran.
TEST_F(PreprocessNodeTest, RouteInputsReachThePreProcessor) {
  Play();
  auto& in = context_.audio_input_pipeline_context;
  in.route_kind = "speakerphone";
  in.mic_select = 2;
  in.noise_model_path = vexo::vae_set(std::string("/models/ns.bin"));
  in.router_changed = true;
  context_.mixing.headset_on = true;
  std::unique_ptr<NBRBuffer> buffer = Capture(48000, 1, 100);
  ASSERT_EQ(0, node_->on_push(capture_, buffer));
  VoicePreProcessor* prep = node_->voice_preprocessor();
  EXPECT_EQ("speakerphone", prep->get_device_kind());
  EXPECT_TRUE(prep->get_mic_combine_enable());
  EXPECT_EQ(2, prep->get_mic_channel());
  EXPECT_TRUE(prep->get_path_config()->enable);
  EXPECT_EQ("/models/ns.bin", prep->get_path_config()->path);
  // Processing is off without a real local capture: the change waits.
  EXPECT_TRUE(in.router_changed.load());
  in.process_strategy = true;
  buffer = Capture(48000, 1, 100);
  ASSERT_EQ(0, node_->on_push(capture_, buffer));
  EXPECT_FALSE(in.router_changed.load());
}

// Processing (the far ends and the capture-time adjustment) needs both the
// voice-processing switch and a real local capture.
TEST_F(PreprocessNodeTest, ProcessingNeedsBothSwitches) {
  auto& in = context_.audio_input_pipeline_context;
  in.aec_sw = vexo::vae_set(true);
  in.aec_type = vexo::vae_set(6);
  in.ans_sw = vexo::vae_set(true);
  in.ans_type = vexo::vae_set(1);
  Play();
  struct Case {
    bool sw_apm;
    bool real_capture;
    uint64_t want;
  } cases[] = {
      {true, true, 5000000000ULL - 42000000ULL},
      {false, true, 5000000000ULL},
      {true, false, 5000000000ULL},
  };
  for (const Case& c : cases) {
    in.enable_sw_apm = c.sw_apm;
    in.process_strategy = c.real_capture;
    std::unique_ptr<NBRBuffer> buffer = Capture(48000, 1, 100, 5000000000ULL);
    ASSERT_EQ(0, node_->on_push(capture_, buffer));
    std::vector<std::unique_ptr<NBRBuffer>> out = mix_.Take();
    ASSERT_EQ(1u, out.size());
    uint64_t captured = 0;
    ASSERT_TRUE(out[0]->find_side_data(NBRAudioPreprocessNode::kCaptureTimeKey,
                                       &captured));
    EXPECT_EQ(c.want, captured) << c.sw_apm << " " << c.real_capture;
  }
}

// The screen-share switch makes the screen reference the main far end: a
// frame on the playout reference is then refused (1000), and the other way
// round.
TEST_F(PreprocessNodeTest, ScreenShareSwitchPicksTheFarEndPort) {
  NBRInputPort* screen =
      node_->create_input_port(Role(NBRAudioPreprocessNode::kInputRoleKey, 2));
  ASSERT_NE(nullptr, screen);
  Play();
  auto& in = context_.audio_input_pipeline_context;
  for (bool share : {false, true}) {
    in.screen_share_reference = share;
    std::unique_ptr<NBRBuffer> buffer = Capture(48000, 1, 100);
    EXPECT_EQ(share ? 1000 : 0, node_->on_push(reference_, buffer)) << share;
    buffer = Capture(48000, 1, 100);
    EXPECT_EQ(share ? 0 : 1000, node_->on_push(screen, buffer)) << share;
  }
}

// The ear monitor before processing runs with a headset, or with the
// context's ear-monitor-without-headset flag; otherwise it gets nothing.
TEST_F(PreprocessNodeTest, EarMonitorBeforeProcessingNeedsAHeadsetOrTheFlag) {
  node_->set_ear_monitor_enabled(true);
  Play();
  struct Case {
    bool headset;
    bool without_headset;
    size_t monitored;
  } cases[] = {{false, false, 0}, {true, false, 1}, {false, true, 1}};
  for (const Case& c : cases) {
    context_.mixing.headset_on = c.headset;
    context_.audio_input_pipeline_context.ear_monitor_without_headset =
        c.without_headset;
    std::unique_ptr<NBRBuffer> buffer = Capture(48000, 1, 100);
    ASSERT_EQ(0, node_->on_push(capture_, buffer));
    EXPECT_EQ(c.monitored, monitor_.Take().size())
        << c.headset << " " << c.without_headset;
  }
}

// A filter asking for 16000 Hz mono leaves a 48000 Hz stereo capture in
// that format for every later stage and the input-mix output; the
// hands-free ear monitor carries the fully processed frame.
TEST_F(PreprocessNodeTest, FilterFormatSticksAndEarMonitorGetsTheResult) {
  FormatFilter raw(16000, 1);
  FormatFilter processed(0, 0);
  node_->add_raw_filter(&raw);
  node_->add_processed_filter(&processed);
  node_->set_hf_ear_monitor_enabled(true);
  context_.audio_input_pipeline_context.record_volume = 200;
  Play();
  std::unique_ptr<NBRBuffer> buffer = Capture(48000, 2, 1000);
  ASSERT_EQ(0, node_->on_push(capture_, buffer));
  EXPECT_EQ(1, raw.calls);
  EXPECT_EQ(16000, raw.seen_rate);
  EXPECT_EQ(1, raw.seen_channels);
  EXPECT_EQ(1, processed.calls);
  EXPECT_EQ(16000, processed.seen_rate);
  std::vector<std::unique_ptr<NBRBuffer>> out = mix_.Take();
  ASSERT_EQ(1u, out.size());
  NBRAudioFrame* frame = Frame(out[0]);
  ASSERT_NE(nullptr, frame);
  EXPECT_EQ(16000, frame->sample_rate_hz());
  EXPECT_EQ(1u, frame->num_channels());
  EXPECT_EQ(2000, frame->data()[80]);  // record volume 200 %
  std::vector<std::unique_ptr<NBRBuffer>> monitored = monitor_.Take();
  ASSERT_EQ(1u, monitored.size());
  EXPECT_EQ(2000, Frame(monitored[0])->data()[80]);
  node_->remove_raw_filter(&raw);
  buffer = Capture(48000, 2, 1000);
  ASSERT_EQ(0, node_->on_push(capture_, buffer));
  EXPECT_EQ(1, raw.calls);
}

// A pitch shift runs the capture through the phase vocoder: a 400 Hz tone
// leaves an octave up, still in 10 ms frames, and a new rate rebuilds the
// modifier for frames of that rate.
TEST_F(PreprocessNodeTest, PitchShiftMovesTheCapturedTone) {
  auto& in = context_.audio_input_pipeline_context;
  in.vocal_pitch_shift = 12;
  Play();
  auto tone = [](int32_t rate, size_t first) {
    std::vector<int16_t> pcm(static_cast<size_t>(rate / 100));
    for (size_t i = 0; i < pcm.size(); ++i) {
      pcm[i] = static_cast<int16_t>(
          8000 * std::sin(2 * 3.14159265358979 * 400 * (first + i) / rate));
    }
    return test::RawAudioBuffer(pcm, rate, 1);
  };
  // Zero crossings of the last `frames` frames of the input-mix output.
  auto crossings = [this](size_t frames, size_t length) {
    std::vector<std::unique_ptr<NBRBuffer>> out = mix_.Take();
    EXPECT_GE(out.size(), frames);
    int count = 0;
    int16_t last = 0;
    for (size_t f = out.size() - frames; f < out.size(); ++f) {
      const NBRAudioFrame* frame = Frame(out[f]);
      EXPECT_EQ(frame->samples_per_channel(), length);
      for (size_t i = 0; i < frame->samples_per_channel(); ++i) {
        const int16_t v = frame->data()[i];
        count += (v >= 0) != (last >= 0);
        last = v;
      }
    }
    return count;
  };
  for (size_t f = 0; f < 60; ++f) {
    std::unique_ptr<NBRBuffer> buffer = tone(48000, f * 480);
    ASSERT_EQ(0, node_->on_push(capture_, buffer));
  }
  // 20 frames of 800 Hz: 320 crossings (160 without the shift).
  EXPECT_NEAR(crossings(20, 480), 320, 8);
  for (size_t f = 0; f < 60; ++f) {
    std::unique_ptr<NBRBuffer> buffer = tone(16000, f * 160);
    ASSERT_EQ(0, node_->on_push(capture_, buffer));
  }
  EXPECT_NEAR(crossings(20, 160), 320, 8);
}

// Without voice processing the analyser judges the level of the frames
// itself; with it, the activity follows the pre-processor's detector
// (undecided here, which resets it).
TEST_F(PreprocessNodeTest, VoiceIndicationFollowsTheDetectorWhileProcessing) {
  auto& in = context_.audio_input_pipeline_context;
  in.vad_indication = true;
  Play();
  struct Case {
    bool processing;
    int32_t indication;
  };
  for (const Case& c : {Case{false, 1}, Case{true, 0}}) {
    in.enable_sw_apm = c.processing;
    in.process_strategy = c.processing;
    for (int f = 0; f < 30; ++f) {
      std::unique_ptr<NBRBuffer> buffer = Capture(48000, 1, 10000);
      ASSERT_EQ(0, node_->on_push(capture_, buffer));
    }
    EXPECT_GT(node_->stats().rms_level, 200);
    EXPECT_EQ(c.indication, node_->stats().vad_indication) << c.processing;
  }
}

// The node's statistics carry the pre-processor's record, the gate's two
// ratios included: with a speech model that never hears speech the gate step
// closes the gate, and the shares it counts reach the node.
TEST_F(PreprocessNodeTest, StatisticsCarryTheGateRatios) {
  voice_model_test::NoSpeechModel model;
  ASSERT_TRUE(model.loaded());
  auto& in = context_.audio_input_pipeline_context;
  in.process_strategy = true;
  in.vad_enable = true;
  in.vad_enable_process = true;
  Play();
  for (int f = 0; f < 150; ++f) {
    std::unique_ptr<NBRBuffer> buffer =
        Capture(48000, 1, static_cast<int16_t>(f % 2 ? 3000 : -3000));
    ASSERT_EQ(0, node_->on_push(capture_, buffer));
  }
  const PreprocessNodeStats stats = node_->stats();
  ASSERT_TRUE(stats.has_prep_stats);
  EXPECT_TRUE(stats.prep.prep_vad_enable_process);
  EXPECT_GT(stats.prep.analysis_ratio_1, 0.25);
  EXPECT_LE(stats.prep.analysis_ratio_1, 1.0);
  EXPECT_GT(stats.prep.analysis_ratio_2, 0.0);
  const VoicePreProcessStats* prep = node_->voice_preprocessor()->get_stats();
  EXPECT_EQ(stats.prep.analysis_ratio_1, prep->analysis_ratio_1);
  EXPECT_EQ(stats.prep.analysis_ratio_2, prep->analysis_ratio_2);
}

// The vocal loudness normaliser processes the capture: a near full-scale
// capture is brought under the limiter's -1 dB threshold (a pass-through
// would keep 32000).
TEST_F(PreprocessNodeTest, LoudnessNormaliserLimitsTheCapture) {
  context_.audio_input_pipeline_context.loudnorm_enable = true;
  Play();
  for (int tick = 0; tick < 10; ++tick) {
    std::unique_ptr<NBRBuffer> buffer = Capture(48000, 1, 32000);
    ASSERT_EQ(0, node_->on_push(capture_, buffer));
  }
  std::vector<std::unique_ptr<NBRBuffer>> out = mix_.Take();
  ASSERT_FALSE(out.empty());
  NBRAudioFrame* frame = Frame(out.back());
  ASSERT_NE(nullptr, frame);
  const size_t n = frame->samples_per_channel() * frame->num_channels();
  EXPECT_NEAR(frame->data()[n - 1], 29204, 40);
  EXPECT_TRUE(node_->stats().loudnorm_enabled);
}

}  // namespace
}  // namespace nbr
