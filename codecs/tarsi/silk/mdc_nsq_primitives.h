// Per-sample prediction and shaping terms of the multiple-description
// noise-shaping quantisers, which run several quantiser states side by side
// over the same samples. Results are Q14 (the residual Q10); all arithmetic
// wraps on overflow.
#ifndef CODECS_TARSI_SILK_MDC_NSQ_PRIMITIVES_H_
#define CODECS_TARSI_SILK_MDC_NSQ_PRIMITIVES_H_

#include <cstdint>

namespace tarsi_silk {

// 2 (2 + sum mul_w(p[-k], b[k])), k = 0..4; advances *p by one sample.
int32_t mdc_nsq_ltp_prediction(const int32_t** p, const int16_t* b);
// 4 (mul_w(p[0] + p[-2], lo(h)) + mul_w(p[-1], hi(h))); advances *p.
int32_t mdc_nsq_harmonic_shaping(const int32_t** p, int32_t h);
// 16 (order / 2 + sum mul_w(s[-k], a[k])) over 10 taps, or 16 when order
// is 16.
int32_t mdc_nsq_short_prediction(const int32_t* s, int order, const int16_t* a);
// Warped shaping feedback of input *x through state d (order entries,
// updated), with the tilt applied to the low-frequency state lf.
int32_t mdc_nsq_noise_feedback(const int32_t* x,
                               int32_t* d,
                               int32_t lf,
                               int order,
                               int32_t warping,
                               const int16_t* c,
                               int16_t tilt);
// mdc_nsq_noise_feedback for three states in order 0, 1, 2.
void mdc_nsq_noise_feedback3(const int32_t* const x[3],
                             int32_t* const d[3],
                             const int32_t lf[3],
                             int order,
                             int32_t warping,
                             const int16_t* c,
                             int16_t tilt,
                             int32_t out[3]);
// 4 (mul_w(a, lo(p)) + mul_w(b, hi(p))).
int32_t mdc_nsq_lf_shaping(int32_t a, int32_t b, int32_t p);
// x - ((ltp + lpc - harm - n_ar - n_lf) >> 4), truncating.
int32_t mdc_nsq_residual(int32_t x,
                         int32_t ltp,
                         int32_t lpc,
                         int32_t harm,
                         int32_t n_ar,
                         int32_t n_lf);

}  // namespace tarsi_silk

#endif  // CODECS_TARSI_SILK_MDC_NSQ_PRIMITIVES_H_
