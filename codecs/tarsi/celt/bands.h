// Band shapes and band energies of the CELT layer: decoding of the unit-norm
// shape of every band (RFC 6716 4.3.4, with the bandwidth-extension limit
// on noise filling), the anti-collapse fill of empty short blocks, and the
// scaling of shapes by the decoded band energies.
#ifndef CODECS_TARSI_CELT_BANDS_H_
#define CODECS_TARSI_CELT_BANDS_H_

#include <cstdint>

#include "codecs/tarsi/celt/entcode.h"
#include "codecs/tarsi/celt/modes.h"

inline uint32_t lcg_next(uint32_t seed) {
  return 1664525 * seed + 1013904223;
}

// One level of the Haar transform over interleaved blocks: pairs of
// entries stride apart become their scaled sum and difference.
void haar_butterfly(int16_t* x, int n0, int stride);

// cos(pi/2 * x / 16384) in Q15 and log2(isin / icos) in Q11, computed as
// the split-angle coder does inline.
int16_t exact_cos(int16_t x);
int exact_log2_tan(int isin, int icos);

// Spreading level (0 none .. 3 aggressive) for the unit-norm bands x from
// the share of small coefficients per band, averaged over frames with
// hysteresis on last_decision; with update_hf also updates the
// high-frequency average and the pre-filter tapset decision.
int choose_spreading(const OpusMdcCustomMode* mode,
                     const int16_t* x,
                     int* average,
                     int last_decision,
                     int* hf_average,
                     int* tapset_decision,
                     int update_hf,
                     int end,
                     int C,
                     int M,
                     const int* spread_weights);
// Index of the first threshold above value, held at `previous` while value
// stays within the hysteresis of the previous choice's thresholds.
int hysteresis_choice(int16_t value,
                      const int16_t* thresholds,
                      const int16_t* hysteresis,
                      int count,
                      int previous);

// Codes (encoding = 1, with a RangeEncoder) or decodes (encoding = 0, with
// a RangeDecoder) the shapes of bands start..end-1 of x (and y for two
// channels). pulses: the allocation per band in 1/8 bit; tf_res the
// time-frequency changes; seed the noise seed (updated); band_energies the
// linear band amplitudes of both channels (read by the encoder's two-pass
// stereo choice at complexity 8 and above); bwe_active keeps bands 17..20
// without pulses at zero. The decoder and the resynthesising encoder leave
// the coded spectrum in x and y.
void code_band_spectra(int encoding,
                       const OpusMdcCustomMode* mode,
                       int start,
                       int end,
                       int16_t* x,
                       int16_t* y,
                       uint8_t* collapse_masks,
                       const int32_t* band_energies,
                       const int* pulses,
                       int short_blocks,
                       int spread,
                       int dual_stereo,
                       int intensity,
                       const int* tf_changes,
                       int32_t frame_bits,
                       int32_t balance,
                       RangeCoder* coder,
                       int lm,
                       int coded_bands,
                       uint32_t* seed,
                       int complexity,
                       int arch,
                       int disable_inv,
                       int bwe_active);

// Fills short blocks that received no pulses with noise at a level derived
// from the energy history (anti-collapse).
void fill_collapsed_blocks(const OpusMdcCustomMode* mode,
                           int16_t* x,
                           const uint8_t* collapse_masks,
                           int lm,
                           int channels,
                           int size,
                           int start,
                           int end,
                           const int16_t* log_e,
                           const int16_t* prev1_log_e,
                           const int16_t* prev2_log_e,
                           const int* pulses,
                           uint32_t seed,
                           int arch);

// Amplitude of every band 0 .. end - 1 of C channels: the square root of
// its energy measured on 16-bit values with a per-band shift, plus 1 (an
// all-zero band gives 1).
void measure_band_energies(const OpusMdcCustomMode* mode,
                           const int32_t* spectrum,
                           int32_t* energies,
                           int end,
                           int C,
                           int lm,
                           int arch);
// Each band of the spectrum divided by its amplitude, into Q14 shapes.
void normalise_to_unit_bands(const OpusMdcCustomMode* mode,
                             const int32_t* spectrum,
                             int16_t* x,
                             const int32_t* energies,
                             int end,
                             int C,
                             int M);

// freq = x scaled by 2^(log energy + mean) per band; bins outside
// start..end (and above the output bandwidth) are cleared.
void apply_band_energies(const OpusMdcCustomMode* mode,
                         const int16_t* x,
                         int32_t* freq,
                         const int16_t* band_log_e,
                         int start,
                         int end,
                         int M,
                         int downsample,
                         int silence);

#endif  // CODECS_TARSI_CELT_BANDS_H_
