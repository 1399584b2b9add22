#include "voice/aec/aecx/mode_three_echo_filter.h"

#include <gtest/gtest.h>

#include <math.h>
#include <string.h>

#include <algorithm>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "tests/voice/python_oracle.h"
#include "tests/voice/voice_log_capture.h"
#include "voice/aec/aecx/aecx_config.h"
#include "voice/aec/aecx/echo_delay_estimator.h"
#include "voice/aec/aecx/render_delay_buffer.h"

namespace nbr {
namespace {

using voice_log_test::VoiceLogCapture;

constexpr int32_t kFilterBins = 257;

// The echo remover's capture rings and the main render delay buffer's
// rings, stepped as their owners step them: written backwards, the render
// read position on the newest block.
class ModeThreeScene {
 public:
  ModeThreeScene()
      : capture_spectra_(4),
        capture_powers_(4, kFilterBins),
        blocks_(1, 1, 160),
        render_spectra_(20),
        render_powers_(20, kFilterBins),
        view_(&blocks_, &render_powers_, &render_spectra_, nullptr) {}

  void Push(const SplitSpectrum& render,
            const float* render_power,
            const SplitSpectrum& capture,
            const float* capture_power) {
    Store(render, render_power, &render_spectra_, &render_powers_);
    render_spectra_.read = render_spectra_.write;
    render_powers_.read = render_powers_.write;
    Store(capture, capture_power, &capture_spectra_, &capture_powers_);
  }
  // Powers computed from the spectra.
  void Push(const SplitSpectrum& render, const SplitSpectrum& capture) {
    const std::vector<float> x2 = Power(render);
    const std::vector<float> y2 = Power(capture);
    Push(render, x2.data(), capture, y2.data());
  }

  static std::vector<float> Power(const SplitSpectrum& s) {
    std::vector<float> p(kFilterBins);
    for (int32_t k = 0; k < kFilterBins; ++k)
      p[k] = s.re(k) * s.re(k) + s.im(k) * s.im(k);
    return p;
  }

  void Process(ModeThreeEchoFilter* filter,
               const std::vector<int32_t>& flags,
               int32_t candidates) {
    filter->Process(flags, candidates, capture_spectra_, capture_powers_,
                    &view_, &error, error_power.data(), &summary);
  }

  const SplitSpectrum& capture() const {
    return capture_spectra_.spectra[capture_spectra_.write];
  }
  const std::vector<float>& capture_power() const {
    return capture_powers_.spectra[capture_powers_.write];
  }
  // The render spectrum `age` blocks behind the read position.
  const SplitSpectrum& render(int32_t age) const {
    return render_spectra_
        .spectra[RingOffset(render_spectra_.read, age, render_spectra_.size)];
  }
  const FftRing& capture_spectra() const { return capture_spectra_; }
  const PowerRing& capture_powers() const { return capture_powers_; }

  SplitSpectrum error;
  std::vector<float> error_power = std::vector<float>(kFilterBins, -1.0f);
  SubtractorSummary summary;

 private:
  static void Store(const SplitSpectrum& s,
                    const float* power,
                    FftRing* spectra,
                    PowerRing* powers) {
    spectra->write = RingStepBack(spectra->write, spectra->size);
    powers->write = RingStepBack(powers->write, powers->size);
    spectra->spectra[spectra->write] = s;
    std::copy(power, power + kFilterBins,
              powers->spectra[powers->write].begin());
  }

  FftRing capture_spectra_;
  PowerRing capture_powers_;
  BlockRing blocks_;
  FftRing render_spectra_;
  PowerRing render_powers_;
  RenderView view_;
};

// Random far-end spectra (about 1000 per component) and their echo, 0.5
// times the far end `delay` blocks earlier; `echo` false gives unrelated
// capture spectra of the same level.
class ModeThreeSource {
 public:
  explicit ModeThreeSource(uint32_t seed) : rng_(seed), history_(16) {}

  void Next(int32_t delay,
            bool echo,
            SplitSpectrum* render,
            SplitSpectrum* capture) {
    std::normal_distribution<float> normal(0.0f, 1000.0f);
    for (float& v : history_[slot_].values)
      v = normal(rng_);
    *render = history_[slot_];
    const SplitSpectrum& past =
        history_[(slot_ + history_.size() - delay) % history_.size()];
    for (int32_t i = 0; i < 2 * SplitSpectrum::kStride; ++i)
      capture->values[i] = echo ? 0.5f * past.values[i] : 0.5f * normal(rng_);
    slot_ = (slot_ + 1) % history_.size();
  }

 private:
  std::mt19937 rng_;
  std::vector<SplitSpectrum> history_;
  size_t slot_ = 0;
};

TEST(ModeThreeEchoFilterTest, NoFlaggedLagGivesZeroError) {
  struct Case {
    const char* name;
    int32_t lag_count;
    std::vector<int32_t> flags;
    int32_t candidates;
  };
  std::vector<int32_t> flagged(12, 0);
  flagged[4] = 1;
  flagged[7] = 1;
  const Case kCases[] = {
      {"no flag", 12, std::vector<int32_t>(12, 0), 3},
      {"flags but no candidate count", 12, flagged, 0},
      {"flags other than 1", 12, std::vector<int32_t>(12, 2), 12},
      {"empty flag table", 12, {}, 2},
      {"one lag, no flag", 1, {0}, 1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ModeThreeEchoFilter filter(c.lag_count);
    ModeThreeScene scene;
    ModeThreeSource source(5);
    for (int32_t block = 0; block < 20; ++block) {
      SplitSpectrum render, capture;
      source.Next(4, true, &render, &capture);
      scene.Push(render, capture);
      scene.summary.error_level = -1.0f;
      scene.summary.capture_level = -1.0f;
      scene.summary.nlms_power = 7.0f;
      scene.Process(&filter, c.flags, c.candidates);
      for (float v : scene.error.values)
        ASSERT_EQ(v, 0.0f);
      for (float v : scene.error_power)
        ASSERT_EQ(v, 0.0f);
      float capture_level = 0.0f;
      for (float v : scene.capture_power())
        capture_level += 0.125f * v;
      EXPECT_FLOAT_EQ(scene.summary.capture_level, capture_level);
      EXPECT_EQ(scene.summary.error_level, 0.0f);
      // Figures of the linear stage the filter does not produce stay.
      EXPECT_EQ(scene.summary.nlms_power, 7.0f);
    }
    for (int32_t lag = 0; lag < filter.lag_count(); ++lag)
      for (int32_t p = 0; p < ModeThreeEchoFilter::kPartitions; ++p)
        for (float v : filter.coeffs(lag, p).values)
          ASSERT_EQ(v, 0.0f);
  }
}

TEST(ModeThreeEchoFilterTest, CoherentLagRemovesTheEcho) {
  ModeThreeEchoFilter filter(12);
  ModeThreeScene scene;
  ModeThreeSource source(11);
  std::vector<int32_t> flags(12, 0);
  flags[2] = 1;
  flags[4] = 1;
  flags[9] = 1;
  for (int32_t block = 0; block < 60; ++block) {
    SplitSpectrum render, capture;
    source.Next(4, true, &render, &capture);
    scene.Push(render, capture);
    scene.Process(&filter, flags, 3);
    for (int32_t k : {0, 1, 255, 256}) {
      ASSERT_EQ(scene.error.re(k), 0.0f) << "bin " << k;
      ASSERT_EQ(scene.error.im(k), 0.0f) << "bin " << k;
    }
  }
  // More than 30 dB of the echo is gone.
  EXPECT_LT(scene.summary.error_level, 1e-3f * scene.summary.capture_level);
  EXPECT_LT(filter.last_coherence(), 0.7f);
  // The true lag's coherence is close to 1.
  {
    SplitSpectrum render, capture;
    source.Next(4, true, &render, &capture);
    scene.Push(render, capture);
    std::vector<int32_t> only_true(12, 0);
    only_true[4] = 1;
    scene.Process(&filter, only_true, 1);
    EXPECT_GT(filter.last_coherence(), 0.99f);
    EXPECT_GT(filter.bin_coherence()[100], 0.99f);
  }
  // The lags without coherence were never adapted.
  for (int32_t lag : {2, 9})
    for (int32_t p = 0; p < ModeThreeEchoFilter::kPartitions; ++p)
      for (float v : filter.coeffs(lag, p).values)
        ASSERT_EQ(v, 0.0f) << "lag " << lag;
  // The true lag's first partition holds the path gain 0.5.
  EXPECT_NEAR(filter.coeffs(4, 0).re(100), 0.5f, 0.01f);
  EXPECT_NEAR(filter.coeffs(4, 0).im(100), 0.0f, 0.01f);
}

TEST(ModeThreeEchoFilterTest, IncoherentBlockKeepsTheCoefficients) {
  ModeThreeEchoFilter filter(8);
  ModeThreeScene scene;
  ModeThreeSource source(17);
  std::vector<int32_t> flags(8, 0);
  flags[4] = 1;
  for (int32_t block = 0; block < 30; ++block) {
    SplitSpectrum render, capture;
    source.Next(4, true, &render, &capture);
    scene.Push(render, capture);
    scene.Process(&filter, flags, 1);
  }
  // Four blocks of unrelated capture: coherence falls below 0.7.
  for (int32_t block = 0; block < 4; ++block) {
    SplitSpectrum render, capture;
    source.Next(4, false, &render, &capture);
    scene.Push(render, capture);
    scene.Process(&filter, flags, 1);
  }
  std::vector<SplitSpectrum> stored;
  for (int32_t p = 0; p < ModeThreeEchoFilter::kPartitions; ++p)
    stored.push_back(filter.coeffs(4, p));
  SplitSpectrum render, capture;
  source.Next(4, false, &render, &capture);
  scene.Push(render, capture);
  scene.Process(&filter, flags, 1);
  ASSERT_LT(filter.last_coherence(), 0.7f);
  for (int32_t p = 0; p < ModeThreeEchoFilter::kPartitions; ++p) {
    EXPECT_EQ(memcmp(stored[p].values, filter.coeffs(4, p).values,
                     sizeof(stored[p].values)),
              0);
  }
  // E = Y - S with the stored filter, or Y where that exceeds 1.15 Y2.
  const SplitSpectrum& y = scene.capture();
  const std::vector<float>& y2 = scene.capture_power();
  for (int32_t k = 2; k <= 254; ++k) {
    float sr = 0.0f, si = 0.0f;
    for (int32_t p = 0; p < ModeThreeEchoFilter::kPartitions; ++p) {
      const SplitSpectrum& h = stored[p];
      const SplitSpectrum& x = scene.render(4 + p);
      sr += h.re(k) * x.re(k) - h.im(k) * x.im(k);
      si += h.re(k) * x.im(k) + h.im(k) * x.re(k);
    }
    float er = y.re(k) - sr, ei = y.im(k) - si;
    if (er * er + ei * ei > 1.15f * y2[k]) {
      er = y.re(k);
      ei = y.im(k);
    }
    const float tolerance = 1e-3f * sqrtf(y2[k]) + 1e-3f;
    EXPECT_NEAR(scene.error.re(k), er, tolerance) << "bin " << k;
    EXPECT_NEAR(scene.error.im(k), ei, tolerance) << "bin " << k;
  }
}

TEST(ModeThreeEchoFilterTest, CandidateCountBoundsTheLagsProcessed) {
  // Only the first flagged lag fits a count of 1: the true lag, flagged
  // after it, stays unadapted.
  ModeThreeEchoFilter filter(12);
  ModeThreeScene scene;
  ModeThreeSource source(23);
  std::vector<int32_t> flags(12, 0);
  flags[1] = 1;
  flags[4] = 1;
  for (int32_t block = 0; block < 30; ++block) {
    SplitSpectrum render, capture;
    source.Next(4, true, &render, &capture);
    scene.Push(render, capture);
    scene.Process(&filter, flags, 1);
  }
  for (float v : filter.coeffs(4, 0).values)
    ASSERT_EQ(v, 0.0f);
  // With no usable filter the error is the capture itself.
  EXPECT_NEAR(scene.summary.error_level, scene.summary.capture_level,
              0.05f * scene.summary.capture_level);
}

TEST(ModeThreeEchoFilterTest, MatchesTheNumpyModel) {
  voice_test::OracleFolder dir;
  ASSERT_FALSE(dir.path().empty());
  std::string log;
  ASSERT_EQ(voice_test::RunVoiceOracle("mode_three_filter_model.py", dir.path(),
                                       &log),
            0)
      << "the numpy model needs /usr/bin/python3 with python3-numpy: " << log;
  int lags = 0, blocks = 0;
  {
    std::ifstream params(dir.File("params.txt"));
    params >> lags >> blocks;
  }
  ASSERT_GT(lags, 0);
  ASSERT_GT(blocks, 0);
  const size_t n = static_cast<size_t>(blocks);
  const std::vector<float> render =
      voice_test::ReadFloat32File(dir.File("render.f32"));
  const std::vector<float> render_pow =
      voice_test::ReadFloat32File(dir.File("render_pow.f32"));
  const std::vector<float> capture =
      voice_test::ReadFloat32File(dir.File("capture.f32"));
  const std::vector<float> capture_pow =
      voice_test::ReadFloat32File(dir.File("capture_pow.f32"));
  // The int32 files have the size of float32 ones.
  const std::vector<float> flag_words =
      voice_test::ReadFloat32File(dir.File("flags.i32"));
  const std::vector<float> count_words =
      voice_test::ReadFloat32File(dir.File("count.i32"));
  const std::vector<float> error =
      voice_test::ReadFloat32File(dir.File("error.f32"));
  const std::vector<float> error_pow =
      voice_test::ReadFloat32File(dir.File("error_pow.f32"));
  const std::vector<float> levels =
      voice_test::ReadFloat32File(dir.File("levels.f32"));
  ASSERT_EQ(render.size(), n * 514);
  ASSERT_EQ(render_pow.size(), n * 257);
  ASSERT_EQ(capture.size(), n * 514);
  ASSERT_EQ(capture_pow.size(), n * 257);
  ASSERT_EQ(flag_words.size(), n * lags);
  ASSERT_EQ(count_words.size(), n);
  ASSERT_EQ(error.size(), n * 514);
  ASSERT_EQ(error_pow.size(), n * 257);
  ASSERT_EQ(levels.size(), n * 2);

  ModeThreeEchoFilter filter(lags);
  ModeThreeScene scene;
  int replaced = 0;
  for (size_t t = 0; t < n; ++t) {
    SCOPED_TRACE(testing::Message() << "block " << t);
    SplitSpectrum x, y;
    memcpy(x.values, &render[t * 514], sizeof(x.values));
    memcpy(y.values, &capture[t * 514], sizeof(y.values));
    scene.Push(x, &render_pow[t * 257], y, &capture_pow[t * 257]);
    std::vector<int32_t> flags(static_cast<size_t>(lags));
    memcpy(flags.data(), &flag_words[t * lags], flags.size() * 4);
    int32_t count;
    memcpy(&count, &count_words[t], 4);
    scene.Process(&filter, flags, count);

    // Each bin agrees to a small fraction of its capture's magnitude.
    for (int32_t k = 0; k < 257; ++k) {
      const float y2 = capture_pow[t * 257 + k];
      const float tolerance = 1e-3f * sqrtf(y2) + 0.05f;
      ASSERT_NEAR(scene.error.re(k), error[t * 514 + k], tolerance)
          << "bin " << k;
      ASSERT_NEAR(scene.error.im(k), error[t * 514 + 257 + k], tolerance)
          << "bin " << k;
      ASSERT_NEAR(scene.error_power[k], error_pow[t * 257 + k],
                  2e-3f * y2 + 1.0f)
          << "bin " << k;
      replaced += t > 0 && error_pow[t * 257 + k] == y2 && y2 > 0.0f;
    }
    EXPECT_NEAR(scene.summary.error_level, levels[t * 2],
                1e-4f * levels[t * 2 + 1]);
    EXPECT_NEAR(scene.summary.capture_level, levels[t * 2 + 1],
                1e-5f * levels[t * 2 + 1]);
  }
  // The sign flip made the error exceed the capture in some bins.
  EXPECT_GT(replaced, 0);
}

// White noise through a real render delay buffer; the capture is the render
// `delay_samples` ago at half amplitude plus a little noise, analysed as the
// capture side does. The main delay estimator, in mode 3, flags the
// candidates the filter works on, as the echo remover wires them. Returns
// the echo reduction in dB over the last 50 of 300 blocks.
double ModeThreeReductionDb(int32_t delay_samples) {
  AecxConfig config;
  RenderDelayBufferImplX render(config, 1);
  const RenderView* view = render.GetView();
  WindowedFft fft;
  EXPECT_TRUE(fft.Init(512));
  FftRing capture_spectra(4);
  PowerRing capture_powers(4, kFilterBins);
  const int32_t lags = config.echo_path.delay_lag_count;
  EchoDelayEstimator estimator(32, 4);
  estimator.SetLagCount(lags);
  ModeThreeEchoFilter filter(lags);
  std::vector<int32_t> flags(static_cast<size_t>(lags), 0);
  std::vector<float> frame(512, 0.0f);
  std::vector<float> far;
  std::mt19937 rng(43);
  std::normal_distribution<float> noise(0.0f, 3000.0f);
  std::normal_distribution<float> near(0.0f, 3.0f);
  SplitSpectrum e;
  std::vector<float> e2(kFilterBins);
  double echo = 0.0, left = 0.0;
  for (int32_t b = 0; b < 300; ++b) {
    std::vector<float> x(160);
    for (float& v : x)
      v = noise(rng);
    far.insert(far.end(), x.begin(), x.end());
    render.Insert({x}, 1);
    render.PrepareCaptureProcessing();

    std::copy(frame.begin() + 160, frame.end(), frame.begin());
    for (int32_t i = 0; i < 160; ++i) {
      const int64_t source = static_cast<int64_t>(b) * 160 + i - delay_samples;
      frame[352 + i] = (source >= 0 ? 0.5f * far[source] : 0.0f) + near(rng);
    }
    capture_spectra.write = RingStepBack(capture_spectra.write, 4);
    capture_powers.write = RingStepBack(capture_powers.write, 4);
    SplitSpectrum& y = capture_spectra.spectra[capture_spectra.write];
    fft.ForwardSplit(frame.data(), &y, false);
    capture_powers.spectra[capture_powers.write] = ModeThreeScene::Power(y);

    std::fill(flags.begin(), flags.end(), 0);
    const int32_t candidates = estimator.Estimate(
        capture_spectra, capture_powers, view, 3, &flags, false);
    SubtractorSummary summary;
    filter.Process(flags, candidates, capture_spectra, capture_powers, view, &e,
                   e2.data(), &summary);
    if (b >= 250) {
      echo += summary.capture_level;
      left += summary.error_level;
    }
  }
  return 10.0 * log10(echo / left);
}

TEST(ModeThreeEchoFilterTest, CancelsAnEchoFoundByTheDelayEstimator) {
  struct Case {
    int32_t delay_samples;
    double min_db;
  };
  // Whole blocks (the near-end noise, 50 dB down, is what is left), and one
  // half a block off the block grid.
  const Case kCases[] = {{800, 40.0}, {1920, 40.0}, {880, 6.0}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.delay_samples);
    const double db = ModeThreeReductionDb(c.delay_samples);
    EXPECT_GE(db, c.min_db);
  }
}

TEST(ModeThreeEchoFilterTest, LagCountIsClamped) {
  struct Case {
    int32_t count;
    int32_t used;
    bool logged;
  };
  const Case kCases[] = {{1, 1, false}, {80, 80, false}, {0, 1, true},
                         {-3, 1, true}, {81, 80, true},  {100000, 80, true}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.count);
    VoiceLogCapture log;
    ModeThreeEchoFilter filter(c.count);
    EXPECT_EQ(filter.lag_count(), c.used);
    EXPECT_EQ(log.Count(nimbra::kVoiceLogWarning,
                        "[VexoVoice][ModeThreeEchoFilter][::"
                        "ModeThreeEchoFilter]"),
              c.logged ? 1u : 0u);
    // A flag table longer than the filter is read only up to its lags.
    ModeThreeScene scene;
    std::vector<int32_t> flags(200, 1);
    scene.Process(&filter, flags, 200);
  }
}

TEST(ModeThreeEchoFilterTest, MissingViewGivesZeroErrorAndLogsOnce) {
  VoiceLogCapture log;
  ModeThreeEchoFilter filter(8);
  ModeThreeScene scene;
  ModeThreeSource source(29);
  std::vector<int32_t> flags(8, 1);
  for (int32_t block = 0; block < 3; ++block) {
    SplitSpectrum render, capture;
    source.Next(2, true, &render, &capture);
    scene.Push(render, capture);
    std::vector<float> e2(kFilterBins, 5.0f);
    SplitSpectrum e;
    std::fill(e.values, e.values + 514, 5.0f);
    SubtractorSummary summary;
    summary.error_level = 3.0f;
    filter.Process(flags, 8, scene.capture_spectra(), scene.capture_powers(),
                   nullptr, &e, e2.data(), &summary);
    for (float v : e.values)
      ASSERT_EQ(v, 0.0f);
    for (float v : e2)
      ASSERT_EQ(v, 0.0f);
    EXPECT_EQ(summary.error_level, 0.0f);
  }
  EXPECT_EQ(log.Count(nimbra::kVoiceLogError,
                      "[VexoVoice][ModeThreeEchoFilter][::Process]"),
            1u);
}

}  // namespace
}  // namespace nbr
