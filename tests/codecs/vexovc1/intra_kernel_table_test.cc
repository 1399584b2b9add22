#include "codecs/vexovc1/intra_kernel_table.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <vector>

#include "codecs/vexovc1/decoder_context.h"
#include "codecs/vexovc1/intra_prediction.h"
#include "codecs/vexovc1/main_kernel_table.h"

namespace vexovc1 {
namespace {

constexpr int kIktWidth = 256;
constexpr int kIktHeight = 256;

// A 128x128 4:2:0 picture with the records the intra driver reads.
class IntraDriverFixture {
 public:
  IntraDriverFixture()
      : local_(new LocalContext()),
        sps_(new SequenceParameterSet()),
        pps_(new PictureParameterSet()),
        picture_(new DPB_PICTURE()),
        luma_(kIktWidth * kIktHeight),
        cb_(kIktWidth * kIktHeight / 4),
        cr_(kIktWidth * kIktHeight / 4),
        blocks_((kIktWidth / 4) * (kIktHeight / 4)) {
    sps_->pic_width_in_luma_samples = kIktWidth;
    sps_->pic_height_in_luma_samples = kIktHeight;
    sps_->chroma_format_idc = 1;
    sps_->min_cb_log2_size_y = 3;
    picture_->frame.planes[0] = luma_.data();
    picture_->frame.planes[1] = cb_.data();
    picture_->frame.planes[2] = cr_.data();
    picture_->frame.strides[0] = kIktWidth;
    picture_->frame.strides[1] = kIktWidth / 2;
    picture_->frame.strides[2] = kIktWidth / 2;
    memset(blocks_.data(), 0, blocks_.size() * sizeof(BlockInfo));
    for (BlockInfo& b : blocks_)
      b.flags = kBlockIntra;
    local_->sps = sps_.get();
    local_->pps = pps_.get();
    local_->current = picture_.get();
    local_->intra_blocks = blocks_.data();
    local_->intra_blocks_stride = kIktWidth / 4;
    local_->intra_neighbours = 31;
    intra_kernel_table_init(&local_->intra_kernel_table, 8);
  }
  void Randomise(std::mt19937* rng, int smooth) {
    for (auto* plane : {&luma_, &cb_, &cr_}) {
      int v = 128;
      for (uint8_t& s : *plane) {
        v = smooth
                ? std::min(255,
                           std::max(0, v + static_cast<int>((*rng)() % 5) - 2))
                : static_cast<int>((*rng)() % 256);
        s = static_cast<uint8_t>(v);
      }
    }
  }
  uint8_t* Sample(int c, int x, int y) {
    return picture_->frame.planes[c] + y * picture_->frame.strides[c] + x;
  }
  // References as the reference prediction reads them, for the block of
  // size n at (xc, yc) of component c, every sample available.
  IntraReferences Gather(int c, int xc, int yc, int n) {
    IntraReferences refs;
    // Samples outside the plane read as 0 (the cases mark them unusable).
    auto at = [&](int x, int y) -> uint8_t {
      const int w = kIktWidth >> (c ? 1 : 0), h = kIktHeight >> (c ? 1 : 0);
      return x < 0 || y < 0 || x >= w || y >= h ? 0 : *Sample(c, x, y);
    };
    for (int i = 0; i < 2 * n; ++i) {
      refs.samples[2 * n - 1 - i] = at(xc - 1, yc + i);
      refs.samples[2 * n + 1 + i] = at(xc + i, yc - 1);
    }
    refs.samples[2 * n] = at(xc - 1, yc - 1);
    memset(refs.available, 1, sizeof(refs.available));
    return refs;
  }
  LocalContext* local() { return local_.get(); }
  SequenceParameterSet* sps() { return sps_.get(); }
  PictureParameterSet* pps() { return pps_.get(); }
  BlockInfo* block(int x, int y) {
    return &blocks_[(y >> 2) * (kIktWidth / 4) + (x >> 2)];
  }

 private:
  std::unique_ptr<LocalContext> local_;
  std::unique_ptr<SequenceParameterSet> sps_;
  std::unique_ptr<PictureParameterSet> pps_;
  std::unique_ptr<DPB_PICTURE> picture_;
  std::vector<uint8_t> luma_, cb_, cr_;
  std::vector<BlockInfo> blocks_;
};

// The table's entries named here are the portable forms: each case fills
// its tables under the portable ceiling, whatever processor features and
// ceiling the tests before it left in the process, and restores the default
// ceiling after.
class IntraKernelTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    main_kernel_table_limit_kernel_set(KernelSet::kPortable);
  }
  void TearDown() override {
    main_kernel_table_limit_kernel_set(KernelSet::kAvx2);
  }
};

// Every mode, size and component through the table's driver entries equals
// the reference prediction (checked against x265 streams elsewhere), on
// random and on smooth neighbourhoods (the latter take the strong filter).
TEST_F(IntraKernelTableTest, DriverEntriesMatchTheReferencePrediction) {
  std::mt19937 rng(7);
  for (int smooth = 0; smooth < 2; ++smooth) {
    for (int strong = 0; strong < 2; ++strong) {
      for (int log2 = 2; log2 <= 5; ++log2) {
        for (int c = 0; c < 3; ++c) {
          for (int mode = 0; mode < 35; ++mode) {
            IntraDriverFixture f;
            f.sps()->strong_intra_smoothing_enabled_flag =
                static_cast<uint8_t>(strong);
            f.Randomise(&rng, smooth);
            const int n = 1 << log2;
            const int x = 64, y = 32;  // luma position; chroma at half
            const int s = c ? 1 : 0;
            const int xc = x >> s, yc = y >> s;
            const IntraReferences refs = f.Gather(c, xc, yc, n);
            std::vector<uint8_t> want(static_cast<size_t>(n * n));
            intra_predict_block(want.data(), n, &refs, log2, mode, c == 0,
                                strong != 0);
            if (c)
              f.local()->intra_chroma_mode = mode;
            else
              f.local()->intra_luma_mode = mode;
            f.local()->intra_kernel_table.intra_predict[log2 - 2](f.local(), x,
                                                                  y, c);
            for (int j = 0; j < n; ++j)
              for (int i = 0; i < n; ++i)
                ASSERT_EQ(*f.Sample(c, xc + i, yc + j),
                          want[static_cast<size_t>(j * n + i)])
                    << "smooth " << smooth << " strong " << strong << " log2 "
                    << log2 << " c " << c << " mode " << mode << " at " << i
                    << "," << j;
          }
        }
      }
    }
  }
}

// Missing neighbour groups, the picture edge and constrained intra
// prediction all go through substitution.
TEST_F(IntraKernelTableTest, UnavailableSamplesAreSubstituted) {
  struct Case {
    const char* name;
    uint32_t mask;
    int x, y;  // luma position of a 16x16 luma block
    bool constrained_inter_left;
    // Reference samples the block may use (true) in the reference order.
    std::function<bool(int)> usable;
  };
  const int n = 16;
  const Case cases[] = {
      {"nothing", 0, 32, 32, false, [](int) { return false; }},
      {"no below-left", 31 & ~kIntraBelowLeft, 32, 32, false,
       [](int i) { return i >= n; }},
      {"no above-right", 31 & ~kIntraAboveRight, 32, 32, false,
       [](int i) { return i <= 3 * n; }},
      {"only above", kIntraAbove, 32, 32, false,
       [](int i) { return i > 2 * n && i <= 3 * n; }},
      {"right picture edge", 31, kIktWidth - 16 - 8 + 8, 32, false,
       [](int i) { return i <= 3 * n; }},
      {"bottom picture edge", 31, 32, kIktHeight - 16, false,
       [](int i) { return i >= n; }},
      {"constrained inter left", 31, 32, 32, true,
       [](int i) { return i < n || i >= 2 * n; }},
  };
  std::mt19937 rng(3);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (int mode : {0, 1, 2, 10, 14, 18, 22, 26, 30, 34}) {
      IntraDriverFixture f;
      f.Randomise(&rng, 0);
      f.local()->intra_neighbours = c.mask;
      if (c.constrained_inter_left) {
        f.pps()->constrained_intra_pred_flag = 1;
        for (int yy = c.y; yy < c.y + n; yy += 4)
          f.block(c.x - 4, yy)->flags = 0;
      }
      IntraReferences refs = f.Gather(0, c.x, c.y, n);
      for (int i = 0; i < 4 * n + 1; ++i)
        refs.available[i] = c.usable(i) ? 1 : 0;
      intra_substitute_references(&refs, n);
      std::vector<uint8_t> want(n * n);
      intra_predict_block(want.data(), n, &refs, 4, mode, true, false);
      f.local()->intra_luma_mode = mode;
      f.local()->intra_kernel_table.intra_predict[2](f.local(), c.x, c.y, 0);
      for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i)
          ASSERT_EQ(*f.Sample(0, c.x + i, c.y + j), want[j * n + i])
              << "mode " << mode << " at " << i << "," << j;
    }
  }
}

// The record's layout: sizes by log2, modes at 23 + mode, 33 and 49 null,
// the palette entries last, and nothing written for other bit depths.
TEST_F(IntraKernelTableTest, LayoutAndBitDepthLimit) {
  IntraKernelTable table;
  memset(&table, 0xA5, sizeof(table));
  const IntraKernelTable before = table;
  intra_kernel_table_init(&table, 10);
  EXPECT_EQ(memcmp(&table, &before, sizeof(table)), 0);
  intra_kernel_table_init(&table, 8);
  void* const* entry = reinterpret_cast<void* const*>(&table);
  EXPECT_EQ(entry[0], reinterpret_cast<void*>(intra_predict_4));
  EXPECT_EQ(entry[3], reinterpret_cast<void*>(intra_predict_32));
  EXPECT_EQ(entry[2 + 5], reinterpret_cast<void*>(planar_32));
  EXPECT_EQ(entry[6 + 2], reinterpret_cast<void*>(dc_4));
  EXPECT_EQ(entry[10 + 4], reinterpret_cast<void*>(vertical_16));
  EXPECT_EQ(entry[14 + 3], reinterpret_cast<void*>(horizontal_8));
  EXPECT_EQ(entry[22], reinterpret_cast<void*>(dc_edge_filter));
  EXPECT_EQ(entry[24], reinterpret_cast<void*>(strong_smooth_reference));
  EXPECT_EQ(entry[23 + 2], reinterpret_cast<void*>(angular_diagonal_2));
  EXPECT_EQ(entry[33], nullptr);
  EXPECT_EQ(entry[49], nullptr);
  for (int mode = 3; mode <= 9; ++mode)
    EXPECT_EQ(entry[23 + mode],
              reinterpret_cast<void*>(angular_horizontal_positive));
  for (int mode = 19; mode <= 25; ++mode)
    EXPECT_EQ(entry[23 + mode],
              reinterpret_cast<void*>(angular_vertical_negative));
  EXPECT_EQ(entry[23 + 18], reinterpret_cast<void*>(angular_diagonal_18));
  EXPECT_EQ(entry[57], reinterpret_cast<void*>(angular_diagonal_34));
  EXPECT_EQ(entry[58], reinterpret_cast<void*>(palette_block_8));
  EXPECT_EQ(entry[63], reinterpret_cast<void*>(palette_fill_32));
}

// Reference arrays with index -1 (the corner) for the kernel examples.
struct IktRefs {
  uint8_t top_buf[65], left_buf[65];
  uint8_t* top() { return top_buf + 1; }
  uint8_t* left() { return left_buf + 1; }
};

TEST_F(IntraKernelTableTest, KernelExamples) {
  IktRefs r;
  uint8_t out[32 * 32];
  // Planar 4x4: top 0 with top[4] 255, left 0.
  memset(r.top_buf, 0, sizeof(r.top_buf));
  memset(r.left_buf, 0, sizeof(r.left_buf));
  r.top()[4] = 255;
  planar_4(out, 4, r.top(), r.left());
  EXPECT_EQ(out[3], 128);
  EXPECT_EQ(out[0], 32);
  // DC 8x8 rounding: eight 1s above, zeros left.
  memset(r.top(), 1, 8);
  dc_8(out, 8, r.top(), r.left());
  EXPECT_EQ(out[0], 1);
  EXPECT_EQ(out[63], 1);
  // Horizontal-mode row filter clips both ways.
  r.left()[0] = 250;
  r.top()[-1] = 235;
  memset(r.top(), 255, 8);
  horizontal_edge_filter(out, 8, 3, r.top(), r.left());
  EXPECT_EQ(out[0], 255);
  r.top()[-1] = 255;
  memset(r.top(), 0, 8);
  horizontal_edge_filter(out, 8, 3, r.top(), r.left());
  EXPECT_EQ(out[5], 122);
  // Mode 18 at N = 4 reads left[0..2], the corner and top[0..2] only.
  for (int i = -1; i < 64; ++i) {
    r.top()[i] = static_cast<uint8_t>(100 + i);
    r.left()[i] = static_cast<uint8_t>(10 + i);
  }
  r.left()[-1] = r.top()[-1];
  angular_diagonal_18(out, 4, 4, r.left(), r.top(), 18);
  const uint8_t row3[4] = {12, 11, 10, 99};
  EXPECT_EQ(memcmp(out + 12, row3, 4), 0);
  const uint8_t row0[4] = {99, 100, 101, 102};
  EXPECT_EQ(memcmp(out, row0, 4), 0);
  // Mode 11 at N = 32 projects top[15] to ref(-1) and top[31] to ref(-2):
  // row 31 of the last column (c = 31, idx -2, f 0) reads ref(30 - 1).
  uint8_t big[32 * 32];
  angular_horizontal_negative(big, 32, 32, r.left(), r.top(), 11);
  // Column 31: pos = 32 * -2 = -64, idx -2, f 0: pred(31, y) = ref(y - 1).
  EXPECT_EQ(big[0 * 32 + 31], r.top()[15]);
  EXPECT_EQ(big[1 * 32 + 31], r.top()[-1]);
  EXPECT_EQ(big[2 * 32 + 31], r.left()[0]);
  // The shared angular kernel takes the angle from its mode argument.
  uint8_t m3[64], m9[64];
  angular_horizontal_positive(m3, 8, 8, r.left(), r.top(), 3);
  angular_horizontal_positive(m9, 8, 8, r.left(), r.top(), 9);
  EXPECT_NE(memcmp(m3, m9, 64), 0);
  // Mode 34 reads top up to 2N - 1, mode 2 left up to 2N - 1.
  angular_diagonal_34(out, 8, 8, r.left(), r.top(), 34);
  EXPECT_EQ(out[63], r.top()[15]);
  angular_diagonal_2(out, 8, 8, r.left(), r.top(), 2);
  EXPECT_EQ(out[63], r.left()[15]);
}

// Every combination of usable neighbour groups, with the picture's right
// and bottom edges cutting the above-right and below-left groups short or
// away, through the driver with and without constrained intra prediction
// (every block intra, so both read the same samples), against the
// sample-by-sample substitution of the reference prediction.
TEST_F(IntraKernelTableTest, NeighbourGroupsAndPictureEdgesAreSubstituted) {
  std::mt19937 rng(11);
  for (int log2 = 2; log2 <= 5; ++log2) {
    for (int c = 0; c < 3; ++c) {
      const int s = c ? 1 : 0;
      const int n = 1 << log2;
      const int side = n << s;  // the block's luma size
      // Luma positions: inside, the block's above-right / below-left group
      // cut by half, and the block at the picture's right / bottom edge.
      const int inner = 64;
      const int xs[] = {inner, kIktWidth - side - side / 2, kIktWidth - side};
      const int ys[] = {inner, kIktHeight - side - side / 2, kIktHeight - side};
      for (int px = 0; px < 3; ++px) {
        for (int py = 0; py < 3; ++py) {
          const int x = xs[px] & ~7, y = ys[py] & ~7;
          // The prediction writes the block only, never its references.
          IntraDriverFixture f;
          f.Randomise(&rng, 0);
          for (uint32_t mask = 0; mask < 32; ++mask) {
            for (int constrained = 0; constrained < 2; ++constrained) {
              const int mode = static_cast<int>(rng() % 35);
              f.pps()->constrained_intra_pred_flag =
                  static_cast<uint8_t>(constrained);
              f.local()->intra_neighbours = mask;
              const int xc = x >> s, yc = y >> s;
              IntraReferences refs = f.Gather(c, xc, yc, n);
              const int left_extent = (kIktHeight - y) >> s;
              const int top_extent = (kIktWidth - x) >> s;
              for (int i = 0; i < 2 * n; ++i) {
                const uint32_t lbit = i < n ? kIntraLeft : kIntraBelowLeft;
                const uint32_t tbit = i < n ? kIntraAbove : kIntraAboveRight;
                refs.available[2 * n - 1 - i] =
                    (mask & lbit) && i < left_extent;
                refs.available[2 * n + 1 + i] = (mask & tbit) && i < top_extent;
              }
              refs.available[2 * n] = (mask & kIntraAboveLeft) != 0;
              intra_substitute_references(&refs, n);
              std::vector<uint8_t> want(static_cast<size_t>(n * n));
              intra_predict_block(want.data(), n, &refs, log2, mode, c == 0,
                                  false);
              if (c)
                f.local()->intra_chroma_mode = mode;
              else
                f.local()->intra_luma_mode = mode;
              f.local()->intra_kernel_table.intra_predict[log2 - 2](f.local(),
                                                                    x, y, c);
              for (int j = 0; j < n; ++j)
                for (int i = 0; i < n; ++i)
                  ASSERT_EQ(*f.Sample(c, xc + i, yc + j),
                            want[static_cast<size_t>(j * n + i)])
                      << "log2 " << log2 << " c " << c << " at " << x << ","
                      << y << " mask " << mask << " constrained " << constrained
                      << " mode " << mode << " sample " << i << "," << j;
            }
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace vexovc1
