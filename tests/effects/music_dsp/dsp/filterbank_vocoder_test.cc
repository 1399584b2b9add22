#include "effects/music_dsp/dsp/filterbank_vocoder.h"

#include <cmath>
#include <complex>
#include <limits>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

namespace Melodan {
namespace VuzezAVO {
namespace DSP {
namespace {

constexpr double kTestPi = 3.14159265358979323846;

bool finiteFilter(const FilterbankVocoder::Biquad& f) {
  return std::isfinite(f.b0) && std::isfinite(f.b2) && std::isfinite(f.a1) &&
         std::isfinite(f.a2);
}

// Magnitude of a biquad's response at frequency hz.
double response(const FilterbankVocoder::Biquad& f, double hz, double rate) {
  const double w = 2.0 * kTestPi * hz / rate;
  const std::complex<double> z1 = std::polar(1.0, -w);
  const std::complex<double> z2 = z1 * z1;
  const double b0 = f.b0, b1 = f.b1, b2 = f.b2, a1 = f.a1, a2 = f.a2;
  return std::abs((b0 + b1 * z1 + b2 * z2) / (1.0 + a1 * z1 + a2 * z2));
}

TEST(FilterbankVocoderTest, InitialiseBounds) {
  const struct {
    int32_t bands, order;
    uint32_t rate;
    int32_t channels;
    bool accepted;
  } cases[] = {
      {3, 1, 48000, 1, false},   {4, 9, 48000, 1, false},
      {4, 1, 7999, 1, false},    {4, 1, 48000, 3, false},
      {97, 1, 48000, 1, false},  {4, 0, 48000, 1, false},
      {4, 1, 192001, 1, false},  {4, 1, 48000, 0, false},
      {260, 1, 48000, 1, false}, {-4, 1, 48000, 1, false},
      {4, 1, 8000, 1, true},     {96, 8, 192000, 2, true},
  };
  for (const auto& c : cases) {
    auto vocoder = std::make_unique<FilterbankVocoder>();
    ASSERT_TRUE(vocoder->initialise(16, 2, 44100, 2));
    vocoder->setReleaseTime(0.5f);
    EXPECT_EQ(vocoder->initialise(c.bands, c.order, c.rate, c.channels),
              c.accepted)
        << c.bands << " " << c.order << " " << c.rate << " " << c.channels;
    // A refusal changes nothing; an acceptance restores the defaults.
    EXPECT_EQ(vocoder->bandCount(), c.accepted ? c.bands : 16);
    EXPECT_EQ(vocoder->releaseTime(), c.accepted ? 0.03f : 0.5f);
  }
}

TEST(FilterbankVocoderTest, BandCentresAtFortyEightAndEightKilohertz) {
  auto vocoder = std::make_unique<FilterbankVocoder>();
  ASSERT_TRUE(vocoder->initialise(16, 1, 48000, 1));
  const double r = std::pow(150.0, 1.0 / 16.0);
  EXPECT_NEAR(r, 1.3677, 1e-4);
  const double centres[] = {80.0, 109.4, 149.7, 204.7};
  for (int i = 0; i < 4; ++i)
    EXPECT_NEAR(vocoder->bandCentre(i), centres[i], 0.1);
  // The band-pass peaks at its centre with 0 dB.
  for (int i = 0; i < 16; ++i) {
    const double f = vocoder->bandCentre(i);
    EXPECT_NEAR(response(vocoder->analysisFilter(i), f, 48000.0), 1.0, 1e-3);
  }
  ASSERT_TRUE(vocoder->initialise(8, 1, 8000, 1));
  EXPECT_NEAR(vocoder->bandCentre(1), 80.0 * std::pow(100.0, 1.0 / 8.0), 1e-6);
}

TEST(FilterbankVocoderTest, FormantShiftMovesTheSynthesisBank) {
  auto vocoder = std::make_unique<FilterbankVocoder>();
  ASSERT_TRUE(vocoder->initialise(16, 2, 48000, 2));
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(vocoder->synthesisFilter(i).b0, vocoder->analysisFilter(i).b0);
    EXPECT_EQ(vocoder->synthesisFilter(i).a1, vocoder->analysisFilter(i).a1);
  }
  ASSERT_TRUE(vocoder->setFormantShift(2.0f));
  for (int i = 0; i < 8; ++i) {
    const double f = vocoder->bandCentre(i);
    EXPECT_NEAR(response(vocoder->synthesisFilter(i), 2.0 * f, 48000.0), 1.0,
                1e-3)
        << i;
  }
  const struct {
    float value;
    bool accepted;
  } cases[] = {{0.2499f, false},
               {4.001f, false},
               {std::numeric_limits<float>::quiet_NaN(), false},
               {0.25f, true},
               {4.0f, true}};
  for (const auto& c : cases) {
    ASSERT_TRUE(vocoder->setFormantShift(1.5f));
    EXPECT_EQ(vocoder->setFormantShift(c.value), c.accepted);
    EXPECT_EQ(vocoder->formantShift(), c.accepted ? c.value : 1.5f);
  }
}

// A centre within a few hertz of half the rate used to overflow sinh and
// leave the band's coefficients NaN; such a centre is computed at 0.49 of
// the rate.
TEST(FilterbankVocoderTest, CentresNearHalfTheRateStayFinite) {
  auto vocoder = std::make_unique<FilterbankVocoder>();
  ASSERT_TRUE(vocoder->initialise(16, 1, 48000, 1));
  ASSERT_TRUE(vocoder->setFormantShift(2.7355f));
  EXPECT_NEAR(vocoder->bandCentre(15) * 2.7355, 24000.0, 5.0);
  for (int i = 0; i < 16; ++i)
    EXPECT_TRUE(finiteFilter(vocoder->synthesisFilter(i))) << i;
  EXPECT_NEAR(response(vocoder->synthesisFilter(15), 0.49 * 48000, 48000.0),
              1.0, 1e-2);
  // Every shift, band count and rate gives finite filters and output.
  std::vector<float> carrier(256), modulator(256), output(512);
  for (size_t i = 0; i < carrier.size(); ++i) {
    carrier[i] = std::sin(0.3f * i);
    modulator[i] = std::sin(0.05f * i);
  }
  for (uint32_t rate : {8000u, 11025u, 16000u, 22050u, 44100u, 48000u}) {
    for (int32_t bands : {4, 16, 33, 96}) {
      ASSERT_TRUE(vocoder->initialise(bands, 2, rate, 1));
      for (float shift = 0.25f; shift <= 4.0f; shift += 0.0625f) {
        ASSERT_TRUE(vocoder->setFormantShift(shift));
        for (int i = 0; i < bands; ++i)
          ASSERT_TRUE(finiteFilter(vocoder->synthesisFilter(i)))
              << rate << " " << bands << " " << shift << " " << i;
      }
      for (int i = 0; i < bands; ++i)
        ASSERT_TRUE(finiteFilter(vocoder->analysisFilter(i)));
      ASSERT_TRUE(vocoder->processBlock(carrier.data(), modulator.data(),
                                        output.data(), 256));
      for (int i = 0; i < 256; ++i)
        ASSERT_TRUE(std::isfinite(output[i]));
    }
  }
}

TEST(FilterbankVocoderTest, ReleaseTimeBounds) {
  auto vocoder = std::make_unique<FilterbankVocoder>();
  ASSERT_TRUE(vocoder->initialise(16, 1, 48000, 1));
  EXPECT_FALSE(vocoder->setReleaseTime(0.001f));
  EXPECT_FALSE(vocoder->setReleaseTime(2.01f));
  EXPECT_FALSE(
      vocoder->setReleaseTime(std::numeric_limits<float>::quiet_NaN()));
  EXPECT_EQ(vocoder->releaseTime(), 0.03f);
  EXPECT_FLOAT_EQ(vocoder->envelopeCoefficient(),
                  static_cast<float>(std::pow(0.01, 1.0 / (48000 * 0.03))));
  EXPECT_TRUE(vocoder->setReleaseTime(2.0f));
  EXPECT_EQ(vocoder->releaseTime(), 2.0f);
  EXPECT_FLOAT_EQ(vocoder->envelopeCoefficient(),
                  static_cast<float>(std::pow(0.01, 1.0 / 96000.0)));
}

TEST(FilterbankVocoderTest, ProcessBlockArguments) {
  auto vocoder = std::make_unique<FilterbankVocoder>();
  float carrier[8] = {1, 1, 1, 1, 1, 1, 1, 1};
  float modulator[4] = {1, 1, 1, 1};
  float output[8] = {5, 5, 5, 5, 5, 5, 5, 5};
  // Never initialised: zeros out, like a silent vocoder.
  EXPECT_TRUE(vocoder->processBlock(carrier, modulator, output, 4));
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(output[i], 0.0f);
  EXPECT_EQ(output[4], 5.0f);
  ASSERT_TRUE(vocoder->initialise(8, 1, 16000, 2));
  EXPECT_FALSE(vocoder->processBlock(nullptr, modulator, output, 4));
  EXPECT_FALSE(vocoder->processBlock(carrier, nullptr, output, 4));
  EXPECT_FALSE(vocoder->processBlock(carrier, modulator, nullptr, 4));
  EXPECT_FALSE(vocoder->processBlock(carrier, modulator, output, 0));
}

TEST(FilterbankVocoderTest, ModulatorEnvelopeGatesTheCarrier) {
  auto vocoder = std::make_unique<FilterbankVocoder>();
  ASSERT_TRUE(vocoder->initialise(16, 2, 48000, 2));
  const int n = 48000;
  std::vector<float> carrier(2 * n), modulator(n), output(2 * n);
  for (int i = 0; i < n; ++i) {
    // Noise-like carrier, identical on both channels.
    const float c = std::sin(0.7f * i) * std::sin(0.0137f * i * i);
    carrier[2 * i] = c;
    carrier[2 * i + 1] = c;
    modulator[i] = i < n / 2 ? std::sin(2.0f * static_cast<float>(kTestPi) *
                                        1000.0f * i / 48000.0f)
                             : 0.0f;
  }
  ASSERT_TRUE(vocoder->processBlock(carrier.data(), modulator.data(),
                                    output.data(), n));
  double loud = 0.0, quiet = 0.0;
  for (int i = n / 4; i < n / 2; ++i)
    loud += output[2 * i] * output[2 * i];
  for (int i = n - n / 4; i < n; ++i)
    quiet += output[2 * i] * output[2 * i];
  EXPECT_GT(loud, 1.0);
  EXPECT_LT(quiet, loud * 1e-9);
  // Both channels carry the same carrier, so they match.
  for (int i = 0; i < n; i += 97)
    ASSERT_FLOAT_EQ(output[2 * i], output[2 * i + 1]);
}

}  // namespace
}  // namespace DSP
}  // namespace VuzezAVO
}  // namespace Melodan
