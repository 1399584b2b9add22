// The single CELT mode of the Tarsi codec: 48000 Hz, frames of 120 to 960
// samples, 21 bands, overlap 120. The record and every table it points to
// are constant and shared read-only by all encoders and decoders.
#ifndef CODECS_TARSI_CELT_MODES_H_
#define CODECS_TARSI_CELT_MODES_H_

#include <cstdint>

struct FftState {
  int32_t nfft;
  int16_t scale;  // Q15
  int32_t scale_shift;
  int32_t shift;  // stride exponent into the shared twiddles, -1 for all
  int16_t factors[16];
  const int16_t* bitrev;
  const int16_t* twiddles;  // complex Q15 pairs (re, im)
  const void* arch_data;
};

struct MdctLookup {
  int32_t n;
  int32_t max_shift;
  const FftState* fft[4];
  const int16_t* trig;
};

struct PulseCache {
  int32_t size;
  const int16_t* index;
  const uint8_t* bits;
  const uint8_t* caps;
};

struct OpusMdcCustomMode {
  int32_t sample_rate;
  int32_t overlap;
  int32_t band_count;
  int32_t effective_band_count;
  int16_t preemphasis[4];
  const int16_t* band_edges;
  int32_t max_lm;
  int32_t short_mdct_count;
  int32_t short_mdct_size;
  int32_t alloc_vector_count;
  const uint8_t* alloc_vectors;
  const int16_t* band_log_widths;
  const int16_t* window;
  MdctLookup mdct;
  PulseCache pulse_cache;
};

// The mode for 48000 Hz and frame sizes 960, 480, 240 or 120; null (and
// *error = -1) for anything else.
const OpusMdcCustomMode* opus_mdc_custom_mode_create(int32_t sample_rate,
                                                     int frame_size,
                                                     int* error);

// Largest number of pulses a pseudo-pulse index stands for.
inline int celt_get_pulses(int i) {
  return i < 8 ? i : (8 + (i & 7)) << ((i >> 3) - 1);
}

#endif  // CODECS_TARSI_CELT_MODES_H_
