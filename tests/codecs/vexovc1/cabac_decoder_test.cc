#include "codecs/vexovc1/cabac_decoder.h"

#include <random>
#include <vector>

#include "gtest/gtest.h"
#include "tests/codecs/vexovc1/vexovc1_test_util.h"

namespace vexovc1 {
namespace {

using CabacTestEncoder = vexovc1_test::CabacTestEncoder;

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

// The engine's decision and bypass step by step as the standard states them
// (a compare and a branch per bin, the shift from kCabacNormShift), with
// the same register layout and the same wrapping of damaged offsets.
int ReferenceDecision(CabacDecoder* d, uint8_t* state) {
  const int s = *state;
  const int32_t lps = kCabacLpsRange[2 * (d->range & 0xC0) + s];
  int32_t range = d->range - lps;
  uint32_t low = static_cast<uint32_t>(d->low);
  int bin;
  if (static_cast<int32_t>(low) > (range << 17)) {
    low -= static_cast<uint32_t>(range << 17);
    range = lps;
    bin = 1 - (s & 1);
    *state = kCabacTransition[127 - s];
  } else {
    bin = s & 1;
    *state = kCabacTransition[128 + s];
  }
  const int shift = kCabacNormShift[range];
  d->range = range << shift;
  d->low = static_cast<int32_t>(low << shift);
  if (!(d->low & 0xFFFF)) {
    uint32_t index = (static_cast<uint32_t>(d->low) ^
                      (static_cast<uint32_t>(d->low) - 1u)) >>
                     15;
    if (index > 511)
      index = 511;
    const int k = 7 - kCabacNormShift[index];
    const int32_t b0 = d->cur < d->end ? d->cur[0] : 0;
    const int32_t b1 = d->cur + 1 < d->end ? d->cur[1] : 0;
    d->low = static_cast<int32_t>(
        static_cast<uint32_t>(d->low) +
        (static_cast<uint32_t>((b0 << 9) + (b1 << 1) - 0xFFFF) << k));
    if (d->cur < d->end)
      d->cur += 2;
  }
  return bin;
}

void ExpectSameEngine(const CabacDecoder& a,
                      const CabacDecoder& b,
                      const char* where,
                      int step) {
  ASSERT_EQ(a.low, b.low) << where << " step " << step;
  ASSERT_EQ(a.range, b.range) << where << " step " << step;
  ASSERT_EQ(a.cur, b.cur) << where << " step " << step;
}

// Decisions, single bypass bins and runs of 0 to 16 bypass bins over random
// octets, also ones that start the offset at or above the range (damaged
// data): the engine's forms give the bins and the state of the reference.
TEST(CabacDecoderTest, FastFormsMatchTheBinByBinEngine) {
  std::mt19937 rng(117);
  for (int trial = 0; trial < 400; ++trial) {
    std::vector<uint8_t> data(static_cast<size_t>(rng() % 64));
    // Slices always come in a buffer: an empty one still has an address
    // (the engine steps its pointer past the end, never from null).
    data.reserve(64);
    for (uint8_t& octet : data)
      octet = static_cast<uint8_t>(rng());
    if (trial % 4 == 0 && data.size() >= 2)
      data[0] = data[1] = 0xFF;  // ivlOffset 510 or 511: not below the range
    CabacDecoder fast, ref;
    cabac_init_decoder(&fast, data.data(), static_cast<uint32_t>(data.size()));
    ref = fast;
    ContextStates fast_states, ref_states;
    init_context_states(&fast_states, static_cast<int32_t>(trial % 3), 0,
                        static_cast<int32_t>(rng() % 52));
    ref_states = fast_states;
    for (int step = 0; step < 600; ++step) {
      const uint32_t op = rng() % 8;
      if (op < 4) {
        const int ctx = static_cast<int>(rng() % 6);
        const int a = decode_decision(&fast, &fast_states.state[ctx]);
        const int b = ReferenceDecision(&ref, &ref_states.state[ctx]);
        ASSERT_EQ(a, b) << "decision, trial " << trial << " step " << step;
        ASSERT_EQ(fast_states.state[ctx], ref_states.state[ctx]);
      } else {
        const int count = op == 4 ? 1 : static_cast<int>(rng() % 17);
        uint32_t expected = 0;
        for (int i = 0; i < count; ++i)
          expected =
              (expected << 1) | static_cast<uint32_t>(decode_bypass(&ref));
        const uint32_t bins = count == 1
                                  ? static_cast<uint32_t>(decode_bypass(&fast))
                                  : decode_bypass_bins(&fast, count);
        ASSERT_EQ(bins, expected)
            << "bypass x" << count << ", trial " << trial << " step " << step;
      }
      ExpectSameEngine(fast, ref, "engine", step);
      EXPECT_LE(fast.cur, data.data() + data.size() + 1);
    }
  }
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
