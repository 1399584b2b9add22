#include "codecs/vexovc1/palette_syntax.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "tests/codecs/vexovc1/vexovc1_test_util.h"

namespace vexovc1 {
namespace {

// Writes the bins of a palette coding unit with the test arithmetic encoder;
// both sides start from all-zero context states.
class PaletteBinWriter {
 public:
  PaletteBinWriter() { memset(&states_, 0, sizeof(states_)); }
  void Ctx(int ctx, int bin) { enc_.Decision(&states_.state[ctx], bin); }
  void Bit(int bin) { enc_.Bypass(bin); }
  void Bits(uint32_t v, int n) {
    for (int i = n - 1; i >= 0; --i)
      enc_.Bypass((v >> i) & 1);
  }
  void ExpGolomb(uint32_t v, int k) {
    while (v >= (1u << k)) {
      enc_.Bypass(1);
      v -= 1u << k;
      ++k;
    }
    enc_.Bypass(0);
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
  // Run prefix bins (truncated unary, cMax c_max) with their contexts.
  void RunPrefix(int prefix, int c_max, int ctx0, bool copy_above) {
    static const int kIdx[4] = {3, 3, 4, 4};
    static const int kCopy[4] = {6, 6, 7, 7};
    for (int i = 0; i < c_max; ++i) {
      const int bin = i < prefix ? 1 : 0;
      if (i == 0)
        Ctx(kCtxPaletteRunPrefix + ctx0, bin);
      else if (i < 5)
        Ctx(kCtxPaletteRunPrefix + (copy_above ? kCopy[i - 1] : kIdx[i - 1]),
            bin);
      else
        Bit(bin);
      if (!bin)
        break;
    }
  }
  std::vector<uint8_t> Finish() {
    enc_.Terminate(1);
    return enc_.bytes();
  }

 private:
  vexovc1_test::CabacTestEncoder enc_;
  ContextStates states_;
};

struct PaletteRun {
  std::vector<uint8_t> data;
  std::unique_ptr<PaletteCu> cu;
  CabacDecoder decoder;
  ContextStates states;
};

std::unique_ptr<PaletteCu> MakePaletteCu(int log2, int max_size) {
  auto cu = std::make_unique<PaletteCu>();
  memset(cu.get(), 0, sizeof(PaletteCu));
  cu->log2_size = log2;
  cu->palette_max_size = max_size;
  cu->max_predictor_size = 64;
  cu->components = 3;
  return cu;
}

// Decodes the syntax written by `w`; `ok` tells whether the terminating bin
// follows right after it (the decoder read exactly the written bins).
int32_t DecodePaletteSyntax(PaletteBinWriter* w,
                            const PalettePredictor& predictor,
                            PaletteCu* cu,
                            PaletteRun* run,
                            bool* ends_at_terminate) {
  run->data = w->Finish();
  run->data.resize(run->data.size() + 8, 0);
  cabac_init_decoder(&run->decoder, run->data.data(),
                     static_cast<uint32_t>(run->data.size()));
  memset(&run->states, 0, sizeof(run->states));
  const int32_t result =
      decode_palette_cu_syntax(&run->decoder, &run->states, &predictor, cu);
  if (ends_at_terminate)
    *ends_at_terminate = decode_terminate(&run->decoder) == 1;
  return result;
}

TEST(PaletteSyntaxTest, TraverseScanAlternatesRowDirection) {
  for (int n : {8, 16, 32}) {
    const uint16_t* scan = palette_traverse_scan(n);
    ASSERT_NE(scan, nullptr);
    std::vector<int> seen(n * n, 0);
    for (int p = 0; p < n * n; ++p) {
      const int row = p / n, i = p % n;
      const int col = (row & 1) ? n - 1 - i : i;
      ASSERT_EQ(scan[p], row * n + col) << n << " " << p;
      ++seen[scan[p]];
    }
    for (int s : seen)
      ASSERT_EQ(s, 1);
  }
  EXPECT_EQ(palette_traverse_scan(4), nullptr);
}

TEST(PaletteSyntaxTest, EscapeSampleScalingAndClipping) {
  struct Case {
    uint32_t value;
    int32_t qp;
    int expected;
  };
  const Case cases[] = {
      {0, 30, 0}, {10, 4, 10},    {7, 13, 20},    {5, -3, 3},
      {5, 0, 3},  {100, 22, 255}, {255, 51, 255}, {1, 6, 1},
  };
  for (const auto& c : cases)
    EXPECT_EQ(palette_escape_sample(c.value, c.qp), c.expected)
        << c.value << " qp " << c.qp;
}

// No predicted and no signalled entries: every sample is an escape sample
// and no index syntax is read.
TEST(PaletteSyntaxTest, EmptyPaletteMakesEverySampleAnEscape) {
  for (int bypass = 0; bypass < 2; ++bypass) {
    SCOPED_TRACE(bypass);
    PaletteBinWriter w;
    w.ExpGolomb(0, 0);  // num_signalled_palette_entries
    // 64 luma, then 16 Cb and 16 Cr escape values in traverse order.
    std::vector<uint32_t> values;
    for (int i = 0; i < 96; ++i)
      values.push_back(static_cast<uint32_t>((i * 37) % 200));
    for (uint32_t v : values) {
      if (bypass)
        w.Bits(v, 8);
      else
        w.ExpGolomb(v, 3);
    }
    PalettePredictor predictor = {};
    auto cu = MakePaletteCu(3, 4);
    cu->transquant_bypass = bypass;
    PaletteRun run;
    ASSERT_EQ(DecodePaletteSyntax(&w, predictor, cu.get(), &run, nullptr), 0);
    EXPECT_EQ(cu->current_size, 0);
    EXPECT_EQ(cu->escape_present, 1);
    EXPECT_EQ(cu->max_index, 0);
    EXPECT_EQ(cu->transpose, 0);
    for (int i = 0; i < 64; ++i)
      ASSERT_EQ(cu->index_map[i], 0);
    std::vector<uint8_t> y(64, 0), cb(16, 0), cr(16, 0);
    uint8_t* const planes[3] = {y.data(), cb.data(), cr.data()};
    const int32_t strides[3] = {8, 4, 4};
    const int32_t qp[3] = {4, 10, 16};
    ASSERT_EQ(
        decode_palette_escapes(&run.decoder, cu.get(), qp, planes, strides), 0);
    EXPECT_EQ(decode_terminate(&run.decoder), 1);
    const uint16_t* scan = palette_traverse_scan(8);
    int k = 0;
    for (int p = 0; p < 64; ++p, ++k) {
      const uint8_t want = bypass ? static_cast<uint8_t>(values[k])
                                  : palette_escape_sample(values[k], qp[0]);
      ASSERT_EQ(y[scan[p]], want) << p;
    }
    for (int c = 1; c < 3; ++c) {
      const auto& plane = c == 1 ? cb : cr;
      for (int p = 0; p < 64; ++p) {
        const int row = scan[p] / 8, col = scan[p] % 8;
        if ((row | col) & 1)
          continue;
        const uint8_t want = bypass ? static_cast<uint8_t>(values[k])
                                    : palette_escape_sample(values[k], qp[c]);
        ASSERT_EQ(plane[(row / 2) * 4 + col / 2], want) << c << " " << p;
        ++k;
      }
    }
    EXPECT_EQ(k, 96);
  }
}

// Two entries, one index: only the first index is read, and the last run is
// implied, filling the block without run syntax.
TEST(PaletteSyntaxTest, SingleIndexFillsTheBlockWithoutRunSyntax) {
  PaletteBinWriter w;
  w.ExpGolomb(2, 0);  // two signalled entries
  const uint8_t entries[3][2] = {{10, 20}, {30, 40}, {50, 60}};
  for (int c = 0; c < 3; ++c)
    for (int i = 0; i < 2; ++i)
      w.Bits(entries[c][i], 8);
  w.Bit(0);                               // no escape
  w.Bit(0);                               // num_palette_indices_minus1 0:
  w.Bits(0, 3);                           //   Rice 3
  w.TruncatedBinary(1, 1);                // first index 1
  w.Ctx(kCtxCopyAbovePaletteIndices, 0);  // final run copies nothing
  w.Ctx(kCtxPaletteTransposeFlag, 1);
  PalettePredictor predictor = {};
  auto cu = MakePaletteCu(4, 8);
  PaletteRun run;
  bool ends = false;
  ASSERT_EQ(DecodePaletteSyntax(&w, predictor, cu.get(), &run, &ends), 0);
  EXPECT_TRUE(ends);
  EXPECT_EQ(cu->current_size, 2);
  EXPECT_EQ(cu->max_index, 1);
  EXPECT_EQ(cu->num_indices, 1);
  EXPECT_EQ(cu->transpose, 1);
  EXPECT_EQ(cu->palette[1], 20);
  EXPECT_EQ(cu->palette[128 + 0], 30);
  EXPECT_EQ(cu->palette[256 + 1], 60);
  for (int i = 0; i < 256; ++i)
    ASSERT_EQ(cu->index_map[i], 1) << i;
}

// Index runs with the reference-index adjustment, a copy-above run read
// from the bitstream, and an implied copy-above run to the end.
TEST(PaletteSyntaxTest, IndexAndCopyAboveRunsBuildTheMap) {
  PaletteBinWriter w;
  w.ExpGolomb(3, 0);  // three entries
  for (int c = 0; c < 3; ++c)
    for (int i = 0; i < 3; ++i)
      w.Bits(static_cast<uint32_t>(c * 10 + i), 8);
  w.Bit(0);  // no escape: MaxPaletteIndex 2
  w.Bit(0);  // num_palette_indices_minus1 = 1
  w.Bits(1, 3);
  w.TruncatedBinary(2, 2);                // first index 2
  w.TruncatedBinary(1, 1);                // second index 1 (below 2: kept)
  w.Ctx(kCtxCopyAbovePaletteIndices, 1);  // final run copies above
  w.Ctx(kCtxPaletteTransposeFlag, 0);
  // Position 0: index 2, run of 8 (PaletteMaxRunMinus1 61): prefix 3,
  // suffix 3 of cMax 3.
  w.RunPrefix(3, 6, 1, false);
  w.TruncatedBinary(3, 3);
  // Position 8: copy_above flag 0, index 1, run of 4 (max 54): prefix 2,
  // suffix 1 of cMax 1.
  w.Ctx(kCtxCopyAbovePaletteIndices, 0);
  w.RunPrefix(2, 6, 1, false);
  w.TruncatedBinary(1, 1);
  // Position 12: no indices left, so copy-above to the end, no syntax.
  PalettePredictor predictor = {};
  auto cu = MakePaletteCu(3, 8);
  PaletteRun run;
  bool ends = false;
  ASSERT_EQ(DecodePaletteSyntax(&w, predictor, cu.get(), &run, &ends), 0);
  EXPECT_TRUE(ends);
  EXPECT_EQ(cu->max_index, 2);
  EXPECT_EQ(cu->copy_above_final, 1);
  // Row 0 all 2; row 1 right to left: columns 7..4 index 1, columns 3..0
  // copied from row 0; later rows copy row 1.
  const uint8_t row1[8] = {2, 2, 2, 2, 1, 1, 1, 1};
  for (int col = 0; col < 8; ++col)
    EXPECT_EQ(cu->index_map[col], 2) << col;
  for (int row = 1; row < 8; ++row)
    for (int col = 0; col < 8; ++col)
      ASSERT_EQ(cu->index_map[row * 8 + col], row1[col]) << row << "," << col;
}

// Index adjustment: a decoded index not below the reference (the previous
// sample's index) is incremented.
TEST(PaletteSyntaxTest, IndexAtOrAboveThePreviousIndexIsIncremented) {
  PaletteBinWriter w;
  w.ExpGolomb(3, 0);
  for (int i = 0; i < 9; ++i)
    w.Bits(static_cast<uint32_t>(i), 8);
  w.Bit(0);  // MaxPaletteIndex 2
  w.Bit(0);
  w.Bits(1, 3);             // two indices
  w.TruncatedBinary(0, 2);  // first 0
  w.TruncatedBinary(0, 1);  // second 0: reference 0, so it becomes 1
  w.Ctx(kCtxCopyAbovePaletteIndices, 0);
  w.Ctx(kCtxPaletteTransposeFlag, 0);
  // Position 0: index 0, run 0 (max 62): prefix bin 0 in context 0.
  w.RunPrefix(0, 6, 0, false);
  // Position 1 (first row, no copy-above flag): last index, run to the end.
  PalettePredictor predictor = {};
  auto cu = MakePaletteCu(3, 8);
  PaletteRun run;
  bool ends = false;
  ASSERT_EQ(DecodePaletteSyntax(&w, predictor, cu.get(), &run, &ends), 0);
  EXPECT_TRUE(ends);
  EXPECT_EQ(cu->index_map[0], 0);
  for (int i = 1; i < 64; ++i)
    ASSERT_EQ(cu->index_map[i], 1) << i;
}

// A long run: prefix bins past the fifth are bypass-coded, an index of 3
// or more starts in the third prefix context, and a one-sample index run is
// followed by an implied copy-above run.
TEST(PaletteSyntaxTest, LongRunUsesBypassPrefixBins) {
  PaletteBinWriter w;
  w.ExpGolomb(4, 0);  // four entries, no escape: MaxPaletteIndex 3
  for (int i = 0; i < 12; ++i)
    w.Bits(static_cast<uint32_t>(i), 8);
  w.Bit(0);
  w.Bit(0);  // num_palette_indices_minus1 = 1 (Rice 3)
  w.Bits(1, 3);
  w.TruncatedBinary(3, 3);  // first index 3
  w.TruncatedBinary(0, 2);  // second index 0
  w.Ctx(kCtxCopyAbovePaletteIndices, 1);
  w.Ctx(kCtxPaletteTransposeFlag, 0);
  // Position 0: run of 41 (PaletteMaxRunMinus1 253, cMax 8): prefix 6,
  // suffix 8 of cMax 31.
  w.RunPrefix(6, 8, 2, false);
  w.TruncatedBinary(8, 31);
  // Position 41: copy_above 0, index 0, run of 1 (prefix bin 0, context 0).
  w.Ctx(kCtxCopyAbovePaletteIndices, 0);
  w.RunPrefix(0, 8, 0, false);
  PalettePredictor predictor = {};
  auto cu = MakePaletteCu(4, 8);
  PaletteRun run;
  bool ends = false;
  ASSERT_EQ(DecodePaletteSyntax(&w, predictor, cu.get(), &run, &ends), 0);
  EXPECT_TRUE(ends);
  for (int row = 0; row < 16; ++row) {
    for (int col = 0; col < 16; ++col) {
      const int want = row >= 2 && col == 9 ? 0 : 3;
      ASSERT_EQ(cu->index_map[row * 16 + col], want) << row << "," << col;
    }
  }
}

TEST(PaletteSyntaxTest, PredictorReuseAndUpdate) {
  PalettePredictor predictor = {};
  predictor.size = 5;
  for (int i = 0; i < 5; ++i)
    for (int c = 0; c < 3; ++c)
      predictor.entries[c][i] = static_cast<uint8_t>(100 + 10 * c + i);
  for (int limit : {8, 4}) {
    SCOPED_TRACE(limit);
    PaletteBinWriter w;
    w.ExpGolomb(0, 0);  // reuse entry 0
    w.ExpGolomb(2, 0);  // skip entry 1, reuse entry 2
    w.ExpGolomb(1, 0);  // end
    w.ExpGolomb(1, 0);  // one signalled entry
    w.Bits(200, 8);
    w.Bits(201, 8);
    w.Bits(202, 8);
    w.Bit(0);  // MaxPaletteIndex 2
    w.Bit(0);
    w.Bits(0, 3);
    w.TruncatedBinary(0, 2);
    w.Ctx(kCtxCopyAbovePaletteIndices, 0);
    w.Ctx(kCtxPaletteTransposeFlag, 0);
    auto cu = MakePaletteCu(3, 4);
    cu->max_predictor_size = limit;
    PaletteRun run;
    bool ends = false;
    ASSERT_EQ(DecodePaletteSyntax(&w, predictor, cu.get(), &run, &ends), 0);
    EXPECT_TRUE(ends);
    ASSERT_EQ(cu->current_size, 3);
    EXPECT_EQ(cu->palette[0], 100);
    EXPECT_EQ(cu->palette[1], 102);
    EXPECT_EQ(cu->palette[2], 200);
    EXPECT_EQ(cu->palette[128 + 1], 112);
    EXPECT_EQ(cu->palette[256 + 2], 202);
    PalettePredictor next = {};
    palette_update_predictor(cu.get(), &predictor, &next);
    const std::vector<int> want_y =
        limit == 8 ? std::vector<int>{100, 102, 200, 101, 103, 104}
                   : std::vector<int>{100, 102, 200, 101};
    ASSERT_EQ(palette_predictor_size(&next), static_cast<int>(want_y.size()));
    for (size_t i = 0; i < want_y.size(); ++i) {
      EXPECT_EQ(next.entries[0][i], want_y[i]) << i;
      EXPECT_EQ(next.entries[2][i], want_y[i] == 200 ? 202 : want_y[i] + 20);
    }
  }
}

TEST(PaletteSyntaxTest, PredictorSizeWithBitSevenCountsAs128) {
  PalettePredictor predictor = {};
  predictor.size = 0x80;
  EXPECT_EQ(palette_predictor_size(&predictor), 128);
  predictor.size = 0xC5;
  EXPECT_EQ(palette_predictor_size(&predictor), 128);
  predictor.size = 127;
  EXPECT_EQ(palette_predictor_size(&predictor), 127);
}

TEST(PaletteSyntaxTest, DamagedSyntaxFailsWithItsMessage) {
  struct Case {
    const char* name;
    void (*write)(PaletteBinWriter*);
    int predictor_size;
    int max_predictor_size;
    int max_size;
    const char* message;
  };
  const Case cases[] = {
      {"predictor run beyond the predictor",
       [](PaletteBinWriter* w) { w->ExpGolomb(6, 0); }, 5, 5, 8,
       "palette predictor run error code"},
      {"too many signalled entries",
       [](PaletteBinWriter* w) { w->ExpGolomb(3, 0); }, 0, 8, 2,
       "num_signalled_palette_entries error"},
      {"more indices than samples",
       [](PaletteBinWriter* w) {
         w->ExpGolomb(1, 0);
         w->Bits(0, 24);
         w->Bit(1);  // escape: MaxPaletteIndex 1
         for (int i = 0; i < 4; ++i)
           w->Bit(1);
         w->ExpGolomb(64 - 32, 4);  // value 64 for an 8x8 block
       },
       0, 8, 8, "palette signaled indices error\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    vexovc1_test::LogCapture log;
    PaletteBinWriter w;
    c.write(&w);
    PalettePredictor predictor = {};
    predictor.size = static_cast<uint8_t>(c.predictor_size);
    auto cu = MakePaletteCu(3, c.max_size);
    cu->max_predictor_size = c.max_predictor_size;
    PaletteRun run;
    EXPECT_EQ(DecodePaletteSyntax(&w, predictor, cu.get(), &run, nullptr), 1);
    EXPECT_TRUE(log.Contains(c.message)) << log.All();
  }
  // Sizes other than 8, 16 and 32 fail without reading or logging.
  for (int log2 : {2, 6}) {
    vexovc1_test::LogCapture log;
    PaletteBinWriter w;
    PalettePredictor predictor = {};
    auto cu = MakePaletteCu(log2, 8);
    PaletteRun run;
    EXPECT_EQ(DecodePaletteSyntax(&w, predictor, cu.get(), &run, nullptr), 1);
    EXPECT_TRUE(log.Lines().empty());
  }
}

TEST(PaletteSyntaxTest, EscapeValueAbove255FailsNamingTheComponent) {
  for (int bad_chroma = 0; bad_chroma < 2; ++bad_chroma) {
    vexovc1_test::LogCapture log;
    PaletteBinWriter w;
    w.ExpGolomb(0, 0);
    const int good = bad_chroma ? 64 : 0;
    for (int i = 0; i < good; ++i)
      w.ExpGolomb(9, 3);
    w.ExpGolomb(256, 3);
    PalettePredictor predictor = {};
    auto cu = MakePaletteCu(3, 4);
    PaletteRun run;
    ASSERT_EQ(DecodePaletteSyntax(&w, predictor, cu.get(), &run, nullptr), 0);
    std::vector<uint8_t> y(64, 0), cb(16, 0), cr(16, 0);
    uint8_t* const planes[3] = {y.data(), cb.data(), cr.data()};
    const int32_t strides[3] = {8, 4, 4};
    const int32_t qp[3] = {4, 4, 4};
    EXPECT_EQ(
        decode_palette_escapes(&run.decoder, cu.get(), qp, planes, strides), 1);
    const std::string name = bad_chroma ? "decoder_palette_escape_chroma"
                                        : "decoder_palette_escape_luma";
    EXPECT_TRUE(log.Contains(name + "():")) << log.All();
    EXPECT_TRUE(log.Contains("escape val error")) << log.All();
    if (bad_chroma) {
      EXPECT_EQ(y[0], 9);  // written samples stay
    }
  }
}

}  // namespace
}  // namespace vexovc1
