#include "voice/aec/vexoaec/vexo_aec_suppressor.h"

#include <gtest/gtest.h>

#include <complex>
#include <random>
#include <string>
#include <vector>

#include "tests/voice/python_oracle.h"
#include "voice/aec/vexoaec/vexo_aec_config.h"
#include "voice/aec/vexoaec/vexo_aec_shared_state.h"

namespace nbr {
namespace {

using SuppressorSpectrum = std::vector<std::complex<float>>;

VexoAecConfig SuppressorConfig(int32_t rate, int32_t level) {
  VexoAecSettings settings;
  settings.sample_rate_hz = rate;
  settings.capture_channels = 1;
  settings.render_channels = 1;
  settings.output_channels = 1;
  settings.delay_mode = 1;
  settings.aec_enable = 1;
  settings.aec_level = level;
  VexoAecConfig config;
  EXPECT_EQ(VexoAecBuildConfig(settings, 10, &config), 0);
  return config;
}

class SuppressorFixture {
 public:
  SuppressorFixture(int32_t rate, int32_t level) {
    const VexoAecConfig config = SuppressorConfig(rate, level);
    EXPECT_EQ(vexo_aec_suppressor_create(config.suppressor, &suppressor), 0);
    EXPECT_EQ(vexo_aec_shared_state_create(rate, &shared), 0);
    bins = config.fft_size / 2 + 1;
    capture.assign(static_cast<size_t>(bins), {});
    render.assign(static_cast<size_t>(bins), {});
    echo.assign(static_cast<size_t>(bins), {});
    error.assign(static_cast<size_t>(bins), {});
    gains.assign(static_cast<size_t>(bins), -1.0f);
  }
  ~SuppressorFixture() {
    vexo_aec_suppressor_free(&suppressor);
    vexo_aec_shared_state_free(&shared);
  }

  void Run() {
    ASSERT_EQ(vexo_aec_suppressor_process(
                  capture.data(), render.data(), echo.data(), error.data(),
                  gains.data(), bins, &suppressor, &shared),
              0);
  }

  VexoAecSuppressor suppressor;
  VexoAecSharedState shared;
  int32_t bins = 0;
  SuppressorSpectrum capture, render, echo, error;
  std::vector<float> gains;
};

TEST(VexoAecSuppressorTest, ParametersFollowTheProfile) {
  struct Case {
    int32_t rate;
    int32_t level;
    int32_t countdown;
    int32_t hold;
    int32_t active_bins;
    int32_t active_bands;
  };
  const Case cases[] = {{16000, 0, 1, 1, 161, 5},   {16000, 2, 32, 8, 161, 5},
                        {16000, 3, 64, 16, 161, 5}, {48000, 1, 1, 1, 481, 8},
                        {48000, 2, 32, 8, 320, 7},  {48000, 4, 64, 16, 320, 7}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rate + c.level);
    SuppressorFixture f(c.rate, c.level);
    EXPECT_EQ(f.suppressor.params.mute_countdown, c.countdown);
    EXPECT_EQ(f.suppressor.params.mute_hold, c.hold);
    EXPECT_EQ(f.suppressor.params.active_bins, c.active_bins);
    EXPECT_EQ(f.suppressor.params.active_bands, c.active_bands);
    EXPECT_EQ(f.suppressor.countdown[f.bins - 1], c.countdown);
    EXPECT_EQ(f.suppressor.band_state[0], 2);
    EXPECT_EQ(f.suppressor.gain[0], 0.0f);
  }
}

// Block kinds of a muting scenario for one bin.
enum MuteBlock { kActive, kQuiet, kJump };

// With countdown Q and hold R, a bin's first Q - 1 active render blocks are
// muted, each leaving a hold over up to R - 1 quiet blocks; the Q-th active
// block clears the hold; a delay jump of more than 4 blocks re-arms it.
TEST(VexoAecSuppressorTest, MuteCountdownAndHold) {
  struct Case {
    int32_t level;
    std::vector<MuteBlock> blocks;
    std::string muted;  // '1' muted, '0' not, per block
  };
  std::vector<MuteBlock> countdown_run(35, kActive);
  std::vector<MuteBlock> hold_run = {kActive, kQuiet, kQuiet, kQuiet, kQuiet,
                                     kQuiet,  kQuiet, kQuiet, kQuiet, kQuiet};
  std::vector<MuteBlock> rearm_run(33, kActive);
  rearm_run.push_back(kJump);
  rearm_run.push_back(kActive);
  rearm_run.push_back(kActive);
  std::vector<MuteBlock> small_jump(33, kActive);
  small_jump.push_back(kActive);  // delay moves by 4 only
  const Case cases[] = {
      {2, countdown_run, std::string(31, '1') + "0000"},
      {2, hold_run, "1111111100"},
      {3, hold_run, "1111111111"},
      {2, rearm_run, std::string(31, '1') + "00" + "011"},
      {1, countdown_run, std::string(35, '0')},
      {0, hold_run, std::string(10, '0')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level);
    SuppressorFixture f(16000, c.level);
    const int32_t k = 40;
    std::string muted;
    for (MuteBlock b : c.blocks) {
      f.render[k] = b == kQuiet ? 1.0f : 10.0f;
      f.capture[k] = 1000.0f;
      f.error[k] = 1000.0f;
      f.shared.previous_delay = f.shared.current_delay;
      if (b == kJump)
        f.shared.current_delay += 5;
      f.Run();
      muted += f.suppressor.bin_gain[k] == 0.0f ? '1' : '0';
      if (f.suppressor.bin_gain[k] != 0.0f) {
        EXPECT_GT(f.suppressor.bin_gain[k], 0.9f);
      }
    }
    EXPECT_EQ(muted, c.muted);
  }
  // A jump of exactly 4 blocks does not re-arm.
  SuppressorFixture f(16000, 2);
  for (int b = 0; b < 40; ++b) {
    f.render[40] = 10.0f;
    f.error[40] = 1000.0f;
    f.shared.previous_delay = f.shared.current_delay;
    if (b == 35)
      f.shared.current_delay += 4;
    f.Run();
    if (b >= 31) {
      EXPECT_NE(f.suppressor.bin_gain[40], 0.0f) << b;
    }
  }
}

// A render-silent band with little echo (state 0) opens 0.5, 0.75, 0.875 ...
// from 0 in every bin.
TEST(VexoAecSuppressorTest, QuietBandConvergesToUnitGain) {
  SuppressorFixture f(16000, 2);
  std::fill(f.capture.begin(), f.capture.end(), std::complex<float>(300.0f));
  std::fill(f.error.begin(), f.error.end(), std::complex<float>(300.0f));
  const float expected[] = {0.5f, 0.75f, 0.875f, 0.9375f};
  for (float e : expected) {
    f.Run();
    for (int32_t k = 0; k < f.bins; ++k)
      ASSERT_FLOAT_EQ(f.gains[k], e) << k;
    for (int b = 0; b < 5; ++b)
      EXPECT_EQ(f.suppressor.band_state[b], 0);
  }
}

// At 48 kHz and levels 2 to 4 bins 320 and up carry the gate gain against
// b0, the largest |C| - |E| x gain of the working band.
TEST(VexoAecSuppressorTest, GateAboveTheWorkingBand) {
  SuppressorFixture f(48000, 2);
  std::mt19937 rng(4);
  std::uniform_real_distribution<float> level(50.0f, 400.0f);
  for (int32_t k = 0; k < 320; ++k) {
    f.capture[k] = level(rng);
    f.error[k] = 0.5f * f.capture[k];
  }
  f.capture[400] = 0.0f;
  f.capture[401] = 10.0f;
  f.capture[402] = 5000.0f;
  f.Run();
  float b0 = 0.0f;
  for (int32_t k = 0; k < 320; ++k)
    b0 = std::max(b0, std::abs(f.capture[k]) -
                          std::abs(f.error[k]) * f.suppressor.gain[k]);
  ASSERT_GT(b0, 10.0f);
  EXPECT_EQ(f.gains[400], 0.0f);
  EXPECT_EQ(f.gains[401], 0.0f);
  const float p = 5000.0f * 5000.0f;
  EXPECT_NEAR(f.gains[402], (p - b0 * b0) / (p + 0.0001f), 1e-6f);
  // Levels 0 and 1 keep every bin inside the working band.
  SuppressorFixture wide(48000, 1);
  EXPECT_EQ(wide.suppressor.params.active_bins, 481);
}

TEST(VexoAecSuppressorTest, PathGainMovesOnlyAboveTheRenderThreshold) {
  struct Case {
    float render;  // at the filter's lag (0: newest)
    bool moves;
  };
  const Case cases[] = {{14.0f, false}, {14.2f, true}};  // 196 and 201.64
  for (const Case& c : cases) {
    SuppressorFixture f(16000, 2);
    const int32_t k = 20;
    f.render[k] = c.render;
    f.echo[k] = 30.0f;
    f.error[k] = 100.0f;
    f.Run();
    const float g = c.render * c.render;
    const float moved =
        0.8f * 0.2f + 0.19999999f * (0.2f * 900.0f / (g + 1e-6f));
    EXPECT_FLOAT_EQ(f.suppressor.path_gain[k], c.moves ? moved : 0.2f);
  }
}

TEST(VexoAecSuppressorTest, NullGainOutputScalesTheErrorInPlace) {
  SuppressorFixture f(16000, 2);
  std::fill(f.capture.begin(), f.capture.end(), std::complex<float>(300.0f));
  std::fill(f.error.begin(), f.error.end(), std::complex<float>(300.0f, 30.0f));
  ASSERT_EQ(vexo_aec_suppressor_process(f.capture.data(), f.render.data(),
                                        f.echo.data(), f.error.data(), nullptr,
                                        f.bins, &f.suppressor, &f.shared),
            0);
  EXPECT_EQ(f.error[10], std::complex<float>(150.0f, 15.0f));
}

TEST(VexoAecSuppressorTest, RefusesWrongBinCountsAndParameters) {
  SuppressorFixture f(16000, 2);
  SuppressorSpectrum big(481, std::complex<float>(5.0f));
  std::vector<float> gains(481, -1.0f);
  EXPECT_EQ(vexo_aec_suppressor_process(big.data(), big.data(), big.data(),
                                        big.data(), gains.data(), 481,
                                        &f.suppressor, &f.shared),
            kVexoAecSuppressorBadBins);
  EXPECT_EQ(gains[0], -1.0f);
  EXPECT_EQ(f.suppressor.render_mag_history[3], 0.0f);

  VexoAecSuppressorParams p = SuppressorConfig(16000, 2).suppressor;
  VexoAecSuppressor s;
  p.fft_size = 512;
  EXPECT_EQ(vexo_aec_suppressor_create(p, &s), -1);
  p = SuppressorConfig(16000, 2).suppressor;
  p.band_edges[2] = 10;  // below the previous edge
  EXPECT_EQ(vexo_aec_suppressor_create(p, &s), -1);
  p = SuppressorConfig(16000, 2).suppressor;
  p.active_bins = 200;
  EXPECT_EQ(vexo_aec_suppressor_create(p, &s), -1);
  EXPECT_FALSE(s.gain);
}

TEST(VexoAecSuppressorTest, ResetRestoresTheStartValues) {
  SuppressorFixture f(16000, 3);
  f.render[5] = 100.0f;
  f.echo[5] = 50.0f;
  f.error[5] = 40.0f;
  for (int b = 0; b < 5; ++b)
    f.Run();
  ASSERT_NE(f.suppressor.countdown[5], 64);
  vexo_aec_suppressor_reset(&f.suppressor);
  EXPECT_EQ(f.suppressor.countdown[5], 64);
  EXPECT_EQ(f.suppressor.path_gain[5], 0.2f);
  EXPECT_EQ(f.suppressor.echo_ratio[5], 0.2f);
  EXPECT_EQ(f.suppressor.gain[5], 0.0f);
  EXPECT_EQ(f.suppressor.render_mag_history[5 * 4 + 3], 0.0f);
  EXPECT_EQ(f.suppressor.band_state[1], 2);
}

// Random blocks (render, echo and error at varied levels, some render bins
// silent, filter lags 0..3, delay jumps) against a float32 numpy model of
// the whole block, every profile at both rates.
TEST(VexoAecSuppressorTest, MatchesTheNumpyModel) {
  struct Case {
    int32_t rate;
    int32_t level;
  };
  const Case cases[] = {
      {16000, 1}, {16000, 2}, {16000, 3}, {48000, 1}, {48000, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rate + c.level);
    SuppressorFixture f(c.rate, c.level);
    const VexoAecSuppressorParams& p = f.suppressor.params;
    std::mt19937 rng(static_cast<unsigned>(c.rate + c.level));
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::uniform_real_distribution<float> phase(-3.1f, 3.1f);
    std::uniform_int_distribution<int> lag(0, 3);
    const int blocks = 120;
    std::vector<float> input;
    std::vector<float> gains;
    auto random_bin = [&](float scale) {
      return std::polar(scale * unit(rng), phase(rng));
    };
    for (int b = 0; b < blocks; ++b) {
      const float render_level = b % 40 < 25 ? 400.0f : 1.5f;
      for (int32_t k = 0; k < f.bins; ++k) {
        f.render[k] = random_bin(render_level);
        f.echo[k] = random_bin(b % 7 == 0 ? 1.0f : 150.0f);
        f.capture[k] = random_bin(300.0f) + f.echo[k];
        f.error[k] = random_bin(unit(rng) < 0.5f ? 40.0f : 250.0f);
        f.shared.bin_values[k] = lag(rng);
      }
      f.shared.previous_delay = f.shared.current_delay;
      if (b % 30 == 29)
        f.shared.current_delay += 5 + b % 3;
      for (const SuppressorSpectrum* s :
           {&f.capture, &f.render, &f.echo, &f.error}) {
        for (const auto& v : *s) {
          input.push_back(v.real());
          input.push_back(v.imag());
        }
      }
      for (int32_t k = 0; k < f.bins; ++k)
        input.push_back(static_cast<float>(f.shared.bin_values[k]));
      input.push_back(static_cast<float>(f.shared.previous_delay));
      input.push_back(static_cast<float>(f.shared.current_delay));
      f.Run();
      gains.insert(gains.end(), f.gains.begin(), f.gains.end());
    }
    voice_test::OracleFolder folder;
    ASSERT_FALSE(folder.path().empty());
    {
      FILE* out = fopen(folder.File("in.f32").c_str(), "wb");
      ASSERT_NE(out, nullptr);
      fwrite(input.data(), sizeof(float), input.size(), out);
      fclose(out);
    }
    std::string args = "'" + folder.File("in.f32") + "' '" +
                       folder.File("out.f32") + "' " + std::to_string(blocks);
    for (int32_t v :
         {p.fft_size, p.mute_countdown, p.mute_hold, p.render_history_blocks,
          p.active_bins, p.active_bands, p.ratio_tracking}) {
      args += " " + std::to_string(v);
    }
    char buffer[64];
    for (float v : {p.initial_path_gain, p.ratio_reference, p.band_floor,
                    p.band_ceiling}) {
      snprintf(buffer, sizeof(buffer), " %.9g", v);
      args += buffer;
    }
    for (int32_t b = 0; b < p.active_bands; ++b)
      args += " " + std::to_string(p.band_edges[b]);
    for (int32_t b = 0; b < p.active_bands; ++b) {
      snprintf(buffer, sizeof(buffer), " %.9g", p.band_exponents[b]);
      args += buffer;
    }
    std::string output;
    ASSERT_EQ(voice_test::RunVoiceOracle("vexo_aec_suppressor_model.py", args,
                                         &output),
              0)
        << output;
    const std::vector<float> model =
        voice_test::ReadFloat32File(folder.File("out.f32"));
    ASSERT_EQ(model.size(), gains.size());
    int muted = 0;
    for (size_t i = 0; i < gains.size(); ++i) {
      ASSERT_NEAR(gains[i], model[i], 1e-4f)
          << "block " << i / f.bins << " bin " << i % f.bins;
      muted += gains[i] < 0.05f;
    }
    EXPECT_GT(muted, 0);
  }
}

}  // namespace
}  // namespace nbr
