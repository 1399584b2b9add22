/*
 * Sample-format conversions of the voice library between int16, float in
 * the int16 range ("FloatS16") and float in [-1, 1], and the down-mix of
 * interleaved frames to mono. Each conversion takes a source, a count and a
 * destination; a count of 0 does nothing. Not-a-number inputs convert to 0.
 */
#ifndef VOICE_BASE_SAMPLE_CONVERSIONS_H_
#define VOICE_BASE_SAMPLE_CONVERSIONS_H_

#include <stddef.h>
#include <stdint.h>

namespace nimbra {

// [-1, 1] to int16: 1 and above give 32767, -1 and below -32768, else
// rounded half away from zero after scaling by 32767 (positive) or 32768.
void FloatToS16(const float* src, size_t count, int16_t* dst);
// int16 to [-1, 1]: v / 32767 for positive v, v / 32768 otherwise.
void S16ToFloat(const int16_t* src, size_t count, float* dst);
// int16-range float to int16, rounded half away from zero and saturated
// (32766.5 and above give 32767, -32767.5 and below -32768).
void FloatS16ToS16(const float* src, size_t count, int16_t* dst);
// [-1, 1] to the int16 range: v x 32767 for positive v, v x 32768 otherwise.
void FloatToFloatS16(const float* src, size_t count, float* dst);
// The int16 range to [-1, 1]: v / 32767 for positive v, v / 32768 otherwise.
void FloatS16ToFloat(const float* src, size_t count, float* dst);

// One value of the conversions above.
int16_t FloatS16ToS16Sample(float v);

// Mono average of every interleaved frame: the int16 form sums in 32 bits
// and truncates toward zero, the float form divides in float. One channel
// copies; no frames or channels do nothing.
void DownmixInterleavedToMono(const int16_t* interleaved,
                              size_t frames,
                              size_t channels,
                              int16_t* dst);
void DownmixInterleavedToMono(const float* interleaved,
                              size_t frames,
                              size_t channels,
                              float* dst);

}  // namespace nimbra

#endif  // VOICE_BASE_SAMPLE_CONVERSIONS_H_
