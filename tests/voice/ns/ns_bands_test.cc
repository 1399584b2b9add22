// Classic noise suppressor on real signals (sox noise, espeak-ng speech,
// tests/data/voice/make_ns_signals.sh): after 3 s of stationary noise the
// gains of noise-only frames sit near the policy's denoise bound, and the
// harmonic bins of speech at +10 dB SNR keep gains well above it.
#include <gtest/gtest.h>
#include <math.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "tests/voice/ns/ns_test_spectra.h"
#include "voice/ns/ns_core.h"

namespace nimbra {
namespace {

using ns_test::SpectrumFolder;

struct NsBandDeleter {
  void operator()(NsCoreState* s) const { NsCoreFree(s); }
};

std::unique_ptr<NsCoreState, NsBandDeleter> MakeBandNs(int mode, int policy) {
  std::unique_ptr<NsCoreState, NsBandDeleter> s(NsCoreCreate());
  EXPECT_EQ(NsCoreInit(s.get(), 16000), 0);
  EXPECT_EQ(NsCoreSetMode(s.get(), mode), 0);
  EXPECT_EQ(NsCoreSetPolicy(s.get(), policy), 0);
  return s;
}

const float kBounds[4] = {0.5f, 0.25f, 0.125f, 0.09f};

struct NoiseCase {
  const char* color;
  int mode;
  int policy;
};

class NsNoiseBandTest : public ::testing::TestWithParam<NoiseCase> {};

TEST_P(NsNoiseBandTest, NoiseOnlyGainsSitAtTheBound) {
  const NoiseCase c = GetParam();
  const std::vector<float> noise =
      ns_test::MakeSignal(std::string("noise ") + c.color + " 5 -20");
  ASSERT_GE(noise.size(), 5u * 16000u)
      << "the noise fixture needs sox (scripts/install_deps.sh --tests)";
  auto ns = MakeBandNs(c.mode, c.policy);
  SpectrumFolder folder;
  float power[153];
  double gain_sum = 0.0;
  int count = 0;
  float worst = 0.0f;
  const size_t frames = noise.size() / 160;
  for (size_t f = 0; f < frames; ++f) {
    const float energy = folder.Push(&noise[f * 160], power);
    NsCoreAnalyze(ns.get(), power, energy, 0.0f);
    WebRtcNs_ProcessCore(ns.get(), 1, power, nullptr);
    if (f >= 300) {
      // Bins 2..126: DC and the top bins carry no noise after the
      // 16-bit fixture's generator.
      double frame_sum = 0.0;
      for (int i = 2; i < 127; ++i)
        frame_sum += ns->smoothed_gain[i];
      const float mean = static_cast<float>(frame_sum / 125.0);
      worst = std::max(worst, mean);
      gain_sum += mean;
      ++count;
    }
  }
  const float bound = kBounds[c.policy];
  const float mean = static_cast<float>(gain_sum / count);
  RecordProperty("mean_gain", std::to_string(mean));
  printf(
      "noise %s mode %d policy %d: mean gain %.4f (bound %.3f, %+.1f %%), "
      "worst frame %.4f\n",
      c.color, c.mode, c.policy, mean, bound, 100.0 * (mean - bound) / bound,
      worst);
  EXPECT_NEAR(mean, bound, 0.1f * bound);
}

INSTANTIATE_TEST_SUITE_P(Policies,
                         NsNoiseBandTest,
                         ::testing::Values(NoiseCase{"white", 0, 0},
                                           NoiseCase{"white", 0, 1},
                                           NoiseCase{"white", 0, 2},
                                           NoiseCase{"white", 0, 3},
                                           NoiseCase{"pink", 0, 2},
                                           NoiseCase{"brown", 0, 3},
                                           NoiseCase{"white", 1, 0},
                                           NoiseCase{"white", 1, 1},
                                           NoiseCase{"white", 1, 2},
                                           NoiseCase{"white", 1, 3},
                                           NoiseCase{"pink", 1, 2},
                                           NoiseCase{"brown", 1, 3}));

class NsSpeechBandTest : public ::testing::TestWithParam<int> {};

TEST_P(NsSpeechBandTest, HarmonicBinsKeepTheirGain) {
  const int mode = GetParam();
  const std::vector<float> speech = ns_test::MakeSignal("speech");
  const std::vector<float> noise = ns_test::MakeSignal("noise pink 20 -20");
  ASSERT_GE(speech.size(), 16000u)
      << "the speech fixture needs espeak-ng and sox";
  ASSERT_GE(noise.size(), 3u * 16000u + speech.size());
  // Speech RMS over its active 10 ms chunks, noise RMS overall.
  double speech_energy = 0.0;
  size_t active = 0;
  for (size_t c = 0; c + 160 <= speech.size(); c += 160) {
    double e = 0.0;
    for (size_t i = 0; i < 160; ++i)
      e += speech[c + i] * speech[c + i];
    if (e / 160 > 1e4) {
      speech_energy += e;
      active += 160;
    }
  }
  double noise_energy = 0.0;
  for (float v : noise)
    noise_energy += v * v;
  const double speech_rms = sqrt(speech_energy / active);
  const double noise_rms = sqrt(noise_energy / noise.size());
  // +10 dB SNR.
  const float noise_scale =
      static_cast<float>(speech_rms / noise_rms / sqrt(10.0));

  auto ns = MakeBandNs(mode, 2);
  SpectrumFolder mixed_folder;
  SpectrumFolder speech_folder;
  SpectrumFolder noise_folder;
  const size_t lead = 300;  // 3 s of noise alone
  const size_t frames = lead + speech.size() / 160;
  float power[153];
  float clean[153];
  float noise_power[153];
  double harmonic_sum = 0.0;
  int harmonic_count = 0;
  double other_sum = 0.0;
  int other_count = 0;
  for (size_t f = 0; f < frames; ++f) {
    float mixed[160];
    float s[160];
    float n[160];
    for (int i = 0; i < 160; ++i) {
      n[i] = noise[f * 160 + i] * noise_scale;
      s[i] = f >= lead ? speech[(f - lead) * 160 + i] : 0.0f;
      mixed[i] = s[i] + n[i];
    }
    const float energy = mixed_folder.Push(mixed, power);
    speech_folder.Push(s, clean);
    noise_folder.Push(n, noise_power);
    NsCoreAnalyze(ns.get(), power, energy, 1.0f);
    WebRtcNs_ProcessCore(ns.get(), 1, power, nullptr);
    if (f < lead + 10)
      continue;
    for (int i = 2; i < 127; ++i) {
      // A harmonic bin: clean speech 10 dB above the noise there.
      if (clean[i] > 10.0f * noise_power[i] && clean[i] > 1e7f) {
        harmonic_sum += ns->smoothed_gain[i];
        ++harmonic_count;
      } else if (clean[i] < 0.1f * noise_power[i]) {
        other_sum += ns->smoothed_gain[i];
        ++other_count;
      }
    }
  }
  ASSERT_GT(harmonic_count, 1000);
  const float harmonic = static_cast<float>(harmonic_sum / harmonic_count);
  const float other = static_cast<float>(other_sum / other_count);
  printf(
      "speech +10 dB mode %d policy 2: harmonic bins %d mean gain %.4f, "
      "noise-dominated bins mean gain %.4f (bound 0.125)\n",
      mode, harmonic_count, harmonic, other);
  EXPECT_GT(harmonic, 4.0f * 0.125f);
  EXPECT_LT(other, harmonic);
}

INSTANTIATE_TEST_SUITE_P(Modes, NsSpeechBandTest, ::testing::Values(0, 1));

// Silence, full-scale square waves and spectra with zeroed bins never give
// NaN gains, in either mode and at any policy.
TEST(NsExtremeSignalTest, SilenceSquaresAndZeroBinsGiveFiniteGains) {
  for (int mode = 0; mode < 2; ++mode) {
    for (int policy = 0; policy < 6; ++policy) {
      auto ns = MakeBandNs(mode, policy);
      SpectrumFolder folder;
      float power[153];
      for (int f = 0; f < 700; ++f) {
        float x[160];
        for (int i = 0; i < 160; ++i) {
          const int t = f * 160 + i;
          if (f < 100 || (f >= 400 && f < 450)) {
            x[i] = 0.0f;  // silence
          } else {
            // Full-scale squares of 500 Hz, then 2 kHz.
            const int period = f < 250 ? 32 : 8;
            x[i] = (t % period) < period / 2 ? 32767.0f : -32768.0f;
          }
        }
        float energy = folder.Push(x, power);
        if (f >= 600) {
          // Zeroed bins as an echo canceller's filter leaves them.
          for (int i = 0; i < 129; i += 3)
            power[i] = 0.0f;
          power[128] = 0.0f;
          energy = 0.0f;
          for (int i = 0; i < 129; ++i)
            energy += power[i];
        }
        float high = 0.5f;
        NsCoreAnalyze(ns.get(), power, energy, f % 2 ? 1.0f : 0.0f);
        WebRtcNs_ProcessCore(ns.get(), 2, power, &high);
        ASSERT_TRUE(std::isfinite(high)) << mode << " " << policy << " " << f;
        for (int i = 0; i < 129; ++i) {
          ASSERT_TRUE(std::isfinite(ns->smoothed_gain[i]))
              << "mode " << mode << " policy " << policy << " frame " << f
              << " bin " << i;
          ASSERT_GE(ns->smoothed_gain[i], 0.0f);
          ASSERT_LE(ns->smoothed_gain[i], 1.0f);
        }
      }
    }
  }
}

}  // namespace
}  // namespace nimbra
