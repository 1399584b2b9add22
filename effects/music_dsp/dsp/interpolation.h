// Small shared pieces of the music DSP library: the interpolation kernel
// enumeration of the resampler with its texts, a piecewise-linear map given
// by points, the wrap-around table lookup of the oscillators and a few
// integer and float helpers. Everything here is a plain value or a pure
// function, usable from any thread; nothing allocates after construction.
#ifndef EFFECTS_MUSIC_DSP_DSP_INTERPOLATION_H_
#define EFFECTS_MUSIC_DSP_DSP_INTERPOLATION_H_

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace Melodan {
namespace VuzezAVO {
namespace DSP {

// Kernels of the interpolating resampler.
enum InterpolationType : int32_t {
  Linear = 0,
  Lagrange4 = 1,
  Lagrange16 = 2,
  Lagrange24 = 3,
  Sinc32 = 4,
  Lanczos32 = 5,
};

// "Linear" ... "Lanczos32" for 0 to 5, "Unknown" for any other value.
std::string interpolationTypeName(int32_t type);
// Exact, case-sensitive match of a text above; any other text gives
// Lagrange16 (2).
int32_t interpolationTypeFromName(const std::string& name);

// A piecewise-linear function through ordered points. Outside the key range
// it holds the end values; it never extrapolates.
class LinearlyInterpolatingMap {
 public:
  // Copies the points; no points raises std::invalid_argument
  // "Can't construct LinearlyInterpolatingMap from zero points".
  explicit LinearlyInterpolatingMap(const std::map<double, double>& points);
  // Spreads the values evenly over [xMin, xMax], the first at xMin and the
  // last at xMax. One value makes one point at xMin; no values raise the
  // zero-points error above.
  LinearlyInterpolatingMap(const std::vector<double>& values,
                           double xMin,
                           double xMax);

  // The function's value at x. NaN gives the first point's value.
  double operator()(double x) const;
  double evaluate(double x) const { return (*this)(x); }

  const std::map<double, double>& points() const { return points_; }

 private:
  std::map<double, double> points_;
};

// Wrap-around lookup of a table of n floats at a phase in cycles (negative
// phases wrap too), linearly interpolated between neighbouring entries, the
// last entry's neighbour being entry 0. A non-finite phase reads entry 0;
// n < 1 gives 0.
float readTableWrapped(const float* table, int32_t n, float phase);

// The smallest power of two not below v; 0 for 0 and for values above 2^31.
uint32_t nextPowerOfTwo(uint32_t v);
// v != 0 and v & (v - 1) == 0 (so INT_MIN passes).
bool isPowerOfTwo(int32_t v);
// |a - b| <= single-precision machine epsilon.
bool approximatelyEqual(float a, float b);

}  // namespace DSP
}  // namespace VuzezAVO
}  // namespace Melodan

#endif  // EFFECTS_MUSIC_DSP_DSP_INTERPOLATION_H_
