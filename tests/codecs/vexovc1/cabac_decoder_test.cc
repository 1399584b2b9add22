#include "codecs/vexovc1/cabac_decoder.h"

#include <random>
#include <vector>

#include "gtest/gtest.h"
#include "tests/codecs/vexovc1/vexovc1_test_util.h"

namespace vexovc1 {
namespace {

// The arithmetic encoder of H.264 9.3.4 (the engine H.265 shares), written
// from the standard's flowcharts, to produce data with known bins.
class CabacTestEncoder {
 public:
  void Decision(uint8_t* state, int bin) {
    int p = *state >> 1;
    int mps = *state & 1;
    int lps = kCabacLpsRange[128 * ((range_ >> 6) & 3) + (p << 1)];
    range_ -= lps;
    if (bin != mps) {
      low_ += range_;
      range_ = lps;
      if (p == 0)
        mps = 1 - mps;
      p = kTransLps[p];
    } else if (p < 62) {
      ++p;
    }
    *state = static_cast<uint8_t>((p << 1) | mps);
    Renorm();
  }
  void Bypass(int bin) {
    low_ <<= 1;
    if (bin)
      low_ += range_;
    if (low_ >= 1024) {
      PutBit(1);
      low_ -= 1024;
    } else if (low_ < 512) {
      PutBit(0);
    } else {
      low_ -= 512;
      ++outstanding_;
    }
  }
  void Terminate(int bin) {
    range_ -= 2;
    if (bin) {
      low_ += range_;
      range_ = 2;
      Renorm();
      PutBit((low_ >> 9) & 1);
      WriteBit((low_ >> 8) & 1);
      WriteBit(1);  // the stop bit
      while (bits_.bit_count() % 8)
        WriteBit(0);
    } else {
      Renorm();
    }
  }
  const std::vector<uint8_t>& bytes() const { return bits_.bytes(); }

 private:
  static constexpr int kTransLps[64] = {
      0,  0,  1,  2,  2,  4,  4,  5,  6,  7,  8,  9,  9,  11, 11, 12,
      13, 13, 15, 15, 16, 16, 18, 18, 19, 19, 21, 21, 22, 22, 23, 24,
      24, 25, 26, 26, 27, 27, 28, 29, 29, 30, 30, 30, 31, 32, 32, 33,
      33, 33, 34, 34, 35, 35, 35, 36, 36, 36, 37, 37, 37, 38, 38, 63};
  void Renorm() {
    while (range_ < 256) {
      if (low_ < 256) {
        PutBit(0);
      } else if (low_ >= 512) {
        low_ -= 512;
        PutBit(1);
      } else {
        low_ -= 256;
        ++outstanding_;
      }
      range_ <<= 1;
      low_ <<= 1;
    }
  }
  void PutBit(int bit) {
    if (first_) {
      first_ = false;
    } else {
      WriteBit(bit);
    }
    while (outstanding_ > 0) {
      WriteBit(1 - bit);
      --outstanding_;
    }
  }
  void WriteBit(int bit) { bits_.U(bit, 1); }

  int low_ = 0;
  int range_ = 510;
  bool first_ = true;
  int outstanding_ = 0;
  vexovc1_test::BitWriter bits_;
};

constexpr int CabacTestEncoder::kTransLps[64];

struct BinOp {
  int kind;  // 0 decision, 1 bypass, 2 terminate
  int context;
  int bin;
};

std::vector<BinOp> RandomBins(uint32_t seed, int count) {
  std::mt19937 rng(seed);
  std::vector<BinOp> ops;
  for (int i = 0; i < count; ++i) {
    int kind = rng() % 10 < 7 ? 0 : (rng() % 10 < 9 ? 1 : 2);
    int context = static_cast<int>(rng() % 8);
    // Skewed bins so that states move towards both ends.
    int bin = (rng() % 100) < (context < 4 ? 90 : 20) ? 1 : 0;
    if (kind == 2)
      bin = 0;
    ops.push_back({kind, context, bin});
  }
  ops.push_back({2, 0, 1});
  return ops;
}

TEST(CabacDecoderTest, DecodesTheBinsAnEncoderWrote) {
  for (uint32_t seed = 1; seed <= 20; ++seed) {
    std::vector<BinOp> ops = RandomBins(seed, 3000);
    ContextStates enc_states;
    ASSERT_EQ(init_context_states(&enc_states, 2, 0, 30), 0);
    ContextStates dec_states = enc_states;
    CabacTestEncoder encoder;
    for (const BinOp& op : ops) {
      if (op.kind == 0)
        encoder.Decision(&enc_states.state[op.context], op.bin);
      else if (op.kind == 1)
        encoder.Bypass(op.bin);
      else
        encoder.Terminate(op.bin);
    }
    const std::vector<uint8_t>& data = encoder.bytes();
    CabacDecoder decoder;
    cabac_init_decoder(&decoder, data.data(),
                       static_cast<uint32_t>(data.size()));
    for (size_t i = 0; i < ops.size(); ++i) {
      const BinOp& op = ops[i];
      int bin = op.kind == 0
                    ? decode_decision(&decoder, &dec_states.state[op.context])
                : op.kind == 1 ? decode_bypass(&decoder)
                               : decode_terminate(&decoder);
      ASSERT_EQ(bin, op.bin) << "seed " << seed << " bin " << i;
    }
    for (int c = 0; c < 8; ++c)
      EXPECT_EQ(dec_states.state[c], enc_states.state[c]);
    // Loads stop at the end of the data.
    EXPECT_LE(decoder.cur, data.data() + data.size() + 1);
  }
}

TEST(CabacDecoderTest, RestartAfterTerminationStartsTheNextSubstream) {
  std::vector<uint8_t> joined;
  std::vector<std::vector<BinOp>> parts = {RandomBins(77, 500),
                                           RandomBins(78, 700)};
  for (const auto& ops : parts) {
    ContextStates states;
    init_context_states(&states, 1, 0, 22);
    CabacTestEncoder encoder;
    for (const BinOp& op : ops) {
      if (op.kind == 0)
        encoder.Decision(&states.state[op.context], op.bin);
      else if (op.kind == 1)
        encoder.Bypass(op.bin);
      else
        encoder.Terminate(op.bin);
    }
    joined.insert(joined.end(), encoder.bytes().begin(), encoder.bytes().end());
  }
  CabacDecoder decoder;
  cabac_init_decoder(&decoder, joined.data(),
                     static_cast<uint32_t>(joined.size()));
  for (const auto& ops : parts) {
    ContextStates states;
    init_context_states(&states, 1, 0, 22);
    for (const BinOp& op : ops) {
      int bin = op.kind == 0
                    ? decode_decision(&decoder, &states.state[op.context])
                : op.kind == 1 ? decode_bypass(&decoder)
                               : decode_terminate(&decoder);
      ASSERT_EQ(bin, op.bin);
    }
    const uint8_t* next = cabac_restart_position(&decoder);
    cabac_init_decoder(
        &decoder, next,
        static_cast<uint32_t>(joined.data() + joined.size() - next));
  }
}

TEST(CabacDecoderTest, TruncatedDataDecodesWithinItsBounds) {
  // Garbage and empty inputs: bins come out of the zeros past the end, and
  // the reader never leaves the given octets (checked by ASan).
  std::vector<uint8_t> data = {0xFF, 0x13};
  CabacDecoder decoder;
  cabac_init_decoder(&decoder, data.data(), 2);
  ContextStates states;
  init_context_states(&states, 0, 1, 40);
  for (int i = 0; i < 10000; ++i) {
    decode_decision(&decoder, &states.state[i % kNumContexts]);
    decode_bypass(&decoder);
    decode_terminate(&decoder);
  }
  EXPECT_LE(decoder.cur, data.data() + 2 + 1);
  cabac_init_decoder(&decoder, data.data(), 0);
  for (int i = 0; i < 100; ++i)
    decode_bypass(&decoder);
  EXPECT_EQ(decoder.cur, data.data());
}

TEST(CabacDecoderTest, StateTransitionsAtTheEdges) {
  // State octet 0 (pStateIdx 0, MPS 0) decoding an LPS becomes 1.
  EXPECT_EQ(kCabacTransition[127 - 0], 1);
  EXPECT_EQ(kCabacTransition[127 - 1], 0);
  EXPECT_EQ(kCabacTransition[128 + 124], 124);  // pStateIdx 62 stays
  EXPECT_EQ(kCabacTransition[128 + 0], 2);
  EXPECT_EQ(kCabacNormShift[0], 9);
  EXPECT_EQ(kCabacNormShift[1], 8);
  EXPECT_EQ(kCabacNormShift[255], 1);
  EXPECT_EQ(kCabacNormShift[256], 0);
}

TEST(CabacDecoderTest, TerminateRenormalisesOnlyBelow256) {
  CabacDecoder decoder = {};
  const uint8_t zeros[8] = {};
  decoder.start = decoder.cur = zeros;
  decoder.end = zeros + 8;
  decoder.low = 1 << 16;
  decoder.range = 258;
  EXPECT_EQ(decode_terminate(&decoder), 0);
  EXPECT_EQ(decoder.range, 256);
  decoder.low = 1 << 16;
  decoder.range = 257;
  EXPECT_EQ(decode_terminate(&decoder), 0);
  EXPECT_EQ(decoder.range, 510);
}

TEST(CabacDecoderTest, ContextInitialisation) {
  vexovc1_test::LogCapture capture;
  ContextStates a, b;
  ASSERT_EQ(init_context_states(&a, 2, 0, -5), 0);
  ASSERT_EQ(init_context_states(&b, 2, 0, 0), 0);
  EXPECT_EQ(memcmp(&a, &b, sizeof(a)), 0);
  ASSERT_EQ(init_context_states(&a, 2, 0, 60), 0);
  ASSERT_EQ(init_context_states(&b, 2, 0, 51), 0);
  EXPECT_EQ(memcmp(&a, &b, sizeof(a)), 0);
  // initValue 154: m = 0, n = 64 -> preCtxState 64 -> MPS 1, pStateIdx 0.
  EXPECT_EQ(b.state[kCtxCuTransquantBypassFlag], 1);
  // split_cu_flag of I slices (139) at QP 26: m = -5, n = 72,
  // pre = (-130 >> 4) + 72 = 63 -> MPS 0, pStateIdx 0; at QP 0 pre = 72.
  ASSERT_EQ(init_context_states(&a, 2, 0, 26), 0);
  EXPECT_EQ(a.state[kCtxSplitCuFlag], 0);
  ASSERT_EQ(init_context_states(&a, 2, 0, 0), 0);
  EXPECT_EQ(a.state[kCtxSplitCuFlag], (8 << 1) | 1);
  // P slices with cabac_init_flag use the B table and the other way round.
  ContextStates p_flag, b_plain;
  init_context_states(&p_flag, 1, 1, 30);
  init_context_states(&b_plain, 0, 0, 30);
  EXPECT_EQ(memcmp(&p_flag, &b_plain, sizeof(p_flag)), 0);
  EXPECT_EQ(init_context_states(&a, 3, 0, 30), 1);
  EXPECT_TRUE(
      capture.Contains("vexovc1_cabac [error]: kq_vc1_cabac_init_state():476, "
                       "unknow slice type"));
}

}  // namespace
}  // namespace vexovc1
