#include "codecs/tarsi/celt/cpu_support.h"

#include "codecs/tarsi/celt/celt.h"
#include "codecs/tarsi/celt/mdct.h"
#include "codecs/tarsi/celt/x86/comb_filter_sse.h"
#include "codecs/tarsi/celt/x86/fft_sse.h"
#include "codecs/tarsi/celt/x86/pitch_sse.h"

int select_processor_level() {
#if defined(__x86_64__) || defined(__i386__)
  // Read once: the vector forms in slots 2 and 3 give exactly the generic
  // forms' results, so the level changes speed only. Slot 4 (AVX) holds the
  // SSE4.1 forms as well, so a machine with AVX stays at 3.
  static const int level = [] {
    __builtin_cpu_init();
    if (__builtin_cpu_supports("sse4.1"))
      return 3;
    if (__builtin_cpu_supports("sse2"))
      return 2;
    return 0;
  }();
  return level;
#else
  return 0;
#endif
}

int32_t inner_product(const int16_t* x, const int16_t* y, int n) {
  uint32_t sum = 0;
  for (int i = 0; i < n; i++)
    sum += static_cast<uint32_t>(static_cast<int32_t>(x[i]) * y[i]);
  return static_cast<int32_t>(sum);
}

void correlation_kernel(const int16_t* x,
                        const int16_t* y,
                        int32_t sum[4],
                        int len) {
  TARSI_CHECK(len >= 3, "len>=3");
  uint32_t s[4] = {static_cast<uint32_t>(sum[0]), static_cast<uint32_t>(sum[1]),
                   static_cast<uint32_t>(sum[2]),
                   static_cast<uint32_t>(sum[3])};
  for (int j = 0; j < len; j++) {
    for (int k = 0; k < 4; k++)
      s[k] += static_cast<uint32_t>(static_cast<int32_t>(x[j]) * y[j + k]);
  }
  for (int k = 0; k < 4; k++)
    sum[k] = static_cast<int32_t>(s[k]);
}

// Generic forms in slots 0 and 1, the SSE2 form in slot 2, the SSE4.1 forms
// in slots 3 and 4; the slot follows the processor (select_processor_level).
const InnerProductFn kInnerProductTable[8] = {inner_product,
                                              inner_product,
                                              inner_product_sse2,
                                              inner_product_sse41,
                                              inner_product_sse41,
                                              nullptr,
                                              nullptr,
                                              nullptr};
const CorrelationKernelFn kCorrelationKernelTable[8] = {
    correlation_kernel,
    correlation_kernel,
    correlation_kernel,
    correlation_kernel_sse41,
    correlation_kernel_sse41,
    nullptr,
    nullptr,
    nullptr};
const CombFilterConstFn kCombFilterConstTable[8] = {comb_filter_const,
                                                    comb_filter_const,
                                                    comb_filter_const,
                                                    comb_filter_const_sse41,
                                                    comb_filter_const_sse41,
                                                    nullptr,
                                                    nullptr,
                                                    nullptr};
const CombFilterFadeFn kCombFilterFadeTable[8] = {comb_filter_fade,
                                                  comb_filter_fade,
                                                  comb_filter_fade,
                                                  comb_filter_fade_sse41,
                                                  comb_filter_fade_sse41,
                                                  nullptr,
                                                  nullptr,
                                                  nullptr};
const FftRadixFn kFftRadix4Table[8] = {fft_radix4_pass,
                                       fft_radix4_pass,
                                       fft_radix4_pass,
                                       fft_radix4_pass_sse41,
                                       fft_radix4_pass_sse41,
                                       nullptr,
                                       nullptr,
                                       nullptr};
const FftRadixFn kFftRadix5Table[8] = {fft_radix5_pass,
                                       fft_radix5_pass,
                                       fft_radix5_pass,
                                       fft_radix5_pass_sse41,
                                       fft_radix5_pass_sse41,
                                       nullptr,
                                       nullptr,
                                       nullptr};
const FftRadixFn kFftRadix3Table[8] = {fft_radix3_pass,
                                       fft_radix3_pass,
                                       fft_radix3_pass,
                                       fft_radix3_pass_sse41,
                                       fft_radix3_pass_sse41,
                                       nullptr,
                                       nullptr,
                                       nullptr};
const MdctPreRotateFn kMdctPreRotateTable[8] = {
    mdct_prerotate,       mdct_prerotate, mdct_prerotate, mdct_prerotate_sse41,
    mdct_prerotate_sse41, nullptr,        nullptr,        nullptr};
const MdctPostRotateFn kMdctPostRotateTable[8] = {mdct_postrotate,
                                                  mdct_postrotate,
                                                  mdct_postrotate,
                                                  mdct_postrotate_sse41,
                                                  mdct_postrotate_sse41,
                                                  nullptr,
                                                  nullptr,
                                                  nullptr};
