// The in-loop filtering of wavefront rows as they are decoded: the line
// buffers that keep the last row of a CTB row unfiltered in the picture
// (for the next row's intra prediction) while its vertically filtered
// samples wait for the row below, and the sample adaptive offset of rows
// filtered side by side, each with its own column buffers.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "codecs/vexovc1/decoder_context.h"
#include "codecs/vexovc1/sao_kernel_table.h"
#include "codecs/vexovc1/slice_data.h"

namespace vexovc1 {
namespace wavefront_filter_test {

// A 4:2:0 picture with the frame context the filters read.
class RowFilterPicture {
 public:
  RowFilterPicture(int width, int height, int ctb_log2)
      : context_(new FrameContext()), picture_(new DPB_PICTURE()) {
    memset(picture_.get(), 0, sizeof(DPB_PICTURE));
    memset(&sps_, 0, sizeof(sps_));
    memset(&pps_, 0, sizeof(pps_));
    sps_.pic_width_in_luma_samples = static_cast<uint32_t>(width);
    sps_.pic_height_in_luma_samples = static_cast<uint32_t>(height);
    sps_.ctb_log2_size_y = static_cast<uint32_t>(ctb_log2);
    const int size = 1 << ctb_log2;
    cols_ = (width + size - 1) / size;
    rows_ = (height + size - 1) / size;
    sps_.pic_width_in_ctbs_y = static_cast<uint32_t>(cols_);
    sps_.pic_height_in_ctbs_y = static_cast<uint32_t>(rows_);
    records_.assign(static_cast<size_t>(cols_ * rows_) * 72, 0);
    blocks_.assign(static_cast<size_t>(cols_ * size / 4) * (rows_ * size / 4),
                   BlockInfo());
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
    context_->local.pps = &pps_;
    context_->local.current = picture_.get();
    context_->sao_param = records_.data();
    context_->blocks = blocks_.data();
    context_->slice_count = 1;
    context_->width = width;
    context_->height = height;
    context_->ctb_log2_size = ctb_log2;
  }
  ~RowFilterPicture() {
    kq_free(context_->sao_ctb_buffer, "SAO_CTB_BUFFER");
    kq_free(context_->local.ctx_info_buffer, "CTX_INFO_BUFFER");
  }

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
  std::vector<uint8_t> records_;
  std::vector<BlockInfo> blocks_;
  std::vector<uint8_t> storage_[3];
  int strides_[3], widths_[3], heights_[3];
  int cols_, rows_;
};

// Stretch of a CTU's last row that the line buffers carry: from 4 luma
// columns (1 chroma column) before the CTU to 4 (1) before the next one,
// to the end of the row for the last CTU.
void ExpectedStretch(int p, int x, int size, int width, int* begin, int* end) {
  const bool last = x + size >= width;
  if (p == 0) {
    *begin = x >= 4 ? x - 4 : 0;
    *end = last ? width : x + size - 4;
  } else {
    *begin = x / 2 >= 1 ? x / 2 - 1 : 0;
    *end = last ? width / 2 : (x + size) / 2 - 1;
  }
}

TEST(WavefrontFilterTest, LineBuffersSwapTheLastRowAroundTheVerticalEdges) {
  struct Case {
    int width, height, ctb_log2;
  };
  // Whole CTBs, and a last CTB column narrower than a CTB.
  for (const Case& k : {Case{64, 48, 4}, Case{72, 48, 4}, Case{200, 96, 5}}) {
    RowFilterPicture pic(k.width, k.height, k.ctb_log2);
    LocalContext& local = pic.context()->local;
    ASSERT_EQ(vexovc1_ctx_info_buffer_setup(&local, 2), 0);
    const int size = 1 << k.ctb_log2;
    for (int rx = 0; rx < pic.cols(); ++rx) {
      for (int ry = 0; ry < 2; ++ry) {
        const int x = rx * size, y = ry * size;
        // Picture 10 everywhere, its CTB row's last row 200 - column, the
        // line buffer of the row above 100 + column, that of this row 1.
        for (int p = 0; p < 3; ++p) {
          const int line = (p ? (y + size) / 2 : y + size) - 1;
          for (int py = 0; py < pic.height(p); ++py)
            for (int px = 0; px < pic.width(p); ++px)
              pic.At(p, px, py) =
                  static_cast<uint8_t>(py == line ? 200 - px % 50 : 10);
          for (int i = 0; i < pic.width(p); ++i) {
            local.deblock_lines[(ry + 1) & 1][p][i] =
                static_cast<uint8_t>(100 + i % 50);
            local.deblock_lines[ry & 1][p][i] = 1;
          }
        }
        load_deblocked_row_above(pic.context(), &local, x, y);
        for (int p = 0; p < 3; ++p) {
          int begin, end;
          ExpectedStretch(p, x, size, k.width, &begin, &end);
          const int above = (p ? y / 2 : y) - 1;
          for (int px = 0; px < pic.width(p) && above >= 0; ++px)
            ASSERT_EQ(pic.At(p, px, above),
                      px >= begin && px < end ? 100 + px % 50 : 10)
                << "plane " << p << " column " << px << " ctu " << rx << ","
                << ry;
          // The vertical edges change the CTU's stretch of its last row.
          const int line = (p ? (y + size) / 2 : y + size) - 1;
          for (int px = begin; px < end; ++px)
            pic.At(p, px, line) = 7;
        }
        store_deblocked_bottom_row(pic.context(), &local, x, y);
        for (int p = 0; p < 3; ++p) {
          int begin, end;
          ExpectedStretch(p, x, size, k.width, &begin, &end);
          const int line = (p ? (y + size) / 2 : y + size) - 1;
          for (int px = 0; px < pic.width(p); ++px) {
            ASSERT_EQ(pic.At(p, px, line), 200 - px % 50)
                << "plane " << p << " column " << px << " ctu " << rx << ","
                << ry;
            ASSERT_EQ(local.deblock_lines[ry & 1][p][px],
                      px >= begin && px < end ? 7 : 1)
                << "plane " << p << " column " << px << " ctu " << rx << ","
                << ry;
          }
        }
      }
    }
  }
}

TEST(WavefrontFilterTest, RowContextsShareTheLinesAndKeepTheirTemporaryRows) {
  RowFilterPicture pic(96, 64, 4);
  LocalContext& owner = pic.context()->local;
  ASSERT_EQ(vexovc1_ctx_info_buffer_setup(&owner, 3), 0);
  LocalContext rows[2];
  for (int k = 0; k < 2; ++k) {
    rows[k] = owner;
    vexovc1_ctx_info_buffer_carve_row(&owner, &rows[k], k + 1);
    EXPECT_EQ(rows[k].ctx_info_buffer, nullptr);
    for (int parity = 0; parity < 2; ++parity)
      for (int p = 0; p < 3; ++p)
        EXPECT_EQ(rows[k].deblock_lines[parity][p],
                  owner.deblock_lines[parity][p]);
  }
  // Temporary rows of different contexts never overlap.
  const LocalContext* all[3] = {&owner, &rows[0], &rows[1]};
  for (int a = 0; a < 3; ++a)
    for (int b = a + 1; b < 3; ++b)
      for (int p = 0; p < 3; ++p)
        for (int q = 0; q < 3; ++q) {
          const uint8_t* pa = all[a]->deblock_temp[p];
          const uint8_t* pb = all[b]->deblock_temp[q];
          const int la = p ? 8 + 8 : 16 + 8, lb = q ? 8 + 8 : 16 + 8;
          EXPECT_TRUE(pa + la <= pb || pb + lb <= pa) << a << " " << b;
        }
  // Without parameter sets the buffer is not set up.
  LocalContext empty = LocalContext();
  EXPECT_EQ(vexovc1_ctx_info_buffer_setup(&empty, 1), 1);
  EXPECT_EQ(empty.ctx_info_buffer, nullptr);
}

void RandomRecord(std::mt19937* rng, SaoParams* r) {
  memset(r, 0, sizeof(*r));
  for (int p = 0; p < 3; ++p) {
    r->type_idx[p] = static_cast<uint8_t>((*rng)() % 3);
    r->band_position[p] = static_cast<uint8_t>((*rng)() % 32);
    r->eo_class[p] = static_cast<uint8_t>((*rng)() % 4);
    for (int k = 1; k < 5; ++k)
      r->offset_val[p][k] =
          static_cast<int16_t>(static_cast<int>((*rng)() % 15) - 7);
  }
  r->merge_up = static_cast<uint8_t>((*rng)() % 4 == 0);
  r->neighbours = (*rng)() % 5 == 0 ? 0xF0 : 0xFF;
}

// The offsets of every CTB in the order wavefront rows filter them (each
// row two CTBs behind its decoding, which keeps three CTBs behind the row
// above; the lower rows first at each step) with one buffer set per row
// give the samples of the row-by-row order.
TEST(WavefrontFilterTest, RowsFilteredSideBySideGiveTheRowOrderOffsets) {
  struct Case {
    int width, height, ctb_log2;
  };
  std::mt19937 rng(7);
  for (const Case& k : {Case{160, 96, 4}, Case{200, 122, 5}, Case{384, 256, 6},
                        Case{48, 64, 4}}) {
    RowFilterPicture rows(k.width, k.height, k.ctb_log2);
    RowFilterPicture side(k.width, k.height, k.ctb_log2);
    for (int ry = 0; ry < rows.rows(); ++ry)
      for (int rx = 0; rx < rows.cols(); ++rx) {
        RandomRecord(&rng, &rows.Record(rx, ry));
        side.Record(rx, ry) = rows.Record(rx, ry);
      }
    for (int p = 0; p < 3; ++p)
      for (int y = 0; y < rows.height(p); ++y)
        for (int x = 0; x < rows.width(p); ++x)
          rows.At(p, x, y) = side.At(p, x, y) =
              static_cast<uint8_t>(rng() % 3 ? 90 + (x * 3 + y) % 40 : rng());
    ASSERT_EQ(vexovc1_sao_ctb_buffers_init(rows.context()), 0);
    const int log2 = k.ctb_log2;
    for (int ry = 0; ry < rows.rows(); ++ry)
      for (int rx = 0; rx < rows.cols(); ++rx)
        sao_filter_ctb(rows.context(), rx << log2, ry << log2);
    ASSERT_EQ(vexovc1_sao_ctb_buffers_init_rows(side.context(), side.rows()),
              0);
    const int cols = side.cols();
    for (int step = 0; step < cols + 3 * side.rows(); ++step) {
      for (int ry = side.rows() - 1; ry >= 0; --ry) {
        const int x = step - 3 * ry;
        if (x < 0 || x >= cols)
          continue;
        auto offset = [&](int ox) {
          sao_filter_ctb_slot(side.context(), ox << log2, ry << log2, ry);
        };
        if (x > 1)
          offset(x - 2);
        if (x + 1 == cols) {
          if (x > 0)
            offset(x - 1);
          offset(x);
        }
      }
    }
    for (int p = 0; p < 3; ++p)
      ASSERT_EQ(side.Plane(p), rows.Plane(p))
          << k.width << "x" << k.height << " plane " << p;
  }
}

// A later slice of the picture filters more rows side by side: the grown
// buffers keep the line buffers the rows filtered before left for the
// next row.
TEST(WavefrontFilterTest, GrownBuffersKeepTheLinesOfTheRowsBefore) {
  std::mt19937 rng(29);
  RowFilterPicture rows(160, 128, 5);
  RowFilterPicture side(160, 128, 5);
  for (int ry = 0; ry < rows.rows(); ++ry)
    for (int rx = 0; rx < rows.cols(); ++rx) {
      RandomRecord(&rng, &rows.Record(rx, ry));
      side.Record(rx, ry) = rows.Record(rx, ry);
    }
  for (int p = 0; p < 3; ++p)
    for (int y = 0; y < rows.height(p); ++y)
      for (int x = 0; x < rows.width(p); ++x)
        rows.At(p, x, y) = side.At(p, x, y) = static_cast<uint8_t>(rng());
  ASSERT_EQ(vexovc1_sao_ctb_buffers_init(rows.context()), 0);
  ASSERT_EQ(vexovc1_sao_ctb_buffers_init(side.context()), 0);
  for (int ry = 0; ry < rows.rows(); ++ry) {
    // The second "slice" of `side` starts at row 2 with a set per row.
    if (ry == 2) {
      ASSERT_EQ(vexovc1_sao_ctb_buffers_init_rows(side.context(), 4), 0);
    }
    for (int rx = 0; rx < rows.cols(); ++rx) {
      sao_filter_ctb(rows.context(), rx << 5, ry << 5);
      sao_filter_ctb_slot(side.context(), rx << 5, ry << 5, ry >= 2 ? ry : 0);
    }
  }
  for (int p = 0; p < 3; ++p)
    ASSERT_EQ(side.Plane(p), rows.Plane(p)) << "plane " << p;

  LocalContext& local = side.context()->local;
  ASSERT_EQ(vexovc1_ctx_info_buffer_setup(&local, 1), 0);
  for (int parity = 0; parity < 2; ++parity)
    for (int p = 0; p < 3; ++p)
      for (int i = 0; i < side.width(p); ++i)
        local.deblock_lines[parity][p][i] =
            static_cast<uint8_t>(parity * 100 + p * 10 + i);
  ASSERT_EQ(vexovc1_ctx_info_buffer_setup(&local, 8), 0);
  for (int parity = 0; parity < 2; ++parity)
    for (int p = 0; p < 3; ++p)
      for (int i = 0; i < side.width(p); ++i)
        ASSERT_EQ(local.deblock_lines[parity][p][i],
                  static_cast<uint8_t>(parity * 100 + p * 10 + i));
}

}  // namespace wavefront_filter_test
}  // namespace vexovc1
