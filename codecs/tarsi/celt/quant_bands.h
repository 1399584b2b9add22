// Band energy coding of the CELT layer: coarse energies (Laplace coded with
// inter-frame and inter-band prediction), fine refinement bits and the final
// use of the bits left over. Log energies are Q10 base-2 logarithms.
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
// Codes the coarse energies of bands start..end-1, choosing intra or inter
// prediction (two passes when two_pass is set), and updates delayed_intra.
// With `mirror` set every symbol written to `enc` is written to `mirror_enc`
// too, and both coders follow the intra/inter decision, which rests on `enc`
// alone; what `enc` receives does not depend on the mirror.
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
                          RangeEncoder* mirror_enc);
// One coarse pass with probability row `prob` (42 octets); returns its
// badness (the total clamping of the residuals), 0 when lfe is set.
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
                              RangeEncoder* mirror_enc);
void encode_fine_energy(const OpusMdcCustomMode* mode,
                        int start,
                        int end,
                        int16_t* old_band_e,
                        int16_t* energy_error,
                        const int* fine_quant,
                        RangeEncoder* enc,
                        int C);
void encode_energy_finalise(const OpusMdcCustomMode* mode,
                            int start,
                            int end,
                            int16_t* old_band_e,
                            int16_t* energy_error,
                            const int* fine_quant,
                            const int* fine_priority,
                            int bits_left,
                            RangeEncoder* enc,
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
