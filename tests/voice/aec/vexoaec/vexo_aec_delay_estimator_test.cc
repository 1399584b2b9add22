#include "voice/aec/vexoaec/vexo_aec_delay_estimator.h"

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

using DelaySpectrum = std::vector<std::complex<float>>;

VexoAecConfig BuildConfig(int32_t rate, int32_t level, int32_t delay_mode) {
  VexoAecSettings settings;
  settings.sample_rate_hz = rate;
  settings.capture_channels = 1;
  settings.render_channels = 1;
  settings.output_channels = 1;
  settings.delay_mode = delay_mode;
  settings.aec_enable = 1;
  settings.aec_level = level;
  VexoAecConfig config;
  EXPECT_EQ(VexoAecBuildConfig(settings, 10, &config), 0);
  return config;
}

// The canceller's render history: per bin 2H entries, the last H at
// index ... index + H - 1, newest last.
class RenderHistory {
 public:
  RenderHistory(int32_t blocks, int32_t bins)
      : blocks_(blocks),
        bins_(bins),
        window_(static_cast<size_t>(bins) * 2 * blocks) {}

  void Push(const DelaySpectrum& s) {
    const size_t span = 2 * static_cast<size_t>(blocks_);
    for (int32_t k = 0; k < bins_; ++k) {
      std::complex<float>* w = &window_[k * span];
      if (index_ < blocks_) {
        w[blocks_ + index_] = s[static_cast<size_t>(k)];
      } else {
        for (int32_t p = 0; p < blocks_ - 1; ++p)
          w[p] = w[blocks_ + 1 + p];
        w[blocks_ - 1] = s[static_cast<size_t>(k)];
      }
    }
    index_ = index_ < blocks_ ? index_ + 1 : 0;
  }

  const std::complex<float>* data() const { return window_.data(); }
  int32_t blocks() const { return blocks_; }
  int32_t index() const { return index_; }

 private:
  int32_t blocks_;
  int32_t bins_;
  int32_t index_ = 0;
  std::vector<std::complex<float>> window_;
};

DelaySpectrum RandomSpectrum(std::mt19937* rng, int32_t bins, float magnitude) {
  std::uniform_real_distribution<float> phase(-3.14159f, 3.14159f);
  std::uniform_real_distribution<float> spread(0.5f, 1.5f);
  DelaySpectrum s(static_cast<size_t>(bins));
  for (auto& v : s)
    v = std::polar(magnitude * spread(*rng), phase(*rng));
  return s;
}

class DelayVoteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const VexoAecConfig config = BuildConfig(16000, 2, 1);
    ASSERT_EQ(vexo_aec_delay_estimator_create(config.delay, &estimator_), 0);
    ASSERT_EQ(estimator_.vote_threshold, 4);
    ASSERT_EQ(estimator_.lag_offset, 1);
    ASSERT_EQ(estimator_.hysteresis, 1);
  }
  void TearDown() override { vexo_aec_delay_estimator_free(&estimator_); }

  VexoAecDelayEstimator estimator_;
};

// Peaks at lag 5 twice give delay 4; a single later peak at lag 6 only
// brings the two lags level at 4 votes, so the delay stays 4; a second one
// makes lag 5 the winner, which the hysteresis does not follow.
TEST_F(DelayVoteTest, VotesGivingDelayFourThatOnePeakAtLagSixDoesNotMove) {
  struct Step {
    float peak;
    int32_t lag;
    int32_t votes4;
    int32_t votes5;
    int32_t best_lag;
    int32_t delay;
  };
  const Step steps[] = {
      {0.9f, 5, 4, 0, 0, 0},  {0.85f, 5, 8, 0, 4, 4}, {0.9f, 6, 4, 4, 4, 4},
      {0.9f, 6, 0, 8, 5, 4},  {0.9f, 6, 0, 9, 5, 4},  {0.3f, 2, 0, 9, 5, 4},
      {0.95f, 9, 0, 5, 5, 4}, {0.95f, 9, 0, 1, 8, 8},
  };
  int n = 0;
  for (const Step& s : steps) {
    SCOPED_TRACE(++n);
    EXPECT_EQ(vexo_aec_delay_estimator_vote(s.peak, s.lag, &estimator_),
              s.delay);
    EXPECT_EQ(estimator_.votes[4], s.votes4);
    EXPECT_EQ(estimator_.votes[5], s.votes5);
    EXPECT_EQ(estimator_.best_lag, s.best_lag);
    EXPECT_EQ(estimator_.delay, s.delay);
  }
  EXPECT_EQ(estimator_.votes[8], 8);
}

TEST_F(DelayVoteTest, PeakSetsTheVoteWeight) {
  struct Case {
    float peak;
    int32_t weight;
  };
  const Case cases[] = {{0.3f, 0},  {0.31f, 1}, {0.49f, 1},
                        {0.5f, 2},  {0.64f, 2}, {0.65f, 3},
                        {0.79f, 3}, {0.8f, 4},  {1.0f, 4}};
  for (const Case& c : cases) {
    vexo_aec_delay_estimator_reset(&estimator_);
    vexo_aec_delay_estimator_vote(c.peak, 10, &estimator_);
    EXPECT_EQ(estimator_.votes[9], c.weight) << c.peak;
  }
}

TEST_F(DelayVoteTest, PeaksAtLagZeroAndOneBothVoteForLagZero) {
  vexo_aec_delay_estimator_vote(0.9f, 0, &estimator_);
  vexo_aec_delay_estimator_vote(0.9f, 1, &estimator_);
  EXPECT_EQ(estimator_.votes[0], 8);
  EXPECT_EQ(estimator_.best_lag, 0);
  EXPECT_EQ(estimator_.delay, 0);
  // Never above vote_threshold + 5.
  for (int i = 0; i < 10; ++i)
    vexo_aec_delay_estimator_vote(0.9f, 1, &estimator_);
  EXPECT_EQ(estimator_.votes[0], 9);
}

class DelayEstimateTest : public ::testing::TestWithParam<int32_t> {};

// A capture that is the render spectrum of d blocks before: the coherence
// peak sits at lag d and the reported delay, one block less, is d - 1.
TEST_P(DelayEstimateTest, FindsTheEchoLagOfARenderCopy) {
  const int32_t rate = GetParam();
  const VexoAecConfig config = BuildConfig(rate, 2, 1);
  const int32_t bins = config.fft_size / 2 + 1;
  const int32_t history = config.max_delay_samples / config.hop_length + 8;
  VexoAecDelayEstimator estimator;
  ASSERT_EQ(vexo_aec_delay_estimator_create(config.delay, &estimator), 0);
  EXPECT_EQ(estimator.lag_count, 40);
  VexoAecSharedState shared;
  ASSERT_EQ(vexo_aec_shared_state_create(rate, &shared), 0);
  RenderHistory window(history, bins);
  std::mt19937 rng(3);
  std::deque<DelaySpectrum> past;
  for (int32_t lag : {7, 12}) {
    SCOPED_TRACE(lag);
    int32_t delay = -1;
    // Enough blocks to wrap both double-length windows more than twice.
    for (int block = 0; block < 150; ++block) {
      DelaySpectrum render = RandomSpectrum(&rng, bins, 3000.0f);
      past.push_front(render);
      if (past.size() > 64)
        past.pop_back();
      window.Push(render);
      const DelaySpectrum capture =
          past.size() > static_cast<size_t>(lag)
              ? past[static_cast<size_t>(lag)]
              : DelaySpectrum(static_cast<size_t>(bins));
      delay = vexo_aec_delay_estimator_estimate(
          capture.data(), window.data(), 160, window.blocks(), &estimator,
          &shared, window.index());
    }
    EXPECT_EQ(delay, lag - 1);
    EXPECT_EQ(shared.current_delay, lag - 1);
    EXPECT_EQ(shared.previous_delay, lag - 1);
    float peak = 0.0f;
    int32_t at = -1;
    for (int32_t l = 0; l < estimator.lag_count; ++l) {
      if (estimator.coherence[l] > peak) {
        peak = estimator.coherence[l];
        at = l;
      }
    }
    EXPECT_EQ(at, lag);
    EXPECT_GT(peak, 0.8f);
  }
  vexo_aec_delay_estimator_free(&estimator);
  vexo_aec_shared_state_free(&shared);
}

INSTANTIATE_TEST_SUITE_P(BothRates,
                         DelayEstimateTest,
                         ::testing::Values(16000, 48000));

TEST(DelayEstimatorTest, SilentRenderChangesNothing) {
  const VexoAecConfig config = BuildConfig(16000, 2, 1);
  VexoAecDelayEstimator estimator;
  ASSERT_EQ(vexo_aec_delay_estimator_create(config.delay, &estimator), 0);
  estimator.delay = 3;
  estimator.best_lag = 3;
  VexoAecSharedState shared;
  ASSERT_EQ(vexo_aec_shared_state_create(16000, &shared), 0);
  shared.previous_delay = 11;
  shared.current_delay = 12;
  RenderHistory window(48, 161);
  std::mt19937 rng(5);
  for (int block = 0; block < 100; ++block) {
    window.Push(RandomSpectrum(&rng, 161, 1.3f));  // every bin at most 1.95
    const DelaySpectrum capture = RandomSpectrum(&rng, 161, 5000.0f);
    EXPECT_EQ(vexo_aec_delay_estimator_estimate(capture.data(), window.data(),
                                                160, 48, &estimator, &shared,
                                                window.index()),
              3);
  }
  EXPECT_EQ(shared.previous_delay, 11);
  EXPECT_EQ(shared.current_delay, 12);
  for (int32_t l = 0; l < estimator.lag_count; ++l)
    ASSERT_EQ(estimator.votes[l], 0);
  vexo_aec_delay_estimator_free(&estimator);
  vexo_aec_shared_state_free(&shared);
}

TEST(DelayEstimatorTest, FirstBlocksOnlyReachTheCoveredLags) {
  const VexoAecConfig config = BuildConfig(16000, 2, 1);
  VexoAecDelayEstimator estimator;
  ASSERT_EQ(vexo_aec_delay_estimator_create(config.delay, &estimator), 0);
  RenderHistory window(48, 161);
  std::mt19937 rng(9);
  for (int block = 1; block <= 3; ++block) {
    window.Push(RandomSpectrum(&rng, 161, 1000.0f));
    const DelaySpectrum capture = RandomSpectrum(&rng, 161, 1000.0f);
    vexo_aec_delay_estimator_estimate(capture.data(), window.data(), 160, 48,
                                      &estimator, nullptr, window.index());
    for (int32_t l = 0; l < estimator.lag_count; ++l) {
      const bool covered = l < block;
      ASSERT_EQ(estimator.coherence[l] > 0.0f, covered)
          << "block " << block << " lag " << l;
    }
  }
  // Reset clears everything, the delay included.
  estimator.delay = 6;
  vexo_aec_delay_estimator_reset(&estimator);
  EXPECT_EQ(estimator.delay, 0);
  EXPECT_EQ(estimator.history_fill, 0);
  EXPECT_EQ(std::abs(estimator.cross_spectrum[5 * 40]), 0.0f);
  vexo_aec_delay_estimator_free(&estimator);
}

// Render with quiet spells (bins at or below 2.0 take no part) and a
// capture that follows it at a lag that jumps twice, with near-end noise,
// against a float32 numpy model: delay, coherence and votes of every block.
TEST(DelayEstimatorTest, MatchesTheNumpyModel) {
  const VexoAecConfig config = BuildConfig(16000, 2, 1);
  VexoAecDelayEstimator estimator;
  ASSERT_EQ(vexo_aec_delay_estimator_create(config.delay, &estimator), 0);
  const int32_t first = estimator.first_bin;
  const int32_t end = estimator.end_bin;
  const int32_t lags = estimator.lag_count;
  RenderHistory window(48, 161);
  std::mt19937 rng(21);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  std::deque<DelaySpectrum> past;
  const int blocks = 220;
  std::vector<float> input;
  std::vector<float> output;
  for (int b = 0; b < blocks; ++b) {
    const bool quiet = b % 60 >= 50;
    DelaySpectrum render = RandomSpectrum(&rng, 161, quiet ? 1.2f : 800.0f);
    // A few silent bins even in loud blocks.
    for (int32_t k = first; k < end; ++k) {
      if (unit(rng) < 0.1f)
        render[static_cast<size_t>(k)] *= 0.001f;
    }
    past.push_front(render);
    if (past.size() > 20)
      past.pop_back();
    const size_t lag = b < 80 ? 5 : (b < 150 ? 11 : 2);
    DelaySpectrum capture = RandomSpectrum(&rng, 161, 60.0f);
    if (past.size() > lag) {
      for (int32_t k = 0; k < 161; ++k)
        capture[static_cast<size_t>(k)] +=
            0.5f * past[lag][static_cast<size_t>(k)];
    }
    for (const DelaySpectrum* s : {&capture, &render}) {
      for (int32_t k = first; k < end; ++k) {
        input.push_back((*s)[static_cast<size_t>(k)].real());
        input.push_back((*s)[static_cast<size_t>(k)].imag());
      }
    }
    window.Push(render);
    const int32_t delay = vexo_aec_delay_estimator_estimate(
        capture.data(), window.data(), 160, window.blocks(), &estimator,
        nullptr, window.index());
    output.push_back(static_cast<float>(delay));
    for (int32_t l = 0; l < lags; ++l)
      output.push_back(estimator.coherence[l]);
    for (int32_t l = 0; l < lags; ++l)
      output.push_back(static_cast<float>(estimator.votes[l]));
  }
  EXPECT_EQ(estimator.delay, 1);
  voice_test::OracleFolder folder;
  ASSERT_FALSE(folder.path().empty());
  {
    FILE* out = fopen(folder.File("in.f32").c_str(), "wb");
    ASSERT_NE(out, nullptr);
    fwrite(input.data(), sizeof(float), input.size(), out);
    fclose(out);
  }
  std::string args =
      "'" + folder.File("in.f32") + "' '" + folder.File("out.f32") + "'";
  for (int32_t v : {blocks, lags, first, end, estimator.vote_threshold,
                    estimator.lag_offset, estimator.hysteresis}) {
    args += " " + std::to_string(v);
  }
  std::string log;
  ASSERT_EQ(voice_test::RunVoiceOracle("vexo_aec_delay_model.py", args, &log),
            0)
      << log;
  const std::vector<float> model =
      voice_test::ReadFloat32File(folder.File("out.f32"));
  ASSERT_EQ(model.size(), output.size());
  const size_t per_block = 1 + 2 * static_cast<size_t>(lags);
  for (size_t i = 0; i < output.size(); ++i) {
    const size_t at = i % per_block;
    if (at >= 1 && at <= static_cast<size_t>(lags)) {
      ASSERT_NEAR(output[i], model[i], 1e-5f)
          << "block " << i / per_block << " coherence of lag " << at - 1;
    } else {
      ASSERT_EQ(output[i], model[i])
          << "block " << i / per_block << " at " << at;
    }
  }
  vexo_aec_delay_estimator_free(&estimator);
}

TEST(DelayEstimatorTest, DecimationSkipsBlocks) {
  VexoAecConfig config = BuildConfig(16000, 2, 1);
  config.delay.decimation = 2;
  VexoAecDelayEstimator estimator;
  ASSERT_EQ(vexo_aec_delay_estimator_create(config.delay, &estimator), 0);
  EXPECT_EQ(estimator.lag_count, 20);
  EXPECT_EQ(estimator.vote_threshold, 2);
  RenderHistory window(48, 161);
  std::mt19937 rng(2);
  for (int block = 0; block < 4; ++block) {
    window.Push(RandomSpectrum(&rng, 161, 1000.0f));
    const DelaySpectrum capture = RandomSpectrum(&rng, 161, 1000.0f);
    vexo_aec_delay_estimator_estimate(capture.data(), window.data(), 160, 48,
                                      &estimator, nullptr, window.index());
  }
  // Blocks 0 and 2 ran, 1 and 3 were skipped.
  EXPECT_EQ(estimator.history_fill, 2);
  vexo_aec_delay_estimator_free(&estimator);
}

TEST(DelayEstimatorTest, RefusesUnusableParameters) {
  const VexoAecConfig config = BuildConfig(48000, 2, 3);
  EXPECT_EQ(config.delay.max_lag_blocks, 120);
  struct Case {
    int32_t max_lag;
    int32_t decimation;
    int32_t end_bin;
  };
  const Case cases[] = {{0, 1, 72}, {120, 0, 72}, {120, 1, 162}, {120, 1, 2}};
  for (const Case& c : cases) {
    VexoAecDelayParams p = config.delay;
    p.max_lag_blocks = c.max_lag;
    p.decimation = c.decimation;
    p.end_bin = c.end_bin;
    VexoAecDelayEstimator estimator;
    EXPECT_EQ(vexo_aec_delay_estimator_create(p, &estimator), -1);
    EXPECT_FALSE(estimator.votes);
    // An estimator that was not created returns its delay and reads nothing.
    const DelaySpectrum s(161);
    EXPECT_EQ(vexo_aec_delay_estimator_estimate(s.data(), s.data(), 160, 1,
                                                &estimator, nullptr, 0),
              0);
  }
}

}  // namespace
}  // namespace nbr
