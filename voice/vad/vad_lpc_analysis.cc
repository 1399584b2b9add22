#include "voice/vad/vad_lpc_analysis.h"

namespace nbr {

void AutoCorrelation(double* r, const double* x, size_t N, size_t order) {
  for (size_t k = 0; k <= order; ++k) {
    double sum = 0.0;
    for (size_t n = 0; n + k < N; ++n)
      sum += x[n] * x[n + k];
    r[k] = sum;
  }
}

double LevinsonDurbin(double* a, double* k, const double* r, size_t order) {
  a[0] = 1.0;
  if (r[0] < 1e-10) {
    for (size_t i = 1; i <= order; ++i)
      a[i] = 0.0;
    for (size_t i = 0; i < order; ++i)
      k[i] = 0.0;
    return 0.0;
  }
  if (order == 0)
    return r[0];
  a[1] = k[0] = -r[1] / r[0];
  double alpha = r[0] + r[1] * k[0];
  for (size_t m = 1; m < order; ++m) {
    double s = r[m + 1];
    for (size_t i = 0; i < m; ++i)
      s += a[i + 1] * r[m - i];
    k[m] = -s / alpha;
    alpha += k[m] * s;
    for (size_t i = 0; i < (m + 1) / 2; ++i) {
      const double t = a[i + 1] + k[m] * a[m - i];
      a[m - i] += k[m] * a[i + 1];
      a[i + 1] = t;
    }
    a[m + 1] = k[m];
  }
  return alpha;
}

}  // namespace nbr
