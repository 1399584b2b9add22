#include "codecs/vexovc1/intra_kernel_table.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "codecs/vexovc1/decoder_context.h"
#include "codecs/vexovc1/intra_kernels.h"
#include "codecs/vexovc1/main_kernel_table.h"
#include "codecs/vexovc1/palette_kernels.h"

namespace vexovc1 {
namespace intra_kernel_table_internal {

const int8_t kAngle[35] = {0,   0,   32,  26,  21,  17,  13,  9,   5,
                           2,   0,   -2,  -5,  -9,  -13, -17, -21, -26,
                           -32, -26, -21, -17, -13, -9,  -5,  -2,  0,
                           2,   5,   9,   13,  17,  21,  26,  32};

// Projection of the side array for the negative angles, by |angle| 2, 5, 9,
// 13, 17, 21, 26: entry k (x = -1 - k) = -1 + ((x * invAngle + 128) >> 8).
struct Projections {
  uint8_t bytes[93];
  const uint8_t* arrays[7];
  Projections() {
    static const int kAbs[7] = {2, 5, 9, 13, 17, 21, 26};
    static const int kInv[7] = {-4096, -1638, -910, -630, -482, -390, -315};
    int at = 0;
    for (int i = 0; i < 7; ++i) {
      arrays[i] = bytes + at;
      for (int k = 0; k < kAbs[i]; ++k) {
        const int x = -1 - k;
        bytes[at++] = static_cast<uint8_t>(-1 + ((x * kInv[i] + 128) >> 8));
      }
    }
  }
};

const Projections& Projection() {
  static const Projections projections;
  return projections;
}

inline uint8_t Clip(int v) {
  return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
}

template <int kLog2>
void Planar(uint8_t* dst,
            int32_t stride,
            const uint8_t* top,
            const uint8_t* left) {
  constexpr int n = 1 << kLog2;
  for (int y = 0; y < n; ++y) {
    for (int x = 0; x < n; ++x) {
      const uint16_t sum =
          static_cast<uint16_t>((n - 1 - x) * left[y] + (x + 1) * top[n] +
                                (n - 1 - y) * top[x] + (y + 1) * left[n] + n);
      dst[y * stride + x] = static_cast<uint8_t>(sum >> (kLog2 + 1));
    }
  }
}

template <int kLog2>
void Dc(uint8_t* dst, int32_t stride, const uint8_t* top, const uint8_t* left) {
  constexpr int n = 1 << kLog2;
  int sum = n;
  for (int i = 0; i < n; ++i)
    sum += top[i] + left[i];
  const uint8_t dc = static_cast<uint8_t>(sum >> (kLog2 + 1));
  for (int y = 0; y < n; ++y)
    memset(dst + y * stride, dc, n);
}

template <int kLog2>
void Vertical(uint8_t* dst, int32_t stride, const uint8_t* top) {
  constexpr int n = 1 << kLog2;
  for (int y = 0; y < n; ++y)
    memcpy(dst + y * stride, top, n);
}

template <int kLog2>
void Horizontal(uint8_t* dst, int32_t stride, const uint8_t* left) {
  constexpr int n = 1 << kLog2;
  for (int y = 0; y < n; ++y)
    memset(dst + y * stride, left[y], n);
}

// Angular prediction from `ref` (ref(k) at ref[k]) along the main array:
// the vertical class writes rows, the horizontal class columns.
void Project(uint8_t* dst,
             int32_t stride,
             int32_t n,
             const uint8_t* ref,
             int32_t angle,
             int32_t vertical) {
  for (int c = 0; c < n; ++c) {
    const int pos = (c + 1) * angle;
    const int idx = pos >> 5, f = pos & 31;
    for (int t = 0; t < n; ++t) {
      const int a = ref[t + idx + 1];
      const int v = f ? ((32 - f) * a + f * ref[t + idx + 2] + 16) >> 5 : a;
      if (vertical)
        dst[c * stride + t] = static_cast<uint8_t>(v);
      else
        dst[t * stride + c] = static_cast<uint8_t>(v);
    }
  }
}

// `project` is the portable projection or a vector form of it.
void Positive(uint8_t* dst,
              int32_t stride,
              int n,
              const uint8_t* main,
              int mode,
              bool vertical,
              IntraProjectFn project = &Project) {
  // ref(k) = main[k - 1].
  project(dst, stride, n, main - 1, kAngle[mode], vertical);
}

void Negative(uint8_t* dst,
              int32_t stride,
              int n,
              const uint8_t* main,
              const uint8_t* side,
              int mode,
              bool vertical,
              IntraProjectFn project = &Project) {
  const int angle = kAngle[mode];
  uint8_t buffer[32 + 32 + 4];
  uint8_t* ref = buffer + 32;  // ref(-32 .. n + 3)
  memcpy(ref, main - 1, static_cast<size_t>(n) + 4);
  const int last = (n * angle) >> 5;
  if (last < -1) {
    const uint8_t* projection =
        Projection().arrays[vertical ? 25 - mode : mode - 11];
    for (int k = -1; k >= last; --k)
      ref[k] = side[projection[-1 - k]];
  }
  project(dst, stride, n, ref, angle, vertical);
}

}  // namespace intra_kernel_table_internal

namespace iki = intra_kernel_table_internal;

void planar_4(uint8_t* d, int32_t s, const uint8_t* t, const uint8_t* l) {
  iki::Planar<2>(d, s, t, l);
}
void planar_8(uint8_t* d, int32_t s, const uint8_t* t, const uint8_t* l) {
  iki::Planar<3>(d, s, t, l);
}
void planar_16(uint8_t* d, int32_t s, const uint8_t* t, const uint8_t* l) {
  iki::Planar<4>(d, s, t, l);
}
void planar_32(uint8_t* d, int32_t s, const uint8_t* t, const uint8_t* l) {
  iki::Planar<5>(d, s, t, l);
}
void dc_4(uint8_t* d, int32_t s, const uint8_t* t, const uint8_t* l) {
  iki::Dc<2>(d, s, t, l);
}
void dc_8(uint8_t* d, int32_t s, const uint8_t* t, const uint8_t* l) {
  iki::Dc<3>(d, s, t, l);
}
void dc_16(uint8_t* d, int32_t s, const uint8_t* t, const uint8_t* l) {
  iki::Dc<4>(d, s, t, l);
}
void dc_32(uint8_t* d, int32_t s, const uint8_t* t, const uint8_t* l) {
  iki::Dc<5>(d, s, t, l);
}
void vertical_4(uint8_t* d, int32_t s, const uint8_t* t) {
  iki::Vertical<2>(d, s, t);
}
void vertical_8(uint8_t* d, int32_t s, const uint8_t* t) {
  iki::Vertical<3>(d, s, t);
}
void vertical_16(uint8_t* d, int32_t s, const uint8_t* t) {
  iki::Vertical<4>(d, s, t);
}
void vertical_32(uint8_t* d, int32_t s, const uint8_t* t) {
  iki::Vertical<5>(d, s, t);
}
void horizontal_4(uint8_t* d, int32_t s, const uint8_t* l) {
  iki::Horizontal<2>(d, s, l);
}
void horizontal_8(uint8_t* d, int32_t s, const uint8_t* l) {
  iki::Horizontal<3>(d, s, l);
}
void horizontal_16(uint8_t* d, int32_t s, const uint8_t* l) {
  iki::Horizontal<4>(d, s, l);
}
void horizontal_32(uint8_t* d, int32_t s, const uint8_t* l) {
  iki::Horizontal<5>(d, s, l);
}

void horizontal_edge_filter(uint8_t* dst,
                            int32_t /*stride*/,
                            int32_t log2,
                            const uint8_t* top,
                            const uint8_t* left) {
  const int n = 1 << log2;
  for (int x = 0; x < n; ++x)
    dst[x] = iki::Clip(left[0] + ((top[x] - top[-1]) >> 1));
}

void vertical_edge_filter(uint8_t* dst,
                          int32_t stride,
                          int32_t log2,
                          const uint8_t* top,
                          const uint8_t* left) {
  const int n = 1 << log2;
  for (int y = 0; y < n; ++y)
    dst[y * stride] = iki::Clip(top[0] + ((left[y] - left[-1]) >> 1));
}

void dc_edge_filter(uint8_t* dst,
                    int32_t stride,
                    int32_t log2,
                    const uint8_t* top,
                    const uint8_t* left) {
  const int n = 1 << log2;
  const int dc = dst[0];
  dst[0] = static_cast<uint8_t>((left[0] + 2 * dc + top[0] + 2) >> 2);
  for (int x = 1; x < n; ++x)
    dst[x] = static_cast<uint8_t>((top[x] + 3 * dc + 2) >> 2);
  for (int y = 1; y < n; ++y)
    dst[y * stride] = static_cast<uint8_t>((left[y] + 3 * dc + 2) >> 2);
}

void smooth_reference(const uint8_t* top,
                      const uint8_t* left,
                      uint8_t* out_top,
                      uint8_t* out_left,
                      int32_t log2) {
  const int m = 2 << log2;
  const uint8_t* in[2] = {top, left};
  uint8_t* out[2] = {out_top, out_left};
  for (int a = 0; a < 2; ++a) {
    for (int i = 0; i < m - 1; ++i)
      out[a][i] = static_cast<uint8_t>(
          (in[a][i - 1] + 2 * in[a][i] + in[a][i + 1] + 2) >> 2);
    out[a][m - 1] = in[a][m - 1];
  }
  const uint8_t corner =
      static_cast<uint8_t>((left[0] + 2 * top[-1] + top[0] + 2) >> 2);
  out_top[-1] = corner;
  out_left[-1] = corner;
}

void strong_smooth_reference(const uint8_t* top,
                             const uint8_t* left,
                             uint8_t* out_top,
                             uint8_t* out_left) {
  const int corner = top[-1];
  const uint8_t* in[2] = {top, left};
  uint8_t* out[2] = {out_top, out_left};
  for (int a = 0; a < 2; ++a) {
    for (int i = 0; i < 63; ++i)
      out[a][i] = static_cast<uint8_t>(
          ((63 - i) * corner + (i + 1) * in[a][63] + 32) >> 6);
    out[a][63] = in[a][63];
  }
  out_top[-1] = static_cast<uint8_t>(corner);
  out_left[-1] = static_cast<uint8_t>(corner);
}

void angular_diagonal_2(uint8_t* dst,
                        int32_t stride,
                        int32_t n,
                        const uint8_t* left,
                        const uint8_t* /*top*/,
                        int32_t /*mode*/) {
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x)
      dst[y * stride + x] = left[x + y + 1];
}

void angular_horizontal_positive(uint8_t* dst,
                                 int32_t stride,
                                 int32_t n,
                                 const uint8_t* left,
                                 const uint8_t* /*top*/,
                                 int32_t mode) {
  iki::Positive(dst, stride, n, left, mode, false);
}

void angular_horizontal_negative(uint8_t* dst,
                                 int32_t stride,
                                 int32_t n,
                                 const uint8_t* left,
                                 const uint8_t* top,
                                 int32_t mode) {
  iki::Negative(dst, stride, n, left, top, mode, false);
}

void angular_diagonal_18(uint8_t* dst,
                         int32_t stride,
                         int32_t n,
                         const uint8_t* left,
                         const uint8_t* top,
                         int32_t /*mode*/) {
  // ref(k) for k = -(n - 1) .. n - 1: the left samples reversed, the
  // corner, the top samples; row y is the run starting at ref(-y).
  uint8_t buffer[2 * 32];
  uint8_t* ref = buffer + 31;
  ref[0] = top[-1];
  for (int k = 1; k < n; ++k) {
    ref[k] = top[k - 1];
    ref[-k] = left[k - 1];
  }
  for (int y = 0; y < n; ++y)
    memcpy(dst + y * stride, ref - y, static_cast<size_t>(n));
}

void angular_vertical_negative(uint8_t* dst,
                               int32_t stride,
                               int32_t n,
                               const uint8_t* left,
                               const uint8_t* top,
                               int32_t mode) {
  iki::Negative(dst, stride, n, top, left, mode, true);
}

void angular_vertical_positive(uint8_t* dst,
                               int32_t stride,
                               int32_t n,
                               const uint8_t* /*left*/,
                               const uint8_t* top,
                               int32_t mode) {
  iki::Positive(dst, stride, n, top, mode, true);
}

void angular_diagonal_34(uint8_t* dst,
                         int32_t stride,
                         int32_t n,
                         const uint8_t* /*left*/,
                         const uint8_t* top,
                         int32_t /*mode*/) {
  for (int y = 0; y < n; ++y)
    memcpy(dst + y * stride, top + y + 1, static_cast<size_t>(n));
}

void angular_horizontal_positive_sse41(uint8_t* dst,
                                       int32_t stride,
                                       int32_t n,
                                       const uint8_t* left,
                                       const uint8_t* /*top*/,
                                       int32_t mode) {
  iki::Positive(dst, stride, n, left, mode, false,
                &intra_angular_project_sse41);
}

void angular_horizontal_negative_sse41(uint8_t* dst,
                                       int32_t stride,
                                       int32_t n,
                                       const uint8_t* left,
                                       const uint8_t* top,
                                       int32_t mode) {
  iki::Negative(dst, stride, n, left, top, mode, false,
                &intra_angular_project_sse41);
}

void angular_vertical_negative_sse41(uint8_t* dst,
                                     int32_t stride,
                                     int32_t n,
                                     const uint8_t* left,
                                     const uint8_t* top,
                                     int32_t mode) {
  iki::Negative(dst, stride, n, top, left, mode, true,
                &intra_angular_project_sse41);
}

void angular_vertical_positive_sse41(uint8_t* dst,
                                     int32_t stride,
                                     int32_t n,
                                     const uint8_t* /*left*/,
                                     const uint8_t* top,
                                     int32_t mode) {
  iki::Positive(dst, stride, n, top, mode, true, &intra_angular_project_sse41);
}

void angular_horizontal_positive_avx2(uint8_t* dst,
                                      int32_t stride,
                                      int32_t n,
                                      const uint8_t* left,
                                      const uint8_t* /*top*/,
                                      int32_t mode) {
  iki::Positive(dst, stride, n, left, mode, false, &intra_angular_project_avx2);
}

void angular_horizontal_negative_avx2(uint8_t* dst,
                                      int32_t stride,
                                      int32_t n,
                                      const uint8_t* left,
                                      const uint8_t* top,
                                      int32_t mode) {
  iki::Negative(dst, stride, n, left, top, mode, false,
                &intra_angular_project_avx2);
}

void angular_vertical_negative_avx2(uint8_t* dst,
                                    int32_t stride,
                                    int32_t n,
                                    const uint8_t* left,
                                    const uint8_t* top,
                                    int32_t mode) {
  iki::Negative(dst, stride, n, top, left, mode, true,
                &intra_angular_project_avx2);
}

void angular_vertical_positive_avx2(uint8_t* dst,
                                    int32_t stride,
                                    int32_t n,
                                    const uint8_t* /*left*/,
                                    const uint8_t* top,
                                    int32_t mode) {
  iki::Positive(dst, stride, n, top, mode, true, &intra_angular_project_avx2);
}

void vexovc1_intra_predict(LocalContext* context,
                           int32_t x,
                           int32_t y,
                           int32_t log2,
                           int32_t c_idx) {
  const SequenceParameterSet* sps = context->sps;
  const PictureParameterSet* pps = context->pps;
  const IntraKernelTable& k = context->intra_kernel_table;
  const INTERFACE_INNER_FRAME& frame = context->current->frame;
  const int s = c_idx ? 1 : 0;
  const int n = 1 << log2;
  const int xc = x >> s, yc = y >> s;
  const int stride = frame.strides[c_idx];
  uint8_t* dst = vexovc1_inner_frame_plane(&frame, c_idx, 0) + yc * stride + xc;
  const int mode =
      c_idx ? context->intra_chroma_mode : context->intra_luma_mode;

  uint8_t top_buf[2 * 32 + 1], left_buf[2 * 32 + 1];
  uint8_t* top = top_buf + 1;
  uint8_t* left = left_buf + 1;
  const uint32_t mask = context->intra_neighbours;
  const int left_extent =
      (static_cast<int>(sps->pic_height_in_luma_samples) - y) >> s;
  const int top_extent =
      (static_cast<int>(sps->pic_width_in_luma_samples) - x) >> s;
  const bool constrained = pps->constrained_intra_pred_flag != 0;
  // Without constrained intra prediction a neighbour group is usable as a
  // whole, cut only by the picture's edge: the usable left samples are
  // p[-1][0 .. left_count - 1] and the usable top samples p[0 .. top_count
  // - 1][-1] whenever the below-left (above-right) group is usable only
  // with the left (above) one. The samples are then copied as runs and the
  // substitution fills the runs' ends.
  const auto extent = [n](int count) {
    return count < 0 ? 0 : count > n ? n : count;
  };
  int left_count = (mask & kIntraLeft) ? extent(left_extent) : 0;
  if (left_count == n && (mask & kIntraBelowLeft))
    left_count += extent(left_extent - n);
  int top_count = (mask & kIntraAbove) ? extent(top_extent) : 0;
  if (top_count == n && (mask & kIntraAboveRight))
    top_count += extent(top_extent - n);
  const bool runs =
      !constrained &&
      ((mask & kIntraBelowLeft) == 0 || left_count > n || left_extent <= n) &&
      ((mask & kIntraAboveRight) == 0 || top_count > n || top_extent <= n);
  if (runs) {
    const bool corner = (mask & kIntraAboveLeft) != 0;
    if (!left_count && !corner && !top_count) {
      memset(top_buf, 128, sizeof(top_buf));
      memset(left_buf, 128, sizeof(left_buf));
    } else {
      const uint8_t* column = dst - 1;
      for (int i = 0; i < left_count; ++i)
        left[i] = column[i * stride];
      if (corner)
        top[-1] = dst[-stride - 1];
      memcpy(top, dst - stride, static_cast<size_t>(top_count));
      // In the order bottom-left, up, corner, right: samples before the
      // first usable one take its value, the others their predecessor's.
      const uint8_t first = left_count ? left[left_count - 1]
                            : corner   ? top[-1]
                                       : top[0];
      memset(left + left_count, first, static_cast<size_t>(2 * n - left_count));
      if (!corner)
        top[-1] = left_count ? left[0] : first;
      memset(top + top_count, top_count ? top[top_count - 1] : top[-1],
             static_cast<size_t>(2 * n - top_count));
    }
    left[-1] = top[-1];
  } else {
    // Sample by sample: line[0] = p[-1][2n-1] up the left column to
    // line[2n-1] = p[-1][0], line[2n] the corner, then the top row.
    uint8_t line[4 * 32 + 1];
    uint8_t available[4 * 32 + 1];
    const int step = (1 << sps->min_cb_log2_size_y) >> s;
    auto intra_at = [&](int xs, int ys) {
      const int xl = xs << s, yl = ys << s;
      return (context
                  ->intra_blocks[(yl >> 2) * context->intra_blocks_stride +
                                 (xl >> 2)]
                  .flags &
              kBlockIntra) != 0;
    };
    for (int i = 0; i < 2 * n; ++i) {
      const uint32_t bit = i < n ? kIntraLeft : kIntraBelowLeft;
      bool av = (mask & bit) && i < left_extent;
      if (av && constrained)
        av = intra_at(xc - 1, yc + (i / step) * step);
      available[2 * n - 1 - i] = av;
      if (av)
        line[2 * n - 1 - i] = dst[i * stride - 1];
    }
    {
      bool av = (mask & kIntraAboveLeft) != 0;
      if (av && constrained)
        av = intra_at(xc - 1, yc - 1);
      available[2 * n] = av;
      if (av)
        line[2 * n] = dst[-stride - 1];
    }
    for (int i = 0; i < 2 * n; ++i) {
      const uint32_t bit = i < n ? kIntraAbove : kIntraAboveRight;
      bool av = (mask & bit) && i < top_extent;
      if (av && constrained)
        av = intra_at(xc + (i / step) * step, yc - 1);
      available[2 * n + 1 + i] = av;
      if (av)
        line[2 * n + 1 + i] = dst[-stride + i];
    }
    // Substitution in the order bottom-left, up, corner, right.
    const int total = 4 * n + 1;
    int first = 0;
    while (first < total && !available[first])
      ++first;
    if (first == total) {
      memset(line, 128, static_cast<size_t>(total));
    } else {
      for (int i = 0; i < first; ++i)
        line[i] = line[first];
      for (int i = first + 1; i < total; ++i)
        if (!available[i])
          line[i] = line[i - 1];
    }
    top[-1] = left[-1] = line[2 * n];
    for (int i = 0; i < 2 * n; ++i) {
      left[i] = line[2 * n - 1 - i];
      top[i] = line[2 * n + 1 + i];
    }
  }

  const bool luma = c_idx == 0;
  bool filter = false;
  if ((luma || sps->chroma_format_idc == 3) &&
      !sps->intra_smoothing_disabled_flag && n != 4 && mode != 1) {
    const int dist = std::min(std::abs(mode - 26), std::abs(mode - 10));
    filter = dist > (n == 8 ? 7 : n == 16 ? 1 : 0);
  }
  uint8_t ftop_buf[2 * 32 + 1], fleft_buf[2 * 32 + 1];
  if (filter) {
    uint8_t* ftop = ftop_buf + 1;
    uint8_t* fleft = fleft_buf + 1;
    const int corner = top[-1];
    if (luma && n == 32 && sps->strong_intra_smoothing_enabled_flag &&
        std::abs(corner + top[63] - 2 * top[31]) < 8 &&
        std::abs(corner + left[63] - 2 * left[31]) < 8)
      k.strong_smooth_reference(top, left, ftop, fleft);
    else
      k.smooth_reference(top, left, ftop, fleft, log2);
    top = ftop;
    left = fleft;
  }
  const int size_index = log2 - 2;
  const bool edge = luma && n < 32;
  switch (mode) {
    case 0:
      k.planar[size_index](dst, stride, top, left);
      break;
    case 1:
      k.dc[size_index](dst, stride, top, left);
      if (edge)
        k.dc_edge_filter(dst, stride, log2, top, left);
      break;
    case 10:
      k.horizontal[size_index](dst, stride, left);
      if (edge)
        k.horizontal_edge_filter(dst, stride, log2, top, left);
      break;
    case 26:
      k.vertical[size_index](dst, stride, top);
      if (edge)
        k.vertical_edge_filter(dst, stride, log2, top, left);
      break;
    default:
      k.angular[mode - 2](dst, stride, n, left, top, mode);
      break;
  }
}

void intra_predict_4(LocalContext* context, int32_t x, int32_t y, int32_t c) {
  vexovc1_intra_predict(context, x, y, 2, c);
}
void intra_predict_8(LocalContext* context, int32_t x, int32_t y, int32_t c) {
  vexovc1_intra_predict(context, x, y, 3, c);
}
void intra_predict_16(LocalContext* context, int32_t x, int32_t y, int32_t c) {
  vexovc1_intra_predict(context, x, y, 4, c);
}
void intra_predict_32(LocalContext* context, int32_t x, int32_t y, int32_t c) {
  vexovc1_intra_predict(context, x, y, 5, c);
}

void intra_kernel_table_init(IntraKernelTable* table, int32_t bit_depth) {
  if (bit_depth != 8)
    return;
  *table = IntraKernelTable{
      {intra_predict_4, intra_predict_8, intra_predict_16, intra_predict_32},
      {planar_4, planar_8, planar_16, planar_32},
      {dc_4, dc_8, dc_16, dc_32},
      {vertical_4, vertical_8, vertical_16, vertical_32},
      {horizontal_4, horizontal_8, horizontal_16, horizontal_32},
      horizontal_edge_filter,
      vertical_edge_filter,
      dc_edge_filter,
      smooth_reference,
      strong_smooth_reference,
      {},
      {palette_block_8, palette_block_16, palette_block_32},
      {palette_fill_8, palette_fill_16, palette_fill_32},
  };
  for (int mode = 2; mode <= 34; ++mode) {
    IntraAngularFn fn;
    if (mode == 2)
      fn = angular_diagonal_2;
    else if (mode < 10)
      fn = angular_horizontal_positive;
    else if (mode == 10)
      fn = nullptr;
    else if (mode < 18)
      fn = angular_horizontal_negative;
    else if (mode == 18)
      fn = angular_diagonal_18;
    else if (mode < 26)
      fn = angular_vertical_negative;
    else if (mode == 26)
      fn = nullptr;
    else if (mode < 34)
      fn = angular_vertical_positive;
    else
      fn = angular_diagonal_34;
    table->angular[mode - 2] = fn;
  }
  const KernelSet set = main_kernel_table_kernel_set();
  if (set == KernelSet::kPortable)
    return;
  const bool avx2 = set == KernelSet::kAvx2;
  table->planar[0] = planar_4_sse41;
  table->planar[1] = planar_8_sse41;
  table->planar[2] = planar_16_sse41;
  table->planar[3] = avx2 ? planar_32_avx2 : planar_32_sse41;
  table->dc[0] = dc_4_sse41;
  table->dc[1] = dc_8_sse41;
  table->dc[2] = dc_16_sse41;
  table->dc[3] = avx2 ? dc_32_avx2 : dc_32_sse41;
  for (int mode = 3; mode <= 33; ++mode) {
    IntraAngularFn fn = nullptr;
    if (mode < 10)
      fn = avx2 ? angular_horizontal_positive_avx2
                : angular_horizontal_positive_sse41;
    else if (mode > 10 && mode < 18)
      fn = avx2 ? angular_horizontal_negative_avx2
                : angular_horizontal_negative_sse41;
    else if (mode > 18 && mode < 26)
      fn = avx2 ? angular_vertical_negative_avx2
                : angular_vertical_negative_sse41;
    else if (mode > 26)
      fn = avx2 ? angular_vertical_positive_avx2
                : angular_vertical_positive_sse41;
    if (fn)
      table->angular[mode - 2] = fn;
  }
}

}  // namespace vexovc1
