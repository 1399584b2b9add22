#include "voice/dsp/biquad_filter.h"

#include <math.h>
#include <string.h>

namespace nbr {

void biquad_design(BiquadCoefs* out,
                   int32_t type,
                   float w0,
                   float gain_db,
                   float q) {
  if (out == nullptr) {
    return;
  }
  const float a = powf(10.0f, gain_db / 40.0f);
  const float sn = sinf(w0);
  const float cs = cosf(w0);
  const float alpha = sn / (2.0f * q);
  const float sqrt_a = sqrtf(a);
  float b0, b1, b2, a0, a1, a2;
  switch (type) {
    case kBiquadPeaking:
      b0 = 1.0f + alpha * a;
      b1 = -2.0f * cs;
      b2 = 1.0f - alpha * a;
      a0 = 1.0f + alpha / a;
      a1 = -2.0f * cs;
      a2 = 1.0f - alpha / a;
      break;
    case kBiquadLowShelf:
      b0 = a * ((a + 1.0f) - (a - 1.0f) * cs + 2.0f * sqrt_a * alpha);
      b1 = 2.0f * a * ((a - 1.0f) - (a + 1.0f) * cs);
      b2 = a * ((a + 1.0f) - (a - 1.0f) * cs - 2.0f * sqrt_a * alpha);
      a0 = (a + 1.0f) + (a - 1.0f) * cs + 2.0f * sqrt_a * alpha;
      a1 = -2.0f * ((a - 1.0f) + (a + 1.0f) * cs);
      a2 = (a + 1.0f) + (a - 1.0f) * cs - 2.0f * sqrt_a * alpha;
      break;
    case kBiquadHighShelf:
      b0 = a * ((a + 1.0f) + (a - 1.0f) * cs + 2.0f * sqrt_a * alpha);
      b1 = -2.0f * a * ((a - 1.0f) + (a + 1.0f) * cs);
      b2 = a * ((a + 1.0f) + (a - 1.0f) * cs - 2.0f * sqrt_a * alpha);
      a0 = (a + 1.0f) - (a - 1.0f) * cs + 2.0f * sqrt_a * alpha;
      a1 = 2.0f * ((a - 1.0f) - (a + 1.0f) * cs);
      a2 = (a + 1.0f) - (a - 1.0f) * cs - 2.0f * sqrt_a * alpha;
      break;
    case kBiquadLowPass:
      b0 = (1.0f - cs) / 2.0f;
      b1 = 1.0f - cs;
      b2 = (1.0f - cs) / 2.0f;
      a0 = 1.0f + alpha;
      a1 = -2.0f * cs;
      a2 = 1.0f - alpha;
      break;
    case kBiquadHighPass:
      b0 = (1.0f + cs) / 2.0f;
      b1 = -(1.0f + cs);
      b2 = (1.0f + cs) / 2.0f;
      a0 = 1.0f + alpha;
      a1 = -2.0f * cs;
      a2 = 1.0f - alpha;
      break;
    case kBiquadBandPass:
      b0 = alpha;
      b1 = 0.0f;
      b2 = -alpha;
      a0 = 1.0f + alpha;
      a1 = -2.0f * cs;
      a2 = 1.0f - alpha;
      break;
    case kBiquadNotch:
      b0 = 1.0f;
      b1 = -2.0f * cs;
      b2 = 1.0f;
      a0 = 1.0f + alpha;
      a1 = -2.0f * cs;
      a2 = 1.0f - alpha;
      break;
    case kBiquadAllPass:
      b0 = 1.0f - alpha;
      b1 = -2.0f * cs;
      b2 = 1.0f + alpha;
      a0 = 1.0f + alpha;
      a1 = -2.0f * cs;
      a2 = 1.0f - alpha;
      break;
    default:
      b0 = 1.0f;
      b1 = 0.0f;
      b2 = 0.0f;
      a0 = 1.0f;
      a1 = 0.0f;
      a2 = 0.0f;
      break;
  }
  out->b0 = b0 / a0;
  out->b1 = b1 / a0;
  out->b2 = b2 / a0;
  out->a1 = a1 / a0;
  out->a2 = a2 / a0;
}

void biquad_cascade(const float* in,
                    float* out,
                    const BiquadCoefs* coefs,
                    float* state,
                    size_t n,
                    size_t sections) {
  if (n == 0) {
    return;
  }
  if (sections == 0) {
    if (out != in) {
      memmove(out, in, n * sizeof(float));
    }
    return;
  }
  const float* src = in;
  for (size_t m = 0; m < sections; ++m) {
    const BiquadCoefs& c = coefs[m];
    float s1 = state[2 * m];
    float s2 = state[2 * m + 1];
    for (size_t i = 0; i < n; ++i) {
      const float x = src[i];
      const float y = c.b0 * x + s1;
      s1 = c.b1 * x - c.a1 * y + s2;
      s2 = c.b2 * x - c.a2 * y;
      out[i] = y;
    }
    state[2 * m] = s1;
    state[2 * m + 1] = s2;
    src = out;
  }
}

void first_order_design(FirstOrderCoefs* out, int32_t type, float w0) {
  if (out == nullptr) {
    return;
  }
  const float k = tanf(w0 / 2.0f);
  const float n = 1.0f / (k + 1.0f);
  const float c = (k - 1.0f) * n;
  switch (type) {
    case kFirstOrderLowPass:
      out->b0 = k * n;
      out->b1 = k * n;
      out->a1 = c;
      break;
    case kFirstOrderHighPass:
      out->b0 = n;
      out->b1 = -n;
      out->a1 = c;
      break;
    case kFirstOrderAllPass:
      out->b0 = c;
      out->b1 = 1.0f;
      out->a1 = c;
      break;
    default:
      break;
  }
}

void first_order_cascade(const float* in,
                         float* out,
                         const FirstOrderCoefs* coefs,
                         float* state,
                         size_t n,
                         size_t sections) {
  if (n == 0) {
    return;
  }
  if (sections == 0) {
    if (out != in) {
      memmove(out, in, n * sizeof(float));
    }
    return;
  }
  const float* src = in;
  for (size_t m = 0; m < sections; ++m) {
    const FirstOrderCoefs& c = coefs[m];
    float s = state[m];
    for (size_t i = 0; i < n; ++i) {
      const float x = src[i];
      const float y = c.b0 * x + s;
      s = c.b1 * x - c.a1 * y;
      out[i] = y;
    }
    state[m] = s;
    src = out;
  }
}

}  // namespace nbr
