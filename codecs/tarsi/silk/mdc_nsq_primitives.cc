#include "codecs/tarsi/silk/mdc_nsq_primitives.h"

#include "codecs/tarsi/silk/sigproc.h"

namespace tarsi_silk {
namespace mdc_nsq_primitives {

// a * c / 65536 rounded toward minus infinity (c taken as 16 bits).
int32_t MulW(int32_t a, int32_t c) {
  return Smulwb(a, c);
}
int32_t Lo(int32_t p) {
  return static_cast<int16_t>(p & 0xFFFF);
}
int32_t Hi(int32_t p) {
  return p >> 16;
}

}  // namespace mdc_nsq_primitives

int32_t mdc_nsq_ltp_prediction(const int32_t** p, const int16_t* b) {
  namespace m = mdc_nsq_primitives;
  const int32_t* q = *p;
  int32_t sum = 2;
  for (int k = 0; k < 5; k++)
    sum = AddWrap(sum, m::MulW(q[-k], b[k]));
  *p = q + 1;
  return Lshift(sum, 1);
}

int32_t mdc_nsq_harmonic_shaping(const int32_t** p, int32_t h) {
  namespace m = mdc_nsq_primitives;
  const int32_t* q = *p;
  const int32_t v = AddWrap(m::MulW(AddWrap(q[0], q[-2]), m::Lo(h)),
                            m::MulW(q[-1], m::Hi(h)));
  *p = q + 1;
  return Lshift(v, 2);
}

int32_t mdc_nsq_short_prediction(const int32_t* s,
                                 int order,
                                 const int16_t* a) {
  namespace m = mdc_nsq_primitives;
  const int taps = order == 16 ? 16 : 10;
  int32_t sum = order >> 1;
  for (int k = 0; k < taps; k++)
    sum = AddWrap(sum, m::MulW(s[-k], a[k]));
  return Lshift(sum, 4);
}

int32_t mdc_nsq_noise_feedback(const int32_t* x,
                               int32_t* d,
                               int32_t lf,
                               int order,
                               int32_t warping,
                               const int16_t* c,
                               int16_t tilt) {
  namespace m = mdc_nsq_primitives;
  const int32_t w = warping == 0 ? 0 : m::Lo(warping);
  int32_t t2 = AddWrap(*x, m::MulW(d[0], w));
  int32_t t1 = AddWrap(d[0], m::MulW(SubWrap(d[1], t2), w));
  d[0] = t2;
  int32_t acc = m::MulW(t2, c[0]);
  for (int j = 2; j < order; j += 2) {
    const int32_t t2n = AddWrap(d[j - 1], m::MulW(SubWrap(d[j], t1), w));
    d[j - 1] = t1;
    acc = AddWrap(acc, m::MulW(t1, c[j - 1]));
    const int32_t t1n = AddWrap(d[j], m::MulW(SubWrap(d[j + 1], t2n), w));
    d[j] = t2n;
    acc = AddWrap(acc, m::MulW(t2n, c[j]));
    t1 = t1n;
    t2 = t2n;
  }
  d[order - 1] = t1;
  acc = AddWrap(acc, m::MulW(t1, c[order - 1]));
  return Lshift(AddWrap(acc >> 1, m::MulW(lf >> 2, tilt)), 4);
}

void mdc_nsq_noise_feedback3(const int32_t* const x[3],
                             int32_t* const d[3],
                             const int32_t lf[3],
                             int order,
                             int32_t warping,
                             const int16_t* c,
                             int16_t tilt,
                             int32_t out[3]) {
  for (int k = 0; k < 3; k++)
    out[k] = mdc_nsq_noise_feedback(x[k], d[k], lf[k], order, warping, c, tilt);
}

int32_t mdc_nsq_lf_shaping(int32_t a, int32_t b, int32_t p) {
  namespace m = mdc_nsq_primitives;
  return Lshift(AddWrap(m::MulW(a, m::Lo(p)), m::MulW(b, m::Hi(p))), 2);
}

int32_t mdc_nsq_residual(int32_t x,
                         int32_t ltp,
                         int32_t lpc,
                         int32_t harm,
                         int32_t n_ar,
                         int32_t n_lf) {
  int32_t v = AddWrap(ltp, lpc);
  v = SubWrap(v, harm);
  v = SubWrap(v, n_ar);
  v = SubWrap(v, n_lf);
  return SubWrap(x, v >> 4);
}

}  // namespace tarsi_silk
