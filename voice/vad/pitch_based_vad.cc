#include "voice/vad/pitch_based_vad.h"

#include <algorithm>
#include <cmath>

namespace nbr {

namespace {

constexpr double kMinProbability = 0.01;
constexpr double kMaxProbability = 0.99;
constexpr int kTransientWidth = 7;
constexpr double kTransientThreshold = 0.2;

}  // namespace

PitchBasedVad::PitchBasedVad()
    : models_(new Models), history_(ProbabilityHistory::Create(kHistorySize)) {
  CopyVadInverseCovariances(models_->noise_inverse, models_->voice_inverse);
  models_->noise = {kVadNoiseLogWeights, &kVadNoiseMeans[0][0],
                    &models_->noise_inverse[0][0][0], kVadGmmDimension,
                    kVadGmmMixtures};
  models_->voice = {kVadVoiceLogWeights, &kVadVoiceMeans[0][0],
                    &models_->voice_inverse[0][0][0], kVadGmmDimension,
                    kVadGmmMixtures};
}

int PitchBasedVad::VoicingProbability(const VadFeatures& features,
                                      double* p_combined) {
  for (size_t n = 0; n < features.frame_count; ++n) {
    const double x[kVadGmmDimension] = {
        features.log_gain[n], features.peak_hz[n], features.pitch_hz[n]};
    double pv = GmmDensity(x, models_->voice);
    double pn = GmmDensity(x, models_->noise);
    if (features.peak_hz[n] < 200.0 || features.peak_hz[n] > 2000.0 ||
        features.log_gain[n] < -2.0) {
      pv = 1e-12 * pn;
    } else if (features.log_gain[n] > -0.9) {
      pn = 1e-12 * pv;
    }
    double p = prior_ * pv / (prior_ * pv + (1.0 - prior_) * pn);
    // Both densities can underflow to 0 far from every mixture: such a piece
    // carries no evidence, so it keeps the prior instead of a NaN that would
    // stay in the history's sum for good.
    if (std::isnan(p))
      p = prior_;
    p = std::clamp(p, kMinProbability, kMaxProbability);
    const double s = p_combined[n];
    p_combined[n] = p * s / (p * s + (1.0 - p) * (1.0 - s));
    if (RefreshPrior(p_combined[n]) != 0)
      return -1;
    prior_ = std::clamp(prior_, kMinProbability, kMaxProbability);
  }
  return 0;
}

int PitchBasedVad::RefreshPrior(double p) {
  if (!history_)
    return -1;
  history_->Insert(p);
  if (history_->RemoveTransient(kTransientWidth, kTransientThreshold) != 0)
    return -1;
  prior_ = history_->Mean();
  return 0;
}

}  // namespace nbr
