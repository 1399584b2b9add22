// Whole-stream tests of pictures that refer to themselves (the current
// picture in its own reference list, prediction units copying from areas
// of the same picture decoded before them). No outside encoder makes such
// streams, so the test writes them: parameter sets with the screen-content
// flags, one P slice of an IDR picture whose coding units are flat palette
// units (known samples) and inter units referring to the current picture,
// the slice data with the test arithmetic encoder. The expected picture is
// modelled in picture coordinates from the unfiltered samples the copies
// read, with the chroma filter of a half-sample chroma position.
#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "codecs/vexovc1/cabac_decoder.h"
#include "codecs/vexovc1/main_kernel_table.h"
#include "codecs/vexovc1/parameter_sets.h"
#include "codecs/vexovc1/ref_manager.h"
#include "codecs/vexovc1/slice_header.h"
#include "codecs/vexovc1/vexovc1_decoder.h"
#include "gtest/gtest.h"
#include "tests/codecs/vexovc1/vexovc1_test_util.h"

namespace vexovc1 {
namespace {

using vexovc1_test::BitWriter;
using vexovc1_test::CabacTestEncoder;
using vexovc1_test::LogCapture;

// Which in-loop filters the slice runs: none (the picture keeps one set of
// samples), SAO with every CTB's offsets off (two sets, the filters change
// nothing), or deblocking (two sets, the filters change the samples near
// block edges).
enum class IbcFilters { kNone, kSaoOff, kDeblock };

struct IbcOptions {
  int width = 64;
  int height = 96;
  IbcFilters filters = IbcFilters::kNone;
  bool wpp = false;
  bool model = true;  // off for streams whose copies leave the picture
  // The PPS lets slices signal slice_scc_ref_pic_flag (the whole-picture
  // copy of RefPicList0[0]).
  bool scc_ref_pic_flag_present = false;
  // motion_vector_resolution_control_idc 1: every vector is integer.
  bool integer_mv = false;
  // Trailing pictures only: a B slice, list 1 holding the picture before.
  bool b_slice = false;
};

// One coding unit in picture coordinates, CTB 32x32, units 8 to 32.
struct IbcCu {
  enum Kind { kPalette, kAmvp, kSkip } kind = kPalette;
  int x = 0, y = 0, log2 = 4;
  std::array<uint8_t, 3> colour = {{0, 0, 0}};  // palette units
  // Block vector and the predictor the decoder derives, in whole luma
  // samples; skip units merge the first candidate, whose vector is `mv`.
  int mv[2] = {0, 0};
  int mvp[2] = {0, 0};
  int mvp_flag = 0;
  // With two list-0 entries (a trailing picture: the picture before, then
  // the current one) the coded ref_idx_l0; entry 0 copies from `previous`.
  int ref_idx = -1;
  // B slices: 0 list 0, 1 list 1, 2 both; the list-1 vector and predictor
  // (list 1 has one entry, the picture before).
  int pred = 0;
  int mv1[2] = {0, 0};
  int mvp1[2] = {0, 0};
};

std::vector<uint8_t> IbcNal(int type, const BitWriter& w) {
  std::vector<uint8_t> out = {0, 0, 0, 1};
  out.push_back(static_cast<uint8_t>(type << 1));
  out.push_back(1);
  int zeros = 0;
  for (uint8_t b : w.bytes()) {
    if (zeros >= 2 && b <= 3) {
      out.push_back(3);
      zeros = 0;
    }
    out.push_back(b);
    zeros = b == 0 ? zeros + 1 : 0;
  }
  return out;
}

uint32_t IbcEscapedSize(const std::vector<uint8_t>& data) {
  uint32_t size = 0;
  int zeros = 0;
  for (uint8_t b : data) {
    if (zeros >= 2 && b <= 3) {
      ++size;
      zeros = 0;
    }
    ++size;
    zeros = b == 0 ? zeros + 1 : 0;
  }
  return size;
}

void IbcProfile(BitWriter* w) {
  w->U(0, 2);
  w->U(0, 1);
  w->U(1, 5);
  for (int j = 0; j < 32; ++j)
    w->Flag(j == 1 || j == 2);
  w->U(0b1001, 4);
  w->U(0, 44);
  w->U(93, 8);
}

BitWriter IbcVps() {
  BitWriter w;
  w.U(0, 4);
  w.U(3, 2);
  w.U(0, 6);
  w.U(0, 3);
  w.Flag(true);
  w.U(0xFFFF, 16);
  IbcProfile(&w);
  w.Flag(true);
  w.Ue(4);
  w.Ue(0);
  w.Ue(0);
  w.U(0, 6);
  w.Ue(0);
  w.Flag(false);
  w.Flag(false);
  w.Trailing();
  return w;
}

BitWriter IbcSps(const IbcOptions& o) {
  BitWriter w;
  w.U(0, 4);
  w.U(0, 3);
  w.Flag(true);
  IbcProfile(&w);
  w.Ue(0);  // sps id
  w.Ue(1);  // 4:2:0
  w.Ue(static_cast<uint64_t>(o.width));
  w.Ue(static_cast<uint64_t>(o.height));
  w.Flag(false);  // conformance window
  w.Ue(0);
  w.Ue(0);
  w.Ue(4);
  w.Flag(true);
  w.Ue(4);
  w.Ue(0);
  w.Ue(0);
  w.Ue(0);  // min CB 8
  w.Ue(2);  // CTB 32
  w.Ue(0);  // min TB 4
  w.Ue(3);  // max TB 32
  w.Ue(1);
  w.Ue(1);
  w.Flag(false);                             // scaling lists
  w.Flag(false);                             // amp
  w.Flag(o.filters == IbcFilters::kSaoOff);  // sao
  w.Flag(false);                             // pcm
  w.Ue(0);                                   // short-term sets
  w.Flag(false);                             // long-term
  w.Flag(false);                             // temporal mvp
  w.Flag(false);                             // strong intra smoothing
  w.Flag(false);                             // vui
  w.Flag(true);                              // extensions
  w.Flag(false);
  w.Flag(false);
  w.Flag(false);
  w.Flag(true);  // screen content
  w.U(0, 4);
  w.Flag(true);  // current picture as reference
  w.Flag(true);  // palette mode
  w.Ue(8);
  w.Ue(8);
  w.Flag(false);                 // no initialisers
  w.U(o.integer_mv ? 1 : 0, 2);  // motion_vector_resolution_control_idc
  w.Flag(false);
  w.Trailing();
  return w;
}

BitWriter IbcPps(const IbcOptions& o) {
  BitWriter w;
  w.Ue(0);
  w.Ue(0);
  w.Flag(false);  // dependent slices
  w.Flag(false);  // output flag
  w.U(0, 3);
  w.Flag(false);  // sign hiding
  w.Flag(false);  // cabac init present
  w.Ue(0);        // one list-0 entry by default
  w.Ue(0);
  w.Se(0);        // init qp 26
  w.Flag(false);  // constrained intra
  w.Flag(false);  // transform skip
  w.Flag(false);  // cu qp delta
  w.Se(0);
  w.Se(0);
  w.Flag(false);  // slice chroma offsets
  w.Flag(false);
  w.Flag(false);
  w.Flag(false);  // transquant bypass
  w.Flag(false);  // tiles
  w.Flag(o.wpp);
  w.Flag(false);                              // loop filter across slices
  w.Flag(true);                               // deblocking control
  w.Flag(false);                              // override
  w.Flag(o.filters != IbcFilters::kDeblock);  // deblocking disabled
  if (o.filters == IbcFilters::kDeblock) {
    w.Se(0);  // beta offset
    w.Se(0);  // tc offset
  }
  w.Flag(false);  // scaling lists
  w.Flag(false);  // lists modification
  w.Ue(0);
  w.Flag(false);
  w.Flag(true);  // extensions
  w.Flag(false);
  w.Flag(false);
  w.Flag(false);
  w.Flag(true);                                // screen content
  w.U(o.scc_ref_pic_flag_present ? 8 : 0, 4);  // own extension
  w.Flag(true);                                // current picture as reference
  if (o.scc_ref_pic_flag_present) {
    w.Flag(false);  // two-colour units
    w.Flag(true);   // slice_scc_ref_pic_flag present
    w.U(0, 4);
  }
  w.Flag(false);  // adaptive colour transform
  w.Flag(false);  // palette initialisers
  w.Trailing();
  return w;
}

// Chroma interpolation filter of H.265, per eighth-sample fraction.
const int kIbcChromaFilter[8][4] = {
    {0, 64, 0, 0},    {-2, 58, 10, -2}, {-4, 54, 16, -2}, {-6, 46, 28, -4},
    {-4, 36, 36, -4}, {-4, 28, 46, -6}, {-2, 16, 54, -4}, {-2, 10, 58, -2}};

// Writes the slice data of a list of coding units (z-order within each
// CTB, CTBs in raster order) and models the decoded, unfiltered picture.
class IbcSliceWriter {
 public:
  // `previous`: the planes of the picture before, which list-0 entry 0 of
  // a trailing picture refers to.
  explicit IbcSliceWriter(const IbcOptions& o,
                          const std::vector<uint8_t>* previous = nullptr)
      : o_(o),
        previous_(previous),
        luma_(static_cast<size_t>(o.width * o.height), 0),
        cb_(static_cast<size_t>(o.width * o.height / 4), 0),
        cr_(static_cast<size_t>(o.width * o.height / 4), 0),
        depth_(static_cast<size_t>((o.width / 8) * (o.height / 8)), 0),
        skip_(depth_.size(), 0) {
    init_context_states(&states_, o.b_slice ? kSliceB : kSliceP, 0, kQp);
  }

  static constexpr int kQp = 37;

  std::vector<std::vector<uint8_t>> Write(const std::vector<IbcCu>& cus) {
    const int cols = o_.width / 32, rows = o_.height / 32;
    std::vector<std::vector<uint8_t>> streams;
    auto encoder = std::make_unique<CabacTestEncoder>();
    ContextStates saved_states;
    int saved_predictor = 0;
    for (int ry = 0; ry < rows; ++ry) {
      for (int rx = 0; rx < cols; ++rx) {
        if (o_.wpp && rx == 0 && ry > 0) {
          if (cols > 1) {
            states_ = saved_states;
            predictor_ = saved_predictor;
          } else {
            init_context_states(&states_, kSliceP, 0, kQp);
            predictor_ = 0;
          }
        }
        enc_ = encoder.get();
        if (o_.filters == IbcFilters::kSaoOff) {
          // Offsets off in the first CTB of each row, merged elsewhere.
          if (rx > 0) {
            Ctx(kCtxSaoMergeFlag, 1);
          } else {
            if (ry > 0)
              Ctx(kCtxSaoMergeFlag, 0);
            Ctx(kCtxSaoTypeIdx, 0);  // luma
            Ctx(kCtxSaoTypeIdx, 0);  // chroma
          }
        }
        Quadtree(cus, rx * 32, ry * 32, 5, 0);
        const bool last = rx == cols - 1 && ry == rows - 1;
        enc_->Terminate(last ? 1 : 0);
        if (o_.wpp && rx == 1) {
          saved_states = states_;
          saved_predictor = predictor_;
        }
        if (o_.wpp && rx == cols - 1 && !last) {
          enc_->Terminate(1);  // end_of_subset_one_bit
          streams.push_back(encoder->bytes());
          encoder = std::make_unique<CabacTestEncoder>();
        }
      }
    }
    streams.push_back(encoder->bytes());
    return streams;
  }

  const std::vector<uint8_t>& plane(int c) const {
    return c == 0 ? luma_ : c == 1 ? cb_ : cr_;
  }

 private:
  void Ctx(int ctx, int bin) { enc_->Decision(&states_.state[ctx], bin); }
  void Bits(uint32_t v, int n) {
    for (int i = n - 1; i >= 0; --i)
      enc_->Bypass((v >> i) & 1);
  }
  void ExpGolomb(uint32_t v, int k) {
    while (v >= (1u << k)) {
      enc_->Bypass(1);
      v -= 1u << k;
      ++k;
    }
    enc_->Bypass(0);
    Bits(v, k);
  }
  size_t Cell8(int x, int y) const {
    return static_cast<size_t>((y / 8) * (o_.width / 8) + x / 8);
  }
  const IbcCu* Find(const std::vector<IbcCu>& cus, int x, int y, int log2) {
    for (const IbcCu& cu : cus)
      if (cu.x == x && cu.y == y && cu.log2 == log2)
        return &cu;
    return nullptr;
  }
  uint8_t& At(int c, int x, int y) {
    const int w = c ? o_.width / 2 : o_.width;
    return (c == 0   ? luma_
            : c == 1 ? cb_
                     : cr_)[static_cast<size_t>(y * w + x)];
  }

  void Quadtree(const std::vector<IbcCu>& cus,
                int x,
                int y,
                int log2,
                int depth) {
    const IbcCu* cu = Find(cus, x, y, log2);
    ASSERT_TRUE(cu || log2 > 3) << x << "," << y;
    if (log2 > 3) {
      int inc = 0;
      if (x > 0 && depth_[Cell8(x - 1, y)] > depth)
        ++inc;
      if (y > 0 && depth_[Cell8(x, y - 1)] > depth)
        ++inc;
      Ctx(kCtxSplitCuFlag + inc, cu ? 0 : 1);
    }
    if (!cu) {
      const int half = 1 << (log2 - 1);
      for (int i = 0; i < 4; ++i)
        Quadtree(cus, x + (i & 1) * half, y + (i >> 1) * half, log2 - 1,
                 depth + 1);
      return;
    }
    const int n = 1 << log2;
    int skip_inc = 0;
    if (x > 0 && skip_[Cell8(x - 1, y)])
      ++skip_inc;
    if (y > 0 && skip_[Cell8(x, y - 1)])
      ++skip_inc;
    for (int yy = y; yy < y + n; yy += 8)
      for (int xx = x; xx < x + n; xx += 8) {
        depth_[Cell8(xx, yy)] = depth;
        skip_[Cell8(xx, yy)] = cu->kind == IbcCu::kSkip;
      }
    Ctx(kCtxCuSkipFlag + skip_inc, cu->kind == IbcCu::kSkip ? 1 : 0);
    if (cu->kind == IbcCu::kSkip) {
      Copy(*cu);  // one merge candidate: no merge_idx
      return;
    }
    Ctx(kCtxPredModeFlag, cu->kind == IbcCu::kPalette ? 1 : 0);
    if (cu->kind == IbcCu::kPalette) {
      Ctx(kCtxPaletteModeFlag, 1);
      // No entry taken over from the predictor, one signalled entry, no
      // escapes: the unit is one colour and no index map is coded.
      if (predictor_ > 0)
        ExpGolomb(1, 0);
      ExpGolomb(1, 0);
      for (int c = 0; c < 3; ++c)
        Bits(cu->colour[c], 8);
      enc_->Bypass(0);
      predictor_ = std::min(16, predictor_ + 1);
      for (int c = 0; c < 3; ++c) {
        const int s = c ? 1 : 0;
        for (int yy = y >> s; yy < (y + n) >> s; ++yy)
          for (int xx = x >> s; xx < (x + n) >> s; ++xx)
            At(c, xx, yy) = cu->colour[c];
      }
      return;
    }
    Ctx(kCtxPartMode, 1);   // 2Nx2N
    Ctx(kCtxMergeFlag, 0);  // AMVP
    if (o_.b_slice) {
      Ctx(kCtxInterPredIdc + depth, cu->pred == 2 ? 1 : 0);
      if (cu->pred != 2)
        Ctx(kCtxInterPredIdc + 4, cu->pred);
    }
    if (cu->pred != 1) {
      if (cu->ref_idx >= 0)
        Ctx(kCtxRefIdx, cu->ref_idx);  // two entries: one bin
      Mvd(cu->mv[0] - cu->mvp[0], cu->mv[1] - cu->mvp[1]);
      Ctx(kCtxMvpFlag, cu->mvp_flag);
    }
    if (cu->pred != 0) {
      Mvd(cu->mv1[0] - cu->mvp1[0], cu->mv1[1] - cu->mvp1[1]);
      Ctx(kCtxMvpFlag, 0);
    }
    Ctx(kCtxRqtRootCbf, 0);
    Copy(*cu);
  }

  // mvd_coding() of a difference (in whole samples where the vectors are
  // integer, else in quarter samples).
  void Mvd(int dx, int dy) {
    const int v[2] = {dx, dy};
    for (int i = 0; i < 2; ++i)
      Ctx(kCtxAbsMvdGreater0, v[i] != 0);
    for (int i = 0; i < 2; ++i)
      if (v[i])
        Ctx(kCtxAbsMvdGreater1, std::abs(v[i]) > 1);
    for (int i = 0; i < 2; ++i) {
      if (!v[i])
        continue;
      if (std::abs(v[i]) > 1)
        ExpGolomb(static_cast<uint32_t>(std::abs(v[i]) - 2), 1);
      enc_->Bypass(v[i] < 0 ? 1 : 0);
    }
  }

  // The model of a copy from the current picture: luma whole samples,
  // chroma at eighth-sample precision through the chroma filter.
  void Copy(const IbcCu& cu) {
    if (!o_.model)
      return;
    const int n = 1 << cu.log2;
    // Samples are read from the picture before (list-0 entry 0 of a
    // trailing picture: its output) or from this picture as decoded so far.
    const bool from_previous = cu.ref_idx == 0;
    auto src = [&](int c, int x, int y) -> int {
      if (!from_previous)
        return At(c, x, y);
      const int w = c ? o_.width / 2 : o_.width;
      return previous_[c][static_cast<size_t>(y * w + x)];
    };
    std::vector<uint8_t> luma;
    for (int dy = 0; dy < n; ++dy)
      for (int dx = 0; dx < n; ++dx)
        luma.push_back(static_cast<uint8_t>(
            src(0, cu.x + dx + cu.mv[0], cu.y + dy + cu.mv[1])));
    const int mvx = cu.mv[0] * 4, mvy = cu.mv[1] * 4;  // quarter samples
    const int fx = mvx & 7, fy = mvy & 7;
    const int* hx = kIbcChromaFilter[fx];
    const int* hy = kIbcChromaFilter[fy];
    std::vector<uint8_t> chroma;
    for (int c = 1; c < 3; ++c) {
      for (int dy = 0; dy < n / 2; ++dy) {
        for (int dx = 0; dx < n / 2; ++dx) {
          const int xi = cu.x / 2 + dx + (mvx >> 3);
          const int yi = cu.y / 2 + dy + (mvy >> 3);
          int pred;
          if (!fx && !fy) {
            pred = src(c, xi, yi) << 6;
          } else if (!fy) {
            pred = 0;
            for (int i = 0; i < 4; ++i)
              pred += hx[i] * src(c, xi + i - 1, yi);
          } else if (!fx) {
            pred = 0;
            for (int i = 0; i < 4; ++i)
              pred += hy[i] * src(c, xi, yi + i - 1);
          } else {
            pred = 0;
            for (int j = 0; j < 4; ++j) {
              int t = 0;
              for (int i = 0; i < 4; ++i)
                t += hx[i] * src(c, xi + i - 1, yi + j - 1);
              pred += hy[j] * t;
            }
            pred >>= 6;
          }
          chroma.push_back(static_cast<uint8_t>(
              std::min(255, std::max(0, (pred + 32) >> 6))));
        }
      }
    }
    // Written after everything is read: source and destination never
    // overlap in a valid stream, but the model stays order-independent.
    size_t k = 0;
    for (int dy = 0; dy < n; ++dy)
      for (int dx = 0; dx < n; ++dx)
        At(0, cu.x + dx, cu.y + dy) = luma[k++];
    k = 0;
    for (int c = 1; c < 3; ++c)
      for (int dy = 0; dy < n / 2; ++dy)
        for (int dx = 0; dx < n / 2; ++dx)
          At(c, cu.x / 2 + dx, cu.y / 2 + dy) = chroma[k++];
  }

  IbcOptions o_;
  const std::vector<uint8_t>* previous_;
  CabacTestEncoder* enc_ = nullptr;
  ContextStates states_;
  int predictor_ = 0;  // palette predictor size
  std::vector<uint8_t> luma_, cb_, cr_;
  std::vector<int> depth_;
  std::vector<uint8_t> skip_;
};

struct IbcPicture {
  std::vector<uint8_t> unit;
  std::vector<uint8_t> planes[3];
};

// The access unit of one IDR picture with one P slice, and the model.
IbcPicture IbcMakePicture(const IbcOptions& o, const std::vector<IbcCu>& cus) {
  IbcSliceWriter writer(o);
  const auto streams = writer.Write(cus);
  BitWriter h;
  h.Flag(true);   // first slice segment
  h.Flag(false);  // no_output_of_prior_pics_flag
  h.Ue(0);
  h.Ue(1);  // P slice: the current picture is its only reference
  if (o.filters == IbcFilters::kSaoOff) {
    h.Flag(true);
    h.Flag(true);
  }
  h.Flag(false);  // num_ref_idx_active_override_flag
  h.Ue(4);        // one merge candidate
  h.Se(IbcSliceWriter::kQp - 26);
  if (o.wpp) {
    h.Ue(streams.size() - 1);
    if (streams.size() > 1) {
      h.Ue(31);
      for (size_t i = 0; i + 1 < streams.size(); ++i)
        h.U(IbcEscapedSize(streams[i]) - 1, 32);
    }
  }
  if (o.scc_ref_pic_flag_present)
    h.Flag(false);  // slice_scc_ref_pic_flag
  h.Flag(true);
  h.AlignZero();
  BitWriter slice = h;
  for (const auto& s : streams)
    for (uint8_t b : s)
      slice.U(b, 8);
  IbcPicture picture;
  for (const auto& nal : {IbcNal(32, IbcVps()), IbcNal(33, IbcSps(o)),
                          IbcNal(34, IbcPps(o)), IbcNal(19, slice)})
    picture.unit.insert(picture.unit.end(), nal.begin(), nal.end());
  for (int c = 0; c < 3; ++c)
    picture.planes[c] = writer.plane(c);
  return picture;
}

// A trailing picture (POC `poc`, one P slice) whose list 0 holds the
// picture before (`previous`, its planes) and the current picture.
IbcPicture IbcMakeTrailingPicture(const IbcOptions& o,
                                  const std::vector<IbcCu>& cus,
                                  int poc,
                                  const std::vector<uint8_t>* previous) {
  IbcSliceWriter writer(o, previous);
  const auto streams = writer.Write(cus);
  EXPECT_EQ(streams.size(), 1u);
  BitWriter h;
  h.Flag(true);  // first slice segment
  h.Ue(0);
  h.Ue(o.b_slice ? 0 : 1);
  h.U(static_cast<uint64_t>(poc), 8);
  h.Flag(false);  // own short-term set: one picture, one POC back, used
  h.Ue(1);
  h.Ue(0);
  h.Ue(0);
  h.Flag(true);
  if (o.filters == IbcFilters::kSaoOff) {
    h.Flag(true);
    h.Flag(true);
  }
  h.Flag(true);  // two list-0 entries (and one list-1 entry)
  h.Ue(1);
  if (o.b_slice)
    h.Ue(0);
  if (o.b_slice)
    h.Flag(false);  // mvd_l1_zero_flag
  h.Ue(4);
  h.Se(IbcSliceWriter::kQp - 26);
  if (o.scc_ref_pic_flag_present)
    h.Flag(false);
  h.Flag(true);
  h.AlignZero();
  BitWriter slice = h;
  for (uint8_t b : streams[0])
    slice.U(b, 8);
  IbcPicture picture;
  picture.unit = IbcNal(1, slice);
  for (int c = 0; c < 3; ++c)
    picture.planes[c] = writer.plane(c);
  return picture;
}

struct IbcDecoded {
  int32_t result = -1;
  bool ready = false;
  std::vector<uint8_t> planes[3];
};

enum class IbcThreads { kSingle, kWavefront, kFrameParallel };

IbcDecoded IbcDecode(const IbcOptions& o,
                     const std::vector<uint8_t>& unit,
                     IbcThreads threads = IbcThreads::kSingle) {
  INTERFACE_VC1_PARAM* param = vexovc1_param_new();
  vexovc1_param_set_frame_parallel(
      param, threads == IbcThreads::kFrameParallel ? 1 : 0,
      threads == IbcThreads::kFrameParallel ? 2 : 0);
  if (threads == IbcThreads::kWavefront)
    vexovc1_param_set_wpp(param, 1, 3);
  DEC_CONTEXT* decoder = vexovc1_dec_open(param);
  vexovc1_param_free(param);
  INTERFACE_KQFRAME* frame = vexovc1_frame_new();
  INTERFACE_VC1_KQPACKET* packet = vexovc1_packet_new();
  IbcDecoded out;
  auto take = [&]() {
    if (!frame->ready || out.ready)
      return;
    out.ready = true;
    for (int c = 0; c < 3; ++c) {
      const int w = c ? o.width / 2 : o.width, h = c ? o.height / 2 : o.height;
      for (int y = 0; y < h; ++y)
        out.planes[c].insert(out.planes[c].end(),
                             frame->plane[c] + y * frame->stride[c],
                             frame->plane[c] + y * frame->stride[c] + w);
    }
  };
  vexovc1_packet_set(packet, unit.data(), static_cast<int32_t>(unit.size()), 0,
                     1, 1, 0.0f);
  out.result = vexovc1_dec_decode(decoder, packet, frame);
  take();
  for (int i = 0; i < 3; ++i) {
    vexovc1_packet_set(packet, nullptr, 0, 0, 2, 2, 0.0f);
    vexovc1_dec_decode(decoder, packet, frame);
    take();
  }
  vexovc1_packet_free(packet);
  vexovc1_frame_free(frame);
  vexovc1_dec_close(decoder);
  return out;
}

// `shade` moves every colour, so that each decode of a test has its own
// picture: a decoder's fresh buffers may hold the previous decode's.
// A trailing picture (POC `poc`) of one slice with slice_scc_ref_pic_flag:
// a P slice whose list 0 starts with the picture before it, or an I slice,
// which has no list to copy from.
std::vector<uint8_t> IbcWholeCopyUnit(const IbcOptions& o,
                                      int poc,
                                      bool p_slice) {
  BitWriter h;
  h.Flag(true);  // first slice segment
  h.Ue(0);
  h.Ue(p_slice ? 1 : 2);
  h.U(static_cast<uint64_t>(poc), 8);
  h.Flag(false);  // own short-term set:
  h.Ue(1);        // one picture before
  h.Ue(0);
  h.Ue(0);       // one POC back
  h.Flag(true);  // used by the picture
  if (o.filters == IbcFilters::kSaoOff) {
    h.Flag(true);
    h.Flag(true);
  }
  if (p_slice) {
    // Two list-0 entries, the picture before and the current picture: with
    // one, the current picture would take the last (only) entry.
    h.Flag(true);
    h.Ue(1);
    h.Ue(4);
  }
  h.Se(IbcSliceWriter::kQp - 26);
  if (o.wpp)
    h.Ue(0);
  h.Flag(true);  // slice_scc_ref_pic_flag
  h.Flag(true);
  h.AlignZero();
  return IbcNal(1, h);
}

struct IbcOutput {
  std::vector<int32_t> results;
  std::vector<std::array<std::vector<uint8_t>, 3>> pictures;
};

// Decodes access units one per call, then flushes; every output picture.
IbcOutput IbcDecodeAll(const IbcOptions& o,
                       const std::vector<std::vector<uint8_t>>& units,
                       IbcThreads threads) {
  INTERFACE_VC1_PARAM* param = vexovc1_param_new();
  vexovc1_param_set_frame_parallel(
      param, threads == IbcThreads::kFrameParallel ? 1 : 0,
      threads == IbcThreads::kFrameParallel ? 2 : 0);
  if (threads == IbcThreads::kWavefront)
    vexovc1_param_set_wpp(param, 1, 3);
  DEC_CONTEXT* decoder = vexovc1_dec_open(param);
  vexovc1_param_free(param);
  INTERFACE_KQFRAME* frame = vexovc1_frame_new();
  INTERFACE_VC1_KQPACKET* packet = vexovc1_packet_new();
  IbcOutput out;
  auto take = [&]() {
    if (!frame->ready)
      return;
    std::array<std::vector<uint8_t>, 3> planes;
    for (int c = 0; c < 3; ++c) {
      const int w = c ? o.width / 2 : o.width, h = c ? o.height / 2 : o.height;
      for (int y = 0; y < h; ++y)
        planes[c].insert(planes[c].end(),
                         frame->plane[c] + y * frame->stride[c],
                         frame->plane[c] + y * frame->stride[c] + w);
    }
    out.pictures.push_back(planes);
  };
  int64_t pts = 1;
  for (const auto& unit : units) {
    vexovc1_packet_set(packet, unit.data(), static_cast<int32_t>(unit.size()),
                       0, pts, pts, 0.0f);
    ++pts;
    out.results.push_back(vexovc1_dec_decode(decoder, packet, frame));
    take();
  }
  for (int i = 0; i < 4; ++i) {
    vexovc1_packet_set(packet, nullptr, 0, 0, pts, pts, 0.0f);
    vexovc1_dec_decode(decoder, packet, frame);
    take();
  }
  vexovc1_packet_free(packet);
  vexovc1_frame_free(frame);
  vexovc1_dec_close(decoder);
  return out;
}

IbcCu IbcPaletteCu(int x, int y, int log2, int shade = 0) {
  IbcCu cu;
  cu.x = x;
  cu.y = y;
  cu.log2 = log2;
  // Neighbouring units differ by moderate steps, which deblocking smooths.
  cu.colour = {{static_cast<uint8_t>(30 + shade + 9 * (x / 8) + 13 * (y / 8)),
                static_cast<uint8_t>(80 + shade + 11 * (x / 8) - 5 * (y / 8)),
                static_cast<uint8_t>(150 + shade - 7 * (x / 8) + 6 * (y / 8))}};
  return cu;
}

IbcCu IbcCopyCu(IbcCu::Kind kind,
                int x,
                int y,
                int log2,
                int mvx,
                int mvy,
                int mvpx = 0,
                int mvpy = 0,
                int mvp_flag = 0) {
  IbcCu cu;
  cu.kind = kind;
  cu.x = x;
  cu.y = y;
  cu.log2 = log2;
  cu.mv[0] = mvx;
  cu.mv[1] = mvy;
  cu.mvp[0] = mvpx;
  cu.mvp[1] = mvpy;
  cu.mvp_flag = mvp_flag;
  return cu;
}

// A 64x96 picture (2x3 CTBs): the first CTB is sixteen flat 8x8 palette
// units, everything else copies from what was decoded before it, with
// vectors an odd number of samples long (half-sample chroma positions),
// predictors from neighbouring copies (the first candidate and the
// second), a skipped unit merging its neighbour's vector, copies from the
// CTB row above and from two rows above, where the loop filters have
// already run on the output planes.
std::vector<IbcCu> IbcSampleUnits(int shade) {
  std::vector<IbcCu> cus;
  for (int i = 0; i < 16; ++i)
    cus.push_back(IbcPaletteCu((i & 1) * 8 + ((i >> 2) & 1) * 16,
                               ((i >> 1) & 1) * 8 + (i >> 3) * 16, 3, shade));
  // CTB (1, 0).
  cus.push_back(IbcCopyCu(IbcCu::kAmvp, 32, 0, 4, -29, 3));
  cus.push_back(IbcCopyCu(IbcCu::kAmvp, 48, 0, 4, -40, 0, -29, 3));
  cus.push_back(IbcPaletteCu(32, 16, 4, shade));
  cus.push_back(IbcCopyCu(IbcCu::kSkip, 48, 16, 4, -40, 0));
  // CTB (0, 1): from the row above, reaching into its second CTB.
  cus.push_back(IbcCopyCu(IbcCu::kAmvp, 0, 32, 5, 5, -32));
  // CTB (1, 1): candidates (5, -32) from the left and (-40, 0) from
  // above; the second is taken.
  cus.push_back(IbcCopyCu(IbcCu::kAmvp, 32, 32, 5, -32, -20, -40, 0, 1));
  // CTB (0, 2): from the first CTB row, two rows up; the zero candidate.
  cus.push_back(IbcCopyCu(IbcCu::kAmvp, 0, 64, 5, 3, -61, 0, 0, 1));
  // CTB (1, 2).
  cus.push_back(IbcPaletteCu(32, 64, 5, shade));
  return cus;
}

void IbcExpectSamples(const IbcOptions& o,
                      const IbcPicture& want,
                      const IbcDecoded& got,
                      bool interior_only) {
  ASSERT_EQ(got.result, 0);
  ASSERT_TRUE(got.ready);
  for (int c = 0; c < 3; ++c) {
    const int w = c ? o.width / 2 : o.width;
    ASSERT_EQ(got.planes[c].size(), want.planes[c].size());
    for (size_t i = 0; i < want.planes[c].size(); ++i) {
      const int x = static_cast<int>(i % static_cast<size_t>(w));
      const int y = static_cast<int>(i / static_cast<size_t>(w));
      // Deblocking changes up to three luma samples on each side of an
      // 8x8 edge and one chroma sample on each side of an 8x8 chroma edge.
      if (interior_only &&
          (c == 0 ? ((x & 7) < 3 || (x & 7) > 4 || (y & 7) < 3 || (y & 7) > 4)
                  : ((x & 7) < 1 || (x & 7) > 6 || (y & 7) < 1 || (y & 7) > 6)))
        continue;
      ASSERT_EQ(got.planes[c][i], want.planes[c][i])
          << "plane " << c << " x " << x << " y " << y;
    }
  }
}

// Without in-loop filters the picture keeps one sample set and equals the
// model everywhere; with SAO on but every offset off it keeps two, and
// each CTU must reach the output planes; with deblocking, the copies read
// the samples before filtering (the samples away from the edges prove it:
// they come from source samples next to edges, which deblocking changed
// in the output planes). Single-threaded and frame-parallel decoding, and
// decoding with the portable kernels, give the same pictures.
TEST(CurrentPictureRefTest, CopiesReadTheUnfilteredPicture) {
  const struct Case {
    const char* name;
    IbcFilters filters;
  } cases[] = {{"no filters", IbcFilters::kNone},
               {"sao with offsets off", IbcFilters::kSaoOff},
               {"deblocking", IbcFilters::kDeblock}};
  int shade = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    IbcOptions o;
    o.filters = c.filters;
    // The third decode forces the portable kernels.
    for (int run = 0; run < 3; ++run) {
      SCOPED_TRACE(run);
      const IbcThreads threads =
          run == 1 ? IbcThreads::kFrameParallel : IbcThreads::kSingle;
      const IbcPicture want = IbcMakePicture(o, IbcSampleUnits(shade += 2));
      main_kernel_table_force_portable(run == 2);
      const IbcDecoded got = IbcDecode(o, want.unit, threads);
      main_kernel_table_force_portable(false);
      IbcExpectSamples(o, want, got, c.filters == IbcFilters::kDeblock);
      if (c.filters == IbcFilters::kDeblock) {
        // The filters did run on the output.
        EXPECT_NE(got.planes[0], want.planes[0]);
      }
    }
  }
}

// Wavefront rows copying from the rows above: decoded on the caller's
// thread and on three workers, the picture equals the model.
TEST(CurrentPictureRefTest, WavefrontRowsCopyFromRowsAbove) {
  int shade = 0;
  for (IbcFilters filters : {IbcFilters::kNone, IbcFilters::kSaoOff}) {
    IbcOptions o;
    o.wpp = true;
    o.filters = filters;
    for (IbcThreads threads : {IbcThreads::kSingle, IbcThreads::kWavefront}) {
      SCOPED_TRACE(static_cast<int>(threads));
      const IbcPicture want = IbcMakePicture(o, IbcSampleUnits(shade += 2));
      IbcExpectSamples(o, want, IbcDecode(o, want.unit, threads), false);
    }
  }
}

// Vectors that would read samples not yet decoded, or outside the
// picture, fail the access unit with a clear message and no picture.
TEST(CurrentPictureRefTest, VectorsOutsideTheDecodedAreaAreRefused) {
  const struct Case {
    const char* name;
    int mv[2];
    const char* message;
  } cases[] = {
      {"left of the picture", {-40, 0}, "outside the picture"},
      {"above the picture", {-16, -1}, "outside the picture"},
      {"below the picture", {-32, 96}, "outside the picture"},
      {"the next unit, not yet decoded", {16, 0}, "outside the decoded area"},
      {"overlapping the unit itself", {-8, 0}, "outside the decoded area"},
      {"the CTB row below", {-32, 32}, "outside the decoded area"},
      {"chroma filter reaching into the unit",
       {-17, 0},
       "outside the decoded area"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    IbcOptions o;
    std::vector<IbcCu> cus;
    for (int i = 0; i < 16; ++i)
      cus.push_back(IbcPaletteCu((i & 1) * 8 + ((i >> 2) & 1) * 16,
                                 ((i >> 1) & 1) * 8 + (i >> 3) * 16, 3));
    cus.push_back(IbcCopyCu(IbcCu::kAmvp, 32, 0, 4, c.mv[0], c.mv[1]));
    cus.push_back(IbcPaletteCu(48, 0, 4));
    cus.push_back(IbcPaletteCu(32, 16, 4));
    cus.push_back(IbcPaletteCu(48, 16, 4));
    for (int ry = 1; ry < 3; ++ry)
      for (int rx = 0; rx < 2; ++rx)
        cus.push_back(IbcPaletteCu(rx * 32, ry * 32, 5));
    // Only the stream is needed: the model would read outside the picture.
    o.model = false;
    const IbcPicture picture = IbcMakePicture(o, cus);
    LogCapture capture;
    const IbcDecoded got = IbcDecode(o, picture.unit);
    EXPECT_NE(got.result, 0);
    EXPECT_FALSE(got.ready);
    EXPECT_TRUE(capture.Contains(c.message)) << capture.All();
  }
}

// A slice with slice_scc_ref_pic_flag parses no CTUs: its picture is a
// copy of RefPicList0[0], here the picture before it (itself made of
// copies from its own samples, with and without in-loop filters, decoded
// single-threaded and frame-parallel, where the copy waits for its
// reference's last line). An I slice with the flag has no list to copy
// from: its access unit fails clearly and the picture before still comes
// out.
TEST(CurrentPictureRefTest, WholePictureCopyOfTheReference) {
  int shade = 0;
  for (IbcFilters filters : {IbcFilters::kNone, IbcFilters::kDeblock}) {
    for (IbcThreads threads :
         {IbcThreads::kSingle, IbcThreads::kFrameParallel}) {
      SCOPED_TRACE(static_cast<int>(filters) * 10 + static_cast<int>(threads));
      IbcOptions o;
      o.filters = filters;
      o.scc_ref_pic_flag_present = true;
      const IbcPicture first = IbcMakePicture(o, IbcSampleUnits(shade += 3));
      LogCapture capture;
      const IbcOutput got =
          IbcDecodeAll(o, {first.unit, IbcWholeCopyUnit(o, 1, true)}, threads);
      ASSERT_EQ(got.results, (std::vector<int32_t>{0, 0})) << capture.All();
      ASSERT_EQ(got.pictures.size(), 2u);
      for (int c = 0; c < 3; ++c)
        EXPECT_EQ(got.pictures[1][c], got.pictures[0][c]) << "plane " << c;
      if (filters == IbcFilters::kNone) {
        EXPECT_EQ(got.pictures[0][0], first.planes[0]);
      }
    }
  }
  IbcOptions o;
  o.scc_ref_pic_flag_present = true;
  const IbcPicture first = IbcMakePicture(o, IbcSampleUnits(1));
  LogCapture capture;
  const IbcOutput got = IbcDecodeAll(
      o, {first.unit, IbcWholeCopyUnit(o, 1, false)}, IbcThreads::kSingle);
  ASSERT_EQ(got.results.size(), 2u);
  EXPECT_EQ(got.results[0], 0);
  EXPECT_NE(got.results[1], 0);
  ASSERT_EQ(got.pictures.size(), 1u);
  EXPECT_EQ(got.pictures[0][0], first.planes[0]);
  EXPECT_TRUE(capture.Contains("SCC RefPic has no reference picture"))
      << capture.All();
}

// A trailing picture with two list-0 entries, the picture before and
// itself, and every vector integer (motion_vector_resolution_control_idc
// 1): a unit copying the picture before (vector differences count whole
// samples, the chroma at a half-sample position), one copying from itself
// (ref_idx 1, whose neighbour refers to the other entry and gives no
// candidate), one whose predictor is its neighbour's copy from itself.
// Single-threaded and frame-parallel decoding, where the second picture
// waits for the rows of the first, give the modelled pictures.
TEST(CurrentPictureRefTest, TrailingPictureCopiesFromBothListEntries) {
  int shade = 0;
  for (IbcThreads threads : {IbcThreads::kSingle, IbcThreads::kFrameParallel}) {
    SCOPED_TRACE(static_cast<int>(threads));
    IbcOptions o;
    o.integer_mv = true;
    const IbcPicture first = IbcMakePicture(o, IbcSampleUnits(shade += 5));
    std::vector<IbcCu> cus;
    cus.push_back(IbcCopyCu(IbcCu::kAmvp, 0, 0, 5, 7, 5));
    cus.back().ref_idx = 0;
    cus.push_back(IbcCopyCu(IbcCu::kAmvp, 32, 0, 5, -32, 0));
    cus.back().ref_idx = 1;
    cus.push_back(IbcCopyCu(IbcCu::kAmvp, 0, 32, 5, 10, -32, -32, 0));
    cus.back().ref_idx = 1;
    cus.push_back(IbcPaletteCu(32, 32, 5, shade));
    cus.push_back(IbcPaletteCu(0, 64, 5, shade));
    cus.push_back(IbcPaletteCu(32, 64, 5, shade));
    const IbcPicture second = IbcMakeTrailingPicture(o, cus, 1, first.planes);
    LogCapture capture;
    const IbcOutput got = IbcDecodeAll(o, {first.unit, second.unit}, threads);
    ASSERT_EQ(got.results, (std::vector<int32_t>{0, 0})) << capture.All();
    ASSERT_EQ(got.pictures.size(), 2u);
    for (int c = 0; c < 3; ++c) {
      EXPECT_EQ(got.pictures[0][c], first.planes[c]) << "plane " << c;
      EXPECT_EQ(got.pictures[1][c], second.planes[c]) << "plane " << c;
    }
  }
}

// The current picture in the reference lists: appended after the
// long-term entries, marked long-term; when fewer entries are active than
// NumPicTotalCurr (and the lists are not modified) it replaces the last
// active entry of list 0.
TEST(CurrentPictureRefTest, CurrentPictureEntersTheLists) {
  const struct Case {
    int used;                // short-term pictures before, used by the picture
    int active;              // num_ref_idx_l0_active
    std::vector<int> list0;  // POCs; 10 is the current picture
  } cases[] = {
      {1, 2, {9, 10}},    {1, 1, {10}},
      {2, 2, {9, 10}},  // NumPicTotalCurr 3: entry 1 becomes the current
      {2, 3, {9, 8, 10}}, {0, 1, {10}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.used * 10 + c.active);
    ref_manager manager;
    memset(&manager, 0, sizeof(manager));
    uint8_t sample = 0;
    auto add = [&](int32_t poc, int32_t flags) {
      DPB_PICTURE* p = ref_manger_get_availbale_frame(&manager);
      p->frame.pixel_buffer = &sample;  // occupied, never freed here
      p->frame.ref_count = 100;
      p->poc = poc;
      p->flags = flags;
      return p;
    };
    SequenceParameterSet sps = {};
    sps.log2_max_pic_order_cnt_lsb = 8;
    sps.sps_max_sub_layers = 1;
    PictureParameterSet pps = {};
    pps.pps_curr_pic_ref_enabled_flag = 1;
    SliceHeader header = {};
    header.pic_order_cnt_val = 10;
    header.active_st_rps_idx = -1;
    header.own_st_rps.num_negative_pics = c.used;
    header.own_st_rps.num_delta_pocs = c.used;
    for (int i = 0; i < c.used; ++i) {
      header.own_st_rps.delta_poc[i] = -1 - i;
      header.own_st_rps.used_by_curr_pic[i] = 1;
    }
    header.num_ref_idx_active[0] = static_cast<uint32_t>(c.active);
    add(9, kPicShortTermRef);
    add(8, kPicShortTermRef);
    DPB_PICTURE* current = add(10, kPicShortTermRef | kPicNeededForOutput);
    ASSERT_EQ(
        kq_vc1_make_ref_pic_lists_t(&manager, 0, &sps, &pps, &header, current),
        0);
    EXPECT_EQ(manager.num_pic_total_curr, c.used + 1);
    ASSERT_EQ(kq_vc1_ref_pic_lists_modification_t(&manager, &sps, &pps, &header,
                                                  current),
              0);
    for (size_t i = 0; i < c.list0.size(); ++i) {
      EXPECT_EQ(current->ref_poc[0][i], c.list0[i]) << i;
      const bool is_current = c.list0[i] == 10;
      EXPECT_EQ(current->ref_list[0][i] == current, is_current) << i;
      EXPECT_EQ(current->ref_is_long_term[0][i], is_current ? 1 : 0) << i;
    }
    EXPECT_TRUE(current->flags & kPicLongTermRef);
  }
}

// The 8x8 bi-prediction restriction of pictures that keep unfiltered
// samples: an 8x8 skipped unit merging a neighbour's bi-prediction, both
// vectors fractional and different, predicts from list 0 alone, so it
// decodes exactly as the same unit coded with that list-0 vector alone.
// With the PPS's own extension flag set the restriction is off and the
// merged unit keeps both lists.
TEST(CurrentPictureRefTest, SmallMergedBiPredictionKeepsListZero) {
  for (bool own_extension : {false, true}) {
    SCOPED_TRACE(own_extension);
    IbcOptions o;
    o.filters = IbcFilters::kDeblock;  // the unfiltered-copy flag is set
    o.scc_ref_pic_flag_present = own_extension;
    const IbcPicture first = IbcMakePicture(o, IbcSampleUnits(own_extension));
    IbcOptions b = o;
    b.b_slice = true;
    b.model = false;  // the two decodes are compared with each other
    std::vector<IbcCu> pictures[2];
    for (int coded = 0; coded < 2; ++coded) {
      std::vector<IbcCu>& cus = pictures[coded];
      // Quarter-sample vectors into the picture before, on both lists.
      IbcCu bi = IbcCopyCu(IbcCu::kAmvp, 0, 0, 4, 5, 3);
      bi.ref_idx = 0;
      bi.pred = 2;
      bi.mv1[0] = -3;
      bi.mv1[1] = 6;
      cus.push_back(bi);
      if (coded) {
        // List 0 alone with the neighbour's list-0 vector as predictor.
        IbcCu uni = IbcCopyCu(IbcCu::kAmvp, 16, 0, 3, 5, 3, 5, 3);
        uni.ref_idx = 0;
        cus.push_back(uni);
      } else {
        cus.push_back(IbcCopyCu(IbcCu::kSkip, 16, 0, 3, 0, 0));
      }
      cus.push_back(IbcPaletteCu(24, 0, 3));
      cus.push_back(IbcPaletteCu(16, 8, 3));
      cus.push_back(IbcPaletteCu(24, 8, 3));
      cus.push_back(IbcPaletteCu(0, 16, 4));
      cus.push_back(IbcPaletteCu(16, 16, 4));
      for (int ctb = 1; ctb < 6; ++ctb)
        cus.push_back(IbcPaletteCu((ctb & 1) * 32, (ctb >> 1) * 32, 5));
    }
    IbcOutput got[2];
    for (int coded = 0; coded < 2; ++coded) {
      const IbcPicture second =
          IbcMakeTrailingPicture(b, pictures[coded], 1, first.planes);
      LogCapture capture;
      got[coded] =
          IbcDecodeAll(o, {first.unit, second.unit}, IbcThreads::kSingle);
      ASSERT_EQ(got[coded].results, (std::vector<int32_t>{0, 0}))
          << capture.All();
      ASSERT_EQ(got[coded].pictures.size(), 2u);
    }
    for (int c = 0; c < 3; ++c) {
      if (own_extension)
        EXPECT_NE(got[0].pictures[1][c], got[1].pictures[1][c]) << c;
      else
        EXPECT_EQ(got[0].pictures[1][c], got[1].pictures[1][c]) << c;
    }
  }
}

}  // namespace
}  // namespace vexovc1
