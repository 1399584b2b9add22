#include "codecs/vexovc1/deblock_kernels.h"

#include <cstdlib>

#include "codecs/vexovc1/decoder_context.h"

namespace vexovc1 {
namespace deblock_kernels_internal {

inline int Clip3(int lo, int hi, int v) {
  return v < lo ? lo : v > hi ? hi : v;
}
inline uint8_t Pix(int v) {
  return static_cast<uint8_t>(Clip3(0, 255, v));
}

// Luma filter of 8 lines; `xs` steps across the edge, `ls` along it.
void Luma(uint8_t* s,
          int xs,
          int ls,
          int beta,
          const int32_t* tcs,
          bool no_p,
          bool no_q) {
  for (int seg = 0; seg < 2; ++seg) {
    const int tc = tcs[seg];
    if (tc <= 0)
      continue;
    uint8_t* base = s + seg * 4 * ls;
    auto P = [&](int line, int i) -> uint8_t& {
      return base[line * ls - (i + 1) * xs];
    };
    auto Q = [&](int line, int i) -> uint8_t& {
      return base[line * ls + i * xs];
    };
    const int dp0 = std::abs(P(0, 2) - 2 * P(0, 1) + P(0, 0));
    const int dp3 = std::abs(P(3, 2) - 2 * P(3, 1) + P(3, 0));
    const int dq0 = std::abs(Q(0, 2) - 2 * Q(0, 1) + Q(0, 0));
    const int dq3 = std::abs(Q(3, 2) - 2 * Q(3, 1) + Q(3, 0));
    if (dp0 + dq0 + dp3 + dq3 >= beta)
      continue;
    auto strong_line = [&](int line, int dpq) {
      return 2 * dpq < (beta >> 2) &&
             std::abs(P(line, 3) - P(line, 0)) +
                     std::abs(Q(line, 0) - Q(line, 3)) <
                 (beta >> 3) &&
             std::abs(P(line, 0) - Q(line, 0)) < ((5 * tc + 1) >> 1);
    };
    const bool strong = strong_line(0, dp0 + dq0) && strong_line(3, dp3 + dq3);
    const bool de_p = (dp0 + dp3) < ((beta + (beta >> 1)) >> 3);
    const bool de_q = (dq0 + dq3) < ((beta + (beta >> 1)) >> 3);
    for (int k = 0; k < 4; ++k) {
      const int p0 = P(k, 0), p1 = P(k, 1), p2 = P(k, 2), p3 = P(k, 3);
      const int q0 = Q(k, 0), q1 = Q(k, 1), q2 = Q(k, 2), q3 = Q(k, 3);
      if (strong) {
        if (!no_p) {
          P(k, 0) = static_cast<uint8_t>(
              Clip3(p0 - 2 * tc, p0 + 2 * tc,
                    (p2 + 2 * p1 + 2 * p0 + 2 * q0 + q1 + 4) >> 3));
          P(k, 1) = static_cast<uint8_t>(
              Clip3(p1 - 2 * tc, p1 + 2 * tc, (p2 + p1 + p0 + q0 + 2) >> 2));
          P(k, 2) = static_cast<uint8_t>(
              Clip3(p2 - 2 * tc, p2 + 2 * tc,
                    (2 * p3 + 3 * p2 + p1 + p0 + q0 + 4) >> 3));
        }
        if (!no_q) {
          Q(k, 0) = static_cast<uint8_t>(
              Clip3(q0 - 2 * tc, q0 + 2 * tc,
                    (p1 + 2 * p0 + 2 * q0 + 2 * q1 + q2 + 4) >> 3));
          Q(k, 1) = static_cast<uint8_t>(
              Clip3(q1 - 2 * tc, q1 + 2 * tc, (p0 + q0 + q1 + q2 + 2) >> 2));
          Q(k, 2) = static_cast<uint8_t>(
              Clip3(q2 - 2 * tc, q2 + 2 * tc,
                    (p0 + q0 + q1 + 3 * q2 + 2 * q3 + 4) >> 3));
        }
        continue;
      }
      int delta = (9 * (q0 - p0) - 3 * (q1 - p1) + 8) >> 4;
      if (std::abs(delta) >= tc * 10)
        continue;
      delta = Clip3(-tc, tc, delta);
      if (!no_p)
        P(k, 0) = Pix(p0 + delta);
      if (!no_q)
        Q(k, 0) = Pix(q0 - delta);
      if (de_p && !no_p) {
        const int dp = Clip3(-(tc >> 1), tc >> 1,
                             (((p2 + p0 + 1) >> 1) - p1 + delta) >> 1);
        P(k, 1) = Pix(p1 + dp);
      }
      if (de_q && !no_q) {
        const int dq = Clip3(-(tc >> 1), tc >> 1,
                             (((q2 + q0 + 1) >> 1) - q1 - delta) >> 1);
        Q(k, 1) = Pix(q1 + dq);
      }
    }
  }
}

void Chroma(uint8_t* s,
            int xs,
            int ls,
            const int32_t* tcs,
            const uint8_t* no_p,
            const uint8_t* no_q) {
  for (int k = 0; k < 8; ++k) {
    const int seg = k >> 2;
    const int tc = tcs[seg];
    if (tc <= 0)
      continue;
    uint8_t* q = s + k * ls;
    const int p0 = q[-xs], p1 = q[-2 * xs], q0 = q[0], q1 = q[xs];
    const int delta = Clip3(-tc, tc, ((((q0 - p0) * 4) + p1 - q1 + 4) >> 3));
    if (!(no_p && no_p[seg]))
      q[-xs] = Pix(p0 + delta);
    if (!(no_q && no_q[seg]))
      q[0] = Pix(q0 - delta);
  }
}

}  // namespace deblock_kernels_internal

namespace dki = deblock_kernels_internal;

void deblock_luma_vertical_edge_flags_c(uint8_t* pix,
                                        int32_t stride,
                                        int32_t beta,
                                        const int32_t* tc,
                                        int32_t no_p,
                                        int32_t no_q) {
  dki::Luma(pix, 1, stride, beta, tc, no_p != 0, no_q != 0);
}
void deblock_luma_horizontal_edge_flags_c(uint8_t* pix,
                                          int32_t stride,
                                          int32_t beta,
                                          const int32_t* tc,
                                          int32_t no_p,
                                          int32_t no_q) {
  dki::Luma(pix, stride, 1, beta, tc, no_p != 0, no_q != 0);
}
void deblock_chroma_vertical_edge_flags_c(uint8_t* pix,
                                          int32_t stride,
                                          const int32_t* tc,
                                          const uint8_t* no_p,
                                          const uint8_t* no_q) {
  dki::Chroma(pix, 1, stride, tc, no_p, no_q);
}
void deblock_chroma_horizontal_edge_flags_c(uint8_t* pix,
                                            int32_t stride,
                                            const int32_t* tc,
                                            const uint8_t* no_p,
                                            const uint8_t* no_q) {
  dki::Chroma(pix, stride, 1, tc, no_p, no_q);
}
void deblock_luma_vertical_edge_c(uint8_t* pix,
                                  int32_t stride,
                                  int32_t beta,
                                  const int32_t* tc) {
  dki::Luma(pix, 1, stride, beta, tc, false, false);
}
void deblock_luma_horizontal_edge_c(uint8_t* pix,
                                    int32_t stride,
                                    int32_t beta,
                                    const int32_t* tc) {
  dki::Luma(pix, stride, 1, beta, tc, false, false);
}
void deblock_chroma_vertical_edge_c(uint8_t* pix,
                                    int32_t stride,
                                    const int32_t* tc) {
  dki::Chroma(pix, 1, stride, tc, nullptr, nullptr);
}
void deblock_chroma_horizontal_edge_c(uint8_t* pix,
                                      int32_t stride,
                                      const int32_t* tc) {
  dki::Chroma(pix, stride, 1, tc, nullptr, nullptr);
}

void deblock_luma_vertical_edge_pair_c(uint8_t* pix,
                                       int32_t stride,
                                       const int32_t* beta,
                                       const int32_t* tc) {
  deblock_luma_vertical_edge_c(pix, stride, beta[0], tc);
  deblock_luma_vertical_edge_c(pix + 8 * stride, stride, beta[1], tc + 2);
}
void deblock_luma_horizontal_edge_pair_c(uint8_t* pix,
                                         int32_t stride,
                                         const int32_t* beta,
                                         const int32_t* tc) {
  deblock_luma_horizontal_edge_c(pix, stride, beta[0], tc);
  deblock_luma_horizontal_edge_c(pix + 8, stride, beta[1], tc + 2);
}
void deblock_luma_vertical_edge_pair_sse42(uint8_t* pix,
                                           int32_t stride,
                                           const int32_t* beta,
                                           const int32_t* tc) {
  deblock_luma_vertical_edge_sse42(pix, stride, beta[0], tc);
  deblock_luma_vertical_edge_sse42(pix + 8 * stride, stride, beta[1], tc + 2);
}
void deblock_luma_horizontal_edge_pair_sse42(uint8_t* pix,
                                             int32_t stride,
                                             const int32_t* beta,
                                             const int32_t* tc) {
  deblock_luma_horizontal_edge_sse42(pix, stride, beta[0], tc);
  deblock_luma_horizontal_edge_sse42(pix + 8, stride, beta[1], tc + 2);
}

void init_deblocking_kernels(DeblockKernels* table, int32_t bit_depth) {
  if (bit_depth != 8)
    return;
  table->luma_vertical_flags = &deblock_luma_vertical_edge_flags_c;
  table->luma_horizontal_flags = &deblock_luma_horizontal_edge_flags_c;
  table->chroma_vertical_flags = &deblock_chroma_vertical_edge_flags_c;
  table->chroma_horizontal_flags = &deblock_chroma_horizontal_edge_flags_c;
  const bool vector =
      cpu_has_sse42 && main_kernel_table_kernel_set() != KernelSet::kPortable;
  table->luma_vertical = vector ? &deblock_luma_vertical_edge_sse42
                                : &deblock_luma_vertical_edge_c;
  table->luma_horizontal = vector ? &deblock_luma_horizontal_edge_sse42
                                  : &deblock_luma_horizontal_edge_c;
  table->chroma_vertical = vector ? &deblock_chroma_vertical_edge_sse42
                                  : &deblock_chroma_vertical_edge_c;
  table->chroma_horizontal = vector ? &deblock_chroma_horizontal_edge_sse42
                                    : &deblock_chroma_horizontal_edge_c;
  const bool avx2 =
      cpu_has_avx2 && main_kernel_table_kernel_set() == KernelSet::kAvx2;
  table->luma_vertical_pair = avx2     ? &deblock_luma_vertical_edge_pair_avx2
                              : vector ? &deblock_luma_vertical_edge_pair_sse42
                                       : &deblock_luma_vertical_edge_pair_c;
  table->luma_horizontal_pair = avx2 ? &deblock_luma_horizontal_edge_pair_avx2
                                : vector
                                    ? &deblock_luma_horizontal_edge_pair_sse42
                                    : &deblock_luma_horizontal_edge_pair_c;
}

}  // namespace vexovc1
