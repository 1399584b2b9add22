// Vector forms of the inner product and the correlation kernel. They give
// exactly the generic forms' results (32-bit sums that wrap) and sit in the
// dispatch tables' SSE2 and SSE4.1 slots; the processor level is 0 on every
// machine, so only direct callers (the tests) run them. Callers must check
// that the processor has the extension.
#ifndef CODECS_TARSI_CELT_X86_PITCH_SSE_H_
#define CODECS_TARSI_CELT_X86_PITCH_SSE_H_

#include <cstdint>

int32_t inner_product_sse2(const int16_t* x, const int16_t* y, int n);
int32_t inner_product_sse41(const int16_t* x, const int16_t* y, int n);
// sum[k] += x[j] * y[j + k] for k = 0..3, j < len (len >= 3).
void correlation_kernel_sse41(const int16_t* x,
                              const int16_t* y,
                              int32_t sum[4],
                              int len);

#endif  // CODECS_TARSI_CELT_X86_PITCH_SSE_H_
