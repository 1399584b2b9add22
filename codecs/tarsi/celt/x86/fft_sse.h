// SSE4.1 forms of the FFT's radix-3, -4 and -5 passes. They give exactly
// the generic forms' results (fft_radix3_pass and so on in mdct.h,
// wrapping 32-bit sums) and sit in the dispatch tables' SSE4.1 and AVX
// slots. Callers must check that the
// processor has SSE4.1; elsewhere the generic form stands in.
#ifndef CODECS_TARSI_CELT_X86_FFT_SSE_H_
#define CODECS_TARSI_CELT_X86_FFT_SSE_H_

#include <cstdint>

void fft_radix4_pass_sse41(int32_t* data,
                           int fstride,
                           const int16_t* twiddles,
                           int m,
                           int n,
                           int mm);

void fft_radix3_pass_sse41(int32_t* data,
                           int fstride,
                           const int16_t* twiddles,
                           int m,
                           int n,
                           int mm);
void fft_radix5_pass_sse41(int32_t* data,
                           int fstride,
                           const int16_t* twiddles,
                           int m,
                           int n,
                           int mm);
// The inverse MDCT's pre-rotation (mdct_prerotate in mdct.h); four values
// at a time for stride 1, the generic form for the short blocks' strides.
void mdct_prerotate_sse41(const int32_t* in,
                          int32_t* out,
                          const int16_t* trig,
                          const int16_t* bitrev,
                          int n4,
                          int stride);
// The inverse MDCT's post-rotation (mdct_postrotate in mdct.h); four
// steps from each end at a time where n4 is a multiple of 8 (the long
// blocks), the generic form otherwise.
void mdct_postrotate_sse41(int32_t* buf, const int16_t* trig, int n4);

#endif  // CODECS_TARSI_CELT_X86_FFT_SSE_H_
