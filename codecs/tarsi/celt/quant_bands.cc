#include "codecs/tarsi/celt/quant_bands.h"

#include "codecs/tarsi/celt/entdec.h"
#include "codecs/tarsi/celt/laplace.h"
#include "codecs/tarsi/celt/mathops.h"

const int8_t energy_means[25] = {103, 100, 92, 85, 81, 77, 72, 70, 78,
                                 75,  73,  71, 78, 74, 69, 72, 70, 74,
                                 76,  71,  60, 60, 60, 60, 60};

namespace quant_bands {

// Inter-frame prediction and inter-band decay per frame size, Q15.
const int16_t kPredCoef[4] = {29440, 26112, 21248, 16384};
const int16_t kBetaCoef[4] = {30147, 22282, 12124, 6554};
const int16_t kBetaIntra = 4915;
const uint8_t kSmallEnergyIcdf[3] = {2, 1, 0};

// Laplace parameters (probability of zero << 7, decay << 6) per frame size,
// inter/intra and band.
const uint8_t kProbModel[4][2][42] = {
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

}  // namespace quant_bands

void decode_coarse_energy(const OpusMdcCustomMode* mode,
                          int start,
                          int end,
                          int16_t* old_energies,
                          int intra,
                          RangeDecoder* dec,
                          int channels,
                          int lm) {
  const uint8_t* prob = quant_bands::kProbModel[lm][intra];
  int32_t prev[2] = {0, 0};
  const int16_t coef = intra ? 0 : quant_bands::kPredCoef[lm];
  const int16_t beta =
      intra ? quant_bands::kBetaIntra : quant_bands::kBetaCoef[lm];
  const int32_t budget = static_cast<int32_t>(dec->capacity) * 8;
  for (int i = start; i < end; i++) {
    for (int c = 0; c < channels; c++) {
      int qi;
      const int32_t tell = range_tell(dec);
      if (budget - tell >= 15) {
        const int pi = 2 * (i < 20 ? i : 20);
        qi = laplace_symbol_decode(dec, prob[pi] << 7, prob[pi + 1] << 6);
      } else if (budget - tell >= 2) {
        qi = range_dec_icdf(dec, quant_bands::kSmallEnergyIcdf, 2);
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
      const int32_t amp = static_cast<int32_t>(
          static_cast<uint32_t>(amplitudes[i + c * nb]) << 2);
      band_log_e[i + c * nb] = static_cast<int16_t>(
          celt_log2(amp) - (static_cast<int32_t>(energy_means[i]) << 6) + 2048);
    }
    for (int i = eff_end; i < end; i++)
      band_log_e[i + c * nb] = -14336;
  }
}
