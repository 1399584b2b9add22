// The CTB-by-CTB sample adaptive offset filter against the sample formula
// applied to an untouched copy of the picture: every CTB size, pictures
// whose sides are no multiple of the CTB size (down to a last CTB row
// shorter than the lag), random band and edge parameters, merged records,
// neighbour flags that forbid reading across a CTB edge or corner, and
// lossless blocks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "codecs/vexovc1/decoder_context.h"
#include "codecs/vexovc1/sao_kernel_table.h"
#include "codecs/vexovc1/slice_data.h"

namespace vexovc1 {
namespace loop_filter_test {

// A picture with its frame context, SAO records and planes (with a margin
// around each plane, as the decoder's pixel buffer has).
class SaoCtbPicture {
 public:
  SaoCtbPicture(int width, int height, int ctb_log2)
      : context_(new FrameContext()), picture_(new DPB_PICTURE()) {
    memset(picture_.get(), 0, sizeof(DPB_PICTURE));
    memset(&sps_, 0, sizeof(sps_));
    sps_.pic_width_in_luma_samples = static_cast<uint32_t>(width);
    sps_.pic_height_in_luma_samples = static_cast<uint32_t>(height);
    sps_.ctb_log2_size_y = static_cast<uint32_t>(ctb_log2);
    const int size = 1 << ctb_log2;
    cols_ = (width + size - 1) / size;
    rows_ = (height + size - 1) / size;
    sps_.pic_width_in_ctbs_y = static_cast<uint32_t>(cols_);
    sps_.pic_height_in_ctbs_y = static_cast<uint32_t>(rows_);
    records_.assign(static_cast<size_t>(cols_ * rows_) * 72, 0);
    for (int p = 0; p < 3; ++p) {
      const int pw = p ? width / 2 : width, ph = p ? height / 2 : height;
      strides_[p] = pw + 32;
      storage_[p].assign(static_cast<size_t>(strides_[p] * (ph + 32)), 0);
      picture_->frame.planes[p] = storage_[p].data() + 16 * strides_[p] + 16;
      picture_->frame.strides[p] = strides_[p];
      widths_[p] = pw;
      heights_[p] = ph;
    }
    context_->local.sps = &sps_;
    context_->local.current = picture_.get();
    context_->sao_param = records_.data();
    context_->width = width;
    context_->height = height;
    context_->ctb_log2_size = ctb_log2;
  }
  ~SaoCtbPicture() { kq_free(context_->sao_ctb_buffer, "SAO_CTB_BUFFER"); }

  SaoParams& Record(int rx, int ry) {
    return *reinterpret_cast<SaoParams*>(records_.data() +
                                         72u * (ry * cols_ + rx));
  }
  uint8_t& At(int p, int x, int y) {
    return picture_->frame.planes[p][y * strides_[p] + x];
  }
  std::vector<uint8_t> Plane(int p) {
    std::vector<uint8_t> out;
    for (int y = 0; y < heights_[p]; ++y)
      for (int x = 0; x < widths_[p]; ++x)
        out.push_back(At(p, x, y));
    return out;
  }
  // The row filter of the given form over every CTB row, from a copy of
  // the deblocked planes as the decoder keeps it.
  void FilterEveryRow(SaoRowFn filter) {
    memset(&pps_, 0, sizeof(pps_));
    context_->local.pps = &pps_;
    sao_kernel_table_init(&context_->local.sao_kernel_table, 8);
    copy_.clear();
    for (int p = 0; p < 3; ++p) {
      const std::vector<uint8_t> plane = Plane(p);
      copy_.insert(copy_.end(), plane.begin(), plane.end());
    }
    context_->filter_copy = copy_.data();
    const int log2 = static_cast<int>(sps_.ctb_log2_size_y);
    for (int ry = 0; ry < rows_; ++ry)
      filter(context_.get(), ry << log2);
  }
  void FilterEveryCtb() {
    ASSERT_EQ(vexovc1_sao_ctb_buffers_init(context_.get()), 0);
    const int log2 = static_cast<int>(sps_.ctb_log2_size_y);
    for (int ry = 0; ry < rows_; ++ry)
      for (int rx = 0; rx < cols_; ++rx)
        sao_filter_ctb(context_.get(), rx << log2, ry << log2);
  }
  // Marks the 4x4 luma block at (x4, y4) (in 4x4 units) lossless.
  void MarkNoFilter(int x4, int y4) {
    if (blocks_.empty()) {
      const int size = 1 << sps_.ctb_log2_size_y;
      blocks_.assign(static_cast<size_t>(cols_ * size / 4) * (rows_ * size / 4),
                     BlockInfo());
      context_->blocks = blocks_.data();
      sps_.pcm_enabled_flag = 1;
      sps_.pcm_loop_filter_disabled_flag = 1;
    }
    const int w4 = cols_ * (1 << sps_.ctb_log2_size_y) / 4;
    blocks_[static_cast<size_t>(y4 * w4 + x4)].flags |= kBlockNoFilter;
  }
  bool NoFilter(int p, int x, int y) const {
    if (blocks_.empty())
      return false;
    const int w4 = cols_ * (1 << sps_.ctb_log2_size_y) / 4;
    const int sh = p ? 1 : 0;
    return (blocks_[static_cast<size_t>(((y << sh) >> 2) * w4 +
                                        ((x << sh) >> 2))]
                .flags &
            kBlockNoFilter) != 0;
  }
  FrameContext* context() { return context_.get(); }
  int cols() const { return cols_; }
  int rows() const { return rows_; }
  int width(int p) const { return widths_[p]; }
  int height(int p) const { return heights_[p]; }

 private:
  std::unique_ptr<FrameContext> context_;
  std::unique_ptr<DPB_PICTURE> picture_;
  SequenceParameterSet sps_;
  PictureParameterSet pps_;
  std::vector<uint8_t> copy_;
  std::vector<uint8_t> records_;
  std::vector<BlockInfo> blocks_;
  std::vector<uint8_t> storage_[3];
  int strides_[3], widths_[3], heights_[3];
  int cols_, rows_;
};

int SaoCtbSign(int v) {
  return (v > 0) - (v < 0);
}

// H.265's sample adaptive offset of one plane from the deblocked `src`
// (row-major, pw x ph): neighbours outside the picture, or in a CTB whose
// flag the sample's record clears (diagonal ones included), leave an
// edge-offset sample unchanged, and so does a lossless or unfiltered PCM
// block under any offset type.
std::vector<uint8_t> SaoCtbReference(SaoCtbPicture* pic,
                                     int p,
                                     const std::vector<uint8_t>& src,
                                     int ctb_log2) {
  const int pw = pic->width(p), ph = pic->height(p);
  const int size = (1 << ctb_log2) >> (p ? 1 : 0);
  std::vector<uint8_t> out = src;
  static const int kNeighbour[4][2] = {{-1, 0}, {0, -1}, {-1, -1}, {1, -1}};
  for (int y = 0; y < ph; ++y) {
    for (int x = 0; x < pw; ++x) {
      const SaoParams& r = pic->Record(x / size, y / size);
      const int s = src[y * pw + x];
      int v = s;
      if (pic->NoFilter(p, x, y)) {
      } else if (r.type_idx[p] == 1) {
        const int k = ((s >> 3) - r.band_position[p]) & 31;
        if (k < 4)
          v = s + r.offset_val[p][k + 1];
      } else if (r.type_idx[p] == 2) {
        const int dx = kNeighbour[r.eo_class[p]][0];
        const int dy = kNeighbour[r.eo_class[p]][1];
        const int xa = x + dx, ya = y + dy, xb = x - dx, yb = y - dy;
        const bool inside = xa >= 0 && xb >= 0 && ya >= 0 && yb >= 0 &&
                            xa < pw && xb < pw && ya < ph && yb < ph;
        // Bit of the neighbour CTB at offset (dx, dy), dx and dy in -1..1.
        static const int kBit[3][3] = {{3, 2, 4}, {0, -1, 1}, {6, 5, 7}};
        bool usable = inside;
        for (int i = 0; i < 2 && usable; ++i) {
          const int xn = i ? xb : xa, yn = i ? yb : ya;
          const int cx = xn / size - x / size, cy = yn / size - y / size;
          if ((cx || cy) && !(r.neighbours & (1u << kBit[cy + 1][cx + 1])))
            usable = false;
        }
        if (usable && !pic->NoFilter(p, x, y)) {
          const int e = SaoCtbSign(s - src[ya * pw + xa]) +
                        SaoCtbSign(s - src[yb * pw + xb]);
          const int16_t* o = r.offset_val[p];
          const int table[5] = {o[1], o[2], 0, o[3], o[4]};
          v = s + table[e + 2];
        }
      }
      out[y * pw + x] = static_cast<uint8_t>(std::min(255, std::max(0, v)));
    }
  }
  return out;
}

void SaoCtbRandomRecord(std::mt19937* rng, SaoParams* r) {
  memset(r, 0, sizeof(*r));
  for (int p = 0; p < 3; ++p) {
    r->type_idx[p] = static_cast<uint8_t>((*rng)() % 3);
    r->band_position[p] = static_cast<uint8_t>((*rng)() % 32);
    r->eo_class[p] = static_cast<uint8_t>((*rng)() % 4);
    for (int k = 1; k < 5; ++k)
      r->offset_val[p][k] =
          static_cast<int16_t>(static_cast<int>((*rng)() % 15) - 7);
    if (r->type_idx[p] == 2) {
      // Edge offsets: positive for valleys, negative for peaks.
      for (int k = 1; k < 3; ++k)
        r->offset_val[p][k] = static_cast<int16_t>((*rng)() % 8);
      for (int k = 3; k < 5; ++k)
        r->offset_val[p][k] =
            static_cast<int16_t>(-static_cast<int>((*rng)() % 8));
    }
  }
  r->neighbours = 0xFF;
}

struct SaoCtbCase {
  int width, height, ctb_log2;
};

TEST(LoopFilterTest, SaoCtbFilterEqualsTheSampleFormula) {
  const SaoCtbCase kCases[] = {
      {64, 64, 4},   {72, 40, 4},  {96, 34, 4}, {100, 70, 5},
      {128, 128, 6}, {136, 90, 6}, {64, 68, 6}, {200, 122, 5},
  };
  std::mt19937 rng(113);
  for (const SaoCtbCase& k : kCases) {
    for (int content = 0; content < 2; ++content) {
      SaoCtbPicture pic(k.width, k.height, k.ctb_log2);
      for (int ry = 0; ry < pic.rows(); ++ry) {
        for (int rx = 0; rx < pic.cols(); ++rx) {
          SaoParams& r = pic.Record(rx, ry);
          if (ry > 0 && rng() % 4 == 0) {
            r = pic.Record(rx, ry - 1);
            r.merge_up = 1;
          } else if (rx > 0 && rng() % 4 == 0) {
            r = pic.Record(rx - 1, ry);
            r.merge_left = 1;
            r.merge_up = 0;
          } else {
            SaoCtbRandomRecord(&rng, &r);
          }
        }
      }
      std::vector<uint8_t> before[3];
      for (int p = 0; p < 3; ++p) {
        for (int y = 0; y < pic.height(p); ++y)
          for (int x = 0; x < pic.width(p); ++x)
            pic.At(p, x, y) = content == 0
                                  ? static_cast<uint8_t>(rng())
                                  : static_cast<uint8_t>(std::min(
                                        255, (x * 7 + y * 3) % 256 / 2 +
                                                 static_cast<int>(rng() % 5) +
                                                 (x % 9 == 0 ? 120 : 0)));
        before[p] = pic.Plane(p);
      }
      pic.FilterEveryCtb();
      for (int p = 0; p < 3; ++p) {
        const std::vector<uint8_t> want =
            SaoCtbReference(&pic, p, before[p], k.ctb_log2);
        const std::vector<uint8_t> got = pic.Plane(p);
        for (size_t i = 0; i < got.size(); ++i) {
          const int pw = pic.width(p);
          ASSERT_EQ(got[i], want[i])
              << k.width << "x" << k.height << " ctb " << (1 << k.ctb_log2)
              << " plane " << p << " at " << i % pw << "," << i / pw
              << " content " << content;
        }
      }
    }
  }
}

// The row filter in its portable and AVX2 forms, and the CTB filter, on
// the same pictures: all three give H.265's samples. Pictures of whole
// 64x64 and 32x32 CTBs reach the AVX2 block kernels (luma and the 32x32
// chroma blocks of 64x64 CTBs), a ragged one their fallback.
TEST(LoopFilterTest, RowFilterFormsAndCtbFilterAgree) {
  detect_cpu_features();
  const SaoCtbCase kCases[] = {{256, 192, 6}, {128, 96, 5}, {200, 122, 6}};
  std::mt19937 rng(31);
  for (const SaoCtbCase& k : kCases) {
    for (int content = 0; content < 3; ++content) {
      SaoCtbPicture row(k.width, k.height, k.ctb_log2);
      SaoCtbPicture row_vector(k.width, k.height, k.ctb_log2);
      SaoCtbPicture ctb(k.width, k.height, k.ctb_log2);
      for (int ry = 0; ry < row.rows(); ++ry) {
        for (int rx = 0; rx < row.cols(); ++rx) {
          SaoCtbRandomRecord(&rng, &row.Record(rx, ry));
          if (content == 2) {
            // Extreme offsets on extreme samples: the clip at both ends.
            for (int p = 0; p < 3; ++p)
              for (int i = 1; i < 5; ++i)
                row.Record(rx, ry).offset_val[p][i] =
                    static_cast<int16_t>(i < 3 ? 7 : -7);
          }
          row_vector.Record(rx, ry) = row.Record(rx, ry);
          ctb.Record(rx, ry) = row.Record(rx, ry);
        }
      }
      std::vector<uint8_t> before[3];
      for (int p = 0; p < 3; ++p) {
        for (int y = 0; y < row.height(p); ++y) {
          for (int x = 0; x < row.width(p); ++x) {
            const uint8_t v =
                content == 0 ? static_cast<uint8_t>(rng())
                : content == 1
                    ? static_cast<uint8_t>(100 + (x + y) % 9 + rng() % 3)
                    : static_cast<uint8_t>((rng() & 1) * 255);
            row.At(p, x, y) = row_vector.At(p, x, y) = ctb.At(p, x, y) = v;
          }
        }
        before[p] = row.Plane(p);
      }
      row.FilterEveryRow(&sao_filter_ctu_row);
      row_vector.FilterEveryRow(cpu_has_avx2 ? &sao_filter_ctu_row_avx2
                                             : &sao_filter_ctu_row);
      ctb.FilterEveryCtb();
      for (int p = 0; p < 3; ++p) {
        const std::vector<uint8_t> want =
            SaoCtbReference(&row, p, before[p], k.ctb_log2);
        ASSERT_EQ(row.Plane(p), want) << k.width << "x" << k.height << " plane "
                                      << p << " content " << content;
        ASSERT_EQ(row_vector.Plane(p), want)
            << k.width << "x" << k.height << " plane " << p << " content "
            << content;
        ASSERT_EQ(ctb.Plane(p), want) << k.width << "x" << k.height << " plane "
                                      << p << " content " << content;
      }
    }
  }
}

// A CTB whose record forbids reading its left neighbour (another slice
// that does not filter across): its first column keeps its value under
// the horizontal class, while the CTB left of it, which may read it,
// changes at its last column.
TEST(LoopFilterTest, SaoCtbFilterKeepsColumnsAcrossAClearedFlag) {
  SaoCtbPicture pic(64, 32, 5);
  std::mt19937 rng(9);
  for (int rx = 0; rx < 2; ++rx) {
    SaoParams& r = pic.Record(rx, 0);
    memset(&r, 0, sizeof(r));
    r.type_idx[0] = 2;
    r.eo_class[0] = 0;
    const int16_t offsets[5] = {0, 5, 3, -3, -5};
    memcpy(r.offset_val[0], offsets, sizeof(offsets));
    r.neighbours = 0xFF;
  }
  pic.Record(1, 0).neighbours &= ~static_cast<uint32_t>(kSaoLeft);
  pic.Record(0, 0).neighbours &= ~static_cast<uint32_t>(kSaoRight);
  // Alternating valleys and peaks: every sample not excluded changes.
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 64; ++x)
      pic.At(0, x, y) = static_cast<uint8_t>(x & 1 ? 150 : 100);
  pic.FilterEveryCtb();
  for (int y = 0; y < 32; ++y) {
    EXPECT_EQ(pic.At(0, 31, y), 150) << y;  // right flag of CTB 0 clear
    EXPECT_EQ(pic.At(0, 32, y), 100) << y;  // left flag of CTB 1 clear
    EXPECT_EQ(pic.At(0, 30, y), 105) << y;
    EXPECT_EQ(pic.At(0, 33, y), 145) << y;
    EXPECT_EQ(pic.At(0, 0, y), 100) << y;   // picture edge
    EXPECT_EQ(pic.At(0, 63, y), 150) << y;  // picture edge
  }
}

// Records whose neighbour flags forbid single CTB edges and corners (slice
// and tile edges that do not filter across), with merged records and
// lossless blocks scattered over the picture: every sample as H.265
// decides it, the diagonal corners included.
TEST(LoopFilterTest, SaoCtbFilterFollowsEveryNeighbourFlagAndLosslessBlock) {
  const SaoCtbCase kCases[] = {
      {64, 64, 4}, {96, 34, 4}, {100, 70, 5}, {136, 90, 6}, {64, 68, 6}};
  std::mt19937 rng(45);
  for (const SaoCtbCase& k : kCases) {
    for (int lossless = 0; lossless < 2; ++lossless) {
      SaoCtbPicture pic(k.width, k.height, k.ctb_log2);
      for (int ry = 0; ry < pic.rows(); ++ry) {
        for (int rx = 0; rx < pic.cols(); ++rx) {
          SaoParams& r = pic.Record(rx, ry);
          if (ry > 0 && rng() % 4 == 0) {
            r = pic.Record(rx, ry - 1);
            r.merge_up = 1;
            r.merge_left = 0;
          } else if (rx > 0 && rng() % 4 == 0) {
            r = pic.Record(rx - 1, ry);
            r.merge_left = 1;
            r.merge_up = 0;
          } else {
            SaoCtbRandomRecord(&rng, &r);
            // Mostly diagonal classes, where the corner rules matter.
            for (int p = 0; p < 3; ++p)
              if (rng() % 2)
                r.eo_class[p] = static_cast<uint8_t>(2 + rng() % 2);
          }
          // One neighbour in three is out of reach.
          uint32_t flags = 0;
          for (int bit = 0; bit < 8; ++bit)
            if (rng() % 3)
              flags |= 1u << bit;
          r.neighbours = flags;
        }
      }
      if (lossless) {
        const int w4 = k.width / 4, h4 = k.height / 4;
        for (int i = 0; i < w4 * h4 / 6; ++i)
          pic.MarkNoFilter(static_cast<int>(rng() % w4),
                           static_cast<int>(rng() % h4));
      }
      std::vector<uint8_t> before[3];
      for (int p = 0; p < 3; ++p) {
        for (int y = 0; y < pic.height(p); ++y)
          for (int x = 0; x < pic.width(p); ++x)
            pic.At(p, x, y) =
                static_cast<uint8_t>(x & 1 ? 150 + rng() % 20 : rng() % 120);
        before[p] = pic.Plane(p);
      }
      pic.FilterEveryCtb();
      for (int p = 0; p < 3; ++p) {
        const std::vector<uint8_t> want =
            SaoCtbReference(&pic, p, before[p], k.ctb_log2);
        const std::vector<uint8_t> got = pic.Plane(p);
        const int pw = pic.width(p);
        for (size_t i = 0; i < got.size(); ++i)
          ASSERT_EQ(got[i], want[i])
              << k.width << "x" << k.height << " ctb " << (1 << k.ctb_log2)
              << " plane " << p << " at " << i % pw << "," << i / pw
              << " lossless " << lossless;
      }
    }
  }
}

// Edge class 2 with the left and above CTBs usable but the above-left one
// not: the top-left sample keeps its value while its neighbours along the
// first row and column change.
TEST(LoopFilterTest, SaoCtbFilterKeepsACornerAcrossAClearedDiagonal) {
  SaoCtbPicture pic(64, 64, 5);
  for (int ry = 0; ry < 2; ++ry) {
    for (int rx = 0; rx < 2; ++rx) {
      SaoParams& r = pic.Record(rx, ry);
      memset(&r, 0, sizeof(r));
      r.type_idx[0] = 2;
      r.eo_class[0] = 2;
      const int16_t offsets[5] = {0, 5, 3, -3, -5};
      memcpy(r.offset_val[0], offsets, sizeof(offsets));
      r.neighbours = 0xFF;
    }
  }
  pic.Record(1, 1).neighbours &= ~static_cast<uint32_t>(kSaoAboveLeft);
  // Diagonal neighbours share the parity of x + y: no extremum anywhere
  // but at (32, 32), which is lower than both of its neighbours.
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x)
      pic.At(0, x, y) = static_cast<uint8_t>((x + y) & 1 ? 120 : 100);
  pic.At(0, 32, 32) = 90;
  pic.FilterEveryCtb();
  EXPECT_EQ(pic.At(0, 32, 32), 90);
  // Its diagonal neighbours see the deblocked 90 and take the offset of
  // a half peak (-3): (31, 31) across the usable corner of CTB 0.
  EXPECT_EQ(pic.At(0, 33, 33), 97);
  EXPECT_EQ(pic.At(0, 31, 31), 97);
  EXPECT_EQ(pic.At(0, 32, 34), 100);  // no extremum: unchanged
}

}  // namespace loop_filter_test
}  // namespace vexovc1
