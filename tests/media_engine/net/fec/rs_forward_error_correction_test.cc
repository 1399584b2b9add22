#include "media_engine/net/fec/rs_forward_error_correction.h"

#include <list>
#include <memory>
#include <random>
#include <vector>

#include "gtest/gtest.h"
#include "tests/media_engine/log_capture.h"

namespace nbr {
namespace rs_forward_error_correction_test {

// An RTP packet of `length` octets: 12-octet header, random payload.
std::shared_ptr<RsFecPacketBuffer> MediaCopy(uint16_t seq,
                                             size_t length,
                                             std::mt19937* rng) {
  auto b = std::make_shared<RsFecPacketBuffer>();
  b->sequence_number = seq;
  b->length = length;
  b->data[0] = 0x80;
  b->data[1] = 96;
  b->data[2] = static_cast<uint8_t>(seq >> 8);
  b->data[3] = static_cast<uint8_t>(seq);
  for (int i = 4; i < 8; ++i)
    b->data[i] = 0x11;
  b->data[8] = 0xAB;
  b->data[9] = 0xCD;
  b->data[10] = 0xEF;
  b->data[11] = 0x01;
  for (size_t i = 12; i < length; ++i)
    b->data[i] = static_cast<uint8_t>((*rng)());
  return b;
}

FecProtectionParams Rate(int rate, int minimums = 0) {
  FecProtectionParams p;
  p.rate = rate;
  p.frame_threshold = 1;
  p.packed_min_fec_counts = minimums;
  p.rate_cap = kRsFecMaxRate;
  return p;
}

RsFecPacketPtr MediaRecord(const RsFecPacketBuffer& b) {
  auto r = std::make_shared<RsFecReceivedPacket>();
  r->sequence_number = b.sequence_number;
  r->octets = rtc::CopyOnWriteBuffer(b.data, b.length);
  return r;
}

// The FEC buffer as a receiver record: one RED octet before the FEC header.
RsFecPacketPtr FecRecord(const RsFecPacketBuffer& b, uint16_t seq) {
  auto r = std::make_shared<RsFecReceivedPacket>();
  r->sequence_number = seq;
  r->is_fec = true;
  std::vector<uint8_t> octets(1, 97);
  octets.insert(octets.end(), b.data, b.data + b.length);
  r->octets = rtc::CopyOnWriteBuffer(octets.data(), octets.size());
  r->offset = 1;
  EXPECT_TRUE(
      RsFecHeaderReader::ReadHeader(octets.data(), octets.size(), 1, r.get()));
  return r;
}

TEST(RsForwardErrorCorrectionTest, FecCountTable) {
  struct Case {
    int k, rate, minimums, cap2, want;
  } cases[] = {
      {5, 256, 0, 765, 5},        // one FEC packet per media packet
      {5, 64, 0, 765, 1},         // (5 * 64 + 128) >> 8
      {3, 1, 0, 765, 1},          // rounds to 0, raised to 1 as rate > 0
      {4, 0, 2, 765, 2},          // minimum octet 0
      {4, 765, 0, 255, 4},        // min(12, 4 * 255 / 255)
      {8, 0, 0x030201, 765, 2},   // k + r = 8: octet 0... is 1; see below
      {10, 0, 0x030201, 765, 2},  // band 10..19: octet 1
      {20, 0, 0x030201, 765, 3},  // band 20 and more: octet 2
      {4, 0, 0, 765, 0},          // no rate, no minimum: no FEC
      {128, 500, 0, 765, 127},    // n stays 255 at most
  };
  cases[5].want = 1;
  for (const Case& c : cases) {
    RsForwardErrorCorrection fec;
    fec.set_cap2(c.cap2);
    EXPECT_EQ(fec.NumFecPackets(c.k, Rate(c.rate, c.minimums)), c.want)
        << "k " << c.k << " rate " << c.rate;
  }
}

TEST(RsForwardErrorCorrectionTest, HeaderMaskAcrossWrapAndSecondWord) {
  std::mt19937 rng(1);
  struct Case {
    std::vector<uint16_t> seqs;
    uint16_t base;
    int a;
    std::vector<uint32_t> mask;
  } cases[] = {
      {{65534, 65535, 0, 1}, 65534, 0, {15}},
      {{1000, 1040}, 1000, 1, {1, 1u << 8}},
      {{7, 8, 9, 7 + 127}, 7, 3, {7, 0, 0, 1u << 31}},
  };
  for (const Case& c : cases) {
    RsForwardErrorCorrection fec;
    std::vector<std::shared_ptr<RsFecPacketBuffer>> group;
    for (uint16_t s : c.seqs)
      group.push_back(MediaCopy(s, 100, &rng));
    std::list<RsFecPacketBuffer*> out;
    ASSERT_EQ(fec.EncodeFec(group, Rate(256), &out), 0);
    ASSERT_EQ(out.size(), c.seqs.size());
    const size_t h = 13 + 4 * c.a;
    EXPECT_EQ(fec.FecHeaderLength(), h);
    int index = 0;
    for (RsFecPacketBuffer* b : out) {
      EXPECT_EQ(b->length, h + 2 + 100);
      EXPECT_EQ(b->data[0], 0x20 | c.a);
      EXPECT_EQ(b->data[1], h);
      EXPECT_EQ(b->data[2], c.seqs.size());
      EXPECT_EQ(b->data[3], 2 * c.seqs.size());
      EXPECT_EQ(b->data[4], index++);
      EXPECT_EQ((b->data[5] << 8) | b->data[6], c.base);
      EXPECT_EQ((b->data[7] << 8) | b->data[8], 100);
      RsFecReceivedPacket r;
      ASSERT_TRUE(RsFecHeaderReader::ReadHeader(b->data, b->length, 0, &r));
      for (size_t w = 0; w < c.mask.size(); ++w)
        EXPECT_EQ(r.header.mask[w], c.mask[w]) << w;
      EXPECT_EQ(RsFecHeader::ProtectSeqs(r.header), c.seqs);
    }
  }
}

TEST(RsForwardErrorCorrectionTest, GroupLimits) {
  std::mt19937 rng(2);
  struct Case {
    std::vector<uint16_t> seqs;
    size_t length;
    int result;
    const char* log;
  } cases[] = {
      {{10, 11}, 1409, 0, nullptr},  // 13 + 1409 = 1422 < 1448
      {{10, 11}, 1410, -1, "with overhead is larger than 1450 bytes."},
      {{10, 11}, 11, -1, "is smaller than RTP header."},
      {{10, 10 + 128}, 100, -1, nullptr},  // spans more than 128 numbers
  };
  for (const Case& c : cases) {
    test::LogCapture logs;
    RsForwardErrorCorrection fec;
    std::vector<std::shared_ptr<RsFecPacketBuffer>> group;
    for (uint16_t s : c.seqs)
      group.push_back(MediaCopy(s, c.length, &rng));
    std::list<RsFecPacketBuffer*> out;
    EXPECT_EQ(fec.EncodeFec(group, Rate(256), &out), c.result) << c.length;
    EXPECT_EQ(out.empty(), c.result != 0);
    if (c.log) {
      EXPECT_TRUE(logs.Contains(c.log)) << logs.All();
    }
  }
  // More than 128 packets are refused with their own text.
  test::LogCapture logs;
  RsForwardErrorCorrection fec;
  std::vector<std::shared_ptr<RsFecPacketBuffer>> group;
  for (int i = 0; i < 129; ++i)
    group.push_back(MediaCopy(static_cast<uint16_t>(i), 50, &rng));
  EXPECT_EQ(fec.MaxMediaPacketLength(group), -1);
  EXPECT_TRUE(
      logs.Contains("fec_gen Can't protect 129 media packets per "
                    "frame. Max is 128."));
}

TEST(RsForwardErrorCorrectionTest, LengthFieldLowOctetFirst) {
  std::mt19937 rng(3);
  RsForwardErrorCorrection fec;
  std::vector<std::shared_ptr<RsFecPacketBuffer>> group = {
      MediaCopy(1, 300, &rng), MediaCopy(2, 200, &rng)};
  std::list<RsFecPacketBuffer*> out;
  ASSERT_EQ(fec.EncodeFec(group, Rate(128), &out), 0);
  ASSERT_EQ(out.size(), 1u);
  // The parity of the length words 300 and 200 for row 2, low octet first.
  const RsCodeMatrix* m = fec.codec()->GetCodeMatrix(2, 3);
  ASSERT_NE(m, nullptr);
  const uint32_t words[2] = {300, 200};
  const uint32_t* ptrs[2] = {&words[0], &words[1]};
  uint32_t want = 0;
  ASSERT_EQ(fec.codec()->EncodeLengthRow(m, ptrs, 4, 2, &want), 0);
  ASSERT_NE(want & 0xFF, want >> 8);  // the order is visible
  EXPECT_EQ(out.front()->data[13], want & 0xFF);
  EXPECT_EQ(out.front()->data[14], (want >> 8) & 0xFF);
}

struct Group {
  std::vector<std::shared_ptr<RsFecPacketBuffer>> media;
  std::vector<RsFecPacketBuffer> fec;  // copies: the object reuses buffers
};

Group EncodeGroup(RsForwardErrorCorrection* fec,
                  const std::vector<uint16_t>& seqs,
                  const std::vector<size_t>& lengths,
                  int rate) {
  std::mt19937 rng(seqs[0]);
  Group g;
  for (size_t i = 0; i < seqs.size(); ++i)
    g.media.push_back(MediaCopy(seqs[i], lengths[i], &rng));
  std::list<RsFecPacketBuffer*> out;
  EXPECT_EQ(fec->EncodeFec(g.media, Rate(rate), &out), 0);
  for (RsFecPacketBuffer* b : out)
    g.fec.push_back(*b);
  return g;
}

TEST(RsForwardErrorCorrectionTest, FourPlusTwoRebuildsTwoLostPackets) {
  RsForwardErrorCorrection sender;
  Group g =
      EncodeGroup(&sender, {100, 101, 102, 103}, {500, 80, 1200, 33}, 128);
  ASSERT_EQ(g.fec.size(), 2u);

  RsForwardErrorCorrection receiver;
  RsFecMediaMap media;
  media[101] = MediaRecord(*g.media[1]);
  media[103] = MediaRecord(*g.media[3]);
  RsFecGroupMap groups;
  groups[100].push_back(FecRecord(g.fec[0], 1));
  // One FEC packet is not enough for two losses.
  bool complete = false;
  uint16_t base = 0;
  EXPECT_FALSE(RsForwardErrorCorrection::FindGroup(*groups[100].back(), media,
                                                   groups, &base, &complete));
  groups[100].push_back(FecRecord(g.fec[1], 2));
  ASSERT_TRUE(RsForwardErrorCorrection::FindGroup(*groups[100].back(), media,
                                                  groups, &base, &complete));
  EXPECT_EQ(base, 100);
  EXPECT_FALSE(complete);
  std::vector<RsFecPacketPtr> rebuilt;
  ASSERT_TRUE(receiver.RecoverGroup(media, &groups[100], &rebuilt));
  ASSERT_EQ(rebuilt.size(), 2u);
  const int lost[2] = {0, 2};
  for (int i = 0; i < 2; ++i) {
    const RsFecPacketBuffer& want = *g.media[lost[i]];
    EXPECT_EQ(rebuilt[i]->sequence_number, want.sequence_number);
    EXPECT_EQ(rebuilt[i]->packet_class, 5);
    ASSERT_EQ(rebuilt[i]->octets.size(), want.length);
    EXPECT_EQ(rebuilt[i]->octets,
              rtc::CopyOnWriteBuffer(want.data, want.length));
  }
}

TEST(RsForwardErrorCorrectionTest, OnlyAsManyFecPacketsAsLossesAreUsed) {
  RsForwardErrorCorrection sender;
  Group g = EncodeGroup(&sender, {10, 11, 12}, {60, 70, 80}, 256);
  ASSERT_EQ(g.fec.size(), 3u);
  RsFecMediaMap media;
  media[10] = MediaRecord(*g.media[0]);
  media[12] = MediaRecord(*g.media[2]);
  RsFecList list = {FecRecord(g.fec[0], 5), FecRecord(g.fec[1], 6),
                    FecRecord(g.fec[2], 7)};
  RsForwardErrorCorrection receiver;
  std::vector<RsFecPacketPtr> rebuilt;
  ASSERT_TRUE(receiver.RecoverGroup(media, &list, &rebuilt));
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]->sequence_number, 5);
  ASSERT_EQ(rebuilt.size(), 1u);
  EXPECT_EQ(rebuilt[0]->octets,
            rtc::CopyOnWriteBuffer(g.media[1]->data, g.media[1]->length));
}

TEST(RsForwardErrorCorrectionTest, CompleteGroupIsNotDecoded) {
  RsForwardErrorCorrection sender;
  Group g = EncodeGroup(&sender, {100, 101, 102, 103}, {40, 40, 40, 40}, 64);
  RsFecMediaMap media;
  for (const auto& m : g.media)
    media[m->sequence_number] = MediaRecord(*m);
  RsFecGroupMap groups;
  groups[100].push_back(FecRecord(g.fec[0], 1));
  bool complete = false;
  uint16_t base = 0;
  EXPECT_FALSE(RsForwardErrorCorrection::FindGroup(*groups[100].back(), media,
                                                   groups, &base, &complete));
  EXPECT_TRUE(complete);
  EXPECT_EQ(base, 100);
}

TEST(RsForwardErrorCorrectionTest, FindGroupForMediaPacket) {
  RsForwardErrorCorrection sender;
  // Base 65530 protecting 65530..65533 and 0..1.
  Group g = EncodeGroup(&sender, {65530, 65531, 65532, 65533, 0, 1},
                        {50, 50, 50, 50, 50, 50}, 43);
  ASSERT_EQ(g.fec.size(), 1u);
  RsFecMediaMap media;
  for (int i : {0, 1, 2, 4, 5})
    media[g.media[i]->sequence_number] = MediaRecord(*g.media[i]);
  RsFecGroupMap groups;
  groups[65530].push_back(FecRecord(g.fec[0], 9));
  bool complete = false;
  uint16_t base = 0;
  ASSERT_TRUE(RsForwardErrorCorrection::FindGroup(*media[1], media, groups,
                                                  &base, &complete));
  EXPECT_EQ(base, 65530);

  // A media packet 40 after the base (mask word 1) does not search back that
  // far; the FEC packet's arrival finds the group.
  Group far = EncodeGroup(&sender, {1000, 1001, 1040}, {50, 50, 50}, 86);
  RsFecMediaMap media2;
  media2[1000] = MediaRecord(*far.media[0]);
  media2[1040] = MediaRecord(*far.media[2]);
  RsFecGroupMap groups2;
  groups2[1000].push_back(FecRecord(far.fec[0], 3));
  EXPECT_FALSE(RsForwardErrorCorrection::FindGroup(*media2[1040], media2,
                                                   groups2, &base, &complete));
  EXPECT_TRUE(RsForwardErrorCorrection::FindGroup(*groups2[1000][0], media2,
                                                  groups2, &base, &complete));
}

TEST(RsForwardErrorCorrectionTest, HeaderReaderRefusesWrongLengthOctet) {
  struct Case {
    uint8_t octet0, length_octet;
    size_t size;
    bool ok;
  } cases[] = {
      {0x20, 13, 15, true},    {0x21, 17, 19, true},  {0x23, 25, 27, true},
      {0x20, 17, 40, false},  // length octet beyond what A gives
      {0x21, 13, 40, false},  // shorter than A gives
      {0x20, 255, 300, false}, {0x20, 13, 14, false},  // no length field
      {0x23, 25, 26, false},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> octets(c.size, 0);
    octets[0] = c.octet0;
    if (c.size > 1)
      octets[1] = c.length_octet;
    RsFecReceivedPacket r;
    EXPECT_EQ(
        RsFecHeaderReader::ReadHeader(octets.data(), octets.size(), 0, &r),
        c.ok)
        << int(c.octet0) << " " << int(c.length_octet) << " " << c.size;
  }
  RsFecReceivedPacket r;
  EXPECT_FALSE(RsFecHeaderReader::ReadHeader(nullptr, 0, 0, &r));
}

TEST(RsForwardErrorCorrectionTest, DecodeRefusals) {
  RsForwardErrorCorrection sender;
  Group g = EncodeGroup(&sender, {200, 201, 202, 203}, {90, 90, 90, 90}, 128);
  ASSERT_EQ(g.fec.size(), 2u);
  RsFecMediaMap media;
  media[201] = MediaRecord(*g.media[1]);
  media[203] = MediaRecord(*g.media[3]);

  {  // Different header lengths (the second packet rewritten with A = 1).
    test::LogCapture logs;
    RsFecList list = {FecRecord(g.fec[0], 1), FecRecord(g.fec[1], 2)};
    list[1]->header.octet0 = 0x21;
    list[1]->header.header_length = 17;
    RsForwardErrorCorrection receiver;
    std::vector<RsFecPacketPtr> rebuilt;
    EXPECT_FALSE(receiver.RecoverGroup(media, &list, &rebuilt));
    EXPECT_TRUE(rebuilt.empty());
    EXPECT_TRUE(logs.Contains("fec_recv fec header not match"));
  }
  {  // A rebuilt length word of 0.
    test::LogCapture logs;
    RsFecPacketBuffer f0 = g.fec[0], f1 = g.fec[1];
    // Make both length parities describe zero-length packets: the length
    // words of the present packets are 90, so set parities to what zero
    // missing lengths would give.
    RsForwardErrorCorrection enc;
    const RsCodeMatrix* m = enc.codec()->GetCodeMatrix(4, 6);
    uint32_t w[4] = {0, 90, 0, 90};
    const uint32_t* wp[4] = {&w[0], &w[1], &w[2], &w[3]};
    uint32_t p0 = 0, p1 = 0;
    enc.codec()->EncodeLengthRow(m, wp, 4, 4, &p0);
    enc.codec()->EncodeLengthRow(m, wp, 4, 5, &p1);
    f0.data[13] = p0 & 0xFF;
    f0.data[14] = p0 >> 8;
    f1.data[13] = p1 & 0xFF;
    f1.data[14] = p1 >> 8;
    RsFecList list = {FecRecord(f0, 1), FecRecord(f1, 2)};
    RsForwardErrorCorrection receiver;
    std::vector<RsFecPacketPtr> rebuilt;
    EXPECT_FALSE(receiver.RecoverGroup(media, &list, &rebuilt));
    EXPECT_TRUE(
        logs.Contains("fec_recv recover size: 0 exceeds "
                      "max_protect_len: 90"))
        << logs.All();
  }
  {  // A header whose mask has fewer bits than k, or n = 0, never decodes.
    for (int variant = 0; variant < 2; ++variant) {
      RsFecList list = {FecRecord(g.fec[0], 1), FecRecord(g.fec[1], 2)};
      for (auto& f : list) {
        if (variant == 0)
          f->header.mask[0] = 0x7;
        else
          f->header.n = 0;
      }
      RsForwardErrorCorrection receiver;
      std::vector<RsFecPacketPtr> rebuilt(2);
      for (auto& p : rebuilt) {
        p = std::make_shared<RsFecReceivedPacket>();
        p->octets = rtc::CopyOnWriteBuffer(90);
      }
      EXPECT_FALSE(receiver.recoverPacket(list, media, &rebuilt)) << variant;
    }
  }
}

}  // namespace rs_forward_error_correction_test
}  // namespace nbr
