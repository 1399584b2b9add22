#include "codecs/tarsi/celt/celt.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "codecs/tarsi/celt/cpu_support.h"
#include "codecs/tarsi/celt/fixed_point.h"
#include "codecs/tarsi/celt/mdct.h"
#include "codecs/tarsi/celt/modes.h"

namespace {

// Largest magnitude of a filtered signal sample.
constexpr int32_t kCeltSigSat = 300000000;
// Shortest comb-filter period.
constexpr int kCeltCombMinPeriod = 15;

}  // namespace

void fatal_internal_error(const char* message, const char* file, int line) {
  fprintf(stderr, "Fatal (internal) error in %s, line %d: %s\n", file, line,
          message);
  abort();
}

const char* tarsi_strerror(int error) {
  static const char* const kTexts[] = {
      "success",        "invalid argument",        "buffer too small",
      "internal error", "corrupted stream",        "request not implemented",
      "invalid state",  "memory allocation failed"};
  if (error > 0 || error < -7)
    return "unknown error";
  return kTexts[-error];
}

const char* tarsi_get_version_string() {
  return "libtarsi 1.3.1-fixed";
}

int upsampling_factor(int32_t rate) {
  switch (rate) {
    case 48000:
      return 1;
    case 24000:
      return 2;
    case 16000:
      return 3;
    case 12000:
      return 4;
    case 8000:
      return 6;
    default:
      TARSI_CHECK(0, "0");
  }
}

void comb_filter_const(int32_t* y,
                       const int32_t* x,
                       int t,
                       int n,
                       int16_t g10,
                       int16_t g11,
                       int16_t g12) {
  using tarsi_fx::Mult16x32Q15;
  for (int i = 0; i < n; i++) {
    const int32_t v = x[i] + Mult16x32Q15(g10, x[i - t]) +
                      Mult16x32Q15(g11, x[i - t + 1] + x[i - t - 1]) +
                      Mult16x32Q15(g12, x[i - t + 2] + x[i - t - 2]);
    y[i] = tarsi_fx::Saturate(v, kCeltSigSat);
  }
}

void comb_filter_fade(int32_t* y,
                      const int32_t* x,
                      int t0,
                      int t1,
                      int n,
                      const int16_t gains[6],
                      const int16_t* window) {
  using tarsi_fx::Mult16x16Q15;
  using tarsi_fx::Mult16x32Q15;
  for (int i = 0; i < n; i++) {
    const int32_t f = Mult16x16Q15(window[i], window[i]);
    const int32_t nf = 32767 - f;
    const int32_t v =
        x[i] + Mult16x32Q15(Mult16x16Q15(nf, gains[0]), x[i - t0]) +
        Mult16x32Q15(Mult16x16Q15(nf, gains[1]),
                     x[i - t0 + 1] + x[i - t0 - 1]) +
        Mult16x32Q15(Mult16x16Q15(nf, gains[2]),
                     x[i - t0 + 2] + x[i - t0 - 2]) +
        Mult16x32Q15(Mult16x16Q15(f, gains[3]), x[i - t1]) +
        Mult16x32Q15(Mult16x16Q15(f, gains[4]), x[i - t1 + 1] + x[i - t1 - 1]) +
        Mult16x32Q15(Mult16x16Q15(f, gains[5]), x[i - t1 + 2] + x[i - t1 - 2]);
    y[i] = tarsi_fx::Saturate(v, kCeltSigSat);
  }
}

void pitch_comb_filter(int32_t* y,
                       int32_t* x,
                       int t0,
                       int t1,
                       int n,
                       int16_t g0,
                       int16_t g1,
                       int tapset0,
                       int tapset1,
                       const int16_t* window,
                       int overlap,
                       int arch) {
  using tarsi_fx::Mult16x16P15;
  static const int16_t kGains[3][3] = {
      {10048, 7112, 4248}, {15200, 8784, 0}, {26208, 3280, 0}};
  if (g0 == 0 && g1 == 0) {
    if (x != y)
      memmove(y, x, n * sizeof(*y));
    return;
  }
  t0 = t0 > kCeltCombMinPeriod ? t0 : kCeltCombMinPeriod;
  t1 = t1 > kCeltCombMinPeriod ? t1 : kCeltCombMinPeriod;
  // Every tap gain is below 1.0 in Q15, so the 16-bit forms hold them.
  const int16_t gains[6] = {
      static_cast<int16_t>(Mult16x16P15(g0, kGains[tapset0][0])),
      static_cast<int16_t>(Mult16x16P15(g0, kGains[tapset0][1])),
      static_cast<int16_t>(Mult16x16P15(g0, kGains[tapset0][2])),
      static_cast<int16_t>(Mult16x16P15(g1, kGains[tapset1][0])),
      static_cast<int16_t>(Mult16x16P15(g1, kGains[tapset1][1])),
      static_cast<int16_t>(Mult16x16P15(g1, kGains[tapset1][2]))};
  if (g0 == g1 && t0 == t1 && tapset0 == tapset1)
    overlap = 0;
  if (overlap > 0)
    kCombFilterFadeTable[arch & 7](y, x, t0, t1, overlap, gains, window);
  if (g1 == 0) {
    if (x != y)
      memmove(y + overlap, x + overlap, (n - overlap) * sizeof(*y));
    return;
  }
  // Constant filter over the rest of the frame.
  kCombFilterConstTable[arch & 7](y + overlap, x + overlap, t1, n - overlap,
                                  gains[3], gains[4], gains[5]);
}

void apply_preemphasis(const int16_t* pcm,
                       int32_t* out,
                       int N,
                       int stride,
                       int upsample,
                       const int16_t* coefficients,
                       int32_t* memory,
                       int clip) {
  const int16_t c0 = coefficients[0];
  int32_t m = *memory;
  if (coefficients[1] == 0 && upsample == 1 && !clip) {
    for (int i = 0; i < N; i++) {
      const int16_t x = pcm[stride * i];
      out[i] = static_cast<int32_t>(static_cast<uint32_t>(x) << 12) - m;
      m = tarsi_fx::Mult16x16(c0, x) >> 3;
    }
    *memory = m;
    return;
  }
  if (upsample != 1)
    memset(out, 0, N * sizeof(*out));
  for (int i = 0; i < N / upsample; i++)
    out[i * upsample] = pcm[stride * i];
  for (int i = 0; i < N; i++) {
    const int16_t x = static_cast<int16_t>(out[i]);
    out[i] = static_cast<int32_t>(static_cast<uint32_t>(x) << 12) - m;
    m = tarsi_fx::Mult16x16(c0, x) >> 3;
  }
  *memory = m;
}

void frame_mdct_analysis(const OpusMdcCustomMode* mode,
                         int short_blocks,
                         const int32_t* in,
                         int32_t* out,
                         int C,
                         int CC,
                         int LM,
                         int upsample,
                         int arch) {
  const int overlap = mode->overlap;
  int N, B, shift;
  if (short_blocks) {
    B = short_blocks;
    N = mode->short_mdct_size;
    shift = mode->max_lm;
  } else {
    B = 1;
    N = mode->short_mdct_size << LM;
    shift = mode->max_lm - LM;
  }
  for (int c = 0; c < CC; c++) {
    for (int b = 0; b < B; b++) {
      mdct_forward(&mode->mdct, in + c * (B * N + overlap) + b * N,
                   &out[b + c * N * B], mode->window, overlap, shift, B, arch);
    }
  }
  if (CC == 2 && C == 1) {
    for (int i = 0; i < B * N; i++)
      out[i] = (out[i] >> 1) + (out[B * N + i] >> 1);
  }
  if (upsample != 1) {
    for (int c = 0; c < C; c++) {
      const int bound = B * N / upsample;
      int i = 0;
      for (; i < bound; i++)
        out[c * B * N + i] = static_cast<int32_t>(
            static_cast<uint32_t>(out[c * B * N + i]) * upsample);
      for (; i < B * N; i++)
        out[c * B * N + i] = 0;
    }
  }
}
