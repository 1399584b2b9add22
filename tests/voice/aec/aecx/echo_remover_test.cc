// Tests of the AEC3 echo remover: one block at a time on real render delay
// buffers, with the capture analysed as the capture stage does (352 previous
// and 160 new samples, windowed 512-point transform).
#include "voice/aec/aecx/echo_remover.h"

#include <gtest/gtest.h>
#include <math.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "tests/voice/voice_log_capture.h"
#include "voice/aec/aecx/aecx_config.h"
#include "voice/aec/aecx/render_delay_buffer.h"
#include "voice/common/windowed_fft.h"

namespace nbr {
namespace {

constexpr int kErBins = 257;

double ErSum(const float* p) {
  double s = 0.0;
  for (int k = 0; k < kErBins; ++k)
    s += p[k];
  return s;
}

double ErPower(const SplitSpectrum& y) {
  double s = 0.0;
  for (int k = 0; k < kErBins; ++k)
    s += static_cast<double>(y.re(k)) * y.re(k) +
         static_cast<double>(y.im(k)) * y.im(k);
  return s;
}

// A remover fed with white render noise on the main (and optionally the
// front) reference; the capture is the main render of `echo_delay` blocks
// ago at half amplitude plus `near` white noise of its own.
class RemoverRig {
 public:
  RemoverRig(const AecxConfig& config, int echo_delay, float near = 0.0f)
      : config_(config),
        remover_(config, 16000),
        main_(config, 1),
        echo_delay_(echo_delay),
        near_(near),
        render_noise_(0.0f, 3000.0f),
        near_noise_(0.0f, 1.0f),
        frame_(512, 0.0f) {
    EXPECT_TRUE(fft_.Init(512));
  }

  // One block; returns the capture power of the block's spectrum.
  double Step(int32_t delay_mode = 1,
              bool front_active = false,
              bool main_active = true,
              int32_t front_channels = 1,
              int32_t main_channels = 1,
              bool with_main_view = true) {
    std::vector<float> x(160);
    for (float& v : x)
      v = render_noise_(rng_);
    history_.push_back(x);
    main_.Insert({x}, 1);
    main_.PrepareCaptureProcessing();
    if (front_active && !front_) {
      front_.reset(new RenderDelayBufferImplX(config_, 1));
    }
    if (front_) {
      front_->Insert({x}, 1);
      front_->PrepareCaptureProcessing();
    }
    std::copy(frame_.begin() + 160, frame_.end(), frame_.begin());
    const int source = static_cast<int>(history_.size()) - 1 - echo_delay_;
    for (int i = 0; i < 160; ++i) {
      frame_[352 + i] = (source >= 0 ? 0.5f * history_[source][i] : 0.0f) +
                        near_ * near_noise_(rng_);
    }
    fft_.ForwardSplit(frame_.data(), &y_, false);
    input_ = y_;
    echo_gain_ = 1.0f;
    remover_.ProcessCapture(
        EchoPathChange(), false, front_ ? front_->GetView() : nullptr,
        with_main_view ? main_.GetView() : nullptr, nullptr, &y_, delay_mode,
        noise_reference_, gain_reference_, &echo_gain_, front_active,
        main_active, front_channels, main_channels);
    return ErPower(input_);
  }

  void set_echo_delay(int blocks) { echo_delay_ = blocks; }
  EchoRemoverImplX& remover() { return remover_; }
  const SplitSpectrum& output() const { return y_; }
  const SplitSpectrum& input() const { return input_; }
  const float* noise_reference() const { return noise_reference_; }
  const float* gain_reference() const { return gain_reference_; }
  float echo_gain() const { return echo_gain_; }

 private:
  AecxConfig config_;
  EchoRemoverImplX remover_;
  RenderDelayBufferImplX main_;
  std::unique_ptr<RenderDelayBufferImplX> front_;
  int echo_delay_;
  float near_;
  std::mt19937 rng_{17};
  std::normal_distribution<float> render_noise_;
  std::normal_distribution<float> near_noise_;
  WindowedFft fft_;
  std::vector<float> frame_;
  std::vector<std::vector<float>> history_;
  SplitSpectrum y_;
  SplitSpectrum input_;
  float noise_reference_[kErBins];
  float gain_reference_[kErBins];
  float echo_gain_ = 1.0f;
};

TEST(EchoRemoverTest, ConstructionFollowsTheConfiguration) {
  struct Case {
    int32_t mode;
    bool two_channel;
    int32_t variant;
  };
  const Case kCases[] = {
      {2, false, 1}, {3, false, 1}, {2, true, 2}, {0, true, 1}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(::testing::Message()
                 << "mode " << c.mode << " two " << c.two_channel);
    AecxConfig config;
    config.echo_path.echo_remover_mode = c.mode;
    config.echo_path.delay_estimator_variant = c.variant;
    config.echo_path.delay_lag_count = 40;
    config.two_channel_render = c.two_channel;
    EchoRemoverImplX remover(config, 16000);
    EXPECT_EQ(remover.mode(), c.mode);
    EXPECT_EQ(remover.mode_three_filter() != nullptr, c.mode == 3);
    EXPECT_EQ(remover.cascade_subtractor() != nullptr, c.two_channel);
    EXPECT_EQ(remover.cascade_coherence() != nullptr, c.two_channel);
    if (c.two_channel) {
      EXPECT_FALSE(remover.cascade_subtractor()->nlms_on());
      EXPECT_EQ(remover.cascade_coherence()->kind(), 1);
    }
    EXPECT_TRUE(remover.subtractor().nlms_on());
    EXPECT_EQ(remover.main_estimator().first_bin(), c.variant == 2 ? 11 : 32);
    EXPECT_EQ(remover.main_estimator().bin_stride(), c.variant == 2 ? 3 : 4);
    EXPECT_EQ(remover.main_estimator().lag_count(), 40);
    EXPECT_EQ(remover.front_estimator(), nullptr);
    EXPECT_EQ(remover.combined_render(), nullptr);
    EXPECT_TRUE(remover.linear_used());
    EXPECT_EQ(remover.level(), 0);
    EXPECT_EQ(remover.GetEchoState(), 0);
  }
}

// Level 0: the gain is 1 in every bin, the upper-band gain keeps the
// caller's 1 and echo removal is linear only; the delay is found and the
// statistics report it.
TEST(EchoRemoverTest, LevelZeroRemovesTheEchoLinearlyAtTheFoundDelay) {
  AecxConfig config;
  RemoverRig rig(config, 5);
  double in = 0.0, out = 0.0;
  for (int b = 0; b < 500; ++b) {
    const double y = rig.Step();
    for (int k = 0; k < kErBins; ++k)
      ASSERT_EQ(rig.remover().gains()[k], 1.0f);
    ASSERT_EQ(rig.echo_gain(), 1.0f);
    if (b >= 400) {
      in += y;
      out += ErSum(rig.gain_reference());
    }
  }
  EXPECT_EQ(rig.remover().main_delay(), 5);
  EXPECT_GE(10.0 * log10(in / out), 15.0);
  // The near-end power is the smaller of error and capture power.
  for (int k = 0; k < kErBins; ++k) {
    EXPECT_EQ(rig.noise_reference()[k],
              std::min(rig.remover().error_power()[k],
                       rig.input().re(k) * rig.input().re(k) +
                           rig.input().im(k) * rig.input().im(k)));
  }
  AecxStatistics stats;
  stats.reserved = 7.0;
  rig.remover().GetMetrics(&stats);
  EXPECT_EQ(stats.delay_ms, 50);
  EXPECT_EQ(stats.reserved, 0.0);
  EXPECT_TRUE(std::isfinite(stats.echo_return_loss));
  EXPECT_TRUE(std::isfinite(stats.echo_return_loss_enhancement));
}

// At level 2 the suppressor gain acts on top of the linear stage: the echo
// leaves at least 20 dB weaker (comfort noise included), and the upper-band
// gain stays within 0..1.
TEST(EchoRemoverTest, SuppressionLevelTwoAttenuatesTheEcho) {
  AecxConfig config;
  RemoverRig rig(config, 5);
  rig.remover().SetSuppressionLevel(2);
  EXPECT_EQ(rig.remover().level(), 2);
  EXPECT_EQ(rig.remover().state().level(), 2);
  double in = 0.0, out = 0.0;
  bool suppressed = false;
  for (int b = 0; b < 500; ++b) {
    const double y = rig.Step();
    ASSERT_GE(rig.echo_gain(), 0.0f);
    ASSERT_LE(rig.echo_gain(), 1.0f);
    for (int k = 0; k < kErBins; ++k)
      suppressed |= rig.remover().gains()[k] < 1.0f;
    if (b >= 400) {
      in += y;
      out += ErPower(rig.output());
    }
  }
  EXPECT_TRUE(suppressed);
  EXPECT_GE(10.0 * log10(in / out), 20.0);
}

// Delay mode 3 estimates nothing and reads both references at delay 0.
TEST(EchoRemoverTest, DelayModeThreeEstimatesNoDelay) {
  AecxConfig config;
  RemoverRig rig(config, 5);
  for (int b = 0; b < 100; ++b)
    rig.Step(3);
  EXPECT_EQ(rig.remover().main_delay(), 0);
  EXPECT_EQ(rig.remover().main_estimator().update_count(), 0);
}

// A second render channel without two-channel render configured has no
// cascade stage to run: the block is the same as with one channel.
TEST(EchoRemoverTest, TwoChannelFrameWithoutCascadeStageSkipsIt) {
  AecxConfig config;
  RemoverRig one(config, 5);
  RemoverRig two(config, 5);
  for (int b = 0; b < 300; ++b) {
    one.Step(1, false, true, 1, 1);
    two.Step(1, false, true, 1, 2);
    for (int i = 0; i < 2 * kErBins; ++i)
      ASSERT_EQ(one.output().values[i], two.output().values[i]) << b;
  }
  EXPECT_EQ(two.remover().cascade_subtractor(), nullptr);
}

// With two-channel render configured, both references active create the
// front estimator and both combined rings, and the cascade delay is
// measured on the first stage's output.
TEST(EchoRemoverTest, BothReferencesCreateTheFrontEstimatorAndCombinedRings) {
  AecxConfig config;
  config.two_channel_render = true;
  RemoverRig rig(config, 5);
  rig.Step(1, false, true);
  EXPECT_EQ(rig.remover().front_estimator(), nullptr);
  EXPECT_EQ(rig.remover().combined_render(), nullptr);
  for (int b = 0; b < 50; ++b)
    rig.Step(1, true, true, 1, 2);
  ASSERT_NE(rig.remover().front_estimator(), nullptr);
  ASSERT_NE(rig.remover().combined_render(), nullptr);
  ASSERT_NE(rig.remover().cascade_combined_render(), nullptr);
  EXPECT_EQ(rig.remover().combined_render()->size,
            config.echo_path.filter_length_a + 1);
  EXPECT_EQ(rig.remover().main_delay(), rig.remover().cascade_delay());
  for (int k = 0; k < kErBins; ++k)
    ASSERT_TRUE(std::isfinite(rig.gain_reference()[k]));
}

// Mode three without a main view (or filter) has no error spectrum: E and
// E2 are zero, and so is the near-end power.
TEST(EchoRemoverTest, ModeThreeWithoutMainViewGivesZeroError) {
  AecxConfig config;
  config.echo_path.echo_remover_mode = 3;
  RemoverRig rig(config, 5, 100.0f);
  for (int b = 0; b < 20; ++b) {
    rig.Step(1, false, true, 1, 1, /*with_main_view=*/false);
    for (int i = 0; i < 2 * kErBins; ++i)
      ASSERT_EQ(rig.remover().error().values[i], 0.0f);
    for (int k = 0; k < kErBins; ++k) {
      ASSERT_EQ(rig.remover().error_power()[k], 0.0f);
      ASSERT_EQ(rig.noise_reference()[k], 0.0f);
    }
  }
}

TEST(EchoRemoverTest, LevelLineEvery1001Blocks) {
  voice_log_test::VoiceLogCapture log;
  AecxConfig config;
  RemoverRig rig(config, 5);
  const std::string line =
      "[VexoVoice][EchoRemoverImplX][::ProcessCapture] Ylevel=";
  for (int b = 1; b <= 2002; ++b) {
    rig.Step();
    const size_t expected = b < 1001 ? 0u : (b < 2002 ? 1u : 2u);
    ASSERT_EQ(log.Count(nimbra::kVoiceLogWarning, line), expected) << b;
  }
  EXPECT_EQ(rig.remover().log_count(), 0);
}

// A device change restarts the linear filters (a new delay for the
// subtractor and the state); in mode three nothing changes.
TEST(EchoRemoverTest, DeviceChangeClearsTheFiltersExceptInModeThree) {
  for (int32_t mode : {2, 3}) {
    SCOPED_TRACE(mode);
    AecxConfig config;
    config.echo_path.echo_remover_mode = mode;
    RemoverRig rig(config, 5);
    for (int b = 0; b < 300; ++b)
      rig.Step();
    double before = 0.0;
    for (const SplitSpectrum& h :
         rig.remover().subtractor().nlms().coefficients())
      before += ErPower(h);
    rig.remover().ResetDelayEstimators();
    EXPECT_EQ(rig.remover().main_estimator().current_lag(), 0);
    rig.remover().HandleDeviceChange();
    double after = 0.0;
    for (const SplitSpectrum& h :
         rig.remover().subtractor().nlms().coefficients())
      after += ErPower(h);
    if (mode == 2) {
      EXPECT_GT(before, 0.0);
      EXPECT_EQ(after, 0.0);
      EXPECT_TRUE(rig.remover().state().initial_phase());
    } else {
      EXPECT_EQ(after, before);
    }
  }
}

// A delay estimate that moves by one block is taken without restarting the
// filters; a move of two blocks or more is a new echo path.
TEST(EchoRemoverTest, OnlyADelayJumpOfTwoBlocksRestartsTheFilters) {
  struct Case {
    int from, to;
    bool restarts;
  };
  const Case kCases[] = {{6, 5, false}, {5, 9, true}, {9, 5, true}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(::testing::Message() << c.from << " -> " << c.to);
    AecxConfig config;
    RemoverRig rig(config, c.from);
    for (int b = 0; b < 400; ++b)
      rig.Step();
    ASSERT_EQ(rig.remover().main_delay(), c.from);
    ASSERT_FALSE(rig.remover().state().initial_phase());
    rig.set_echo_delay(c.to);
    int b = 0;
    while (rig.remover().main_delay() == c.from && b < 500) {
      rig.Step();
      ++b;
    }
    EXPECT_EQ(rig.remover().main_delay(), c.to);
    EXPECT_EQ(rig.remover().state().initial_phase(), c.restarts);
  }
}

// Mode three with its filter and a main view finds the echo at the flagged
// lags and removes most of it.
TEST(EchoRemoverTest, ModeThreeRemovesTheEchoAtTheCandidateLags) {
  AecxConfig config;
  config.echo_path.echo_remover_mode = 3;
  RemoverRig rig(config, 5);
  double in = 0.0, out = 0.0;
  for (int b = 0; b < 500; ++b) {
    const double y = rig.Step(2);
    if (b >= 400) {
      in += y;
      out += ErSum(rig.remover().error_power());
    }
  }
  EXPECT_EQ(rig.remover().main_delay(), 0);
  EXPECT_GE(10.0 * log10(in / out), 6.0);
}

}  // namespace
}  // namespace nbr
