// Whole-stream tests of palette and two-colour coding units. No outside
// encoder makes such streams, so the test writes them: parameter sets and
// slice headers with the bit writer, slice data with the test arithmetic
// encoder. The expected pictures come from a model of the units in picture
// coordinates (palette entry or escape sample per luma sample, chroma from
// the top-left sample of each 2x2 group, two-colour fills), independent of
// the decoder's scan and run handling.
#include <array>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "codecs/vexovc1/cabac_decoder.h"
#include "codecs/vexovc1/parameter_sets.h"
#include "codecs/vexovc1/vexovc1_decoder.h"
#include "gtest/gtest.h"
#include "tests/codecs/vexovc1/vexovc1_test_util.h"

namespace vexovc1 {
namespace {

using vexovc1_test::BitWriter;
using vexovc1_test::CabacTestEncoder;
using vexovc1_test::LogCapture;

using SccColour = std::array<uint8_t, 3>;

// Stream knobs. CTBs are 32x32, coding units 8 to 32, transforms up to 32.
struct SccOptions {
  int variant = 0;
  int width = 64;
  int height = 32;
  bool wpp = false;
  bool transquant_bypass_enabled = false;
  bool cu_qp_delta = false;
  bool two_colour = false;
  int slice_qp_delta = 11;  // QpY 37: deblocking would change flat steps
  int palette_max_size = 8;
  int palette_max_predictor_delta = 8;
  std::vector<SccColour> sps_initialisers;
  // PPS initialisers, written when `pps_initialisers_present`; they replace
  // the SPS's, also when there are none.
  bool pps_initialisers_present = false;
  std::vector<SccColour> pps_initialisers;
  uint8_t two_colour_value[3][2] = {{16, 235}, {90, 200}, {60, 110}};
  // When non-zero, replaces the first luma escape value of the slice.
  uint32_t first_escape_value = 0;
};

// One coding unit in picture coordinates.
struct SccCu {
  int x = 0, y = 0, log2 = 5;
  bool two_colour = false;
  int colour = 0;  // two-colour index
  bool bypass = false;
  std::vector<int> reuse;  // predictor positions taken over, ascending
  std::vector<SccColour> signalled;
  bool escape = false;
  bool transpose = false;
  int qp_delta = 0;
  // Palette index of the luma sample at (dx, dy) of the unit; the escape
  // index is the palette size.
  std::function<int(int, int)> index;
};

// Escape value of component c at picture position (x, y).
uint32_t SccEscapeValue(int c, int x, int y, bool bypass) {
  const uint32_t v = static_cast<uint32_t>(x * 7 + y * 13 + c * 41);
  return bypass ? v % 256 : v % 61;
}

int SccChromaQp(int qpi) {
  static const int kTable[14] = {29, 30, 31, 32, 33, 33, 34,
                                 34, 35, 35, 36, 36, 37, 37};
  return qpi < 30 ? qpi : qpi > 43 ? qpi - 6 : kTable[qpi - 30];
}

uint8_t SccDequant(uint32_t value, int qp) {
  static const int kScale[6] = {40, 45, 51, 57, 64, 72};
  const long v = ((static_cast<long>(value) * kScale[qp % 6]) << (qp / 6)) + 32;
  return static_cast<uint8_t>(std::min(255L, v >> 6));
}

std::vector<uint8_t> SccNal(int variant, int type, const BitWriter& w) {
  std::vector<uint8_t> out = {0, 0, 0, 1};
  out.push_back(static_cast<uint8_t>((variant ? 0x80 : 0) | (type << 1)));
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

// Octets of `data` once emulation prevention is applied, the octet before
// it being non-zero.
uint32_t SccEscapedSize(const std::vector<uint8_t>& data) {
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

void SccProfile(BitWriter* w) {
  w->U(0, 2);
  w->U(0, 1);
  w->U(1, 5);
  for (int j = 0; j < 32; ++j)
    w->Flag(j == 1 || j == 2);
  w->U(0b1001, 4);
  w->U(0, 44);
  w->U(93, 8);
}

BitWriter SccVps() {
  BitWriter w;
  w.U(0, 4);
  w.U(3, 2);
  w.U(0, 6);
  w.U(0, 3);
  w.Flag(true);
  w.U(0xFFFF, 16);
  SccProfile(&w);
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

BitWriter SccSps(const SccOptions& o) {
  BitWriter w;
  w.U(0, 4);
  w.U(0, 3);
  w.Flag(true);
  SccProfile(&w);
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
  w.Flag(false);  // scaling lists
  w.Flag(false);  // amp
  w.Flag(false);  // sao
  w.Flag(false);  // pcm
  w.Ue(o.variant ? (0u << kScStRpsCountShift) + kScStRpsCountOffset : 0u);
  w.Flag(false);  // long-term
  w.Flag(false);  // temporal mvp
  w.Flag(false);  // strong intra smoothing
  w.Flag(false);  // vui
  w.Flag(true);   // extensions
  w.Flag(false);
  w.Flag(false);
  w.Flag(false);
  w.Flag(true);  // screen content
  w.U(0, 4);
  w.Flag(false);  // curr pic ref
  w.Flag(true);   // palette mode
  w.Ue(static_cast<uint64_t>(o.palette_max_size));
  w.Ue(static_cast<uint64_t>(o.palette_max_predictor_delta));
  w.Flag(!o.sps_initialisers.empty());
  if (!o.sps_initialisers.empty()) {
    w.Ue(o.sps_initialisers.size() - 1);
    for (int c = 0; c < 3; ++c)
      for (const SccColour& e : o.sps_initialisers)
        w.U(e[c], 8);
  }
  w.U(0, 2);
  w.Flag(false);
  w.Trailing();
  return w;
}

BitWriter SccPps(const SccOptions& o) {
  BitWriter w;
  w.Ue(0);
  w.Ue(0);
  w.Flag(false);  // dependent slices
  w.Flag(false);  // output flag
  w.U(0, 3);
  w.Flag(false);  // sign hiding
  w.Flag(false);  // cabac init present
  w.Ue(0);
  w.Ue(0);
  w.Se(0);        // init qp 26
  w.Flag(false);  // constrained intra
  w.Flag(false);  // transform skip
  w.Flag(o.cu_qp_delta);
  if (o.cu_qp_delta)
    w.Ue(0);  // quantisation group = CTB
  w.Se(0);
  w.Se(0);
  w.Flag(false);  // slice chroma offsets
  w.Flag(false);
  w.Flag(false);
  w.Flag(o.transquant_bypass_enabled);
  w.Flag(false);  // tiles
  w.Flag(o.wpp);
  w.Flag(false);  // loop filter across slices
  w.Flag(true);   // deblocking control
  w.Flag(false);  // override
  w.Flag(false);  // deblocking enabled
  w.Se(0);
  w.Se(0);
  w.Flag(false);
  w.Flag(false);
  w.Ue(0);
  w.Flag(false);
  w.Flag(true);  // extensions
  w.Flag(false);
  w.Flag(false);
  w.Flag(false);
  w.Flag(true);                  // screen content
  w.U(o.two_colour ? 8 : 0, 4);  // own extension
  w.Flag(false);                 // curr pic ref
  if (o.two_colour) {
    w.Flag(true);   // two-colour units
    w.Flag(false);  // no reference-picture flag in slices
    w.U(0, 4);
  }
  w.Flag(false);  // adaptive colour transform
  w.Flag(o.pps_initialisers_present);
  if (o.pps_initialisers_present) {
    w.Ue(o.pps_initialisers.size());
    if (!o.pps_initialisers.empty()) {
      w.Flag(false);  // not monochrome
      w.Ue(0);        // 8-bit luma entries
      w.Ue(0);        // 8-bit chroma entries
      for (int c = 0; c < 3; ++c)
        for (const SccColour& e : o.pps_initialisers)
          w.U(e[c], 8);
    }
  }
  w.Trailing();
  return w;
}

// Writes the slice data of a list of coding units (z-order within each
// CTB, CTBs in raster order) and models the decoded picture.
class SccSliceWriter {
 public:
  explicit SccSliceWriter(const SccOptions& o)
      : o_(o),
        luma_(static_cast<size_t>(o.width * o.height), 0),
        cb_(static_cast<size_t>(o.width * o.height / 4), 0),
        cr_(static_cast<size_t>(o.width * o.height / 4), 0),
        depth_(static_cast<size_t>((o.width / 8) * (o.height / 8)), 0) {
    qp_ = 26 + o.slice_qp_delta;
    init_context_states(&states_, 2, 0, qp_);
    Init();
  }

  // Encodes the whole slice; returns the substreams (one per CTB row with
  // wavefronts, else one).
  std::vector<std::vector<uint8_t>> Write(const std::vector<SccCu>& cus) {
    const int cols = o_.width / 32, rows = o_.height / 32;
    std::vector<std::vector<uint8_t>> streams;
    auto encoder = std::make_unique<CabacTestEncoder>();
    if (o_.variant)
      encoder->Bypass(0);
    ContextStates saved_states;
    PredictorModel saved_predictor;
    for (int ry = 0; ry < rows; ++ry) {
      for (int rx = 0; rx < cols; ++rx) {
        if (o_.wpp && rx == 0 && ry > 0) {
          if (cols > 1) {
            states_ = saved_states;
            predictor_ = saved_predictor;
          } else {
            init_context_states(&states_, 2, 0, qp_);
            Init();
          }
        }
        enc_ = encoder.get();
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
  int qp() const { return qp_; }

 private:
  struct PredictorModel {
    std::vector<SccColour> entries;
  };

  void Init() {
    predictor_.entries =
        o_.pps_initialisers_present ? o_.pps_initialisers : o_.sps_initialisers;
  }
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
  void TruncatedBinary(uint32_t v, uint32_t c_max) {
    if (c_max == 0)
      return;
    const uint32_t n = c_max + 1;
    int k = 0;
    while ((2u << k) <= n)
      ++k;
    const uint32_t u = (2u << k) - n;
    if (v < u)
      Bits(v, k);
    else
      Bits(v + u, k + 1);
  }
  int& Depth(int x, int y) {
    return depth_[static_cast<size_t>((y / 8) * (o_.width / 8) + x / 8)];
  }
  const SccCu* Find(const std::vector<SccCu>& cus, int x, int y, int log2) {
    for (const SccCu& cu : cus)
      if (cu.x == x && cu.y == y && cu.log2 == log2)
        return &cu;
    return nullptr;
  }

  void Quadtree(const std::vector<SccCu>& cus,
                int x,
                int y,
                int log2,
                int depth) {
    const SccCu* cu = Find(cus, x, y, log2);
    ASSERT_TRUE(cu || log2 > 3) << x << "," << y;
    if (log2 > 3) {
      int inc = 0;
      if (x > 0 && Depth(x - 1, y) > depth)
        ++inc;
      if (y > 0 && Depth(x, y - 1) > depth)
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
    for (int yy = y; yy < y + n; yy += 8)
      for (int xx = x; xx < x + n; xx += 8)
        Depth(xx, yy) = depth;
    if (o_.transquant_bypass_enabled)
      Ctx(kCtxCuTransquantBypassFlag, cu->bypass ? 1 : 0);
    if (o_.two_colour) {
      Ctx(kCtxPaletteModeFlag, cu->two_colour ? 1 : 0);
      if (cu->two_colour) {
        enc_->Bypass(cu->colour);
        for (int c = 0; c < 3; ++c) {
          const int s = c ? 1 : 0;
          for (int yy = y >> s; yy < (y + n) >> s; ++yy)
            for (int xx = x >> s; xx < (x + n) >> s; ++xx)
              Set(c, xx, yy, o_.two_colour_value[c][cu->colour]);
        }
        return;
      }
    }
    Ctx(kCtxPaletteModeFlag, 1);
    Palette(*cu);
  }

  void Set(int c, int x, int y, uint8_t v) {
    const int w = c ? o_.width / 2 : o_.width;
    (c == 0 ? luma_ : c == 1 ? cb_ : cr_)[static_cast<size_t>(y * w + x)] = v;
  }

  void Palette(const SccCu& cu) {
    const int n = 1 << cu.log2, total = n * n;
    const int max_size = o_.palette_max_size;
    // Predictor reuse.
    std::vector<SccColour> palette;
    const int predictor_size = static_cast<int>(predictor_.entries.size());
    if (predictor_size > 0 && max_size > 0) {
      int pos = 0;
      for (int r : cu.reuse) {
        ExpGolomb(static_cast<uint32_t>(r == pos ? 0 : r - pos + 1), 0);
        palette.push_back(predictor_.entries[static_cast<size_t>(r)]);
        pos = r + 1;
      }
      if (pos < predictor_size && static_cast<int>(palette.size()) < max_size)
        ExpGolomb(1, 0);
    }
    if (static_cast<int>(palette.size()) < max_size) {
      ExpGolomb(static_cast<uint32_t>(cu.signalled.size()), 0);
      for (int c = 0; c < 3; ++c)
        for (const SccColour& e : cu.signalled)
          Bits(e[c], 8);
    }
    for (const SccColour& e : cu.signalled)
      palette.push_back(e);
    const int size = static_cast<int>(palette.size());
    if (size != 0)
      enc_->Bypass(cu.escape ? 1 : 0);
    const bool escape = size == 0 || cu.escape;
    const int max_index = size - 1 + (escape ? 1 : 0);
    // Raster map of the (transposed) block.
    std::vector<int> map(static_cast<size_t>(total));
    for (int r = 0; r < n; ++r)
      for (int k = 0; k < n; ++k)
        map[static_cast<size_t>(r * n + k)] =
            cu.transpose ? cu.index(r, k) : cu.index(k, r);
    std::vector<int> scan;
    for (int r = 0; r < n; ++r)
      for (int i = 0; i < n; ++i)
        scan.push_back(r * n + ((r & 1) ? n - 1 - i : i));
    struct Run {
      bool copy;
      int index, coded, pos, length;
    };
    std::vector<Run> runs;
    if (max_index > 0) {
      int pos = 0;
      bool prev_copy = false;
      while (pos < total) {
        int copy_len = 0;
        if (pos >= n && !prev_copy) {
          while (pos + copy_len < total &&
                 map[scan[pos + copy_len]] == map[scan[pos + copy_len] - n])
            ++copy_len;
        }
        const int index = map[scan[pos]];
        int index_len = 0;
        while (pos + index_len < total && map[scan[pos + index_len]] == index)
          ++index_len;
        Run run;
        run.pos = pos;
        if (copy_len > 0 && copy_len >= index_len) {
          run = {true, 0, 0, pos, copy_len};
        } else {
          int reference = max_index + 1;
          if (pos > 0)
            reference = prev_copy ? map[scan[pos] - n] : map[scan[pos - 1]];
          run = {false, index, index > reference ? index - 1 : index, pos,
                 index_len};
        }
        runs.push_back(run);
        pos += run.length;
        prev_copy = run.copy;
      }
      int indices = 0;
      for (const Run& r : runs)
        indices += r.copy ? 0 : 1;
      const int rice = 3 + ((max_index + 1) >> 3);
      const uint32_t v = static_cast<uint32_t>(indices - 1);
      if (v < (4u << rice)) {
        for (uint32_t i = 0; i < (v >> rice); ++i)
          enc_->Bypass(1);
        enc_->Bypass(0);
        Bits(v & ((1u << rice) - 1), rice);
      } else {
        Bits(15, 4);
        ExpGolomb(v - (4u << rice), rice + 1);
      }
      bool first = true;
      for (const Run& r : runs) {
        if (r.copy)
          continue;
        if (first)
          TruncatedBinary(static_cast<uint32_t>(r.coded),
                          static_cast<uint32_t>(max_index));
        else if (max_index > 1)
          TruncatedBinary(static_cast<uint32_t>(r.coded),
                          static_cast<uint32_t>(max_index - 1));
        first = false;
      }
      Ctx(kCtxCopyAbovePaletteIndices, runs.back().copy ? 1 : 0);
      Ctx(kCtxPaletteTransposeFlag, cu.transpose ? 1 : 0);
    }
    int qp = qp_;
    if (escape && o_.cu_qp_delta) {
      const int a = std::abs(cu.qp_delta);
      for (int i = 0; i < std::min(a, 5); ++i)
        Ctx(kCtxCuQpDeltaAbs + (i ? 1 : 0), 1);
      if (a < 5)
        Ctx(kCtxCuQpDeltaAbs + (a ? 1 : 0), 0);
      else
        ExpGolomb(static_cast<uint32_t>(a - 5), 0);
      if (a)
        enc_->Bypass(cu.qp_delta < 0 ? 1 : 0);
      qp += cu.qp_delta;
    }
    if (max_index > 0) {
      const bool final_copy = runs.back().copy;
      int remaining = 0;
      for (const Run& r : runs)
        remaining += r.copy ? 0 : 1;
      bool prev_copy = false;
      for (const Run& r : runs) {
        if (r.pos >= n && !prev_copy && remaining > 0 && r.pos < total - 1)
          Ctx(kCtxCopyAbovePaletteIndices, r.copy ? 1 : 0);
        if (!r.copy)
          --remaining;
        if (remaining > 0 || r.copy != final_copy) {
          const int max_run =
              total - r.pos - 1 - remaining - (final_copy ? 1 : 0);
          if (max_run > 0)
            RunLength(r.length - 1, max_run, r.copy, r.index);
        }
        prev_copy = r.copy;
      }
    }
    // Escape values, luma then chroma, in traverse order.
    for (int c = 0; c < 3 && escape; ++c) {
      for (int p = 0; p < total; ++p) {
        const int r = scan[static_cast<size_t>(p)];
        if (map[static_cast<size_t>(r)] != max_index)
          continue;
        const int dx = cu.transpose ? r / n : r % n;
        const int dy = cu.transpose ? r % n : r / n;
        if (c > 0 && ((dx | dy) & 1))
          continue;
        uint32_t v = SccEscapeValue(c, cu.x + dx, cu.y + dy, cu.bypass);
        if (c == 0 && o_.first_escape_value && !replaced_) {
          v = o_.first_escape_value;
          replaced_ = true;
        }
        if (cu.bypass)
          Bits(v, 8);
        else
          ExpGolomb(v, 3);
      }
    }
    // Model of the samples.
    const int qpc = SccChromaQp(qp);
    for (int dy = 0; dy < n; ++dy) {
      for (int dx = 0; dx < n; ++dx) {
        const int idx = cu.index(dx, dy);
        const bool esc = escape && idx == max_index;
        for (int c = 0; c < 3; ++c) {
          if (c > 0 && ((dx | dy) & 1))
            continue;
          const int x = cu.x + dx, y = cu.y + dy;
          uint8_t v;
          if (esc) {
            const uint32_t e = SccEscapeValue(c, x, y, cu.bypass);
            v = cu.bypass ? static_cast<uint8_t>(e)
                          : SccDequant(e, c ? qpc : qp);
          } else {
            v = palette[static_cast<size_t>(idx)][c];
          }
          Set(c, c ? x / 2 : x, c ? y / 2 : y, v);
        }
      }
    }
    // Predictor update.
    std::vector<SccColour> next = palette;
    const int limit = o_.palette_max_size + o_.palette_max_predictor_delta;
    for (int i = 0; i < predictor_size; ++i) {
      bool reused = false;
      for (int r : cu.reuse)
        reused = reused || r == i;
      if (!reused)
        next.push_back(predictor_.entries[static_cast<size_t>(i)]);
    }
    if (static_cast<int>(next.size()) > limit)
      next.resize(static_cast<size_t>(limit));
    predictor_.entries = next;
  }

  void RunLength(int v, int max_run, bool copy, int index) {
    int c_max = 1;
    while ((2 << (c_max - 1)) <= max_run)
      ++c_max;
    int prefix = v < 2 ? v : 1;
    if (v >= 2) {
      prefix = 1;
      while ((1 << prefix) <= v)
        ++prefix;
    }
    static const int kIdx[4] = {3, 3, 4, 4};
    static const int kCopy[4] = {6, 6, 7, 7};
    const int ctx0 = copy ? 5 : index == 0 ? 0 : index < 3 ? 1 : 2;
    for (int i = 0; i < c_max; ++i) {
      const int bin = i < prefix ? 1 : 0;
      if (i == 0)
        Ctx(kCtxPaletteRunPrefix + ctx0, bin);
      else if (i < 5)
        Ctx(kCtxPaletteRunPrefix + (copy ? kCopy[i - 1] : kIdx[i - 1]), bin);
      else
        enc_->Bypass(bin);
      if (!bin)
        break;
    }
    if (prefix >= 2) {
      const int offset = 1 << (prefix - 1);
      if (max_run != offset) {
        const int suffix_max =
            (offset << 1) > max_run ? max_run - offset : offset - 1;
        TruncatedBinary(static_cast<uint32_t>(v - offset),
                        static_cast<uint32_t>(suffix_max));
      }
    }
  }

  SccOptions o_;
  CabacTestEncoder* enc_ = nullptr;
  ContextStates states_;
  PredictorModel predictor_;
  int qp_ = 26;
  bool replaced_ = false;
  std::vector<uint8_t> luma_, cb_, cr_;
  std::vector<int> depth_;
};

// The access unit of one IDR picture (VPS, SPS, PPS, slice) and the
// model's picture.
struct SccPicture {
  std::vector<uint8_t> unit;
  std::vector<uint8_t> planes[3];
};

SccPicture SccMakePicture(const SccOptions& o, const std::vector<SccCu>& cus) {
  SccSliceWriter writer(o);
  const auto streams = writer.Write(cus);
  BitWriter h;
  h.Flag(true);   // first slice segment
  h.Flag(false);  // no_output_of_prior_pics_flag
  h.Ue(0);
  if (o.variant)
    h.U(0, 10);
  h.Ue(2);  // I slice
  h.Se(o.slice_qp_delta);
  if (o.wpp) {
    h.Ue(streams.size() - 1);
    if (streams.size() > 1) {
      h.Ue(31);
      for (size_t i = 0; i + 1 < streams.size(); ++i)
        h.U(SccEscapedSize(streams[i]) - 1, 32);
    }
  }
  if (o.two_colour)
    for (int c = 0; c < 3; ++c)
      for (int b = 0; b < 2; ++b)
        h.Ue(o.two_colour_value[c][b]);
  h.Flag(true);
  h.AlignZero();
  BitWriter slice = h;
  for (const auto& s : streams)
    for (uint8_t b : s)
      slice.U(b, 8);
  SccPicture picture;
  for (const auto& nal :
       {SccNal(o.variant, 32, SccVps()), SccNal(o.variant, 33, SccSps(o)),
        SccNal(o.variant, 34, SccPps(o)), SccNal(o.variant, 19, slice)})
    picture.unit.insert(picture.unit.end(), nal.begin(), nal.end());
  for (int c = 0; c < 3; ++c)
    picture.planes[c] = writer.plane(c);
  return picture;
}

// Decodes one access unit and flushes; the planes of the output picture,
// empty when none came out.
struct SccDecoded {
  int32_t result = -1;
  bool ready = false;
  std::vector<uint8_t> planes[3];
};

SccDecoded SccDecode(const SccOptions& o,
                     const std::vector<uint8_t>& unit,
                     int wpp_threads = 0) {
  INTERFACE_VC1_PARAM* param =
      o.variant ? vexovc1s_param_new() : vexovc1_param_new();
  vexovc1_param_set_frame_parallel(param, 0, 0);
  if (wpp_threads)
    vexovc1_param_set_wpp(param, 1, wpp_threads);
  DEC_CONTEXT* decoder =
      o.variant ? vexovc1s_dec_open(param) : vexovc1_dec_open(param);
  vexovc1_param_free(param);
  INTERFACE_KQFRAME* frame = vexovc1_frame_new();
  INTERFACE_VC1_KQPACKET* packet = vexovc1_packet_new();
  SccDecoded out;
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
  out.result = o.variant ? vexovc1s_dec_decode(decoder, packet, frame)
                         : vexovc1_dec_decode(decoder, packet, frame);
  take();
  vexovc1_packet_set(packet, nullptr, 0, 0, 2, 2, 0.0f);
  if (o.variant)
    vexovc1s_dec_decode(decoder, packet, frame);
  else
    vexovc1_dec_decode(decoder, packet, frame);
  take();
  vexovc1_packet_free(packet);
  vexovc1_frame_free(frame);
  vexovc1_dec_close(decoder);
  return out;
}

void SccExpectPlanes(const SccOptions& o,
                     const SccPicture& want,
                     const SccDecoded& got) {
  ASSERT_EQ(got.result, 0);
  ASSERT_TRUE(got.ready);
  for (int c = 0; c < 3; ++c) {
    const int w = c ? o.width / 2 : o.width;
    ASSERT_EQ(got.planes[c].size(), want.planes[c].size());
    for (size_t i = 0; i < want.planes[c].size(); ++i)
      ASSERT_EQ(got.planes[c][i], want.planes[c][i])
          << "plane " << c << " x " << i % static_cast<size_t>(w) << " y "
          << i / static_cast<size_t>(w);
  }
}

SccCu SccPaletteCu(int x, int y, int log2) {
  SccCu cu;
  cu.x = x;
  cu.y = y;
  cu.log2 = log2;
  return cu;
}

// A 32x32 unit of stripes and a 16x16 unit of blocks next to each other
// with different colours: the decoded samples equal the palette exactly,
// the edge between them is not deblocked, and the second unit takes
// entries over from the predictor the first one left.
TEST(PaletteStreamTest, PaletteUnitsDecodeToTheirEntriesWithoutDeblocking) {
  SccOptions o;
  std::vector<SccCu> cus;
  SccCu a = SccPaletteCu(0, 0, 5);
  a.signalled = {{{60, 100, 140}}, {{70, 110, 150}}, {{200, 20, 30}}};
  a.index = [](int dx, int dy) { return ((dx / 3) + (dy / 5)) % 3; };
  cus.push_back(a);
  // Second CTB: four 16x16 units; the first is split into 8x8 units.
  const int xs[4] = {32, 48, 32, 48}, ys[4] = {0, 0, 16, 16};
  for (int i = 0; i < 4; ++i) {
    if (i == 0) {
      for (int j = 0; j < 4; ++j) {
        SccCu s = SccPaletteCu(32 + (j & 1) * 8, (j >> 1) * 8, 3);
        s.reuse = {j % 3};
        s.signalled = {{{static_cast<uint8_t>(10 * j), 5, 250}}};
        s.index = [j](int dx, int dy) { return (dx + dy + j) % 2; };
        cus.push_back(s);
      }
      continue;
    }
    SccCu b = SccPaletteCu(xs[i], ys[i], 4);
    b.reuse = {0, 2};
    b.signalled = {{{static_cast<uint8_t>(30 * i), 128, 64}}};
    b.transpose = i == 2;
    b.index = [](int dx, int dy) { return dy < 4 ? 0 : dx < 9 ? 1 : 2; };
    cus.push_back(b);
  }
  const SccPicture want = SccMakePicture(o, cus);
  SccExpectPlanes(o, want, SccDecode(o, want.unit));
}

// Escape samples, lossy at the unit's QP (with a QP delta) and raw under
// transquant bypass, in plain and transposed units; a unit without any
// entry is all escapes.
TEST(PaletteStreamTest, EscapeSamplesInEveryUnitShape) {
  struct Case {
    const char* name;
    bool bypass;
    bool transpose;
    int entries;
    int qp_delta;
  };
  const Case cases[] = {
      {"lossy", false, false, 2, 0},
      {"lossy transposed with QP delta", false, true, 2, -7},
      {"raw", true, false, 2, 0},
      {"raw transposed", true, true, 1, 0},
      {"no entries", false, false, 0, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SccOptions o;
    o.width = 32;
    o.transquant_bypass_enabled = true;
    o.cu_qp_delta = true;
    SccCu cu = SccPaletteCu(0, 0, 5);
    cu.bypass = c.bypass;
    cu.transpose = c.transpose;
    cu.escape = true;
    cu.qp_delta = c.qp_delta;
    for (int i = 0; i < c.entries; ++i)
      cu.signalled.push_back(
          {{static_cast<uint8_t>(40 + 100 * i), static_cast<uint8_t>(90 + i),
            static_cast<uint8_t>(170 - i)}});
    const int entries = c.entries;
    cu.index = [entries](int dx, int dy) {
      return entries == 0 ? 0 : ((dx * dx + 3 * dy) / 7) % (entries + 1);
    };
    const SccPicture want = SccMakePicture(o, {cu});
    SccExpectPlanes(o, want, SccDecode(o, want.unit));
  }
}

// The screen-content variant: two-colour units of either colour among
// palette units; they share the flag's context and leave no residual.
TEST(PaletteStreamTest, TwoColourUnitsFillWithTheSliceColours) {
  SccOptions o;
  o.variant = 1;
  o.two_colour = true;
  o.sps_initialisers = {{{1, 2, 3}}, {{250, 240, 230}}};
  std::vector<SccCu> cus;
  for (int i = 0; i < 4; ++i) {
    SccCu t = SccPaletteCu((i & 1) * 16, (i >> 1) * 16, 4);
    t.two_colour = i != 2;
    t.colour = i & 1;
    t.reuse = {1};
    t.signalled = {{{77, 88, 99}}};
    t.index = [](int dx, int dy) { return (dx ^ dy) & 1; };
    cus.push_back(t);
  }
  SccCu big = SccPaletteCu(32, 0, 5);
  big.two_colour = true;
  big.colour = 1;
  cus.push_back(big);
  const SccPicture want = SccMakePicture(o, cus);
  SccExpectPlanes(o, want, SccDecode(o, want.unit));
}

// Wavefront rows: the second row starts from the contexts and the palette
// predictor saved after the second CTB of the first row; decoding on
// workers gives the same picture as decoding on the caller's thread.
TEST(PaletteStreamTest, WavefrontRowsCarryThePalettePredictor) {
  SccOptions o;
  o.width = 96;
  o.height = 96;
  o.wpp = true;
  o.palette_max_predictor_delta = 4;
  o.sps_initialisers = {{{9, 8, 7}}, {{100, 100, 100}}, {{200, 50, 25}}};
  std::vector<SccCu> cus;
  for (int ry = 0; ry < 3; ++ry) {
    for (int rx = 0; rx < 3; ++rx) {
      SccCu cu = SccPaletteCu(rx * 32, ry * 32, 5);
      // Entries 0 and 2 of whatever predictor the CTB starts with.
      cu.reuse = {0, 2};
      cu.signalled = {{{static_cast<uint8_t>(20 * rx + 60 * ry + 5),
                        static_cast<uint8_t>(40 * rx), 33}}};
      cu.escape = rx == 1;
      cu.index = [rx](int dx, int dy) {
        return ((dx / (4 + rx)) + (dy / 6)) % (rx == 1 ? 4 : 3);
      };
      cus.push_back(cu);
    }
  }
  const SccPicture want = SccMakePicture(o, cus);
  for (int threads : {0, 3}) {
    SCOPED_TRACE(threads);
    SccExpectPlanes(o, want, SccDecode(o, want.unit, threads));
  }
}

// The PPS's initialisers replace the SPS's; a PPS that signals none leaves
// the predictor empty at the slice start.
TEST(PaletteStreamTest, PictureInitialisersReplaceTheSequenceOnes) {
  for (int pps_count : {0, 3}) {
    SCOPED_TRACE(pps_count);
    SccOptions o;
    o.sps_initialisers = {{{1, 2, 3}}, {{4, 5, 6}}};
    o.pps_initialisers_present = true;
    for (int i = 0; i < pps_count; ++i)
      o.pps_initialisers.push_back(
          {{static_cast<uint8_t>(200 + i), static_cast<uint8_t>(50 * i), 9}});
    std::vector<SccCu> cus;
    for (int i = 0; i < 2; ++i) {
      SccCu cu = SccPaletteCu(i * 32, 0, 5);
      if (i == 0 && pps_count)
        cu.reuse = {0, 2};
      else if (i == 1)
        cu.reuse = {0};
      cu.signalled = {{{static_cast<uint8_t>(90 + i), 100, 110}}};
      cu.index = [i, pps_count](int dx, int dy) {
        const int size = i == 0 ? (pps_count ? 3 : 1) : 2;
        return (dx / 5 + dy / 3) % size;
      };
      cus.push_back(cu);
    }
    const SccPicture want = SccMakePicture(o, cus);
    SccExpectPlanes(o, want, SccDecode(o, want.unit));
  }
}

// A lossy escape value above 255 fails the access unit with the luma
// escape message; no picture comes out.
TEST(PaletteStreamTest, LossyEscapeAbove255FailsThePicture) {
  SccOptions o;
  o.width = 32;
  o.first_escape_value = 256;
  SccCu cu = SccPaletteCu(0, 0, 5);
  cu.escape = true;
  cu.index = [](int, int) { return 0; };
  const SccPicture picture = SccMakePicture(o, {cu});
  LogCapture capture;
  const SccDecoded got = SccDecode(o, picture.unit);
  EXPECT_NE(got.result, 0);
  EXPECT_FALSE(got.ready);
  EXPECT_TRUE(capture.Contains("decoder_palette_escape_luma")) << capture.All();
  EXPECT_TRUE(capture.Contains("escape val error")) << capture.All();
}

}  // namespace
}  // namespace vexovc1
