/*
 * Second- and first-order IIR sections: coefficient design and cascades
 * over one channel of float samples.
 *
 * Biquads are the audio EQ cookbook forms, stored already divided by a0 and
 * run in transposed direct form II (two state values per section):
 *   y = b0 x + s1;  s1 = b1 x - a1 y + s2;  s2 = b2 x - a2 y.
 * First-order sections (one state value):  y = b0 x + s;  s = b1 x - a1 y.
 *
 * A cascade's first section reads the input and writes the output; the
 * further sections run in place on the output, so input and output may be
 * the same array. Nothing allocates; no locking.
 */
#ifndef VOICE_DSP_BIQUAD_FILTER_H_
#define VOICE_DSP_BIQUAD_FILTER_H_

#include <stddef.h>
#include <stdint.h>

namespace nbr {

struct BiquadCoefs {
  float b0 = 1.0f;
  float b1 = 0.0f;
  float b2 = 0.0f;
  float a1 = 0.0f;
  float a2 = 0.0f;
};

struct FirstOrderCoefs {
  float b0 = 1.0f;
  float b1 = 0.0f;
  float a1 = 0.0f;
};

// biquad_design types; any other value designs a pass-through.
enum BiquadType : int32_t {
  kBiquadPeaking = 0,
  kBiquadLowShelf = 1,
  kBiquadHighShelf = 2,
  kBiquadLowPass = 3,
  kBiquadHighPass = 4,
  kBiquadBandPass = 5,  // 0 dB at w0
  kBiquadNotch = 6,
  kBiquadAllPass = 7,
};

// first_order_design types; any other value leaves the record unchanged.
enum FirstOrderType : int32_t {
  kFirstOrderLowPass = 0,
  kFirstOrderHighPass = 1,
  kFirstOrderAllPass = 2,
};

// w0 in radians per sample; gain in dB (types 0 to 2 only); Q > 0.
void biquad_design(BiquadCoefs* out,
                   int32_t type,
                   float w0,
                   float gain_db,
                   float q);

// `coefs` and `state` (2 floats each) hold `sections` entries. With no
// section the input is copied to the output.
void biquad_cascade(const float* in,
                    float* out,
                    const BiquadCoefs* coefs,
                    float* state,
                    size_t n,
                    size_t sections);

// Bilinear first-order forms with K = tan(w0 / 2).
void first_order_design(FirstOrderCoefs* out, int32_t type, float w0);

// As biquad_cascade with first-order sections (one state float each).
void first_order_cascade(const float* in,
                         float* out,
                         const FirstOrderCoefs* coefs,
                         float* state,
                         size_t n,
                         size_t sections);

}  // namespace nbr

#endif  // VOICE_DSP_BIQUAD_FILTER_H_
