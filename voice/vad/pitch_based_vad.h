// The pitch-based part of the voice activity detector: a voice and a noise
// Gaussian mixture over (log pitch gain, spectral peak Hz, pitch Hz) per
// 10 ms, an adaptive prior taken from a history of 500 combined
// probabilities, and the combination with the standalone detector's
// probability. Held by the detector; one thread.
#ifndef VOICE_VAD_PITCH_BASED_VAD_H_
#define VOICE_VAD_PITCH_BASED_VAD_H_

#include <memory>

#include "voice/vad/gaussian_mixture.h"
#include "voice/vad/probability_history.h"
#include "voice/vad/vad_feature_extractor.h"
#include "voice/vad/vad_gmm_models.h"

namespace nbr {

class PitchBasedVad {
 public:
  static constexpr int kHistorySize = 500;
  static constexpr double kInitialPrior = 0.3;

  // Takes the models' inverse covariances current at construction.
  PitchBasedVad();
  PitchBasedVad(PitchBasedVad&&) = default;
  PitchBasedVad& operator=(PitchBasedVad&&) = default;

  // p_combined holds the standalone probability of each of the
  // features.frame_count pieces on entry and the combined probability on
  // return. 0, or -1 when the history fails.
  int VoicingProbability(const VadFeatures& features, double* p_combined);

  // The prior update of VoicingProbability alone: inserts `p`, removes
  // transients and takes the history mean as the prior (unclamped). 0 or -1.
  int RefreshPrior(double p);

  double prior() const { return prior_; }

 private:
  // Tables the mixtures point into; on the heap so that a move keeps them.
  struct Models {
    VadInverseCovariances noise_inverse;
    VadInverseCovariances voice_inverse;
    GaussianMixture noise;
    GaussianMixture voice;
  };

  std::unique_ptr<Models> models_;
  double prior_ = kInitialPrior;
  std::unique_ptr<ProbabilityHistory> history_;
};

}  // namespace nbr

#endif  // VOICE_VAD_PITCH_BASED_VAD_H_
