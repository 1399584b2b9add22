// SSE4.1 forms of the pitch post-filter's two inner loops. They give exactly
// the generic forms' results (comb_filter_const, comb_filter_fade) and sit in
// the dispatch tables' SSE4.1 and AVX slots. Callers must check that the
// processor has SSE4.1; elsewhere the generic forms stand in.
#ifndef CODECS_TARSI_CELT_X86_COMB_FILTER_SSE_H_
#define CODECS_TARSI_CELT_X86_COMB_FILTER_SSE_H_

#include <cstdint>

void comb_filter_const_sse41(int32_t* y,
                             const int32_t* x,
                             int t,
                             int n,
                             int16_t g10,
                             int16_t g11,
                             int16_t g12);
void comb_filter_fade_sse41(int32_t* y,
                            const int32_t* x,
                            int t0,
                            int t1,
                            int n,
                            const int16_t gains[6],
                            const int16_t* window);

#endif  // CODECS_TARSI_CELT_X86_COMB_FILTER_SSE_H_
