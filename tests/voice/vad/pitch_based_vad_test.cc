#include "voice/vad/pitch_based_vad.h"

#include <math.h>
#include <string.h>

#include <vector>

#include "gtest/gtest.h"
#include "voice/vad/vad_gmm_models.h"

namespace nbr {
namespace {

VadFeatures OnePiece(double log_gain, double peak_hz, double pitch_hz) {
  VadFeatures f = {};
  f.log_gain[0] = log_gain;
  f.peak_hz[0] = peak_hz;
  f.pitch_hz[0] = pitch_hz;
  f.rms[0] = 1000.0;
  f.frame_count = 1;
  return f;
}

// The densities the detector sees for one piece.
void Densities(const VadFeatures& f, double* pv, double* pn) {
  VadInverseCovariances noise_inverse;
  VadInverseCovariances voice_inverse;
  CopyVadInverseCovariances(noise_inverse, voice_inverse);
  const GaussianMixture noise = {kVadNoiseLogWeights, &kVadNoiseMeans[0][0],
                                 &noise_inverse[0][0][0], kVadGmmDimension,
                                 kVadGmmMixtures};
  const GaussianMixture voice = {kVadVoiceLogWeights, &kVadVoiceMeans[0][0],
                                 &voice_inverse[0][0][0], kVadGmmDimension,
                                 kVadGmmMixtures};
  const double x[3] = {f.log_gain[0], f.peak_hz[0], f.pitch_hz[0]};
  *pv = GmmDensity(x, voice);
  *pn = GmmDensity(x, noise);
}

class PitchBasedVadTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetVadInverseCovariancesForTesting(); }
  void TearDown() override { ResetVadInverseCovariancesForTesting(); }
};

// Standalone 0.5 and pitch-based 0.9 combine to 0.9; standalone 0.01 and
// pitch-based 0.99 to 0.5.
TEST_F(PitchBasedVadTest, CombinationWithTheStandaloneProbability) {
  // A piece of the models' middle ground, with the prior chosen so that the
  // pitch-based probability is 0.9.
  const VadFeatures middle = OnePiece(-1.9, 350.0, 74.0);
  double pv;
  double pn;
  Densities(middle, &pv, &pn);
  ASSERT_GT(pv, 0.0);
  ASSERT_GT(pn, 0.0);
  const double prior = 0.9 * pn / (0.9 * pn + 0.1 * pv);
  ASSERT_GT(prior, 0.01);
  ASSERT_LT(prior, 0.99);
  {
    PitchBasedVad vad;
    ASSERT_EQ(0, vad.RefreshPrior(prior));  // one value: the prior is it
    EXPECT_DOUBLE_EQ(prior, vad.prior());
    double p = 0.5;
    ASSERT_EQ(0, vad.VoicingProbability(middle, &p));
    EXPECT_NEAR(0.9, p, 1e-12);
  }
  // A strong pitch gain: the noise density is dropped, 0.99 after clamping.
  const VadFeatures voiced = OnePiece(-0.5, 480.0, 150.0);
  struct Case {
    double standalone;
    double want;
  };
  for (const Case& c : {Case{0.01, 0.5}, Case{0.5, 0.99}}) {
    PitchBasedVad vad;
    double p = c.standalone;
    ASSERT_EQ(0, vad.VoicingProbability(voiced, &p));
    EXPECT_NEAR(c.want, p, 1e-12) << c.standalone;
  }
}

// Pieces outside 200..2000 Hz or with a log gain below -2 go to 0.01 before
// the combination; the comparisons are strict.
TEST_F(PitchBasedVadTest, OutOfRangeFeaturesMeanNoVoice) {
  struct Case {
    double log_gain;
    double peak_hz;
    bool low;
  };
  const Case cases[] = {
      {-0.5, 2500.0, true},  {-0.5, 150.0, true},  {-2.5, 480.0, true},
      {-0.5, 2000.0, false}, {-0.5, 200.0, false}, {-2.0, 480.0, false},
  };
  for (const Case& c : cases) {
    PitchBasedVad vad;
    double p = 0.5;
    ASSERT_EQ(
        0, vad.VoicingProbability(OnePiece(c.log_gain, c.peak_hz, 150.0), &p));
    if (c.low)
      EXPECT_NEAR(0.01, p, 1e-12) << c.log_gain << " " << c.peak_hz;
    else
      EXPECT_GT(p, 0.01) << c.log_gain << " " << c.peak_hz;
  }
}

// The prior follows the history mean, clamped to 0.01..0.99.
TEST_F(PitchBasedVadTest, PriorFollowsTheHistory) {
  PitchBasedVad vad;
  EXPECT_EQ(0.3, vad.prior());
  VadFeatures three = OnePiece(-3.0, 480.0, 150.0);  // each piece 0.01
  three.log_gain[1] = three.log_gain[2] = -3.0;
  three.peak_hz[1] = three.peak_hz[2] = 480.0;
  three.pitch_hz[1] = three.pitch_hz[2] = 150.0;
  three.frame_count = 3;
  double p[3] = {0.01, 0.01, 0.01};
  ASSERT_EQ(0, vad.VoicingProbability(three, p));
  // Each combined value: 0.01 * 0.01 / (0.0001 + 0.99 * 0.99).
  const double each = 0.0001 / (0.0001 + 0.9801);
  for (double v : p)
    EXPECT_NEAR(each, v, 1e-15);
  EXPECT_EQ(0.01, vad.prior());  // the mean is below 0.01
}

// A piece far from every mixture underflows both densities to 0: it keeps
// the prior instead of a NaN that would stay in the history for good.
TEST_F(PitchBasedVadTest, VanishingDensitiesKeepThePrior) {
  PitchBasedVad vad;
  const VadFeatures far = OnePiece(-1.5, 1000.0, 1e6);
  double pv;
  double pn;
  Densities(far, &pv, &pn);
  ASSERT_EQ(0.0, pv);
  ASSERT_EQ(0.0, pn);
  double p = 0.5;
  ASSERT_EQ(0, vad.VoicingProbability(far, &p));
  EXPECT_DOUBLE_EQ(0.3, p);
  EXPECT_DOUBLE_EQ(0.3, vad.prior());
  p = 0.5;
  ASSERT_EQ(0, vad.VoicingProbability(OnePiece(-0.5, 480.0, 150.0), &p));
  EXPECT_NEAR(0.99, p, 1e-12);
  EXPECT_TRUE(std::isfinite(vad.prior()));
}

// A detector takes the covariance table current when it is built.
TEST_F(PitchBasedVadTest, LoadedTableChangesLaterDetectors) {
  const VadFeatures middle = OnePiece(-1.9, 350.0, 74.0);
  PitchBasedVad before;
  std::vector<uint8_t> table = {'V', 'X', 'I', 'C', 1, 0, 0, 0};
  for (size_t b = 0; b < kVadCovarianceTableBlocks; ++b) {
    for (int i = 0; i < 9; ++i) {
      const double v = (i % 4 == 0) ? 0.02 : 0.0;  // diagonal blocks
      uint64_t bits;
      memcpy(&bits, &v, 8);
      for (int k = 0; k < 8; ++k)
        table.push_back(static_cast<uint8_t>(bits >> (8 * k)));
    }
  }
  ASSERT_TRUE(LoadVadInverseCovariances(table.data(), table.size()));
  PitchBasedVad after;
  double p_before = 0.5;
  double p_after = 0.5;
  ASSERT_EQ(0, before.VoicingProbability(middle, &p_before));
  ASSERT_EQ(0, after.VoicingProbability(middle, &p_after));
  EXPECT_NE(p_before, p_after);
}

}  // namespace
}  // namespace nbr
