#include "voice/ns/denoiser_pitch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "voice/ns/denoiser_state.h"

namespace nbr {
namespace {

struct PitchResult {
  int period;
  float gain;
};

// The denoiser's call sequence on a 576-sample history.
PitchResult AnalyseHistory(const std::vector<float>& history,
                           int prev_period = 0,
                           float prev_gain = 0.f) {
  float d[kDenoiserPitchBufferSize / 2];
  const float* channels[1] = {history.data()};
  PitchDownsample(channels, kDenoiserPitchBufferSize, 1, d);
  const int lag = PitchSearch(d + 128, d, 320, 196);
  int period = 256 - lag;
  const float gain =
      RemoveDoubling(d, 256, 20, 320, &period, prev_period, prev_gain);
  return {period, gain};
}

TEST(DenoiserPitchTest, AllZeroHistoryGivesPeriod254AndGain0) {
  const std::vector<float> zeros(kDenoiserPitchBufferSize, 0.f);
  float d[kDenoiserPitchBufferSize / 2];
  const float* channels[1] = {zeros.data()};
  PitchDownsample(channels, kDenoiserPitchBufferSize, 1, d);
  EXPECT_EQ(PitchSearch(d + 128, d, 320, 196), 0);
  const PitchResult r = AnalyseHistory(zeros);
  EXPECT_EQ(r.period, 254);
  EXPECT_EQ(r.gain, 0.f);
}

struct PulseCase {
  int spacing;
  int phase;
  int expected_period;
  float expected_gain;  // negative: not checked
};

TEST(DenoiserPitchTest, PulseTrainsGiveTheirSpacing) {
  const PulseCase cases[] = {
      {100, 0, 100, 1.f},
      {100, 37, 100, 1.f},
      // The first estimate of 256 is clamped to 254: the candidates that
      // bring it down to 64 pair the period with a lag off the train, so
      // the gain is not full.
      {64, 0, 64, -1.f},
      {64, 21, 64, -1.f},
  };
  for (const PulseCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.spacing << " phase " << c.phase);
    std::vector<float> history(kDenoiserPitchBufferSize, 0.f);
    for (int n = c.phase; n < kDenoiserPitchBufferSize; n += c.spacing) {
      history[n] = 8000.f;
    }
    const PitchResult r = AnalyseHistory(history);
    EXPECT_EQ(r.period, c.expected_period);
    if (c.expected_gain >= 0) {
      EXPECT_NEAR(r.gain, c.expected_gain, 0.02f);
    }
  }
}

TEST(DenoiserPitchTest, SineOfPeriod100ComesBackFromItsMultiple) {
  std::vector<float> history(kDenoiserPitchBufferSize);
  for (int n = 0; n < kDenoiserPitchBufferSize; ++n) {
    history[n] = 10000.f * static_cast<float>(std::sin(2 * M_PI * n / 100.0));
  }
  const PitchResult r = AnalyseHistory(history);
  EXPECT_GE(r.period, 99);
  EXPECT_LE(r.period, 100);
  EXPECT_GT(r.gain, 0.9f);
}

TEST(DenoiserPitchTest, DownsampleUsesTheThreeTapLowPass) {
  const float x[8] = {4, 8, 2, 6, 10, 0, 2, 4};
  float d[4];
  const float* one[1] = {x};
  PitchDownsample(one, 8, 1, d);
  EXPECT_FLOAT_EQ(d[0], 0.5f * (0.5f * 8 + 4));
  EXPECT_FLOAT_EQ(d[1], 0.5f * (0.5f * (8 + 6) + 2));
  EXPECT_FLOAT_EQ(d[2], 0.5f * (0.5f * (6 + 0) + 10));
  EXPECT_FLOAT_EQ(d[3], 0.5f * (0.5f * (0 + 4) + 2));
  const float* two[2] = {x, x};
  float d2[4];
  PitchDownsample(two, 8, 2, d2);
  for (int i = 0; i < 4; ++i) {
    EXPECT_FLOAT_EQ(d2[i], 2 * d[i]);
  }
}

TEST(DenoiserPitchTest, XcorrCorrelatesEveryLag) {
  const float x[3] = {1, 2, 3};
  const float y[6] = {1, 0, -1, 2, 0, 1};
  float xc[4];
  PitchXcorr(x, y, 3, 4, xc);
  EXPECT_FLOAT_EQ(xc[0], 1 * 1 + 2 * 0 + 3 * -1);
  EXPECT_FLOAT_EQ(xc[1], 1 * 0 + 2 * -1 + 3 * 2);
  EXPECT_FLOAT_EQ(xc[2], 1 * -1 + 2 * 2 + 3 * 0);
  EXPECT_FLOAT_EQ(xc[3], 1 * 2 + 2 * 0 + 3 * 1);
}

TEST(DenoiserPitchTest, BestPitchKeepsTheTwoStrongestNormalisedPeaks) {
  // y of unit energy everywhere: the ranking follows xcorr.
  std::vector<float> y(16, 1.f);
  const float xcorr[6] = {0.f, 5e12f, -1e13f, 9e12f, 1e12f, 0.f};
  int best[2];
  FindBestPitch(xcorr, y.data(), 8, 6, best);
  EXPECT_EQ(best[0], 3);
  EXPECT_EQ(best[1], 1);
  const float none[6] = {0, 0, -1, 0, 0, 0};
  FindBestPitch(none, y.data(), 8, 6, best);
  EXPECT_EQ(best[0], 0);
  EXPECT_EQ(best[1], 1);
}

// A history whose half-period candidate is weak: it passes the doubling
// check only when the previous frame had that period with a high gain.
TEST(DenoiserPitchTest, PreviousPeriodLowersTheCandidateThreshold) {
  std::vector<float> history(kDenoiserPitchBufferSize, 0.f);
  // Strong pulses every 200 samples, weak ones half-way between.
  for (int n = 0; n < kDenoiserPitchBufferSize; n += 200) {
    history[n] = 10000.f;
  }
  for (int n = 100; n < kDenoiserPitchBufferSize; n += 200) {
    history[n] = 1500.f;
  }
  const PitchResult alone = AnalyseHistory(history);
  EXPECT_EQ(alone.period, 200);
  EXPECT_NEAR(alone.gain, 1.f, 0.02f);
  const PitchResult far = AnalyseHistory(history, 150, 1.f);
  EXPECT_EQ(far.period, 200);
  const PitchResult helped = AnalyseHistory(history, 100, 1.f);
  EXPECT_EQ(helped.period, 100);
  EXPECT_LT(helped.gain, 0.7f);
}

// Pulses on even samples reach only odd samples of the decimated signal,
// which the coarse stage skips: with plain decimation the search finds
// nothing and the period falls back to 254.
TEST(DenoiserPitchTest, PulsesHiddenFromTheCoarseStageGiveTheFallback) {
  std::vector<float> history(kDenoiserPitchBufferSize, 0.f);
  for (int n = 30; n < kDenoiserPitchBufferSize; n += 200) {
    history[n] = 10000.f;
  }
  const PitchResult r = AnalyseHistory(history);
  EXPECT_EQ(r.period, 254);
  EXPECT_EQ(r.gain, 0.f);
}

}  // namespace
}  // namespace nbr
