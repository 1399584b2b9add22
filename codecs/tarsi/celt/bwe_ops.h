// Fixed-point operators of the bandwidth extension: 64-bit sums built from a
// 32-bit word and a carry, numbers held as mantissa and exponent, their
// quotients, roots and powers, and the spectrum routines built on them.
// They are independent of the CELT layer's arithmetic and round as stated.
// All routines are reentrant; the carry flag belongs to the caller.
#ifndef CODECS_TARSI_CELT_BWE_OPS_H_
#define CODECS_TARSI_CELT_BWE_OPS_H_

#include <cstdint>

int16_t bwe_sat16(int32_t x);
int32_t bwe_sat32(int64_t x);
// Left shifts that bring x into 0x40000000..0x7FFFFFFF (or the negative
// mirror range); norm(0) = 0, norm(-1) = 31.
int16_t bwe_norm(int32_t x);
int16_t bwe_norm16(int16_t x);

// a + b + *carry with 32-bit wrap; *carry becomes the carry out.
int32_t add_with_carry(int32_t a, int32_t b, int* carry);
// Mantissa of the 64-bit value hi:lo; *exponent receives its exponent.
int32_t normalize_carry_sum(int32_t hi,
                            int32_t lo,
                            int16_t* exponent,
                            int* carry);
// high = floor(a * b / 2^15); low = the low 16 bits of 2 * a * b.
void mul32x16_split(int32_t a, int16_t b, int32_t* high, int16_t* low);
// x / y = q * 2^(s + 1); returns q, s in *exponent.
int16_t div32_by16(int32_t x, int16_t y, int16_t* exponent);
// a / b = q / 2^15 * 2^s; returns q, s in *exponent.
int16_t div32_by32(int32_t a, int32_t b, int16_t* exponent);
// a / b as a Q15 fraction, limited to +-32767.
int16_t div32_frac(int32_t a, int32_t b);
// Exponent of a * 2^ea + b * 2^eb (16-bit mantissas); mantissa in *sum.
int16_t add_mant_exp16(int16_t a,
                       int16_t ea,
                       int16_t b,
                       int16_t eb,
                       int16_t* sum);
// Mantissa of a * 2^ea + b * 2^eb (32-bit mantissas); exponent in *exponent.
int32_t add_mant_exp32(int32_t a,
                       int16_t ea,
                       int32_t b,
                       int16_t eb,
                       int16_t* exponent);
// 2^(m / 2^31 * 2^e) as mantissa (returned) and exponent.
int32_t pow2_mant_exp(int32_t m, int16_t e, int16_t* exponent);
// Mantissa of sqrt(m * 2^e); the exponent is (e + 1) >> 1.
int32_t sqrt_mant(int32_t m, int16_t e);
// Mantissa of 1 / sqrt(m * 2^e); the exponent is (-e >> 1) + 1.
int32_t inv_sqrt_mant(int32_t m, int16_t e);
// 16-bit mantissa of sqrt(m * 2^e); the exponent is (e + 1) >> 1.
int16_t sqrt_mant16(int16_t m, int16_t e);

// p[offset + k] = squared, normalised x[k] for k in [first, last); *pe is
// the exponent of every p value.
void bwe_power_spectrum(int16_t first,
                        int16_t last,
                        const int32_t* x,
                        int16_t e,
                        int32_t* p,
                        int16_t* pe,
                        int16_t offset);
// Band sums of p over [offsets[b], offsets[b + 1]) for b in [first, last)
// as mantissa E[b] and exponent Ee[b]; zero when p is null.
void bwe_band_energies(int16_t first,
                       int16_t last,
                       const int16_t* offsets,
                       const int32_t* p,
                       int16_t pe,
                       int32_t* E,
                       int16_t* Ee);
// Clears p[k] wherever x[k] is coded (non-zero), k in [first, last).
void bwe_clear_coded_lines(int16_t first,
                           int16_t last,
                           const int32_t* x,
                           int32_t* p);

// Smaller normalisation count of the largest non-negative and the smallest
// negative value of x[0 .. n) (0 when the largest non-negative value is 0).
int16_t bwe_headroom(const int32_t* x, int n);

#endif  // CODECS_TARSI_CELT_BWE_OPS_H_
