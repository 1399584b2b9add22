#include "codecs/tarsi/celt/modes.h"

#include <cmath>
#include <cstring>

#include "codecs/tarsi/celt/cwrs.h"
#include "codecs/tarsi/celt/mathops.h"

namespace modes {

constexpr int kBands = 21;
constexpr int kOverlap = 120;
constexpr int kMaxLm = 3;
constexpr int kMaxPseudo = 40;
constexpr int kMaxFineBits = 8;
constexpr int kFineOffset = 21;
constexpr int kQthetaOffset = 4;
constexpr int kQthetaOffsetTwoPhase = 16;
constexpr int kCacheIndexSize = kBands * (kMaxLm + 2);

const int16_t kBandEdges[kBands + 1] = {0,  1,  2,  3,  4,  5,  6,  7,
                                        8,  10, 12, 14, 16, 20, 24, 28,
                                        34, 40, 48, 60, 78, 100};

// Static allocation table in 1/32 bit per bin, 11 rows of 21 bands.
const uint8_t kAllocVectors[11 * kBands] = {
    0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,
    0,   0,   0,   0,   0,   0,   90,  80,  75,  69,  63,  56,  49,  40,  34,
    29,  20,  18,  10,  0,   0,   0,   0,   0,   0,   0,   0,   110, 100, 90,
    84,  78,  71,  65,  58,  51,  45,  39,  32,  26,  20,  12,  0,   0,   0,
    0,   0,   0,   118, 110, 103, 93,  86,  80,  75,  70,  65,  59,  53,  47,
    40,  31,  23,  15,  4,   0,   0,   0,   0,   126, 119, 112, 104, 95,  89,
    83,  78,  72,  66,  60,  54,  47,  39,  32,  25,  17,  12,  1,   0,   0,
    134, 127, 120, 114, 103, 97,  91,  85,  78,  72,  66,  60,  54,  47,  41,
    35,  29,  23,  16,  10,  1,   144, 137, 130, 124, 113, 107, 101, 95,  88,
    82,  76,  70,  64,  57,  51,  45,  39,  33,  26,  15,  1,   152, 145, 138,
    132, 123, 117, 111, 105, 98,  92,  86,  80,  74,  67,  61,  55,  49,  43,
    36,  20,  1,   162, 155, 148, 142, 133, 127, 121, 115, 108, 102, 96,  90,
    84,  77,  71,  65,  59,  53,  46,  30,  1,   172, 165, 158, 152, 143, 137,
    131, 125, 118, 112, 106, 100, 94,  87,  81,  75,  69,  63,  56,  45,  20,
    200, 200, 200, 200, 200, 200, 200, 200, 198, 193, 188, 183, 178, 173, 168,
    163, 158, 153, 148, 129, 104,
};

const int16_t kLogWidths[kBands] = {0, 0,  0,  0,  0,  0,  0,  0,  8,  8, 8,
                                    8, 16, 16, 16, 21, 21, 24, 29, 34, 36};

// Everything of the mode that is derived from the band layout, built once
// before first use (the values are those of the static reference mode).
struct Tables {
  int16_t window[kOverlap];
  int16_t twiddles[480 * 2];
  int16_t bitrev[4][480];
  int16_t trig[960 + 480 + 240 + 120];
  int16_t cache_index[kCacheIndexSize];
  uint8_t cache_bits[512];
  int32_t cache_size;
  uint8_t cache_caps[(kMaxLm + 1) * 2 * kBands];
  FftState fft[4];
  OpusMdcCustomMode mode;

  Tables();
  void BuildWindow();
  void BuildFft();
  void BuildTrig();
  void BuildPulseCache();
  void BuildCaps();
};

void BitrevTable(int fout,
                 int16_t* f,
                 int fstride,
                 int in_stride,
                 const int16_t* factors) {
  const int p = *factors++;
  const int m = *factors++;
  if (m == 1) {
    for (int j = 0; j < p; j++) {
      *f = static_cast<int16_t>(fout + j);
      f += fstride * in_stride;
    }
  } else {
    for (int j = 0; j < p; j++) {
      BitrevTable(fout, f, fstride * p, in_stride, factors);
      f += fstride * in_stride;
      fout += m;
    }
  }
}

void Tables::BuildWindow() {
  for (int i = 0; i < kOverlap; i++) {
    const double s = std::sin(.5 * M_PI * (i + .5) / kOverlap);
    const double v = std::floor(.5 + 32768. * std::sin(.5 * M_PI * s * s));
    window[i] = static_cast<int16_t>(v > 32767 ? 32767 : v);
  }
}

void Tables::BuildFft() {
  for (int i = 0; i < 480; i++) {
    const int32_t phase = (-i * 131072) / 480;
    twiddles[2 * i] = cos_norm16(phase);
    twiddles[2 * i + 1] = cos_norm16(phase - 32768);
  }
  static const int16_t kFactors[4][10] = {
      {5, 96, 3, 32, 4, 8, 2, 4, 4, 1},
      {5, 48, 3, 16, 4, 4, 4, 1, 0, 0},
      {5, 24, 3, 8, 2, 4, 4, 1, 0, 0},
      {5, 12, 3, 4, 4, 1, 0, 0, 0, 0},
  };
  for (int s = 0; s < 4; s++) {
    FftState& st = fft[s];
    memset(&st, 0, sizeof(st));
    st.nfft = 480 >> s;
    st.scale = 17476;
    st.scale_shift = 8 - s;
    st.shift = s == 0 ? -1 : s;
    memcpy(st.factors, kFactors[s], sizeof(kFactors[s]));
    BitrevTable(0, bitrev[s], 1, 1, st.factors);
    st.bitrev = bitrev[s];
    st.twiddles = twiddles;
    st.arch_data = nullptr;
  }
}

void Tables::BuildTrig() {
  int n = 1920;
  int n2 = n >> 1;
  int16_t* t = trig;
  for (int shift = 0; shift <= kMaxLm; shift++) {
    for (int i = 0; i < n2; i++) {
      const double v =
          std::floor(.5 + 32768 * std::cos(2 * M_PI * (i + .125) / n));
      t[i] =
          static_cast<int16_t>(v > 32767 ? 32767 : (v < -32767 ? -32767 : v));
    }
    t += n2;
    n2 >>= 1;
    n >>= 1;
  }
}

void Tables::BuildPulseCache() {
  int entry_n[100], entry_k[100], entry_i[100];
  int entries = 0;
  int curr = 0;
  for (int i = 0; i <= kMaxLm + 1; i++) {
    for (int j = 0; j < kBands; j++) {
      const int n = (kBandEdges[j + 1] - kBandEdges[j]) << i >> 1;
      cache_index[i * kBands + j] = -1;
      // Bands of the same size share one row.
      for (int k = 0; k <= i; k++) {
        for (int b = 0; b < kBands && (k != i || b < j); b++) {
          if (n == (kBandEdges[b + 1] - kBandEdges[b]) << k >> 1) {
            cache_index[i * kBands + j] = cache_index[k * kBands + b];
            break;
          }
        }
      }
      if (cache_index[i * kBands + j] == -1 && n != 0) {
        int k = 0;
        while (fits_in32(n, celt_get_pulses(k + 1)) && k < kMaxPseudo)
          k++;
        if (curr + k + 1 > static_cast<int>(sizeof(cache_bits)))
          break;
        entry_n[entries] = n;
        entry_k[entries] = k;
        cache_index[i * kBands + j] = static_cast<int16_t>(curr);
        entry_i[entries] = curr;
        curr += k + 1;
        entries++;
      }
    }
  }
  cache_size = curr;
  for (int i = 0; i < entries; i++) {
    uint8_t* ptr = cache_bits + entry_i[i];
    int16_t tmp[129];
    get_required_bits(tmp, entry_n[i], celt_get_pulses(entry_k[i]), 3);
    for (int j = 1; j <= entry_k[i]; j++)
      ptr[j] = static_cast<uint8_t>(tmp[celt_get_pulses(j)] - 1);
    ptr[0] = static_cast<uint8_t>(entry_k[i]);
  }
}

void Tables::BuildCaps() {
  uint8_t* cap = cache_caps;
  for (int i = 0; i <= kMaxLm; i++) {
    for (int c = 1; c <= 2; c++) {
      for (int j = 0; j < kBands; j++) {
        int n0 = kBandEdges[j + 1] - kBandEdges[j];
        int max_bits;
        if (n0 << i == 1) {
          max_bits = c * (1 + kMaxFineBits) << 3;
        } else {
          int lm0 = 0;
          if (n0 > 2) {
            n0 >>= 1;
            lm0--;
          } else if (n0 <= 1) {
            lm0 = i < 1 ? i : 1;
            n0 <<= lm0;
          }
          const uint8_t* pcache =
              cache_bits + cache_index[(lm0 + 1) * kBands + j];
          max_bits = pcache[pcache[0]] + 1;
          int n = n0;
          for (int k = 0; k < i - lm0; k++) {
            max_bits <<= 1;
            const int offset =
                ((kLogWidths[j] + (lm0 + k) * 8) >> 1) - kQthetaOffset;
            const int32_t num = 459 * ((2 * n - 1) * offset + max_bits);
            const int32_t den = ((2 * n - 1) << 9) - 459;
            const int32_t qb = (num + (den >> 1)) / den;
            max_bits += qb < 57 ? qb : 57;
            n <<= 1;
          }
          if (c == 2) {
            max_bits <<= 1;
            const int offset = ((kLogWidths[j] + (i << 3)) >> 1) -
                               (n == 2 ? kQthetaOffsetTwoPhase : kQthetaOffset);
            const int ndof = 2 * n - 1 - (n == 2);
            const int32_t num =
                (n == 2 ? 512 : 487) * (max_bits + ndof * offset);
            const int32_t den = (ndof << 9) - (n == 2 ? 512 : 487);
            const int32_t qb = (num + (den >> 1)) / den;
            const int32_t limit = n == 2 ? 64 : 61;
            max_bits += qb < limit ? qb : limit;
          }
          const int ndof = c * n + ((c == 2 && n > 2) ? 1 : 0);
          int offset = ((kLogWidths[j] + (i << 3)) >> 1) - kFineOffset;
          if (n == 2)
            offset += 1 << 3 >> 2;
          const int32_t num = max_bits + ndof * offset;
          const int32_t den = (ndof - 1) << 3;
          int32_t qb = (num + (den >> 1)) / den;
          if (qb > kMaxFineBits)
            qb = kMaxFineBits;
          max_bits += c * qb << 3;
        }
        max_bits =
            (4 * max_bits / (c * ((kBandEdges[j + 1] - kBandEdges[j]) << i))) -
            64;
        *cap++ = static_cast<uint8_t>(max_bits);
      }
    }
  }
}

Tables::Tables() {
  BuildWindow();
  BuildFft();
  BuildTrig();
  BuildPulseCache();
  BuildCaps();
  mode.sample_rate = 48000;
  mode.overlap = kOverlap;
  mode.band_count = kBands;
  mode.effective_band_count = kBands;
  mode.preemphasis[0] = 27853;
  mode.preemphasis[1] = 0;
  mode.preemphasis[2] = 4096;
  mode.preemphasis[3] = 8192;
  mode.band_edges = kBandEdges;
  mode.max_lm = kMaxLm;
  mode.short_mdct_count = 8;
  mode.short_mdct_size = 120;
  mode.alloc_vector_count = 11;
  mode.alloc_vectors = kAllocVectors;
  mode.band_log_widths = kLogWidths;
  mode.window = window;
  mode.mdct.n = 1920;
  mode.mdct.max_shift = kMaxLm;
  for (int s = 0; s < 4; s++)
    mode.mdct.fft[s] = &fft[s];
  mode.mdct.trig = trig;
  mode.pulse_cache.size = cache_size;
  mode.pulse_cache.index = cache_index;
  mode.pulse_cache.bits = cache_bits;
  mode.pulse_cache.caps = cache_caps;
}

const Tables& Get() {
  static const Tables tables;
  return tables;
}

// Built at load time so that no decoder pays for it in its first frame.
const Tables& kLoadTimeTables = Get();

}  // namespace modes

const OpusMdcCustomMode* opus_mdc_custom_mode_create(int32_t sample_rate,
                                                     int frame_size,
                                                     int* error) {
  if (sample_rate == 48000 && (frame_size == 960 || frame_size == 480 ||
                               frame_size == 240 || frame_size == 120)) {
    if (error)
      *error = 0;
    return &modes::Get().mode;
  }
  if (error)
    *error = -1;
  return nullptr;
}
