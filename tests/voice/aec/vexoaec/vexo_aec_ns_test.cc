#include "voice/aec/vexoaec/vexo_aec_ns.h"

#include <math.h>

#include <complex>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "tests/voice/python_oracle.h"
#include "tests/voice/voice_log_capture.h"
#include "voice/aec/vexoaec/vexo_aec_config.h"

namespace nbr {
namespace {

using NsCpx = std::complex<float>;

// The noise stage parameters the builder gives for a rate and ANS level.
VexoAecNsParams NsStageParams(int rate, int ans_level) {
  VexoAecSettings s;
  s.sample_rate_hz = rate;
  s.capture_channels = s.render_channels = s.output_channels = 1;
  s.delay_mode = 2;
  s.aec_enable = 1;
  s.aec_level = 2;
  s.ans_enable = 1;
  s.ans_level = ans_level;
  VexoAecConfig cfg;
  EXPECT_EQ(0, VexoAecBuildConfig(s, 10, &cfg));
  return cfg.ns;
}

class NsStage {
 public:
  explicit NsStage(const VexoAecNsParams& params) {
    EXPECT_EQ(0, vexo_aec_ns_create(params, &ns_));
  }
  ~NsStage() { vexo_aec_ns_free(&ns_); }
  VexoAecNs* get() { return &ns_; }
  VexoAecNs* operator->() { return &ns_; }

  // Runs one block and returns the squared gains.
  std::vector<float> Run(const std::vector<NsCpx>& x) {
    std::vector<float> g(x.size());
    EXPECT_EQ(0, vexo_aec_ns_process(x.data(), nullptr, g.data(),
                                     static_cast<int>(x.size()), &ns_));
    return g;
  }

 private:
  VexoAecNs ns_;
};

TEST(VexoAecNsTest, CreateDerivesTheGainLine) {
  struct Row {
    int level;
    float slope, offset;
  };
  // (1 - min_gain) / (unity - 2) and 1 - slope x unity.
  const Row rows[] = {{1, 0.2f, 0.2f}, {2, 0.25f, 0.0f}, {3, 0.2f, -0.2f}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.level);
    NsStage ns(NsStageParams(48000, r.level));
    EXPECT_EQ(481, ns->bins);
    EXPECT_NEAR(r.slope, ns->gain_slope, 1e-6f);
    EXPECT_NEAR(r.offset, ns->gain_offset, 1e-6f);
    EXPECT_EQ(0, ns->block_count);
    EXPECT_EQ(1.0f, ns->range_flag);
    EXPECT_EQ(1.0f, vexo_aec_ns_speech_flag(ns.get()));
  }
}

TEST(VexoAecNsTest, WarmUpGivesTheMinimumGainAndMinusFiftyDb) {
  for (int level : {1, 2, 3}) {
    SCOPED_TRACE(level);
    const VexoAecNsParams params = NsStageParams(16000, level);
    NsStage ns(params);
    std::vector<NsCpx> x(161);
    for (int block = 1; block < params.warmup_blocks; ++block) {
      for (int k = 0; k < 161; ++k)
        x[k] = NsCpx(50.0f * sinf(0.37f * k * block), 10.0f + k % 7);
      const std::vector<float> g = ns.Run(x);
      for (int k = 0; k < 161; ++k)
        ASSERT_EQ(params.min_gain * params.min_gain, g[k])
            << "block " << block << " bin " << k;
      // N equals P, so the figure is 10 log10(0.00001).
      EXPECT_NEAR(-50.0f, vexo_aec_ns_snr_db(ns.get()), 1e-3f);
    }
  }
}

TEST(VexoAecNsTest, AllZeroInputSettlesAtTheMagnitudeFloor) {
  NsStage ns(NsStageParams(16000, 2));
  const std::vector<NsCpx> zero(161);
  for (int block = 0; block < 200; ++block)
    ns.Run(zero);
  for (int k = 0; k < 161; ++k) {
    EXPECT_NEAR(0.02f, ns->magnitude[k], 1e-9f);
    EXPECT_NEAR(0.02f, ns->smoothed[k], 1e-6f);
    EXPECT_NEAR(0.02f, ns->noise[k], 1e-4f);
  }
  EXPECT_EQ(0.0f, vexo_aec_ns_speech_flag(ns.get()));
}

// A steady low floor fills the long history until no speech-like range is
// seen; then a bin far outside the check range jumps above 4 x N.
TEST(VexoAecNsTest, QuickRiseOfALowFloor) {
  const VexoAecNsParams params = NsStageParams(16000, 3);
  NsStage ns(params);
  std::vector<NsCpx> x(161, NsCpx(1.0f, 0.0f));
  for (int block = 0; block < 4 * params.long_history + 8; ++block)
    ns.Run(x);
  ASSERT_EQ(0.0f, ns->range_flag);
  const int k = 120;
  const float n_before = ns->noise[k];
  ASSERT_LT(n_before, 2.5f);
  x[k] = NsCpx(0.0f, 100.0f);
  ns.Run(x);
  ASSERT_EQ(0.0f, ns->range_flag);
  const float p = ns->smoothed[k];
  ASSERT_GT(p, 4.0f * n_before);
  const float risen = n_before * (1.0f + (1.0f - 0.92f) * params.noise_rise);
  EXPECT_NEAR(risen + params.noise_jump * p, ns->noise[k], 1e-5f);
  // A neighbour that stays at the floor only rises slowly.
  EXPECT_NEAR(1.0f, ns->noise[60], 0.01f);
}

TEST(VexoAecNsTest, SpeechLikeRangeLetsTheFloorOnlyFall) {
  // A fresh stage holds range_flag 1 while its long history is still
  // partly empty (min 0): the floor cannot rise however the input grows.
  const VexoAecNsParams params = NsStageParams(16000, 1);
  NsStage ns(params);
  std::vector<NsCpx> x(161);
  std::vector<float> last_noise;
  for (int block = 0; block < 100; ++block) {
    const float level = 1.0f + 0.5f * block;
    for (int k = 0; k < 161; ++k)
      x[k] = NsCpx(level * (1 + k % 3), 0.0f);
    ns.Run(x);
    ASSERT_EQ(1.0f, ns->range_flag);
    if (block >= params.warmup_blocks) {
      for (int k = 0; k < 161; ++k)
        ASSERT_LE(ns->noise[k], last_noise[k]) << "block " << block;
    }
    last_noise.assign(ns->noise.get(), ns->noise.get() + 161);
  }
}

TEST(VexoAecNsTest, WrongBinCountChangesNothing) {
  NsStage ns(NsStageParams(48000, 2));
  std::vector<NsCpx> x(481, NsCpx(3.0f, 4.0f));
  ns.Run(x);
  const std::vector<float> noise(ns->noise.get(), ns->noise.get() + 481);
  const int blocks = ns->block_count;
  const int phase = ns->check_phase;
  std::vector<float> g(481, -7.0f);
  EXPECT_EQ(5, vexo_aec_ns_process(x.data(), nullptr, g.data(), 161, ns.get()));
  EXPECT_EQ(blocks, ns->block_count);
  EXPECT_EQ(phase, ns->check_phase);
  for (int k = 0; k < 481; ++k) {
    EXPECT_EQ(noise[k], ns->noise[k]);
    EXPECT_EQ(-7.0f, g[k]);
  }
}

TEST(VexoAecNsTest, WithoutAGainArrayTheSpectrumIsScaledInPlace) {
  NsStage ns(NsStageParams(16000, 3));
  std::vector<NsCpx> x(161);
  for (int k = 0; k < 161; ++k)
    x[k] = NsCpx(k - 80.0f, 2.0f * k);
  const std::vector<NsCpx> before = x;
  ASSERT_EQ(0, vexo_aec_ns_process(x.data(), x.data(), nullptr, 161, ns.get()));
  for (int k = 0; k < 161; ++k) {
    EXPECT_EQ(before[k].real() * ns->gain_sq[k], x[k].real());
    EXPECT_EQ(before[k].imag() * ns->gain_sq[k], x[k].imag());
  }
}

TEST(VexoAecNsTest, ResetKeepsPhaseAndSpeechFlag) {
  NsStage ns(NsStageParams(16000, 2));
  std::vector<NsCpx> x(161, NsCpx(0.0f, 0.0f));
  for (int block = 0; block < 7; ++block)
    ns.Run(x);
  ASSERT_EQ(3, ns->check_phase);
  ASSERT_EQ(0.0f, ns->speech_flag);
  ASSERT_EQ(0, vexo_aec_ns_reset(ns.get()));
  EXPECT_EQ(3, ns->check_phase);
  EXPECT_EQ(0.0f, ns->speech_flag);
  EXPECT_EQ(0, ns->block_count);
  EXPECT_EQ(1.0f, ns->range_flag);
  for (int k = 0; k < 161; ++k) {
    EXPECT_EQ(0.0f, ns->smoothed[k]);
    EXPECT_EQ(0.0f, ns->noise[k]);
    EXPECT_EQ(0.0f, ns->short_hist[4 * k + 3]);
  }
}

TEST(VexoAecNsTest, UnusableParametersAreRefused) {
  const VexoAecNsParams good = NsStageParams(16000, 2);
  struct Bad {
    const char* what;
    void (*edit)(VexoAecNsParams*);
  };
  const Bad bad[] = {
      {"fft size", [](VexoAecNsParams* p) { p->fft_size = 0; }},
      {"short history", [](VexoAecNsParams* p) { p->short_history = 0; }},
      {"long history", [](VexoAecNsParams* p) { p->long_history = -1; }},
      {"check end", [](VexoAecNsParams* p) { p->check_end_bin = 162; }},
      {"check first", [](VexoAecNsParams* p) { p->check_first_bin = -1; }},
      {"check order", [](VexoAecNsParams* p) { p->check_first_bin = 60; }},
      {"snr line", [](VexoAecNsParams* p) { p->unity_snr = 2.0f; }},
  };
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.what);
    voice_log_test::VoiceLogCapture log;
    VexoAecNsParams p = good;
    b.edit(&p);
    VexoAecNs ns;
    EXPECT_EQ(-1, vexo_aec_ns_create(p, &ns));
    EXPECT_EQ(1u, log.Count(4, "[VexoVoice][VexoAecNs][::vexo_aec_ns_create]"));
    EXPECT_EQ(0, ns.bins);
    std::vector<NsCpx> x(161);
    std::vector<float> g(161);
    EXPECT_EQ(-1, vexo_aec_ns_process(x.data(), nullptr, g.data(), 161, &ns));
    EXPECT_EQ(-1, vexo_aec_ns_reset(&ns));
    EXPECT_EQ(0.0f, vexo_aec_ns_snr_db(&ns));
  }
  EXPECT_EQ(1.0f, vexo_aec_ns_speech_flag(nullptr));
}

TEST(VexoAecNsTest, BandSpeechWeighsEnergyByTheGains) {
  struct Row {
    float gain;
    int first, end;
    float expected;
  };
  const Row rows[] = {
      {0.5f, 0, 10, 1.0f},  // share 0.25
      {0.4f, 0, 10, 0.0f},  // share 0.16
      {1.0f, 5, 5, 0.0f},   // empty range
      {1.0f, 0, 1, 1.0f},
  };
  std::vector<NsCpx> x(10, NsCpx(3.0f, -4.0f));
  for (const Row& r : rows) {
    std::vector<float> g(10, r.gain);
    EXPECT_EQ(r.expected,
              vexo_aec_ns_band_speech(x.data(), g.data(), r.first, r.end))
        << r.gain << " " << r.first << ".." << r.end;
  }
}

// Block by block against the float32 numpy model: squared gains, speech
// flag and signal-to-noise figure over warm-up, range checks, quick rises
// and bursts.
TEST(VexoAecNsTest, MatchesTheNumpyModel) {
  struct Run {
    int rate;
    int level;
    int blocks;
  };
  for (const Run& run :
       {Run{16000, 3, 300}, Run{16000, 1, 300}, Run{48000, 2, 160}}) {
    SCOPED_TRACE(testing::Message() << run.rate << " level " << run.level);
    const VexoAecNsParams p = NsStageParams(run.rate, run.level);
    const int bins = p.fft_size / 2 + 1;
    voice_test::OracleFolder dir;
    ASSERT_FALSE(dir.path().empty());
    char args[256];
    snprintf(args, sizeof(args), " %d %d %.9g %.9g %.9g %.9g %.9g %.9g",
             p.fft_size, run.blocks, p.range_threshold, p.mag_smoothing,
             p.noise_rise, p.noise_jump, p.min_gain, p.unity_snr);
    std::string log;
    ASSERT_EQ(0,
              voice_test::RunVoiceOracle("vexo_aec_ns_model.py",
                                         "'" + dir.path() + "'" + args, &log))
        << log;
    const std::vector<float> input =
        voice_test::ReadFloat32File(dir.File("input.f32"));
    const std::vector<float> gains =
        voice_test::ReadFloat32File(dir.File("gains.f32"));
    const std::vector<float> flags =
        voice_test::ReadFloat32File(dir.File("flags.f32"));
    const std::vector<float> snr =
        voice_test::ReadFloat32File(dir.File("snr.f32"));
    ASSERT_EQ(static_cast<size_t>(run.blocks * bins * 2), input.size());
    ASSERT_EQ(static_cast<size_t>(run.blocks * bins), gains.size());
    NsStage ns(p);
    std::vector<NsCpx> x(bins);
    int flag_mismatches = 0;
    int quick_rises = 0;
    for (int b = 0; b < run.blocks; ++b) {
      for (int k = 0; k < bins; ++k)
        x[k] = NsCpx(input[2 * (b * bins + k)], input[2 * (b * bins + k) + 1]);
      const std::vector<float> noise_before(ns->noise.get(),
                                            ns->noise.get() + bins);
      const std::vector<float> g = ns.Run(x);
      for (int k = 0; k < bins; ++k) {
        ASSERT_NEAR(gains[b * bins + k], g[k], 2e-4f)
            << "block " << b << " bin " << k;
        quick_rises += ns->noise[k] > 1.05f * noise_before[k] &&
                       ns->smoothed[k] >= noise_before[k] &&
                       b >= p.warmup_blocks;
      }
      flag_mismatches += flags[b] != vexo_aec_ns_speech_flag(ns.get());
      EXPECT_NEAR(snr[b], vexo_aec_ns_snr_db(ns.get()), 1e-2f) << b;
    }
    EXPECT_EQ(0, flag_mismatches);
    // The signal exercises the quick rise.
    EXPECT_GT(quick_rises, 0);
  }
}

}  // namespace
}  // namespace nbr
