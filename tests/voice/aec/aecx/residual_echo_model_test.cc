// Residual echo model: echo saturation gives 16 x S2; the linear estimate
// follows its level table, is divided by the learnt enhancement (except in
// coherent, barely enhanced bins) and shaped by the near-end share, never
// above 1.2 x E2 (levels 3 and 4) or E2 (0 to 2); level 5 weighs by band
// and coherence; without a usable linear estimate the render power above
// its noise floor times a fixed echo path gain stands in.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "tests/voice/python_oracle.h"
#include "voice/aec/aecx/canceller_state.h"
#include "voice/aec/aecx/residual_echo_model.h"

namespace nbr {
namespace {

constexpr int kReBins = ResidualEchoModel::kBins;

// A reference with power and block rings of 32 entries.
struct ReReference {
  BlockRing blocks{32, 1, 160};
  PowerRing powers{32, kReBins};
  FftRing spectra{32};
  RenderView view{&blocks, &powers, &spectra, nullptr};

  void SetActive(bool active) {
    for (float& x : blocks.blocks[blocks.read][0])
      x = active ? 200.0f : 0.0f;
  }
  std::vector<float>& Power(int32_t delay) {
    return powers.spectra[RingOffset(powers.read, delay, powers.size)];
  }
};

struct ReSpectra {
  std::vector<float> s2 = std::vector<float>(kReBins, 0.0f);
  std::vector<float> y2 = std::vector<float>(kReBins, 0.0f);
  std::vector<float> e2 = std::vector<float>(kReBins, 0.0f);
  std::vector<float> r2 = std::vector<float>(kReBins, -1.0f);
};

void ExpectRel(float actual, float expected) {
  EXPECT_NEAR(actual, expected, 1e-5f * expected);
}

void ReEstimate(ResidualEchoModel* m,
                const CancellerState& state,
                const ReReference* front,
                const ReReference* main,
                ReSpectra* sp) {
  m->Estimate(state, front ? &front->view : nullptr,
              main ? &main->view : nullptr, sp->s2.data(), sp->y2.data(),
              sp->e2.data(), sp->r2.data());
}

// One state update in delay mode `delay_mode` with the given summary levels.
void ReStep(CancellerState* state,
            int32_t delay_mode,
            float capture_level,
            float error_level,
            const ReReference* main = nullptr) {
  const std::vector<float> power(kReBins, 1.0e6f);
  SubtractorSummary summary;
  summary.capture_level = capture_level;
  summary.error_level = error_level;
  state->Update(delay_mode, 0, 0, nullptr, main ? &main->view : nullptr,
                power.data(), power.data(), summary);
}

// A state whose per-bin enhancement learnt 10 (clamped to the limits):
// render 1e11, capture 1e10, error 1e9, strongly converged.
void TrainErle(CancellerState* state) {
  ReReference main;
  main.SetActive(true);
  main.Power(0).assign(kReBins, 1.0e11f);
  const std::vector<float> y2(kReBins, 1.0e10f);
  const std::vector<float> e2(kReBins, 1.0e9f);
  SubtractorSummary summary;
  summary.capture_level = 2.0e9f;
  summary.error_level = 1.0e8f;
  for (int i = 0; i < 3000; ++i) {
    state->Update(3, 0, 0, nullptr, &main.view, e2.data(), y2.data(), summary);
  }
}

TEST(ResidualEchoModelTest, EchoSaturationGives16TimesS2) {
  for (int32_t level : {2, 4, 5}) {
    SCOPED_TRACE(level);
    CancellerState state{AecxConfig()};
    state.SetLevel(level);
    state.set_saturated(true);
    ReStep(&state, 3, 1.0e9f, 1.0e8f);  // 10 dB attenuation, mode 3
    ASSERT_TRUE(state.echo_saturation());
    ASSERT_TRUE(state.usable_linear());
    ResidualEchoModel m{AecxConfig()};
    m.SetLevel(level);
    ReSpectra sp;
    for (int k = 0; k < kReBins; ++k) {
      sp.s2[k] = 1000.0f + k;
      sp.e2[k] = 1.0f;  // would cap any shaped estimate
    }
    ReEstimate(&m, state, nullptr, nullptr, &sp);
    for (int k = 0; k < kReBins; ++k)
      ASSERT_EQ(sp.r2[k], 16.0f * sp.s2[k]) << k;
  }
}

// S2 only outside bins 5..45, E2 tiny inside them (no near-end share) and
// huge outside (no cap): R2 = scale x S2 x shaping.
TEST(ResidualEchoModelTest, LinearEstimateFollowsTheLevelTable) {
  struct Case {
    int32_t level;
    float new_weight;
    float old_weight;
    float scale;
    float c;  // shaping above bin 65 at near-end share 0
    float cap;
  };
  const Case kCases[] = {
      {0, 0.3f, 0.7f, 0.2f, 2.16f, 1.0f},
      {1, 0.3f, 0.7f, 0.6f, 2.16f, 1.0f},
      {2, 0.15f, 0.85f, 1.0f, 2.16f, 1.0f},
      {3, 0.15f, 0.85f, 1.5f, 2.16f, 1.2f},
      {4, 0.15f, 0.85f, 2.5f, 2.8f, 1.2f},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.level);
    CancellerState state{AecxConfig()};
    ReStep(&state, 3, 0.0f, 0.0f);
    ResidualEchoModel m{AecxConfig()};
    m.SetLevel(c.level);
    ReSpectra sp;
    sp.s2.assign(kReBins, 1.0e6f);
    sp.e2.assign(kReBins, 1.0e12f);
    for (int k = 5; k <= 45; ++k)
      sp.e2[k] = 1.0f;
    ReEstimate(&m, state, nullptr, nullptr, &sp);
    EXPECT_EQ(m.near_ratio(), 0.0f);
    ExpectRel(sp.r2[2], c.scale * 1.0e6f * 1.9f);    // h0
    ExpectRel(sp.r2[50], c.scale * 1.0e6f * 1.75f);  // h1
    ExpectRel(sp.r2[100], c.scale * 1.0e6f * c.c);
    EXPECT_FLOAT_EQ(sp.r2[10], c.cap * 1.0f);  // capped by E2
    // Silence next: the smoothed echo decays by the old weight.
    sp.s2.assign(kReBins, 0.0f);
    ReEstimate(&m, state, nullptr, nullptr, &sp);
    ExpectRel(sp.r2[100], c.scale * c.old_weight * 1.0e6f * c.c);
    // A rise is taken at once.
    sp.s2.assign(kReBins, 4.0e6f);
    ReEstimate(&m, state, nullptr, nullptr, &sp);
    ExpectRel(sp.r2[100], c.scale * 4.0e6f * c.c);
    // A fall to a quarter: the smoothed value, not the new one.
    sp.s2.assign(kReBins, 1.0e6f);
    ReEstimate(&m, state, nullptr, nullptr, &sp);
    ExpectRel(sp.r2[100],
              c.scale * c.c * (c.new_weight * 1.0e6f + c.old_weight * 4.0e6f));
  }
}

TEST(ResidualEchoModelTest, FullNearEndShareSetsTheShapingFactors) {
  struct Case {
    int32_t level;
    float c;
  };
  for (const Case& c : {Case{2, 0.96f}, Case{4, 1.3f}}) {
    SCOPED_TRACE(c.level);
    CancellerState state{AecxConfig()};
    ReStep(&state, 3, 0.0f, 0.0f);
    ResidualEchoModel m{AecxConfig()};
    m.SetLevel(c.level);
    ReSpectra sp;
    sp.s2.assign(kReBins, 1.0e6f);
    sp.e2.assign(kReBins, 1.0e12f);
    for (int k = 5; k <= 45; ++k) {
      sp.s2[k] = 0.0f;  // all of E2 there is near end
      sp.e2[k] = 1.0e3f;
    }
    for (int i = 0; i < 300; ++i)
      ReEstimate(&m, state, nullptr, nullptr, &sp);
    EXPECT_NEAR(m.near_ratio(), 1.0f, 1e-6f);
    const float scale = c.level == 2 ? 1.0f : 2.5f;
    EXPECT_NEAR(sp.r2[2] / (scale * 1.0e6f), 0.4f, 1e-5f);
    EXPECT_NEAR(sp.r2[50] / (scale * 1.0e6f), 0.25f, 1e-5f);
    EXPECT_NEAR(sp.r2[100] / (scale * 1.0e6f), c.c, 1e-5f);
  }
}

TEST(ResidualEchoModelTest, ShapingNeverExceedsTheErrorPower) {
  for (int32_t level = 0; level <= 4; ++level) {
    SCOPED_TRACE(level);
    CancellerState state{AecxConfig()};
    ReStep(&state, 3, 0.0f, 0.0f);
    ResidualEchoModel m{AecxConfig()};
    m.SetLevel(level);
    ReSpectra sp;
    uint32_t seed = 7u + static_cast<uint32_t>(level);
    for (int block = 0; block < 50; ++block) {
      for (int k = 0; k < kReBins; ++k) {
        seed = seed * 1664525u + 1013904223u;
        sp.s2[k] = static_cast<float>(seed >> 8);
        seed = seed * 1664525u + 1013904223u;
        sp.e2[k] = static_cast<float>(seed >> 8);
      }
      ReEstimate(&m, state, nullptr, nullptr, &sp);
      const float cap = level > 2 ? 1.2f : 1.0f;
      for (int k = 0; k < kReBins; ++k) {
        ASSERT_LE(sp.r2[k], cap * sp.e2[k]) << k;
        ASSERT_GE(sp.r2[k], 0.0f) << k;
      }
    }
  }
}

TEST(ResidualEchoModelTest, LearntEnhancementDividesUnlessCoherentAndLow) {
  AecxConfig config;
  config.echo_path.erle_max_high = 1.3f;  // bins 128..256 learn 1.3
  CancellerState state(config);
  TrainErle(&state);
  ASSERT_TRUE(state.usable_linear());
  ASSERT_NEAR(state.erle().erle()[20], 4.0f, 1e-4f);
  ASSERT_NEAR(state.erle().erle()[200], 1.3f, 1e-4f);

  struct Case {
    float overall;
    float divisor_200;
  };
  for (const Case& c : {Case{0.8f, 1.0f}, Case{0.5f, 1.3f}}) {
    SCOPED_TRACE(c.overall);
    ResidualEchoModel m(config);
    m.SetCoherence(c.overall, nullptr);
    ReSpectra sp;
    sp.s2.assign(kReBins, 1.0e6f);
    sp.e2.assign(kReBins, 1.0e12f);
    for (int k = 5; k <= 45; ++k)
      sp.e2[k] = 1.0f;
    ReEstimate(&m, state, nullptr, nullptr, &sp);
    // Level 2, near-end share 0: c = 2.16 above bin 65, h0 = 1.9 below 26.
    ExpectRel(sp.r2[200], 1.0e6f * 2.16f / c.divisor_200);
    ExpectRel(sp.r2[2], 1.0e6f * 1.9f / 4.0f);
  }
}

TEST(ResidualEchoModelTest, LevelFiveWeighsByBandAndCoherence) {
  CancellerState state{AecxConfig()};
  ReStep(&state, 3, 0.0f, 0.0f);  // enhancement 1 everywhere
  const int kBinsToCheck[] = {10, 20, 40, 100, 200};
  const float kWeights[] = {0.4f, 0.6f, 0.8f, 1.0f, 1.5f};
  for (float rho : {0.9f, 0.6f, 0.3f}) {
    SCOPED_TRACE(rho);
    ResidualEchoModel m{AecxConfig()};
    m.SetLevel(5);
    std::vector<float> coherence(kReBins, rho);
    m.SetCoherence(0.9f, coherence.data());
    ReSpectra sp;
    sp.s2.assign(kReBins, 1.0e6f);
    sp.e2.assign(kReBins, 1.0e7f);
    ReEstimate(&m, state, nullptr, nullptr, &sp);
    for (int i = 0; i < 5; ++i) {
      const int k = kBinsToCheck[i];
      float expected = 0.0f;  // enhancement below 1.1, incoherent
      if (rho > 0.75f)
        expected = kWeights[i] * rho * 1.0e7f;
      else if (rho >= 0.5f)
        expected = kWeights[i] * std::min(1.0e6f, rho * 1.0e7f);
      EXPECT_NEAR(sp.r2[k], expected, expected * 1e-6f) << k;
    }
  }
}

TEST(ResidualEchoModelTest, LevelFiveWithHighEnhancement) {
  CancellerState state{AecxConfig()};
  state.SetLevel(5);
  TrainErle(&state);  // bins below 128 learn 10
  ASSERT_NEAR(state.erle().erle()[100], 10.0f, 1e-3f);
  struct Case {
    float rho;
    bool main_active;
    float expected_100;  // bin 100, weight 1
  };
  const Case kCases[] = {
      // e > 4, coherent: max(S2 / e, ((rho - 1) e + 1) E2) = max(1e5, 0).
      {0.9f, false, 1.0e5f},
      // The same while the main render is active: a quarter of the echo.
      {0.9f, true, 0.25f * 1.0e6f},
      // e > 4, incoherent: S2 / e.
      {0.6f, false, 1.0e5f},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.rho);
    CancellerState* s = &state;
    ReReference main;
    main.SetActive(c.main_active);
    ReStep(s, 3, 2.0e9f, 1.0e8f, &main);
    ASSERT_EQ(s->main_active_now(), c.main_active);
    ResidualEchoModel m{AecxConfig()};
    m.SetLevel(5);
    std::vector<float> coherence(kReBins, c.rho);
    m.SetCoherence(0.9f, coherence.data());
    ReSpectra sp;
    sp.s2.assign(kReBins, 1.0e6f);
    sp.e2.assign(kReBins, 1.0e6f);
    ReEstimate(&m, *s, nullptr, nullptr, &sp);
    EXPECT_NEAR(sp.r2[100], c.expected_100, c.expected_100 * 1e-4f);
  }
}

// An enhancement of 1.5 with coherence 0.2 gives f = 0.8 x -1.5 + 1 < 0:
// the estimate is 0, never a negative power.
TEST(ResidualEchoModelTest, LevelFiveNeverGivesNegativeEchoPower) {
  AecxConfig config;
  config.echo_path.erle_min = 1.5f;  // every bin's enhancement is 1.5
  CancellerState state(config);
  ReStep(&state, 3, 0.0f, 0.0f);
  ASSERT_EQ(state.erle().erle()[0], 1.5f);
  ResidualEchoModel m(config);
  m.SetLevel(5);
  const std::vector<float> coherence(kReBins, 0.2f);
  m.SetCoherence(0.9f, coherence.data());
  ReSpectra sp;
  sp.s2.assign(kReBins, 1.0e6f);
  sp.e2.assign(kReBins, 1.0e7f);
  ReEstimate(&m, state, nullptr, nullptr, &sp);
  for (int k = 0; k < kReBins; ++k)
    ASSERT_EQ(sp.r2[k], 0.0f) << k;
}

TEST(ResidualEchoModelTest, RenderEstimateWithoutAUsableLinearEstimate) {
  CancellerState state{AecxConfig()};
  ASSERT_FALSE(state.usable_linear());
  ReReference front;
  ReReference main;
  front.Power(0).assign(kReBins, 1.0e6f);
  front.Power(20).assign(kReBins, 3.0e6f);  // oldest entry still counted
  front.Power(21).assign(kReBins, 9.0e9f);  // too old
  main.Power(0).assign(kReBins, 1.0e8f);
  ResidualEchoModel m{AecxConfig()};
  ReSpectra sp;
  sp.y2.assign(kReBins, 5.0f);
  ReEstimate(&m, state, &front, &main, &sp);
  // The floor starts at its minimum with the hold run out, so a louder
  // render raises it by 10 % at once.
  const float floor = 1.1f * 1638400.0f;
  EXPECT_FLOAT_EQ(m.noise_floor()[30], floor);
  const float xm = 1.0e8f - 10.0f * floor;
  // No reference has 1..49 active blocks: gain 0.01.
  ExpectRel(sp.r2[30], 1.0e-4f * (3.0e6f + xm));

  // A few active blocks of either reference raise the gain to 2.
  for (const char* which : {"front", "main"}) {
    SCOPED_TRACE(which);
    CancellerState active{AecxConfig()};
    ReReference act;
    act.SetActive(true);
    const bool is_front = which[0] == 'f';
    const std::vector<float> p(kReBins, 1.0e6f);
    active.Update(1, 0, 0, is_front ? &act.view : nullptr,
                  is_front ? nullptr : &act.view, p.data(), p.data(),
                  SubtractorSummary());
    ASSERT_FALSE(active.usable_linear());
    ResidualEchoModel m2{AecxConfig()};
    ReSpectra sp2;
    ReEstimate(&m2, active, &front, nullptr, &sp2);
    ExpectRel(sp2.r2[30], 4.0f * 3.0e6f);
  }
}

TEST(ResidualEchoModelTest, NoiseFloorFallsAtOnceAndRisesAfterItsHold) {
  CancellerState state{AecxConfig()};
  ReReference main;
  ResidualEchoModel m{AecxConfig()};
  ReSpectra sp;
  main.Power(0).assign(kReBins, 1000.0f);
  ReEstimate(&m, state, nullptr, &main, &sp);
  EXPECT_EQ(m.noise_floor()[7], 1000.0f);
  main.Power(0).assign(kReBins, 1.0e9f);
  for (int i = 0; i < 50; ++i)
    ReEstimate(&m, state, nullptr, &main, &sp);
  EXPECT_EQ(m.noise_floor()[7], 1000.0f);  // held for 50 blocks
  ReEstimate(&m, state, nullptr, &main, &sp);
  // Then at least the minimum, 10 % up per block.
  EXPECT_EQ(m.noise_floor()[7], 1638400.0f);
  ReEstimate(&m, state, nullptr, &main, &sp);
  EXPECT_FLOAT_EQ(m.noise_floor()[7], 1.1f * 1638400.0f);
}

TEST(ResidualEchoModelTest, LevelFourGainAndStartUp) {
  ReReference front;
  front.Power(0).assign(kReBins, 1.0e6f);
  struct Case {
    const char* name;
    int strong_blocks;  // active unsaturated front blocks
    float expected_30;
  };
  const Case kCases[] = {
      // No reference started: the configured gain 1.0.
      {"idle", 0, 1.0e6f},
      // 1..79 strong blocks: the capture itself.
      {"starting", 5, 5.0f},
      // Transparent after 401 strong blocks: gain 0.01.
      {"transparent", 401, 1.0e-4f * 1.0e6f},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    CancellerState state{AecxConfig()};
    state.SetLevel(4);
    ReReference act;
    act.SetActive(true);
    const std::vector<float> p(kReBins, 1.0e6f);
    for (int i = 0; i < c.strong_blocks; ++i) {
      state.Update(1, 0, 0, &act.view, nullptr, p.data(), p.data(),
                   SubtractorSummary());
    }
    ASSERT_FALSE(state.usable_linear());
    ResidualEchoModel m{AecxConfig()};
    m.SetLevel(4);
    ReSpectra sp;
    sp.y2.assign(kReBins, 5.0f);
    ReEstimate(&m, state, &front, nullptr, &sp);
    EXPECT_NEAR(sp.r2[30], c.expected_30, c.expected_30 * 1e-5f);
  }
}

TEST(ResidualEchoModelTest, LoudEchoLiftsLevelOneOnce) {
  CancellerState state{AecxConfig()};
  ReStep(&state, 3, 1.0e9f, 1.0e8f);
  ASSERT_TRUE(state.converged());
  ResidualEchoModel m{AecxConfig()};
  m.SetLevel(1);
  ReSpectra sp;
  sp.s2.assign(kReBins, 1.0e10f);  // 64 bins: log10 about 11.8
  sp.e2.assign(kReBins, 1.0e20f);
  int blocks = 0;
  while (!m.loud() && blocks < 1000) {
    ReEstimate(&m, state, nullptr, nullptr, &sp);
    ++blocks;
  }
  EXPECT_TRUE(m.loud());
  EXPECT_GT(blocks, 10);
  EXPECT_EQ(m.work_level(), 2);
  EXPECT_EQ(m.level(), 1);
  // A later level setting sets the table level again; loud stays latched.
  m.SetLevel(1);
  ReEstimate(&m, state, nullptr, nullptr, &sp);
  EXPECT_EQ(m.work_level(), 1);
  EXPECT_TRUE(m.loud());
}

void WriteReFloats(const std::string& path, const std::vector<float>& v) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(v.data()),
            static_cast<std::streamsize>(v.size() * sizeof(float)));
}

// Random blocks through the linear estimate and its shaping (levels 0 to
// 4) and the level-5 estimate, against tests/data/voice's numpy model, with
// a per-bin enhancement learnt from per-bin ratios between 1 and 200.
TEST(ResidualEchoModelTest, MatchesTheNumpyModelOnRandomBlocks) {
  constexpr int kBlocks = 60;
  for (int32_t level = 0; level <= 5; ++level) {
    SCOPED_TRACE(level);
    CancellerState state{AecxConfig()};
    state.SetLevel(level);
    {
      ReReference main;
      main.SetActive(true);
      main.Power(0).assign(kReBins, 1.0e11f);
      std::vector<float> y2(kReBins, 1.0e10f);
      std::vector<float> e2(kReBins);
      for (int k = 0; k < kReBins; ++k)
        e2[k] = 1.0e10f / (1.0f + 199.0f * ((k * 37) % 257) / 256.0f);
      SubtractorSummary summary;
      summary.capture_level = 2.0e9f;
      summary.error_level = 1.0e8f;
      for (int i = 0; i < 3000; ++i) {
        state.Update(3, 0, 0, nullptr, &main.view, e2.data(), y2.data(),
                     summary);
      }
    }
    ASSERT_TRUE(state.usable_linear());
    ASSERT_FALSE(state.echo_saturation());

    std::vector<float> s2(kBlocks * kReBins);
    std::vector<float> e2(kBlocks * kReBins);
    std::vector<float> coherence(kBlocks * kReBins);
    std::vector<float> overall(kBlocks);
    uint32_t seed = 2024u + static_cast<uint32_t>(level);
    const auto uniform = [&seed] {
      seed = seed * 1664525u + 1013904223u;
      return static_cast<float>(seed >> 8) / 16777216.0f;
    };
    for (int i = 0; i < kBlocks * kReBins; ++i) {
      s2[i] = 1.0e7f * uniform();
      e2[i] = 2.0e7f * uniform();
      coherence[i] = uniform();
    }
    for (float& o : overall)
      o = 0.4f + 0.6f * uniform();

    voice_test::OracleFolder folder;
    ASSERT_FALSE(folder.path().empty());
    {
      std::ofstream params(folder.File("params.txt"));
      params << level << " " << kBlocks << " " << (state.converged() ? 1 : 0)
             << " " << (state.main_active_now() ? 1 : 0) << "\n";
    }
    WriteReFloats(
        folder.File("erle.f32"),
        std::vector<float>(state.erle().erle(), state.erle().erle() + kReBins));
    WriteReFloats(folder.File("s2.f32"), s2);
    WriteReFloats(folder.File("e2.f32"), e2);
    WriteReFloats(folder.File("coherence.f32"), coherence);
    WriteReFloats(folder.File("overall.f32"), overall);
    std::string output;
    ASSERT_EQ(voice_test::RunVoiceOracle("aecx_residual_echo_model.py",
                                         "'" + folder.path() + "'", &output),
              0)
        << output;
    const std::vector<float> expected =
        voice_test::ReadFloat32File(folder.File("r2.f32"));
    ASSERT_EQ(expected.size(), s2.size());

    ResidualEchoModel m{AecxConfig()};
    m.SetLevel(level);
    std::vector<float> y2(kReBins, 0.0f);
    std::vector<float> r2(kReBins);
    for (int b = 0; b < kBlocks; ++b) {
      m.SetCoherence(overall[b], &coherence[b * kReBins]);
      m.Estimate(state, nullptr, nullptr, &s2[b * kReBins], y2.data(),
                 &e2[b * kReBins], r2.data());
      for (int k = 0; k < kReBins; ++k) {
        const float want = expected[b * kReBins + k];
        ASSERT_NEAR(r2[k], want, 1e-4f * want + 1e-3f)
            << "block " << b << " bin " << k;
      }
    }
  }
}

TEST(ResidualEchoModelTest, NullSpectraLeaveTheOutputAlone) {
  CancellerState state{AecxConfig()};
  ResidualEchoModel m{AecxConfig()};
  ReSpectra sp;
  m.Estimate(state, nullptr, nullptr, nullptr, sp.y2.data(), sp.e2.data(),
             sp.r2.data());
  EXPECT_EQ(sp.r2[0], -1.0f);
}

}  // namespace
}  // namespace nbr
