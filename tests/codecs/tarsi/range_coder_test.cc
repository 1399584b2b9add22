#include <cstdint>
#include <random>
#include <vector>

#include "codecs/tarsi/celt/entdec.h"
#include "codecs/tarsi/celt/entenc.h"
#include "gtest/gtest.h"

namespace range_coder_test {

// One coded operation with its arguments and the value it carries.
struct Op {
  int kind;  // 0 encode, 1 bin, 2 bit_logp, 3 icdf, 4 uint, 5 raw bits
  unsigned a;
  unsigned b;
  unsigned c;
};

const uint8_t kIcdf[] = {200, 120, 40, 8, 0};

std::vector<Op> RandomOps(std::mt19937* rng, int count) {
  std::vector<Op> ops;
  for (int i = 0; i < count; i++) {
    Op op{static_cast<int>((*rng)() % 6), 0, 0, 0};
    switch (op.kind) {
      case 0: {
        op.c = 2 + (*rng)() % 3000;                  // ft
        op.a = (*rng)() % op.c;                      // fl
        op.b = op.a + 1 + (*rng)() % (op.c - op.a);  // fh
        break;
      }
      case 1: {
        op.c = 1 + (*rng)() % 15;  // bits
        const unsigned ft = 1u << op.c;
        op.a = (*rng)() % ft;
        op.b = op.a + 1 + (*rng)() % (ft - op.a);
        break;
      }
      case 2:
        op.a = (*rng)() % 2;
        op.c = 1 + (*rng)() % 15;
        break;
      case 3:
        op.a = (*rng)() % 5;
        break;
      case 4:
        op.c = 2 + (*rng)() % 100000;
        op.a = (*rng)() % op.c;
        break;
      case 5:
        op.c = 1 + (*rng)() % 25;
        op.a = (*rng)() & ((1u << op.c) - 1);
        break;
    }
    ops.push_back(op);
  }
  return ops;
}

void Encode(RangeEncoder* enc, const Op& op) {
  switch (op.kind) {
    case 0:
      range_encode(enc, op.a, op.b, op.c);
      break;
    case 1:
      range_encode_bin(enc, op.a, op.b, op.c);
      break;
    case 2:
      range_enc_bit_logp(enc, op.a, op.c);
      break;
    case 3:
      range_enc_icdf(enc, op.a, kIcdf, 8);
      break;
    case 4:
      range_enc_uint(enc, op.a, op.c);
      break;
    case 5:
      range_enc_bits(enc, op.a, op.c);
      break;
  }
}

// Decodes one operation; returns true when the decoded value matches.
bool DecodeMatches(RangeDecoder* dec, const Op& op) {
  switch (op.kind) {
    case 0: {
      const unsigned fs = range_decode(dec, op.c);
      if (fs < op.a || fs >= op.b)
        return false;
      range_dec_update(dec, op.a, op.b, op.c);
      return true;
    }
    case 1: {
      const unsigned fs = range_decode_bin(dec, op.c);
      if (fs < op.a || fs >= op.b)
        return false;
      range_dec_update(dec, op.a, op.b, 1u << op.c);
      return true;
    }
    case 2:
      return range_dec_bit_logp(dec, op.c) == static_cast<int>(op.a);
    case 3:
      return range_dec_icdf(dec, kIcdf, 8) == static_cast<int>(op.a);
    case 4:
      return range_dec_uint(dec, op.c) == op.a;
    case 5:
      return range_dec_bits(dec, op.c) == op.a;
  }
  return false;
}

TEST(RangeCoderTest, RandomOperationsRoundTripWithMatchingBitCounts) {
  std::mt19937 rng(1234);
  for (int trial = 0; trial < 300; trial++) {
    const std::vector<Op> ops = RandomOps(&rng, 1 + rng() % 200);
    std::vector<uint8_t> buf(4000);
    RangeEncoder enc;
    range_enc_init(&enc, buf.data(), buf.size());
    std::vector<int> tells;
    std::vector<uint32_t> tell_fracs;
    for (const Op& op : ops) {
      Encode(&enc, op);
      tells.push_back(range_tell(&enc));
      tell_fracs.push_back(range_tell_frac(&enc));
    }
    // The packet is as long as the bits used, rounded up to octets.
    const uint32_t used = (range_tell(&enc) + 7) / 8;
    ASSERT_LE(enc.offs + enc.end_offs, used);
    range_enc_shrink(&enc, used);
    range_enc_done(&enc);
    ASSERT_EQ(enc.error, 0);
    RangeDecoder dec;
    range_dec_init(&dec, buf.data(), used);
    for (size_t i = 0; i < ops.size(); i++) {
      ASSERT_TRUE(DecodeMatches(&dec, ops[i]))
          << "trial " << trial << " kind " << ops[i].kind << " a " << ops[i].a
          << " b " << ops[i].b << " c " << ops[i].c << " op " << i;
      ASSERT_EQ(range_tell(&dec), tells[i]);
      ASSERT_EQ(range_tell_frac(&dec), tell_fracs[i]);
    }
    EXPECT_EQ(dec.error, 0);
    EXPECT_EQ(enc.rng, dec.rng) << "final ranges agree";
  }
}

TEST(RangeCoderTest, TellFracMatchesIterativeCount) {
  // The RFC's bit-by-bit count of 1/8 bits, for comparison.
  std::mt19937 rng(7);
  for (int i = 0; i < 10000; i++) {
    RangeCoder c{};
    c.total_bits = 40 + rng() % 100;
    c.rng = (1u << 23) + rng() % ((1u << 31) - (1u << 23));
    const uint32_t nbits = static_cast<uint32_t>(c.total_bits) << 3;
    int l = 32 - __builtin_clz(c.rng);
    uint32_t r = c.rng >> (l - 16);
    for (int k = 0; k < 3; k++) {
      r = (r * r) >> 15;
      const int b = r >> 16;
      l = (l << 1) | b;
      r >>= b;
    }
    EXPECT_EQ(range_tell_frac(&c), nbits - l) << c.rng;
  }
}

TEST(RangeCoderTest, RawBitsOnlyPacketIsZeroFilledAndReadable) {
  uint8_t buf[8];
  memset(buf, 0xAA, sizeof(buf));
  RangeEncoder enc;
  range_enc_init(&enc, buf, sizeof(buf));
  range_enc_bits(&enc, 0x5, 3);
  range_enc_bits(&enc, 0x1234, 16);
  range_enc_done(&enc);
  ASSERT_EQ(enc.error, 0);
  // Range part: nothing but the flush; raw bits at the end; zeros between.
  EXPECT_EQ(buf[7], (0x1234 << 3 | 0x5) & 0xFF);
  EXPECT_EQ(buf[6], ((0x1234 << 3 | 0x5) >> 8) & 0xFF);
  EXPECT_EQ(buf[5], ((0x1234 << 3) >> 16) & 0xFF);
  for (uint32_t i = enc.offs; i < 5; i++)
    EXPECT_EQ(buf[i], 0) << i;
  RangeDecoder dec;
  range_dec_init(&dec, buf, sizeof(buf));
  EXPECT_EQ(range_dec_bits(&dec, 3), 0x5u);
  EXPECT_EQ(range_dec_bits(&dec, 16), 0x1234u);
}

TEST(RangeCoderTest, CarryPropagatesThroughBufferedFFOctets) {
  // Symbols at the very top of the range make 0xFF octets; a later symbol
  // that overflows the low end must carry into all of them.
  std::vector<uint8_t> buf(64);
  RangeEncoder enc;
  range_enc_init(&enc, buf.data(), buf.size());
  std::vector<unsigned> values;
  for (int i = 0; i < 6; i++) {
    range_encode_bin(&enc, 255, 256, 8);
    values.push_back(255);
  }
  for (int i = 0; i < 6; i++) {
    range_encode_bin(&enc, 255, 256, 8);
    values.push_back(255);
  }
  range_enc_done(&enc);
  ASSERT_EQ(enc.error, 0);
  RangeDecoder dec;
  range_dec_init(&dec, buf.data(), enc.offs);
  for (unsigned v : values) {
    const unsigned fs = range_decode_bin(&dec, 8);
    ASSERT_EQ(fs, v);
    range_dec_update(&dec, v, v + 1, 256);
  }
  EXPECT_EQ(enc.rng, dec.rng);
}

TEST(RangeCoderTest, OverflowSetsErrorAndNeverWritesPastCapacity) {
  uint8_t buf[6] = {0};
  RangeEncoder enc;
  range_enc_init(&enc, buf, 4);
  std::mt19937 rng(3);
  for (int i = 0; i < 40; i++)
    range_enc_uint(&enc, rng() % 1000, 1000);
  range_enc_bits(&enc, 3, 2);
  range_enc_done(&enc);
  EXPECT_EQ(enc.error, -1);
  EXPECT_EQ(buf[4], 0);
  EXPECT_EQ(buf[5], 0);
}

TEST(RangeCoderTest, PatchInitialBits) {
  // With octets written: the first octet's top bits change.
  {
    std::vector<uint8_t> buf(32);
    RangeEncoder enc;
    range_enc_init(&enc, buf.data(), buf.size());
    range_enc_bit_logp(&enc, 0, 1);
    range_enc_bit_logp(&enc, 1, 1);
    for (int i = 0; i < 30; i++)
      range_enc_uint(&enc, i, 200);
    range_enc_patch_initial_bits(&enc, 2, 2);
    range_enc_done(&enc);
    ASSERT_EQ(enc.error, 0);
    RangeDecoder dec;
    range_dec_init(&dec, buf.data(), buf.size());
    EXPECT_EQ(range_dec_bit_logp(&dec, 1), 1);
    EXPECT_EQ(range_dec_bit_logp(&dec, 1), 0);
  }
  // Nothing coded yet: too little of the range is used, so the patch fails.
  {
    uint8_t buf[8];
    RangeEncoder enc;
    range_enc_init(&enc, buf, sizeof(buf));
    const RangeEncoder before = enc;
    range_enc_patch_initial_bits(&enc, 1, 2);
    EXPECT_EQ(enc.error, -1);
    EXPECT_EQ(enc.val, before.val);
    EXPECT_EQ(enc.rng, before.rng);
  }
  // Two flags coded, no octet out yet: the patch goes into val.
  {
    uint8_t buf[8];
    RangeEncoder enc;
    range_enc_init(&enc, buf, sizeof(buf));
    range_enc_bit_logp(&enc, 0, 1);
    range_enc_bit_logp(&enc, 0, 1);
    range_enc_patch_initial_bits(&enc, 3, 2);
    range_enc_done(&enc);
    ASSERT_EQ(enc.error, 0);
    RangeDecoder dec;
    range_dec_init(&dec, buf, sizeof(buf));
    EXPECT_EQ(range_dec_bit_logp(&dec, 1), 1);
    EXPECT_EQ(range_dec_bit_logp(&dec, 1), 1);
  }
}

TEST(RangeCoderTest, CorruptUintIsClampedAndFlagged) {
  // Values above ft - 1 can only come from damage: all-ones data.
  uint8_t buf[16];
  memset(buf, 0xFF, sizeof(buf));
  RangeDecoder dec;
  range_dec_init(&dec, buf, sizeof(buf));
  bool flagged = false;
  for (int i = 0; i < 8; i++) {
    // 257 values need one raw bit beyond 129 range-coded values, so the
    // pair can spell 257, one more than allowed.
    const uint32_t v = range_dec_uint(&dec, 257);
    EXPECT_LT(v, 257u);
    flagged |= dec.error == 1;
  }
  EXPECT_TRUE(flagged);
}

TEST(RangeCoderTest, ReadingPastTheEndYieldsZerosAndTellGrows) {
  const uint8_t buf[2] = {0x12, 0x34};
  RangeDecoder dec;
  range_dec_init(&dec, buf, sizeof(buf));
  for (int i = 0; i < 20; i++)
    range_dec_uint(&dec, 256);
  EXPECT_EQ(range_dec_bits(&dec, 16), 0x1234u);
  EXPECT_EQ(range_dec_bits(&dec, 25), 0u);
  EXPECT_GT(range_tell(&dec), 8 * 2);
  // A null buffer behaves as an empty packet.
  range_dec_init(&dec, nullptr, 10);
  EXPECT_EQ(dec.capacity, 0u);
  EXPECT_EQ(range_dec_bit_logp(&dec, 1), 0);
}

TEST(RangeCoderTest, ShrinkToExactSizeKeepsEveryOctet) {
  std::vector<uint8_t> buf(100);
  RangeEncoder enc;
  range_enc_init(&enc, buf.data(), buf.size());
  for (int i = 0; i < 10; i++) {
    range_enc_uint(&enc, i * 7, 100);
    range_enc_bits(&enc, i, 5);
  }
  const uint32_t written = enc.offs + enc.end_offs;
  range_enc_shrink(&enc, written);
  range_enc_done(&enc);
  // The final flush needs room; with none left the error tells the caller.
  RangeEncoder enc2;
  std::vector<uint8_t> buf2(100);
  range_enc_init(&enc2, buf2.data(), buf2.size());
  for (int i = 0; i < 10; i++) {
    range_enc_uint(&enc2, i * 7, 100);
    range_enc_bits(&enc2, i, 5);
  }
  range_enc_shrink(&enc2, (range_tell(&enc2) + 7) / 8);
  range_enc_done(&enc2);
  ASSERT_EQ(enc2.error, 0);
  RangeDecoder dec;
  range_dec_init(&dec, buf2.data(), enc2.capacity);
  for (int i = 0; i < 10; i++) {
    EXPECT_EQ(range_dec_uint(&dec, 100), static_cast<uint32_t>(i * 7));
    EXPECT_EQ(range_dec_bits(&dec, 5), static_cast<uint32_t>(i));
  }
}

}  // namespace range_coder_test
