#include "voice/aec/vexoaec/vexo_aec_filter.h"

#include <gtest/gtest.h>

#include <complex>
#include <deque>
#include <random>
#include <string>
#include <vector>

#include "tests/voice/python_oracle.h"

#include "voice/aec/vexoaec/vexo_aec_config.h"
#include "voice/aec/vexoaec/vexo_aec_shared_state.h"

namespace nbr {
namespace {

using FilterSpectrum = std::vector<std::complex<float>>;

VexoAecConfig FilterConfig(int32_t rate, int32_t level) {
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

FilterSpectrum NoiseSpectrum(std::mt19937* rng, int32_t bins, float scale) {
  std::normal_distribution<float> normal(0.0f, scale);
  FilterSpectrum s(static_cast<size_t>(bins));
  for (auto& v : s)
    v = std::complex<float>(normal(*rng), normal(*rng));
  return s;
}

class FilterFixture {
 public:
  FilterFixture(int32_t rate, int32_t level) {
    const VexoAecConfig config = FilterConfig(rate, level);
    EXPECT_EQ(vexo_aec_filter_create(config.filter, &filter), 0);
    EXPECT_EQ(vexo_aec_shared_state_create(rate, &shared), 0);
    bins = config.fft_size / 2 + 1;
    echo.assign(static_cast<size_t>(bins), {});
    error.assign(static_cast<size_t>(bins), {});
  }
  ~FilterFixture() {
    vexo_aec_filter_free(&filter);
    vexo_aec_shared_state_free(&shared);
  }

  void Run(const FilterSpectrum& capture, const FilterSpectrum& render) {
    ASSERT_EQ(
        vexo_aec_filter_process(capture.data(), render.data(), echo.data(),
                                error.data(), bins, &filter, &shared),
        0);
  }

  VexoAecFilter filter;
  VexoAecSharedState shared;
  int32_t bins = 0;
  FilterSpectrum echo;
  FilterSpectrum error;
};

TEST(VexoAecFilterTest, GroupLayoutFollowsTheLevel) {
  struct Case {
    int32_t rate;
    int32_t level;
    std::vector<int32_t> taps;
    int32_t longest;
  };
  const Case cases[] = {
      {16000, 0, {6, 6}, 6},
      {16000, 2, {8, 8}, 8},
      {48000, 1, {6, 6, 4, 4, 4, 4}, 6},
      {48000, 2, {8, 8, 6, 4, 0, 0}, 8},
      {48000, 4, {8, 8, 6, 4, 0, 0}, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rate * 10 + c.level);
    FilterFixture f(c.rate, c.level);
    ASSERT_EQ(f.filter.group_count, static_cast<int32_t>(c.taps.size()));
    EXPECT_EQ(f.filter.max_taps, c.longest);
    for (size_t g = 0; g < c.taps.size(); ++g) {
      EXPECT_EQ(f.filter.taps[g], c.taps[g]);
      EXPECT_EQ(f.filter.short_taps[g], 4);
      EXPECT_EQ(f.filter.peak_span[g], 4);
      EXPECT_EQ(f.filter.first_bin[g], static_cast<int32_t>(80 * g));
      const int32_t end = g + 1 == c.taps.size() ? f.bins : 80 * (g + 1);
      EXPECT_EQ(f.filter.end_bin[g], end);
    }
    EXPECT_EQ(f.filter.render_threshold[0], 0.49f);
    EXPECT_EQ(f.filter.background_step[f.bins - 1], 1.0f);
  }
}

// At 48 kHz and levels 2 to 4 the two top groups (16 to 24 kHz) carry no
// filter: their bins pass unchanged and get no echo estimate.
TEST(VexoAecFilterTest, TopGroupsPassAtLevelTwoAnd48kHz) {
  FilterFixture f(48000, 2);
  std::mt19937 rng(11);
  const std::complex<float> untouched(-123.0f, 456.0f);
  for (int block = 0; block < 60; ++block) {
    const FilterSpectrum render = NoiseSpectrum(&rng, f.bins, 2000.0f);
    FilterSpectrum capture(render.size());
    for (size_t k = 0; k < capture.size(); ++k)
      capture[k] = 0.5f * render[k];
    std::fill(f.echo.begin(), f.echo.end(), untouched);
    f.Run(capture, render);
    for (int32_t k = 320; k < f.bins; ++k) {
      ASSERT_EQ(f.error[k], capture[k]) << k;
      ASSERT_EQ(f.echo[k], untouched) << k;
    }
  }
  // Below 16 kHz the echo is being learnt.
  EXPECT_LT(std::abs(f.error[100]), 0.5f * std::abs(f.echo[100]));
}

TEST(VexoAecFilterTest, SilentCaptureKeepsEveryFilterAtZero) {
  FilterFixture f(16000, 2);
  std::mt19937 rng(1);
  const FilterSpectrum silence(static_cast<size_t>(f.bins));
  for (int block = 0; block < 50; ++block) {
    f.Run(silence, NoiseSpectrum(&rng, f.bins, 3000.0f));
    for (int32_t k = 0; k < f.bins; ++k) {
      ASSERT_EQ(f.error[k], std::complex<float>()) << k;
      ASSERT_EQ(f.echo[k], std::complex<float>()) << k;
    }
  }
  for (int32_t i = 0; i < f.bins * f.filter.max_taps; ++i) {
    ASSERT_EQ(f.filter.main_coeffs[i], std::complex<float>());
    ASSERT_EQ(f.filter.background_coeffs[i], std::complex<float>());
  }
}

// An echo path of two blocks' delay and a per-bin gain: the filters learn
// it, the background filter is promoted into the main filter, the error
// falls far below the capture, and the peak lag of every bin is 2.
TEST(VexoAecFilterTest, LearnsAnEchoPathAndPromotesTheBackgroundFilter) {
  for (int32_t rate : {16000, 48000}) {
    SCOPED_TRACE(rate);
    FilterFixture f(rate, 2);
    std::mt19937 rng(5);
    std::deque<FilterSpectrum> past;
    double capture_energy = 0.0;
    double error_energy = 0.0;
    const int32_t filtered = rate == 16000 ? f.bins : 320;
    for (int block = 0; block < 400; ++block) {
      past.push_front(NoiseSpectrum(&rng, f.bins, 1000.0f));
      if (past.size() > 3)
        past.pop_back();
      FilterSpectrum capture(static_cast<size_t>(f.bins));
      if (past.size() == 3) {
        for (int32_t k = 0; k < f.bins; ++k)
          capture[k] = std::polar(0.3f + 0.001f * k, 0.01f * k) * past[2][k];
      }
      f.Run(capture, past.front());
      if (block >= 300) {
        for (int32_t k = 2; k < filtered; ++k) {
          capture_energy += std::norm(capture[k]);
          error_energy += std::norm(f.error[k]);
        }
      }
    }
    EXPECT_GT(10.0 * std::log10(capture_energy / error_energy), 20.0);
    int promoted = 0;
    const int32_t a = f.filter.max_taps;
    for (int32_t k = 2; k < filtered; ++k) {
      // Tap L - 1 is the newest block in a group of L taps.
      const int32_t taps =
          f.filter
              .taps[k / 80 < f.filter.group_count ? k / 80
                                                  : f.filter.group_count - 1];
      promoted += std::abs(f.filter.main_coeffs[k * a + taps - 3]) > 0.1f;
      ASSERT_EQ(f.shared.bin_values[k], 2) << k;
    }
    EXPECT_EQ(promoted, filtered - 2);
  }
}

// Prepares bin `k` of a fresh 16 kHz filter so that one block with the given
// capture and render meets the conditions the test names.
struct BinState {
  float capture_power;
  float render_power;
  float main_error_power;
  float background_error_power;
  float short_error_power;
  float chosen_error_power;
};

void Preset(VexoAecFilter* f, int32_t k, const BinState& s) {
  f->capture_power[k] = s.capture_power;
  f->render_power[k] = s.render_power;
  f->main_error_power[k] = s.main_error_power;
  f->background_error_power[k] = s.background_error_power;
  f->short_error_power[k] = s.short_error_power;
  f->chosen_error_power[k] = s.chosen_error_power;
}

// When promotion holds, the main filter takes the background coefficients
// as they were before this block's background update.
TEST(VexoAecFilterTest, PromotionCopiesTheBackgroundBeforeItsUpdate) {
  FilterFixture f(16000, 2);
  const int32_t k = 40;
  const int32_t a = f.filter.max_taps;
  Preset(&f.filter, k, {1e6f, 1e6f, 1e6f, 1.0f, 1e6f, 1e6f});
  const std::complex<float> tap(0.5f, 0.0f);
  f.filter.background_coeffs[k * a + a - 1] = tap;
  FilterSpectrum render(static_cast<size_t>(f.bins));
  FilterSpectrum capture(static_cast<size_t>(f.bins));
  render[k] = std::complex<float>(1000.0f, 0.0f);
  capture[k] = tap * render[k] + std::complex<float>(100.0f, 0.0f);
  f.Run(capture, render);
  EXPECT_EQ(f.filter.main_coeffs[k * a + a - 1], tap);
  EXPECT_NE(f.filter.background_coeffs[k * a + a - 1], tap);
  EXPECT_EQ(f.filter.choice[k], 1);
  EXPECT_EQ(f.error[k], std::complex<float>(100.0f, 0.0f));
  // The other bins saw no activity: nothing was copied there.
  EXPECT_EQ(f.filter.main_coeffs[(k + 1) * a + a - 1], std::complex<float>());
}

// Diverged background and short filters (smoothed error more than 9 dB
// above the smoothed capture) are zeroed within the block, but only while
// render and capture are active; the main filter is never touched.
TEST(VexoAecFilterTest, NineDecibelDivergenceResetsTheAdaptedFilters) {
  struct Case {
    float render_threshold;
    bool reset;
  };
  const Case cases[] = {{0.49f, true}, {1e9f, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reset);
    FilterFixture f(16000, 2);
    const int32_t k = 100;
    const int32_t a = f.filter.max_taps;
    const std::complex<float> diverged(10.0f, 0.0f);
    for (int32_t i = 0; i < a; ++i) {
      f.filter.main_coeffs[k * a + i] = diverged;
      f.filter.background_coeffs[k * a + i] = diverged;
    }
    for (int32_t i = 0; i < 4; ++i)
      f.filter.short_coeffs[k * 4 + i] = diverged;
    // Both long filters equally bad, so no recovery copy; the short filter
    // no worse than them, so no reload.
    Preset(&f.filter, k, {1e4f, 1e6f, 1e8f, 1e8f, 1e8f, 1e8f});
    f.filter.render_threshold[k] = c.render_threshold;
    FilterSpectrum render(static_cast<size_t>(f.bins));
    FilterSpectrum capture(static_cast<size_t>(f.bins));
    render[k] = std::complex<float>(300.0f, 0.0f);
    capture[k] = std::complex<float>(100.0f, 0.0f);
    f.Run(capture, render);
    const float background =
        std::abs(f.filter.background_coeffs[k * a + a - 1]);
    const float short_tap = std::abs(f.filter.short_coeffs[k * 4 + 3]);
    if (c.reset) {
      EXPECT_LT(background, 0.01f);
      EXPECT_LT(short_tap, 0.01f);
      EXPECT_EQ(f.filter.background_error[k], capture[k]);
      EXPECT_EQ(f.filter.short_error[k], capture[k]);
    } else {
      EXPECT_EQ(background, 10.0f);
      EXPECT_EQ(short_tap, 10.0f);
    }
    EXPECT_EQ(f.filter.main_coeffs[k * a + a - 1], diverged);
  }
}

// A background filter 3 dB behind the main one is recovered from it.
TEST(VexoAecFilterTest, BackgroundFallingBehindIsRecoveredFromMain) {
  FilterFixture f(16000, 2);
  const int32_t k = 30;
  const int32_t a = f.filter.max_taps;
  const std::complex<float> good(0.25f, 0.0f);
  f.filter.main_coeffs[k * a + a - 1] = good;
  f.filter.background_coeffs[k * a + a - 1] = std::complex<float>(-2.0f, 0.0f);
  Preset(&f.filter, k, {1e6f, 1e6f, 1e3f, 1e5f, 1e6f, 1e6f});
  FilterSpectrum render(static_cast<size_t>(f.bins));
  FilterSpectrum capture(static_cast<size_t>(f.bins));
  render[k] = std::complex<float>(1000.0f, 0.0f);
  capture[k] = good * render[k];
  f.Run(capture, render);
  // Copied, and the update then saw the main filter's zero error.
  EXPECT_EQ(f.filter.background_coeffs[k * a + a - 1], good);
  EXPECT_EQ(f.filter.background_error[k], std::complex<float>());
  EXPECT_EQ(f.filter.choice[k], 0);
}

// Render powers below 1 count as 1: with a quiet render Sx tends to 1, so
// adaptation goes on with the creation threshold 0.49 and stops after a
// reset (4.1666665).
TEST(VexoAecFilterTest, QuietRenderAdaptsOnlyBeforeAReset) {
  for (bool reset : {false, true}) {
    SCOPED_TRACE(reset);
    FilterFixture f(16000, 2);
    if (reset) {
      vexo_aec_filter_reset(&f.filter);
      EXPECT_EQ(f.filter.render_threshold[3], 4.1666665f);
      EXPECT_EQ(f.filter.capture_threshold[3], 4.0f);
      EXPECT_EQ(f.filter.short_step[3], 0.5f);
    }
    FilterSpectrum render(static_cast<size_t>(f.bins),
                          std::complex<float>(0.5f, 0.0f));
    FilterSpectrum capture(static_cast<size_t>(f.bins),
                           std::complex<float>(50.0f, 0.0f));
    for (int block = 0; block < 100; ++block)
      f.Run(capture, render);
    EXPECT_NEAR(f.filter.render_power[10], 1.0f, 0.01f);
    const float learnt = std::abs(f.filter.short_coeffs[10 * 4 + 3]);
    if (reset) {
      EXPECT_EQ(learnt, 0.0f);
    } else {
      EXPECT_GT(learnt, 0.0f);
    }
  }
}

TEST(VexoAecFilterTest, PeakLagTiesKeepTheNewestTap) {
  struct Case {
    float tap1;  // one block back
    float tap2;  // two blocks back
    int32_t lag;
  };
  const Case cases[] = {{1.0f, 1.0f, 1}, {1.0f, 1.5f, 2}, {0.0f, 0.0f, 0}};
  for (const Case& c : cases) {
    FilterFixture f(16000, 2);
    const int32_t k = 50;
    const int32_t a = f.filter.max_taps;
    f.filter.main_coeffs[k * a + a - 2] = c.tap1;
    f.filter.main_coeffs[k * a + a - 3] = c.tap2;
    f.filter.main_coeffs[k * a + a - 6] = 9.0f;  // beyond the searched span
    // Silent render: every filter's echo is 0, the main filter is chosen.
    FilterSpectrum render(static_cast<size_t>(f.bins));
    FilterSpectrum capture(static_cast<size_t>(f.bins),
                           std::complex<float>(10.0f, 0.0f));
    f.Run(capture, render);
    EXPECT_EQ(f.filter.choice[k], 0);
    EXPECT_EQ(f.shared.bin_values[k], c.lag) << c.tap1 << " " << c.tap2;
  }
  // With a peak span of 1 the lag is always 0.
  VexoAecFilterParams params = FilterConfig(16000, 2).filter;
  params.short_taps = 1;
  VexoAecFilter filter;
  ASSERT_EQ(vexo_aec_filter_create(params, &filter), 0);
  VexoAecSharedState shared;
  ASSERT_EQ(vexo_aec_shared_state_create(16000, &shared), 0);
  shared.bin_values[50] = 7;
  filter.main_coeffs[50 * 8 + 5] = 3.0f;
  FilterSpectrum render(161);
  FilterSpectrum capture(161, std::complex<float>(10.0f, 0.0f));
  FilterSpectrum echo(161), error(161);
  ASSERT_EQ(vexo_aec_filter_process(capture.data(), render.data(), echo.data(),
                                    error.data(), 161, &filter, &shared),
            0);
  EXPECT_EQ(shared.bin_values[50], 0);
  vexo_aec_filter_free(&filter);
  vexo_aec_shared_state_free(&shared);
}

// Random render and an echo path of one to three blocks that changes twice,
// with quiet render spells and near-end noise, against a float32 numpy
// model of the whole block: every output and peak lag at both rates (the
// 48 kHz run with its two unfiltered top groups).
TEST(VexoAecFilterTest, MatchesTheNumpyModel) {
  for (int32_t rate : {16000, 48000}) {
    SCOPED_TRACE(rate);
    FilterFixture f(rate, 2);
    std::mt19937 rng(static_cast<unsigned>(rate));
    std::normal_distribution<float> normal(0.0f, 1.0f);
    const int blocks = 150;
    std::deque<FilterSpectrum> past;
    std::vector<float> input;
    std::vector<float> output;
    for (int b = 0; b < blocks; ++b) {
      const float level = b % 50 < 40 ? 1500.0f : 0.5f;
      past.push_front(NoiseSpectrum(&rng, f.bins, level));
      if (past.size() > 4)
        past.pop_back();
      const size_t lag = b < 60 ? 2 : (b < 110 ? 1 : 3);
      FilterSpectrum capture = NoiseSpectrum(&rng, f.bins, 20.0f);
      if (past.size() > lag) {
        for (int32_t k = 0; k < f.bins; ++k)
          capture[k] +=
              std::polar(b < 60 ? 0.4f : 0.7f, 0.02f * k) * past[lag][k];
      }
      for (const FilterSpectrum* s : {&capture, &past.front()}) {
        for (const auto& v : *s) {
          input.push_back(v.real());
          input.push_back(v.imag());
        }
      }
      std::fill(f.echo.begin(), f.echo.end(), std::complex<float>());
      f.Run(capture, past.front());
      for (const FilterSpectrum* s : {&f.echo, &f.error}) {
        for (const auto& v : *s) {
          output.push_back(v.real());
          output.push_back(v.imag());
        }
      }
      for (int32_t k = 0; k < f.bins; ++k)
        output.push_back(static_cast<float>(f.shared.bin_values[k]));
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
                       folder.File("out.f32") + "' " + std::to_string(blocks) +
                       " " + std::to_string(f.filter.fft_size) + " " +
                       std::to_string(f.filter.short_taps[0]);
    for (int32_t g = 0; g < f.filter.group_count; ++g)
      args += " " + std::to_string(f.filter.taps[g]);
    std::string log;
    ASSERT_EQ(
        voice_test::RunVoiceOracle("vexo_aec_filter_model.py", args, &log), 0)
        << log;
    const std::vector<float> model =
        voice_test::ReadFloat32File(folder.File("out.f32"));
    ASSERT_EQ(model.size(), output.size());
    const size_t per_block = 5 * static_cast<size_t>(f.bins);
    for (size_t i = 0; i < output.size(); ++i) {
      const size_t at = i % per_block;
      if (at < 4 * static_cast<size_t>(f.bins)) {
        ASSERT_NEAR(output[i], model[i], 0.05f)
            << "block " << i / per_block << " value " << at;
      } else {
        ASSERT_EQ(output[i], model[i])
            << "block " << i / per_block << " lag of bin "
            << at - 4 * static_cast<size_t>(f.bins);
      }
    }
  }
}

TEST(VexoAecFilterTest, RefusesBadSizesAndLayouts) {
  VexoAecFilterParams params = FilterConfig(16000, 2).filter;
  VexoAecFilter filter;
  params.fft_size = 512;
  EXPECT_EQ(vexo_aec_filter_create(params, &filter), kVexoAecFilterBadSize);
  EXPECT_FALSE(filter.history);
  params = FilterConfig(16000, 2).filter;
  params.group_taps[1] = 129;
  EXPECT_EQ(vexo_aec_filter_create(params, &filter), -1);
  params.group_taps[1] = 2;  // shorter than the 4-tap short filter
  EXPECT_EQ(vexo_aec_filter_create(params, &filter), -1);
  EXPECT_FALSE(filter.history);

  FilterFixture f(16000, 2);
  FilterSpectrum spectrum(481, std::complex<float>(1.0f, 1.0f));
  FilterSpectrum out(481, std::complex<float>(7.0f, 7.0f));
  EXPECT_EQ(
      vexo_aec_filter_process(spectrum.data(), spectrum.data(), out.data(),
                              out.data(), 481, &f.filter, &f.shared),
      kVexoAecFilterBadBins);
  EXPECT_EQ(out[0], std::complex<float>(7.0f, 7.0f));
  EXPECT_EQ(f.filter.history_index, 0);
}

}  // namespace
}  // namespace nbr
