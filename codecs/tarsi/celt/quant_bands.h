// Band energy decoding of the CELT layer: coarse energies (Laplace coded
// with inter-frame and inter-band prediction), fine refinement bits and the
// final use of the bits left over. Log energies are Q10 base-2 logarithms.
#ifndef CODECS_TARSI_CELT_QUANT_BANDS_H_
#define CODECS_TARSI_CELT_QUANT_BANDS_H_

#include <cstdint>

#include "codecs/tarsi/celt/entcode.h"
#include "codecs/tarsi/celt/modes.h"

#define CELT_MAX_FINE_BITS 8

// Mean band energies in Q4 (added to the log energies as value x 64).
extern const int8_t energy_means[25];

// Log energies (Q10) of band amplitudes: log2 of each amplitude less the
// band's mean, plus 2; bands eff_end .. end - 1 are set to -14.
void amplitude_to_log_energy(const OpusMdcCustomMode* mode,
                             int eff_end,
                             int end,
                             const int32_t* amplitudes,
                             int16_t* band_log_e,
                             int C);
void decode_coarse_energy(const OpusMdcCustomMode* mode,
                          int start,
                          int end,
                          int16_t* old_energies,
                          int intra,
                          RangeDecoder* dec,
                          int channels,
                          int lm);
void decode_fine_energy(const OpusMdcCustomMode* mode,
                        int start,
                        int end,
                        int16_t* old_energies,
                        const int* fine_quant,
                        RangeDecoder* dec,
                        int channels);
void decode_energy_finalise(const OpusMdcCustomMode* mode,
                            int start,
                            int end,
                            int16_t* old_energies,
                            const int* fine_quant,
                            const int* fine_priority,
                            int bits_left,
                            RangeDecoder* dec,
                            int channels);

#endif  // CODECS_TARSI_CELT_QUANT_BANDS_H_
