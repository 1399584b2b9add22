// Classic noise suppressor: set-up, policies, modes, the analysis step's
// start-up and threshold phases and the gain step.
#include "voice/ns/ns_core.h"

#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "voice/base/voice_log.h"

namespace nimbra {
namespace {

struct NsStateDeleter {
  void operator()(NsCoreState* s) const { NsCoreFree(s); }
};
using NsStatePtr = std::unique_ptr<NsCoreState, NsStateDeleter>;

NsStatePtr MakeNs(int rate, int mode, int policy) {
  NsStatePtr s(NsCoreCreate());
  EXPECT_EQ(NsCoreInit(s.get(), rate), 0);
  EXPECT_EQ(NsCoreSetMode(s.get(), mode), 0);
  EXPECT_EQ(NsCoreSetPolicy(s.get(), policy), 0);
  return s;
}

// A noisy power spectrum: exponentially distributed powers around `level`.
void NoisePower(std::mt19937* rng, float level, float* power) {
  std::exponential_distribution<float> e(1.0f);
  for (int i = 0; i < 153; ++i)
    power[i] = i < 129 ? level * e(*rng) : 0.0f;
}

float Sum(const float* p, int n) {
  float s = 0.0f;
  for (int i = 0; i < n; ++i)
    s += p[i];
  return s;
}

void RunFrame(NsCoreState* s,
              float* power,
              float voice,
              float* high = nullptr,
              size_t bands = 1) {
  NsCoreAnalyze(s, power, Sum(power, 129), voice);
  WebRtcNs_ProcessCore(s, bands, power, high);
}

TEST(NsCoreInitTest, RatesAndSizes) {
  struct Case {
    int rate;
    int result;
    uint32_t bins;
    uint32_t block;
  };
  const Case cases[] = {{8000, 0, 65, 80},    {16000, 0, 129, 160},
                        {32000, 0, 129, 160}, {48000, 0, 129, 160},
                        {44100, -1, 0, 0},    {0, -1, 0, 0}};
  for (const Case& c : cases) {
    NsStatePtr s(NsCoreCreate());
    EXPECT_EQ(NsCoreInit(s.get(), c.rate), c.result) << c.rate;
    if (c.result == 0) {
      EXPECT_EQ(s->bin_count, c.bins) << c.rate;
      EXPECT_EQ(s->block_length, c.block) << c.rate;
      EXPECT_EQ(s->block_index, -1);
      EXPECT_EQ(s->tracker_counter[0], 66);
      EXPECT_EQ(s->tracker_counter[1], 133);
      EXPECT_EQ(s->tracker_counter[2], 200);
      EXPECT_FLOAT_EQ(NsCorePriorSpeechProbability(s.get()), 0.5f);
      EXPECT_NE(NsCoreNoiseEstimate(s.get()), nullptr);
    } else {
      EXPECT_FLOAT_EQ(NsCorePriorSpeechProbability(s.get()), -1.0f);
      EXPECT_EQ(NsCoreNoiseEstimate(s.get()), nullptr);
    }
  }
  EXPECT_EQ(NsCoreInit(nullptr, 16000), -1);
  EXPECT_FLOAT_EQ(NsCorePriorSpeechProbability(nullptr), -1.0f);
  EXPECT_EQ(NsCoreNoiseEstimate(nullptr), nullptr);
  EXPECT_EQ(NsCoreBinCount(), 129);
}

TEST(NsCorePolicyTest, PostFilterFloorIsMinus50UntilThePolicyIsSet) {
  NsStatePtr s(NsCoreCreate());
  ASSERT_EQ(NsCoreInit(s.get(), 16000), 0);
  EXPECT_EQ(s->post_filter.floor_db, -50);
  EXPECT_EQ(s->policy, 0);
  EXPECT_FLOAT_EQ(s->denoise_bound, 0.5f);
  struct Row {
    int policy;
    float overdrive;
    float bound;
    int floor_db;
    int coupling;
  };
  const Row rows[] = {{0, 1.0f, 0.5f, -10, 0},   {1, 1.0f, 0.25f, -25, 0},
                      {2, 1.1f, 0.125f, -50, 0}, {3, 1.25f, 0.09f, -70, 0},
                      {4, 1.25f, 0.09f, -70, 1}, {5, 1.25f, 0.09f, -70, 1}};
  for (const Row& r : rows) {
    ASSERT_EQ(NsCoreSetPolicy(s.get(), r.policy), 0);
    EXPECT_EQ(s->policy, r.policy);
    EXPECT_FLOAT_EQ(s->overdrive, r.overdrive) << r.policy;
    EXPECT_FLOAT_EQ(s->denoise_bound, r.bound) << r.policy;
    EXPECT_EQ(s->post_filter.floor_db, r.floor_db) << r.policy;
    EXPECT_EQ(s->vad_coupling, r.coupling) << r.policy;
  }
  // Re-initialising restores policy 0's fields and the -50 dB floor.
  ASSERT_EQ(NsCoreInit(s.get(), 16000), 0);
  EXPECT_EQ(s->post_filter.floor_db, -50);
  EXPECT_EQ(s->policy, 0);
}

TEST(NsCorePolicyTest, OutOfRangeSettersChangeNothing) {
  NsStatePtr s = MakeNs(16000, 1, 2);
  std::vector<char> before(sizeof(NsCoreState));
  memcpy(before.data(), s.get(), sizeof(NsCoreState));
  EXPECT_EQ(NsCoreSetPolicy(s.get(), 6), -1);
  EXPECT_EQ(NsCoreSetPolicy(s.get(), -1), -1);
  EXPECT_EQ(NsCoreSetMode(s.get(), 2), -1);
  EXPECT_EQ(NsCoreSetMode(s.get(), -1), -1);
  EXPECT_EQ(NsCoreSetPolicy(nullptr, 1), -1);
  EXPECT_EQ(NsCoreSetMode(nullptr, 1), -1);
  EXPECT_EQ(memcmp(before.data(), s.get(), sizeof(NsCoreState)), 0);

  EXPECT_EQ(NsCoreSetMode(s.get(), 0), 0);
  EXPECT_EQ(s->mode, 0);
  EXPECT_EQ(s->bark_gain, 0);
  EXPECT_EQ(NsCoreSetMode(s.get(), 1), 0);
  EXPECT_EQ(s->mode, 1);
  EXPECT_EQ(s->bark_gain, 1);
}

TEST(NsCorePolicyTest, PoliciesFourAndFiveDifferOnlyInTheIndex) {
  NsStatePtr a = MakeNs(16000, 0, 4);
  NsStatePtr b = MakeNs(16000, 0, 5);
  b->policy = 4;
  // The post-filters' bank pointers differ; compare the rest.
  BarkFilterBank* bank_a = a->post_filter.bank;
  BarkFilterBank* bank_b = b->post_filter.bank;
  a->post_filter.bank = nullptr;
  b->post_filter.bank = nullptr;
  EXPECT_EQ(memcmp(a.get(), b.get(), sizeof(NsCoreState)), 0);
  a->post_filter.bank = bank_a;
  b->post_filter.bank = bank_b;
}

TEST(NsCoreAnalyzeTest, SilentFrameOnlyStoresTheVoiceAndZeroesTheEnergy) {
  NsStatePtr s = MakeNs(16000, 0, 2);
  std::mt19937 rng(1);
  float power[153];
  for (int f = 0; f < 5; ++f) {
    NoisePower(&rng, 1e4f, power);
    RunFrame(s.get(), power, 0.0f);
  }
  ASSERT_EQ(s->block_index, 4);
  ASSERT_NE(s->signal_energy, 0.0f);
  std::vector<char> before(sizeof(NsCoreState));
  memcpy(before.data(), s.get(), sizeof(NsCoreState));
  float zeros[153] = {0.0f};
  NsCoreAnalyze(s.get(), zeros, 0.0f, 1.0f);
  EXPECT_EQ(s->block_index, 4);
  EXPECT_EQ(s->signal_energy, 0.0f);
  EXPECT_EQ(s->external_voice, 1.0f);
  NsCoreState* expected = reinterpret_cast<NsCoreState*>(before.data());
  expected->signal_energy = 0.0f;
  expected->external_voice = 1.0f;
  EXPECT_EQ(memcmp(before.data(), s.get(), sizeof(NsCoreState)), 0);

  float high = -7.0f;
  WebRtcNs_ProcessCore(s.get(), 2, zeros, &high);
  EXPECT_EQ(high, -7.0f);
  for (int i = 0; i < 129; ++i)
    EXPECT_EQ(s->smoothed_gain[i], 1.0f);
  // The next frame continues with the same block index.
  NoisePower(&rng, 1e4f, power);
  RunFrame(s.get(), power, 0.0f);
  EXPECT_EQ(s->block_index, 5);
}

TEST(NsCoreAnalyzeTest, ZeroBinDecaysTheFlatnessFeature) {
  NsStatePtr s = MakeNs(16000, 0, 2);
  std::mt19937 rng(2);
  float power[153];
  for (int f = 0; f < 3; ++f) {
    NoisePower(&rng, 1e4f, power);
    RunFrame(s.get(), power, 0.0f);
  }
  const float before = s->features[0];
  NoisePower(&rng, 1e4f, power);
  power[77] = 0.0f;
  NsCoreAnalyze(s.get(), power, Sum(power, 129), 0.0f);
  EXPECT_FLOAT_EQ(s->features[0], before * 0.7f);
}

// A zero magnitude in the start-up model's logarithms used to make the
// parametric noise NaN, and the decision-directed loop kept it.
TEST(NsCoreAnalyzeTest, ZeroBinsDuringStartupKeepEverythingFinite) {
  for (int mode = 0; mode < 2; ++mode) {
    NsStatePtr s = MakeNs(16000, mode, 2);
    std::mt19937 rng(3);
    float power[153];
    for (int f = 0; f < 300; ++f) {
      NoisePower(&rng, 1e4f, power);
      power[128] = 0.0f;  // the bin a mode-three echo filter zeroes
      if (f < 10)
        power[20] = 0.0f;
      float high = -1.0f;
      RunFrame(s.get(), power, 0.0f, &high, 2);
      ASSERT_TRUE(std::isfinite(high)) << mode << " " << f;
      ASSERT_TRUE(std::isfinite(s->pink_numerator)) << mode << " " << f;
      ASSERT_TRUE(std::isfinite(s->pink_exponent)) << mode << " " << f;
      for (int i = 0; i < 129; ++i) {
        ASSERT_TRUE(std::isfinite(s->smoothed_gain[i]))
            << "mode " << mode << " frame " << f << " bin " << i;
        ASSERT_TRUE(std::isfinite(s->noise[i])) << mode << " " << f << " " << i;
        ASSERT_TRUE(std::isfinite(s->parametric_noise[i])) << mode << " " << i;
      }
    }
  }
}

TEST(NsCoreAnalyzeTest, ThresholdsAreExtractedAtFrame500) {
  NsStatePtr s = MakeNs(16000, 0, 2);
  std::mt19937 rng(4);
  float power[153];
  for (int f = 0; f < 499; ++f) {
    NoisePower(&rng, 1e4f * (1.0f + 0.5f * static_cast<float>(f % 7)), power);
    RunFrame(s.get(), power, 0.0f);
  }
  EXPECT_EQ(s->model_update[3], 1);
  auto total = [](const int32_t* h) {
    int t = 0;
    for (int j = 0; j < 1000; ++j)
      t += h[j];
    return t;
  };
  // Frames 1..499 enter the histograms (a value beyond a histogram's range
  // is left out: the start-up frames' large LRT averages).
  for (const int32_t* h :
       {s->histogram_lrt, s->histogram_flatness, s->histogram_difference}) {
    EXPECT_LE(total(h), 499);
    EXPECT_GT(total(h), 450);
  }
  // The LRT threshold from the histogram as it stands (the 500th frame adds
  // nothing of its own).
  std::vector<int32_t> lrt(s->histogram_lrt, s->histogram_lrt + 1000);
  double avg = 0, count = 0, sq = 0, compl_sum = 0;
  for (int j = 0; j < 1000; ++j) {
    const double mid = (j + 0.5) * 0.1;
    if (mid <= 1.0) {
      avg += lrt[j] * mid;
      count += lrt[j];
    }
    sq += lrt[j] * mid * mid;
    compl_sum += lrt[j] * mid;
  }
  if (count > 0)
    avg /= count;
  const double fluct = sq / 500 - (compl_sum / 500) * avg;
  const double expected_lrt =
      fluct < 0.05 ? 1.0 : std::min(std::max(1.2 * avg, 0.2), 1.0);
  const float energy_sum = s->features[6];
  const float normaliser = s->features[5];

  NoisePower(&rng, 1e4f, power);
  NsCoreAnalyze(s.get(), power, Sum(power, 129), 0.0f);
  EXPECT_EQ(s->model_update[3], 500);
  EXPECT_EQ(s->model_update[0], 2);
  EXPECT_EQ(total(s->histogram_lrt), 0);
  EXPECT_EQ(total(s->histogram_flatness), 0);
  EXPECT_EQ(total(s->histogram_difference), 0);
  EXPECT_NEAR(s->prior_model[0], expected_lrt, 1e-4);
  EXPECT_NEAR(s->prior_model[4] + s->prior_model[5] + s->prior_model[6], 1.0f,
              1e-6);
  EXPECT_GE(s->prior_model[3], 0.16f);
  EXPECT_LE(s->prior_model[3], 1.0f);
  EXPECT_EQ(s->features[6], 0.0f);
  const float frame_energy = Sum(power, 129) / 129.0f;
  EXPECT_NEAR(s->features[5],
              0.5f * (normaliser + (energy_sum + frame_energy) / 500.0f),
              1e-3f * normaliser);
}

TEST(NsCoreGainTest, PolicyFiveWithoutVoiceGivesTheBound) {
  NsStatePtr five = MakeNs(16000, 0, 5);
  NsStatePtr four = MakeNs(16000, 0, 4);
  std::mt19937 rng(5);
  float power[153];
  for (int f = 0; f < 60; ++f) {
    NoisePower(&rng, 1e4f, power);
    if (f >= 58)
      power[40] *= 1000.0f;  // a sudden tone the floor must still hide
    float copy[153];
    memcpy(copy, power, sizeof(copy));
    RunFrame(five.get(), power, 0.0f);
    RunFrame(four.get(), copy, 0.0f);
  }
  for (int i = 0; i < 129; ++i)
    EXPECT_FLOAT_EQ(five->smoothed_gain[i], 0.09f) << i;
  EXPECT_GT(four->smoothed_gain[40], 0.5f);

  // With voice the two policies give the same gains.
  NsStatePtr a = MakeNs(16000, 0, 5);
  NsStatePtr b = MakeNs(16000, 0, 4);
  for (int f = 0; f < 60; ++f) {
    NoisePower(&rng, 1e4f, power);
    float copy[153];
    memcpy(copy, power, sizeof(copy));
    RunFrame(a.get(), power, 1.0f);
    RunFrame(b.get(), copy, 1.0f);
  }
  for (int i = 0; i < 129; ++i)
    EXPECT_EQ(a->smoothed_gain[i], b->smoothed_gain[i]) << i;
}

// Frame 0 takes the start-up model's gain alone; a bin far above the
// parametric noise gets a model gain near 1 whatever the raw gain says.
TEST(NsCoreGainTest, FirstFrameTakesTheModelGain) {
  for (int mode = 0; mode < 2; ++mode) {
    NsStatePtr s = MakeNs(16000, mode, 2);
    std::mt19937 rng(13);
    float power[153];
    NoisePower(&rng, 1e4f, power);
    power[50] *= 1e4f;
    RunFrame(s.get(), power, 0.0f);
    ASSERT_EQ(s->block_index, 0);
    for (int i = 0; i < 129; ++i) {
      const float init = s->initial_magnitude[i];
      const float t =
          std::min(std::max((init - s->overdrive * s->parametric_noise[i]) /
                                (init + 0.0001f),
                            0.125f),
                   1.0f);
      EXPECT_NEAR(s->smoothed_gain[i], t, 1e-6f) << mode << " " << i;
    }
    EXPECT_GT(s->smoothed_gain[50], 0.95f) << mode;
  }
}

TEST(NsCoreAnalyzeTest, VoiceCouplingFreezesTheNoiseUnderVoice) {
  NsStatePtr s = MakeNs(16000, 0, 4);
  std::mt19937 rng(6);
  float power[153];
  for (int f = 0; f < 80; ++f) {
    NoisePower(&rng, 1e4f, power);
    RunFrame(s.get(), power, 0.0f);
  }
  // Without voice the bins with p <= 0.2 follow the input at rate 0.4.
  std::vector<float> prev(s->previous_noise, s->previous_noise + 129);
  NoisePower(&rng, 1e4f, power);
  NsCoreAnalyze(s.get(), power, Sum(power, 129), 0.0f);
  int low_bins = 0;
  for (int i = 0; i < 129; ++i) {
    const float p = s->speech_probability[i];
    EXPECT_GE(p, 0.01f);
    if (p <= 0.2f) {
      ++low_bins;
      const float mix = p * prev[i] + (1.0f - p) * sqrtf(power[i]);
      EXPECT_NEAR(s->noise[i], 0.4f * prev[i] + 0.6f * mix,
                  1e-4f * (prev[i] + sqrtf(power[i])))
          << i;
    }
  }
  EXPECT_GT(low_bins, 0);
  WebRtcNs_ProcessCore(s.get(), 1, power, nullptr);
  std::vector<float> previous(s->previous_noise, s->previous_noise + 129);
  NoisePower(&rng, 1e6f, power);
  NsCoreAnalyze(s.get(), power, Sum(power, 129), 1.0f);
  for (int i = 0; i < 129; ++i) {
    EXPECT_LE(s->noise[i], previous[i]) << i;
    EXPECT_LE(s->noise[i], s->slow_noise[i] * (1.0f + 1e-6f)) << i;
  }
}

TEST(NsCoreGainTest, HighBandGainOnlyWithUpperBands) {
  NsStatePtr s = MakeNs(16000, 1, 2);
  std::mt19937 rng(7);
  float power[153];
  float high = -3.0f;
  for (int f = 0; f < 70; ++f) {
    NoisePower(&rng, 1e4f, power);
    RunFrame(s.get(), power, 0.0f, &high, 1);
  }
  EXPECT_EQ(high, -3.0f);
  NoisePower(&rng, 1e4f, power);
  RunFrame(s.get(), power, 0.0f, &high, 3);
  EXPECT_GE(high, 0.125f);
  EXPECT_LE(high, 1.0f);
}

std::vector<std::string>* g_ns_lines = nullptr;
void CaptureNsLine(int level, const char* text) {
  if (g_ns_lines != nullptr && level == kVoiceLogWarning)
    g_ns_lines->push_back(text);
}

TEST(NsCoreGainTest, LevelLineEvery1201Frames) {
  std::vector<std::string> lines;
  g_ns_lines = &lines;
  const VoiceLogHandler saved = *GetVoiceLogHandler();
  *GetVoiceLogHandler() = CaptureNsLine;
  NsStatePtr s = MakeNs(16000, 0, 1);
  std::mt19937 rng(8);
  float power[153];
  int first_line_frame = -1;
  for (int f = 1; f <= 2402; ++f) {
    NoisePower(&rng, 1e4f, power);
    RunFrame(s.get(), power, 0.0f);
    if (first_line_frame < 0 && !lines.empty())
      first_line_frame = f;
  }
  *GetVoiceLogHandler() = saved;
  g_ns_lines = nullptr;
  EXPECT_EQ(first_line_frame, 1201);
  ASSERT_EQ(lines.size(), 2u);
  const std::string prefix =
      "[VexoVoice][WebRTC_NSCore][::WebRtcNs_ProcessCore] slevel=";
  EXPECT_EQ(lines[0].compare(0, prefix.size(), prefix), 0) << lines[0];
  EXPECT_NE(lines[0].find(", factor=0.000000"), std::string::npos) << lines[0];
}

TEST(NsCoreBadInputTest, NegativeAndNanPowersAndMissingStates) {
  const VoiceLogHandler saved = *GetVoiceLogHandler();
  *GetVoiceLogHandler() = nullptr;
  for (int mode = 0; mode < 2; ++mode) {
    NsStatePtr s = MakeNs(8000, mode, 3);
    std::mt19937 rng(9);
    float power[153];
    for (int f = 0; f < 120; ++f) {
      NoisePower(&rng, 1e4f, power);
      power[f % 65] = -5.0f;
      power[(f + 7) % 65] = NAN;
      power[(f + 13) % 65] = INFINITY;
      float high = 0.0f;
      NsCoreAnalyze(s.get(), power, 1.0f, 0.0f);
      WebRtcNs_ProcessCore(s.get(), 2, power, &high);
      ASSERT_TRUE(std::isfinite(high));
      for (int i = 0; i < 129; ++i)
        ASSERT_TRUE(std::isfinite(s->smoothed_gain[i])) << mode << " " << i;
    }
  }
  NsStatePtr fresh(NsCoreCreate());
  float power[153] = {1.0f};
  float high = -2.0f;
  NsCoreAnalyze(fresh.get(), power, 1.0f, 0.0f);
  WebRtcNs_ProcessCore(fresh.get(), 2, power, &high);
  NsCoreAnalyze(nullptr, power, 1.0f, 0.0f);
  WebRtcNs_ProcessCore(nullptr, 2, power, &high);
  EXPECT_EQ(high, -2.0f);
  EXPECT_EQ(fresh->block_index, 0);
  *GetVoiceLogHandler() = saved;
}

}  // namespace
}  // namespace nimbra
