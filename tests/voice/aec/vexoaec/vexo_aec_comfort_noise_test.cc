#include "voice/aec/vexoaec/vexo_aec_comfort_noise.h"

#include <math.h>

#include <complex>
#include <vector>

#include "gtest/gtest.h"
#include "tests/voice/voice_log_capture.h"
#include "voice/aec/vexoaec/vexo_aec_config.h"

namespace nbr {
namespace {

using ComfortCpx = std::complex<float>;

VexoAecComfortNoiseParams ComfortParams(int rate) {
  VexoAecSettings s;
  s.sample_rate_hz = rate;
  s.capture_channels = s.render_channels = s.output_channels = 1;
  s.aec_enable = 1;
  s.aec_level = 3;
  s.ans_enable = 1;
  s.ans_level = 3;
  VexoAecConfig cfg;
  EXPECT_EQ(0, VexoAecBuildConfig(s, 10, &cfg));
  return cfg.comfort_noise;
}

class ComfortStage {
 public:
  explicit ComfortStage(int rate = 16000) {
    EXPECT_EQ(0, vexo_aec_comfort_noise_create(ComfortParams(rate), &cn_));
  }
  ~ComfortStage() { vexo_aec_comfort_noise_free(&cn_); }
  VexoAecComfortNoise* operator->() { return &cn_; }
  VexoAecComfortNoise* get() { return &cn_; }
  // One block on `s` in place.
  void Run(std::vector<ComfortCpx>* s, int echo_state) {
    ASSERT_EQ(0, vexo_aec_comfort_noise_process(
                     s->data(), static_cast<int>(s->size()), echo_state, &cn_));
  }

 private:
  VexoAecComfortNoise cn_;
};

std::vector<ComfortCpx> TestSpectrum(int bins, float scale) {
  std::vector<ComfortCpx> s(bins);
  for (int i = 0; i < bins; ++i)
    s[i] = ComfortCpx(scale * cosf(0.7f * i), scale * sinf(1.3f * i));
  return s;
}

bool SameSpectrum(const std::vector<ComfortCpx>& a,
                  const std::vector<ComfortCpx>& b) {
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i])
      return false;
  return true;
}

TEST(VexoAecComfortNoiseTest, CreationValues) {
  for (int rate : {16000, 48000}) {
    ComfortStage cn(rate);
    EXPECT_EQ(rate == 16000 ? 320 : 960, cn->fft_size);
    EXPECT_EQ(160, cn->band_count);
    EXPECT_EQ(100, cn->hangover);
    EXPECT_EQ(100, cn->blocks_since_echo);
    EXPECT_EQ(0, cn->comfort_active);
    EXPECT_EQ(2.0f, cn->level);
    EXPECT_EQ(0.33333000540733337, static_cast<double>(cn->phase_weights[2]));
    // The embedded stage: minimum gain 0.1, its own smoothing.
    EXPECT_EQ(0.1f, cn->stage.params.min_gain);
    EXPECT_EQ(0.4f, cn->stage.params.freq_center_weight);
    EXPECT_EQ(0.9f, cn->stage.params.mag_smoothing);
    EXPECT_EQ(10.0f, cn->stage.params.range_threshold);
    EXPECT_EQ(cn->fft_size / 2 + 1, cn->stage.bins);
  }
}

// Without echo the stage never acts: the spectrum passes unchanged and the
// level sinks by 0.002 per block from 2.0; in single precision it stands at
// 0.8000155 after 600 blocks and at the floor 0.8 from the 601st on.
TEST(VexoAecComfortNoiseTest, NoEchoPassesUnchangedAndTheLevelSinks) {
  ComfortStage cn;
  for (int block = 1; block <= 700; ++block) {
    std::vector<ComfortCpx> s = TestSpectrum(161, 50.0f);
    const std::vector<ComfortCpx> in = s;
    cn.Run(&s, 0);
    ASSERT_TRUE(SameSpectrum(in, s)) << block;
    ASSERT_EQ(0, cn->comfort_active);
    if (block == 599) {
      EXPECT_GT(cn->level, 0.8f + 0.0015f);
    }
    if (block == 600) {
      EXPECT_NEAR(0.8f, cn->level, 2e-5f);
    }
    if (block >= 601) {
      ASSERT_EQ(0.8f, cn->level) << block;
    }
  }
  EXPECT_EQ(100, cn->blocks_since_echo);
}

// One echo block opens a hangover of 100 blocks (counter 0 .. 99); on a
// silent spectrum the stage acts through them: the first block mixed half
// and half, then the suppressed noise, then one more mixed block.
TEST(VexoAecComfortNoiseTest, HangoverOfOneHundredBlocks) {
  ComfortStage cn;
  int acted = 0;
  for (int block = 0; block <= 130; ++block) {
    std::vector<ComfortCpx> s(161);
    const bool was_active = cn->comfort_active != 0;
    cn.Run(&s, block == 0 ? 1 : 0);
    const bool acting = block <= 100;
    ASSERT_EQ(acting ? 1 : 0, cn->comfort_active) << block;
    acted += acting;
    for (int i = 0; i < 161; ++i) {
      const ComfortCpx sup = cn->suppressed[i];
      ComfortCpx expected;
      if (acting)
        expected = was_active ? sup : 0.5f * sup;
      else
        expected = was_active ? 0.5f * sup : ComfortCpx();
      ASSERT_EQ(expected, s[i]) << "block " << block << " bin " << i;
    }
    if (block == 100) {
      EXPECT_EQ(100, cn->blocks_since_echo);
    }
  }
  EXPECT_EQ(101, acted);
  // The level climbed for 101 blocks, then sank for 30.
  EXPECT_NEAR(2.0f + 101 * 0.002f - 30 * 0.002f, cn->level, 1e-4f);
}

TEST(VexoAecComfortNoiseTest, TheLevelStopsAtFour) {
  ComfortStage cn;
  for (int block = 1; block <= 1100; ++block) {
    std::vector<ComfortCpx> s(161);
    cn.Run(&s, 2);
    ASSERT_EQ(1, cn->comfort_active);
    if (block < 1000) {
      ASSERT_LT(cn->level, 4.0f) << block;
    } else {
      ASSERT_EQ(4.0f, cn->level) << block;
    }
  }
  // The noise carries that level on every bin before suppression.
  for (int i = 0; i < 161; ++i)
    EXPECT_NEAR(4.0f, std::abs(cn->phasors[i]), 1e-4f);
}

// Speech during echo (more than five bins above 0.21) stops the stage and
// lowers the level by 0.022 per block.
TEST(VexoAecComfortNoiseTest, SpeechDuringEchoSwitchesOffAndLowersTheLevel) {
  ComfortStage cn;
  for (int block = 0; block < 40; ++block) {
    std::vector<ComfortCpx> s(161);
    cn.Run(&s, 1);
  }
  ASSERT_EQ(1, cn->comfort_active);
  bool saw_speech = false;
  for (int block = 0; block < 20; ++block) {
    std::vector<ComfortCpx> s = TestSpectrum(161, 3000.0f);
    const std::vector<ComfortCpx> in = s;
    const float level = cn->level;
    const bool was_active = cn->comfort_active != 0;
    cn.Run(&s, 1);
    int speech_bins = 0;
    for (int i = 2; i < 160; ++i)
      speech_bins += cn->gains[i] > 0.1f * 0.1f + 0.2f;
    if (speech_bins <= 5) {
      ASSERT_FALSE(saw_speech) << "speech ended early in block " << block;
      EXPECT_NEAR(level + 0.002f, cn->level, 1e-6f);
      continue;
    }
    saw_speech = true;
    EXPECT_NEAR(level - 0.022f, cn->level, 1e-6f);
    EXPECT_EQ(0, cn->comfort_active);
    for (int i = 0; i < 161; ++i) {
      const ComfortCpx expected =
          was_active ? 0.5f * in[i] + 0.5f * cn->suppressed[i] : in[i];
      ASSERT_EQ(expected, s[i]) << block << " " << i;
    }
  }
  EXPECT_TRUE(saw_speech);
}

TEST(VexoAecComfortNoiseTest, StagesCreatedTogetherMakeTheSameNoise) {
  ComfortStage a, b;
  {
    std::vector<ComfortCpx> s(161);
    ComfortStage first;
    first.Run(&s, 0);
    const double phi = 0.33333000540733337 * (171 + 516 + 850);
    EXPECT_NEAR(2.0 * cos(phi), first->phasors[0].real(), 2e-4);
    EXPECT_NEAR(2.0 * sin(phi), first->phasors[0].imag(), 2e-4);
  }
  for (int block = 0; block < 5; ++block) {
    std::vector<ComfortCpx> sa = TestSpectrum(161, 10.0f), sb = sa;
    a.Run(&sa, 2);
    b.Run(&sb, 2);
    EXPECT_TRUE(SameSpectrum(sa, sb));
    for (int i = 0; i < 161; ++i)
      ASSERT_EQ(a->phasors[i], b->phasors[i]);
  }
  // The generators advance once per bin per block: u = 171^(5 x 161) mod
  // 30269 from the seed 1. The first bin's phase after one step of each
  // (u 171, t 516, v 850) is 0.33333 x (171 + 516 + 850).
  int64_t u = 1;
  for (int i = 0; i < 5 * 161; ++i)
    u = 171 * u % 30269;
  EXPECT_EQ(u, a->seeds[0]);
}

TEST(VexoAecComfortNoiseTest, ResetShortensTheHangoverAndKeepsTheLevel) {
  ComfortStage cn;
  for (int block = 0; block < 50; ++block) {
    std::vector<ComfortCpx> s(161);
    cn.Run(&s, 1);
  }
  const float level = cn->level;
  ASSERT_EQ(0, vexo_aec_comfort_noise_reset(cn.get()));
  EXPECT_EQ(level, cn->level);
  EXPECT_EQ(30, cn->hangover);
  EXPECT_EQ(30, cn->blocks_since_echo);
  EXPECT_EQ(0, cn->comfort_active);
  EXPECT_EQ(1, cn->seeds[0]);
  EXPECT_EQ(3, cn->seeds[1]);
  EXPECT_EQ(5, cn->seeds[2]);
  EXPECT_EQ(0, cn->stage.block_count);
  // Echo then silence: 31 acting blocks (the echo block and counter 0..29).
  int acted = 0;
  for (int block = 0; block < 60; ++block) {
    std::vector<ComfortCpx> s(161);
    cn.Run(&s, block == 0 ? 2 : 0);
    acted += cn->comfort_active;
  }
  EXPECT_EQ(31, acted);
}

TEST(VexoAecComfortNoiseTest, RefusedInputChangesNothing) {
  ComfortStage cn;
  std::vector<ComfortCpx> s = TestSpectrum(481, 5.0f);
  const std::vector<ComfortCpx> in = s;
  EXPECT_EQ(5, vexo_aec_comfort_noise_process(s.data(), 481, 1, cn.get()));
  EXPECT_TRUE(SameSpectrum(in, s));
  EXPECT_EQ(100, cn->blocks_since_echo);
  EXPECT_EQ(1, cn->seeds[0]);
  EXPECT_EQ(-1, vexo_aec_comfort_noise_process(nullptr, 161, 1, cn.get()));

  voice_log_test::VoiceLogCapture log;
  VexoAecComfortNoise bad;
  VexoAecComfortNoiseParams params;
  params.fft_size = 40;  // too small for the embedded stage's check bins
  params.band_count = 21;
  EXPECT_EQ(-1, vexo_aec_comfort_noise_create(params, &bad));
  EXPECT_EQ(1u, log.Count(4, "[VexoVoice][VexoAecComfortNoise]"));
  EXPECT_EQ(-1, vexo_aec_comfort_noise_process(s.data(), 21, 1, &bad));
  EXPECT_EQ(-1, vexo_aec_comfort_noise_reset(&bad));
  EXPECT_EQ(0, vexo_aec_comfort_noise_free(&bad));
}

}  // namespace
}  // namespace nbr
