#include "voice/aec/aecx/echo_delay_estimator.h"

#include <gtest/gtest.h>

#include <string.h>

#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "tests/voice/python_oracle.h"
#include "tests/voice/voice_log_capture.h"
#include "voice/aec/aecx/aecx_config.h"
#include "voice/aec/aecx/render_delay_buffer.h"
#include "voice/common/windowed_fft.h"

namespace nbr {
namespace {

using voice_log_test::VoiceLogCapture;

constexpr int32_t kBins = 257;

// A power spectrum whose bit spectrum is exactly `bits`: every bin holds
// `base`, sampled bins 3 x base when their bit is set and 0.2 x base when
// not (the 21-tap mean then lies between the two for both bin layouts).
std::vector<float> PowerWithBits(uint32_t bits,
                                 int32_t first_bin,
                                 int32_t stride,
                                 float base) {
  std::vector<float> power(kBins, base);
  for (int32_t k = 0; k < 32; ++k)
    power[first_bin + k * stride] =
        (bits >> k) & 1u ? 3.0f * base : 0.2f * base;
  return power;
}

// The lowest `n` bits set.
uint32_t LowBits(int32_t n) {
  return n >= 32 ? 0xffffffffu : (1u << n) - 1u;
}

TEST(EchoDelayEstimatorTest, BitSpectrumBitsAndValidity) {
  struct Case {
    const char* name;
    int32_t first_bin;
    int32_t stride;
    uint32_t bits;
    float base;
    bool render;
    bool energy_test;
    bool two_level;
    bool valid;
  };
  // Sampled sum = base * (0.2 * 32 + 2.8 * set bits).
  const Case kCases[] = {
      {"half set", 32, 4, 0xa5a5a5a5u, 1e6f, false, true, false, true},
      {"half set, variant bins", 11, 3, 0x0ff00ff0u, 1e6f, true, true, false,
       true},
      {"bit 0 is the first bin", 32, 4, 0x0000001fu, 1e6f, false, true, false,
       true},
      {"3 bits: density below 0.1", 32, 4, LowBits(3), 1e6f, false, true, false,
       false},
      {"4 bits", 32, 4, LowBits(4), 1e6f, false, true, false, true},
      {"28 bits", 11, 3, LowBits(28), 1e6f, true, true, false, true},
      {"29 bits: density above 0.9", 11, 3, LowBits(29), 1e6f, true, true,
       false, false},
      // 16 bits set: sampled sum = 51.2 x base.
      {"quiet capture", 32, 4, 0xffff0000u, 60000.0f, false, true, false,
       false},
      {"quiet capture, no energy test", 32, 4, 0xffff0000u, 60000.0f, false,
       false, false, true},
      // 51.2 x 7680 / 32768 = 12: loud enough for render, not in two-level.
      {"render level 12", 32, 4, 0xffff0000u, 7680.0f, true, true, false, true},
      {"render level 12, two-level", 32, 4, 0xffff0000u, 7680.0f, true, true,
       true, false},
      {"capture level 12", 32, 4, 0xffff0000u, 7680.0f, false, true, false,
       false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::vector<float> power =
        PowerWithBits(c.bits, c.first_bin, c.stride, c.base);
    const BitSpectrumEntry entry =
        ComputeBitSpectrum(power.data(), c.first_bin, c.stride, c.render,
                           c.energy_test, c.two_level);
    EXPECT_EQ(entry.bits, c.bits);
    EXPECT_EQ(entry.valid, c.valid);
  }
}

TEST(EchoDelayEstimatorTest, SilenceGivesInvalidEntries) {
  const std::vector<float> zero(kBins, 0.0f);
  for (bool energy_test : {true, false}) {
    const BitSpectrumEntry render =
        ComputeBitSpectrum(zero.data(), 32, 4, true, energy_test, false);
    EXPECT_EQ(render.bits, 0xffffffffu);
    EXPECT_FALSE(render.valid);
    const BitSpectrumEntry capture =
        ComputeBitSpectrum(zero.data(), 32, 4, false, energy_test, false);
    EXPECT_EQ(capture.bits, 0u);
    EXPECT_FALSE(capture.valid);
  }
}

// The capture rings of the echo remover and the render rings of one delay
// buffer, stepped as their owners step them (written backwards, the render
// read position on the newest block).
class EstimatorScene {
 public:
  EstimatorScene()
      : capture_spectra_(4),
        capture_powers_(4, kBins),
        blocks_(1, 1, 160),
        render_spectra_(100),
        render_powers_(100, kBins),
        view_(&blocks_, &render_powers_, &render_spectra_, nullptr) {}

  void Push(const SplitSpectrum& render, const SplitSpectrum& capture) {
    Store(render, &render_spectra_, &render_powers_);
    render_spectra_.read = render_spectra_.write;
    render_powers_.read = render_powers_.write;
    Store(capture, &capture_spectra_, &capture_powers_);
  }
  // Power spectra only (complex spectra zero).
  void PushPowers(const std::vector<float>& render,
                  const std::vector<float>& capture) {
    StorePower(render, &render_spectra_, &render_powers_);
    render_spectra_.read = render_spectra_.write;
    render_powers_.read = render_powers_.write;
    StorePower(capture, &capture_spectra_, &capture_powers_);
  }

  int32_t Estimate(EchoDelayEstimator* estimator,
                   int32_t mode = 2,
                   std::vector<int32_t>* flags = nullptr,
                   bool allow_step_down = false) {
    std::vector<int32_t> scratch(80, 0);
    return estimator->Estimate(capture_spectra_, capture_powers_, &view_, mode,
                               flags != nullptr ? flags : &scratch,
                               allow_step_down);
  }

  const FftRing& capture_spectra() const { return capture_spectra_; }
  const PowerRing& capture_powers() const { return capture_powers_; }
  const RenderView& view() const { return view_; }

 private:
  static void Store(const SplitSpectrum& s,
                    FftRing* spectra,
                    PowerRing* powers) {
    spectra->write = RingStepBack(spectra->write, spectra->size);
    powers->write = RingStepBack(powers->write, powers->size);
    spectra->spectra[spectra->write] = s;
    std::vector<float>& p = powers->spectra[powers->write];
    for (int32_t k = 0; k < kBins; ++k)
      p[k] = s.re(k) * s.re(k) + s.im(k) * s.im(k);
  }
  static void StorePower(const std::vector<float>& power,
                         FftRing* spectra,
                         PowerRing* powers) {
    spectra->write = RingStepBack(spectra->write, spectra->size);
    powers->write = RingStepBack(powers->write, powers->size);
    powers->spectra[powers->write] = power;
  }

  FftRing capture_spectra_;
  PowerRing capture_powers_;
  BlockRing blocks_;
  FftRing render_spectra_;
  PowerRing render_powers_;
  RenderView view_;
};

// Far-end spectra and their echo at a delay of `delay` blocks, scaled by
// 0.5: random complex bins of about 1000 in magnitude.
class EchoSource {
 public:
  explicit EchoSource(uint32_t seed) : rng_(seed), history_(120) {}

  void Next(int32_t delay, SplitSpectrum* render, SplitSpectrum* capture) {
    std::normal_distribution<float> normal(0.0f, 1000.0f);
    for (float& v : history_[slot_].values)
      v = normal(rng_);
    *render = history_[slot_];
    const SplitSpectrum& past =
        history_[(slot_ + history_.size() - delay) % history_.size()];
    for (int32_t i = 0; i < 2 * SplitSpectrum::kStride; ++i)
      capture->values[i] = 0.5f * past.values[i];
    slot_ = (slot_ + 1) % history_.size();
  }

 private:
  std::mt19937 rng_;
  std::vector<SplitSpectrum> history_;
  size_t slot_ = 0;
};

// The lag the scores favour (first lag wins ties).
int32_t ScoreLeader(const EchoDelayEstimator& estimator) {
  int32_t best = 0;
  for (int32_t lag = 1; lag < estimator.lag_count(); ++lag)
    if (estimator.lag_score(lag) > estimator.lag_score(best))
      best = lag;
  return best;
}

class EchoDelayEstimatorRun : public testing::Test {
 protected:
  EchoDelayEstimatorRun() : estimator_(32, 4), source_(7) {
    estimator_.SetLagCount(80);
    estimator_.SetBackgroundLevel(3);
  }

  // Runs `blocks` blocks of echo at `delay`; returns the last estimate.
  int32_t Run(int32_t delay, int32_t blocks, bool allow_step_down = false) {
    int32_t lag = -1;
    for (int32_t i = 0; i < blocks; ++i) {
      SplitSpectrum render, capture;
      source_.Next(delay, &render, &capture);
      scene_.Push(render, capture);
      lag = scene_.Estimate(&estimator_, 2, nullptr, allow_step_down);
    }
    return lag;
  }

  EchoDelayEstimator estimator_;
  EchoSource source_;
  EstimatorScene scene_;
};

TEST_F(EchoDelayEstimatorRun, FindsThePathDelay) {
  EXPECT_EQ(Run(12, 50), 12);
  EXPECT_EQ(estimator_.GetHeldStep(), 0);
  EXPECT_TRUE(estimator_.GetLagAlert());
  EXPECT_GT(estimator_.lag_score(12), 0.99f);
  EXPECT_FLOAT_EQ(estimator_.similarity().maximum, 1.0f);
  EXPECT_EQ(estimator_.similarity().index, 12);
  EXPECT_EQ(estimator_.smoothed_similarity().index, 12);
  EXPECT_EQ(estimator_.update_count(), 20);
  EXPECT_TRUE(estimator_.enough_activity());
}

TEST_F(EchoDelayEstimatorRun, OneBlockStepUpIsHeldAndReported) {
  ASSERT_EQ(Run(5, 40), 5);
  // The echo moves one block later: the scores follow, the result does not.
  EXPECT_EQ(Run(6, 300), 5);
  EXPECT_EQ(ScoreLeader(estimator_), 6);
  EXPECT_EQ(estimator_.GetHeldStep(), 1);
  EXPECT_EQ(estimator_.current_lag(), 5);
  // A step of two is taken at once and raises the alert.
  EXPECT_EQ(Run(8, 300), 8);
  EXPECT_EQ(estimator_.GetHeldStep(), 0);
  EXPECT_TRUE(estimator_.GetLagAlert());
}

TEST_F(EchoDelayEstimatorRun, OneBlockStepUpBelowLagThreeIsTaken) {
  ASSERT_EQ(Run(1, 40), 1);
  EXPECT_EQ(Run(2, 300), 2);
  EXPECT_EQ(estimator_.GetHeldStep(), 0);
}

TEST_F(EchoDelayEstimatorRun, StepDownSetsTheDecreaseFlag) {
  ASSERT_EQ(Run(9, 40, true), 9);
  EXPECT_FALSE(estimator_.GetLagDecreased());
  EXPECT_EQ(Run(8, 300, true), 8);
  EXPECT_TRUE(estimator_.GetLagDecreased());
  // A jump of two or more clears it and raises the alert.
  EXPECT_EQ(Run(12, 300, true), 12);
  EXPECT_FALSE(estimator_.GetLagDecreased());
  EXPECT_TRUE(estimator_.GetLagAlert());
}

TEST_F(EchoDelayEstimatorRun, TwoLevelModeNeedsElevenWins) {
  estimator_.SetBackgroundLevel(1);
  ASSERT_TRUE(estimator_.two_level_mode());
  int32_t first_lead = -1;
  int32_t first_result = -1;
  for (int32_t block = 0; block < 200 && first_result < 0; ++block) {
    SplitSpectrum render, capture;
    source_.Next(10, &render, &capture);
    scene_.Push(render, capture);
    const int32_t lag = scene_.Estimate(&estimator_);
    if (first_lead < 0 && ScoreLeader(estimator_) == 10)
      first_lead = block;
    if (lag == 10) {
      first_result = block;
      EXPECT_EQ(estimator_.lag_hits(10), 11);
    } else {
      EXPECT_EQ(lag, 0) << "block " << block;
    }
  }
  ASSERT_GE(first_lead, 0);
  EXPECT_EQ(first_result, first_lead + 10);
  EXPECT_GE(estimator_.held_score(), 0.8f);
}

TEST_F(EchoDelayEstimatorRun, TwoLevelModeHoldsStepsOfOneAndTwo) {
  estimator_.SetBackgroundLevel(0);
  ASSERT_EQ(Run(5, 60), 5);
  EXPECT_EQ(Run(7, 300), 5);
  EXPECT_EQ(estimator_.GetHeldStep(), 2);
  EXPECT_EQ(ScoreLeader(estimator_), 7);
}

TEST_F(EchoDelayEstimatorRun, ResetForgetsTheDelay) {
  ASSERT_EQ(Run(12, 50), 12);
  estimator_.Reset();
  EXPECT_EQ(estimator_.current_lag(), 0);
  EXPECT_EQ(estimator_.update_count(), 0);
  EXPECT_EQ(estimator_.lag_score(12), 0.5f);
  EXPECT_FALSE(estimator_.newest_capture().valid);
  EXPECT_FALSE(estimator_.newest_render().valid);
  EXPECT_EQ(Run(20, 30), 20);
}

TEST_F(EchoDelayEstimatorRun, CandidateModeCountsAndMarksCandidates) {
  // Build the history first, then look at one block of mode 3.
  Run(12, 30);
  const int32_t lag_before = estimator_.current_lag();
  SplitSpectrum render, capture;
  source_.Next(12, &render, &capture);
  scene_.Push(render, capture);
  std::vector<int32_t> flags(80, 1);
  const int32_t count = scene_.Estimate(&estimator_, 3, &flags);
  int32_t marked = 0;
  for (int32_t f : flags) {
    EXPECT_TRUE(f == 0 || f == 1);
    marked += f;
  }
  EXPECT_EQ(count, marked);
  EXPECT_GE(count, 1);
  EXPECT_LE(count, EchoDelayEstimator::kMaxCandidates);
  EXPECT_EQ(flags[12], 1);
  EXPECT_EQ(estimator_.current_lag(), lag_before);
}

TEST_F(EchoDelayEstimatorRun, ShortFlagTableHoldsNoCandidates) {
  std::vector<int32_t> flags(79, 0);
  for (int32_t block = 0; block < 40; ++block) {
    SplitSpectrum render, capture;
    source_.Next(12, &render, &capture);
    scene_.Push(render, capture);
    EXPECT_EQ(scene_.Estimate(&estimator_, 3, &flags), 0);
    EXPECT_EQ(scene_.Estimate(&estimator_, 2, &flags), 0);
  }
  for (int32_t lag = 0; lag < 80; ++lag)
    EXPECT_EQ(estimator_.lag_score(lag), 0.5f);
  for (int32_t f : flags)
    EXPECT_EQ(f, 0);
}

TEST(EchoDelayEstimatorTest, PerPairAverageOnlyInTwoLevelMode) {
  // Three valid blocks of identical render and capture bit spectra, after
  // two silent ones: lag 0 has three counted pairs out of five.
  struct Case {
    int32_t level;
    int32_t mode;
    float similarity;
  };
  const Case kCases[] = {{0, 2, 1.0f}, {3, 2, 0.6f}, {0, 3, 0.6f}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message()
                 << "level " << c.level << " mode " << c.mode);
    EchoDelayEstimator estimator(32, 4);
    estimator.SetLagCount(10);
    estimator.SetBackgroundLevel(c.level);
    EstimatorScene scene;
    const std::vector<float> silence(kBins, 0.0f);
    const uint32_t patterns[3] = {0x12345678u, 0x0f0f00ffu, 0x7e7e1818u};
    for (int32_t i = 0; i < 2; ++i) {
      scene.PushPowers(silence, silence);
      scene.Estimate(&estimator, c.mode);
    }
    for (uint32_t bits : patterns) {
      const std::vector<float> p = PowerWithBits(bits, 32, 4, 1e6f);
      scene.PushPowers(p, p);
      scene.Estimate(&estimator, c.mode);
      EXPECT_TRUE(estimator.newest_capture().valid);
      EXPECT_TRUE(estimator.newest_render().valid);
    }
    EXPECT_FLOAT_EQ(estimator.similarity().values[0], c.similarity);
  }
}

TEST(EchoDelayEstimatorTest, MatchesTheNumpyModel) {
  struct Case {
    int32_t mode;
    int32_t level;
    int32_t lags;
    int32_t first_bin;
    int32_t stride;
  };
  // Plain scores, two-level mode on the variant bins, candidate mode.
  const Case kCases[] = {
      {2, 3, 80, 32, 4}, {2, 0, 40, 11, 3}, {3, 3, 80, 32, 4}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " level " << c.level
                                    << " lags " << c.lags);
    voice_test::OracleFolder dir;
    ASSERT_FALSE(dir.path().empty());
    const std::string args =
        dir.path() + " " + std::to_string(c.mode) + " " +
        std::to_string(c.level) + " " + std::to_string(c.lags) + " " +
        std::to_string(c.first_bin) + " " + std::to_string(c.stride);
    std::string log;
    ASSERT_EQ(
        voice_test::RunVoiceOracle("delay_estimator_model.py", args, &log), 0)
        << "the numpy model needs /usr/bin/python3 with python3-numpy: " << log;
    int blocks = 0, ring = 0;
    {
      std::ifstream params(dir.File("params.txt"));
      params >> blocks >> ring;
    }
    ASSERT_GT(blocks, 0);
    const size_t n = static_cast<size_t>(blocks);
    const size_t lags = static_cast<size_t>(c.lags);
    const std::vector<float> render =
        voice_test::ReadFloat32File(dir.File("render.f32"));
    const std::vector<float> render_pow =
        voice_test::ReadFloat32File(dir.File("render_pow.f32"));
    const std::vector<float> capture =
        voice_test::ReadFloat32File(dir.File("capture.f32"));
    const std::vector<float> capture_pow =
        voice_test::ReadFloat32File(dir.File("capture_pow.f32"));
    // The int32 files read as words of the same size.
    const std::vector<float> step_words =
        voice_test::ReadFloat32File(dir.File("step_down.i32"));
    const std::vector<float> result_words =
        voice_test::ReadFloat32File(dir.File("result.i32"));
    const std::vector<float> scores =
        voice_test::ReadFloat32File(dir.File("scores.f32"));
    const std::vector<float> flag_words =
        voice_test::ReadFloat32File(dir.File("flags.i32"));
    ASSERT_EQ(render.size(), n * 514);
    ASSERT_EQ(render_pow.size(), n * kBins);
    ASSERT_EQ(capture.size(), n * 514);
    ASSERT_EQ(capture_pow.size(), n * kBins);
    ASSERT_EQ(step_words.size(), n);
    ASSERT_EQ(result_words.size(), n * 5);
    ASSERT_EQ(scores.size(), n * lags);
    ASSERT_EQ(flag_words.size(), n * lags);
    std::vector<int32_t> results(n * 5), expected_flags(n * lags), step_down(n);
    memcpy(results.data(), result_words.data(), results.size() * 4);
    memcpy(expected_flags.data(), flag_words.data(), expected_flags.size() * 4);
    memcpy(step_down.data(), step_words.data(), step_down.size() * 4);

    FftRing capture_spectra(4);
    PowerRing capture_powers(4, kBins);
    BlockRing block_ring(1, 1, 160);
    FftRing render_spectra(ring);
    PowerRing render_powers(ring, kBins);
    const RenderView view(&block_ring, &render_powers, &render_spectra,
                          nullptr);
    EchoDelayEstimator estimator(c.first_bin, c.stride);
    estimator.SetLagCount(c.lags);
    estimator.SetBackgroundLevel(c.level);
    std::vector<int32_t> flags(lags, 0);
    for (size_t t = 0; t < n; ++t) {
      SCOPED_TRACE(testing::Message() << "block " << t);
      for (FftRing* r : {&render_spectra, &capture_spectra})
        r->write = RingStepBack(r->write, r->size);
      for (PowerRing* r : {&render_powers, &capture_powers})
        r->write = RingStepBack(r->write, r->size);
      render_spectra.read = render_spectra.write;
      render_powers.read = render_powers.write;
      memcpy(render_spectra.spectra[render_spectra.write].values,
             &render[t * 514], 514 * sizeof(float));
      memcpy(capture_spectra.spectra[capture_spectra.write].values,
             &capture[t * 514], 514 * sizeof(float));
      std::copy(&render_pow[t * kBins], &render_pow[t * kBins] + kBins,
                render_powers.spectra[render_powers.write].begin());
      std::copy(&capture_pow[t * kBins], &capture_pow[t * kBins] + kBins,
                capture_powers.spectra[capture_powers.write].begin());

      const int32_t value =
          estimator.Estimate(capture_spectra, capture_powers, &view, c.mode,
                             &flags, step_down[t] != 0);
      ASSERT_EQ(value, results[t * 5]);
      ASSERT_EQ(estimator.GetHeldStep(), results[t * 5 + 1]);
      ASSERT_EQ(estimator.GetLagDecreased(), results[t * 5 + 2] != 0);
      ASSERT_EQ(estimator.GetLagAlert(), results[t * 5 + 3] != 0);
      ASSERT_EQ(estimator.current_lag(), results[t * 5 + 4]);
      for (size_t lag = 0; lag < lags; ++lag) {
        ASSERT_EQ(flags[lag], expected_flags[t * lags + lag]) << "lag " << lag;
        ASSERT_NEAR(estimator.lag_score(static_cast<int32_t>(lag)),
                    scores[t * lags + lag], 1e-5f)
            << "lag " << lag;
      }
    }
  }
}

// White noise through a real render delay buffer; the capture is the render
// `delay_samples` ago at half amplitude, analysed as the capture side does
// (352 previous and 160 new samples, windowed). Returns the estimator's
// lags of the last 50 of 200 blocks.
std::vector<int32_t> LagsThroughRenderBuffer(int32_t delay_samples,
                                             int32_t first_bin,
                                             int32_t stride,
                                             int32_t level) {
  AecxConfig config;
  RenderDelayBufferImplX render(config, 1);
  const RenderView* view = render.GetView();
  WindowedFft fft;
  EXPECT_TRUE(fft.Init(512));
  FftRing capture_spectra(4);
  PowerRing capture_powers(4, kBins);
  EchoDelayEstimator estimator(first_bin, stride);
  estimator.SetLagCount(config.echo_path.delay_lag_count);
  estimator.SetBackgroundLevel(level);
  std::vector<int32_t> flags(80, 0);
  std::vector<float> frame(512, 0.0f);
  std::vector<float> far;
  std::mt19937 rng(41);
  std::normal_distribution<float> noise(0.0f, 3000.0f);
  std::vector<int32_t> lags;
  for (int32_t b = 0; b < 200; ++b) {
    std::vector<float> x(160);
    for (float& v : x)
      v = noise(rng);
    far.insert(far.end(), x.begin(), x.end());
    render.Insert({x}, 1);
    render.PrepareCaptureProcessing();

    std::copy(frame.begin() + 160, frame.end(), frame.begin());
    for (int32_t i = 0; i < 160; ++i) {
      const int64_t source = static_cast<int64_t>(b) * 160 + i - delay_samples;
      frame[352 + i] = source >= 0 ? 0.5f * far[source] : 0.0f;
    }
    capture_spectra.write = RingStepBack(capture_spectra.write, 4);
    capture_powers.write = RingStepBack(capture_powers.write, 4);
    SplitSpectrum& y = capture_spectra.spectra[capture_spectra.write];
    fft.ForwardSplit(frame.data(), &y, false);
    std::vector<float>& y2 = capture_powers.spectra[capture_powers.write];
    for (int32_t k = 0; k < kBins; ++k)
      y2[k] = y.re(k) * y.re(k) + y.im(k) * y.im(k);
    const int32_t lag = estimator.Estimate(capture_spectra, capture_powers,
                                           view, 2, &flags, false);
    if (b >= 150)
      lags.push_back(lag);
  }
  return lags;
}

TEST(EchoDelayEstimatorTest, FindsTheDelayBehindARenderDelayBuffer) {
  struct Case {
    int32_t delay_samples;
    int32_t first_bin;
    int32_t stride;
    int32_t level;
    int32_t lag;
  };
  const Case kCases[] = {
      {800, 32, 4, 3, 5},   {1920, 32, 4, 3, 12}, {1920, 11, 3, 3, 12},
      {1920, 32, 4, 0, 12}, {0, 32, 4, 3, 0},     {9600, 32, 4, 3, 60},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message()
                 << c.delay_samples << " samples, bins " << c.first_bin << "+k*"
                 << c.stride << ", level " << c.level);
    for (int32_t lag : LagsThroughRenderBuffer(c.delay_samples, c.first_bin,
                                               c.stride, c.level))
      ASSERT_EQ(lag, c.lag);
  }
}

TEST(EchoDelayEstimatorTest, LagCountIsClamped) {
  struct Case {
    int32_t count;
    int32_t used;
    bool logged;
  };
  const Case kCases[] = {{1, 1, false},   {40, 40, false}, {80, 80, false},
                         {0, 1, true},    {-7, 1, true},   {81, 80, true},
                         {5000, 80, true}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.count);
    VoiceLogCapture log;
    EchoDelayEstimator estimator(11, 3);
    estimator.SetLagCount(c.count);
    EXPECT_EQ(estimator.lag_count(), c.used);
    EXPECT_EQ(log.Count(nimbra::kVoiceLogWarning,
                        "[VexoVoice][EchoDelayEstimator][::SetLagCount]"),
              c.logged ? 1u : 0u);
    // Every lag of the clamped table is searched without leaving it.
    EstimatorScene scene;
    EchoSource source(3);
    for (int32_t block = 0; block < 130; ++block) {
      SplitSpectrum render, capture;
      source.Next(c.used - 1, &render, &capture);
      scene.Push(render, capture);
      std::vector<int32_t> flags(static_cast<size_t>(c.used), 0);
      scene.Estimate(&estimator, 2, &flags);
    }
    EXPECT_EQ(estimator.current_lag(), c.used - 1);
  }
}

TEST(EchoDelayEstimatorTest, BinsOutsideTheSpectrumFallBack) {
  struct Case {
    int32_t first_bin;
    int32_t stride;
    bool fallback;
  };
  const Case kCases[] = {{32, 4, false}, {11, 3, false}, {9, 3, true},
                         {32, 0, true},  {32, 7, true},  {-5, 4, true}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.first_bin << "+k*" << c.stride);
    VoiceLogCapture log;
    EchoDelayEstimator estimator(c.first_bin, c.stride);
    EXPECT_EQ(estimator.first_bin(), c.fallback ? 32 : c.first_bin);
    EXPECT_EQ(estimator.bin_stride(), c.fallback ? 4 : c.stride);
    EXPECT_EQ(log.lines().size(), c.fallback ? 1u : 0u);
  }
}

TEST(EchoDelayEstimatorTest, MissingRingsKeepTheEstimateAndLogOnce) {
  VoiceLogCapture log;
  EchoDelayEstimator estimator(32, 4);
  estimator.SetLagCount(20);
  EstimatorScene scene;
  std::vector<int32_t> flags(20, 1);
  for (int32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(
        estimator.Estimate(scene.capture_spectra(), scene.capture_powers(),
                           nullptr, 2, &flags, false),
        0);
    EXPECT_EQ(
        estimator.Estimate(scene.capture_spectra(), scene.capture_powers(),
                           nullptr, 3, &flags, false),
        0);
  }
  const PowerRing short_powers(4, 100);
  EXPECT_EQ(estimator.Estimate(scene.capture_spectra(), short_powers,
                               &scene.view(), 2, &flags, false),
            0);
  for (int32_t f : flags)
    EXPECT_EQ(f, 0);
  EXPECT_EQ(log.Count(nimbra::kVoiceLogError,
                      "[VexoVoice][EchoDelayEstimator][::Estimate]"),
            1u);
}

}  // namespace
}  // namespace nbr
