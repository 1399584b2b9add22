/*
 * Stateless fixed-point routines of the pitch-based concealment: an
 * overflow-safe correlation, correlation peak picking with sub-sample
 * parabola refinement, a least-distortion lag search, a Q14 cross-fade, gain
 * ramps, a fade-out and the decimation used for the pitch search. int16
 * samples with 32-bit intermediate results.
 */
#ifndef AUDIO_CODEC_CONCEAL_SIGNAL_ROUTINES_H_
#define AUDIO_CODEC_CONCEAL_SIGNAL_ROUTINES_H_

#include <stddef.h>
#include <stdint.h>

namespace nbr {

class SampleRing;
class MultiChannelSamples;

// Left-shift headroom of a 32-bit value (0 for 0).
int ConcealNorm32(int32_t x);
// Bit length of a positive value (0 for 0).
int ConcealBits32(uint32_t x);

int CorrelateOverflowSafe(const int16_t* first,
                          const int16_t* second,
                          size_t length,
                          size_t lags,
                          int step,
                          int32_t* out);
void FindCorrelationPeaks(int16_t* data,
                          size_t length,
                          size_t peak_count,
                          int sample_rate,
                          size_t* lags,
                          int16_t* values);
void FitParabolaPeak(const int16_t* points,
                     int sample_rate,
                     size_t* lag,
                     int16_t* value);
size_t FindLeastDistortionLag(const int16_t* signal,
                              size_t min_lag,
                              size_t max_lag,
                              size_t length,
                              int32_t* distortion);
void CrossFadeQ14(const int16_t* first,
                  const int16_t* second,
                  size_t length,
                  int16_t* mix_factor,
                  int16_t decrement,
                  int16_t* out);
void FadeOutSignal(int16_t* samples, int32_t slope, size_t length);
uint16_t ApplyGainRamp(const int16_t* in,
                       size_t length,
                       uint16_t gain,
                       int32_t increment,
                       int16_t* out);
uint16_t ApplyGainRamp(int16_t* samples,
                       size_t length,
                       uint16_t gain,
                       int32_t increment);
uint16_t ApplyGainRamp(SampleRing* ring,
                       size_t start,
                       size_t length,
                       uint16_t gain,
                       int32_t increment);
uint16_t ApplyGainRamp(MultiChannelSamples* samples,
                       size_t start,
                       size_t length,
                       uint16_t gain,
                       int32_t increment);
void RampUpGain(const int16_t* in,
                size_t length,
                uint16_t* gain,
                int32_t increment,
                int16_t* out);
int DecimateForPitch(const int16_t* in,
                     size_t in_length,
                     size_t out_length,
                     int sample_rate,
                     bool compensate_delay,
                     int16_t* out);

// The decimation filter of a rate (Q12, newest sample first).
struct PitchDecimationFilter {
  int factor;
  int count;
  const int16_t* coefficients;
};
PitchDecimationFilter PitchDecimationFilterFor(int sample_rate);

}  // namespace nbr

#endif  // AUDIO_CODEC_CONCEAL_SIGNAL_ROUTINES_H_
