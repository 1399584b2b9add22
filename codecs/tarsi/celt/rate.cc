#include "codecs/tarsi/celt/rate.h"

#include "codecs/tarsi/celt/entdec.h"
#include "codecs/tarsi/celt/entenc.h"

const uint8_t LOG2_FRAC_TABLE[24] = {0,  8,  13, 16, 19, 21, 23, 24,
                                     26, 27, 28, 29, 30, 31, 32, 32,
                                     33, 34, 34, 35, 36, 36, 37, 37};

namespace rate {

constexpr int kAllocSteps = 6;
constexpr int kFineOffset = 21;
constexpr int kMaxFineBits = 8;
constexpr int kLogMaxPseudo = 6;
constexpr int kBitres = 3;

inline int Imin(int a, int b) {
  return a < b ? a : b;
}
inline int Imax(int a, int b) {
  return a > b ? a : b;
}

int InterpBits2Pulses(const OpusMdcCustomMode* m,
                      int start,
                      int end,
                      int skip_start,
                      const int* bits1,
                      const int* bits2,
                      const int* thresh,
                      const int* cap,
                      int32_t total,
                      int32_t* out_balance,
                      int skip_rsv,
                      int* intensity,
                      int intensity_rsv,
                      int* dual_stereo,
                      int dual_stereo_rsv,
                      int* bits,
                      int* ebits,
                      int* fine_priority,
                      int C,
                      int LM,
                      RangeCoder* dec,
                      int encode,
                      int prev,
                      int signal_bandwidth) {
  const int16_t* eb = m->band_edges;
  const int alloc_floor = C << kBitres;
  const int stereo = C > 1;
  const int logM = LM << kBitres;
  int lo = 0;
  int hi = 1 << kAllocSteps;
  for (int i = 0; i < kAllocSteps; i++) {
    const int mid = (lo + hi) >> 1;
    int32_t psum = 0;
    int done = 0;
    for (int j = end; j-- > start;) {
      const int tmp = bits1[j] + (mid * bits2[j] >> kAllocSteps);
      if (tmp >= thresh[j] || done) {
        done = 1;
        psum += Imin(tmp, cap[j]);
      } else if (tmp >= alloc_floor) {
        psum += alloc_floor;
      }
    }
    if (psum > total)
      hi = mid;
    else
      lo = mid;
  }
  int32_t psum = 0;
  int done = 0;
  for (int j = end; j-- > start;) {
    int tmp = bits1[j] + (lo * bits2[j] >> kAllocSteps);
    if (tmp < thresh[j] && !done) {
      tmp = tmp >= alloc_floor ? alloc_floor : 0;
    } else {
      done = 1;
    }
    tmp = Imin(tmp, cap[j]);
    bits[j] = tmp;
    psum += tmp;
  }
  int coded_bands;
  for (coded_bands = end;; coded_bands--) {
    const int j = coded_bands - 1;
    // The first band and boosted bands are never skipped.
    if (j <= skip_start) {
      total += skip_rsv;
      break;
    }
    int32_t left = total - psum;
    const int32_t width_all = eb[coded_bands] - eb[start];
    const int32_t percoeff = static_cast<int32_t>(
        static_cast<uint32_t>(left) / static_cast<uint32_t>(width_all));
    left -= width_all * percoeff;
    const int rem = Imax(left - (eb[j] - eb[start]), 0);
    const int band_width = eb[coded_bands] - eb[j];
    int band_bits = bits[j] + percoeff * band_width + rem;
    if (band_bits >= Imax(thresh[j], alloc_floor + (1 << kBitres))) {
      if (encode) {
        // The encoder's choice to skip a band is signalled; it keeps bands
        // from flickering in and out with some hysteresis, but does not fold
        // below a certain depth.
        const int depth_threshold = coded_bands > 17 ? (j < prev ? 7 : 9) : 0;
        if (coded_bands <= start + 2 ||
            (band_bits > (depth_threshold * band_width << LM << kBitres) >> 4 &&
             j <= signal_bandwidth)) {
          range_enc_bit_logp(dec, 1, 1);
          break;
        }
        range_enc_bit_logp(dec, 0, 1);
      } else if (range_dec_bit_logp(dec, 1)) {
        break;
      }
      psum += 1 << kBitres;
      band_bits -= 1 << kBitres;
    }
    psum -= bits[j] + intensity_rsv;
    if (intensity_rsv > 0)
      intensity_rsv = LOG2_FRAC_TABLE[j - start];
    psum += intensity_rsv;
    if (band_bits >= alloc_floor) {
      psum += alloc_floor;
      bits[j] = alloc_floor;
    } else {
      bits[j] = 0;
    }
  }
  if (intensity_rsv > 0) {
    if (encode) {
      *intensity = Imin(*intensity, coded_bands);
      range_enc_uint(dec, static_cast<uint32_t>(*intensity - start),
                     static_cast<uint32_t>(coded_bands + 1 - start));
    } else {
      *intensity = start + range_dec_uint(dec, coded_bands + 1 - start);
    }
  } else {
    *intensity = 0;
  }
  if (*intensity <= start) {
    total += dual_stereo_rsv;
    dual_stereo_rsv = 0;
  }
  if (dual_stereo_rsv > 0) {
    if (encode)
      range_enc_bit_logp(dec, *dual_stereo, 1);
    else
      *dual_stereo = range_dec_bit_logp(dec, 1);
  } else {
    *dual_stereo = 0;
  }
  int32_t left = total - psum;
  const int32_t width_all = eb[coded_bands] - eb[start];
  const int32_t percoeff = static_cast<int32_t>(
      static_cast<uint32_t>(left) / static_cast<uint32_t>(width_all));
  left -= width_all * percoeff;
  for (int j = start; j < coded_bands; j++)
    bits[j] += percoeff * (eb[j + 1] - eb[j]);
  for (int j = start; j < coded_bands; j++) {
    const int tmp = Imin(left, eb[j + 1] - eb[j]);
    bits[j] += tmp;
    left -= tmp;
  }
  int32_t balance = 0;
  int j;
  for (j = start; j < coded_bands; j++) {
    const int N0 = eb[j + 1] - eb[j];
    const int N = N0 << LM;
    const int32_t bit = bits[j] + balance;
    int32_t excess;
    if (N > 1) {
      excess = Imax(bit - cap[j], 0);
      bits[j] = bit - excess;
      // One more degree of freedom in stereo.
      const int den =
          C * N +
          ((C == 2 && N > 2 && !*dual_stereo && j < *intensity) ? 1 : 0);
      const int nclogn = den * (m->band_log_widths[j] + logM);
      int offset = (nclogn >> 1) - den * kFineOffset;
      if (N == 2)
        offset += den << kBitres >> 2;
      if (bits[j] + offset < den * 2 << kBitres)
        offset += nclogn >> 2;
      else if (bits[j] + offset < den * 3 << kBitres)
        offset += nclogn >> 3;
      ebits[j] = Imax(0, bits[j] + offset + (den << (kBitres - 1)));
      ebits[j] = static_cast<int>(static_cast<uint32_t>(ebits[j]) /
                                  static_cast<uint32_t>(den)) >>
                 kBitres;
      if (C * ebits[j] > (bits[j] >> kBitres))
        ebits[j] = bits[j] >> stereo >> kBitres;
      ebits[j] = Imin(ebits[j], kMaxFineBits);
      fine_priority[j] = ebits[j] * (den << kBitres) >= bits[j] + offset;
      bits[j] -= C * ebits[j] << kBitres;
    } else {
      excess = Imax(0, bit - (C << kBitres));
      bits[j] = bit - excess;
      ebits[j] = 0;
      fine_priority[j] = 1;
    }
    if (excess > 0) {
      const int extra_fine =
          Imin(excess >> (stereo + kBitres), kMaxFineBits - ebits[j]);
      ebits[j] += extra_fine;
      const int extra_bits = extra_fine * C << kBitres;
      fine_priority[j] = extra_bits >= excess - balance;
      excess -= extra_bits;
    }
    balance = excess;
  }
  *out_balance = balance;
  for (; j < end; j++) {
    ebits[j] = bits[j] >> stereo >> kBitres;
    bits[j] = 0;
    fine_priority[j] = ebits[j] < 1;
  }
  return coded_bands;
}

}  // namespace rate

void compute_band_caps(const OpusMdcCustomMode* mode,
                       int* caps,
                       int lm,
                       int channels) {
  const int bands = mode->band_count;
  for (int i = 0; i < bands; i++) {
    const int n = (mode->band_edges[i + 1] - mode->band_edges[i]) << lm;
    caps[i] =
        (mode->pulse_cache.caps[bands * (2 * lm + channels - 1) + i] + 64) *
            channels * n >>
        2;
  }
}

int compute_band_allocation(const OpusMdcCustomMode* m,
                            int start,
                            int end,
                            const int* offsets,
                            const int* cap,
                            int alloc_trim,
                            int* intensity,
                            int* dual_stereo,
                            int32_t total,
                            int32_t* balance,
                            int* pulses,
                            int* ebits,
                            int* fine_priority,
                            int C,
                            int LM,
                            RangeCoder* dec,
                            int encode,
                            int prev,
                            int signal_bandwidth) {
  using rate::kBitres;
  const int16_t* eb = m->band_edges;
  const int len = m->band_count;
  // A caller's band range may be empty (end band at or below the start
  // band): nothing to allocate, no symbol on either side.
  if (end <= start) {
    *dual_stereo = 0;
    *balance = 0;
    return start;
  }
  total = total > 0 ? total : 0;
  int skip_start = start;
  const int skip_rsv = total >= 1 << kBitres ? 1 << kBitres : 0;
  total -= skip_rsv;
  int intensity_rsv = 0;
  int dual_stereo_rsv = 0;
  if (C == 2) {
    intensity_rsv = LOG2_FRAC_TABLE[end - start];
    if (intensity_rsv > total) {
      intensity_rsv = 0;
    } else {
      total -= intensity_rsv;
      dual_stereo_rsv = total >= 1 << kBitres ? 1 << kBitres : 0;
      total -= dual_stereo_rsv;
    }
  }
  int bits1[21], bits2[21], thresh[21], trim_offset[21];
  for (int j = start; j < end; j++) {
    const int w = eb[j + 1] - eb[j];
    thresh[j] = rate::Imax(C << kBitres, (3 * w << LM << kBitres) >> 4);
    trim_offset[j] =
        C * w * (alloc_trim - 5 - LM) * (end - j - 1) * (1 << (LM + kBitres)) >>
        6;
    if (w << LM == 1)
      trim_offset[j] -= C << kBitres;
  }
  int lo = 1;
  int hi = m->alloc_vector_count - 1;
  do {
    int done = 0;
    int psum = 0;
    const int mid = (lo + hi) >> 1;
    for (int j = end; j-- > start;) {
      const int N = eb[j + 1] - eb[j];
      int bitsj = C * N * m->alloc_vectors[mid * len + j] << LM >> 2;
      if (bitsj > 0)
        bitsj = rate::Imax(0, bitsj + trim_offset[j]);
      bitsj += offsets[j];
      if (bitsj >= thresh[j] || done) {
        done = 1;
        psum += rate::Imin(bitsj, cap[j]);
      } else if (bitsj >= C << kBitres) {
        psum += C << kBitres;
      }
    }
    if (psum > total)
      hi = mid - 1;
    else
      lo = mid + 1;
  } while (lo <= hi);
  hi = lo--;
  for (int j = start; j < end; j++) {
    const int N = eb[j + 1] - eb[j];
    int bits1j = C * N * m->alloc_vectors[lo * len + j] << LM >> 2;
    int bits2j = hi >= m->alloc_vector_count
                     ? cap[j]
                     : C * N * m->alloc_vectors[hi * len + j] << LM >> 2;
    if (bits1j > 0)
      bits1j = rate::Imax(0, bits1j + trim_offset[j]);
    if (bits2j > 0)
      bits2j = rate::Imax(0, bits2j + trim_offset[j]);
    if (lo > 0)
      bits1j += offsets[j];
    bits2j += offsets[j];
    if (offsets[j] > 0)
      skip_start = j;
    bits2j = rate::Imax(0, bits2j - bits1j);
    bits1[j] = bits1j;
    bits2[j] = bits2j;
  }
  return rate::InterpBits2Pulses(
      m, start, end, skip_start, bits1, bits2, thresh, cap, total, balance,
      skip_rsv, intensity, intensity_rsv, dual_stereo, dual_stereo_rsv, pulses,
      ebits, fine_priority, C, LM, dec, encode, prev, signal_bandwidth);
}

int bits2pulses(const OpusMdcCustomMode* m, int band, int lm, int bits) {
  lm++;
  const uint8_t* cache =
      m->pulse_cache.bits + m->pulse_cache.index[lm * m->band_count + band];
  int lo = 0;
  int hi = cache[0];
  bits--;
  for (int i = 0; i < rate::kLogMaxPseudo; i++) {
    const int mid = (lo + hi + 1) >> 1;
    if (static_cast<int>(cache[mid]) >= bits)
      hi = mid;
    else
      lo = mid;
  }
  if (bits - (lo == 0 ? -1 : static_cast<int>(cache[lo])) <=
      static_cast<int>(cache[hi]) - bits)
    return lo;
  return hi;
}

int pulses2bits(const OpusMdcCustomMode* m, int band, int lm, int pulses) {
  lm++;
  const uint8_t* cache =
      m->pulse_cache.bits + m->pulse_cache.index[lm * m->band_count + band];
  return pulses == 0 ? 0 : cache[pulses] + 1;
}
