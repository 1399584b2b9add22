// Echo suppressor gain: the upper-band gain is 1.0 for a single-band render
// (16 kHz) and at most 0.8 with upper bands even without echo, 0.01 x
// sqrt(low / high) when the upper bands outweigh the lowest one, at most
// 0.001 under echo saturation and at most 0.1 when the echo outweighs the
// comfort noise outside a near-end phase; a near-end phase starts at the
// third qualifying block, holds 18 blocks after the last and ends at once
// on strong echo; G is square-rooted only with the full gain.
#include <gtest/gtest.h>
#include <math.h>

#include <algorithm>
#include <vector>

#include "voice/aec/aecx/canceller_state.h"
#include "voice/aec/aecx/echo_suppressor_gain.h"

namespace nbr {
namespace {

constexpr int kEsgBins = EchoSuppressorGain::kBins;

// A render reference whose block at the read position has `bands` bands.
struct EsgReference {
  explicit EsgReference(int32_t bands)
      : blocks(4, bands, 160), view(&blocks, &powers, &spectra, nullptr) {}
  void SetBand(int32_t band, float amplitude) {
    for (float& x : blocks.blocks[blocks.read][band])
      x = amplitude;
  }
  BlockRing blocks;
  PowerRing powers{4, kEsgBins};
  FftRing spectra{4};
  RenderView view;
};

struct EsgInputs {
  std::vector<float> nearend = std::vector<float>(kEsgBins, 1.0e6f);
  std::vector<float> upper_echo = std::vector<float>(kEsgBins, 0.0f);
  std::vector<float> r2 = std::vector<float>(kEsgBins, 0.0f);
  std::vector<float> noise = std::vector<float>(kEsgBins, 1.0f);
  std::vector<float> gains = std::vector<float>(kEsgBins, -1.0f);
  float echo_gain = -1.0f;
};

void EsgRun(EchoSuppressorGain* g,
            const CancellerState& state,
            const EsgReference* front,
            const EsgReference* main,
            EsgInputs* in,
            bool full_gain = true) {
  g->GetGain(in->nearend.data(), in->upper_echo.data(), in->r2.data(),
             in->noise.data(), state, full_gain, front ? &front->view : nullptr,
             main ? &main->view : nullptr, &in->echo_gain, in->gains.data());
}

TEST(EchoSuppressorGainTest, ConstructionBuildsTheBandMap) {
  EchoSuppressorGain g(AecxConfig(), 0, 16000);
  EXPECT_EQ(g.band_map().band_count, 24);
  EXPECT_EQ(g.band_state().frame_presence_smoothed, 0.0f);
  EXPECT_EQ(g.band_state().zeta[3], 0.0f);
  EXPECT_TRUE(g.initial_hold());
  EXPECT_FALSE(g.nearend_state());
  EXPECT_EQ(g.detector().enr_threshold, 0.25f);
  EXPECT_EQ(g.detector().enr_exit_threshold, 0.8f);
  EXPECT_EQ(g.detector().snr_threshold, 30.0f);
  EXPECT_EQ(g.detector().hold_duration, 20);
  EXPECT_EQ(g.detector().trigger_threshold, 3);
  EXPECT_TRUE(g.detector().use_during_initial_phase);
}

TEST(EchoSuppressorGainTest, UpperBandGain) {
  struct Case {
    const char* name;
    int32_t bands;  // 0: no views
    bool both_views;
    float low_amplitude;
    float high_amplitude;
    bool echo_over_noise;
    bool echo_saturation;
    float expected;  // upper bound when `at_most`, else exact
    bool at_most;
  };
  const Case kCases[] = {
      {"no render view", 0, false, 0.0f, 0.0f, false, false, 1.0f, false},
      {"16 kHz, single band", 1, true, 1000.0f, 0.0f, true, false, 1.0f, false},
      {"32 kHz, no echo", 2, true, 0.0f, 0.0f, false, false, 0.8f, false},
      {"48 kHz, no echo", 3, false, 1000.0f, 10.0f, false, false, 0.8f, false},
      // Upper bands of 4x the amplitude: 0.01 x sqrt(1 / 16).
      {"upper bands louder", 2, false, 100.0f, 400.0f, false, false, 0.0025f,
       false},
      {"echo over noise", 2, true, 0.0f, 0.0f, true, false, 0.1f, false},
      {"echo saturation", 3, true, 0.0f, 0.0f, false, true, 0.001f, true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    CancellerState state{AecxConfig()};
    if (c.echo_saturation) {
      SubtractorSummary summary;
      summary.capture_level = 1.0e9f;
      summary.error_level = 1.0e8f;
      const std::vector<float> p(kEsgBins, 1.0f);
      state.set_saturated(true);
      state.Update(3, 0, 0, nullptr, nullptr, p.data(), p.data(), summary);
      ASSERT_TRUE(state.echo_saturation());
    }
    EchoSuppressorGain g(AecxConfig(), 0, 16000);
    EsgInputs in;
    if (c.echo_over_noise)
      in.upper_echo.assign(kEsgBins, 10.0f);
    EsgReference front(c.bands > 0 ? c.bands : 1);
    EsgReference main(c.bands > 0 ? c.bands : 1);
    for (EsgReference* r : {&front, &main}) {
      r->SetBand(0, c.low_amplitude);
      for (int32_t b = 1; b < c.bands; ++b)
        r->SetBand(b, c.high_amplitude);
    }
    const bool views = c.bands > 0;
    EsgRun(&g, state, views ? &front : nullptr,
           views && c.both_views ? &main : nullptr, &in);
    if (c.at_most) {
      EXPECT_LE(in.echo_gain, c.expected);
    } else {
      EXPECT_NEAR(in.echo_gain, c.expected, 1e-6f);
    }
  }
}

TEST(EchoSuppressorGainTest, UpperBandGainNeverExceedsTheUpperBinGains) {
  EchoSuppressorGain g(AecxConfig(), 0, 16000);
  CancellerState state{AecxConfig()};
  EsgReference main(2);
  EsgInputs in;
  // Echo as loud as the near end in the upper bins pulls their gains down.
  for (int k = 128; k < kEsgBins; ++k)
    in.r2[k] = 1.0e7f;
  for (int i = 0; i < 20; ++i)
    EsgRun(&g, state, nullptr, &main, &in);
  float g_low = 1.0f;
  for (int k = 128; k < kEsgBins; ++k)
    g_low = std::min(g_low, in.gains[k]);
  ASSERT_LT(g_low, 0.8f);
  EXPECT_FLOAT_EQ(in.echo_gain, g_low);
}

TEST(EchoSuppressorGainTest, NearendPhaseStartsHoldsAndEnds) {
  EchoSuppressorGain g(AecxConfig(), 0, 16000);
  CancellerState state{AecxConfig()};
  EsgInputs nearend;  // near end 1e6, no echo, noise 1
  EsgInputs quiet;
  quiet.nearend.assign(kEsgBins, 0.0f);
  EsgRun(&g, state, nullptr, nullptr, &nearend);
  EsgRun(&g, state, nullptr, nullptr, &nearend);
  EXPECT_FALSE(g.nearend_state());
  EsgRun(&g, state, nullptr, nullptr, &nearend);
  EXPECT_TRUE(g.nearend_state());
  for (int i = 0; i < 18; ++i) {
    EsgRun(&g, state, nullptr, nullptr, &quiet);
    EXPECT_TRUE(g.nearend_state()) << i;
  }
  EsgRun(&g, state, nullptr, nullptr, &quiet);
  EXPECT_FALSE(g.nearend_state());

  // Strong echo ends a phase at once.
  for (int i = 0; i < 3; ++i)
    EsgRun(&g, state, nullptr, nullptr, &nearend);
  ASSERT_TRUE(g.nearend_state());
  EsgInputs echo = nearend;
  echo.r2.assign(kEsgBins, 1.0e7f);
  EsgRun(&g, state, nullptr, nullptr, &echo);
  EXPECT_FALSE(g.nearend_state());
  EXPECT_EQ(g.detector().hold_count, 0);
}

TEST(EchoSuppressorGainTest, InitialHoldLimitsDetectionWhenConfigured) {
  struct Case {
    bool use_during_initial_phase;
    bool initial_hold;
    bool detects;
  };
  const Case kCases[] = {
      {true, true, true},
      {false, true, false},
      {false, false, true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.use_during_initial_phase);
    SCOPED_TRACE(c.initial_hold);
    AecxConfig config;
    config.suppressor.suppressor_flag_1 = c.use_during_initial_phase;
    EchoSuppressorGain g(config, 0, 16000);
    g.SetInitialHold(c.initial_hold);
    CancellerState state{AecxConfig()};
    EsgInputs nearend;
    for (int i = 0; i < 3; ++i)
      EsgRun(&g, state, nullptr, nullptr, &nearend);
    EXPECT_EQ(g.nearend_state(), c.detects);
  }
}

TEST(EchoSuppressorGainTest, NearendPhaseLiftsTheEchoBound) {
  EchoSuppressorGain g(AecxConfig(), 0, 16000);
  CancellerState state{AecxConfig()};
  EsgReference main(2);
  EsgInputs in;
  in.upper_echo.assign(kEsgBins, 10.0f);  // above the noise in bins 1..31
  EsgRun(&g, state, nullptr, &main, &in);
  EXPECT_NEAR(in.echo_gain, 0.1f, 1e-6f);
  EsgRun(&g, state, nullptr, &main, &in);
  EsgRun(&g, state, nullptr, &main, &in);
  ASSERT_TRUE(g.nearend_state());
  EXPECT_NEAR(in.echo_gain, 0.8f, 1e-6f);
}

TEST(EchoSuppressorGainTest, FullGainTakesTheSquareRoot) {
  EchoSuppressorGain full(AecxConfig(), 0, 16000);
  EchoSuppressorGain raw(AecxConfig(), 0, 16000);
  CancellerState state{AecxConfig()};
  EsgInputs a;
  uint32_t seed = 11u;
  for (int k = 0; k < kEsgBins; ++k) {
    seed = seed * 1664525u + 1013904223u;
    a.r2[k] = static_cast<float>(seed >> 12);
    seed = seed * 1664525u + 1013904223u;
    a.nearend[k] = static_cast<float>(seed >> 12);
  }
  EsgInputs b = a;
  for (int block = 0; block < 10; ++block) {
    EsgRun(&full, state, nullptr, nullptr, &a, true);
    EsgRun(&raw, state, nullptr, nullptr, &b, false);
    for (int k = 0; k < kEsgBins; ++k) {
      ASSERT_FLOAT_EQ(a.gains[k], sqrtf(std::max(b.gains[k], 1e-6f))) << k;
      ASSERT_GE(b.gains[k], 0.0f);
      ASSERT_LE(b.gains[k], 1.0f);
      ASSERT_GE(a.gains[k], 0.999e-3f) << k;
    }
    EXPECT_EQ(a.gains[kEsgBins - 1], 1.0f);
    EXPECT_EQ(b.gains[kEsgBins - 1], 1.0f);
  }
  // Loud echo everywhere: the raw gain reaches (nearly) 0.
  EsgInputs loud;
  loud.r2.assign(kEsgBins, 1.0e10f);
  for (int block = 0; block < 10; ++block)
    EsgRun(&raw, state, nullptr, nullptr, &loud, false);
  EXPECT_LT(loud.gains[50], 1e-4f);
}

TEST(EchoSuppressorGainTest, ResidualEchoIsSmoothedAcrossBinsAndTime) {
  EchoSuppressorGain g(AecxConfig(), 0, 16000);
  CancellerState state{AecxConfig()};
  EsgInputs in;
  in.r2[0] = 100.0f;
  in.r2[10] = 1000.0f;
  in.r2[256] = 10.0f;
  EsgRun(&g, state, nullptr, nullptr, &in);
  EXPECT_FLOAT_EQ(g.echo_smooth()[0], 15.0f);
  EXPECT_FLOAT_EQ(g.echo_smooth()[1], 7.5f);
  EXPECT_FLOAT_EQ(g.echo_smooth()[9], 75.0f);
  EXPECT_FLOAT_EQ(g.echo_smooth()[10], 150.0f);
  EXPECT_FLOAT_EQ(g.echo_smooth()[11], 75.0f);
  EXPECT_FLOAT_EQ(g.echo_smooth()[255], 0.75f);
  EXPECT_FLOAT_EQ(g.echo_smooth()[256], 3.0f);
  in.r2.assign(kEsgBins, 0.0f);
  EsgRun(&g, state, nullptr, nullptr, &in);
  EXPECT_FLOAT_EQ(g.echo_smooth()[10], 105.0f);
}

TEST(EchoSuppressorGainTest, NullArgumentsLeaveTheOutputsAlone) {
  EchoSuppressorGain g(AecxConfig(), 0, 16000);
  CancellerState state{AecxConfig()};
  EsgInputs in;
  g.GetGain(nullptr, in.upper_echo.data(), in.r2.data(), in.noise.data(), state,
            true, nullptr, nullptr, &in.echo_gain, in.gains.data());
  EXPECT_EQ(in.echo_gain, -1.0f);
  EXPECT_EQ(in.gains[0], -1.0f);
}

}  // namespace
}  // namespace nbr
