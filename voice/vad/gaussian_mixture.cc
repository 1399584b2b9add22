#include "voice/vad/gaussian_mixture.h"

#include <math.h>

namespace nbr {

double GmmDensity(const double* x, const GaussianMixture& model) {
  if (model.mixture_count <= 0)
    return 0.0;
  if (model.dimension > kGmmMaxDimension)
    return -1.0;
  const int dim = model.dimension > 0 ? model.dimension : 0;
  double density = 0.0;
  for (int m = 0; m < model.mixture_count; ++m) {
    double v[kGmmMaxDimension];
    for (int i = 0; i < dim; ++i)
      v[i] = x[i] - model.means[m * dim + i];
    const double* inv = model.inverse_covariances + m * dim * dim;
    double q = 0.0;
    for (int i = 0; i < dim; ++i) {
      for (int j = 0; j < dim; ++j)
        q += inv[i * dim + j] * v[j] * v[i];
    }
    density += exp(model.log_weights[m] - 0.5 * q);
  }
  return density;
}

}  // namespace nbr
