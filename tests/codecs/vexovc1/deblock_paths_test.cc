// The deblocking filter CTB by CTB (CTBs of 16 and more) and edge line by
// edge line over the whole picture (8x8 CTBs) give the same samples: the
// same random block grid (intra, coded, skipped and inter blocks with one
// or two vectors to a few reference pictures, lossless and palette blocks,
// transform and prediction edges, random QPs) and the same planes, in one
// slice whose CTBs may all be filtered across. Each path gathers the
// boundary strengths its own way, so a wrong strength, slice or skip flag
// on either shows as a sample difference.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "codecs/vexovc1/decoder_context.h"
#include "codecs/vexovc1/slice_data.h"

namespace vexovc1 {
namespace deblock_paths_test {

constexpr int kWidth = 192;
constexpr int kHeight = 128;
constexpr int kW4 = kWidth / 4;
constexpr int kH4 = kHeight / 4;

struct Content {
  std::vector<BlockInfo> blocks;
  std::vector<uint8_t> planes[3];
};

Content RandomContent(uint32_t seed) {
  std::mt19937 rng(seed);
  Content c;
  c.blocks.assign(static_cast<size_t>(kW4) * kH4, BlockInfo());
  for (BlockInfo& b : c.blocks) {
    const uint32_t kind = rng() % 16;
    b.qp_y = static_cast<int8_t>(20 + rng() % 32);
    b.flags = kind < 4 ? kBlockIntra : kind < 8 ? kBlockCoded : 0;
    if (kind == 8)
      b.flags |= kBlockNoFilter;
    if (kind == 9)
      b.flags |= kBlockIntra | kBlockPalette;
    if (kind == 10)
      b.flags |= kBlockSkip;
    b.edges = static_cast<uint8_t>(rng() % 16);
    if (!(b.flags & kBlockIntra)) {
      b.motion.pred = static_cast<uint8_t>(1 + rng() % 3);
      for (int l = 0; l < 2; ++l) {
        b.motion.ref_idx[l] = static_cast<int8_t>(rng() % 3);
        for (int k = 0; k < 2; ++k)
          b.motion.mv[l][k] =
              static_cast<int16_t>(static_cast<int>(rng() % 9) - 4);
      }
    }
  }
  // Flat 8x8 blocks with small noise and steps between them, so that
  // strong, normal and no filtering all occur.
  for (int p = 0; p < 3; ++p) {
    const int w = p ? kWidth / 2 : kWidth, h = p ? kHeight / 2 : kHeight;
    std::vector<int> base(static_cast<size_t>((w / 8 + 1) * (h / 8 + 1)));
    for (int& v : base)
      v = 60 + static_cast<int>(rng() % 120);
    c.planes[p].resize(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        c.planes[p][static_cast<size_t>(y) * w + x] = static_cast<uint8_t>(
            base[static_cast<size_t>((y / 8) * (w / 8 + 1) + x / 8)] +
            static_cast<int>(rng() % 6));
  }
  return c;
}

// Deblocks `content` with CTBs of 1 << ctb_log2 and returns the planes.
std::vector<uint8_t> Deblocked(const Content& content, int ctb_log2) {
  const int size = 1 << ctb_log2;
  const int cols = kWidth / size, rows = kHeight / size;
  SequenceParameterSet sps;
  memset(&sps, 0, sizeof(sps));
  sps.pic_width_in_luma_samples = kWidth;
  sps.pic_height_in_luma_samples = kHeight;
  sps.ctb_log2_size_y = static_cast<uint32_t>(ctb_log2);
  sps.pic_width_in_ctbs_y = static_cast<uint32_t>(cols);
  sps.pic_height_in_ctbs_y = static_cast<uint32_t>(rows);
  sps.chroma_format_idc = 1;
  PictureParameterSet pps;
  memset(&pps, 0, sizeof(pps));
  pps.pps_cb_qp_offset = 2;
  pps.pps_cr_qp_offset = -3;
  std::unique_ptr<DPB_PICTURE> picture(new DPB_PICTURE());
  memset(picture.get(), 0, sizeof(DPB_PICTURE));
  std::vector<uint8_t> storage[3];
  for (int p = 0; p < 3; ++p) {
    const int w = p ? kWidth / 2 : kWidth, h = p ? kHeight / 2 : kHeight;
    const int stride = w + 32;
    storage[p].assign(static_cast<size_t>(stride) * (h + 32), 0);
    uint8_t* plane = storage[p].data() + 16 * stride + 16;
    for (int y = 0; y < h; ++y)
      memcpy(plane + y * stride, content.planes[p].data() + y * w,
             static_cast<size_t>(w));
    picture->frame.planes[p] = plane;
    picture->frame.strides[p] = stride;
  }
  // References compared by address only.
  static char references[4];
  SliceRecon slice;
  memset(&slice, 0, sizeof(slice));
  for (int l = 0; l < 2; ++l)
    for (int i = 0; i < 16; ++i)
      slice.refs[l][i] =
          reinterpret_cast<DPB_PICTURE*>(&references[(i + l) % 3]);
  std::vector<CtbRecon> ctbs(static_cast<size_t>(cols) * rows, CtbRecon());
  // The CTBs' edge lines, as the slice decoder marks them with the cells.
  for (int y4 = 0; y4 < kH4; ++y4) {
    for (int x4 = 0; x4 < kW4; ++x4) {
      const uint8_t edges =
          content.blocks[static_cast<size_t>(y4 * kW4 + x4)].edges;
      const int x = 4 * x4, y = 4 * y4, in_ctb = size - 1;
      CtbRecon& ctb = ctbs[static_cast<size_t>((y / size) * cols + x / size)];
      if (!(x & 7) && (edges & (kEdgeVerTu | kEdgeVerPu)))
        ctb.edge_lines[0][(x & in_ctb) >> 3] |=
            static_cast<uint16_t>(1u << ((y & in_ctb) >> 2));
      if (!(y & 7) && (edges & (kEdgeHorTu | kEdgeHorPu)))
        ctb.edge_lines[1][(y & in_ctb) >> 3] |=
            static_cast<uint16_t>(1u << ((x & in_ctb) >> 2));
    }
  }
  std::vector<CtuDeblockParams> params(ctbs.size(), CtuDeblockParams());
  for (int ry = 0; ry < rows; ++ry) {
    for (int rx = 0; rx < cols; ++rx) {
      CtuDeblockParams& d = params[static_cast<size_t>(ry * cols + rx)];
      d.enabled = 1;
      d.beta_offset = 2;
      d.tc_offset = -2;
      d.availability =
          (rx ? kDeblockLeftEdge : 0u) | (ry ? kDeblockTopEdge : 0u);
    }
  }
  std::vector<uint8_t> sao(ctbs.size() * 72, 0);
  std::vector<BlockInfo> blocks = content.blocks;
  std::unique_ptr<FrameContext> context(new FrameContext());
  context->local.sps = &sps;
  context->local.pps = &pps;
  context->local.current = picture.get();
  init_deblocking_kernels(&context->local.deblock_kernel_table, 8);
  context->blocks = blocks.data();
  context->slices = &slice;
  context->slice_count = 1;
  context->ctbs = ctbs.data();
  context->deblock_params = params.data();
  context->sao_param = sao.data();
  context->width = kWidth;
  context->height = kHeight;
  context->ctb_log2_size = ctb_log2;
  context->filtered_rows = -1;
  EXPECT_EQ(vc1_finish_picture(context.get()), 0);
  std::vector<uint8_t> out;
  for (int p = 0; p < 3; ++p) {
    const int w = p ? kWidth / 2 : kWidth, h = p ? kHeight / 2 : kHeight;
    for (int y = 0; y < h; ++y)
      out.insert(out.end(),
                 picture->frame.planes[p] + y * picture->frame.strides[p],
                 picture->frame.planes[p] + y * picture->frame.strides[p] + w);
  }
  return out;
}

TEST(DeblockPathsTest, CtbByCtbEqualsTheWholePicture) {
  for (uint32_t seed = 1; seed <= 6; ++seed) {
    const Content content = RandomContent(seed);
    const std::vector<uint8_t> whole = Deblocked(content, 3);
    std::vector<uint8_t> input;
    for (int p = 0; p < 3; ++p)
      input.insert(input.end(), content.planes[p].begin(),
                   content.planes[p].end());
    ASSERT_NE(whole, input) << "seed " << seed << ": nothing was filtered";
    for (int ctb_log2 = 4; ctb_log2 <= 6; ++ctb_log2)
      EXPECT_EQ(Deblocked(content, ctb_log2), whole)
          << "seed " << seed << " CTB " << (1 << ctb_log2);
  }
}

// H.265 8.7.2.4 for two inter blocks, written from the clause: the
// pictures and vectors each side uses, compared as sets of pictures and,
// for the pictures they share, vector by vector.
int ReferenceMotionStrength(const BlockInfo& p,
                            const BlockInfo& q,
                            const SliceRecon& sp,
                            const SliceRecon& sq) {
  struct Used {
    const DPB_PICTURE* picture;
    const int16_t* mv;
  };
  auto used = [](const BlockInfo& b, const SliceRecon& s, Used* out) {
    int n = 0;
    for (int l = 0; l < 2; ++l)
      if (b.motion.pred & (1 << l))
        out[n++] = {s.refs[l][b.motion.ref_idx[l] & 15], b.motion.mv[l]};
    return n;
  };
  auto far = [](const int16_t* a, const int16_t* b) {
    return std::abs(a[0] - b[0]) >= 4 || std::abs(a[1] - b[1]) >= 4;
  };
  Used up[2], uq[2];
  const int np = used(p, sp, up), nq = used(q, sq, uq);
  if (np != nq)
    return 1;
  if (np == 1)
    return up[0].picture != uq[0].picture || far(up[0].mv, uq[0].mv);
  const bool same_sets =
      (up[0].picture == uq[0].picture && up[1].picture == uq[1].picture) ||
      (up[0].picture == uq[1].picture && up[1].picture == uq[0].picture);
  if (!same_sets)
    return 1;
  const bool straight = far(up[0].mv, uq[0].mv) || far(up[1].mv, uq[1].mv);
  const bool crossed = far(up[0].mv, uq[1].mv) || far(up[1].mv, uq[0].mv);
  if (up[0].picture != up[1].picture)
    return up[0].picture == uq[0].picture ? straight : crossed;
  return straight && crossed;
}

// Random inter block pairs with few pictures, indices and small vectors,
// so that equal pictures under different indices, one picture used twice
// and vectors 3 and 4 apart all occur, in one slice and across two.
TEST(DeblockPathsTest, MotionStrengthFollowsTheStandard) {
  static char pictures[3];
  SliceRecon slices[2];
  memset(slices, 0, sizeof(slices));
  for (int l = 0; l < 2; ++l) {
    for (int i = 0; i < 16; ++i) {
      slices[0].refs[l][i] =
          reinterpret_cast<DPB_PICTURE*>(&pictures[(i + l) % 3]);
      slices[1].refs[l][i] =
          reinterpret_cast<DPB_PICTURE*>(&pictures[(2 * i + l) % 3]);
    }
  }
  std::mt19937 rng(117);
  int strength_one = 0;
  for (int n = 0; n < 200000; ++n) {
    BlockInfo b[2];
    for (BlockInfo& block : b) {
      block = BlockInfo();
      block.motion.pred = static_cast<uint8_t>(1 + rng() % 3);
      for (int l = 0; l < 2; ++l) {
        block.motion.ref_idx[l] = static_cast<int8_t>(rng() % 3);
        for (int k = 0; k < 2; ++k)
          block.motion.mv[l][k] =
              static_cast<int16_t>(static_cast<int>(rng() % 11) - 5);
      }
    }
    if (rng() % 4 == 0)
      b[1].motion = b[0].motion;
    const SliceRecon& sp = slices[0];
    const SliceRecon& sq = slices[rng() % 5 == 0 ? 1 : 0];
    const int want = ReferenceMotionStrength(b[0], b[1], sp, sq);
    ASSERT_EQ(motion_boundary_strength(&b[0], &b[1], sp, sq), want)
        << "case " << n << " pred " << int(b[0].motion.pred) << "/"
        << int(b[1].motion.pred);
    strength_one += want;
  }
  EXPECT_GT(strength_one, 1000);
  EXPECT_LT(strength_one, 199000);
}

}  // namespace deblock_paths_test
}  // namespace vexovc1
