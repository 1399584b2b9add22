#include "voice/aec/vexoaec/vexo_aec.h"

#include <gtest/gtest.h>
#include <math.h>

#include <complex>
#include <random>
#include <vector>

#include "tests/voice/voice_log_capture.h"

namespace nbr {
namespace {

VexoAecSettings CoreSettings(int rate, int channels, int level, int ans) {
  VexoAecSettings s;
  s.sample_rate_hz = rate;
  s.capture_channels = channels;
  s.render_channels = 1;
  s.output_channels = channels;
  s.delay_mode = 2;
  s.aec_enable = level >= 0 ? 1 : 0;
  s.aec_level = level;
  s.ans_enable = ans > 0 ? 1 : 0;
  s.ans_level = ans;
  s.two_mic_select = 0;
  return s;
}

VexoAecConfig BuiltConfig(const VexoAecSettings& settings) {
  VexoAecConfig config;
  EXPECT_EQ(VexoAecBuildConfig(settings, 10, &config), 0);
  return config;
}

// Every stage off: only the high-pass, the emphasis pair and the filter bank.
VexoAecConfig BareConfig(int rate) {
  VexoAecConfig config = BuiltConfig(CoreSettings(rate, 1, 2, 3));
  config.delay_estimation_enable = 0;
  config.linear_filter_enable = 0;
  config.echo_suppressor_enable = 0;
  config.noise_suppressor_enable = 0;
  config.comfort_noise_enable = 0;
  config.residual_limiter_enable = 0;
  return config;
}

class CoreInstance {
 public:
  explicit CoreInstance(const VexoAecConfig& config) {
    result_ = VexoAecInit(&config, &state_);
  }
  ~CoreInstance() { VexoAecFree(&state_); }
  CoreInstance(const CoreInstance&) = delete;
  CoreInstance& operator=(const CoreInstance&) = delete;

  int32_t result() const { return result_; }
  VexoAecState* state() { return &state_; }

 private:
  VexoAecState state_;
  int32_t result_ = -1;
};

std::vector<int16_t> CoreNoise(size_t n, float amplitude, uint32_t seed) {
  std::mt19937 rng(seed);
  std::normal_distribution<float> d(0.0f, amplitude);
  std::vector<int16_t> out(n);
  for (int16_t& s : out)
    s = static_cast<int16_t>(std::max(-32000.0f, std::min(32000.0f, d(rng))));
  return out;
}

TEST(VexoAecRoundTest, RoundsToNearestAndSaturates) {
  struct Case {
    float v;
    int16_t expected;
  };
  const Case cases[] = {{32766.4f, 32766},   {32766.6f, 32767},
                        {-32767.6f, -32768}, {-32767.4f, -32767},
                        {-0.5f, 0},          {0.5f, 1},
                        {-1.5f, -1},         {40000.7f, 32767},
                        {-1e9f, -32768},     {NAN, 0}};
  for (const Case& c : cases)
    EXPECT_EQ(VexoAecRoundSample(c.v), c.expected) << c.v;
}

// With every stage off the output is the high-passed input, 3 hops later
// (the filter bank's latency), within the bank's reconstruction residual.
// The reference is the direct form of a (1 - 1/z)^2 / (1 - 2a/z + k/z^2).
TEST(VexoAecCoreTest, BarePipelineIsTheHighPassedInput) {
  for (int rate : {16000, 48000}) {
    SCOPED_TRACE(rate);
    CoreInstance aec(BareConfig(rate));
    ASSERT_EQ(aec.result(), 0);
    const int frame = rate / 100;
    const int frames = 60;
    std::vector<int16_t> in = CoreNoise(frame * frames, 3000.0f, 7);
    std::vector<int16_t> out(in.size());
    const std::vector<int16_t> silence(frame, 0);
    for (int f = 0; f < frames; ++f) {
      ASSERT_EQ(VexoAecProcess(in.data() + f * frame, silence.data(),
                               out.data() + f * frame, frame, aec.state()),
                0);
    }
    const double a = frame == 160 ? 0.982 : 0.992;
    const double k = 0.7 * (1 - a) * (1 - a) + a * a;
    std::vector<double> hp(in.size());
    for (size_t n = 0; n < in.size(); ++n) {
      const double x0 = in[n];
      const double x1 = n >= 1 ? in[n - 1] : 0.0;
      const double x2 = n >= 2 ? in[n - 2] : 0.0;
      const double y1 = n >= 1 ? hp[n - 1] : 0.0;
      const double y2 = n >= 2 ? hp[n - 2] : 0.0;
      hp[n] = a * (x0 - 2 * x1 + x2) + 2 * a * y1 - k * y2;
    }
    const int delay = 3 * frame;
    double error = 0.0, power = 0.0;
    for (size_t n = 10 * frame; n < in.size(); ++n) {
      const double ref = hp[n - delay];
      error += (out[n] - ref) * (out[n] - ref);
      power += ref * ref;
    }
    EXPECT_LT(sqrt(error / power), 0.03);
  }
}

// Delay estimation off: delay_blocks stays at 0 and every block aligns the
// render spectrum of the same block; forcing a delay d picks the spectrum
// pushed d blocks earlier, also after the window index wrapped twice.
TEST(VexoAecCoreTest, AlignmentReadsTheSpectrumDBlocksOld) {
  VexoAecConfig config = BareConfig(16000);
  CoreInstance now(config);
  ASSERT_EQ(now.result(), 0);
  const int h = now.state()->history_blocks;
  ASSERT_GT(h, 4);
  const int frame = 160;
  const int bins = 161;
  const int blocks = 2 * h + 8;
  std::vector<int16_t> render = CoreNoise(frame * blocks, 2000.0f, 11);
  const std::vector<int16_t> capture(frame, 0);
  std::vector<int16_t> out(frame);
  std::vector<std::vector<std::complex<float>>> newest;
  for (int b = 0; b < blocks; ++b) {
    VexoAecProcess(capture.data(), render.data() + b * frame, out.data(), frame,
                   now.state());
    EXPECT_EQ(now.state()->delay_blocks, 0);
    newest.emplace_back(now.state()->render_spectrum.get(),
                        now.state()->render_spectrum.get() + bins);
  }
  for (int d : {1, 5, h - 1}) {
    SCOPED_TRACE(d);
    CoreInstance late(config);
    for (int b = 0; b < blocks; ++b) {
      late.state()->delay_blocks = d;
      VexoAecProcess(capture.data(), render.data() + b * frame, out.data(),
                     frame, late.state());
      if (b < d)
        continue;
      for (int k = 0; k < bins; ++k) {
        ASSERT_EQ(late.state()->render_spectrum[k], newest[b - d][k])
            << "block " << b << " bin " << k;
      }
    }
  }
}

TEST(VexoAecCoreTest, RefusesRecordsItCannotRun) {
  struct Case {
    const char* name;
    void (*change)(VexoAecConfig*);
    int32_t expected;
  };
  const Case cases[] = {
      {"32 kHz", [](VexoAecConfig* c) { c->sample_rate_hz = 32000; },
       kVexoAecInitBadConfig},
      {"frame of the other rate",
       [](VexoAecConfig* c) { c->frame_length = 480; }, kVexoAecInitBadConfig},
      {"three capture channels",
       [](VexoAecConfig* c) {
         c->capture_channels = 3;
         c->output_channels = 3;
       },
       kVexoAecInitBadConfig},
      {"two render channels", [](VexoAecConfig* c) { c->render_channels = 2; },
       kVexoAecInitBadConfig},
      {"history beyond 10 s",
       [](VexoAecConfig* c) { c->max_delay_samples = 2000000000; },
       kVexoAecInitBadConfig},
      {"filter taps beyond 128",
       [](VexoAecConfig* c) { c->filter.group_taps[0] = 500; },
       kVexoAecInitStageFailed},
      {"suppressor history of 0",
       [](VexoAecConfig* c) { c->suppressor.render_history_blocks = 0; },
       kVexoAecInitStageFailed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VexoAecConfig config = BuiltConfig(CoreSettings(16000, 1, 2, 3));
    c.change(&config);
    voice_log_test::VoiceLogCapture log;
    CoreInstance aec(config);
    EXPECT_EQ(aec.result(), c.expected);
    EXPECT_FALSE(aec.state()->initialised);
    EXPECT_FALSE(aec.state()->capture_block);
    EXPECT_EQ(aec.state()->filter_bank.work, nullptr);
    EXPECT_GE(log.Count(nimbra::kVoiceLogError, "VexoAecInit"), 1u);
    EXPECT_EQ(log.Count(nimbra::kVoiceLogInfo, "VexoAEC using"), 0u);
    std::vector<int16_t> in(160, 100), out(160, 7);
    EXPECT_EQ(
        VexoAecProcess(in.data(), in.data(), out.data(), 160, aec.state()), -1);
    EXPECT_EQ(out[0], 7);
  }
  EXPECT_EQ(VexoAecInit(nullptr, nullptr), -1);
}

// Every allocation Init makes is checked: failing any one of them gives
// kVexoAecInitNoMemory and an empty state, never a half-built canceller.
TEST(VexoAecCoreTest, EveryFailedAllocationIsReported) {
  const VexoAecConfig config = BuiltConfig(CoreSettings(48000, 2, 2, 3));
  int failures = 0;
  for (int32_t index = 0;; ++index) {
    VexoAecFailAllocationForTesting(index);
    CoreInstance aec(config);
    if (aec.result() == 0) {
      EXPECT_TRUE(aec.state()->initialised);
      break;
    }
    ++failures;
    SCOPED_TRACE(index);
    EXPECT_EQ(aec.result(), kVexoAecInitNoMemory);
    EXPECT_FALSE(aec.state()->initialised);
    EXPECT_FALSE(aec.state()->erle_db);
    EXPECT_FALSE(aec.state()->render_history);
    EXPECT_FALSE(aec.state()->filters);
    ASSERT_LT(index, 100);
  }
  VexoAecFailAllocationForTesting(-1);
  // At least the sixteen buffers.
  EXPECT_GE(failures, 16);
}

TEST(VexoAecCoreTest, InitLogsBothLinesAndStartsTheFiguresAtZero) {
  voice_log_test::VoiceLogCapture log;
  CoreInstance aec(BuiltConfig(CoreSettings(16000, 2, 2, 3)));
  ASSERT_EQ(aec.result(), 0);
  EXPECT_EQ(log.Count(nimbra::kVoiceLogInfo,
                      "[VexoVoice][VexoAecInit] VexoAEC using Accelerate"),
            1u);
  EXPECT_EQ(log.Count(nimbra::kVoiceLogInfo,
                      "[VexoVoice][VexoAecInit] VexoAEC using large buffer"),
            1u);
  for (int j = 0; j < 2; ++j) {
    EXPECT_EQ(aec.state()->erle_db[j], 0.0f);
    EXPECT_EQ(aec.state()->capture_to_render_db[j], 0.0f);
  }
  EXPECT_EQ(aec.state()->delay_blocks, 0);
  EXPECT_EQ(aec.state()->shared.two_mic, 0);
}

TEST(VexoAecCoreTest, ResetKeepsTheDelayAndClearsTheFigures) {
  CoreInstance aec(BuiltConfig(CoreSettings(16000, 1, 2, 3)));
  ASSERT_EQ(aec.result(), 0);
  std::vector<int16_t> signal = CoreNoise(160 * 20, 2000.0f, 3);
  std::vector<int16_t> out(160);
  for (int f = 0; f < 20; ++f) {
    VexoAecProcess(signal.data() + f * 160, signal.data() + f * 160, out.data(),
                   160, aec.state());
  }
  aec.state()->delay_blocks = 7;
  aec.state()->echo_state = 2;
  voice_log_test::VoiceLogCapture log;
  EXPECT_EQ(VexoAecReset(aec.state()), 0);
  EXPECT_EQ(aec.state()->delay_blocks, 7);
  EXPECT_EQ(aec.state()->echo_state, 2);
  EXPECT_EQ(aec.state()->erle_db[0], -1.0f);
  EXPECT_EQ(aec.state()->capture_to_render_db[0], -1.0f);
  EXPECT_EQ(aec.state()->history_index, 0);
  EXPECT_EQ(log.Count(nimbra::kVoiceLogInfo, "Reset VexoAEC"), 1u);
  EXPECT_EQ(log.Count(nimbra::kVoiceLogInfo,
                      "[VexoVoice][VexoAecReset] VexoAEC using Accelerate"),
            1u);
  EXPECT_EQ(VexoAecReset(nullptr), -1);
}

TEST(VexoAecCoreTest, OtherFrameLengthIsRefusedUntouched) {
  CoreInstance aec(BuiltConfig(CoreSettings(16000, 1, 2, 3)));
  ASSERT_EQ(aec.result(), 0);
  std::vector<int16_t> in(480, 500), out(480, 9);
  EXPECT_EQ(VexoAecProcess(in.data(), in.data(), out.data(), 480, aec.state()),
            kVexoAecBadFrameLength);
  EXPECT_EQ(out[0], 9);
  EXPECT_EQ(out[479], 9);
  EXPECT_EQ(aec.state()->highpass_state[0], 0.0f);
}

TEST(VexoAecCoreTest, AccessorsOfANullState) {
  EXPECT_EQ(VexoAecGetSelectedMic(nullptr), 0);
  EXPECT_EQ(VexoAecGetSpeechFlag(nullptr), 1.0f);
  EXPECT_EQ(VexoAecGetEchoState(nullptr), 0);
  EXPECT_EQ(VexoAecGetEchoLevel(nullptr), -1.0f);
  EXPECT_EQ(VexoAecGetNsSnr(nullptr), 0.0f);
  EXPECT_EQ(VexoAecGetDelayMs(nullptr), -1);
  VexoAecSetTwoMic(nullptr, 1);
  VexoAecState empty;
  EXPECT_EQ(VexoAecGetEchoLevel(&empty), -1.0f);
}

TEST(VexoAecCoreTest, DelayMsFollowsTheDelayBlocks) {
  for (int rate : {16000, 48000}) {
    CoreInstance aec(BuiltConfig(CoreSettings(rate, 1, 2, 3)));
    ASSERT_EQ(aec.result(), 0);
    EXPECT_EQ(VexoAecGetDelayMs(aec.state()), 10);
    aec.state()->delay_blocks = 5;
    EXPECT_EQ(VexoAecGetDelayMs(aec.state()), 60);
  }
  CoreInstance bare(BareConfig(16000));
  EXPECT_EQ(VexoAecGetDelayMs(bare.state()), -1);
}

// Two-microphone mode: one processed microphone, the same samples on both
// outputs, and the level vote moves the choice to the louder microphone.
TEST(VexoAecCoreTest, TwoMicModeWritesTheSelectedMicToBothOutputs) {
  VexoAecSettings settings = CoreSettings(16000, 2, 2, 3);
  settings.two_mic_select = 1;
  CoreInstance aec(BuiltConfig(settings));
  ASSERT_EQ(aec.result(), 0);
  ASSERT_EQ(aec.state()->shared.two_mic, 1);
  const int frame = 160;
  std::vector<int16_t> quiet = CoreNoise(frame * 300, 20.0f, 5);
  std::vector<int16_t> loud = CoreNoise(frame * 300, 3000.0f, 6);
  std::vector<int16_t> in(2 * frame), out(2 * frame);
  const std::vector<int16_t> silence(frame, 0);
  for (int f = 0; f < 300; ++f) {
    for (int n = 0; n < frame; ++n) {
      in[2 * n] = quiet[f * frame + n];
      in[2 * n + 1] = loud[f * frame + n];
    }
    ASSERT_EQ(VexoAecProcess(in.data(), silence.data(), out.data(), frame,
                             aec.state()),
              0);
    for (int n = 0; n < frame; ++n)
      ASSERT_EQ(out[2 * n], out[2 * n + 1]);
  }
  EXPECT_EQ(VexoAecGetSelectedMic(aec.state()), 1);
  double power = 0.0;
  for (int n = 0; n < frame; ++n)
    power += static_cast<double>(out[2 * n]) * out[2 * n];
  // The loud microphone (3000 RMS) comes out, not the quiet one.
  EXPECT_GT(sqrt(power / frame), 300.0);
}

// The peak limiter above 3 kHz: a bin over the running mean of the 20 bins
// before it is pulled to 0.05 e + 0.95 m, nothing below the start bin moves,
// and the gate (> 5 dB) and the ratio conditions decide whether it runs.
TEST(VexoAecCoreTest, ResidualLimiterPullsPeaksToTheRunningMean) {
  struct Case {
    int bins;
    float gate;
    float low_error;  // error magnitude in the low bins (capture 1000)
    bool limits;
  };
  const Case cases[] = {
      {161, 6.0f, 1.0f, true},   {481, 6.0f, 1.0f, true},
      {161, 5.0f, 1.0f, false},  {161, 6.0f, 200.0f, false},
      {481, 40.0f, 30.0f, true},  // 30.5 dB in both low ranges
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.bins << " " << c.gate);
    const int start = 3000 * c.bins / 24000;
    std::vector<std::complex<float>> capture(c.bins, {1000.0f, 0.0f});
    std::vector<std::complex<float>> error(c.bins);
    for (int k = 0; k < c.bins; ++k)
      error[k] = {k < c.bins / 3 ? c.low_error : 1.0f, 0.0f};
    const int spike = start + 5;
    error[spike] = {0.0f, 100.0f};
    std::vector<std::complex<float>> before = error;
    VexoAecResidualLimiter(capture.data(), error.data(), c.bins, c.gate);
    for (int k = 0; k < start; ++k)
      ASSERT_EQ(error[k], before[k]) << k;
    if (!c.limits) {
      EXPECT_EQ(error[spike], before[spike]);
      continue;
    }
    // The ring holds 20 bins before the spike: their mean is the low-band
    // value for bins below a third, 1 above.
    double sum = 0.0;
    for (int k = spike - 20; k < spike; ++k)
      sum += std::abs(before[k]);
    const double m = sum / 20.0;
    if (m < 100.0) {
      EXPECT_NEAR(std::abs(error[spike]), 0.05 * 100.0 + 0.95 * m, 1e-3 * m);
      EXPECT_EQ(error[spike].real(), 0.0f);  // the phase is kept
    }
  }
}

}  // namespace
}  // namespace nbr
