// A Gaussian mixture model over small feature vectors, and its density.
#ifndef VOICE_VAD_GAUSSIAN_MIXTURE_H_
#define VOICE_VAD_GAUSSIAN_MIXTURE_H_

namespace nbr {

// Parameters are constant tables owned elsewhere.
struct GaussianMixture {
  // Per mixture: log of the weight with the Gaussian normalisation folded in.
  const double* log_weights;
  const double* means;                // [mixture][dimension]
  const double* inverse_covariances;  // [mixture][dimension][dimension]
  int dimension;
  int mixture_count;
};

constexpr int kGmmMaxDimension = 10;

// sum_m exp(log_weight[m] - 0.5 (x - mean[m])' invcov[m] (x - mean[m])).
// 0 when the mixture count is 0 or less, -1 when the dimension exceeds 10.
double GmmDensity(const double* x, const GaussianMixture& model);

}  // namespace nbr

#endif  // VOICE_VAD_GAUSSIAN_MIXTURE_H_
