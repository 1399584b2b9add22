// Processor level and the dispatch tables of the codec's inner routines.
// Every codec state records the level of the machine it runs on, read once
// from the processor; the vector forms give bit for bit the generic forms'
// results, so the level changes speed, never output.
#ifndef CODECS_TARSI_CELT_CPU_SUPPORT_H_
#define CODECS_TARSI_CELT_CPU_SUPPORT_H_

#include <cstdint>

// 0 generic, 1 SSE, 2 SSE2, 3 SSE4.1, 4 AVX: 3 on x86 processors with
// SSE4.1, 2 with SSE2 only, 0 elsewhere. The same value on every call.
int select_processor_level();

// Sum of x[i] * y[i] with a wrapping 32-bit sum; 0 for n <= 0.
int32_t inner_product(const int16_t* x, const int16_t* y, int n);
// sum[k] += x[j] * y[j + k] for k = 0..3, j < len (len >= 3).
void correlation_kernel(const int16_t* x,
                        const int16_t* y,
                        int32_t sum[4],
                        int len);

using InnerProductFn = int32_t (*)(const int16_t*, const int16_t*, int);
using CorrelationKernelFn = void (*)(const int16_t*,
                                     const int16_t*,
                                     int32_t*,
                                     int);

using CombFilterConstFn =
    void (*)(int32_t*, const int32_t*, int, int, int16_t, int16_t, int16_t);
using CombFilterFadeFn = void (*)(int32_t*,
                                  const int32_t*,
                                  int,
                                  int,
                                  int,
                                  const int16_t*,
                                  const int16_t*);
using FftRadixFn = void (*)(int32_t*, int, const int16_t*, int, int, int);
using MdctPreRotateFn = void (*)(const int32_t*,
                                 int32_t*,
                                 const int16_t*,
                                 const int16_t*,
                                 int,
                                 int);
using MdctPostRotateFn = void (*)(int32_t*, const int16_t*, int);

// Tables of 8 slots, indexed by level AND 7; slots 5 to 7 stay empty.
extern const InnerProductFn kInnerProductTable[8];
extern const CorrelationKernelFn kCorrelationKernelTable[8];
// The pitch post-filter's loops (comb_filter_const, comb_filter_fade in
// celt.h): generic forms in slots 0 to 2, SSE4.1 forms in slots 3 and 4.
extern const CombFilterConstFn kCombFilterConstTable[8];
extern const CombFilterFadeFn kCombFilterFadeTable[8];
// The FFT's radix-3, radix-4 and radix-5 passes (fft_radix3_pass and so on
// in mdct.h), same slots.
extern const FftRadixFn kFftRadix3Table[8];
extern const FftRadixFn kFftRadix4Table[8];
extern const FftRadixFn kFftRadix5Table[8];
// The inverse MDCT's pre-rotation (mdct_prerotate in mdct.h), same slots.
extern const MdctPreRotateFn kMdctPreRotateTable[8];
// And its post-rotation (mdct_postrotate), same slots.
extern const MdctPostRotateFn kMdctPostRotateTable[8];

inline int32_t inner_product_dispatch(const int16_t* x,
                                      const int16_t* y,
                                      int n,
                                      int arch) {
  return kInnerProductTable[arch & 7](x, y, n);
}

#endif  // CODECS_TARSI_CELT_CPU_SUPPORT_H_
