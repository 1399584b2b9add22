#include "voice/aec/live/mel_filter_bank.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tests/voice/voice_log_capture.h"

namespace nbr {
namespace {

// The bank the neural speech model builds.
MelFilterBank SpeechModelBank() {
  return MelFilterBank(16000, 512, 64, true, true, 0.0f, 8000.0f, 0);
}

TEST(MelFilterBankTest, SpeechModelConfigurationFigures) {
  const MelFilterBank bank = SpeechModelBank();
  EXPECT_EQ(bank.weight_count(), 498);
  ASSERT_EQ(bank.weights().size(), 498u);

  const std::vector<float> edges = bank.BandEdgesHz();
  ASSERT_EQ(edges.size(), 66u);
  EXPECT_FLOAT_EQ(edges[0], 0.0f);
  EXPECT_NEAR(edges[1], 46.406f, 0.001f);
  EXPECT_NEAR(edges[2], 92.812f, 0.001f);
  EXPECT_NEAR(edges[64], 7626.16f, 0.01f);
  EXPECT_NEAR(edges[65], 8000.0f, 0.01f);

  const MelWeight first[] = {
      {1, 0, 0.0145113f}, {2, 0, 0.0140755f}, {2, 1, 0.00747353f}};
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(bank.weights()[i].bin, first[i].bin);
    EXPECT_EQ(bank.weights()[i].band, first[i].band);
    EXPECT_NEAR(bank.weights()[i].weight, first[i].weight, 1e-7f);
  }
  // Ordered by bin, then band; bins 0 and 256 carry nothing.
  for (size_t i = 0; i < bank.weights().size(); ++i) {
    const MelWeight& w = bank.weights()[i];
    EXPECT_GT(w.bin, 0);
    EXPECT_LT(w.bin, 256);
    EXPECT_GE(w.band, 0);
    EXPECT_LT(w.band, 64);
    EXPECT_GT(w.weight, 0.0f);
    if (i > 0) {
      const MelWeight& p = bank.weights()[i - 1];
      EXPECT_TRUE(p.bin < w.bin || (p.bin == w.bin && p.band < w.band));
    }
  }
}

TEST(MelFilterBankTest, ZeroFmaxMeansHalfTheSampleRate) {
  const MelFilterBank zero(16000, 512, 64, true, true, 0.0f, 0.0f, 0);
  const MelFilterBank explicit_max = SpeechModelBank();
  EXPECT_FLOAT_EQ(zero.fmax(), 8000.0f);
  ASSERT_EQ(zero.weight_count(), explicit_max.weight_count());
  for (size_t i = 0; i < zero.weights().size(); ++i) {
    EXPECT_EQ(zero.weights()[i].bin, explicit_max.weights()[i].bin);
    EXPECT_EQ(zero.weights()[i].band, explicit_max.weights()[i].band);
    EXPECT_EQ(zero.weights()[i].weight, explicit_max.weights()[i].weight);
  }
  // Integer division of an odd rate.
  EXPECT_FLOAT_EQ(
      MelFilterBank(11025, 256, 20, false, true, 0.0f, 0.0f, 0).fmax(),
      5512.0f);
}

TEST(MelFilterBankTest, MelScales) {
  struct Case {
    int scale;
    float hz;
    float mel;
  };
  const Case cases[] = {
      {0, 500.0f, 7.5f},
      {0, 1000.0f, 15.000001f},
      {0, 6400.0f, 42.000001f},  // ln 6.4 / step = 27 mels above the break
      {1, 700.0f, 2595.0f * std::log10(2.0f)},
      {2, 700.0f, 1127.0f * std::log(2.0f)},
      {7, 500.0f, 7.5f},  // unknown scales behave as Slaney
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scale);
    SCOPED_TRACE(c.hz);
    const MelFilterBank bank(16000, 512, 8, false, false, 0.0f, 0.0f, c.scale);
    EXPECT_NEAR(bank.HzToMel(c.hz), c.mel, 1e-4f * c.mel);
    EXPECT_NEAR(bank.MelToHz(bank.HzToMel(c.hz)), c.hz, 1e-3f * c.hz);
  }
}

TEST(MelFilterBankTest, ApplyZerosOnesAndWrongLength) {
  const MelFilterBank bank = SpeechModelBank();
  const std::vector<float> zeros(257, 0.0f);
  for (float v : bank.Apply(zeros.data(), zeros.size())) {
    EXPECT_EQ(v, 0.0f);
  }
  std::vector<float> sums(64, 0.0f);
  for (const MelWeight& w : bank.weights()) {
    sums[static_cast<size_t>(w.band)] += w.weight;
  }
  const std::vector<float> ones(257, 1.0f);
  const std::vector<float> out = bank.Apply(ones.data(), ones.size());
  ASSERT_EQ(out.size(), 64u);
  for (size_t b = 0; b < 64; ++b) {
    EXPECT_FLOAT_EQ(out[b], sums[b]) << b;
    EXPECT_GT(out[b], 0.0f) << b;
  }
  // One bin short, or none: zeros, never a read past the spectrum, and one
  // line of the voice log entry for the process.
  voice_log_test::VoiceLogCapture log;
  const std::vector<float> short_spectrum(256, 1.0f);
  for (float v : bank.Apply(short_spectrum.data(), short_spectrum.size())) {
    EXPECT_EQ(v, 0.0f);
  }
  EXPECT_EQ(bank.Apply(nullptr, 257), std::vector<float>(64, 0.0f));
  ASSERT_EQ(1u, log.lines().size());
  EXPECT_EQ(nimbra::kVoiceLogError, log.lines()[0].level);
  EXPECT_EQ(
      "[VexoVoice][MelFilterBank][::Apply] spectrum of 256 bins, expected 257",
      log.lines()[0].text);
}

TEST(MelFilterBankTest, TrianglesInMelWithoutNormalisationPeakAtOne) {
  // Linear in mel, no area scaling: every weight is in (0, 1].
  const MelFilterBank bank(16000, 512, 24, false, false, 100.0f, 7000.0f, 1);
  ASSERT_GT(bank.weight_count(), 0);
  for (const MelWeight& w : bank.weights()) {
    EXPECT_GT(w.weight, 0.0f);
    EXPECT_LE(w.weight, 1.0f);
    // Nothing below 100 Hz or above 7000 Hz.
    EXPECT_GT(w.bin * 31.25f, 100.0f);
    EXPECT_LT(w.bin * 31.25f, 7000.0f);
  }
}

TEST(MelFilterBankTest, UnusableSettingsGiveNoWeights) {
  struct Case {
    int rate;
    int fft;
    int bands;
    float fmin;
    float fmax;
  };
  const Case cases[] = {
      {0, 512, 64, 0.0f, 8000.0f},      {16000, 1, 64, 0.0f, 8000.0f},
      {16000, 512, 0, 0.0f, 8000.0f},   {16000, 512, 64, 8000.0f, 8000.0f},
      {16000, 512, 64, -5.0f, 8000.0f}, {16000, 512, 64, NAN, 8000.0f},
      {16000, 512, 64, 0.0f, INFINITY},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rate);
    SCOPED_TRACE(c.fft);
    SCOPED_TRACE(c.bands);
    const MelFilterBank bank(c.rate, c.fft, c.bands, true, true, c.fmin, c.fmax,
                             0);
    EXPECT_EQ(bank.weight_count(), 0);
    EXPECT_TRUE(bank.weights().empty());
  }
}

}  // namespace
}  // namespace nbr
