#include "codecs/vexovc1/mc_kernels.h"

namespace vexovc1 {

const int16_t luma_filter_coeffs[3][8] = {{-1, 4, -10, 58, 17, -5, 1, 0},
                                          {-1, 4, -11, 40, 40, -11, 4, -1},
                                          {0, 1, -5, 17, 58, -10, 4, -1}};
const int16_t chroma_filter_coeffs[7][4] = {
    {-2, 58, 10, -2}, {-4, 54, 16, -2}, {-6, 46, 28, -4}, {-4, 36, 36, -4},
    {-4, 28, 46, -6}, {-2, 16, 54, -4}, {-2, 10, 58, -2}};

namespace mc_kernels_internal {

inline uint8_t ClipByte(int32_t v) {
  return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
}

inline int16_t Saturate16(int32_t v) {
  return static_cast<int16_t>(v < -32768 ? -32768 : v > 32767 ? 32767 : v);
}

// Filter sum of TAPS samples around `p` along `step`; tap k applies to the
// sample at offset k - (TAPS / 2 - 1).
template <int TAPS, typename T>
inline int32_t Sum(const T* p, int32_t step, const int16_t* c) {
  constexpr int kBefore = TAPS / 2 - 1;
  int32_t s = 0;
  for (int k = 0; k < TAPS; ++k)
    s += c[k] * static_cast<int32_t>(p[(k - kBefore) * step]);
  return s;
}

// Explicit weighted prediction of one intermediate sample.
inline uint8_t WeightUni(int32_t p, int32_t w, int32_t o, int32_t d) {
  const int32_t log2wd = d + 6;
  return ClipByte(((p * w + (1 << (log2wd - 1))) >> log2wd) + o);
}

inline uint8_t WeightBi(int32_t p0,
                        int32_t p1,
                        int32_t w0,
                        int32_t o0,
                        int32_t w1,
                        int32_t o1,
                        int32_t d) {
  const int32_t log2wd = d + 6;
  return ClipByte((p0 * w0 + p1 * w1 + (o0 + o1 + 1) * (1 << log2wd)) >>
                  (log2wd + 1));
}

// One-dimensional 8-bit filters: STEP_V selects the vertical direction.
template <int TAPS, bool kVertical>
inline int32_t Filter8(const uint8_t* p, int32_t ss, const int16_t* c) {
  return Sum<TAPS>(p, kVertical ? ss : 1, c);
}

template <int F, bool kVertical>
void UniLuma(uint8_t* dst,
             int32_t ds,
             const uint8_t* src,
             int32_t ss,
             int32_t w,
             int32_t h) {
  const int16_t* c = luma_filter_coeffs[F - 1];
  for (int y = 0; y < h; ++y, dst += ds, src += ss)
    for (int x = 0; x < w; ++x)
      dst[x] = ClipByte((Filter8<8, kVertical>(src + x, ss, c) + 32) >> 6);
}

template <int F, bool kVertical>
void BiLuma(uint8_t* dst,
            int32_t ds,
            const uint8_t* src,
            int32_t ss,
            const int16_t* tmp,
            int32_t ts,
            int32_t w,
            int32_t h) {
  const int16_t* c = luma_filter_coeffs[F - 1];
  for (int y = 0; y < h; ++y, dst += ds, src += ss, tmp += ts)
    for (int x = 0; x < w; ++x)
      dst[x] =
          ClipByte((Filter8<8, kVertical>(src + x, ss, c) + tmp[x] + 64) >> 7);
}

template <int F, bool kVertical>
void LumaToIntermediate(int16_t* dst,
                        int32_t ds,
                        const uint8_t* src,
                        int32_t ss,
                        int32_t w,
                        int32_t h) {
  const int16_t* c = luma_filter_coeffs[F - 1];
  for (int y = 0; y < h; ++y, dst += ds, src += ss)
    for (int x = 0; x < w; ++x)
      dst[x] = static_cast<int16_t>(Filter8<8, kVertical>(src + x, ss, c));
}

// Second stage of two-dimensional luma interpolation: v = s >> 6 over the
// 16-bit first-stage sums. The 16-bit outputs saturate v, so that in the
// extreme half-sample case (v up to 33150) every form of the kernel gives
// the same picture.
template <int F>
void UniLumaHv(uint8_t* dst,
               int32_t ds,
               const int16_t* src,
               int32_t ss,
               int32_t w,
               int32_t h) {
  const int16_t* c = luma_filter_coeffs[F - 1];
  for (int y = 0; y < h; ++y, dst += ds, src += ss)
    for (int x = 0; x < w; ++x)
      dst[x] = ClipByte(((Sum<8>(src + x, ss, c) >> 6) + 32) >> 6);
}

template <int F>
void LumaHvToIntermediate(int16_t* dst,
                          int32_t ds,
                          const int16_t* src,
                          int32_t ss,
                          int32_t w,
                          int32_t h) {
  const int16_t* c = luma_filter_coeffs[F - 1];
  for (int y = 0; y < h; ++y, dst += ds, src += ss)
    for (int x = 0; x < w; ++x)
      dst[x] = Saturate16(Sum<8>(src + x, ss, c) >> 6);
}

template <int F>
void LumaHvBi(uint8_t* dst,
              int32_t ds,
              const int16_t* src,
              int32_t ss,
              const int16_t* other,
              int32_t os,
              int32_t w,
              int32_t h) {
  const int16_t* c = luma_filter_coeffs[F - 1];
  for (int y = 0; y < h; ++y, dst += ds, src += ss, other += os)
    for (int x = 0; x < w; ++x)
      dst[x] = ClipByte(
          (Saturate16(Sum<8>(src + x, ss, c) >> 6) + other[x] + 64) >> 7);
}

// Chroma prediction of one reference at 14-bit precision by class:
// 0 whole, 1 horizontal, 2 vertical, 3 both.
template <int kClass>
void ChromaPredict(int32_t* out,
                   const uint8_t* src,
                   int32_t ss,
                   int32_t w,
                   int32_t h,
                   int32_t fx,
                   int32_t fy) {
  if (kClass == 0) {
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        out[y * 64 + x] = src[y * ss + x] << 6;
  } else if (kClass == 1 || kClass == 2) {
    const int16_t* c = chroma_filter_coeffs[(kClass == 1 ? fx : fy) - 1];
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        out[y * 64 + x] = Sum<4>(src + y * ss + x, kClass == 1 ? 1 : ss, c);
  } else {
    const int16_t* cx = chroma_filter_coeffs[fx - 1];
    const int16_t* cy = chroma_filter_coeffs[fy - 1];
    int16_t m[80 * 64];
    for (int y = 0; y < h + 3; ++y)
      for (int x = 0; x < w; ++x)
        m[y * 64 + x] =
            static_cast<int16_t>(Sum<4>(src + (y - 1) * ss + x, 1, cx));
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        out[y * 64 + x] = Sum<4>(m + (y + 1) * 64 + x, 64, cy) >> 6;
  }
}

void UniChromaH(uint8_t* dst,
                int32_t ds,
                const uint8_t* src,
                int32_t ss,
                int32_t w,
                int32_t h,
                int32_t frac) {
  const int16_t* c = chroma_filter_coeffs[frac - 1];
  for (int y = 0; y < h; ++y, dst += ds, src += ss)
    for (int x = 0; x < w; ++x)
      dst[x] = ClipByte((Sum<4>(src + x, 1, c) + 32) >> 6);
}

void UniChromaV(uint8_t* dst,
                int32_t ds,
                const uint8_t* src,
                int32_t ss,
                int32_t w,
                int32_t h,
                int32_t frac) {
  const int16_t* c = chroma_filter_coeffs[frac - 1];
  for (int y = 0; y < h; ++y, dst += ds, src += ss)
    for (int x = 0; x < w; ++x)
      dst[x] = ClipByte((Sum<4>(src + x, ss, c) + 32) >> 6);
}

void UniChromaHv(uint8_t* dst,
                 int32_t ds,
                 const uint8_t* src,
                 int32_t ss,
                 int32_t w,
                 int32_t h,
                 int32_t fx,
                 int32_t fy) {
  if (w <= 0 || h <= 0)
    return;
  int32_t p[64 * 64];
  ChromaPredict<3>(p, src, ss, w, h, fx, fy);
  for (int y = 0; y < h; ++y, dst += ds)
    for (int x = 0; x < w; ++x)
      dst[x] = ClipByte((p[y * 64 + x] + 32) >> 6);
}

template <int kClassA, int kClassB>
void BiChroma(uint8_t* dst,
              int32_t ds,
              const uint8_t* src_a,
              int32_t sa,
              const uint8_t* src_b,
              int32_t sb,
              int32_t w,
              int32_t h,
              int32_t fxa,
              int32_t fya,
              int32_t fxb,
              int32_t fyb) {
  if (w <= 0 || h <= 0)
    return;
  int32_t a[64 * 64], b[64 * 64];
  ChromaPredict<kClassA>(a, src_a, sa, w, h, fxa, fya);
  ChromaPredict<kClassB>(b, src_b, sb, w, h, fxb, fyb);
  for (int y = 0; y < h; ++y, dst += ds)
    for (int x = 0; x < w; ++x)
      dst[x] = ClipByte((a[y * 64 + x] + b[y * 64 + x] + 64) >> 7);
}

void ChromaHToIntermediate(int16_t* dst,
                           int32_t ds,
                           const uint8_t* src,
                           int32_t ss,
                           int32_t w,
                           int32_t h,
                           const int16_t* c) {
  for (int y = 0; y < h; ++y, dst += ds, src += ss)
    for (int x = 0; x < w; ++x)
      dst[x] = static_cast<int16_t>(Sum<4>(src + x, 1, c));
}

void ChromaVToIntermediate(int16_t* dst,
                           int32_t ds,
                           const uint8_t* src,
                           int32_t ss,
                           int32_t w,
                           int32_t h,
                           const int16_t* c) {
  for (int y = 0; y < h; ++y, dst += ds, src += ss)
    for (int x = 0; x < w; ++x)
      dst[x] = static_cast<int16_t>(Sum<4>(src + x, ss, c));
}

void ChromaHvToIntermediate(int16_t* dst,
                            int32_t ds,
                            const int16_t* src,
                            int32_t ss,
                            int32_t w,
                            int32_t h,
                            const int16_t* c) {
  for (int y = 0; y < h; ++y, dst += ds, src += ss)
    for (int x = 0; x < w; ++x)
      dst[x] = static_cast<int16_t>(Sum<4>(src + x, ss, c) >> 6);
}

template <int F, bool kVertical>
void WeightedUniLuma(uint8_t* dst,
                     int32_t ds,
                     const uint8_t* src,
                     int32_t ss,
                     int32_t w,
                     int32_t h,
                     int32_t weight,
                     int32_t offset,
                     int32_t d) {
  const int16_t* c = luma_filter_coeffs[F - 1];
  for (int y = 0; y < h; ++y, dst += ds, src += ss)
    for (int x = 0; x < w; ++x)
      dst[x] =
          WeightUni(Filter8<8, kVertical>(src + x, ss, c), weight, offset, d);
}

template <bool kVertical>
void WeightedUniChroma(uint8_t* dst,
                       int32_t ds,
                       const uint8_t* src,
                       int32_t ss,
                       int32_t w,
                       int32_t h,
                       int32_t frac,
                       int32_t weight,
                       int32_t offset,
                       int32_t d) {
  const int16_t* c = chroma_filter_coeffs[frac - 1];
  for (int y = 0; y < h; ++y, dst += ds, src += ss)
    for (int x = 0; x < w; ++x)
      dst[x] =
          WeightUni(Filter8<4, kVertical>(src + x, ss, c), weight, offset, d);
}

void WeightedUniChromaHv(uint8_t* dst,
                         int32_t ds,
                         const uint8_t* src,
                         int32_t ss,
                         int32_t w,
                         int32_t h,
                         int32_t fx,
                         int32_t fy,
                         int32_t weight,
                         int32_t offset,
                         int32_t d) {
  if (w <= 0 || h <= 0)
    return;
  int32_t p[64 * 64];
  ChromaPredict<3>(p, src, ss, w, h, fx, fy);
  for (int y = 0; y < h; ++y, dst += ds)
    for (int x = 0; x < w; ++x)
      dst[x] = WeightUni(p[y * 64 + x], weight, offset, d);
}

template <int TAPS, bool kVertical>
void WeightedBi(uint8_t* dst,
                int32_t ds,
                const uint8_t* src,
                int32_t ss,
                const int16_t* pred0,
                int32_t ps,
                int32_t w,
                int32_t h,
                int32_t w0,
                int32_t o0,
                int32_t w1,
                int32_t o1,
                int32_t d,
                const int16_t* c) {
  for (int y = 0; y < h; ++y, dst += ds, src += ss, pred0 += ps)
    for (int x = 0; x < w; ++x)
      dst[x] = WeightBi(pred0[x], Filter8<TAPS, kVertical>(src + x, ss, c), w0,
                        o0, w1, o1, d);
}

template <int F>
void WeightedUniLumaHv(uint8_t* dst,
                       int32_t ds,
                       const int16_t* src,
                       int32_t ss,
                       int32_t w,
                       int32_t h,
                       int32_t weight,
                       int32_t offset,
                       int32_t d) {
  const int16_t* c = luma_filter_coeffs[F - 1];
  for (int y = 0; y < h; ++y, dst += ds, src += ss)
    for (int x = 0; x < w; ++x)
      dst[x] = WeightUni(Sum<8>(src + x, ss, c) >> 6, weight, offset, d);
}

template <int TAPS>
void WeightedBiHv(uint8_t* dst,
                  int32_t ds,
                  const int16_t* src,
                  int32_t ss,
                  const int16_t* pred0,
                  int32_t ps,
                  int32_t w,
                  int32_t h,
                  int32_t w0,
                  int32_t o0,
                  int32_t w1,
                  int32_t o1,
                  int32_t d,
                  const int16_t* c) {
  for (int y = 0; y < h; ++y, dst += ds, src += ss, pred0 += ps)
    for (int x = 0; x < w; ++x)
      dst[x] =
          WeightBi(pred0[x], Sum<TAPS>(src + x, ss, c) >> 6, w0, o0, w1, o1, d);
}

}  // namespace mc_kernels_internal

namespace mck = mc_kernels_internal;

void uni_copy(uint8_t* dst,
              int32_t ds,
              const uint8_t* src,
              int32_t ss,
              int32_t w,
              int32_t h) {
  for (int y = 0; y < h; ++y, dst += ds, src += ss)
    for (int x = 0; x < w; ++x)
      dst[x] = src[x];
}

void copy_to_intermediate(int16_t* dst,
                          int32_t ds,
                          const uint8_t* src,
                          int32_t ss,
                          int32_t w,
                          int32_t h) {
  for (int y = 0; y < h; ++y, dst += ds, src += ss)
    for (int x = 0; x < w; ++x)
      dst[x] = static_cast<int16_t>(src[x] << 6);
}

void bi_copy(uint8_t* dst,
             int32_t ds,
             const uint8_t* src,
             int32_t ss,
             const int16_t* tmp,
             int32_t ts,
             int32_t w,
             int32_t h) {
  for (int y = 0; y < h; ++y, dst += ds, src += ss, tmp += ts)
    for (int x = 0; x < w; ++x)
      dst[x] = mck::ClipByte(((src[x] << 6) + tmp[x] + 64) >> 7);
}

void weighted_uni_copy(uint8_t* dst,
                       int32_t ds,
                       const uint8_t* src,
                       int32_t ss,
                       int32_t w,
                       int32_t h,
                       int32_t weight,
                       int32_t offset,
                       int32_t log2_denom) {
  for (int y = 0; y < h; ++y, dst += ds, src += ss)
    for (int x = 0; x < w; ++x)
      dst[x] = mck::WeightUni(src[x] << 6, weight, offset, log2_denom);
}

void weighted_bi_copy(uint8_t* dst,
                      int32_t ds,
                      const uint8_t* src,
                      int32_t ss,
                      const int16_t* tmp,
                      int32_t ts,
                      int32_t w,
                      int32_t h,
                      int32_t w0,
                      int32_t o0,
                      int32_t w1,
                      int32_t o1,
                      int32_t log2_denom) {
  for (int y = 0; y < h; ++y, dst += ds, src += ss, tmp += ts)
    for (int x = 0; x < w; ++x)
      dst[x] = mck::WeightBi(tmp[x], src[x] << 6, w0, o0, w1, o1, log2_denom);
}

void bi_average_copy(uint8_t* dst,
                     int32_t ds,
                     const uint8_t* src0,
                     int32_t s0,
                     const uint8_t* src1,
                     int32_t s1,
                     int32_t w,
                     int32_t h) {
  for (int y = 0; y < h; ++y, dst += ds, src0 += s0, src1 += s1)
    for (int x = 0; x < w; ++x)
      dst[x] = static_cast<uint8_t>((src0[x] + src1[x] + 1) >> 1);
}

// The interpolating slot kernels by name, each one form of the templates
// above.
void uni_luma_h1(uint8_t* dst,
                 int32_t ds,
                 const uint8_t* src,
                 int32_t ss,
                 int32_t w,
                 int32_t h) {
  mck::UniLuma<1, false>(dst, ds, src, ss, w, h);
}

void uni_luma_h2(uint8_t* dst,
                 int32_t ds,
                 const uint8_t* src,
                 int32_t ss,
                 int32_t w,
                 int32_t h) {
  mck::UniLuma<2, false>(dst, ds, src, ss, w, h);
}

void uni_luma_h3(uint8_t* dst,
                 int32_t ds,
                 const uint8_t* src,
                 int32_t ss,
                 int32_t w,
                 int32_t h) {
  mck::UniLuma<3, false>(dst, ds, src, ss, w, h);
}

void uni_luma_v1(uint8_t* dst,
                 int32_t ds,
                 const uint8_t* src,
                 int32_t ss,
                 int32_t w,
                 int32_t h) {
  mck::UniLuma<1, true>(dst, ds, src, ss, w, h);
}

void uni_luma_v2(uint8_t* dst,
                 int32_t ds,
                 const uint8_t* src,
                 int32_t ss,
                 int32_t w,
                 int32_t h) {
  mck::UniLuma<2, true>(dst, ds, src, ss, w, h);
}

void uni_luma_v3(uint8_t* dst,
                 int32_t ds,
                 const uint8_t* src,
                 int32_t ss,
                 int32_t w,
                 int32_t h) {
  mck::UniLuma<3, true>(dst, ds, src, ss, w, h);
}

void uni_luma_hv1(uint8_t* dst,
                  int32_t ds,
                  const int16_t* src,
                  int32_t ss,
                  int32_t w,
                  int32_t h) {
  mck::UniLumaHv<1>(dst, ds, src, ss, w, h);
}

void uni_luma_hv2(uint8_t* dst,
                  int32_t ds,
                  const int16_t* src,
                  int32_t ss,
                  int32_t w,
                  int32_t h) {
  mck::UniLumaHv<2>(dst, ds, src, ss, w, h);
}

void uni_luma_hv3(uint8_t* dst,
                  int32_t ds,
                  const int16_t* src,
                  int32_t ss,
                  int32_t w,
                  int32_t h) {
  mck::UniLumaHv<3>(dst, ds, src, ss, w, h);
}

void luma_hv_to_intermediate1(int16_t* dst,
                              int32_t ds,
                              const int16_t* src,
                              int32_t ss,
                              int32_t w,
                              int32_t h) {
  mck::LumaHvToIntermediate<1>(dst, ds, src, ss, w, h);
}

void luma_hv_to_intermediate2(int16_t* dst,
                              int32_t ds,
                              const int16_t* src,
                              int32_t ss,
                              int32_t w,
                              int32_t h) {
  mck::LumaHvToIntermediate<2>(dst, ds, src, ss, w, h);
}

void luma_hv_to_intermediate3(int16_t* dst,
                              int32_t ds,
                              const int16_t* src,
                              int32_t ss,
                              int32_t w,
                              int32_t h) {
  mck::LumaHvToIntermediate<3>(dst, ds, src, ss, w, h);
}

void luma_hv_bi1(uint8_t* dst,
                 int32_t ds,
                 const int16_t* src,
                 int32_t ss,
                 const int16_t* other,
                 int32_t os,
                 int32_t w,
                 int32_t h) {
  mck::LumaHvBi<1>(dst, ds, src, ss, other, os, w, h);
}

void luma_hv_bi2(uint8_t* dst,
                 int32_t ds,
                 const int16_t* src,
                 int32_t ss,
                 const int16_t* other,
                 int32_t os,
                 int32_t w,
                 int32_t h) {
  mck::LumaHvBi<2>(dst, ds, src, ss, other, os, w, h);
}

void luma_hv_bi3(uint8_t* dst,
                 int32_t ds,
                 const int16_t* src,
                 int32_t ss,
                 const int16_t* other,
                 int32_t os,
                 int32_t w,
                 int32_t h) {
  mck::LumaHvBi<3>(dst, ds, src, ss, other, os, w, h);
}

void bi_chroma_full_full(uint8_t* dst,
                         int32_t ds,
                         const uint8_t* src_a,
                         int32_t sa,
                         const uint8_t* src_b,
                         int32_t sb,
                         int32_t w,
                         int32_t h,
                         int32_t fxa,
                         int32_t fya,
                         int32_t fxb,
                         int32_t fyb) {
  mck::BiChroma<0, 0>(dst, ds, src_a, sa, src_b, sb, w, h, fxa, fya, fxb, fyb);
}

void bi_chroma_h_full(uint8_t* dst,
                      int32_t ds,
                      const uint8_t* src_a,
                      int32_t sa,
                      const uint8_t* src_b,
                      int32_t sb,
                      int32_t w,
                      int32_t h,
                      int32_t fxa,
                      int32_t fya,
                      int32_t fxb,
                      int32_t fyb) {
  mck::BiChroma<1, 0>(dst, ds, src_a, sa, src_b, sb, w, h, fxa, fya, fxb, fyb);
}

void bi_chroma_v_full(uint8_t* dst,
                      int32_t ds,
                      const uint8_t* src_a,
                      int32_t sa,
                      const uint8_t* src_b,
                      int32_t sb,
                      int32_t w,
                      int32_t h,
                      int32_t fxa,
                      int32_t fya,
                      int32_t fxb,
                      int32_t fyb) {
  mck::BiChroma<2, 0>(dst, ds, src_a, sa, src_b, sb, w, h, fxa, fya, fxb, fyb);
}

void bi_chroma_hv_full(uint8_t* dst,
                       int32_t ds,
                       const uint8_t* src_a,
                       int32_t sa,
                       const uint8_t* src_b,
                       int32_t sb,
                       int32_t w,
                       int32_t h,
                       int32_t fxa,
                       int32_t fya,
                       int32_t fxb,
                       int32_t fyb) {
  mck::BiChroma<3, 0>(dst, ds, src_a, sa, src_b, sb, w, h, fxa, fya, fxb, fyb);
}

void bi_chroma_h_h(uint8_t* dst,
                   int32_t ds,
                   const uint8_t* src_a,
                   int32_t sa,
                   const uint8_t* src_b,
                   int32_t sb,
                   int32_t w,
                   int32_t h,
                   int32_t fxa,
                   int32_t fya,
                   int32_t fxb,
                   int32_t fyb) {
  mck::BiChroma<1, 1>(dst, ds, src_a, sa, src_b, sb, w, h, fxa, fya, fxb, fyb);
}

void bi_chroma_v_h(uint8_t* dst,
                   int32_t ds,
                   const uint8_t* src_a,
                   int32_t sa,
                   const uint8_t* src_b,
                   int32_t sb,
                   int32_t w,
                   int32_t h,
                   int32_t fxa,
                   int32_t fya,
                   int32_t fxb,
                   int32_t fyb) {
  mck::BiChroma<2, 1>(dst, ds, src_a, sa, src_b, sb, w, h, fxa, fya, fxb, fyb);
}

void bi_chroma_v_v(uint8_t* dst,
                   int32_t ds,
                   const uint8_t* src_a,
                   int32_t sa,
                   const uint8_t* src_b,
                   int32_t sb,
                   int32_t w,
                   int32_t h,
                   int32_t fxa,
                   int32_t fya,
                   int32_t fxb,
                   int32_t fyb) {
  mck::BiChroma<2, 2>(dst, ds, src_a, sa, src_b, sb, w, h, fxa, fya, fxb, fyb);
}

void bi_chroma_hv_h(uint8_t* dst,
                    int32_t ds,
                    const uint8_t* src_a,
                    int32_t sa,
                    const uint8_t* src_b,
                    int32_t sb,
                    int32_t w,
                    int32_t h,
                    int32_t fxa,
                    int32_t fya,
                    int32_t fxb,
                    int32_t fyb) {
  mck::BiChroma<3, 1>(dst, ds, src_a, sa, src_b, sb, w, h, fxa, fya, fxb, fyb);
}

void bi_chroma_hv_v(uint8_t* dst,
                    int32_t ds,
                    const uint8_t* src_a,
                    int32_t sa,
                    const uint8_t* src_b,
                    int32_t sb,
                    int32_t w,
                    int32_t h,
                    int32_t fxa,
                    int32_t fya,
                    int32_t fxb,
                    int32_t fyb) {
  mck::BiChroma<3, 2>(dst, ds, src_a, sa, src_b, sb, w, h, fxa, fya, fxb, fyb);
}

void bi_chroma_hv_hv(uint8_t* dst,
                     int32_t ds,
                     const uint8_t* src_a,
                     int32_t sa,
                     const uint8_t* src_b,
                     int32_t sb,
                     int32_t w,
                     int32_t h,
                     int32_t fxa,
                     int32_t fya,
                     int32_t fxb,
                     int32_t fyb) {
  mck::BiChroma<3, 3>(dst, ds, src_a, sa, src_b, sb, w, h, fxa, fya, fxb, fyb);
}

void weighted_uni_luma_h1(uint8_t* dst,
                          int32_t ds,
                          const uint8_t* src,
                          int32_t ss,
                          int32_t w,
                          int32_t h,
                          int32_t weight,
                          int32_t offset,
                          int32_t log2_denom) {
  mck::WeightedUniLuma<1, false>(dst, ds, src, ss, w, h, weight, offset,
                                 log2_denom);
}

void weighted_uni_luma_h2(uint8_t* dst,
                          int32_t ds,
                          const uint8_t* src,
                          int32_t ss,
                          int32_t w,
                          int32_t h,
                          int32_t weight,
                          int32_t offset,
                          int32_t log2_denom) {
  mck::WeightedUniLuma<2, false>(dst, ds, src, ss, w, h, weight, offset,
                                 log2_denom);
}

void weighted_uni_luma_h3(uint8_t* dst,
                          int32_t ds,
                          const uint8_t* src,
                          int32_t ss,
                          int32_t w,
                          int32_t h,
                          int32_t weight,
                          int32_t offset,
                          int32_t log2_denom) {
  mck::WeightedUniLuma<3, false>(dst, ds, src, ss, w, h, weight, offset,
                                 log2_denom);
}

void weighted_uni_luma_v1(uint8_t* dst,
                          int32_t ds,
                          const uint8_t* src,
                          int32_t ss,
                          int32_t w,
                          int32_t h,
                          int32_t weight,
                          int32_t offset,
                          int32_t log2_denom) {
  mck::WeightedUniLuma<1, true>(dst, ds, src, ss, w, h, weight, offset,
                                log2_denom);
}

void weighted_uni_luma_v2(uint8_t* dst,
                          int32_t ds,
                          const uint8_t* src,
                          int32_t ss,
                          int32_t w,
                          int32_t h,
                          int32_t weight,
                          int32_t offset,
                          int32_t log2_denom) {
  mck::WeightedUniLuma<2, true>(dst, ds, src, ss, w, h, weight, offset,
                                log2_denom);
}

void weighted_uni_luma_v3(uint8_t* dst,
                          int32_t ds,
                          const uint8_t* src,
                          int32_t ss,
                          int32_t w,
                          int32_t h,
                          int32_t weight,
                          int32_t offset,
                          int32_t log2_denom) {
  mck::WeightedUniLuma<3, true>(dst, ds, src, ss, w, h, weight, offset,
                                log2_denom);
}

void weighted_uni_luma_hv1(uint8_t* dst,
                           int32_t ds,
                           const int16_t* src,
                           int32_t ss,
                           int32_t w,
                           int32_t h,
                           int32_t weight,
                           int32_t offset,
                           int32_t log2_denom) {
  mck::WeightedUniLumaHv<1>(dst, ds, src, ss, w, h, weight, offset, log2_denom);
}

void weighted_uni_luma_hv2(uint8_t* dst,
                           int32_t ds,
                           const int16_t* src,
                           int32_t ss,
                           int32_t w,
                           int32_t h,
                           int32_t weight,
                           int32_t offset,
                           int32_t log2_denom) {
  mck::WeightedUniLumaHv<2>(dst, ds, src, ss, w, h, weight, offset, log2_denom);
}

void weighted_uni_luma_hv3(uint8_t* dst,
                           int32_t ds,
                           const int16_t* src,
                           int32_t ss,
                           int32_t w,
                           int32_t h,
                           int32_t weight,
                           int32_t offset,
                           int32_t log2_denom) {
  mck::WeightedUniLumaHv<3>(dst, ds, src, ss, w, h, weight, offset, log2_denom);
}

void mc_kernels_install(MainKernelTable* t) {
  t->uni_copy = &uni_copy;
  t->copy_to_intermediate = &copy_to_intermediate;
  t->bi_copy = &bi_copy;
  t->weighted_uni_copy = &weighted_uni_copy;
  t->weighted_bi_copy = &weighted_bi_copy;
  t->bi_average_copy = &bi_average_copy;
  t->uni_luma_h[0] = &uni_luma_h1;
  t->uni_luma_h[1] = &uni_luma_h2;
  t->uni_luma_h[2] = &uni_luma_h3;
  t->uni_luma_v[0] = &uni_luma_v1;
  t->uni_luma_v[1] = &uni_luma_v2;
  t->uni_luma_v[2] = &uni_luma_v3;
  t->bi_luma_h[0] = &mck::BiLuma<1, false>;
  t->bi_luma_h[1] = &mck::BiLuma<2, false>;
  t->bi_luma_h[2] = &mck::BiLuma<3, false>;
  t->bi_luma_v[0] = &mck::BiLuma<1, true>;
  t->bi_luma_v[1] = &mck::BiLuma<2, true>;
  t->bi_luma_v[2] = &mck::BiLuma<3, true>;
  t->luma_h_to_intermediate[0] = &mck::LumaToIntermediate<1, false>;
  t->luma_h_to_intermediate[1] = &mck::LumaToIntermediate<2, false>;
  t->luma_h_to_intermediate[2] = &mck::LumaToIntermediate<3, false>;
  t->luma_v_to_intermediate[0] = &mck::LumaToIntermediate<1, true>;
  t->luma_v_to_intermediate[1] = &mck::LumaToIntermediate<2, true>;
  t->luma_v_to_intermediate[2] = &mck::LumaToIntermediate<3, true>;
  t->uni_luma_hv[0] = &uni_luma_hv1;
  t->uni_luma_hv[1] = &uni_luma_hv2;
  t->uni_luma_hv[2] = &uni_luma_hv3;
  t->luma_hv_to_intermediate[0] = &luma_hv_to_intermediate1;
  t->luma_hv_to_intermediate[1] = &luma_hv_to_intermediate2;
  t->luma_hv_to_intermediate[2] = &luma_hv_to_intermediate3;
  t->luma_hv_bi[0] = &luma_hv_bi1;
  t->luma_hv_bi[1] = &luma_hv_bi2;
  t->luma_hv_bi[2] = &luma_hv_bi3;
  t->uni_chroma_h = &mck::UniChromaH;
  t->uni_chroma_v = &mck::UniChromaV;
  t->uni_chroma_hv = &mck::UniChromaHv;
  t->bi_chroma[0] = &bi_chroma_full_full;
  t->bi_chroma[1] = &bi_chroma_h_full;
  t->bi_chroma[2] = &bi_chroma_v_full;
  t->bi_chroma[3] = &bi_chroma_hv_full;
  t->bi_chroma[4] = &bi_chroma_h_h;
  t->bi_chroma[5] = &bi_chroma_v_h;
  t->bi_chroma[6] = &bi_chroma_v_v;
  t->bi_chroma[7] = &bi_chroma_hv_h;
  t->bi_chroma[8] = &bi_chroma_hv_v;
  t->bi_chroma[9] = &bi_chroma_hv_hv;
  t->chroma_h_to_intermediate = &mck::ChromaHToIntermediate;
  t->chroma_v_to_intermediate = &mck::ChromaVToIntermediate;
  t->chroma_hv_to_intermediate = &mck::ChromaHvToIntermediate;
  t->weighted_uni_luma_h[0] = &weighted_uni_luma_h1;
  t->weighted_uni_luma_h[1] = &weighted_uni_luma_h2;
  t->weighted_uni_luma_h[2] = &weighted_uni_luma_h3;
  t->weighted_uni_luma_v[0] = &weighted_uni_luma_v1;
  t->weighted_uni_luma_v[1] = &weighted_uni_luma_v2;
  t->weighted_uni_luma_v[2] = &weighted_uni_luma_v3;
  t->weighted_uni_chroma_h = &mck::WeightedUniChroma<false>;
  t->weighted_uni_chroma_v = &mck::WeightedUniChroma<true>;
  t->weighted_uni_chroma_hv = &mck::WeightedUniChromaHv;
  t->weighted_bi_luma_h = &mck::WeightedBi<8, false>;
  t->weighted_bi_chroma_h[0] = &mck::WeightedBi<4, false>;
  t->weighted_bi_chroma_h[1] = &mck::WeightedBi<4, false>;
  t->weighted_bi_luma_v = &mck::WeightedBi<8, true>;
  t->weighted_bi_chroma_v[0] = &mck::WeightedBi<4, true>;
  t->weighted_bi_chroma_v[1] = &mck::WeightedBi<4, true>;
  t->weighted_uni_luma_hv[0] = &weighted_uni_luma_hv1;
  t->weighted_uni_luma_hv[1] = &weighted_uni_luma_hv2;
  t->weighted_uni_luma_hv[2] = &weighted_uni_luma_hv3;
  t->weighted_bi_luma_hv = &mck::WeightedBiHv<8>;
  t->weighted_bi_chroma_hv[0] = &mck::WeightedBiHv<4>;
  t->weighted_bi_chroma_hv[1] = &mck::WeightedBiHv<4>;
}

}  // namespace vexovc1
