/*
 * Fixed-point arithmetic and analysis routines of the voice library:
 * divisions and square roots with defined results where plain integer
 * arithmetic would fault, block energy with automatic scaling, dot products
 * and cross-correlations, fast FIR decimation, Q12 all-pole and all-zero
 * filters, and the Levinson-Durbin recursion.
 *
 * All routines are stateless and reentrant; filter histories live in the
 * caller's buffers (the samples just before the vectors passed in). The
 * conventions of spl_vector_primitives.h hold here too.
 */
#ifndef VOICE_SIGNAL_SPL_ARITHMETIC_H_
#define VOICE_SIGNAL_SPL_ARITHMETIC_H_

#include <stddef.h>
#include <stdint.h>

namespace nbr {

// The left shift that brings x up to bit 30: 0 for 0, 31 for -1.
int16_t SplNormShift32(int32_t x);

// Divisions; a zero denominator gives the type's largest value.
uint32_t SplDivideU32By16(uint32_t numerator, uint16_t denominator);
// Truncated towards 0; -2147483648 / -1 gives 2147483647.
int32_t SplDivide32By16(int32_t numerator, int16_t denominator);
// The same quotient truncated to its low 16 bits; 32767 for a zero
// denominator.
int16_t SplDivide32By16To16(int32_t numerator, int16_t denominator);
// numerator / denominator in Q31 for |numerator| < |denominator|; 0 for a
// numerator of 0.
int32_t SplDivideQ31(int32_t numerator, int32_t denominator);
// Q31 numerator over a normalised Q31 denominator in hi/low form.
int32_t SplDivideHiLow(int32_t numerator, int16_t den_hi, int16_t den_low);

// Approximate square root of |value| (about 1 % relative error).
int32_t SplSqrt(int32_t value);
// Exact floor of the square root of value >= 0.
int32_t SplSqrtFloor(int32_t value);
// Series square root in Q31 of a value normalised into [2^30, 2^31).
int32_t SplSqrtSeries(int32_t value);

// Right shift s such that `count` squares of the vector's largest
// magnitude, each shifted right by s, fit in 31 bits.
int16_t SplSquareScaling(const int16_t* vector, size_t length, size_t count);
// Sum of squares, each shifted right by the scaling written to *scale.
int32_t SplEnergy(const int16_t* vector, size_t length, int* scale);
// Sum of (a[i] * b[i]) >> shift in 64 bits, saturated to int32.
int32_t SplDotProductScaled(const int16_t* a,
                            const int16_t* b,
                            size_t length,
                            int shift);
// output[k] = sum_j (seq1[j] * seq2[k * step + j]) >> shift, in 32 bits.
void SplCrossCorrelate(int32_t* output,
                       const int16_t* seq1,
                       const int16_t* seq2,
                       size_t length,
                       size_t lags,
                       int shift,
                       int step);

// FIR decimation in Q12: output[m] from input[delay + m * factor] and the
// count - 1 samples before it. Returns 0, or -1 without writing when the
// output length or the coefficient count is 0, when the factor is below 1 or
// when the last output would read past the input.
int SplDecimateFast(const int16_t* input,
                    size_t input_length,
                    int16_t* output,
                    size_t output_length,
                    const int16_t* coefficients,
                    size_t coefficient_count,
                    int factor,
                    size_t delay);
// All-pole filter in Q12; reads output[-1 .. -(count-1)] as its history.
void SplFilterARQ12(const int16_t* input,
                    int16_t* output,
                    const int16_t* coefficients,
                    size_t coefficient_count,
                    size_t length);
// All-zero filter in Q12; reads input[-1 .. -(count-1)] as its history.
void SplFilterMAQ12(const int16_t* input,
                    int16_t* output,
                    const int16_t* coefficients,
                    size_t coefficient_count,
                    size_t length);

// Levinson-Durbin recursion on autocorrelation r[0..order]: a[0..order] in
// Q12 and reflection coefficients k[0..order-1] in Q15. Returns 1 for a
// stable filter; 0 when a reflection coefficient of order 2 or above exceeds
// 32750 in magnitude (k then holds the coefficients so far, a is not
// written) and, writing nothing, for an order outside 1..20.
int SplLevinsonDurbin(const int32_t* r, int16_t* a, int16_t* k, size_t order);

}  // namespace nbr

#endif  // VOICE_SIGNAL_SPL_ARITHMETIC_H_
