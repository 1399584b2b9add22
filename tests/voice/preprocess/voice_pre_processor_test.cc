#include "voice/preprocess/voice_pre_processor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <thread>
#include <vector>

#include "tests/voice/no_speech_model.h"
#include "tests/voice/voice_log_capture.h"
#include "voice/aec/aecx/audio_processor.h"
#include "voice/aec/live/va_aeclive_impl.h"
#include "voice/agc/gain_control_impl.h"
#include "voice/ns/rnnoise_suppression_impl.h"

namespace nbr {
namespace {

using voice_log_test::VoiceLogCapture;

NBRAudioFrame PrepTestFrame(int32_t rate,
                            size_t channels,
                            size_t samples,
                            int16_t value = 0) {
  NBRAudioFrame frame(7680 * sizeof(int16_t), NBRAudioFrame::kInt16);
  frame.set_sample_rate_hz(rate);
  frame.set_num_channels(channels);
  frame.set_samples_per_channel(samples);
  int16_t* data = frame.mutable_data();
  for (size_t i = 0; i < samples * channels; ++i)
    data[i] = value;
  return frame;
}

TEST(VoicePreProcessorTest, RecordDefaults) {
  VXDefaultPreProcessImpl prep;
  EXPECT_FALSE(prep.get_front_aec_config()->enable);
  EXPECT_EQ(prep.get_front_aec_config()->bgm_level, 1);
  EXPECT_TRUE(prep.get_aec_config()->enable);
  EXPECT_EQ(prep.get_aec_config()->type, 3);
  EXPECT_EQ(prep.get_aec_config()->bgm_level, 2);
  EXPECT_EQ(prep.get_aec_config()->render_reset_threshold, 5);
  EXPECT_TRUE(prep.get_ans_config()->enable);
  EXPECT_EQ(prep.get_ans_config()->level, 2);
  EXPECT_EQ(prep.get_agc_config()->target_gain_db, -6);
  EXPECT_EQ(prep.get_agc_config()->digital_gain_db, 9);
  EXPECT_FALSE(prep.get_vad_config()->prep_vad_enable);
  EXPECT_EQ(prep.get_peltra_ns_config()->prep_peltra_wait_time, 60);
  EXPECT_EQ(prep.get_mic_channel(), -1);
  EXPECT_EQ(prep.get_capture_scenario(), 0);
  EXPECT_EQ(prep.get_vad_activity(), -1);
}

TEST(VoicePreProcessorTest, StreamDelayIsClamped) {
  const struct {
    int32_t delay;
    int32_t stored;
    int32_t result;
  } kCases[] = {{600, 500, 10001},
                {-5, 0, 10001},
                {120, 120, 0},
                {500, 500, 0},
                {0, 0, 0}};
  VXDefaultPreProcessImpl prep;
  for (const auto& c : kCases) {
    EXPECT_EQ(prep.set_stream_delay_ms(c.delay), c.result) << c.delay;
    EXPECT_EQ(prep.stream_delay_ms(), c.stored) << c.delay;
    EXPECT_TRUE(prep.stream_delay_set());
  }
}

TEST(VoicePreProcessorTest, StreamUpdateTable) {
  const struct {
    int32_t rate;
    int32_t proc_rate;
    int32_t far_rate;
    int32_t split_rate;
  } kCases[] = {{44100, 48000, 48000, 16000},
                {8000, 16000, 16000, 16000},
                {16000, 16000, 16000, 16000},
                {32000, 32000, 32000, 16000},
                {48000, 48000, 48000, 16000}};
  for (const auto& c : kCases) {
    VXDefaultPreProcessImpl prep;
    ASSERT_EQ(prep.prep_initialize(), 0);
    NBRAudioFrame frame = PrepTestFrame(c.rate, 1, c.rate / 100, 100);
    EXPECT_EQ(prep.prep_process_capture_frame(&frame), 0) << c.rate;
    EXPECT_EQ(prep.capture_format().rate, c.rate);
    EXPECT_EQ(prep.capture_format().frames, c.rate / 100);
    EXPECT_EQ(prep.capture_proc_format().rate, c.proc_rate) << c.rate;
    EXPECT_EQ(prep.capture_proc_format().frames, c.proc_rate / 100);
    EXPECT_EQ(prep.far_proc_format_a().rate, c.far_rate);
    EXPECT_EQ(prep.far_proc_format_b().rate, c.far_rate);
    EXPECT_EQ(prep.far_proc_format_b().channels, 1);
    EXPECT_EQ(prep.split_rate(), c.split_rate);
    ASSERT_NE(prep.aecx_for_testing(), nullptr);
    EXPECT_EQ(prep.aecx_for_testing()->rate(), c.proc_rate);
  }
}

TEST(VoicePreProcessorTest, RefusedCaptureRateLogsOncePerFiveHundred) {
  VoiceLogCapture log;
  VXDefaultPreProcessImpl prep;
  prep.prep_initialize();
  NBRAudioFrame frame = PrepTestFrame(22050, 1, 220, 1234);
  for (int i = 0; i < 500; ++i)
    ASSERT_EQ(prep.prep_process_capture_frame(&frame), 10001);
  EXPECT_EQ(log.Count(3, "capture::not supported sample rate 22050"), 1u);
  EXPECT_EQ(frame.data()[5], 1234);  // left as it was
  ASSERT_EQ(prep.prep_process_capture_frame(&frame), 10001);
  EXPECT_EQ(log.Count(3, "capture::not supported sample rate 22050"), 2u);
  EXPECT_EQ(prep.prep_process_capture_frame(nullptr), 10001);
}

TEST(VoicePreProcessorTest, RefusedRenderRateLogsOncePerThousand) {
  VoiceLogCapture log;
  VXDefaultPreProcessImpl prep;
  prep.prep_initialize();
  const int32_t scenario = 1;
  prep.set_capture_scenario(scenario);
  NBRAudioFrame frame = PrepTestFrame(22050, 1, 220);
  for (int i = 0; i < 999; ++i) {
    ASSERT_EQ(prep.prep_process_render_frame(&frame), 10001);
    ASSERT_EQ(prep.prep_process_front_render_frame(&frame), 10001);
  }
  EXPECT_EQ(log.Count(3, "render::not supported sample rate"), 0u);
  prep.prep_process_render_frame(&frame);
  prep.prep_process_front_render_frame(&frame);
  EXPECT_EQ(log.Count(3, ",render::not supported sample rate"), 1u);
  EXPECT_EQ(log.Count(3, "front_render::not supported sample rate"), 1u);
}

TEST(VoicePreProcessorTest, RenderEntriesByScenarioAndLength) {
  VXDefaultPreProcessImpl prep;
  prep.prep_initialize();
  NBRAudioFrame frame = PrepTestFrame(16000, 1, 160, 100);
  // Front render outside scenarios 1 and 2.
  EXPECT_EQ(prep.prep_process_front_render_frame(&frame), 10001);
  const int32_t scenario = 1;
  prep.set_capture_scenario(scenario);
  EXPECT_EQ(prep.prep_process_front_render_frame(&frame), 0);
  EXPECT_TRUE(prep.far_a_seen());
  EXPECT_EQ(prep.far_queue_size_a(), 1u);
  // A 48 kHz frame of 441 samples: the stream follows the rate, the length
  // is refused.
  NBRAudioFrame odd = PrepTestFrame(48000, 1, 441);
  EXPECT_EQ(prep.prep_process_render_frame(&odd), 10000);
  EXPECT_FALSE(prep.far_b_seen());
  NBRAudioFrame none(7680 * sizeof(int16_t), NBRAudioFrame::kInt16);
  none.set_sample_rate_hz(16000);
  none.set_samples_per_channel(160);  // and no channels
  EXPECT_EQ(prep.prep_process_render_frame(&none), 10001);
  EXPECT_EQ(prep.prep_process_render_frame(nullptr), 10001);
}

TEST(VoicePreProcessorTest, FullQueueIsEmptiedBeforeAPush) {
  VXDefaultPreProcessImpl prep;
  prep.prep_initialize();
  NBRAudioFrame frame = PrepTestFrame(16000, 1, 160, 100);
  for (int i = 0; i < 5; ++i)
    ASSERT_EQ(prep.prep_process_render_frame(&frame), 0);
  EXPECT_EQ(prep.far_queue_size_b(), 5u);
  ASSERT_EQ(prep.prep_process_render_frame(&frame), 0);
  EXPECT_EQ(prep.far_queue_size_b(), 1u);
  // A capture frame pops one.
  NBRAudioFrame capture = PrepTestFrame(16000, 1, 160, 50);
  ASSERT_EQ(prep.prep_process_capture_frame(&capture), 0);
  EXPECT_EQ(prep.far_queue_size_b(), 0u);
}

TEST(VoicePreProcessorTest, AecConfigChannelModeAloneReinitialisesTheWrapper) {
  VXDefaultPreProcessImpl prep;
  prep.prep_initialize();
  VAAecLiveImpl* live = prep.main_live_for_testing();
  ASSERT_NE(live, nullptr);
  AecConfig config = *prep.get_aec_config();
  config.channel_mode = 4;
  prep.set_aec_config(&config);
  EXPECT_EQ(live->config().aec_channel_mode, 4);
  EXPECT_EQ(live->GetChannelMode(), 4);
  config.enable = false;
  prep.set_aec_config(&config);
  EXPECT_FALSE(live->config().aec_enable);
  ASSERT_NE(prep.aecx_for_testing(), nullptr);
  EXPECT_FALSE(prep.aecx_for_testing()->processing_enabled());
}

TEST(VoicePreProcessorTest, AnsConfigRoutes) {
  VXDefaultPreProcessImpl prep;
  prep.prep_initialize();
  VAAecLiveImpl* live = prep.main_live_for_testing();
  AnsConfig ans = *prep.get_ans_config();
  ans.mode = 1;
  ans.level = 3;
  prep.set_ans_config(&ans);
  EXPECT_TRUE(live->config().rnnoise_enable);
  EXPECT_EQ(live->config().ans_level, 3);
  EXPECT_TRUE(prep.rnnoise_for_testing()->IsEnabled());
  EXPECT_EQ(prep.rnnoise_for_testing()->GetLevel(), 3);
  EXPECT_FALSE(prep.aecx_for_testing()->noise_suppression_enabled());
  // Mode 3 turns the wrapper's RNNoise choice off.
  ans.mode = 3;
  prep.set_ans_config(&ans);
  EXPECT_FALSE(live->config().rnnoise_enable);
  EXPECT_TRUE(live->config().ans_enable);
  EXPECT_TRUE(prep.aecx_for_testing()->noise_suppression_enabled());
  // Mode 2 leaves the wrapper alone.
  ans.mode = 2;
  ans.level = 1;
  prep.set_ans_config(&ans);
  EXPECT_EQ(live->config().ans_level, 3);
  ans.enable = false;
  prep.set_ans_config(&ans);
  EXPECT_FALSE(prep.aecx_for_testing()->noise_suppression_enabled());
}

TEST(VoicePreProcessorTest, AgcModeTwoDrivesTheWrapperGainControl) {
  VXDefaultPreProcessImpl prep;
  prep.prep_initialize();
  VAAecLiveImpl* live = prep.main_live_for_testing();
  AgcConfig agc = *prep.get_agc_config();
  agc.agc_mode = 2;
  agc.target_gain_db = -3;
  agc.digital_gain_db = 12;
  prep.set_agc_config(&agc);
  EXPECT_TRUE(live->config().agc_enable);
  EXPECT_EQ(live->config().agc_target_level_dbfs, 0);  // 3 > 0 becomes 0
  EXPECT_EQ(live->config().agc_max_gain_db, 12);
  // -3 dBFS reaches the gain control as 3 dB below full scale.
  EXPECT_EQ(prep.gain_control_for_testing()->target_level(), 3);
  agc.agc_mode = 0;
  prep.set_agc_config(&agc);
  EXPECT_FALSE(live->config().agc_enable);
}

TEST(VoicePreProcessorTest, NsLevelDbInTheStatistics) {
  const struct {
    int32_t mode;
    int32_t level;
    float ns_level_db;
  } kCases[] = {{0, 0, 6.0f},  {0, 1, 12.0f}, {2, 2, 16.0f},
                {2, 3, 20.0f}, {5, 3, -1.0f}, {4, 0, -1.0f}};
  for (const auto& c : kCases) {
    VXDefaultPreProcessImpl prep;
    prep.prep_initialize();
    AnsConfig ans = *prep.get_ans_config();
    ans.mode = c.mode;
    ans.level = c.level;
    prep.set_ans_config(&ans);
    EXPECT_EQ(prep.get_stats()->ns_level_db, c.ns_level_db) << c.mode;
  }
  VXDefaultPreProcessImpl live;
  AecConfig aec = *live.get_aec_config();
  aec.type = 8;
  live.set_aec_config(&aec);
  EXPECT_EQ(live.get_stats()->ns_level_db, -1.0f);
  EXPECT_EQ(live.get_stats()->agc_gain_db, -1.0f);
}

TEST(VoicePreProcessorTest, AecxResetWaitsForTypeThree) {
  VoiceLogCapture log;
  VXDefaultPreProcessImpl prep;
  prep.prep_initialize();
  AecConfig aec = *prep.get_aec_config();
  aec.type = 8;
  prep.set_aec_config(&aec);
  prep.set_aecx_reset(true);
  NBRAudioFrame frame = PrepTestFrame(16000, 1, 160, 10);
  ASSERT_EQ(prep.prep_process_capture_frame(&frame), 0);
  EXPECT_TRUE(prep.aecx_reset_pending());
  EXPECT_FALSE(prep.modular_stage_ran());  // type 8: no modular stage
  aec.type = 3;
  prep.set_aec_config(&aec);
  ASSERT_EQ(prep.prep_process_capture_frame(&frame), 0);
  EXPECT_FALSE(prep.aecx_reset_pending());
  EXPECT_TRUE(prep.modular_stage_ran());
  EXPECT_EQ(log.Count(3, "aecx is reseted"), 1u);
}

TEST(VoicePreProcessorTest, SpeakerphoneStereoSwitchesModeFourToTwo) {
  VXDefaultPreProcessImpl prep;
  prep.prep_initialize();
  AecConfig aec = *prep.get_aec_config();
  aec.type = 8;
  aec.channel_mode = 4;
  prep.set_aec_config(&aec);
  prep.set_device_kind("speakerphone");
  NBRAudioFrame frame = PrepTestFrame(48000, 2, 480, 10);
  ASSERT_EQ(prep.prep_process_capture_frame(&frame), 0);
  EXPECT_EQ(prep.main_live_for_testing()->GetChannelMode(), 2);
  ASSERT_EQ(prep.prep_process_capture_frame(&frame), 0);
  EXPECT_EQ(prep.main_live_for_testing()->GetChannelMode(), 2);
  // A mono frame asks for mode 1.
  NBRAudioFrame mono = PrepTestFrame(48000, 1, 480, 10);
  ASSERT_EQ(prep.prep_process_capture_frame(&mono), 0);
  EXPECT_EQ(prep.main_live_for_testing()->GetChannelMode(), 1);
}

TEST(VoicePreProcessorTest, MicrophoneChannelChoice) {
  const struct {
    int32_t setting;
    size_t channels;
    int32_t choice;
  } kCases[] = {{-1, 2, -1}, {0, 2, 0},    {1, 2, 1},    {2, 2, -1},
                {5, 1, -1},  {255, 2, -1}, {111, 4, -1}, {-7, 2, -1}};
  VXDefaultPreProcessImpl prep;
  for (const auto& c : kCases) {
    prep.set_mic_channel(c.setting);
    EXPECT_EQ(prep.ChannelChoice(c.channels), c.choice) << c.setting;
  }
  // A stereo frame with a channel setting past the frame is processed whole.
  prep.prep_initialize();
  prep.set_mic_channel(7);
  NBRAudioFrame frame = PrepTestFrame(16000, 2, 160, 10);
  EXPECT_EQ(prep.prep_process_capture_frame(&frame), 0);
  EXPECT_EQ(prep.get_stats()->mic_channel_setting, 7);
}

TEST(VoicePreProcessorTest, WrongCaptureLengthIsRefused) {
  VXDefaultPreProcessImpl prep;
  prep.prep_initialize();
  NBRAudioFrame frame = PrepTestFrame(16000, 1, 100, 77);
  EXPECT_EQ(prep.prep_process_capture_frame(&frame), 10001);
  EXPECT_EQ(frame.data()[3], 77);
}

// Far-end frames on one thread, capture frames on another; the echo of a
// noise far end (delayed 40 ms, 10 dB down) is reduced.
TEST(VoicePreProcessorTest, RenderAndCaptureThreadsReduceTheEcho) {
  constexpr int kFrames = 600;
  constexpr int kLen = 160;
  constexpr int kDelay = 640;  // 40 ms
  std::mt19937 rng(7);
  std::normal_distribution<float> noise(0.0f, 3000.0f);
  std::vector<int16_t> far(kFrames * kLen);
  for (auto& s : far)
    s = static_cast<int16_t>(std::clamp(noise(rng), -32000.0f, 32000.0f));

  VXDefaultPreProcessImpl prep;
  AnsConfig ans = *prep.get_ans_config();
  ans.enable = false;
  prep.set_ans_config(&ans);
  AgcConfig agc = *prep.get_agc_config();
  agc.agc_enable = false;
  prep.set_agc_config(&agc);
  ASSERT_EQ(prep.prep_initialize(), 0);

  double in_energy = 0.0;
  double out_energy = 0.0;
  std::atomic<int> rendered{0};
  std::atomic<int> captured{0};
  std::thread render([&] {
    for (int f = 0; f < kFrames; ++f) {
      while (rendered.load() > captured.load() + 2)
        std::this_thread::yield();
      NBRAudioFrame frame = PrepTestFrame(16000, 1, kLen);
      int16_t* d = frame.mutable_data();
      for (int i = 0; i < kLen; ++i)
        d[i] = far[f * kLen + i];
      prep.prep_process_render_frame(&frame);
      ++rendered;
    }
  });
  for (int f = 0; f < kFrames; ++f) {
    while (captured.load() >= rendered.load())
      std::this_thread::yield();
    NBRAudioFrame frame = PrepTestFrame(16000, 1, kLen);
    int16_t* d = frame.mutable_data();
    double e_in = 0.0;
    for (int i = 0; i < kLen; ++i) {
      const int j = f * kLen + i - kDelay;
      d[i] = j < 0 ? 0 : static_cast<int16_t>(far[j] * 0.316f);
      e_in += static_cast<double>(d[i]) * d[i];
    }
    ASSERT_EQ(prep.prep_process_capture_frame(&frame), 0);
    if (f >= kFrames / 2) {
      in_energy += e_in;
      for (int i = 0; i < kLen; ++i)
        out_energy += static_cast<double>(frame.data()[i]) * frame.data()[i];
    }
    ++captured;
  }
  render.join();
  const double erle_db = 10.0 * std::log10(in_energy / (out_energy + 1.0));
  RecordProperty("erle_db", std::to_string(erle_db));
  // Measured 30 dB.
  EXPECT_GT(erle_db, 24.0);
}

// AEC3X's detector decides "no speech" on every frame after its start-up
// hangovers (tests/voice/no_speech_model.h), so with the gate step on the
// gate is forced closed.
class PrepGateRatioTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(model_.loaded()); }

  static void Configure(VXDefaultPreProcessImpl* prep,
                        bool detector,
                        bool gate_step) {
    VadConfig vad = *prep->get_vad_config();
    vad.prep_vad_enable = detector;
    vad.prep_vad_enable_process = gate_step;
    prep->set_vad_config(&vad);
    EXPECT_EQ(prep->prep_initialize(), 0);
  }

  // Runs `frames` frames of noise through the pre-processor; returns the
  // output.
  std::vector<std::vector<int16_t>> Feed(VXDefaultPreProcessImpl* prep,
                                         int frames) {
    std::normal_distribution<float> noise(0.0f, 2000.0f);
    std::vector<std::vector<int16_t>> out;
    for (int f = 0; f < frames; ++f) {
      NBRAudioFrame frame = PrepTestFrame(16000, 1, 160);
      for (size_t i = 0; i < 160; ++i)
        frame.mutable_data()[i] =
            static_cast<int16_t>(std::clamp(noise(rng_), -30000.0f, 30000.0f));
      EXPECT_EQ(prep->prep_process_capture_frame(&frame), 0);
      out.emplace_back(frame.data(), frame.data() + 160);
    }
    return out;
  }

  voice_model_test::NoSpeechModel model_;
  std::mt19937 rng_{11};

  static double Rms(const std::vector<int16_t>& x) {
    double e = 0.0;
    for (int16_t v : x)
      e += static_cast<double>(v) * v;
    return std::sqrt(e / x.size());
  }
  static bool Silent(const std::vector<int16_t>& x) {
    return std::all_of(x.begin(), x.end(), [](int16_t v) { return v == 0; });
  }
};

// The statistics carry the gate's two ratios, worked out here from the
// output: the gated frames are the closing frame (ramped down) and the
// silent frames after it; the first frame only primes the gate and is not
// counted.
TEST_F(PrepGateRatioTest, StatisticsCarryTheGatedShares) {
  constexpr int kFrames = 150;
  VXDefaultPreProcessImpl prep;
  Configure(&prep, true, true);
  const auto out = Feed(&prep, kFrames);
  // The gate delays by 4 frames: the 4 frames after the first are silence.
  for (int f = 1; f <= 4; ++f)
    EXPECT_TRUE(Silent(out[f])) << f;
  int closing = kFrames;
  for (int f = kFrames - 1; f > 4 && Silent(out[f]); --f)
    closing = f - 1;
  ASSERT_GT(closing, 5);
  ASSERT_LT(closing, kFrames - 50) << "the detector never decided 0";
  EXPECT_FALSE(Silent(out[closing]));
  double total = 0.0;
  for (int f = 1; f < kFrames; ++f)
    total += Rms(out[f]);
  const VoicePreProcessStats* stats = prep.get_stats();
  EXPECT_NEAR(stats->analysis_ratio_1, (kFrames - closing) / 200.0, 1e-6);
  EXPECT_NEAR(stats->analysis_ratio_2, Rms(out[closing]) / total, 2e-3);
  EXPECT_GT(stats->analysis_ratio_2, 0.0);

  // Another 250 frames: the whole window is gated and silent.
  const auto later = Feed(&prep, 250);
  stats = prep.get_stats();
  EXPECT_TRUE(Silent(later.back()));
  EXPECT_DOUBLE_EQ(stats->analysis_ratio_1, 1.0);
  EXPECT_LT(stats->analysis_ratio_2, 1e-6);
}

// Without the gate step the ratios stay 0 and nothing is muted, though the
// detector runs; without the detector nothing forces the gate.
TEST_F(PrepGateRatioTest, RatiosStayZeroWithoutTheGateStepOrItsForce) {
  const struct {
    bool detector;
    bool gate_step;
  } kCases[] = {{true, false}, {false, true}};
  for (const auto& c : kCases) {
    VXDefaultPreProcessImpl prep;
    Configure(&prep, c.detector, c.gate_step);
    const auto out = Feed(&prep, 150);
    const VoicePreProcessStats* stats = prep.get_stats();
    EXPECT_EQ(stats->analysis_ratio_1, 0.0) << c.detector << c.gate_step;
    EXPECT_EQ(stats->analysis_ratio_2, 0.0) << c.detector << c.gate_step;
    EXPECT_FALSE(Silent(out.back())) << c.detector << c.gate_step;
  }
}

}  // namespace
}  // namespace nbr
