/*
 * Shared tables and band operations of the neural denoiser (16 kHz, 10 ms
 * frames of 160 samples, 320-sample windows with 50 % overlap).
 *
 * Spectra have 161 complex bins of 50 Hz (bin 0 is DC, bin 160 is 8 kHz)
 * from a 320-point transform scaled by 1/320. Band values are 22 triangular
 * weights centred on the band edges (0, 1, ..., 8, 10, ..., 28, 32, 36, 40,
 * in units of 4 bins); the intervals between the edges cover bins 0..159,
 * bin 160 belongs to no band.
 *
 * The tables (transform set-up, half window, DCT table) are built once per
 * process, by the first caller of any operation that needs them (safe
 * against concurrent first calls), and are read-only afterwards.
 */
#ifndef VOICE_NS_DENOISER_TABLES_H_
#define VOICE_NS_DENOISER_TABLES_H_

#include <stddef.h>
#include <stdint.h>

namespace nbr {

constexpr int kDenoiserFrameSize = 160;
constexpr int kDenoiserWindowSize = 320;
constexpr int kDenoiserBinCount = 161;
constexpr int kDenoiserBandCount = 22;

// One complex bin.
struct DenoiserBin {
  float re;
  float im;
};

// The band edges in units of 4 bins.
extern const int16_t kDenoiserBandEdges[kDenoiserBandCount];

struct DenoiserTables {
  // w[i] = sin(pi/2 * sin^2(pi/2 * (i + 0.5) / 160)); sample i and sample
  // 319 - i of a window are multiplied by w[i].
  float half_window[kDenoiserFrameSize];
  // [i][j] = cos((i + 0.5) * j * pi / 22), column 0 times sqrt(0.5).
  float dct_table[kDenoiserBandCount][kDenoiserBandCount];
};

// Builds the shared tables if not yet built.
void InitDenoiserTables();
// The shared tables, built on first use.
const DenoiserTables& GetDenoiserTables();

// Forward transform of 320 real samples, scaled by 1/320; writes bins
// 0..160.
void DenoiserForwardTransform(const float* input, DenoiserBin* spectrum);
// The real time frame of the spectrum completed by conjugate symmetry,
// unscaled: out[n] = Re sum_k Y[k] e^(2 pi i k n / 320), 320 samples.
void DenoiserInverseTransform(const DenoiserBin* spectrum, float* output);
// Multiplies sample i and sample 319 - i of a 320-sample window by
// half_window[i].
void ApplyDenoiserWindow(float* window);

// Band energies of a spectrum (bands 0 and 21 doubled).
void ComputeBandEnergy(const DenoiserBin* spectrum, float* band_energy);
// Band correlations Re X * Re P + Im X * Im P, in the same bands.
void ComputeBandCorrelation(const DenoiserBin* x,
                            const DenoiserBin* p,
                            float* band_correlation);
// 161 bin values from 22 band values (bin 160 gets 0).
void InterpolateBandGain(const float* band_values, float* bin_values);
// Mixes the pitch-delayed spectrum `p` into `x` as far as the normalised
// band correlation `exp` exceeds the gains `g`, then brings each band of
// `x` back to its energy `ex`. Bin 160 of `x` is 0 afterwards.
void PitchFilter(DenoiserBin* x,
                 const DenoiserBin* p,
                 const float* ex,
                 const float* ep,
                 const float* exp,
                 const float* g);

}  // namespace nbr

#endif  // VOICE_NS_DENOISER_TABLES_H_
