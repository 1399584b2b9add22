#include "codecs/tarsi/celt/celt_decoder.h"

#include <cstddef>
#include <cstring>

#include "codecs/tarsi/celt/bands.h"
#include "codecs/tarsi/celt/bwe_synthesis.h"
#include "codecs/tarsi/celt/celt.h"
#include "codecs/tarsi/celt/celt_lpc.h"
#include "codecs/tarsi/celt/cpu_support.h"
#include "codecs/tarsi/celt/entdec.h"
#include "codecs/tarsi/celt/mathops.h"
#include "codecs/tarsi/celt/mdct.h"
#include "codecs/tarsi/celt/pitch.h"
#include "codecs/tarsi/celt/quant_bands.h"
#include "codecs/tarsi/celt/rate.h"
#include "codecs/tarsi/celt/vq.h"

namespace celt_decoder {

constexpr int kBitres = 3;
constexpr int32_t kSigSat = 300000000;
constexpr int kCombMinPeriod = 15;
constexpr int16_t kEmptyBand = -28672;

const uint8_t kTapsetIcdf[3] = {2, 1, 0};
const uint8_t kSpreadIcdf[4] = {25, 23, 2, 0};
const uint8_t kTrimIcdf[11] = {126, 124, 119, 109, 87, 41, 19, 9, 4, 2, 0};
const int8_t kTfSelectTable[4][8] = {{0, -1, 0, -1, 0, -1, 0, -1},
                                     {0, -1, 0, -2, 1, 0, 1, -1},
                                     {0, -2, 0, -3, 2, 0, 1, -1},
                                     {0, -2, 0, -3, 3, 0, 1, -1}};

inline int Imin(int a, int b) {
  return a < b ? a : b;
}
inline int Imax(int a, int b) {
  return a > b ? a : b;
}

void TfDecode(int start,
              int end,
              int is_transient,
              int* tf_res,
              int LM,
              RangeDecoder* dec) {
  uint32_t budget = dec->capacity * 8;
  uint32_t tell = range_tell(dec);
  int logp = is_transient ? 2 : 4;
  const int tf_select_rsv = LM > 0 && tell + logp + 1 <= budget;
  budget -= tf_select_rsv;
  int tf_changed = 0;
  int curr = 0;
  for (int i = start; i < end; i++) {
    if (tell + logp <= budget) {
      curr ^= range_dec_bit_logp(dec, logp);
      tell = range_tell(dec);
      tf_changed |= curr;
    }
    tf_res[i] = curr;
    logp = is_transient ? 4 : 5;
  }
  int tf_select = 0;
  if (tf_select_rsv &&
      kTfSelectTable[LM][4 * is_transient + 0 + tf_changed] !=
          kTfSelectTable[LM][4 * is_transient + 2 + tf_changed])
    tf_select = range_dec_bit_logp(dec, 1);
  for (int i = start; i < end; i++)
    tf_res[i] =
        kTfSelectTable[LM][4 * is_transient + 2 * tf_select + tf_res[i]];
}

int16_t Sig2Word16(int32_t x) {
  return tarsi_fx::Saturate16((x + 2048) >> 12);
}

void apply_deemphasis(int32_t* in[],
                      int16_t* pcm,
                      int N,
                      int C,
                      int downsample,
                      const int16_t* coef,
                      int32_t* mem,
                      int accum) {
  const int16_t coef0 = coef[0];
  const int nd = N / downsample;
  int32_t scratch[960];
  for (int c = 0; c < C; c++) {
    int32_t m = mem[c];
    const int32_t* x = in[c];
    int16_t* y = pcm + c;
    if (downsample > 1) {
      for (int j = 0; j < N; j++) {
        const int32_t tmp = x[j] + m;
        m = tarsi_fx::Mult16x32Q15(coef0, tmp);
        scratch[j] = tmp;
      }
      for (int j = 0; j < nd; j++) {
        const int16_t v = Sig2Word16(scratch[j * downsample]);
        y[j * C] = accum ? tarsi_fx::Saturate16(y[j * C] + v) : v;
      }
    } else {
      for (int j = 0; j < N; j++) {
        const int32_t tmp = x[j] + m;
        m = tarsi_fx::Mult16x32Q15(coef0, tmp);
        const int16_t v = Sig2Word16(tmp);
        y[j * C] = accum ? tarsi_fx::Saturate16(y[j * C] + v) : v;
      }
    }
    mem[c] = m;
  }
}

// What the synthesis of a hybrid frame needs for the bandwidth extension.
struct BweFrame {
  BweDecoderState* state;
  int16_t frame_kind;
  int16_t parameter;
  const int32_t* silk_spectrum;
};

// Adds the SILK layer's spectrum below 8 kHz, fills the extension range and
// re-applies the decoded band energies to the shapes that result.
void ExtendBandwidth(const OpusMdcCustomMode* mode,
                     const BweFrame* bwe,
                     int32_t* freq,
                     const int16_t* band_log_e,
                     int c,
                     int start,
                     int eff_end,
                     int C,
                     int LM,
                     int downsample,
                     int silence) {
  const int nb = mode->band_count;
  const int M = 1 << LM;
  const int silk_lines = bwe->frame_kind == 0 ? 320 : 160;
  for (int i = 0; i < silk_lines; i++)
    freq[i] =
        static_cast<int32_t>(static_cast<uint32_t>(freq[i]) +
                             static_cast<uint32_t>(bwe->silk_spectrum[i]));
  int16_t exponent = 19;
  bwe_synthesize(bwe->state, bwe->frame_kind, freq, &exponent, band_log_e,
                 static_cast<int16_t>(c), static_cast<int16_t>(nb),
                 bwe->parameter);
  int32_t energies[2 * CELT_MAX_BANDS];
  int16_t shapes[960];
  measure_band_energies(mode, freq, energies, eff_end, C, LM, 0);
  normalise_to_unit_bands(mode, freq, shapes, energies, eff_end, C, M);
  apply_band_energies(mode, shapes, freq, band_log_e + c * nb, start, eff_end,
                      M, downsample, silence);
}

void celt_frame_synthesis(const OpusMdcCustomMode* mode,
                          int16_t* X,
                          int32_t* out_syn[],
                          const int16_t* band_log_e,
                          int start,
                          int eff_end,
                          int C,
                          int CC,
                          int is_transient,
                          int LM,
                          int downsample,
                          int silence,
                          int arch,
                          const BweFrame* bwe = nullptr) {
  const int overlap = mode->overlap;
  const int nb = mode->band_count;
  const int N = mode->short_mdct_size << LM;
  const int M = 1 << LM;
  int32_t freq[960];
  int B, NB, shift;
  if (is_transient) {
    B = M;
    NB = mode->short_mdct_size;
    shift = mode->max_lm;
  } else {
    B = 1;
    NB = mode->short_mdct_size << LM;
    shift = mode->max_lm - LM;
  }
  if (CC == 2 && C == 1) {
    apply_band_energies(mode, X, freq, band_log_e, start, eff_end, M,
                        downsample, silence);
    // The inverse transform destroys its input: keep a copy in the output.
    int32_t* freq2 = out_syn[1] + overlap / 2;
    memcpy(freq2, freq, N * sizeof(*freq));
    for (int b = 0; b < B; b++)
      mdct_backward(&mode->mdct, &freq2[b], out_syn[0] + NB * b, mode->window,
                    overlap, shift, B, arch);
    for (int b = 0; b < B; b++)
      mdct_backward(&mode->mdct, &freq[b], out_syn[1] + NB * b, mode->window,
                    overlap, shift, B, arch);
  } else if (CC == 1 && C == 2) {
    int32_t* freq2 = out_syn[0] + overlap / 2;
    apply_band_energies(mode, X, freq, band_log_e, start, eff_end, M,
                        downsample, silence);
    apply_band_energies(mode, X + N, freq2, band_log_e + nb, start, eff_end, M,
                        downsample, silence);
    for (int i = 0; i < N; i++)
      freq[i] = (freq[i] >> 1) + (freq2[i] >> 1);
    for (int b = 0; b < B; b++)
      mdct_backward(&mode->mdct, &freq[b], out_syn[0] + NB * b, mode->window,
                    overlap, shift, B, arch);
  } else {
    for (int c = 0; c < CC; c++) {
      apply_band_energies(mode, X + c * N, freq, band_log_e + c * nb, start,
                          eff_end, M, downsample, silence);
      if (bwe != nullptr)
        ExtendBandwidth(mode, bwe, freq, band_log_e, c, start, eff_end, C, LM,
                        downsample, silence);
      for (int b = 0; b < B; b++)
        mdct_backward(&mode->mdct, &freq[b], out_syn[c] + NB * b, mode->window,
                      overlap, shift, B, arch);
    }
  }
  for (int c = 0; c < CC; c++) {
    for (int i = 0; i < N; i++)
      out_syn[c][i] = tarsi_fx::Saturate(out_syn[c][i], kSigSat);
  }
}

// Pitch-based concealment of a first lost frame: the last pitch period of
// the whitened history is repeated with the decay the history shows, then
// filtered back through the history's predictor.
void ConcealPitch(CeltDecoder* st, int N, int C) {
  constexpr int kMaxPeriod = 1024;
  constexpr int kOrder = CELT_PLC_LPC_ORDER;
  constexpr int kBuf = CELT_DECODE_BUFFER_SIZE;
  const OpusMdcCustomMode* mode = st->mode;
  const int overlap = mode->overlap;
  const int16_t* window = mode->window;
  int32_t* decode_mem[2] = {st->synthesis_history[0], st->synthesis_history[1]};
  int16_t lp_pitch[kBuf >> 1];
  pitch_decimate(decode_mem, lp_pitch, kBuf, C, st->arch);
  int pitch_index = 0;
  pitch_coarse_search(lp_pitch + (720 >> 1), lp_pitch, kBuf - 720, 720 - 100,
                      &pitch_index, st->arch);
  pitch_index = 720 - pitch_index;
  st->last_pitch_index = pitch_index;
  const int exc_length = Imin(2 * pitch_index, kMaxPeriod);
  int16_t exc_buf[kMaxPeriod + kOrder];
  int16_t* exc = exc_buf + kOrder;
  int16_t fir_tmp[kMaxPeriod];
  int32_t etmp[120];
  auto q = [](int32_t v) { return static_cast<int16_t>((v + 2048) >> 12); };
  for (int c = 0; c < C; c++) {
    int32_t* buf = decode_mem[c];
    int16_t* lpc = st->plc_lpc[c];
    for (int i = 0; i < kMaxPeriod + kOrder; i++)
      exc[i - kOrder] = q(buf[kBuf - kMaxPeriod - kOrder + i]);
    int32_t ac[kOrder + 1];
    autocorrelation(exc, ac, window, overlap, kOrder, kMaxPeriod, st->arch);
    ac[0] += ac[0] >> 13;
    for (int i = 1; i <= kOrder; i++)
      ac[i] -= tarsi_fx::Mult16x32Q15(2 * i * i, ac[i]);
    lpc_from_autocorr(lpc, ac, kOrder);
    while (true) {
      int16_t tmp = 32767;
      int32_t sum = 4096;
      for (int i = 0; i < kOrder; i++)
        sum += lpc[i] < 0 ? -lpc[i] : lpc[i];
      if (sum < 65535)
        break;
      for (int i = 0; i < kOrder; i++) {
        tmp = static_cast<int16_t>(tarsi_fx::Mult16x16Q15(32440, tmp));
        lpc[i] = static_cast<int16_t>(tarsi_fx::Mult16x16Q15(lpc[i], tmp));
      }
    }
    fir_filter(exc + kMaxPeriod - exc_length, lpc, fir_tmp, exc_length, kOrder,
               st->arch);
    memcpy(exc + kMaxPeriod - exc_length, fir_tmp,
           exc_length * sizeof(int16_t));
    int16_t decay;
    {
      int32_t e1 = 1, e2 = 1;
      int32_t m = 0;
      for (int i = 0; i < exc_length; i++) {
        const int32_t v = exc[kMaxPeriod - exc_length + i];
        m = Imax(m, v < 0 ? -v : v);
      }
      const int shift = Imax(0, 2 * celt_zlog2(m) - 20);
      const int decay_length = exc_length >> 1;
      for (int i = 0; i < decay_length; i++) {
        int32_t e = exc[kMaxPeriod - decay_length + i];
        e1 += tarsi_fx::Mult16x16(e, e) >> shift;
        e = exc[kMaxPeriod - 2 * decay_length + i];
        e2 += tarsi_fx::Mult16x16(e, e) >> shift;
      }
      e1 = e1 < e2 ? e1 : e2;
      decay = static_cast<int16_t>(sqrt32(fraction_div32(e1 >> 1, e2)));
    }
    memmove(buf, buf + N, (kBuf - N) * sizeof(int32_t));
    const int extrapolation_offset = kMaxPeriod - pitch_index;
    const int extrapolation_len = N + overlap;
    int16_t attenuation =
        static_cast<int16_t>(tarsi_fx::Mult16x16Q15(32767, decay));
    int32_t s1 = 0;
    for (int i = 0, j = 0; i < extrapolation_len; i++, j++) {
      if (j >= pitch_index) {
        j -= pitch_index;
        attenuation =
            static_cast<int16_t>(tarsi_fx::Mult16x16Q15(attenuation, decay));
      }
      buf[kBuf - N + i] = tarsi_fx::Shl(
          tarsi_fx::Mult16x16Q15(attenuation, exc[extrapolation_offset + j]),
          12);
      const int16_t tmp =
          q(buf[kBuf - kMaxPeriod - N + extrapolation_offset + j]);
      s1 += tarsi_fx::Mult16x16(tmp, tmp) >> 10;
    }
    int16_t lpc_mem[kOrder];
    for (int i = 0; i < kOrder; i++)
      lpc_mem[i] = q(buf[kBuf - N - 1 - i]);
    iir_filter(buf + kBuf - N, lpc, buf + kBuf - N, extrapolation_len, kOrder,
               lpc_mem, st->arch);
    for (int i = 0; i < extrapolation_len; i++)
      buf[kBuf - N + i] = tarsi_fx::Saturate(buf[kBuf - N + i], kSigSat);
    int32_t s2 = 0;
    for (int i = 0; i < extrapolation_len; i++) {
      const int16_t tmp = q(buf[kBuf - N + i]);
      s2 += tarsi_fx::Mult16x16(tmp, tmp) >> 10;
    }
    if (!(s1 > (s2 >> 2))) {
      for (int i = 0; i < extrapolation_len; i++)
        buf[kBuf - N + i] = 0;
    } else if (s1 < s2) {
      const int16_t ratio =
          static_cast<int16_t>(sqrt32(fraction_div32((s1 >> 1) + 1, s2 + 1)));
      for (int i = 0; i < overlap; i++) {
        const int16_t g = static_cast<int16_t>(
            32767 - tarsi_fx::Mult16x16Q15(window[i], 32767 - ratio));
        buf[kBuf - N + i] = tarsi_fx::Mult16x32Q15(g, buf[kBuf - N + i]);
      }
      for (int i = overlap; i < extrapolation_len; i++)
        buf[kBuf - N + i] = tarsi_fx::Mult16x32Q15(ratio, buf[kBuf - N + i]);
    }
    pitch_comb_filter(
        etmp, buf + kBuf, st->postfilter_period, st->postfilter_period, overlap,
        static_cast<int16_t>(-st->postfilter_gain_q15),
        static_cast<int16_t>(-st->postfilter_gain_q15), st->postfilter_tapset,
        st->postfilter_tapset, nullptr, 0, st->arch);
    for (int i = 0; i < overlap / 2; i++)
      buf[kBuf + i] = tarsi_fx::Mult16x32Q15(window[i], etmp[overlap - 1 - i]) +
                      tarsi_fx::Mult16x32Q15(window[overlap - i - 1], etmp[i]);
  }
}

// Concealment of a lost frame: pitch-based for the first loss after good
// frames, otherwise band energies decay towards the background and the
// shapes are noise.
void celt_conceal_frame(CeltDecoder* st,
                        int16_t* pcm,
                        int N,
                        int LM,
                        int32_t* out_syn[],
                        int CC) {
  const OpusMdcCustomMode* mode = st->mode;
  const int nb = mode->band_count;
  const int overlap = mode->overlap;
  const int start = st->start;
  const int end = st->end;
  const int eff_end = Imax(start, Imin(end, mode->effective_band_count));
  const int C = CC;
  // Hybrid frames: the SILK layer's concealed output keeps the analysis
  // memories running and bounds the upper bands while it reports speech.
  int16_t silk_log[2 * CELT_MAX_BANDS] = {0};
  if (start != 0) {
    int32_t analysis[2 * (960 + 120)] = {0};
    for (int c = 0; c < C; c++) {
      int32_t* a = analysis + c * (N + overlap);
      apply_preemphasis(pcm + c, a + overlap, N, C, st->downsample,
                        mode->preemphasis, &st->analysis_preemph_memory[c], 0);
      memcpy(a, st->analysis_overlap_memory[c], overlap * sizeof(int32_t));
      memcpy(st->analysis_overlap_memory[c], a + N, overlap * sizeof(int32_t));
    }
    int32_t spectrum[2 * 960];
    frame_mdct_analysis(mode, st->last_transient ? 1 << LM : 0, analysis,
                        spectrum, C, C, LM, st->downsample, st->arch);
    int32_t amplitudes[2 * CELT_MAX_BANDS];
    measure_band_energies(mode, spectrum, amplitudes, eff_end, C, LM, st->arch);
    amplitude_to_log_energy(mode, eff_end, end, amplitudes, silk_log, C);
  }
  if (st->lost_frames == 0 && start == 0 && !st->skip_pitch_plc) {
    ConcealPitch(st, N, CC);
    st->lost_frames++;
    return;
  }
  for (int c = 0; c < CC; c++)
    memmove(st->synthesis_history[c], st->synthesis_history[c] + N,
            (CELT_DECODE_BUFFER_SIZE - N + (overlap >> 1)) * sizeof(int32_t));
  const int16_t decay = st->lost_frames == 0 ? 1536 : 512;
  int32_t silk_sum = 0;
  for (int i = 13; i < start; i++)
    silk_sum += silk_log[i];
  const int16_t silk_avg = static_cast<int16_t>(silk_sum / 4);
  for (int c = 0; c < C; c++) {
    for (int i = start; i < end; i++) {
      int16_t& e = st->band_log_energy[c * nb + i];
      const int16_t bg = st->background_log_energy[c * nb + i];
      int32_t t = tarsi_fx::Saturate16(e - decay);
      t = t > bg ? t : bg;
      if (start != 0 && st->silk_signal_type != 0 && t > silk_avg)
        t = silk_avg;
      e = static_cast<int16_t>(t);
    }
  }
  int16_t X[2 * 960];
  memset(X, 0, sizeof(X));
  uint32_t seed = st->final_range;
  for (int c = 0; c < C; c++) {
    for (int i = start; i < eff_end; i++) {
      const int boffs = N * c + (mode->band_edges[i] << LM);
      const int blen = (mode->band_edges[i + 1] - mode->band_edges[i]) << LM;
      for (int j = 0; j < blen; j++) {
        seed = lcg_next(seed);
        X[boffs + j] = static_cast<int16_t>(static_cast<int32_t>(seed) >> 20);
      }
      renormalise_band_vector(X + boffs, blen, 32767, st->arch);
    }
  }
  st->final_range = seed;
  celt_frame_synthesis(mode, X, out_syn, st->band_log_energy, start, eff_end, C,
                       C, 0, LM, st->downsample, 0, st->arch);
  st->lost_frames++;
}

void Reset(CeltDecoder* st) {
  const size_t offset = offsetof(CeltDecoder, final_range);
  memset(reinterpret_cast<uint8_t*>(st) + offset, 0, sizeof(*st) - offset);
  for (int i = 0; i < 2 * CELT_MAX_BANDS; i++) {
    st->prev_band_log_energy[i] = kEmptyBand;
    st->prev2_band_log_energy[i] = kEmptyBand;
  }
  st->skip_pitch_plc = 1;
  st->background_init_pending = 1;
  st->silk_signal_type = -1;
}

}  // namespace celt_decoder

int celt_decoder_state_size(int /*channels*/) {
  // Both channels' arrays are always present (see CeltDecoder).
  return sizeof(CeltDecoder);
}

int celt_decoder_setup(CeltDecoder* st, int32_t sample_rate, int channels) {
  if (static_cast<unsigned>(channels) > 2)
    return TARSI_BAD_ARG;
  if (st == nullptr)
    return TARSI_ALLOC_FAIL;
  memset(st, 0, sizeof(*st));
  st->mode = opus_mdc_custom_mode_create(48000, 960, nullptr);
  st->overlap = st->mode->overlap;
  st->channels = st->stream_channels = channels;
  st->downsample = 1;
  st->start = 0;
  st->end = st->mode->effective_band_count;
  st->custom_signalling = 1;
  st->phase_inversion_disabled = channels == 1;
  st->arch = select_processor_level();
  celt_decoder::Reset(st);
  st->downsample = upsampling_factor(sample_rate);
  st->sample_rate = sample_rate;
  return TARSI_OK;
}

void check_celt_decoder_state(const CeltDecoder* st) {
  TARSI_CHECK(st->mode == opus_mdc_custom_mode_create(48000, 960, nullptr),
              "st->mode == opus_mdc_custom_mode_create(48000, 960, NULL)");
  TARSI_CHECK(st->overlap == 120, "st->overlap == 120");
  TARSI_CHECK(st->channels == 1 || st->channels == 2,
              "st->channels == 1 || st->channels == 2");
  TARSI_CHECK(st->stream_channels == 1 || st->stream_channels == 2,
              "st->stream_channels == 1 || st->stream_channels == 2");
  TARSI_CHECK(st->downsample > 0, "st->downsample > 0");
  TARSI_CHECK(st->start == 0 || st->start == 17,
              "st->start == 0 || st->start == 17");
  TARSI_CHECK(st->start < st->end, "st->start < st->end");
  TARSI_CHECK(st->end <= 21, "st->end <= 21");
  TARSI_CHECK(st->arch >= 0, "st->arch >= 0");
  TARSI_CHECK(st->arch <= 7, "st->arch <= OPUS_ARCHMASK");
  TARSI_CHECK(st->last_pitch_index <= 720,
              "st->last_pitch_index <= PLC_PITCH_LAG_MAX");
  TARSI_CHECK(st->last_pitch_index >= 100 || st->last_pitch_index == 0,
              "st->last_pitch_index >= PLC_PITCH_LAG_MIN || "
              "st->last_pitch_index == 0");
  TARSI_CHECK(st->postfilter_period < 1024,
              "st->postfilter_period < MAX_PERIOD");
  TARSI_CHECK(st->postfilter_period >= 15 || st->postfilter_period == 0,
              "st->postfilter_period >= COMBFILTER_MINPERIOD || "
              "st->postfilter_period == 0");
  TARSI_CHECK(st->postfilter_period_old < 1024,
              "st->postfilter_period_old < MAX_PERIOD");
  TARSI_CHECK(st->postfilter_period_old >= 15 || st->postfilter_period_old == 0,
              "st->postfilter_period_old >= COMBFILTER_MINPERIOD || "
              "st->postfilter_period_old == 0");
  TARSI_CHECK(st->postfilter_tapset <= 2, "st->postfilter_tapset <= 2");
  TARSI_CHECK(st->postfilter_tapset >= 0, "st->postfilter_tapset >= 0");
  TARSI_CHECK(st->postfilter_tapset_old <= 2, "st->postfilter_tapset_old <= 2");
  TARSI_CHECK(st->postfilter_tapset_old >= 0, "st->postfilter_tapset_old >= 0");
}

int celt_decode_frame(CeltDecoder* st,
                      const uint8_t* data,
                      int32_t len,
                      int16_t* pcm,
                      int frame_size,
                      RangeDecoder* dec,
                      int accum) {
  using celt_decoder::Imax;
  using celt_decoder::Imin;
  using celt_decoder::kBitres;
  const int CC = st->enable_mdc ? 1 : st->channels;
  const int C = st->enable_mdc ? 1 : st->stream_channels;
  check_celt_decoder_state(st);
  const OpusMdcCustomMode* mode = st->mode;
  const int nb = mode->band_count;
  const int overlap = mode->overlap;
  const int16_t* eb = mode->band_edges;
  const int start = st->start;
  const int end = st->end;
  const int N = frame_size * st->downsample;
  int LM;
  for (LM = 0; LM <= mode->max_lm; LM++) {
    if (mode->short_mdct_size << LM == N)
      break;
  }
  if (LM > mode->max_lm)
    return TARSI_BAD_ARG;
  if (len < 0 || len > 1275 || pcm == nullptr)
    return TARSI_BAD_ARG;
  const int M = 1 << LM;
  int32_t* out_syn[2];
  for (int c = 0; c < CC; c++)
    out_syn[c] = st->synthesis_history[c] + CELT_DECODE_BUFFER_SIZE - N;
  const int eff_end = Imin(end, mode->effective_band_count);

  if (data == nullptr || len <= 1) {
    celt_decoder::celt_conceal_frame(st, pcm, N, LM, out_syn, CC);
    celt_decoder::apply_deemphasis(out_syn, pcm, N, CC, st->downsample,
                                   mode->preemphasis, st->deemphasis_memory,
                                   accum);
    return frame_size;
  }
  st->skip_pitch_plc = st->lost_frames != 0;
  RangeDecoder local_dec;
  if (dec == nullptr) {
    range_dec_init(&local_dec, data, len);
    dec = &local_dec;
  }
  int16_t* band_e = st->band_log_energy;
  if (C == 1) {
    for (int i = 0; i < nb; i++)
      band_e[i] = band_e[i] > band_e[nb + i] ? band_e[i] : band_e[nb + i];
  }
  int32_t total_bits = len * 8;
  int32_t tell = range_tell(dec);
  int silence;
  if (st->silence_flag_absent)
    silence = 0;
  else if (tell >= total_bits)
    silence = 1;
  else if (tell == 1)
    silence = range_dec_bit_logp(dec, 15);
  else
    silence = 0;
  if (silence) {
    // All remaining bits count as read.
    tell = len * 8;
    dec->total_bits += tell - range_tell(dec);
  }
  int16_t postfilter_gain = 0;
  int postfilter_pitch = 0;
  int postfilter_tapset = 0;
  if (start == 0 && tell + 16 <= total_bits) {
    if (range_dec_bit_logp(dec, 1)) {
      const int octave = static_cast<int>(range_dec_uint(dec, 6));
      postfilter_pitch = (16 << octave) +
                         static_cast<int>(range_dec_bits(dec, 4 + octave)) - 1;
      const int qg = static_cast<int>(range_dec_bits(dec, 3));
      if (range_tell(dec) + 2 <= total_bits)
        postfilter_tapset = range_dec_icdf(dec, celt_decoder::kTapsetIcdf, 2);
      postfilter_gain = static_cast<int16_t>(3072 * (qg + 1));
    }
    tell = range_tell(dec);
  }
  // Hybrid frames: the SILK output already in pcm, pre-emphasised, with the
  // previous frame's overlap in front, for the bandwidth extension.
  int32_t analysis[2 * (960 + 120)];
  if (start != 0) {
    for (int c = 0; c < CC; c++) {
      int32_t* a = analysis + c * (N + overlap);
      apply_preemphasis(pcm + c, a + overlap, N, CC, st->downsample,
                        mode->preemphasis, &st->analysis_preemph_memory[c], 0);
      memcpy(a, st->analysis_overlap_memory[c], overlap * sizeof(int32_t));
      memcpy(st->analysis_overlap_memory[c], a + N, overlap * sizeof(int32_t));
    }
  }
  int is_transient = 0;
  if (LM > 0 && tell + 3 <= total_bits) {
    is_transient = range_dec_bit_logp(dec, 3);
    tell = range_tell(dec);
  }
  const int short_blocks = is_transient ? M : 0;
  // The extension's parameters travel in their own one-octet side channel.
  RangeDecoder bwe_side_decoder;
  range_dec_init(&bwe_side_decoder, &st->celt_bwe_data, 1);
  const int bwe_active =
      start != 0 && st->sub_bwe_flag == 1 && st->enable_mdc == 1;
  celt_decoder::BweFrame bwe_frame = {&st->bwe, 0, 0, nullptr};
  int32_t silk_spectrum[960];
  if (bwe_active) {
    bwe_frame.frame_kind = N / st->downsample == st->sample_rate / 50 ? 0 : 2;
    bwe_frame.parameter =
        bwe_decode_parameters(&st->bwe, &bwe_side_decoder, bwe_frame.frame_kind,
                              1, static_cast<int16_t>(end));
    frame_mdct_analysis(mode, short_blocks, analysis, silk_spectrum, C, CC, LM,
                        st->downsample, st->arch);
    bwe_frame.silk_spectrum = silk_spectrum;
  }
  const int intra = tell + 3 <= total_bits ? range_dec_bit_logp(dec, 3) : 0;
  decode_coarse_energy(mode, start, end, band_e, intra, dec, C, LM);
  int tf_res[CELT_MAX_BANDS] = {0};
  celt_decoder::TfDecode(start, end, is_transient, tf_res, LM, dec);
  tell = range_tell(dec);
  int spread = CELT_SPREAD_NORMAL;
  if (tell + 4 <= total_bits)
    spread = range_dec_icdf(dec, celt_decoder::kSpreadIcdf, 5);
  int cap[CELT_MAX_BANDS];
  compute_band_caps(mode, cap, LM, C);
  int offsets[CELT_MAX_BANDS] = {0};
  int dynalloc_logp = 6;
  total_bits <<= kBitres;
  tell = range_tell_frac(dec);
  for (int i = start; i < end; i++) {
    const int width = C * (eb[i + 1] - eb[i]) << LM;
    // Six bits, but at most one bit and at least 1/8 bit per sample.
    const int quanta = Imin(width << kBitres, Imax(6 << kBitres, width));
    int loop_logp = dynalloc_logp;
    int boost = 0;
    while (tell + (loop_logp << kBitres) < total_bits && boost < cap[i]) {
      const int flag = range_dec_bit_logp(dec, loop_logp);
      tell = range_tell_frac(dec);
      if (!flag)
        break;
      boost += quanta;
      total_bits -= quanta;
      loop_logp = 1;
    }
    offsets[i] = boost;
    if (boost > 0)
      dynalloc_logp = Imax(2, dynalloc_logp - 1);
  }
  const int alloc_trim = tell + (6 << kBitres) <= total_bits
                             ? range_dec_icdf(dec, celt_decoder::kTrimIcdf, 7)
                             : 5;
  int32_t bits = ((len * 8) << kBitres) - range_tell_frac(dec) - 1;
  const int anti_collapse_rsv =
      is_transient && LM >= 2 && bits >= ((LM + 2) << kBitres) ? 1 << kBitres
                                                               : 0;
  bits -= anti_collapse_rsv;
  int pulses[CELT_MAX_BANDS] = {0};
  int fine_quant[CELT_MAX_BANDS] = {0};
  int fine_priority[CELT_MAX_BANDS] = {0};
  int intensity = 0;
  int dual_stereo = 0;
  int32_t balance = 0;
  const int coded_bands = compute_band_allocation(
      mode, start, end, offsets, cap, alloc_trim, &intensity, &dual_stereo,
      bits, &balance, pulses, fine_quant, fine_priority, C, LM, dec, 0, 0, 0);
  decode_fine_energy(mode, start, end, band_e, fine_quant, dec, C);
  for (int c = 0; c < CC; c++)
    memmove(st->synthesis_history[c], st->synthesis_history[c] + N,
            (CELT_DECODE_BUFFER_SIZE - N + overlap / 2) * sizeof(int32_t));
  uint8_t collapse_masks[2 * CELT_MAX_BANDS];
  int16_t X[2 * 960];
  code_band_spectra(
      0, mode, start, end, X, C == 2 ? X + N : nullptr, collapse_masks, nullptr,
      pulses, short_blocks, spread, dual_stereo, intensity, tf_res,
      len * (8 << kBitres) - anti_collapse_rsv, balance, dec, LM, coded_bands,
      &st->final_range, 0, st->arch, st->phase_inversion_disabled, bwe_active);
  int anti_collapse_on = 0;
  if (anti_collapse_rsv > 0)
    anti_collapse_on = static_cast<int>(range_dec_bits(dec, 1));
  decode_energy_finalise(mode, start, end, band_e, fine_quant, fine_priority,
                         len * 8 - range_tell(dec), dec, C);
  if (anti_collapse_on)
    fill_collapsed_blocks(mode, X, collapse_masks, LM, C, N, start, end, band_e,
                          st->prev_band_log_energy, st->prev2_band_log_energy,
                          pulses, st->final_range, st->arch);
  if (silence) {
    for (int i = 0; i < C * nb; i++)
      band_e[i] = celt_decoder::kEmptyBand;
  }
  celt_decoder::celt_frame_synthesis(
      mode, X, out_syn, band_e, start, eff_end, C, CC, is_transient, LM,
      st->downsample, silence, st->arch, bwe_active ? &bwe_frame : nullptr);
  for (int c = 0; c < CC; c++) {
    st->postfilter_period = Imax(st->postfilter_period, 15);
    st->postfilter_period_old = Imax(st->postfilter_period_old, 15);
    pitch_comb_filter(out_syn[c], out_syn[c], st->postfilter_period_old,
                      st->postfilter_period, mode->short_mdct_size,
                      st->postfilter_gain_q15_old, st->postfilter_gain_q15,
                      st->postfilter_tapset_old, st->postfilter_tapset,
                      mode->window, overlap, st->arch);
    if (LM != 0)
      pitch_comb_filter(out_syn[c] + mode->short_mdct_size,
                        out_syn[c] + mode->short_mdct_size,
                        st->postfilter_period, postfilter_pitch,
                        N - mode->short_mdct_size, st->postfilter_gain_q15,
                        postfilter_gain, st->postfilter_tapset,
                        postfilter_tapset, mode->window, overlap, st->arch);
  }
  st->postfilter_period_old = st->postfilter_period;
  st->postfilter_gain_q15_old = st->postfilter_gain_q15;
  st->postfilter_tapset_old = st->postfilter_tapset;
  st->postfilter_period = postfilter_pitch;
  st->postfilter_gain_q15 = postfilter_gain;
  st->postfilter_tapset = postfilter_tapset;
  if (LM != 0) {
    st->postfilter_period_old = st->postfilter_period;
    st->postfilter_gain_q15_old = st->postfilter_gain_q15;
    st->postfilter_tapset_old = st->postfilter_tapset;
  }
  if (C == 1)
    memcpy(&band_e[nb], band_e, nb * sizeof(*band_e));
  int16_t* prev = st->prev_band_log_energy;
  int16_t* prev2 = st->prev2_band_log_energy;
  int16_t* bg = st->background_log_energy;
  auto hybrid_background = [&]() {
    for (int i = 0; i < 2 * nb; i++) {
      int32_t v;
      if (st->silk_signal_type == 2)
        v = ((3 * bg[i]) >> 2) + (band_e[i] >> 2);
      else
        v = ((3 * band_e[i]) >> 2) + (bg[i] >> 2);
      bg[i] = static_cast<int16_t>(v < band_e[i] ? v : band_e[i]);
    }
  };
  if (!is_transient) {
    memcpy(prev2, prev, 2 * nb * sizeof(*prev));
    memcpy(prev, band_e, 2 * nb * sizeof(*prev));
    if (st->background_init_pending) {
      for (int i = 0; i < 2 * nb; i++)
        bg[i] = static_cast<int16_t>(band_e[i] >> 1);
      st->background_init_pending = 0;
    }
    if (start != 0) {
      hybrid_background();
    } else {
      const int step = st->lost_frames < 10 ? M : 1024;
      for (int i = 0; i < 2 * nb; i++) {
        const int32_t v = bg[i] + step;
        bg[i] = static_cast<int16_t>(v < band_e[i] ? v : band_e[i]);
      }
    }
  } else {
    for (int i = 0; i < 2 * nb; i++)
      prev[i] = prev[i] < band_e[i] ? prev[i] : band_e[i];
    if (start != 0)
      hybrid_background();
  }
  for (int c = 0; c < 2; c++) {
    for (int i = 0; i < start; i++) {
      band_e[c * nb + i] = 0;
      prev[c * nb + i] = prev2[c * nb + i] = celt_decoder::kEmptyBand;
    }
    for (int i = end; i < nb; i++) {
      band_e[c * nb + i] = 0;
      prev[c * nb + i] = prev2[c * nb + i] = celt_decoder::kEmptyBand;
    }
  }
  st->final_range = dec->rng;
  celt_decoder::apply_deemphasis(out_syn, pcm, N, CC, st->downsample,
                                 mode->preemphasis, st->deemphasis_memory,
                                 accum);
  st->lost_frames = 0;
  st->last_transient = is_transient;
  if (range_tell(dec) > 8 * len)
    return TARSI_INTERNAL_ERROR;
  if (dec->error)
    st->decode_error = 1;
  return frame_size;
}

int opus_mdc_custom_decoder_ctl(CeltDecoder* st, int request, intptr_t arg) {
  const int value = static_cast<int>(arg);
  switch (request) {
    case CELT_RESET_STATE:
      celt_decoder::Reset(st);
      return TARSI_OK;
    case CELT_GET_FINAL_RANGE: {
      auto* out = reinterpret_cast<uint32_t*>(arg);
      if (out == nullptr)
        return TARSI_BAD_ARG;
      *out = st->final_range;
      return TARSI_OK;
    }
    case CELT_GET_PITCH: {
      auto* out = reinterpret_cast<int32_t*>(arg);
      if (out == nullptr)
        return TARSI_BAD_ARG;
      *out = st->postfilter_period;
      return TARSI_OK;
    }
    case CELT_SET_PHASE_INVERSION_DISABLED:
      if (value < 0 || value > 1)
        return TARSI_BAD_ARG;
      st->phase_inversion_disabled = value;
      return TARSI_OK;
    case CELT_GET_PHASE_INVERSION_DISABLED: {
      auto* out = reinterpret_cast<int32_t*>(arg);
      if (out == nullptr)
        return TARSI_BAD_ARG;
      *out = st->phase_inversion_disabled;
      return TARSI_OK;
    }
    case CELT_GET_AND_CLEAR_ERROR: {
      auto* out = reinterpret_cast<int32_t*>(arg);
      if (out == nullptr)
        return TARSI_BAD_ARG;
      *out = st->decode_error;
      st->decode_error = 0;
      return TARSI_OK;
    }
    case CELT_SET_CHANNELS:
      if (value < 1 || value > 2)
        return TARSI_BAD_ARG;
      st->stream_channels = value;
      return TARSI_OK;
    case CELT_SET_START_BAND:
      if (value < 0 || value >= st->mode->band_count)
        return TARSI_BAD_ARG;
      st->start = value;
      return TARSI_OK;
    case CELT_SET_END_BAND:
      if (value < 1 || value > st->mode->band_count)
        return TARSI_BAD_ARG;
      st->end = value;
      return TARSI_OK;
    case CELT_GET_MODE: {
      auto* out = reinterpret_cast<const OpusMdcCustomMode**>(arg);
      if (out == nullptr)
        return TARSI_BAD_ARG;
      *out = st->mode;
      return TARSI_OK;
    }
    case CELT_SET_SIGNALLING:
      st->custom_signalling = value;
      return TARSI_OK;
    case CELT_SET_SILENCE_FLAG_ABSENT:
      if (value < 0 || value > 1)
        return TARSI_BAD_ARG;
      st->silence_flag_absent = value;
      return TARSI_OK;
    case CELT_SET_SUB_BWE_FLAG:
      if (value < 0 || value > 1)
        return TARSI_BAD_ARG;
      st->sub_bwe_flag = value;
      return TARSI_OK;
    case CELT_SET_BWE_DATA: {
      auto* in = reinterpret_cast<const uint8_t*>(arg);
      if (in == nullptr)
        return TARSI_BAD_ARG;
      st->celt_bwe_data = *in;
      return TARSI_OK;
    }
    case CELT_SET_ENABLE_MDC:
      if (value < 0 || value > 1)
        return TARSI_BAD_ARG;
      st->enable_mdc = value;
      return TARSI_OK;
    case CELT_SET_SILK_INFO: {
      auto* in = reinterpret_cast<const SILKDecInfo*>(arg);
      if (in != nullptr)
        st->silk_signal_type = in->prev_signal_type;
      return TARSI_OK;
    }
    default:
      return TARSI_UNIMPLEMENTED;
  }
}
