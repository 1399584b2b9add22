/*
 * Fixed-point vector routines of the voice library: fill, copy, shift, scale,
 * combine and search over int16 and int32 vectors, and the process-wide
 * kernel table through which nine hot routines are reached.
 *
 * Conventions: samples are int16, accumulators int32, lengths size_t; only
 * the low five bits of a shift count take effect; right shifts are
 * arithmetic. Element-wise routines accept the output being the same vector
 * as an input. Null pointers are not tested for, except by
 * SplScaleAddRound. Every routine is reentrant.
 *
 * The table is unset at process start; SplInitOnce binds it (once, through
 * pthread_once) and every user calls SplInitOnce before its first call
 * through the table.
 */
#ifndef VOICE_SIGNAL_SPL_VECTOR_PRIMITIVES_H_
#define VOICE_SIGNAL_SPL_VECTOR_PRIMITIVES_H_

#include <stddef.h>
#include <stdint.h>

namespace nbr {

// Clamps to -32768..32767.
inline int16_t SplSaturate16(int32_t v) {
  return static_cast<int16_t>(v > 32767 ? 32767 : (v < -32768 ? -32768 : v));
}

// Fill, copy and zero.
void SplFill16(int16_t* vector, int16_t value, size_t length);
void SplFill32(int32_t* vector, int32_t value, size_t length);
void SplZero16(int16_t* vector, size_t length);
void SplZero32(int32_t* vector, size_t length);
// destination_last[-i] = source[i]: the destination is filled backwards.
void SplCopyReversed(int16_t* destination_last,
                     const int16_t* source,
                     size_t length);
// output[0..count-1] = input[length-count..length-1].
void SplCopyTail(const int16_t* input,
                 size_t length,
                 size_t count,
                 int16_t* output);

// Shifts: a positive count shifts right, zero or negative left.
void SplShift16(int16_t* output,
                size_t length,
                const int16_t* input,
                int shift);
void SplShift32(int32_t* output,
                size_t length,
                const int32_t* input,
                int shift);
// Shifted in 32 bits, then saturated to 16.
void SplShift32To16(int16_t* output,
                    size_t length,
                    const int32_t* input,
                    int shift);

// Scaling and combination (products in 32 bits, int16 results truncated
// unless the name says Sat).
void SplScale(const int16_t* input,
              int16_t* output,
              int16_t gain,
              size_t length,
              int shift);
void SplScaleSat(const int16_t* input,
                 int16_t* output,
                 int16_t gain,
                 size_t length,
                 int shift);
void SplScaleAddTwo(const int16_t* input1,
                    int16_t gain1,
                    int shift1,
                    const int16_t* input2,
                    int16_t gain2,
                    int shift2,
                    int16_t* output,
                    size_t length);
// output = (gain1 x input1 + gain2 x input2 + round) >> shift. Returns 0, or
// -1 without writing for a negative shift, a null vector or length 0.
int SplScaleAddRound(const int16_t* input1,
                     int16_t gain1,
                     const int16_t* input2,
                     int16_t gain2,
                     int shift,
                     int16_t* output,
                     size_t length);
void SplAffine(int16_t* output,
               const int16_t* input,
               int16_t gain,
               int32_t constant,
               int shift,
               size_t length);
void SplAffineAccumulate(int16_t* output,
                         const int16_t* input,
                         int16_t gain,
                         int32_t constant,
                         int shift,
                         size_t length);
void SplAddShift(int16_t* output,
                 const int16_t* input1,
                 const int16_t* input2,
                 size_t length,
                 int shift);
void SplMultiply(int16_t* output,
                 const int16_t* input,
                 const int16_t* window,
                 size_t length,
                 int shift);
// The window is read backwards from window_last.
void SplMultiplyReversed(int16_t* output,
                         const int16_t* input,
                         const int16_t* window_last,
                         size_t length,
                         int shift);

// Searches. Magnitudes are taken in 32 (int16) or unsigned 32 (int32) bits
// and limited to the type's maximum; ties keep the earliest index.
int16_t SplPeakAbs16(const int16_t* vector, size_t length);
int32_t SplPeakAbs32(const int32_t* vector, size_t length);
int16_t SplPeak16(const int16_t* vector, size_t length);
int32_t SplPeak32(const int32_t* vector, size_t length);
int16_t SplLowest16(const int16_t* vector, size_t length);
int32_t SplLowest32(const int32_t* vector, size_t length);
size_t SplPeakAbsIndex16(const int16_t* vector, size_t length);
size_t SplPeakIndex16(const int16_t* vector, size_t length);
size_t SplPeakIndex32(const int32_t* vector, size_t length);
size_t SplLowestIndex16(const int16_t* vector, size_t length);
size_t SplLowestIndex32(const int32_t* vector, size_t length);
float SplPeakAbsFloat(const float* vector, size_t length);

// The nine routines reached through the table, one entry each.
struct SplKernelTable {
  void (*cross_correlate)(int32_t* output,
                          const int16_t* seq1,
                          const int16_t* seq2,
                          size_t length,
                          size_t lags,
                          int shift,
                          int step);
  int (*decimate_fast)(const int16_t* input,
                       size_t input_length,
                       int16_t* output,
                       size_t output_length,
                       const int16_t* coefficients,
                       size_t coefficient_count,
                       int factor,
                       size_t delay);
  int16_t (*peak_abs16)(const int16_t* vector, size_t length);
  int32_t (*peak_abs32)(const int32_t* vector, size_t length);
  int16_t (*peak16)(const int16_t* vector, size_t length);
  int32_t (*peak32)(const int32_t* vector, size_t length);
  int16_t (*lowest16)(const int16_t* vector, size_t length);
  int32_t (*lowest32)(const int32_t* vector, size_t length);
  int (*scale_add_round)(const int16_t* input1,
                         int16_t gain1,
                         const int16_t* input2,
                         int16_t gain2,
                         int shift,
                         int16_t* output,
                         size_t length);
};

// The process-wide table: every entry null until SplInitOnce has run, never
// changed afterwards.
const SplKernelTable& SplKernels();

// Binds the table once per process; concurrent callers all return after the
// binding is complete. Returns pthread_once's result (0).
int SplInitOnce();

}  // namespace nbr

#endif  // VOICE_SIGNAL_SPL_VECTOR_PRIMITIVES_H_
