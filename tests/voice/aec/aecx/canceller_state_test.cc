// Canceller state: echo saturation needs both a saturated capture and more
// than 3.5 dB of short-term attenuation; the initial phase runs 250 strong
// blocks (500 conservatively) and restarts with a new delay; transparency
// never comes at levels 0 and 1, with a bounded echo return loss or once
// the filter converged 51 times; the linear estimate is always usable in
// delay mode 3 and unusable after a new delay until the strong counts pass
// 20 again; without a main reference nothing is learnt.
#include <gtest/gtest.h>
#include <math.h>

#include <vector>

#include "voice/aec/aecx/canceller_state.h"

namespace nbr {
namespace {

constexpr int kCsBins = CancellerState::kBins;
// Levels of the subtractor's block summary.
constexpr float kCsLoudCapture = 2.0e9f;  // above every convergence gate
constexpr float kCsConvergedError = 1.0e8f;

// One reference: a block ring of 1 band, power and spectrum rings of 8.
struct CsReference {
  BlockRing blocks{8, 1, 160};
  PowerRing powers{8, kCsBins};
  FftRing spectra{8};
  RenderView view{&blocks, &powers, &spectra, nullptr};

  // Band 0 of the block `delay` blocks behind the read position.
  void SetBlock(int32_t delay, float amplitude) {
    const int32_t pos = RingOffset(blocks.read, -delay, 8);
    for (float& x : blocks.blocks[pos][0])
      x = amplitude;
  }
  // The power spectrum `delay` blocks behind the read position.
  std::vector<float>& Power(int32_t delay) {
    return powers.spectra[RingOffset(powers.read, delay, 8)];
  }
};

struct CsBlock {
  std::vector<float> e2 = std::vector<float>(kCsBins, 1.0e6f);
  std::vector<float> y2 = std::vector<float>(kCsBins, 1.0e7f);
  SubtractorSummary summary;
  int32_t delay_mode = 1;
  int32_t front_delay = 0;
  int32_t main_delay = 0;
};

void RunCs(CancellerState* s,
           const CsReference* front,
           const CsReference* main,
           const CsBlock& b,
           int blocks) {
  for (int i = 0; i < blocks; ++i) {
    s->Update(b.delay_mode, b.front_delay, b.main_delay,
              front ? &front->view : nullptr, main ? &main->view : nullptr,
              b.e2.data(), b.y2.data(), b.summary);
  }
}

// Render amplitude 200 gives band-0 energy 200^2 x 160, above the default
// limit of 100^2 x 160; 100 sits exactly on it and is not active.
constexpr float kCsActive = 200.0f;

TEST(CancellerStateTest, EchoSaturationNeedsSaturationAndAttenuation) {
  struct Case {
    const char* name;
    bool saturated;
    float capture;
    float error;
    bool echo_saturation;
  };
  const Case kCases[] = {
      {"saturated, 10 dB attenuation", true, 1.0e9f, 1.0e8f, true},
      {"saturated, no attenuation", true, 1.0e9f, 1.0e9f, false},
      {"saturated, 3 dB attenuation", true, 1.0e9f, 5.0e8f, false},
      {"unsaturated, 10 dB attenuation", false, 1.0e9f, 1.0e8f, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    CancellerState s{AecxConfig()};
    CsReference main;
    CsBlock b;
    b.summary.capture_level = c.capture;
    b.summary.error_level = c.error;
    s.set_saturated(c.saturated);
    RunCs(&s, nullptr, &main, b, 20);
    EXPECT_NEAR(s.levels().attenuation_db, 10.0f * log10f(c.capture / c.error),
                0.01f);
    EXPECT_EQ(s.echo_saturation(), c.echo_saturation);
  }
}

TEST(CancellerStateTest, LevelTrackerFollowsTheSummary) {
  CancellerState s{AecxConfig()};
  CsBlock b;
  b.summary.capture_level = 1.0e9f;
  b.summary.error_level = 2.0e8f;
  RunCs(&s, nullptr, nullptr, b, 1);
  // Rising levels move at 0.3, falling ones at 0.1.
  EXPECT_FLOAT_EQ(s.levels().capture_slow, 3.0e8f);
  EXPECT_FLOAT_EQ(s.levels().error_slow, 6.0e7f);
  EXPECT_FLOAT_EQ(s.levels().capture_sym, 3.0e8f);
  EXPECT_NEAR(s.levels().long_attenuation_db, 6.9897f, 1e-3f);
  EXPECT_TRUE(s.levels().converged);            // 0.2 c, c above 5.76e8
  EXPECT_FALSE(s.levels().strongly_converged);  // c below 1.6e9
  b.summary.capture_level = 0.0f;
  RunCs(&s, nullptr, nullptr, b, 1);
  EXPECT_FLOAT_EQ(s.levels().capture_slow, 2.7e8f);
  EXPECT_FLOAT_EQ(s.levels().capture_sym, 2.1e8f);
  EXPECT_FALSE(s.levels().converged);

  struct Verdict {
    float capture;
    float error;
    bool strongly;
    bool converged;
    bool diverged;
  };
  const Verdict kVerdicts[] = {
      {2.0e9f, 0.9e9f, true, false, false},
      {2.0e9f, 0.5e9f, true, true, false},
      {1.0e9f, 1.6e9f, false, false, true},
      {5.0e8f, 1.0e9f, false, false, false},  // capture too low for both
  };
  for (const Verdict& v : kVerdicts) {
    SCOPED_TRACE(v.capture);
    CsBlock vb;
    vb.summary.capture_level = v.capture;
    vb.summary.error_level = v.error;
    RunCs(&s, nullptr, nullptr, vb, 1);
    EXPECT_EQ(s.levels().strongly_converged, v.strongly);
    EXPECT_EQ(s.levels().converged, v.converged);
    EXPECT_EQ(s.levels().diverged, v.diverged);
  }
}

TEST(CancellerStateTest, InitialPhaseCountsStrongBlocks) {
  struct Case {
    const char* name;
    bool conservative;
    int32_t blocks;
  };
  const Case kCases[] = {
      {"timed, 2.5 s", false, 250},
      {"conservative", true, 500},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    AecxConfig config;
    config.echo_path.conservative_start = c.conservative;
    CancellerState s(config);
    CsReference main;
    main.SetBlock(0, kCsActive);
    CsBlock b;
    // Saturated blocks are not strong.
    s.set_saturated(true);
    RunCs(&s, nullptr, &main, b, 1000);
    EXPECT_TRUE(s.initial_phase());
    EXPECT_EQ(s.strong_blocks(), 0);
    s.set_saturated(false);
    RunCs(&s, nullptr, &main, b, c.blocks - 1);
    EXPECT_TRUE(s.initial_phase());
    EXPECT_FALSE(s.transition());
    RunCs(&s, nullptr, &main, b, 1);
    EXPECT_FALSE(s.initial_phase());
    EXPECT_TRUE(s.transition());
    RunCs(&s, nullptr, &main, b, 1);
    EXPECT_FALSE(s.transition());

    // A new delay restarts it.
    s.HandleEchoPathChange({0, EchoPathChange::kNewDelay, 0});
    EXPECT_TRUE(s.initial_phase());
    RunCs(&s, nullptr, &main, b, c.blocks);
    EXPECT_TRUE(s.transition());
  }
}

TEST(CancellerStateTest, ActivityIsReadAtTheDelayAndCountedPerReference) {
  CancellerState s{AecxConfig()};
  CsReference front;
  CsReference main;
  front.SetBlock(2, kCsActive);
  main.SetBlock(3, 100.0f);  // exactly on the limit: not active
  CsBlock b;
  b.front_delay = 2;
  b.main_delay = 3;
  RunCs(&s, &front, &main, b, 10);
  EXPECT_EQ(s.front_strong(), 10);
  EXPECT_EQ(s.front_active_capped(), 10);
  EXPECT_EQ(s.main_strong(), 0);
  EXPECT_FALSE(s.main_active_now());
  main.SetBlock(3, kCsActive);
  s.set_saturated(true);
  RunCs(&s, &front, &main, b, 5);
  // Saturated blocks count as active, not as strong.
  EXPECT_EQ(s.main_strong(), 0);
  EXPECT_EQ(s.main_active_capped(), 5);
  EXPECT_TRUE(s.main_active_now());
  EXPECT_EQ(s.strong_blocks(), 10);

  s.ClearRenderCounters();
  EXPECT_EQ(s.front_strong(), 0);
  EXPECT_EQ(s.main_strong(), 0);
  EXPECT_EQ(s.front_active_capped(), 0);
  EXPECT_EQ(s.main_active_capped(), 0);
}

TEST(CancellerStateTest, ActiveCountIsCappedAt10000) {
  CancellerState s{AecxConfig()};
  CsReference front;
  front.SetBlock(0, kCsActive);
  RunCs(&s, &front, nullptr, CsBlock(), 10050);
  EXPECT_EQ(s.front_active_capped(), 10000);
  EXPECT_EQ(s.front_strong(), 10050);
}

TEST(CancellerStateTest, TransparencyNeverAtLowLevelsOrWithBoundedErl) {
  struct Case {
    const char* name;
    int32_t level;
    bool bounded_erl;
    bool transparent;
  };
  const Case kCases[] = {
      {"level 2", 2, false, true},     {"level 5", 5, false, true},
      {"level 1", 1, false, false},    {"level 0", 0, false, false},
      {"bounded erl", 2, true, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    AecxConfig config;
    config.echo_path.bounded_erl = c.bounded_erl;
    CancellerState s(config);
    s.SetLevel(c.level);
    CsReference main;
    main.SetBlock(0, kCsActive);
    RunCs(&s, nullptr, &main, CsBlock(), 400);
    EXPECT_FALSE(s.transparent());
    RunCs(&s, nullptr, &main, CsBlock(), 1);
    EXPECT_EQ(s.transparent(), c.transparent);
    // A transparent canceller does not use its linear estimate.
    if (c.transparent) {
      EXPECT_FALSE(s.usable_linear());
    }
  }
}

TEST(CancellerStateTest, FiniteErlNeedsMoreThan50ConvergedBlocks) {
  CancellerState s{AecxConfig()};
  CsReference main;
  main.SetBlock(0, kCsActive);
  CsBlock converged;
  converged.summary.capture_level = kCsLoudCapture;
  converged.summary.error_level = kCsConvergedError;
  RunCs(&s, nullptr, &main, converged, 50);
  EXPECT_FALSE(s.finite_erl());
  RunCs(&s, nullptr, &main, converged, 1);
  EXPECT_TRUE(s.finite_erl());
  EXPECT_EQ(s.converged_blocks(), 51u);

  // Unconverged, active render: not transparent while the loss is finite.
  CsBlock quiet;
  RunCs(&s, nullptr, &main, quiet, 600);
  EXPECT_FALSE(s.transparent());
  EXPECT_TRUE(s.finite_erl());
  // 2001 unconverged blocks in a row zero the converged count.
  RunCs(&s, nullptr, &main, quiet, 1400);
  EXPECT_EQ(s.converged_blocks(), 51u);
  RunCs(&s, nullptr, &main, quiet, 1);
  EXPECT_EQ(s.converged_blocks(), 0u);
  EXPECT_EQ(s.unconverged_run(), 2001u);
  // Over 6000 active unconverged blocks the loss counts as unknown again,
  // and the canceller turns transparent.
  RunCs(&s, nullptr, &main, quiet, 3999);
  EXPECT_TRUE(s.finite_erl());
  RunCs(&s, nullptr, &main, quiet, 1);
  EXPECT_FALSE(s.finite_erl());
  EXPECT_TRUE(s.transparent());
}

TEST(CancellerStateTest, LongDivergenceMarksTheFilterUnconverged) {
  CancellerState s{AecxConfig()};
  CsBlock diverged;
  diverged.summary.capture_level = 1.0e9f;
  diverged.summary.error_level = 2.0e9f;
  RunCs(&s, nullptr, nullptr, diverged, 23);
  EXPECT_EQ(s.unconverged_run(), 23u);
  RunCs(&s, nullptr, nullptr, diverged, 1);
  EXPECT_EQ(s.diverged_run(), 24u);
  EXPECT_EQ(s.unconverged_run(), 10000u);
  RunCs(&s, nullptr, nullptr, CsBlock(), 1);
  EXPECT_EQ(s.diverged_run(), 0u);
}

TEST(CancellerStateTest, UsableLinearEstimate) {
  // Delay mode 3: always, even before any render.
  {
    CancellerState s{AecxConfig()};
    CsBlock b;
    b.delay_mode = 3;
    RunCs(&s, nullptr, nullptr, b, 1);
    EXPECT_TRUE(s.usable_linear());
  }
  // A converged block makes it usable at once.
  {
    CancellerState s{AecxConfig()};
    CsBlock b;
    b.summary.capture_level = 1.0e9f;
    b.summary.error_level = 1.0e8f;
    RunCs(&s, nullptr, nullptr, b, 1);
    EXPECT_TRUE(s.usable_linear());
  }
  // Strong blocks at a non-zero delay: usable after 41 strong blocks in
  // total; a new delay then needs 21 more (or a converged block).
  CancellerState s{AecxConfig()};
  CsReference main;
  main.SetBlock(1, kCsActive);
  CsBlock b;
  b.main_delay = 1;
  RunCs(&s, nullptr, &main, b, 40);
  EXPECT_FALSE(s.usable_linear());
  RunCs(&s, nullptr, &main, b, 1);
  EXPECT_TRUE(s.usable_linear());
  s.HandleEchoPathChange({0, EchoPathChange::kNewDelay, 0});
  EXPECT_FALSE(s.usable_linear());
  RunCs(&s, nullptr, &main, b, 20);
  EXPECT_FALSE(s.usable_linear());
  RunCs(&s, nullptr, &main, b, 1);
  EXPECT_TRUE(s.usable_linear());

  // At delay 0 without any strong convergence the strong blocks do not
  // suffice.
  CancellerState zero{AecxConfig()};
  CsReference at_zero;
  at_zero.SetBlock(0, kCsActive);
  RunCs(&zero, nullptr, &at_zero, CsBlock(), 100);
  EXPECT_FALSE(zero.usable_linear());
}

TEST(CancellerStateTest, WithoutAMainReferenceNothingIsLearnt) {
  CancellerState s{AecxConfig()};
  CsReference front;
  front.SetBlock(0, kCsActive);
  front.Power(0).assign(kCsBins, 1.0e12f);
  CsBlock b;
  b.summary.capture_level = kCsLoudCapture;
  b.summary.error_level = kCsConvergedError;
  RunCs(&s, &front, nullptr, b, 300);
  EXPECT_EQ(s.erle().blocks(), 0);
  EXPECT_EQ(s.erl().blocks(), 0);
  EXPECT_EQ(s.reverb()[10], 0.0f);
  EXPECT_EQ(s.front_strong(), 300);
  EXPECT_FALSE(s.main_active_now());
}

TEST(CancellerStateTest, TrackersLearnFromTheMainReference) {
  CancellerState s{AecxConfig()};
  CsReference main;
  main.SetBlock(0, kCsActive);
  // Render power loud enough for both trackers; capture 10 dB below it,
  // error 10 dB below the capture.
  main.Power(0).assign(kCsBins, 1.0e11f);
  CsBlock b;
  b.y2.assign(kCsBins, 1.0e10f);
  b.e2.assign(kCsBins, 1.0e9f);
  b.summary.capture_level = kCsLoudCapture;
  b.summary.error_level = kCsConvergedError;
  RunCs(&s, nullptr, &main, b, 1500);
  EXPECT_EQ(s.erle().blocks(), 1500);
  EXPECT_EQ(s.erl().blocks(), 1500);
  EXPECT_NEAR(s.erl_full(), 0.1f, 1e-3f);
  EXPECT_NEAR(s.erl().erl()[20], 0.1f, 1e-3f);
  EXPECT_NEAR(s.erle().erle()[20], 4.0f, 1e-3f);  // held at erle_max_low
  EXPECT_GT(s.erle_log2(), 1.9f);
}

TEST(CancellerStateTest, ReverbTailAddsTheOlderRenderPower) {
  struct Case {
    const char* name;
    bool audibility;
    float reverb;
  };
  const Case kCases[] = {
      {"tail on", true, 0.83f * 1.0e6f},
      {"tail off", false, 0.0f},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    AecxConfig config;
    config.echo_path.echo_audibility_flag = c.audibility;
    CancellerState s(config);
    CsReference main;
    main.Power(2).assign(kCsBins, 5.0e6f);  // at the delay
    main.Power(3).assign(kCsBins, 1.0e6f);  // one entry older
    CsBlock b;
    b.main_delay = 2;
    RunCs(&s, nullptr, &main, b, 1);
    EXPECT_FLOAT_EQ(s.reverb()[100], c.reverb);
    RunCs(&s, nullptr, &main, b, 1);
    EXPECT_FLOAT_EQ(s.reverb()[100], (c.reverb + (c.audibility ? 1.0e6f : 0)) *
                                         (c.audibility ? 0.83f : 0.0f));
  }
}

TEST(CancellerStateTest, EchoPathChanges) {
  CancellerState s{AecxConfig()};
  CsReference main;
  main.SetBlock(0, kCsActive);
  main.Power(0).assign(kCsBins, 1.0e11f);
  CsBlock b;
  b.y2.assign(kCsBins, 1.0e10f);
  b.e2.assign(kCsBins, 1.0e9f);
  b.summary.capture_level = kCsLoudCapture;
  b.summary.error_level = kCsConvergedError;
  RunCs(&s, nullptr, &main, b, 400);
  ASSERT_GT(s.erle().erle()[20], 1.0f);

  // A gain change resets the estimates, keeps the start-up counter, and
  // zeroes the level tracker.
  s.HandleEchoPathChange({1, 0, 0});
  EXPECT_EQ(s.erle().erle()[20], 1.0f);
  EXPECT_EQ(s.erle().blocks(), 400);
  EXPECT_EQ(s.levels().capture_slow, 0.0f);
  EXPECT_TRUE(s.usable_linear());

  // A new delay restarts both start-up periods.
  s.HandleEchoPathChange({0, EchoPathChange::kNewDelay, 0});
  EXPECT_EQ(s.erle().blocks(), 0);
  EXPECT_EQ(s.erl().blocks(), 0);
  EXPECT_EQ(s.unconverged_run(), 10000u);
  EXPECT_FALSE(s.usable_linear());
  EXPECT_EQ(s.main_strong(), 0);
  EXPECT_EQ(s.main_active_capped(), 400);  // kept until a device change
}

TEST(CancellerStateTest, LevelFiveRaisesTheEnhancementLimits) {
  CancellerState s{AecxConfig()};
  s.SetLevel(5);
  EXPECT_EQ(s.level(), 5);
  EXPECT_EQ(s.erle().subband().max[0], 400.0f);
  EXPECT_EQ(s.erle().subband().max[200], 1.5f);
  const float raised = s.erle().full_band().max_log2;
  EXPECT_NEAR(raised, log2f(400.0f), 0.1f);
  s.SetLevel(2);
  EXPECT_EQ(s.erle().subband().max[0], 4.0f);
  EXPECT_LT(s.erle().full_band().max_log2, raised);
}

TEST(CancellerStateTest, PowerRingsOfShortSpectraAreNotRead) {
  CancellerState s{AecxConfig()};
  BlockRing blocks(4, 1, 160);
  for (float& x : blocks.blocks[0][0])
    x = kCsActive;
  PowerRing short_powers(4, 10);
  PowerRing empty_powers(0, kCsBins);
  FftRing spectra(4);
  const RenderView front(&blocks, &empty_powers, &spectra, nullptr);
  const RenderView main(&blocks, &short_powers, &spectra, nullptr);
  CsBlock b;
  for (int i = 0; i < 300; ++i) {
    s.Update(1, 0, 0, &front, &main, b.e2.data(), b.y2.data(), b.summary);
  }
  // Activity still counts; nothing was learnt from the unusable spectra.
  EXPECT_EQ(s.main_strong(), 300);
  EXPECT_EQ(s.front_strong(), 300);
  EXPECT_EQ(s.erle().blocks(), 0);
  EXPECT_EQ(s.reverb()[0], 0.0f);
}

TEST(CancellerStateTest, NullSpectraAreRefused) {
  CancellerState s{AecxConfig()};
  CsBlock b;
  b.summary.capture_level = 1.0e9f;
  s.Update(1, 0, 0, nullptr, nullptr, nullptr, b.y2.data(), b.summary);
  EXPECT_EQ(s.levels().capture_slow, 0.0f);
}

}  // namespace
}  // namespace nbr
