#include "codecs/tarsi/celt/celt_encoder.h"

#include <cstdarg>
#include <cstddef>
#include <cstring>

#include "codecs/tarsi/celt/bands.h"
#include "codecs/tarsi/celt/bwe_encoder.h"
#include "codecs/tarsi/celt/celt.h"
#include "codecs/tarsi/celt/cpu_support.h"
#include "codecs/tarsi/celt/entenc.h"
#include "codecs/tarsi/celt/fixed_point.h"
#include "codecs/tarsi/celt/mathops.h"
#include "codecs/tarsi/celt/pitch.h"
#include "codecs/tarsi/celt/quant_bands.h"
#include "codecs/tarsi/celt/rate.h"
#include "codecs/tarsi/celt/vq.h"

namespace celt_encoder {

constexpr int kBitres = 3;
constexpr int kCombMinPeriod = 15;
const uint8_t kTapsetIcdf[3] = {2, 1, 0};
const uint8_t kSpreadIcdf[4] = {25, 23, 2, 0};
const uint8_t kTrimIcdf[11] = {126, 124, 119, 109, 87, 41, 19, 9, 4, 2, 0};
const int8_t kTfSelectTable[4][8] = {{0, -1, 0, -1, 0, -1, 0, -1},
                                     {0, -1, 0, -2, 1, 0, 1, -1},
                                     {0, -2, 0, -3, 2, 0, 1, -1},
                                     {0, -2, 0, -3, 3, 0, 1, -1}};
const int16_t kIntensityThresholds[21] = {1,  2,  3,  4,  5,  6,   7,
                                          8,  16, 24, 36, 44, 50,  56,
                                          62, 67, 72, 79, 88, 106, 134};
const int16_t kIntensityHysteresis[21] = {1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2,
                                          2, 2, 2, 3, 3, 4, 5, 6, 8, 8};

inline int Imin(int a, int b) {
  return a < b ? a : b;
}
inline int Imax(int a, int b) {
  return a > b ? a : b;
}

const OpusMdcCustomMode* Mode() {
  return opus_mdc_custom_mode_create(48000, 960, nullptr);
}

// Per-channel memory after the fixed record.
int32_t* prefilter_memory(CeltEncoder* st) {
  return st->input_overlap + st->channels * st->mode->overlap;
}
int16_t* band_log_energy(CeltEncoder* st) {
  return reinterpret_cast<int16_t*>(prefilter_memory(st) +
                                    st->channels * CELT_COMB_MAX_PERIOD);
}
int16_t* prev_band_log_energy(CeltEncoder* st) {
  return band_log_energy(st) + st->channels * st->mode->band_count;
}
int16_t* prev2_band_log_energy(CeltEncoder* st) {
  return prev_band_log_energy(st) + st->channels * st->mode->band_count;
}
int16_t* energy_error(CeltEncoder* st) {
  return prev2_band_log_energy(st) + st->channels * st->mode->band_count;
}

int32_t MaxAbs16(const int16_t* x, int len) {
  int32_t m = 0;
  for (int i = 0; i < len; i++) {
    const int32_t v = x[i] < 0 ? -static_cast<int32_t>(x[i]) : x[i];
    if (v > m)
      m = v;
  }
  return m;
}

// Writes the time-frequency changes (and the select flag when it matters)
// and maps them through the selection table; every symbol also goes to the
// mirror coder when there is one.
void EncodeTfChanges(int start,
                     int end,
                     int is_transient,
                     int* tf_res,
                     int LM,
                     int tf_select,
                     RangeEncoder* enc,
                     RangeEncoder* mirror) {
  uint32_t budget = enc->capacity * 8;
  uint32_t tell = static_cast<uint32_t>(range_tell(enc));
  int logp = is_transient ? 2 : 4;
  const int tf_select_rsv = LM > 0 && tell + logp + 1 <= budget;
  budget -= tf_select_rsv;
  int curr = 0;
  int tf_changed = 0;
  for (int i = start; i < end; i++) {
    if (tell + logp <= budget) {
      range_enc_bit_logp(enc, tf_res[i] ^ curr, logp);
      if (mirror)
        range_enc_bit_logp(mirror, tf_res[i] ^ curr, logp);
      tell = static_cast<uint32_t>(range_tell(enc));
      curr = tf_res[i];
      tf_changed |= curr;
    } else {
      tf_res[i] = curr;
    }
    logp = is_transient ? 4 : 5;
  }
  if (tf_select_rsv &&
      kTfSelectTable[LM][4 * is_transient + 0 + tf_changed] !=
          kTfSelectTable[LM][4 * is_transient + 2 + tf_changed]) {
    range_enc_bit_logp(enc, tf_select, 1);
    if (mirror)
      range_enc_bit_logp(mirror, tf_select, 1);
  } else {
    tf_select = 0;
  }
  for (int i = start; i < end; i++)
    tf_res[i] =
        kTfSelectTable[LM][4 * is_transient + 2 * tf_select + tf_res[i]];
}

void UpdateCodedBands(int32_t* last, int coded) {
  if (*last)
    *last = Imin(*last + 1, Imax(*last - 1, coded));
  else
    *last = coded;
}

int MedianOf5(const int16_t* x) {
  int16_t v[5] = {x[0], x[1], x[2], x[3], x[4]};
  for (int i = 1; i < 5; i++) {
    for (int j = i; j > 0 && v[j - 1] > v[j]; j--) {
      const int16_t t = v[j];
      v[j] = v[j - 1];
      v[j - 1] = t;
    }
  }
  return v[2];
}

int MedianOf3(const int16_t* x) {
  const int lo = Imin(x[0], x[1]);
  const int hi = Imax(x[0], x[1]);
  return Imax(lo, Imin(hi, x[2]));
}

// L1 norm of a band with a bias towards finer frequency resolution.
int32_t L1Metric(const int16_t* tmp, int N, int LM, int16_t bias) {
  int32_t l1 = 0;
  for (int i = 0; i < N; i++)
    l1 += tmp[i] < 0 ? -tmp[i] : tmp[i];
  return l1 + tarsi_fx::Mult16x32Q15(static_cast<int16_t>(LM * bias), l1);
}

// Dual (L/R) stereo when the L1 norms of the first 13 bands say it is
// cheaper than mid/side.
int StereoAnalysis(const OpusMdcCustomMode* m,
                   const int16_t* X,
                   int LM,
                   int N0) {
  int32_t sum_lr = 1;
  int32_t sum_ms = 1;
  for (int i = 0; i < 13; i++) {
    for (int j = m->band_edges[i] << LM; j < m->band_edges[i + 1] << LM; j++) {
      const int32_t L = X[j];
      const int32_t R = X[N0 + j];
      const int32_t Mid = L + R;
      const int32_t S = L - R;
      sum_lr += (L < 0 ? -L : L) + (R < 0 ? -R : R);
      sum_ms += (Mid < 0 ? -Mid : Mid) + (S < 0 ? -S : S);
    }
  }
  sum_ms = tarsi_fx::Mult16x32Q15(23170, sum_ms);
  int thetas = 13;
  // The lower bands need no angle at LM <= 1.
  if (LM <= 1)
    thetas -= 8;
  return tarsi_fx::Mult16x32Q15((m->band_edges[13] << (LM + 1)) + thetas,
                                sum_ms) >
         tarsi_fx::Mult16x32Q15(m->band_edges[13] << (LM + 1), sum_lr);
}

// Allocation trim from the rate, the inter-channel correlation (which also
// updates the stereo saving), the spectral tilt, surround masking and the
// transient estimate.
int AllocTrimAnalysis(const OpusMdcCustomMode* m,
                      const int16_t* X,
                      const int16_t* band_log_e,
                      int end,
                      int LM,
                      int C,
                      int N0,
                      int16_t* stereo_saving,
                      int16_t tf_estimate,
                      int intensity,
                      int16_t surround_trim,
                      int32_t equiv_rate,
                      int arch) {
  const int16_t* edges = m->band_edges;
  int32_t trim = 1280;
  if (equiv_rate < 64000) {
    trim = 1024;
  } else if (equiv_rate < 80000) {
    const int32_t frac = (equiv_rate - 64000) >> 10;
    trim = 1024 + 16 * frac;
  }
  if (C == 2) {
    int16_t sum = 0;  // Q10
    for (int i = 0; i < 8; i++) {
      const int32_t partial = inner_product_dispatch(
          X + (edges[i] << LM), X + N0 + (edges[i] << LM),
          (edges[i + 1] - edges[i]) << LM, arch);
      sum = static_cast<int16_t>(sum + static_cast<int16_t>(partial >> 18));
    }
    sum = static_cast<int16_t>(tarsi_fx::Mult16x16Q15(4096, sum));
    sum = static_cast<int16_t>(Imin(1024, sum < 0 ? -sum : sum));
    int16_t min_xc = sum;
    for (int i = 8; i < intensity; i++) {
      const int32_t partial = inner_product_dispatch(
          X + (edges[i] << LM), X + N0 + (edges[i] << LM),
          (edges[i + 1] - edges[i]) << LM, arch);
      const int16_t p = static_cast<int16_t>(partial >> 18);
      min_xc = static_cast<int16_t>(Imin(min_xc, p < 0 ? -p : p));
    }
    min_xc = static_cast<int16_t>(Imin(1024, min_xc < 0 ? -min_xc : min_xc));
    // Mid/side savings from the low-band average and from the smallest
    // correlation.
    int32_t log_xc = celt_log2(1049625 - tarsi_fx::Mult16x16(sum, sum));
    int32_t log_xc2 = Imax(
        log_xc >> 1, celt_log2(1049625 - tarsi_fx::Mult16x16(min_xc, min_xc)));
    // From a Q20 argument to a Q8 result.
    log_xc = celt_pshr32(log_xc - 6144, 2);
    log_xc2 = celt_pshr32(log_xc2 - 6144, 2);
    trim += Imax(-1024, tarsi_fx::Mult16x16Q15(24576, log_xc));
    *stereo_saving = static_cast<int16_t>(
        Imin(*stereo_saving + 64, -static_cast<int16_t>(log_xc2 >> 1)));
  }
  // Spectral tilt.
  int32_t diff = 0;
  for (int c = 0; c < C; c++) {
    for (int i = 0; i < end - 1; i++)
      diff += band_log_e[i + c * m->band_count] * (2 + 2 * i - end);
  }
  diff /= C * (end - 1);
  trim -= Imax(-512, Imin(512, ((diff + 1024) >> 2) / 6));
  trim -= surround_trim >> 2;
  trim -= 2 * (tf_estimate >> 6);
  int trim_index = celt_pshr32(trim, 8);
  return Imax(0, Imin(10, trim_index));
}

// Whether the energies rose enough over the last frame's (spread by
// -6 dB per band) to call the frame transient after all.
int PatchTransientDecision(const int16_t* new_e,
                           const int16_t* old_e,
                           int nb_bands,
                           int start,
                           int end,
                           int C) {
  int16_t spread_old[26];
  if (C == 1) {
    spread_old[start] = old_e[start];
    for (int i = start + 1; i < end; i++)
      spread_old[i] =
          static_cast<int16_t>(Imax(spread_old[i - 1] - 1024, old_e[i]));
  } else {
    spread_old[start] =
        static_cast<int16_t>(Imax(old_e[start], old_e[start + nb_bands]));
    for (int i = start + 1; i < end; i++)
      spread_old[i] = static_cast<int16_t>(
          Imax(spread_old[i - 1] - 1024, Imax(old_e[i], old_e[i + nb_bands])));
  }
  for (int i = end - 2; i >= start; i--)
    spread_old[i] =
        static_cast<int16_t>(Imax(spread_old[i], spread_old[i + 1] - 1024));
  int32_t mean_diff = 0;
  for (int c = 0; c < C; c++) {
    for (int i = Imax(2, start); i < end - 1; i++) {
      const int x1 = Imax(0, new_e[i + c * nb_bands]);
      const int x2 = Imax(0, spread_old[i]);
      mean_diff += Imax(0, x1 - x2);
    }
  }
  // Too few bands to compare (a caller's narrow end band): no transient.
  const int counted = C * (end - 1 - Imax(2, start));
  if (counted <= 0)
    return 0;
  mean_diff /= counted;
  return mean_diff > 1024;
}

// The VBR target of a CELT-only frame, in eighth bits.
int32_t ComputeVbrTarget(const OpusMdcCustomMode* mode,
                         int32_t base_target,
                         int LM,
                         int32_t bitrate,
                         int last_coded_bands,
                         int C,
                         int intensity,
                         int constrained_vbr,
                         int16_t stereo_saving,
                         int32_t total_boost,
                         int16_t tf_estimate,
                         int16_t max_depth,
                         int lfe,
                         int has_surround_mask,
                         int16_t surround_masking,
                         int16_t temporal_vbr) {
  const int16_t* edges = mode->band_edges;
  const int nb_bands = mode->band_count;
  const int coded_bands = last_coded_bands ? last_coded_bands : nb_bands;
  int coded_bins = edges[coded_bands] << LM;
  if (C == 2)
    coded_bins += edges[Imin(intensity, coded_bands)] << LM;
  int32_t target = base_target;
  if (C == 2) {
    // Bits saved on a nearly mono signal.
    const int coded_stereo_bands = Imin(intensity, coded_bands);
    const int coded_stereo_dof =
        (edges[coded_stereo_bands] << LM) - coded_stereo_bands;
    const int16_t max_frac = static_cast<int16_t>(
        tarsi_fx::Mult16x16(26214, coded_stereo_dof) / coded_bins);
    stereo_saving = static_cast<int16_t>(Imin(stereo_saving, 256));
    target -= Imin(
        tarsi_fx::Mult16x32Q15(max_frac, target),
        tarsi_fx::Mult16x16(stereo_saving - 26, coded_stereo_dof << 3) >> 8);
  }
  // Boosts beyond their average.
  target += total_boost - (19 << LM);
  // Transients, less the average transient estimate.
  target += tarsi_fx::Shl(tarsi_fx::Mult16x32Q15(tf_estimate - 721, target), 1);
  if (has_surround_mask && !lfe) {
    const int32_t surround_target =
        target + (tarsi_fx::Mult16x16(surround_masking, coded_bins << 3) >> 10);
    target = Imax(target / 4, surround_target);
  }
  {
    const int bins = edges[nb_bands - 2] << LM;
    int32_t floor_depth = tarsi_fx::Mult16x16(C * bins << 3, max_depth) >> 10;
    floor_depth = Imax(floor_depth, target >> 2);
    target = Imin(target, floor_depth);
  }
  // A constrained rate cannot stay high for long.
  if ((!has_surround_mask || lfe) && constrained_vbr)
    target = base_target + tarsi_fx::Mult16x32Q15(21955, target - base_target);
  if (!has_surround_mask && tf_estimate < 3277) {
    const int16_t amount = static_cast<int16_t>(
        tarsi_fx::Mult16x16Q15(3329, Imax(0, Imin(32000, 96000 - bitrate))));
    const int16_t factor =
        static_cast<int16_t>(tarsi_fx::Mult16x16(temporal_vbr, amount) >> 10);
    target += tarsi_fx::Mult16x32Q15(factor, target);
  }
  // At most twice the base rate.
  return Imin(2 * base_target, target);
}

}  // namespace celt_encoder

int celt_encoder_state_size(int channels) {
  const OpusMdcCustomMode* mode = celt_encoder::Mode();
  return static_cast<int>(sizeof(CeltEncoder)) +
         4 * (channels * mode->overlap - 1) +
         4 * CELT_COMB_MAX_PERIOD * channels + 8 * mode->band_count * channels;
}

int celt_encoder_setup(CeltEncoder* st,
                       int32_t sampling_rate,
                       int channels,
                       int arch) {
  const OpusMdcCustomMode* mode = celt_encoder::Mode();
  if (static_cast<unsigned>(channels) > 2)
    return -1;
  if (st == nullptr || mode == nullptr)
    return -7;
  memset(static_cast<void*>(st), 0,
         static_cast<size_t>(celt_encoder_state_size(channels)));
  st->mode = mode;
  st->channels = st->stream_channels = channels;
  st->upsample = 1;
  st->start = 0;
  st->end = mode->effective_band_count;
  st->signalling = 1;
  st->vbr_constrained = 1;
  st->arch = arch;
  st->bitrate = -1;
  st->vbr_enabled = 0;
  st->intra_forced = 0;
  st->input_clipping = 1;
  st->complexity = 5;
  st->input_lsb_depth = 24;
  celt_encoder_control(st, 4028);
  st->upsample = upsampling_factor(sampling_rate);
  st->sample_rate = sampling_rate;
  return 0;
}

int celt_encoder_control(CeltEncoder* st, int request, ...) {
  va_list ap;
  va_start(ap, request);
  int ret = 0;
  const int nb = st->mode->band_count;
  switch (request) {
    case 4002: {
      int32_t value = va_arg(ap, int32_t);
      if (value <= 500 && value != -1) {
        ret = -1;
        break;
      }
      if (value > 260000 * st->channels)
        value = 260000 * st->channels;
      st->bitrate = value;
      break;
    }
    case 4006:
      st->vbr_enabled = va_arg(ap, int32_t);
      break;
    case 4010: {
      const int32_t value = va_arg(ap, int32_t);
      if (static_cast<uint32_t>(value) > 10)
        ret = -1;
      else
        st->complexity = value;
      break;
    }
    case 4014: {
      const int32_t value = va_arg(ap, int32_t);
      if (static_cast<uint32_t>(value) > 100)
        ret = -1;
      else
        st->packet_loss_percent = value;
      break;
    }
    case 4020:
      st->vbr_constrained = va_arg(ap, int32_t);
      break;
    case 4028: {
      char* from = reinterpret_cast<char*>(&st->final_range);
      const size_t cleared =
          static_cast<size_t>(celt_encoder_state_size(st->channels)) -
          static_cast<size_t>(from - reinterpret_cast<char*>(st));
      memset(from, 0, cleared);
      int16_t* prev = celt_encoder::prev_band_log_energy(st);
      int16_t* prev2 = celt_encoder::prev2_band_log_energy(st);
      for (int i = 0; i < st->channels * nb; i++)
        prev[i] = prev2[i] = -28672;
      st->vbr_offset = 0;
      st->delayed_intra = 1;
      st->spread_choice = CELT_SPREAD_NORMAL;
      st->tonality_average = 256;
      st->high_band_average = 0;
      st->tapset_choice = 0;
      break;
    }
    case 4031: {
      uint32_t* out = va_arg(ap, uint32_t*);
      if (out == nullptr)
        ret = -1;
      else
        *out = st->final_range;
      break;
    }
    case 4036: {
      const int32_t value = va_arg(ap, int32_t);
      if (value < 8 || value > 24)
        ret = -1;
      else
        st->input_lsb_depth = value;
      break;
    }
    case 4037: {
      int32_t* out = va_arg(ap, int32_t*);
      if (out == nullptr)
        ret = -1;
      else
        *out = st->input_lsb_depth;
      break;
    }
    case 4046: {
      const int32_t value = va_arg(ap, int32_t);
      if (static_cast<uint32_t>(value) > 1)
        ret = -1;
      else
        st->phase_inversion_disabled = value;
      break;
    }
    case 4047: {
      int32_t* out = va_arg(ap, int32_t*);
      if (out == nullptr)
        ret = -1;
      else
        *out = st->phase_inversion_disabled;
      break;
    }
    case 10002: {
      const int32_t value = va_arg(ap, int32_t);
      if (static_cast<uint32_t>(value) > 2) {
        ret = -1;
        break;
      }
      st->prefilter_disabled = value <= 1;
      st->intra_forced = value == 0;
      break;
    }
    case 10008: {
      const int32_t value = va_arg(ap, int32_t);
      if (value < 1 || value > 2)
        ret = -1;
      else
        st->stream_channels = value;
      break;
    }
    case 10010: {
      const int32_t value = va_arg(ap, int32_t);
      if (value < 0 || value >= nb)
        ret = -1;
      else
        st->start = value;
      break;
    }
    case 10012: {
      const int32_t value = va_arg(ap, int32_t);
      if (value < 1 || value > nb)
        ret = -1;
      else
        st->end = value;
      break;
    }
    case 10015: {
      const OpusMdcCustomMode** out = va_arg(ap, const OpusMdcCustomMode**);
      if (out == nullptr)
        ret = -1;
      else
        *out = st->mode;
      break;
    }
    case 10016:
      st->signalling = va_arg(ap, int32_t);
      break;
    case 10022: {
      const uint8_t* info = va_arg(ap, const uint8_t*);
      if (info != nullptr)
        memcpy(st->analysis_info, info, sizeof(st->analysis_info));
      break;
    }
    case 10024:
      st->lfe_mode = va_arg(ap, int32_t);
      break;
    case 10026:
      st->surround_energy_mask = va_arg(ap, const int16_t*);
      break;
    case 10028: {
      const SilkLayerInfo* info = va_arg(ap, const SilkLayerInfo*);
      if (info != nullptr) {
        st->silk_signal_type = info->signal_type;
        st->silk_offset = info->offset;
        st->lbrr_flag = info->lbrr_flag;
      }
      break;
    }
    case 10032:
    case 10034: {
      const int32_t value = va_arg(ap, int32_t);
      if (static_cast<uint32_t>(value) >= CELT_FEC_SLOTS)
        ret = -1;
      else if (request == 10032)
        st->fec_write_slot = value;
      else
        st->fec_read_slot = value;
      break;
    }
    case 10036: {
      int32_t* out = va_arg(ap, int32_t*);
      if (out == nullptr)
        ret = -1;
      else
        *out = st->fec_length[st->fec_read_slot];
      break;
    }
    case 10038: {
      const uint8_t** out = va_arg(ap, const uint8_t**);
      if (out == nullptr)
        ret = -1;
      else
        *out = st->fec_payload[st->fec_read_slot];
      break;
    }
    case 10040:
      st->skip_next_frame = 1;
      break;
    case 10042:
      st->total_bitrate = va_arg(ap, int32_t);
      break;
    case 10044: {
      const uint8_t** out = va_arg(ap, const uint8_t**);
      if (out == nullptr)
        ret = -1;
      else
        *out = &st->celt_bwe_data;
      break;
    }
    case 10046:
    case 10050: {
      const int32_t value = va_arg(ap, int32_t);
      if (static_cast<uint32_t>(value) > 1)
        ret = -1;
      else if (request == 10046)
        st->sub_bwe_flag = value;
      else
        st->enable_mdc = value;
      break;
    }
    default:
      ret = -5;
      break;
  }
  va_end(ap);
  return ret;
}

int detect_transient(const int32_t* in,
                     int len,
                     int C,
                     int16_t* tf_estimate,
                     int* tf_chan,
                     int allow_weak_transients,
                     int* weak_transient) {
  // About 6 * 64 / x, trained to minimise the average error.
  static const uint8_t kInvTable[128] = {
      255, 255, 156, 110, 86, 70, 59, 51, 45, 40, 37, 33, 31, 28, 26, 25,
      23,  22,  21,  20,  19, 18, 17, 16, 16, 15, 15, 14, 13, 13, 12, 12,
      12,  12,  11,  11,  11, 10, 10, 10, 9,  9,  9,  9,  9,  9,  8,  8,
      8,   8,   8,   7,   7,  7,  7,  7,  7,  6,  6,  6,  6,  6,  6,  6,
      6,   6,   6,   6,   6,  6,  6,  6,  6,  5,  5,  5,  5,  5,  5,  5,
      5,   5,   5,   5,   5,  5,  5,  5,  5,  5,  5,  4,  4,  4,  4,  4,
      4,   4,   4,   4,   4,  4,  4,  4,  4,  4,  4,  4,  4,  4,  4,  3,
      3,   3,   3,   3,   3,  3,  3,  3,  3,  3,  3,  3,  3,  3,  3,  2};
  int16_t tmp[1080];
  int32_t mask_metric = 0;
  *weak_transient = 0;
  // Forward masking of 6.7 dB/ms, or 3.3 dB/ms where weak transients are
  // allowed (low-rate hybrid frames).
  const int forward_shift = allow_weak_transients ? 5 : 4;
  const int len2 = len / 2;
  for (int c = 0; c < C; c++) {
    int32_t mem0 = 0;
    int32_t mem1 = 0;
    // High-pass (1 - 2z^-1 + z^-2) / (1 - z^-1 + z^-2 / 2).
    for (int i = 0; i < len; i++) {
      const int32_t x = in[i + c * len] >> 12;
      const int32_t y = mem0 + x;
      mem0 = mem1 + y - 2 * x;
      mem1 = x - (y >> 1);
      int32_t r = celt_pshr32(y, 2);
      if (r > 32767)
        r = 32767;
      if (r < -32768)
        r = -32768;
      tmp[i] = static_cast<int16_t>(r);
    }
    // The first samples lack filter memory.
    memset(tmp, 0, 12 * sizeof(tmp[0]));
    {
      int32_t maxabs = 1;
      for (int i = 0; i < len; i++) {
        const int32_t v = tmp[i] < 0 ? -tmp[i] : tmp[i];
        if (v > maxabs)
          maxabs = v;
      }
      const int shift = 14 - celt_ilog2(maxabs);
      if (shift != 0) {
        for (int i = 0; i < len; i++)
          tmp[i] = static_cast<int16_t>(tarsi_fx::Shl(tmp[i], shift));
      }
    }
    int32_t mean = 0;
    mem0 = 0;
    // Forward pass (pairs of samples): post-echo threshold.
    for (int i = 0; i < len2; i++) {
      const int16_t x2 = static_cast<int16_t>(
          celt_pshr32(tarsi_fx::Mult16x16(tmp[2 * i], tmp[2 * i]) +
                          tarsi_fx::Mult16x16(tmp[2 * i + 1], tmp[2 * i + 1]),
                      16));
      mean += x2;
      tmp[i] =
          static_cast<int16_t>(mem0 + celt_pshr32(x2 - mem0, forward_shift));
      mem0 = tmp[i];
    }
    mem0 = 0;
    int16_t max_e = 0;
    // Backward pass: pre-echo threshold (13.9 dB/ms).
    for (int i = len2 - 1; i >= 0; i--) {
      tmp[i] = static_cast<int16_t>(mem0 + celt_pshr32(tmp[i] - mem0, 3));
      mem0 = tmp[i];
      if (mem0 > max_e)
        max_e = static_cast<int16_t>(mem0);
    }
    // Frame energy: geometric mean of the energy and half the maximum.
    mean = tarsi_fx::Mult16x16(sqrt32(mean),
                               sqrt32(tarsi_fx::Mult16x16(max_e, len2 >> 1)));
    const int32_t norm = tarsi_fx::Shl(len2, 6 + 14) / (1 + (mean >> 1));
    int32_t unmask = 0;
    for (int i = 12; i < len2 - 5; i += 4) {
      int32_t id = tarsi_fx::Mult16x32Q15(tmp[i] + 1, norm);
      id = id < 0 ? 0 : (id > 127 ? 127 : id);
      unmask += kInvTable[id];
    }
    unmask = 64 * unmask * 4 / (6 * (len2 - 17));
    if (unmask > mask_metric) {
      *tf_chan = c;
      mask_metric = unmask;
    }
  }
  int is_transient = mask_metric > 200;
  if (allow_weak_transients && is_transient && mask_metric < 600) {
    is_transient = 0;
    *weak_transient = 1;
  }
  int32_t tf_max = sqrt32(27 * mask_metric) - 42;
  if (tf_max < 0)
    tf_max = 0;
  const int32_t arg =
      tarsi_fx::Shl(tarsi_fx::Mult16x16(113, tf_max < 163 ? tf_max : 163), 14) -
      37312528;
  *tf_estimate = static_cast<int16_t>(sqrt32(arg > 0 ? arg : 0));
  return is_transient;
}

int16_t choose_band_boosts(const int16_t* band_log_e,
                           const int16_t* band_log_e2,
                           int nb_bands,
                           int start,
                           int end,
                           int C,
                           int* offsets,
                           int lsb_depth,
                           const int16_t* log_n,
                           int is_transient,
                           int vbr,
                           int constrained_vbr,
                           const int16_t* band_edges,
                           int LM,
                           int effective_octets,
                           int32_t* total_boost_out,
                           int lfe,
                           const int16_t* surround_boosts,
                           int* importance,
                           int* spread_weight) {
  using celt_encoder::Imax;
  using celt_encoder::Imin;
  int32_t total_boost = 0;
  int16_t follower[2 * 21];
  int16_t noise_floor[21];
  for (int i = 0; i < nb_bands; i++)
    offsets[i] = 0;
  int16_t max_depth = -32666;
  // The noise floor follows the band means, the input depth, the band
  // widths and the pre-emphasis (roughly the square of the band index).
  for (int i = 0; i < end; i++) {
    noise_floor[i] =
        static_cast<int16_t>(64 * log_n[i] + 512 + (9 - lsb_depth) * 1024 -
                             energy_means[i] * 64 + 6 * (i + 5) * (i + 5));
  }
  for (int c = 0; c < C; c++) {
    for (int i = 0; i < end; i++) {
      const int16_t d =
          static_cast<int16_t>(band_log_e[c * nb_bands + i] - noise_floor[i]);
      if (d > max_depth)
        max_depth = d;
    }
  }
  {
    // A simple masking model keeps fully masked bands out of the spreading
    // decision.
    int16_t mask[21];
    int16_t sig[21];
    for (int i = 0; i < end; i++)
      mask[i] = static_cast<int16_t>(band_log_e[i] - noise_floor[i]);
    if (C == 2) {
      for (int i = 0; i < end; i++) {
        mask[i] = static_cast<int16_t>(
            Imax(mask[i], band_log_e[nb_bands + i] - noise_floor[i]));
      }
    }
    memcpy(sig, mask, sizeof(int16_t) * end);
    for (int i = 1; i < end; i++)
      mask[i] = static_cast<int16_t>(Imax(mask[i], mask[i - 1] - 2048));
    for (int i = end - 2; i >= 0; i--)
      mask[i] = static_cast<int16_t>(Imax(mask[i], mask[i + 1] - 3072));
    for (int i = 0; i < end; i++) {
      // Signal-to-mask ratio; the mask is never more than 72 dB below the
      // peak nor below the noise floor.
      const int16_t smr = static_cast<int16_t>(
          sig[i] - Imax(Imax(0, max_depth - 12288), mask[i]));
      const int shift = -celt_pshr32(Imax(-5120, Imin(0, smr)), 10);
      spread_weight[i] = 32 >> shift;
    }
  }
  if (effective_octets > 50 && LM >= 1 && !lfe) {
    int last = 0;
    for (int c = 0; c < C; c++) {
      const int16_t* e2 = band_log_e2 + c * nb_bands;
      int16_t* f = follower + c * nb_bands;
      f[0] = e2[0];
      for (int i = 1; i < end; i++) {
        // Only bands up to the last one at least 3 dB above its neighbour
        // are followed, which keeps band-limited signals in check.
        if (e2[i] > e2[i - 1] + 512)
          last = i;
        f[i] = static_cast<int16_t>(Imin(f[i - 1] + 1536, e2[i]));
      }
      for (int i = last - 1; i >= 0; i--)
        f[i] = static_cast<int16_t>(Imin(f[i], Imin(f[i + 1] + 2048, e2[i])));
      // Median filters keep single peaks from triggering boosts.
      const int offset = 1024;
      for (int i = 2; i < end - 2; i++)
        f[i] = static_cast<int16_t>(
            Imax(f[i], celt_encoder::MedianOf5(e2 + i - 2) - offset));
      int tmp = celt_encoder::MedianOf3(e2) - offset;
      f[0] = static_cast<int16_t>(Imax(f[0], tmp));
      f[1] = static_cast<int16_t>(Imax(f[1], tmp));
      tmp = celt_encoder::MedianOf3(e2 + end - 3) - offset;
      f[end - 2] = static_cast<int16_t>(Imax(f[end - 2], tmp));
      f[end - 1] = static_cast<int16_t>(Imax(f[end - 1], tmp));
      for (int i = 0; i < end; i++)
        f[i] = static_cast<int16_t>(Imax(f[i], noise_floor[i]));
    }
    if (C == 2) {
      for (int i = start; i < end; i++) {
        // 24 dB of cross-talk between the channels.
        follower[nb_bands + i] = static_cast<int16_t>(
            Imax(follower[nb_bands + i], follower[i] - 4096));
        follower[i] = static_cast<int16_t>(
            Imax(follower[i], follower[nb_bands + i] - 4096));
        follower[i] = static_cast<int16_t>(
            (Imax(0, band_log_e[i] - follower[i]) +
             Imax(0, band_log_e[nb_bands + i] - follower[nb_bands + i])) >>
            1);
      }
    } else {
      for (int i = start; i < end; i++)
        follower[i] =
            static_cast<int16_t>(Imax(0, band_log_e[i] - follower[i]));
    }
    if (surround_boosts != nullptr) {
      for (int i = start; i < end; i++)
        follower[i] =
            static_cast<int16_t>(Imax(follower[i], surround_boosts[i]));
    }
    for (int i = start; i < end; i++) {
      importance[i] = celt_pshr32(
          13 * celt_exp2(static_cast<int16_t>(Imin(follower[i], 4096))), 16);
    }
    // Non-transient frames at a constant or constrained rate get half the
    // boost.
    if ((!vbr || constrained_vbr) && !is_transient) {
      for (int i = start; i < end; i++)
        follower[i] = static_cast<int16_t>(follower[i] >> 1);
    }
    for (int i = start; i < end; i++) {
      if (i < 8)
        follower[i] = static_cast<int16_t>(follower[i] * 2);
      if (i >= 12)
        follower[i] = static_cast<int16_t>(follower[i] >> 1);
    }
    for (int i = start; i < end; i++) {
      follower[i] = static_cast<int16_t>(Imin(follower[i], 4096));
      const int width = C * (band_edges[i + 1] - band_edges[i]) << LM;
      int boost;
      int boost_bits;
      if (width < 6) {
        boost = follower[i] >> 10;
        boost_bits = boost * width << 3;
      } else if (width > 48) {
        boost = (follower[i] * 8) >> 10;
        boost_bits = (boost * width << 3) / 8;
      } else {
        boost = (follower[i] * width / 6) >> 10;
        boost_bits = boost * 6 << 3;
      }
      // At a constant rate, and for non-transient frames at a constrained
      // rate, boosts take at most two thirds of the frame.
      if ((!vbr || (constrained_vbr && !is_transient)) &&
          (total_boost + boost_bits) >> 3 >> 3 > 2 * effective_octets / 3) {
        const int32_t cap = (2 * effective_octets / 3) << 3 << 3;
        offsets[i] = cap - total_boost;
        total_boost = cap;
        break;
      }
      offsets[i] = boost;
      total_boost += boost_bits;
    }
  } else {
    for (int i = start; i < end; i++)
      importance[i] = 13;
  }
  *total_boost_out = total_boost;
  return max_depth;
}

int choose_tf_changes(const OpusMdcCustomMode* mode,
                      int len,
                      int is_transient,
                      int* tf_res,
                      int lambda,
                      const int16_t* X,
                      int N0,
                      int LM,
                      int16_t tf_estimate,
                      int tf_chan,
                      const int* importance) {
  using celt_encoder::Imax;
  using celt_encoder::Imin;
  using celt_encoder::kTfSelectTable;
  const int16_t* edges = mode->band_edges;
  int metric[21];
  int path0[21];
  int path1[21];
  int16_t tmp[176];
  int16_t tmp1[176];
  // Below half a transient's strength the finer frequency resolution is
  // preferred.
  const int16_t bias = static_cast<int16_t>(
      tarsi_fx::Mult16x16(1311, Imax(-4096, 8192 - tf_estimate)) >> 14);
  for (int i = 0; i < len; i++) {
    const int N = (edges[i + 1] - edges[i]) << LM;
    // A band one line wide cannot be split below LM = -1.
    const int narrow = edges[i + 1] - edges[i] == 1;
    memcpy(tmp, X + tf_chan * N0 + (edges[i] << LM), sizeof(int16_t) * N);
    int32_t l1 = celt_encoder::L1Metric(tmp, N, is_transient ? LM : 0, bias);
    int32_t best_l1 = l1;
    int best_level = 0;
    if (is_transient && !narrow) {
      memcpy(tmp1, tmp, sizeof(int16_t) * N);
      haar_butterfly(tmp1, N >> LM, 1 << LM);
      l1 = celt_encoder::L1Metric(tmp1, N, LM + 1, bias);
      if (l1 < best_l1) {
        best_l1 = l1;
        best_level = -1;
      }
    }
    for (int k = 0; k < LM + !(is_transient || narrow); k++) {
      const int B = is_transient ? LM - k - 1 : k + 1;
      haar_butterfly(tmp, N >> k, 1 << k);
      l1 = celt_encoder::L1Metric(tmp, N, B, bias);
      if (l1 < best_l1) {
        best_l1 = l1;
        best_level = k + 1;
      }
    }
    // The metric is in halves so that narrow bands can sit half way.
    metric[i] = is_transient ? 2 * best_level : -2 * best_level;
    if (narrow && (metric[i] == 0 || metric[i] == -2 * LM))
      metric[i] -= 1;
  }
  const int8_t* table = kTfSelectTable[LM] + 4 * is_transient;
  auto cost_of = [&](int i, int sel, int bit) {
    const int d = metric[i] - 2 * table[2 * sel + bit];
    return importance[i] * (d < 0 ? -d : d);
  };
  int selcost[2];
  for (int sel = 0; sel < 2; sel++) {
    int cost0 = cost_of(0, sel, 0);
    int cost1 = cost_of(0, sel, 1) + (is_transient ? 0 : lambda);
    for (int i = 1; i < len; i++) {
      const int curr0 = Imin(cost0, cost1 + lambda);
      const int curr1 = Imin(cost0 + lambda, cost1);
      cost0 = curr0 + cost_of(i, sel, 0);
      cost1 = curr1 + cost_of(i, sel, 1);
    }
    selcost[sel] = Imin(cost0, cost1);
  }
  // Only transients may use the second selection.
  const int tf_select = selcost[1] < selcost[0] && is_transient ? 1 : 0;
  int cost0 = cost_of(0, tf_select, 0);
  int cost1 = cost_of(0, tf_select, 1) + (is_transient ? 0 : lambda);
  // Viterbi forward pass.
  for (int i = 1; i < len; i++) {
    int curr0;
    int curr1;
    int from0 = cost0;
    int from1 = cost1 + lambda;
    if (from0 < from1) {
      curr0 = from0;
      path0[i] = 0;
    } else {
      curr0 = from1;
      path0[i] = 1;
    }
    from0 = cost0 + lambda;
    from1 = cost1;
    if (from0 < from1) {
      curr1 = from0;
      path1[i] = 0;
    } else {
      curr1 = from1;
      path1[i] = 1;
    }
    cost0 = curr0 + cost_of(i, tf_select, 0);
    cost1 = curr1 + cost_of(i, tf_select, 1);
  }
  tf_res[len - 1] = cost0 < cost1 ? 0 : 1;
  // Backward pass.
  for (int i = len - 2; i >= 0; i--)
    tf_res[i] = tf_res[i + 1] == 1 ? path1[i + 1] : path0[i + 1];
  return tf_select;
}

int apply_pitch_prefilter(CeltEncoder* st,
                          int32_t* in,
                          int32_t* prefilter_mem,
                          int CC,
                          int N,
                          int prefilter_tapset,
                          int* pitch,
                          int16_t* gain,
                          int* qgain,
                          int enabled,
                          int nb_available_octets) {
  using celt_encoder::kCombMinPeriod;
  const OpusMdcCustomMode* mode = st->mode;
  const int overlap = mode->overlap;
  const int kMax = CELT_COMB_MAX_PERIOD;
  int32_t pre_buf[2 * (CELT_COMB_MAX_PERIOD + 960)];
  int32_t* pre[2] = {pre_buf, pre_buf + (N + kMax)};
  for (int c = 0; c < CC; c++) {
    memcpy(pre[c], prefilter_mem + c * kMax, kMax * sizeof(int32_t));
    memcpy(pre[c] + kMax, in + c * (N + overlap) + overlap,
           N * sizeof(int32_t));
  }
  int pitch_index;
  int16_t gain1;
  if (enabled) {
    int16_t pitch_buf[(CELT_COMB_MAX_PERIOD + 960) >> 1];
    pitch_decimate(pre, pitch_buf, kMax + N, CC, st->arch);
    // The last 1.5 octaves of the range give too many false positives from
    // short-term correlation.
    pitch_coarse_search(pitch_buf + (kMax >> 1), pitch_buf, N,
                        kMax - 3 * kCombMinPeriod, &pitch_index, st->arch);
    pitch_index = kMax - pitch_index;
    gain1 = pitch_octave_check(pitch_buf, kMax, kCombMinPeriod, N, &pitch_index,
                               st->prefilter_period, st->prefilter_gain_q15,
                               st->arch);
    if (pitch_index > kMax - 2)
      pitch_index = kMax - 2;
    gain1 = static_cast<int16_t>(tarsi_fx::Mult16x16Q15(22938, gain1));
    if (st->packet_loss_percent > 2)
      gain1 = static_cast<int16_t>(gain1 >> 1);
    if (st->packet_loss_percent > 4)
      gain1 = static_cast<int16_t>(gain1 >> 1);
    if (st->packet_loss_percent > 8)
      gain1 = 0;
  } else {
    gain1 = 0;
    pitch_index = kCombMinPeriod;
  }
  // Gain threshold, adjusted for rate and continuity, never below 0.2.
  int32_t pf_threshold = 6554;
  int diff = pitch_index - st->prefilter_period;
  if (diff < 0)
    diff = -diff;
  if (diff * 10 > pitch_index)
    pf_threshold += 6554;
  if (nb_available_octets < 25)
    pf_threshold += 3277;
  if (nb_available_octets < 35)
    pf_threshold += 3277;
  if (st->prefilter_gain_q15 > 13107)
    pf_threshold -= 3277;
  if (st->prefilter_gain_q15 > 18022)
    pf_threshold -= 3277;
  if (pf_threshold < 6554)
    pf_threshold = 6554;
  int pf_on;
  int qg;
  if (gain1 < pf_threshold) {
    gain1 = 0;
    pf_on = 0;
    qg = 0;
  } else {
    int gdiff = gain1 - st->prefilter_gain_q15;
    if (gdiff < 0)
      gdiff = -gdiff;
    if (gdiff < 3277)
      gain1 = st->prefilter_gain_q15;
    qg = ((gain1 + 1536) >> 10) / 3 - 1;
    qg = celt_encoder::Imax(0, celt_encoder::Imin(7, qg));
    gain1 = static_cast<int16_t>(3072 * (qg + 1));
    pf_on = 1;
  }
  for (int c = 0; c < CC; c++) {
    const int offset = mode->short_mdct_size - overlap;
    st->prefilter_period =
        celt_encoder::Imax(st->prefilter_period, kCombMinPeriod);
    memcpy(in + c * (N + overlap), st->input_overlap + c * overlap,
           overlap * sizeof(int32_t));
    if (offset) {
      pitch_comb_filter(in + c * (N + overlap) + overlap, pre[c] + kMax,
                        st->prefilter_period, st->prefilter_period, offset,
                        static_cast<int16_t>(-st->prefilter_gain_q15),
                        static_cast<int16_t>(-st->prefilter_gain_q15),
                        st->prefilter_tapset, st->prefilter_tapset, nullptr, 0,
                        st->arch);
    }
    pitch_comb_filter(in + c * (N + overlap) + overlap + offset,
                      pre[c] + kMax + offset, st->prefilter_period, pitch_index,
                      N - offset, static_cast<int16_t>(-st->prefilter_gain_q15),
                      static_cast<int16_t>(-gain1), st->prefilter_tapset,
                      prefilter_tapset, mode->window, overlap, st->arch);
    memcpy(st->input_overlap + c * overlap, in + c * (N + overlap) + N,
           overlap * sizeof(int32_t));
    if (N > kMax) {
      memcpy(prefilter_mem + c * kMax, pre[c] + N, kMax * sizeof(int32_t));
    } else {
      memmove(prefilter_mem + c * kMax, prefilter_mem + c * kMax + N,
              (kMax - N) * sizeof(int32_t));
      memcpy(prefilter_mem + c * kMax + kMax - N, pre[c] + kMax,
             N * sizeof(int32_t));
    }
  }
  *gain = gain1;
  *pitch = pitch_index;
  *qgain = qg;
  return pf_on;
}

int celt_encode_frame(CeltEncoder* st,
                      const int16_t* pcm,
                      int frame_size,
                      uint8_t* compressed,
                      int nb_compressed_octets,
                      RangeEncoder* enc) {
  using celt_encoder::Imax;
  using celt_encoder::Imin;
  using celt_encoder::kBitres;
  const OpusMdcCustomMode* mode = st->mode;
  const int nb = mode->band_count;
  const int overlap = mode->overlap;
  const int16_t* edges = mode->band_edges;
  const int CC = st->channels;
  const int C = st->stream_channels;
  const int start = st->start;
  const int end = st->end;
  const int hybrid = start != 0;
  if (pcm == nullptr || nb_compressed_octets < 2)
    return -1;
  const int N = frame_size * st->upsample;
  int LM;
  for (LM = 0; LM <= mode->max_lm; LM++) {
    if (mode->short_mdct_size << LM == N)
      break;
  }
  if (LM > mode->max_lm)
    return -1;
  const int M = 1 << LM;
  int32_t tell;
  int32_t tell0_frac;
  int nb_filled_octets;
  if (enc == nullptr) {
    tell0_frac = tell = 1;
    nb_filled_octets = 0;
  } else {
    tell0_frac = static_cast<int32_t>(range_tell_frac(enc));
    tell = range_tell(enc);
    nb_filled_octets = (tell + 4) >> 3;
  }
  TARSI_CHECK(st->signalling == 0, "st->signalling==0");
  nb_compressed_octets = Imin(nb_compressed_octets, 1275);
  int nb_available_octets = nb_compressed_octets - nb_filled_octets;
  int32_t effective_octets;
  // The rate: with VBR a target in eighth bits per frame; without it the
  // frame is cut to the bit rate when one is set.
  int32_t vbr_rate;
  if (st->vbr_enabled && st->bitrate != -1) {
    const int32_t den = mode->sample_rate >> kBitres;
    vbr_rate = (st->bitrate * N + (den >> 1)) / den;
    effective_octets = vbr_rate >> (3 + kBitres);
  } else {
    vbr_rate = 0;
    int32_t tmp = st->bitrate * N;
    if (tell > 1)
      tmp += tell;
    if (st->bitrate != -1) {
      nb_compressed_octets =
          Imax(2, Imin(nb_compressed_octets,
                       (tmp + 4 * mode->sample_rate) / (8 * mode->sample_rate) -
                           (st->signalling != 0)));
    }
    effective_octets = nb_compressed_octets - nb_filled_octets;
  }
  int32_t equiv_rate =
      (static_cast<int32_t>(nb_compressed_octets) * 8 * 50 << LM >> 3) -
      (40 * C + 20) * ((400 >> LM) - 50);
  if (st->bitrate != -1)
    equiv_rate =
        Imin(equiv_rate, st->bitrate - (40 * C + 20) * ((400 >> LM) - 50));
  RangeEncoder local_enc;
  if (enc == nullptr) {
    range_enc_init(&local_enc, compressed,
                   static_cast<uint32_t>(nb_compressed_octets));
    enc = &local_enc;
  }
  // The mirror description, written beside the frame into its own coder.
  uint8_t mirror_buffer[1275];
  RangeEncoder mirror_enc;
  RangeEncoder* mirror = nullptr;
  if (st->lbrr_flag) {
    range_enc_init(&mirror_enc, mirror_buffer,
                   static_cast<uint32_t>(nb_compressed_octets));
    mirror = &mirror_enc;
  }
  // The bandwidth-extension side octet gets its own one-octet coder.
  uint8_t bwe_octet = 0;
  RangeEncoder bwe_side_encoder;
  range_enc_init(&bwe_side_encoder, &bwe_octet, 1);

  if (vbr_rate > 0 && st->vbr_constrained) {
    // The largest frame the reservoir allows, decided up front so that the
    // budget checks below see it; at least two octets in an empty coder.
    const int32_t vbr_bound = vbr_rate;
    const int32_t max_allowed =
        Imin(Imax(tell == 1 ? 2 : 0,
                  (vbr_rate + vbr_bound - st->vbr_reservoir) >> (kBitres + 3)),
             nb_available_octets);
    if (max_allowed < nb_available_octets) {
      nb_compressed_octets = nb_filled_octets + max_allowed;
      nb_available_octets = max_allowed;
      range_enc_shrink(enc, static_cast<uint32_t>(nb_compressed_octets));
    }
  }
  int32_t total_bits = nb_compressed_octets * 8;
  const int eff_end = Imin(end, mode->effective_band_count);

  int32_t in[2 * (960 + 120)];
  int32_t sample_max =
      Imax(st->overlap_peak,
           celt_encoder::MaxAbs16(pcm, C * (N - overlap) / st->upsample));
  st->overlap_peak = celt_encoder::MaxAbs16(
      pcm + C * (N - overlap) / st->upsample, C * overlap / st->upsample);
  sample_max = Imax(sample_max, st->overlap_peak);
  int silence = sample_max == 0;
  if (tell == 1)
    range_enc_bit_logp(enc, silence, 15);
  else
    silence = 0;
  if (silence) {
    // With VBR a silent frame needs no more than the minimum.
    if (vbr_rate > 0) {
      effective_octets = nb_compressed_octets =
          Imin(nb_compressed_octets, nb_filled_octets + 2);
      total_bits = nb_compressed_octets * 8;
      nb_available_octets = 2;
      range_enc_shrink(enc, static_cast<uint32_t>(nb_compressed_octets));
    }
    // Count the rest of the frame as written (the buffer is zero anyway).
    tell = nb_compressed_octets * 8;
    enc->total_bits += tell - range_tell(enc);
  }
  for (int c = 0; c < CC; c++) {
    apply_preemphasis(pcm + c, in + c * (N + overlap) + overlap, N, CC,
                      st->upsample, mode->preemphasis, &st->preemph_memory[c],
                      0);
  }
  // A frame that is only to be absorbed stops here.
  if (st->skip_next_frame) {
    st->skip_next_frame = 0;
    return 0;
  }

  int16_t* old_band_e = celt_encoder::band_log_energy(st);
  int16_t* old_log_e = celt_encoder::prev_band_log_energy(st);
  int16_t* old_log_e2 = celt_encoder::prev2_band_log_energy(st);
  int16_t* energy_error = celt_encoder::energy_error(st);

  // Pitch pre-filter.
  const int enabled = ((st->lfe_mode && nb_available_octets > 3) ||
                       nb_available_octets > 12 * C) &&
                      !hybrid && !silence && !st->prefilter_disabled &&
                      st->complexity >= 5;
  const int prefilter_tapset = st->tapset_choice;
  int pitch_index = celt_encoder::kCombMinPeriod;
  int16_t gain1 = 0;
  int qg = 0;
  const int pf_on = apply_pitch_prefilter(
      st, in, celt_encoder::prefilter_memory(st), CC, N, prefilter_tapset,
      &pitch_index, &gain1, &qg, enabled, nb_available_octets);
  if (pf_on) {
    range_enc_bit_logp(enc, 1, 1);
    pitch_index += 1;
    const int octave = celt_ilog2(pitch_index) - 4;
    range_enc_uint(enc, static_cast<uint32_t>(octave), 6);
    range_enc_bits(enc, static_cast<uint32_t>(pitch_index - (16 << octave)),
                   static_cast<unsigned>(4 + octave));
    pitch_index -= 1;
    range_enc_bits(enc, static_cast<uint32_t>(qg), 3);
    range_enc_icdf(enc, prefilter_tapset, celt_encoder::kTapsetIcdf, 2);
  } else if (!hybrid && tell + 16 <= total_bits) {
    range_enc_bit_logp(enc, 0, 1);
  }

  // Transient analysis.
  int is_transient = 0;
  int short_blocks = 0;
  int16_t tf_estimate = 0;
  int tf_chan = 0;
  int weak_transient = 0;
  int transient_got_disabled = 0;
  if (st->complexity >= 1 && !st->lfe_mode) {
    // Low-rate hybrid frames other than vowels only see weak transients,
    // which keeps fricatives from unsettling the energies.
    const int allow_weak =
        hybrid && effective_octets < 15 && st->silk_signal_type != 2;
    is_transient = detect_transient(in, N + overlap, CC, &tf_estimate, &tf_chan,
                                    allow_weak, &weak_transient);
  }
  if (LM > 0 && range_tell(enc) + 3 <= total_bits) {
    if (is_transient)
      short_blocks = M;
  } else {
    is_transient = 0;
    transient_got_disabled = 1;
  }

  int32_t freq[2 * 960];
  int32_t band_e[2 * 21];
  int16_t band_log_e[2 * 21];
  int16_t band_log_e2[2 * 21];
  const int second_mdct = short_blocks && st->complexity >= 8;
  if (second_mdct) {
    frame_mdct_analysis(mode, 0, in, freq, C, CC, LM, st->upsample, st->arch);
    measure_band_energies(mode, freq, band_e, eff_end, C, LM, st->arch);
    amplitude_to_log_energy(mode, eff_end, end, band_e, band_log_e2, C);
    for (int i = 0; i < C * nb; i++)
      band_log_e2[i] = static_cast<int16_t>(band_log_e2[i] + (LM << 9));
  }
  frame_mdct_analysis(mode, short_blocks, in, freq, C, CC, LM, st->upsample,
                      st->arch);
  if (CC == 2 && C == 1)
    tf_chan = 0;
  measure_band_energies(mode, freq, band_e, eff_end, C, LM, st->arch);
  if (st->lfe_mode) {
    for (int i = 2; i < end; i++) {
      band_e[i] = Imin(band_e[i], tarsi_fx::Mult16x32Q15(3, band_e[0]));
      band_e[i] = Imax(band_e[i], 1);
    }
  }
  amplitude_to_log_energy(mode, eff_end, end, band_e, band_log_e, C);

  // Masking between surround channels, from the caller's energy mask.
  int16_t surround_dynalloc[21] = {0};
  int16_t surround_masking = 0;
  int16_t surround_trim = 0;
  const int16_t* energy_mask = st->surround_energy_mask;
  if (!hybrid && energy_mask != nullptr && !st->lfe_mode) {
    const int mask_end = Imax(2, st->last_coded_bands);
    int32_t mask_avg = 0;
    int32_t diff = 0;
    int count = 0;
    for (int c = 0; c < C; c++) {
      for (int i = 0; i < mask_end; i++) {
        int16_t mask = static_cast<int16_t>(
            Imax(Imin(energy_mask[nb * c + i], 256), -2048));
        if (mask > 0)
          mask = static_cast<int16_t>(mask >> 1);
        mask_avg += tarsi_fx::Mult16x16(mask, edges[i + 1] - edges[i]);
        count += edges[i + 1] - edges[i];
        diff += tarsi_fx::Mult16x16(mask, 1 + 2 * i - mask_end);
      }
    }
    TARSI_CHECK(count > 0, "count>0");
    mask_avg = mask_avg / count + 205;
    diff = diff * 6 / (C * (mask_end - 1) * (mask_end + 1) * mask_end);
    // Conservative: half the slope, limited.
    diff = Imax(Imin(diff >> 1, 32), -32);
    int midband = 0;
    while (edges[midband + 1] < edges[mask_end] / 2)
      midband++;
    int count_dynalloc = 0;
    for (int i = 0; i < mask_end; i++) {
      const int32_t lin = mask_avg + diff * (i - midband);
      int32_t unmask =
          C == 2 ? Imax(energy_mask[i], energy_mask[nb + i]) : energy_mask[i];
      unmask = Imin(unmask, 0) - lin;
      if (unmask > 256) {
        surround_dynalloc[i] = static_cast<int16_t>(unmask - 256);
        count_dynalloc++;
      }
    }
    if (count_dynalloc >= 3) {
      // Boosts in many bands mean the masking rate was too low.
      mask_avg += 256;
      if (mask_avg > 0) {
        mask_avg = 0;
        diff = 0;
        memset(surround_dynalloc, 0, sizeof(int16_t) * mask_end);
      } else {
        for (int i = 0; i < mask_end; i++)
          surround_dynalloc[i] =
              static_cast<int16_t>(Imax(0, surround_dynalloc[i] - 256));
      }
    }
    mask_avg += 205;
    surround_trim = static_cast<int16_t>(64 * diff);
    surround_masking = static_cast<int16_t>(mask_avg);
  }
  // Temporal VBR: how far this frame's level is above the running average.
  int16_t temporal_vbr = 0;
  if (!st->lfe_mode) {
    int32_t follow = -10240;
    int32_t frame_avg = 0;
    const int32_t offset = short_blocks ? (LM << 9) : 0;
    for (int i = start; i < end; i++) {
      follow = Imax(follow - 1024, band_log_e[i] - offset);
      if (C == 2)
        follow = Imax(follow, band_log_e[i + nb] - offset);
      frame_avg += follow;
    }
    // A frame without coded bands (start = end) has no level.
    frame_avg = end > start ? frame_avg / (end - start) : 0;
    temporal_vbr = static_cast<int16_t>(
        Imin(3072, Imax(-1536, frame_avg - st->spectral_average)));
    st->spectral_average = static_cast<int16_t>(
        st->spectral_average + tarsi_fx::Mult16x16Q15(655, temporal_vbr));
  }
  if (!second_mdct)
    memcpy(band_log_e2, band_log_e, sizeof(int16_t) * C * nb);

  // A last chance to catch a transient that the time-domain analysis
  // missed.
  if (LM > 0 && range_tell(enc) + 3 <= total_bits && !is_transient &&
      st->complexity >= 5 && !st->lfe_mode && !hybrid) {
    if (celt_encoder::PatchTransientDecision(band_log_e, old_band_e, nb, start,
                                             end, C)) {
      is_transient = 1;
      short_blocks = M;
      frame_mdct_analysis(mode, short_blocks, in, freq, C, CC, LM, st->upsample,
                          st->arch);
      measure_band_energies(mode, freq, band_e, eff_end, C, LM, st->arch);
      amplitude_to_log_energy(mode, eff_end, end, band_e, band_log_e, C);
      // Short blocks measure lower than long ones.
      for (int i = 0; i < C * nb; i++)
        band_log_e2[i] = static_cast<int16_t>(band_log_e2[i] + (LM << 9));
      tf_estimate = 3277;
    }
  }

  if (LM > 0 && range_tell(enc) + 3 <= total_bits) {
    range_enc_bit_logp(enc, is_transient, 3);
    if (mirror)
      range_enc_bit_logp(mirror, is_transient, 3);
  }

  // Bandwidth extension of multiple-description hybrid frames: its
  // parameters go into the side octet, never into the frame.
  int bwe_active = 0;
  st->celt_bwe_data = 0xFF;
  if (end >= 18 && hybrid && st->enable_mdc && !is_transient &&
      st->sub_bwe_flag) {
    const int16_t frame_kind = N / st->upsample == st->sample_rate / 50 ? 0 : 2;
    bwe_encode_frame(&st->bwe_state, &bwe_side_encoder, freq, 19, 0, frame_kind,
                     static_cast<int16_t>(end), 0, static_cast<int16_t>(CC),
                     static_cast<int16_t>(N), 1);
    range_enc_done(&bwe_side_encoder);
    st->celt_bwe_data = bwe_octet;
    bwe_active = 1;
  }

  int16_t X[2 * 960];
  normalise_to_unit_bands(mode, freq, X, band_e, eff_end, C, M);

  int offsets[21];
  int importance[21];
  int spread_weight[21];
  int32_t tot_boost = 0;
  const int16_t max_depth = choose_band_boosts(
      band_log_e, band_log_e2, nb, start, end, C, offsets, st->input_lsb_depth,
      mode->band_log_widths, is_transient, st->vbr_enabled, st->vbr_constrained,
      edges, LM, effective_octets, &tot_boost, st->lfe_mode, surround_dynalloc,
      importance, spread_weight);

  // Time-frequency resolution per band; hybrid frames and very low rates
  // keep it fixed.
  int tf_res[21];
  int tf_select = 0;
  if (effective_octets >= 15 * C && !hybrid && st->complexity >= 2 &&
      !st->lfe_mode) {
    const int lambda = Imax(80, 20480 / effective_octets + 2);
    tf_select = choose_tf_changes(mode, eff_end, is_transient, tf_res, lambda,
                                  X, N, LM, tf_estimate, tf_chan, importance);
    for (int i = eff_end; i < end; i++)
      tf_res[i] = tf_res[eff_end - 1];
  } else if (hybrid && weak_transient) {
    // A weak transient relies on the long window's imperfect time
    // resolution rather than risking an energy collapse.
    for (int i = 0; i < end; i++)
      tf_res[i] = 1;
  } else if (hybrid && effective_octets < 15 && st->silk_signal_type != 2) {
    // Low-rate hybrid frames use 5 ms rather than 2.5 ms resolution.
    for (int i = 0; i < end; i++)
      tf_res[i] = 0;
    tf_select = is_transient;
  } else {
    for (int i = 0; i < end; i++)
      tf_res[i] = is_transient;
  }

  int16_t error[2 * 21] = {0};
  for (int c = 0; c < C; c++) {
    for (int i = start; i < end; i++) {
      // Stable energies lean slightly towards last frame's error, keeping
      // the quantisation noise steadier.
      const int32_t d = band_log_e[i + c * nb] - old_band_e[i + c * nb];
      if ((d < 0 ? -d : d) < 2048)
        band_log_e[i + c * nb] = static_cast<int16_t>(
            band_log_e[i + c * nb] -
            tarsi_fx::Mult16x16Q15(energy_error[i + c * nb], 8192));
    }
  }
  encode_coarse_energy(
      mode, start, end, eff_end, band_log_e, old_band_e,
      static_cast<uint32_t>(total_bits), error, enc, C, LM, nb_available_octets,
      st->intra_forced, &st->delayed_intra, st->complexity >= 4,
      st->packet_loss_percent, st->lfe_mode, mirror != nullptr, mirror);
  celt_encoder::EncodeTfChanges(start, end, is_transient, tf_res, LM, tf_select,
                                enc, mirror);

  if (range_tell(enc) + 4 <= total_bits) {
    if (st->lfe_mode) {
      st->tapset_choice = 0;
      st->spread_choice = CELT_SPREAD_NORMAL;
    } else if (hybrid) {
      if (st->complexity == 0)
        st->spread_choice = CELT_SPREAD_NONE;
      else if (is_transient)
        st->spread_choice = CELT_SPREAD_NORMAL;
      else
        st->spread_choice = CELT_SPREAD_AGGRESSIVE;
    } else if (short_blocks || st->complexity < 3 ||
               nb_available_octets < 10 * C) {
      st->spread_choice =
          st->complexity == 0 ? CELT_SPREAD_NONE : CELT_SPREAD_NORMAL;
    } else {
      st->spread_choice = choose_spreading(
          mode, X, &st->tonality_average, st->spread_choice,
          &st->high_band_average, &st->tapset_choice, pf_on && !short_blocks,
          eff_end, C, M, spread_weight);
    }
    range_enc_icdf(enc, st->spread_choice, celt_encoder::kSpreadIcdf, 5);
    if (mirror)
      range_enc_icdf(mirror, st->spread_choice, celt_encoder::kSpreadIcdf, 5);
  }

  if (st->lfe_mode)
    offsets[0] = Imin(8, effective_octets / 3);
  int cap[21];
  compute_band_caps(mode, cap, LM, C);

  // Band boosts.
  int dynalloc_logp = 6;
  total_bits <<= kBitres;
  int32_t total_boost = 0;
  tell = static_cast<int32_t>(range_tell_frac(enc));
  for (int i = start; i < end; i++) {
    const int width = C * (edges[i + 1] - edges[i]) << LM;
    // Boost quantum: 6 bits, at most one bit per line and at least one
    // eighth bit per line.
    const int quanta = Imin(width << kBitres, Imax(6 << kBitres, width));
    int loop_logp = dynalloc_logp;
    int boost = 0;
    int j;
    for (j = 0; tell + (loop_logp << kBitres) < total_bits - total_boost &&
                boost < cap[i];
         j++) {
      const int flag = j < offsets[i];
      range_enc_bit_logp(enc, flag, static_cast<unsigned>(loop_logp));
      if (mirror)
        range_enc_bit_logp(mirror, flag, static_cast<unsigned>(loop_logp));
      tell = static_cast<int32_t>(range_tell_frac(enc));
      if (!flag)
        break;
      boost += quanta;
      total_boost += quanta;
      loop_logp = 1;
    }
    // Making boosts cheaper after the first one.
    if (j)
      dynalloc_logp = Imax(2, dynalloc_logp - 1);
    offsets[i] = boost;
  }

  int dual_stereo = 0;
  if (C == 2) {
    // 2.5 ms frames always use mid/side.
    if (LM != 0)
      dual_stereo = celt_encoder::StereoAnalysis(mode, X, LM, N);
    st->intensity_band = hysteresis_choice(
        static_cast<int16_t>(equiv_rate / 1000),
        celt_encoder::kIntensityThresholds, celt_encoder::kIntensityHysteresis,
        21, st->intensity_band);
    st->intensity_band = Imin(end, Imax(start, st->intensity_band));
  }

  int alloc_trim = 5;
  if (tell + (6 << kBitres) <= total_bits - total_boost) {
    if (hybrid || st->lfe_mode) {
      st->stereo_saving_q8 = 0;
    } else {
      alloc_trim = celt_encoder::AllocTrimAnalysis(
          mode, X, band_log_e, end, LM, C, N, &st->stereo_saving_q8,
          tf_estimate, st->intensity_band, surround_trim, equiv_rate, st->arch);
    }
    range_enc_icdf(enc, alloc_trim, celt_encoder::kTrimIcdf, 7);
    if (mirror)
      range_enc_icdf(mirror, alloc_trim, celt_encoder::kTrimIcdf, 7);
    tell = static_cast<int32_t>(range_tell_frac(enc));
  }

  // Variable bit rate: the frame's size from the target and the reservoir.
  if (vbr_rate > 0) {
    const int lm_diff = mode->max_lm - LM;
    // No more than 510 kb/s, which the allocation could not use anyway.
    nb_compressed_octets = Imin(nb_compressed_octets, 1275 >> (3 - LM));
    int32_t base_target = hybrid ? Imax(0, vbr_rate - ((9 * C + 4) << kBitres))
                                 : vbr_rate - ((40 * C + 20) << kBitres);
    if (st->vbr_constrained)
      base_target += st->vbr_offset >> lm_diff;
    int32_t target;
    if (!hybrid) {
      target = celt_encoder::ComputeVbrTarget(
          mode, base_target, LM, equiv_rate, st->last_coded_bands, C,
          st->intensity_band, st->vbr_constrained, st->stereo_saving_q8,
          tot_boost, tf_estimate, max_depth, st->lfe_mode,
          energy_mask != nullptr, surround_masking, temporal_vbr);
    } else {
      target = base_target;
      // Tonal frames (offset below 100) need more bits than noisy ones.
      if (st->silk_offset < 100)
        target += 12 << kBitres >> (3 - LM);
      if (st->silk_offset > 100)
        target -= 18 << kBitres >> (3 - LM);
      // More for transients and vowels with marked temporal peaks.
      target += tarsi_fx::Mult16x16(tf_estimate - 4096, 50 << kBitres) >> 14;
      // A strong transient gets enough to fold its first two bands.
      if (tf_estimate > 11469)
        target = Imax(target, 50 << kBitres);
    }
    // The target counts what has been written so far.
    target = target + tell;
    // Never so small that the coder runs dry; a hybrid frame keeps room for
    // the 37 bits of a redundancy signal.
    int32_t min_allowed =
        ((tell + total_boost + (1 << (kBitres + 3)) - 1) >> (kBitres + 3)) + 2;
    if (hybrid)
      min_allowed =
          Imax(min_allowed, (tell0_frac + (37 << kBitres) + total_boost +
                             (1 << (kBitres + 3)) - 1) >>
                                (kBitres + 3));
    nb_available_octets = (target + (1 << (kBitres + 2))) >> (kBitres + 3);
    nb_available_octets = Imax(min_allowed, nb_available_octets);
    nb_available_octets = Imin(nb_compressed_octets, nb_available_octets);
    // How far the frame misses the target.
    int32_t delta = target - vbr_rate;
    target = nb_available_octets << (kBitres + 3);
    // Silence does not move the drift (the rate would shoot up after it),
    // but the reservoir may refill.
    if (silence) {
      nb_available_octets = 2;
      target = 2 * 8 << kBitres;
      delta = 0;
    }
    int16_t alpha;
    if (st->vbr_count < 970) {
      st->vbr_count++;
      alpha = static_cast<int16_t>(
          reciprocal32(tarsi_fx::Shl(st->vbr_count + 20, 16)));
    } else {
      alpha = 33;
    }
    if (st->vbr_constrained)
      st->vbr_reservoir += target - vbr_rate;
    if (st->vbr_constrained) {
      st->vbr_drift += tarsi_fx::Mult16x32Q15(
          alpha, delta * (1 << lm_diff) - st->vbr_offset - st->vbr_drift);
      st->vbr_offset = -st->vbr_drift;
    }
    if (st->vbr_constrained && st->vbr_reservoir < 0) {
      // Below the minimum: spend more, unless the frame is silent.
      const int adjust = (-st->vbr_reservoir) / (8 << kBitres);
      nb_available_octets += silence ? 0 : adjust;
      st->vbr_reservoir = 0;
    }
    nb_compressed_octets = Imin(nb_compressed_octets, nb_available_octets);
    range_enc_shrink(enc, static_cast<uint32_t>(nb_compressed_octets));
  }

  // The mirror must fit its 10 octets with room for its allocation.
  if (mirror) {
    if (range_tell(mirror) > 80) {
      st->lbrr_flag = 0;
      mirror = nullptr;
    } else {
      range_enc_shrink(mirror, CELT_FEC_OCTETS);
    }
  }

  int fine_quant[21];
  int pulses[21];
  int fine_priority[21];
  int32_t bits = ((static_cast<int32_t>(nb_compressed_octets) * 8) << kBitres) -
                 static_cast<int32_t>(range_tell_frac(enc)) - 1;
  const int anti_collapse_rsv =
      is_transient && LM >= 2 && bits >= ((LM + 2) << kBitres) ? (1 << kBitres)
                                                               : 0;
  bits -= anti_collapse_rsv;
  const int signal_bandwidth = st->lfe_mode ? 1 : end - 1;
  int32_t balance = 0;
  const int coded_bands = compute_band_allocation(
      mode, start, end, offsets, cap, alloc_trim, &st->intensity_band,
      &dual_stereo, bits, &balance, pulses, fine_quant, fine_priority, C, LM,
      enc, 1, st->last_coded_bands, signal_bandwidth);
  celt_encoder::UpdateCodedBands(&st->last_coded_bands, coded_bands);

  // The mirror's own allocation and copies of what the main frame changes.
  int fine_quant2[21];
  int pulses2[21];
  int fine_priority2[21];
  int32_t balance2 = 0;
  int dual_stereo2 = 0;
  int coded_bands2 = 0;
  int16_t error2[2 * 21];
  int16_t old_band_e2[2 * 21];
  int16_t X2[2 * 960];
  int32_t band_e2[2 * 21];
  if (mirror) {
    const int32_t bits2 =
        639 - static_cast<int32_t>(range_tell_frac(mirror)) - anti_collapse_rsv;
    coded_bands2 = compute_band_allocation(
        mode, start, end, offsets, cap, alloc_trim, &st->fec_intensity_band,
        &dual_stereo2, bits2, &balance2, pulses2, fine_quant2, fine_priority2,
        C, LM, mirror, 1, st->fec_last_coded_bands, signal_bandwidth);
    celt_encoder::UpdateCodedBands(&st->fec_last_coded_bands, coded_bands2);
    memcpy(error2, error, sizeof(error2));
    memcpy(old_band_e2, old_band_e, sizeof(int16_t) * C * nb);
    memcpy(X2, X, sizeof(int16_t) * C * N);
    memcpy(band_e2, band_e, sizeof(band_e2));
  }

  encode_fine_energy(mode, start, end, old_band_e, error, fine_quant, enc, C);
  if (mirror)
    encode_fine_energy(mode, start, end, old_band_e2, error2, fine_quant2,
                       mirror, C);

  uint8_t collapse_masks[2 * 21];
  code_band_spectra(
      1, mode, start, end, X, C == 2 ? X + N : nullptr, collapse_masks, band_e,
      pulses, short_blocks, st->spread_choice, dual_stereo, st->intensity_band,
      tf_res, nb_compressed_octets * (8 << kBitres) - anti_collapse_rsv,
      balance, enc, LM, coded_bands, &st->final_range, st->complexity, st->arch,
      st->phase_inversion_disabled, bwe_active);
  if (mirror) {
    uint8_t collapse_masks2[2 * 21];
    code_band_spectra(1, mode, start, end, X2, C == 2 ? X2 + N : nullptr,
                      collapse_masks2, band_e2, pulses2, short_blocks,
                      st->spread_choice, dual_stereo2, st->fec_intensity_band,
                      tf_res, 640 - anti_collapse_rsv, balance2, mirror, LM,
                      coded_bands2, &st->fec_seed, st->complexity, st->arch,
                      st->phase_inversion_disabled, bwe_active);
  }
  if (anti_collapse_rsv > 0) {
    const int anti_collapse_on = st->transient_run < 2;
    range_enc_bits(enc, static_cast<uint32_t>(anti_collapse_on), 1);
    if (mirror)
      range_enc_bits(mirror, static_cast<uint32_t>(anti_collapse_on), 1);
  }
  encode_energy_finalise(mode, start, end, old_band_e, error, fine_quant,
                         fine_priority,
                         nb_compressed_octets * 8 - range_tell(enc), enc, C);
  if (mirror)
    encode_energy_finalise(mode, start, end, old_band_e2, error2, fine_quant2,
                           fine_priority2, 80 - range_tell(mirror), mirror, C);

  memset(energy_error, 0, sizeof(int16_t) * nb * CC);
  for (int c = 0; c < C; c++) {
    for (int i = start; i < end; i++) {
      int16_t e = error[i + c * nb];
      e = e < -512 ? -512 : (e > 512 ? 512 : e);
      energy_error[i + c * nb] = e;
    }
  }
  if (silence) {
    for (int i = 0; i < C * nb; i++)
      old_band_e[i] = -28672;
  }
  st->prefilter_period = pitch_index;
  st->prefilter_gain_q15 = gain1;
  st->prefilter_tapset = prefilter_tapset;
  if (CC == 2 && C == 1)
    memcpy(&old_band_e[nb], old_band_e, nb * sizeof(int16_t));
  if (!is_transient) {
    memcpy(old_log_e2, old_log_e, CC * nb * sizeof(int16_t));
    memcpy(old_log_e, old_band_e, CC * nb * sizeof(int16_t));
  } else {
    for (int i = 0; i < CC * nb; i++)
      old_log_e[i] =
          old_log_e[i] < old_band_e[i] ? old_log_e[i] : old_band_e[i];
  }
  for (int c = 0; c < CC; c++) {
    for (int i = 0; i < start; i++) {
      old_band_e[c * nb + i] = 0;
      old_log_e[c * nb + i] = old_log_e2[c * nb + i] = -28672;
    }
    for (int i = end; i < nb; i++) {
      old_band_e[c * nb + i] = 0;
      old_log_e[c * nb + i] = old_log_e2[c * nb + i] = -28672;
    }
  }
  if (is_transient || transient_got_disabled)
    st->transient_run++;
  else
    st->transient_run = 0;
  st->final_range = enc->rng;
  range_enc_done(enc);

  if (mirror) {
    range_enc_done(mirror);
    st->fec_length[st->fec_write_slot] = CELT_FEC_OCTETS;
    memcpy(st->fec_payload[st->fec_write_slot], mirror_buffer, CELT_FEC_OCTETS);
  } else {
    st->fec_length[st->fec_write_slot] = 0;
  }
  if (enc->error)
    return -3;
  return nb_compressed_octets;
}
