#include "voice/dsp/bessel_i0.h"

#include <math.h>

namespace nbr {

float bessel_i0(float x) {
  const double ax = fabs(static_cast<double>(x));
  if (ax < 3.75) {
    const double t = (ax / 3.75) * (ax / 3.75);
    return static_cast<float>(
        1.0 +
        t * (3.5156229 +
             t * (3.0899424 +
                  t * (1.2067492 +
                       t * (0.2659732 + t * (0.0360768 + t * 0.0045813))))));
  }
  const double t = 3.75 / ax;
  const double p =
      0.39894228 +
      t * (0.01328592 +
           t * (0.00225319 +
                t * (-0.00157565 +
                     t * (0.00916281 +
                          t * (-0.02057706 +
                               t * (0.02635537 +
                                    t * (-0.01647633 + t * 0.00392377)))))));
  return static_cast<float>(exp(ax) / sqrt(ax) * p);
}

}  // namespace nbr
