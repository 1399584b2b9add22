#include "codecs/tarsi/celt/quant_bands.h"

#include <cstdlib>
#include <cstring>

#include "codecs/tarsi/celt/entdec.h"
#include "codecs/tarsi/celt/entenc.h"
#include "codecs/tarsi/celt/laplace.h"
#include "codecs/tarsi/celt/mathops.h"

const int8_t energy_means[25] = {103, 100, 92, 85, 81, 77, 72, 70, 78,
                                 75,  73,  71, 78, 74, 69, 72, 70, 74,
                                 76,  71,  60, 60, 60, 60, 60};

namespace quant_bands {

// Inter-frame prediction and inter-band decay per frame size, Q15.
const int16_t energy_pred_coef[4] = {29440, 26112, 21248, 16384};
const int16_t energy_beta_coef[4] = {30147, 22282, 12124, 6554};
const int16_t energy_beta_intra = 4915;
const uint8_t energy_small_icdf[3] = {2, 1, 0};

// Laplace parameters (probability of zero << 7, decay << 6) per frame size,
// inter/intra and band.
const uint8_t energy_prob_model[4][2][42] = {
    {{72,  127, 65,  129, 66,  128, 65,  128, 64,  128, 62,  128, 64,  128,
      64,  128, 92,  78,  92,  79,  92,  78,  90,  79,  116, 41,  115, 40,
      114, 40,  132, 26,  132, 26,  145, 17,  161, 12,  176, 10,  177, 11},
     {24, 179, 48,  138, 54,  135, 54,  132, 53,  134, 56, 133, 55, 132,
      55, 132, 61,  114, 70,  96,  74,  88,  75,  88,  87, 74,  89, 66,
      91, 67,  100, 59,  108, 50,  120, 40,  122, 37,  97, 43,  78, 50}},
    {{83,  78, 84,  81, 88,  75, 86,  74, 87,  71, 90,  73, 93,  74,
      93,  74, 109, 40, 114, 36, 117, 34, 117, 34, 143, 17, 145, 18,
      146, 19, 162, 12, 165, 10, 178, 7,  189, 6,  190, 8,  177, 9},
     {23,  178, 54,  115, 63,  102, 66,  98, 69,  99, 74,  89, 71,  91,
      73,  91,  78,  89,  86,  80,  92,  66, 93,  64, 102, 59, 103, 60,
      104, 60,  117, 52,  123, 44,  138, 35, 133, 31, 97,  38, 77,  45}},
    {{61,  90, 93,  60, 105, 42, 107, 41, 110, 45, 116, 38, 113, 38,
      112, 38, 124, 26, 132, 27, 136, 19, 140, 20, 155, 14, 159, 16,
      158, 18, 170, 13, 177, 10, 187, 8,  192, 6,  175, 9,  159, 10},
     {21,  178, 59,  110, 71,  86, 75,  85, 84,  83, 91,  66, 88,  73,
      87,  72,  92,  75,  98,  72, 105, 58, 107, 54, 115, 52, 114, 55,
      112, 56,  129, 51,  132, 40, 150, 33, 140, 29, 98,  35, 77,  42}},
    {{42,  121, 96,  66, 108, 43, 111, 40, 117, 44, 123, 32, 120, 36,
      119, 33,  127, 33, 134, 34, 139, 21, 147, 23, 152, 20, 158, 25,
      154, 26,  166, 21, 173, 16, 184, 13, 184, 10, 150, 13, 139, 15},
     {22,  178, 63,  114, 74,  82, 84,  83, 92,  82, 103, 62, 96,  72,
      96,  67,  101, 73,  107, 72, 113, 55, 118, 52, 125, 52, 118, 52,
      117, 55,  135, 49,  137, 39, 157, 32, 145, 29, 97,  33, 77,  40}}};

// Distortion between the energies to code and last frame's, in the scale
// of the intra decision (capped at 200).
int32_t LossDistortion(const int16_t* band_log_e,
                       const int16_t* old_band_e,
                       int start,
                       int end,
                       int len,
                       int C) {
  int32_t dist = 0;
  for (int c = 0; c < C; c++) {
    for (int i = start; i < end; i++) {
      const int32_t d =
          (band_log_e[i + c * len] >> 3) - (old_band_e[i + c * len] >> 3);
      dist += d * d;
    }
  }
  dist >>= 14;
  return dist < 200 ? dist : 200;
}

// Saved front octets of a coder between two states (at most the coarse
// symbols of one frame, which never exceed the largest packet).
struct SavedOctets {
  uint8_t data[1275];
  uint32_t start;
  uint32_t count;
};

void SaveFront(const RangeEncoder& from_state,
               const RangeEncoder& to_state,
               SavedOctets* saved) {
  saved->start = from_state.offs;
  uint32_t n =
      to_state.offs > from_state.offs ? to_state.offs - from_state.offs : 0;
  if (n > sizeof(saved->data))
    n = sizeof(saved->data);
  saved->count = n;
  if (n > 0)
    std::memcpy(saved->data, to_state.buf + saved->start, n);
}

void RestoreFront(const SavedOctets& saved, RangeEncoder* enc) {
  if (saved.count > 0)
    std::memcpy(enc->buf + saved.start, saved.data, saved.count);
}

}  // namespace quant_bands

int encode_coarse_energy_pass(const OpusMdcCustomMode* mode,
                              int start,
                              int end,
                              const int16_t* band_log_e,
                              int16_t* old_band_e,
                              int32_t budget,
                              int32_t tell,
                              const uint8_t* prob,
                              int16_t* energy_error,
                              RangeEncoder* enc,
                              int C,
                              int LM,
                              int intra,
                              int16_t max_decay,
                              int lfe,
                              int mirror,
                              RangeEncoder* mirror_enc) {
  const int nb = mode->band_count;
  int32_t prev[2] = {0, 0};
  int badness = 0;
  if (tell + 3 <= budget) {
    range_enc_bit_logp(enc, intra, 3);
    if (mirror)
      range_enc_bit_logp(mirror_enc, intra, 3);
  }
  const int32_t coef = intra ? 0 : quant_bands::energy_pred_coef[LM];
  const int32_t beta = intra ? quant_bands::energy_beta_intra
                             : quant_bands::energy_beta_coef[LM];
  for (int i = start; i < end; i++) {
    for (int c = 0; c < C; c++) {
      const int32_t x = band_log_e[i + c * nb];
      const int32_t old = old_band_e[i + c * nb];
      const int32_t old_e = old > -9216 ? old : -9216;
      const int32_t pred = (coef * old_e + 128) >> 8;
      const int32_t f = x * 128 - pred - prev[c];
      int qi = (f + 65536) >> 17;
      int32_t decay_bound = old - max_decay;
      if (decay_bound < -28672)
        decay_bound = -28672;
      decay_bound = static_cast<int16_t>(decay_bound);
      if (qi < 0 && x < decay_bound) {
        qi += static_cast<int16_t>(decay_bound - x) >> 10;
        if (qi > 0)
          qi = 0;
      }
      const int qi0 = qi;
      tell = range_tell(enc);
      const int32_t bits_left = budget - tell - 3 * C * (end - i);
      if (i != start && bits_left < 30) {
        if (bits_left < 24 && qi > 1)
          qi = 1;
        if (bits_left < 16 && qi < -1)
          qi = -1;
      }
      if (lfe && i >= 2 && qi > 0)
        qi = 0;
      if (budget - tell >= 15) {
        const int pi = 2 * (i < 20 ? i : 20);
        laplace_symbol_encode(enc, &qi, prob[pi] << 7, prob[pi + 1] << 6);
        if (mirror) {
          int mq = qi;
          laplace_symbol_encode(mirror_enc, &mq, prob[pi] << 7,
                                prob[pi + 1] << 6);
        }
      } else if (budget - tell >= 2) {
        qi = qi < -1 ? -1 : (qi > 1 ? 1 : qi);
        const int sym = (2 * qi) ^ -(qi < 0);
        range_enc_icdf(enc, sym, quant_bands::energy_small_icdf, 2);
        if (mirror)
          range_enc_icdf(mirror_enc, sym, quant_bands::energy_small_icdf, 2);
      } else if (budget - tell >= 1) {
        if (qi > 0)
          qi = 0;
        range_enc_bit_logp(enc, -qi, 1);
        if (mirror)
          range_enc_bit_logp(mirror_enc, -qi, 1);
      } else {
        qi = -1;
      }
      energy_error[i + c * nb] =
          static_cast<int16_t>(((f + 64) >> 7) - qi * 1024);
      badness += std::abs(qi0 - qi);
      const int32_t q = qi * 1024;
      int32_t tmp = pred + prev[c] + q * 128;
      if (tmp < -(28 << 17))
        tmp = -(28 << 17);
      old_band_e[i + c * nb] = static_cast<int16_t>((tmp + 64) >> 7);
      prev[c] = prev[c] + q * 128 - beta * ((q + 128) >> 8);
    }
  }
  return lfe ? 0 : badness;
}

void encode_coarse_energy(const OpusMdcCustomMode* mode,
                          int start,
                          int end,
                          int eff_end,
                          const int16_t* band_log_e,
                          int16_t* old_band_e,
                          uint32_t budget,
                          int16_t* energy_error,
                          RangeEncoder* enc,
                          int C,
                          int LM,
                          int nb_available_octets,
                          int force_intra,
                          int32_t* delayed_intra,
                          int two_pass,
                          int loss_rate,
                          int lfe,
                          int mirror,
                          RangeEncoder* mirror_enc) {
  const int nb = mode->band_count;
  int intra =
      force_intra || (!two_pass && *delayed_intra > 2 * C * (end - start) &&
                      nb_available_octets > (end - start) * C);
  const int32_t intra_bias =
      static_cast<int32_t>((budget * static_cast<uint32_t>(*delayed_intra) *
                            static_cast<uint32_t>(loss_rate)) /
                           static_cast<uint32_t>(C * 512));
  const int32_t new_distortion = quant_bands::LossDistortion(
      band_log_e, old_band_e, start, eff_end, nb, C);
  const int32_t tell = range_tell(enc);
  if (tell + 3 > static_cast<int32_t>(budget))
    two_pass = intra = 0;
  int32_t max_decay = 16384;
  if (end - start > 10 && nb_available_octets * 128 < max_decay)
    max_decay = nb_available_octets * 128;
  if (lfe)
    max_decay = 3072;
  const RangeEncoder enc_start = *enc;
  RangeEncoder mirror_start{};
  if (mirror)
    mirror_start = *mirror_enc;
  int16_t old_intra[2 * 21];
  int16_t error_intra[2 * 21];
  std::memcpy(old_intra, old_band_e, sizeof(int16_t) * C * nb);
  std::memset(error_intra, 0, sizeof(error_intra));
  int badness1 = 0;
  if (two_pass || intra) {
    badness1 = encode_coarse_energy_pass(
        mode, start, end, band_log_e, old_intra, static_cast<int32_t>(budget),
        tell, quant_bands::energy_prob_model[LM][1], error_intra, enc, C, LM, 1,
        static_cast<int16_t>(max_decay), lfe, mirror, mirror_enc);
  }
  if (!intra) {
    const int32_t tell_intra = static_cast<int32_t>(range_tell_frac(enc));
    const RangeEncoder enc_intra = *enc;
    quant_bands::SavedOctets intra_octets;
    quant_bands::SaveFront(enc_start, enc_intra, &intra_octets);
    *enc = enc_start;
    RangeEncoder mirror_intra{};
    quant_bands::SavedOctets mirror_octets;
    mirror_octets.count = 0;
    if (mirror) {
      mirror_intra = *mirror_enc;
      quant_bands::SaveFront(mirror_start, mirror_intra, &mirror_octets);
      *mirror_enc = mirror_start;
    }
    const int badness2 = encode_coarse_energy_pass(
        mode, start, end, band_log_e, old_band_e, static_cast<int32_t>(budget),
        tell, quant_bands::energy_prob_model[LM][0], energy_error, enc, C, LM,
        0, static_cast<int16_t>(max_decay), lfe, mirror, mirror_enc);
    if (two_pass && (badness1 < badness2 ||
                     (badness1 == badness2 &&
                      static_cast<int32_t>(range_tell_frac(enc)) + intra_bias >
                          tell_intra))) {
      *enc = enc_intra;
      quant_bands::RestoreFront(intra_octets, enc);
      if (mirror) {
        *mirror_enc = mirror_intra;
        quant_bands::RestoreFront(mirror_octets, mirror_enc);
      }
      std::memcpy(old_band_e, old_intra, sizeof(int16_t) * C * nb);
      std::memcpy(energy_error, error_intra, sizeof(int16_t) * C * nb);
      intra = 1;
    }
  } else {
    std::memcpy(old_band_e, old_intra, sizeof(int16_t) * C * nb);
    std::memcpy(energy_error, error_intra, sizeof(int16_t) * C * nb);
  }
  if (intra) {
    *delayed_intra = new_distortion;
  } else {
    const int32_t p =
        static_cast<int16_t>((quant_bands::energy_pred_coef[LM] *
                              quant_bands::energy_pred_coef[LM]) >>
                             15);
    *delayed_intra =
        static_cast<int32_t>((static_cast<int64_t>(p) * *delayed_intra) >> 15) +
        new_distortion;
  }
}

void encode_fine_energy(const OpusMdcCustomMode* mode,
                        int start,
                        int end,
                        int16_t* old_band_e,
                        int16_t* energy_error,
                        const int* fine_quant,
                        RangeEncoder* enc,
                        int C) {
  const int nb = mode->band_count;
  for (int i = start; i < end; i++) {
    if (fine_quant[i] <= 0)
      continue;
    const int frac = 1 << fine_quant[i];
    for (int c = 0; c < C; c++) {
      int q2 = (energy_error[i + c * nb] + 512) >> (10 - fine_quant[i]);
      if (q2 > frac - 1)
        q2 = frac - 1;
      if (q2 < 0)
        q2 = 0;
      range_enc_bits(enc, static_cast<uint32_t>(q2), fine_quant[i]);
      const int16_t offset =
          static_cast<int16_t>(((q2 * 1024 + 512) >> fine_quant[i]) - 512);
      old_band_e[i + c * nb] += offset;
      energy_error[i + c * nb] -= offset;
    }
  }
}

void encode_energy_finalise(const OpusMdcCustomMode* mode,
                            int start,
                            int end,
                            int16_t* old_band_e,
                            int16_t* energy_error,
                            const int* fine_quant,
                            const int* fine_priority,
                            int bits_left,
                            RangeEncoder* enc,
                            int C) {
  const int nb = mode->band_count;
  for (int prio = 0; prio < 2; prio++) {
    for (int i = start; i < end && bits_left >= C; i++) {
      if (fine_quant[i] >= CELT_MAX_FINE_BITS || fine_priority[i] != prio)
        continue;
      for (int c = 0; c < C; c++) {
        const int q2 = energy_error[i + c * nb] < 0 ? 0 : 1;
        range_enc_bits(enc, static_cast<uint32_t>(q2), 1);
        const int16_t offset =
            static_cast<int16_t>((q2 * 1024 - 512) >> (fine_quant[i] + 1));
        old_band_e[i + c * nb] += offset;
        energy_error[i + c * nb] -= offset;
        bits_left--;
      }
    }
  }
}

void decode_coarse_energy(const OpusMdcCustomMode* mode,
                          int start,
                          int end,
                          int16_t* old_energies,
                          int intra,
                          RangeDecoder* dec,
                          int channels,
                          int lm) {
  const uint8_t* prob = quant_bands::energy_prob_model[lm][intra];
  int32_t prev[2] = {0, 0};
  const int16_t coef = intra ? 0 : quant_bands::energy_pred_coef[lm];
  const int16_t beta = intra ? quant_bands::energy_beta_intra
                             : quant_bands::energy_beta_coef[lm];
  const int32_t budget = static_cast<int32_t>(dec->capacity) * 8;
  for (int i = start; i < end; i++) {
    for (int c = 0; c < channels; c++) {
      int qi;
      const int32_t tell = range_tell(dec);
      if (budget - tell >= 15) {
        const int pi = 2 * (i < 20 ? i : 20);
        qi = laplace_symbol_decode(dec, prob[pi] << 7, prob[pi + 1] << 6);
      } else if (budget - tell >= 2) {
        qi = range_dec_icdf(dec, quant_bands::energy_small_icdf, 2);
        qi = (qi >> 1) ^ -(qi & 1);
      } else if (budget - tell >= 1) {
        qi = -range_dec_bit_logp(dec, 1);
      } else {
        qi = -1;
      }
      const int32_t q = qi * 1024;
      int16_t& e = old_energies[i + c * mode->band_count];
      if (e < -9216)
        e = -9216;
      int32_t tmp = ((coef * e + 128) >> 8) + prev[c] + q * 128;
      if (tmp < -(28 << 17))
        tmp = -(28 << 17);
      e = static_cast<int16_t>((tmp + 64) >> 7);
      prev[c] = prev[c] + q * 128 - beta * ((q + 128) >> 8);
    }
  }
}

void decode_fine_energy(const OpusMdcCustomMode* mode,
                        int start,
                        int end,
                        int16_t* old_energies,
                        const int* fine_quant,
                        RangeDecoder* dec,
                        int channels) {
  for (int i = start; i < end; i++) {
    if (fine_quant[i] <= 0)
      continue;
    for (int c = 0; c < channels; c++) {
      const int q2 = static_cast<int>(range_dec_bits(dec, fine_quant[i]));
      const int16_t offset =
          static_cast<int16_t>(((q2 * 1024 + 512) >> fine_quant[i]) - 512);
      old_energies[i + c * mode->band_count] += offset;
    }
  }
}

void decode_energy_finalise(const OpusMdcCustomMode* mode,
                            int start,
                            int end,
                            int16_t* old_energies,
                            const int* fine_quant,
                            const int* fine_priority,
                            int bits_left,
                            RangeDecoder* dec,
                            int channels) {
  for (int prio = 0; prio < 2; prio++) {
    for (int i = start; i < end && bits_left >= channels; i++) {
      if (fine_quant[i] >= CELT_MAX_FINE_BITS || fine_priority[i] != prio)
        continue;
      for (int c = 0; c < channels; c++) {
        const int q2 = static_cast<int>(range_dec_bits(dec, 1));
        const int16_t offset =
            static_cast<int16_t>((q2 * 1024 - 512) >> (fine_quant[i] + 1));
        old_energies[i + c * mode->band_count] += offset;
        bits_left--;
      }
    }
  }
}

void amplitude_to_log_energy(const OpusMdcCustomMode* mode,
                             int eff_end,
                             int end,
                             const int32_t* amplitudes,
                             int16_t* band_log_e,
                             int C) {
  const int nb = mode->band_count;
  for (int c = 0; c < C; c++) {
    for (int i = 0; i < eff_end; i++) {
      // The amplitudes are Q12, the logarithm takes Q14: +2 compensates.
      band_log_e[i + c * nb] = static_cast<int16_t>(
          celt_log2(amplitudes[i + c * nb]) -
          (static_cast<int32_t>(energy_means[i]) << 6) + 2048);
    }
    for (int i = eff_end; i < end; i++)
      band_log_e[i + c * nb] = -14336;
  }
}
