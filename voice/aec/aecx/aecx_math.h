/*
 * Small numeric pieces shared by the AEC3 canceller's components: a fast
 * base-2 logarithm, its conversion to decibels, and the zero-initialised
 * float ring whose size and positions the render delay buffer keeps.
 */
#ifndef VOICE_AEC_AECX_AECX_MATH_H_
#define VOICE_AEC_AECX_AECX_MATH_H_

#include <stdint.h>

#include <vector>

namespace nbr {

// Piecewise-linear base-2 logarithm read from the float's bit pattern:
// exponent and mantissa taken together as one integer, scaled by 2^-23,
// minus the exponent bias with the interpolation error centred
// (126.942696). Callers add 0.001 to powers first so that zero maps to a
// finite value. FastLog2(1.0f) is 0.057304, not 0.
float FastLog2(float x);

// v * 10 * log10(2), computed in double precision.
float Log2ToDb(float v);

// A float ring with a write and a read position, all zero at construction.
struct PositionRing {
  explicit PositionRing(int32_t ring_size);

  int32_t size;
  std::vector<float> samples;
  int32_t write = 0;
  int32_t read = 0;
};

}  // namespace nbr

#endif  // VOICE_AEC_AECX_AECX_MATH_H_
