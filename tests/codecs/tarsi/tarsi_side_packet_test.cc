#include <opus.h>

#include <cstring>
#include <vector>

#include "codecs/tarsi/src/tarsi_packet.h"
#include "gtest/gtest.h"

namespace tarsi_side_packet_test {

using Packet = std::vector<uint8_t>;

// A code-0 packet of `payload` octets whose first octet carries LBRR flags.
Packet PlainPacket(uint8_t toc, int payload, uint8_t first = 0x11) {
  Packet p(1 + payload, 0x33);
  p[0] = toc;
  if (payload > 0)
    p[1] = first;
  return p;
}

// Appends `side` to `p` as its side packet, the way the encoder does.
Packet WithSide(const Packet& p, const Packet& side) {
  std::vector<uint8_t> out(1500, 0);
  std::copy(p.begin(), p.end(), out.begin());
  int32_t lengths[2] = {static_cast<int32_t>(p.size()),
                        static_cast<int32_t>(side.size())};
  const int32_t total =
      tarsi_packet_append_side(out.data(), side.data(), 1, 1, lengths);
  EXPECT_EQ(lengths[1], 0);
  out.resize(total);
  return out;
}

TEST(TarsiSidePacketTest, TohBuildAndReadBack) {
  struct Case {
    int enable_mdc, desc, md_index, lbrr, fec_index, bwe, resv;
    uint8_t octet;
    int is_mdc, count, index, has_bwe, fec, lbrr_read;
  };
  const Case cases[] = {
      {0, 1, 0, 0, 0, 0, 0, 0, 0, 1, -1, 0, 0, -1},
      {0, 1, 0, 0, 0, 0, 3, 3, 0, 1, -1, 0, 0, -1},
      {1, 2, 0, 0, 0, 0, 0, 4, 1, 2, 0, 0, 0, -1},
      {1, 2, 0, 1, 3, 1, 2, 6, 1, 2, 0, 0, 0, -1},
      {1, 2, 1, 0, 0, 0, 0, 8, 1, 2, 1, 0, 0, -1},
      {1, 2, 1, 0, 0, 1, 1, 13, 1, 2, 1, 1, 0, -1},
      {1, 2, 1, 1, 0, 0, 0, 16, 1, 2, 1, 0, 2, 1},
      {1, 2, 1, 1, 1, 0, 2, 22, 1, 2, 1, 0, 4, 1},
      {1, 2, 1, 1, 2, 1, 0, 40, 1, 2, 1, 1, 8, 1},
      {1, 2, 1, 1, 3, 1, 3, 47, 1, 2, 1, 1, 16, 1},
      {1, 3, 1, 1, 3, 1, 1, 1, 0, 1, -1, 0, 0, -1},
      {1, 2, 2, 0, 0, 0, 2, 2, 0, 1, -1, 0, 0, -1},
  };
  for (const Case& c : cases) {
    const uint8_t toh = tarsi_toh_build(c.enable_mdc, c.desc, c.md_index,
                                        c.lbrr, c.fec_index, c.bwe, c.resv);
    ASSERT_EQ(toh, c.octet);
    EXPECT_EQ(tarsi_toh_is_mdc(&toh), c.is_mdc) << int(toh);
    EXPECT_EQ(tarsi_toh_desc_count(&toh), c.count) << int(toh);
    EXPECT_EQ(tarsi_toh_md_index(&toh), c.index) << int(toh);
    EXPECT_EQ(tarsi_toh_has_bwe(&toh), c.has_bwe) << int(toh);
    EXPECT_EQ(tarsi_toh_fec_offset(&toh), c.fec) << int(toh);
    EXPECT_EQ(tarsi_toh_lbrr(&toh), c.lbrr_read) << int(toh);
    EXPECT_EQ(tarsi_toh_resv(&toh), c.resv & 3) << int(toh);
  }
  // Octets no encoder writes read as plain.
  for (int v = 48; v < 256; v++) {
    const uint8_t toh = static_cast<uint8_t>(v);
    EXPECT_EQ(tarsi_toh_is_mdc(&toh), 0);
    EXPECT_EQ(tarsi_toh_md_index(&toh), -1);
    EXPECT_EQ(tarsi_toh_fec_offset(&toh), 0);
    EXPECT_EQ(tarsi_toh_lbrr(&toh), 0);
  }
  EXPECT_EQ(tarsi_toh_is_mdc(nullptr), 0);
  EXPECT_EQ(tarsi_toh_desc_count(nullptr), 1);
  EXPECT_EQ(tarsi_toh_md_index(nullptr), -1);
  EXPECT_EQ(tarsi_toh_lbrr(nullptr), -1);
}

TEST(TarsiSidePacketDeathTest, TohBuildRejectsArgumentsOutOfRange) {
  EXPECT_DEATH(tarsi_toh_build(2, 1, 0, 0, 0, 0, 0),
               "enable_mdc should be set to 0 or 1");
  EXPECT_DEATH(tarsi_toh_build(1, 4, 0, 0, 0, 0, 0),
               "description number should be larger than 1");
  EXPECT_DEATH(tarsi_toh_build(0, 2, 0, 0, 0, 0, 0),
               "opus mode only have 1 descriptions");
  EXPECT_DEATH(tarsi_toh_build(1, 2, 1, 1, 5, 0, 0),
               "Unsupport inbandfec_offset_index");
  EXPECT_DEATH(tarsi_toh_build(1, 2, 1, 0, 0, 0, 4), "Wrong resv type");
}

TEST(TarsiSidePacketTest, AppendingA254OctetSidePacketToA100OctetPacket) {
  const Packet p = PlainPacket(0x08, 99);  // TOC + 99 payload octets
  Packet side(254);
  for (size_t i = 0; i < side.size(); i++)
    side[i] = static_cast<uint8_t>(i + 1);
  side[0] = 4;  // toh: description 0
  const Packet out = WithSide(p, side);
  ASSERT_EQ(out.size(), 357u);
  EXPECT_EQ(out[0], 0x08 | 0x3);
  EXPECT_EQ(out[1], 0x40 | 1);
  EXPECT_EQ(out[2], 255);
  EXPECT_EQ(out[3], 0);
  EXPECT_TRUE(std::equal(p.begin() + 1, p.end(), out.begin() + 4));
  EXPECT_TRUE(std::equal(side.begin(), side.end(), out.end() - 254));
  EXPECT_EQ(tarsi_packet_padding_len(out.data(), out.size()), 254);
  EXPECT_EQ(tarsi_packet_is_mdc(out.data(), out.size()), 1);
  // libopus sees the same frame and ignores the side packet.
  const unsigned char* frames[48];
  opus_int16 sizes[48];
  ASSERT_EQ(opus_packet_parse(out.data(), out.size(), nullptr, frames, sizes,
                              nullptr),
            1);
  EXPECT_EQ(sizes[0], 99);
}

TEST(TarsiSidePacketTest, AppendSkipsPacketsThatWouldLeaveTheirSlot) {
  // Two slots of 750 octets; the second side packet does not fit.
  std::vector<uint8_t> out(1500, 0);
  Packet a = PlainPacket(0x08, 20), b = PlainPacket(0x08, 600);
  std::copy(a.begin(), a.end(), out.begin());
  std::copy(b.begin(), b.end(), out.begin() + 750);
  Packet sides(10 + 200, 4);
  int32_t lengths[4] = {21, 601, 10, 200};
  const int32_t total =
      tarsi_packet_append_side(out.data(), sides.data(), 2, 1, lengths);
  EXPECT_EQ(lengths[0], 21 + 10 + 2);
  EXPECT_EQ(lengths[1], 601);
  EXPECT_EQ(lengths[2], 0);
  EXPECT_EQ(lengths[3], 0);
  EXPECT_EQ(total, 33 + 601);
  EXPECT_TRUE(std::equal(b.begin(), b.end(), out.begin() + 750));
  EXPECT_EQ(tarsi_packet_append_side(out.data(), sides.data(), 0, 1, lengths),
            0);
}

TEST(TarsiSidePacketTest, PaddingThatReachesThePacketLengthReadsAsPlain) {
  // Code 3, one frame, padding length equal to / above the packet length.
  struct Case {
    Packet p;
    int32_t padding;
  };
  const Case cases[] = {
      {{0x0B, 0x41, 3, 4, 0, 0}, 3},    // P = 3 < 6: a side packet
      {{0x0B, 0x41, 6, 4, 0, 0}, 0},    // P = length
      {{0x0B, 0x41, 200, 4, 0, 0}, 0},  // P beyond the data
      {{0x0B, 0x41, 255, 255}, 0},      // field runs off the end
      {{0x0B, 0x01, 3, 4, 0, 0}, 0},    // no padding flag
      {{0x08, 0x41, 1, 4}, 0},          // code 0
      {{0x0B, 0x41}, 0},                // too short
  };
  for (const Case& c : cases) {
    EXPECT_EQ(tarsi_packet_padding_len(c.p.data(), c.p.size()), c.padding);
    EXPECT_EQ(tarsi_packet_is_mdc(c.p.data(), c.p.size()), c.padding > 0);
  }
}

TEST(TarsiSidePacketTest, SideDataAndDelayedDescription) {
  const Packet p = PlainPacket(0x08, 30);
  // toh 10 (md_index 1, side data), side data "abc", delayed description of
  // 300 octets (length field 252, 12).
  Packet side = {10, 3, 'a', 'b', 'c', 252, 12};
  side.resize(side.size() + 300, 0x77);
  const Packet out = WithSide(p, side);
  EXPECT_EQ(tarsi_packet_has_delayed_desc(out.data(), out.size()), 1);
  TarsiExtData ext;
  const int32_t len = out.size();
  ASSERT_EQ(
      tarsi_packet_get_side_data(&ext, out.data(), &len, TARSI_DECODE_CURRENT),
      1);
  EXPECT_EQ(ext.present, 1);
  EXPECT_EQ(ext.type, TARSI_EXT_DATA_TYPE);
  ASSERT_EQ(ext.length, 3);
  EXPECT_EQ(memcmp(ext.data, "abc", 3), 0);
  for (int mode : {TARSI_DECODE_PLC, TARSI_DECODE_FEC, TARSI_DECODE_NEXT}) {
    EXPECT_EQ(tarsi_packet_get_side_data(&ext, out.data(), &len, mode), 0);
    EXPECT_EQ(ext.present, 0);
  }
  // Side data whose length runs past the side packet is not read.
  Packet bad_side = {10, 50, 'x'};
  const Packet bad = WithSide(p, bad_side);
  const int32_t bad_len = bad.size();
  EXPECT_EQ(tarsi_packet_get_side_data(&ext, bad.data(), &bad_len,
                                       TARSI_DECODE_CURRENT),
            0);
  EXPECT_EQ(tarsi_packet_has_delayed_desc(bad.data(), bad.size()), 0);
  // Only bit 1 of resv announces side data.
  Packet resv1 = {9, 3, 'a', 'b', 'c'};
  const Packet r1 = WithSide(p, resv1);
  const int32_t r1_len = r1.size();
  EXPECT_EQ(
      tarsi_packet_get_side_data(&ext, r1.data(), &r1_len, TARSI_DECODE_BOTH),
      0);
  // A zero delayed-description length, and a side packet of toh only.
  const Packet zero = WithSide(p, {8, 0, 9, 9});
  EXPECT_EQ(tarsi_packet_has_delayed_desc(zero.data(), zero.size()), 0);
  const Packet only = WithSide(p, {8});
  EXPECT_EQ(tarsi_packet_has_delayed_desc(only.data(), only.size()), 0);
  // Bandwidth-extension octets (one per frame) come before the length.
  const Packet bwe = WithSide(p, {12, 0x55, 5, 1, 2, 3, 4, 5});
  EXPECT_EQ(tarsi_packet_has_delayed_desc(bwe.data(), bwe.size()), 1);
  const Packet bwe_only = WithSide(p, {12, 0x55});
  EXPECT_EQ(tarsi_packet_has_delayed_desc(bwe_only.data(), bwe_only.size()), 0);
}

TEST(TarsiSidePacketTest, SideDataRecord) {
  TarsiExtData ext{};
  const uint8_t data[3] = {1, 2, 3};
  EXPECT_EQ(tarsi_side_data_set(&ext, 1, 1000, 3, data), 0);
  EXPECT_EQ(ext.present, 1);
  EXPECT_EQ(ext.length, 3);
  EXPECT_EQ(ext.data[2], 3);
  EXPECT_EQ(tarsi_side_data_set(&ext, 1, 1000, 256, data), TARSI_BAD_ARG);
  EXPECT_EQ(tarsi_side_data_clear(&ext), 0);
  EXPECT_EQ(ext.present, 0);
}

TEST(TarsiSidePacketTest, LbrrAndFecQueries) {
  // SILK WB 20 ms mono: VAD bit 7, LBRR bit 6 of the first payload octet.
  const Packet lbrr = PlainPacket(0x48, 20, 0x40);
  const Packet no_lbrr = PlainPacket(0x48, 20, 0x80);
  // Stereo 20 ms: side channel LBRR at bit 4.
  const Packet stereo = PlainPacket(0x4C, 20, 0x10);
  // 60 ms mono: LBRR flag after three VAD flags, bit 4.
  const Packet sixty = PlainPacket(0x58, 20, 0x10);
  // CELT-only packets carry no SILK LBRR.
  const Packet celt = PlainPacket(0xF8, 20, 0xFF);
  EXPECT_EQ(tarsi_packet_has_lbrr(lbrr.data(), lbrr.size()), 1);
  EXPECT_EQ(tarsi_packet_has_lbrr(no_lbrr.data(), no_lbrr.size()), 0);
  EXPECT_EQ(tarsi_packet_has_lbrr(stereo.data(), stereo.size()), 1);
  EXPECT_EQ(tarsi_packet_has_lbrr(sixty.data(), sixty.size()), 1);
  EXPECT_EQ(tarsi_packet_has_lbrr(celt.data(), celt.size()), 0);
  EXPECT_EQ(tarsi_packet_fec_distance(lbrr.data(), lbrr.size(), nullptr), 1);
  EXPECT_EQ(tarsi_packet_has_redundancy(lbrr.data(), lbrr.size()), 1);
  const uint8_t toh48 = 48, toh20 = 20, toh4 = 4;
  EXPECT_EQ(tarsi_packet_lbrr_present(lbrr.data(), lbrr.size(), &toh48), 0);
  EXPECT_EQ(tarsi_packet_lbrr_present(no_lbrr.data(), no_lbrr.size(), &toh20),
            1);
  EXPECT_EQ(tarsi_packet_lbrr_present(lbrr.data(), lbrr.size(), &toh4), 1);
  EXPECT_EQ(tarsi_packet_fec_distance(lbrr.data(), lbrr.size(), &toh48), 0);
  EXPECT_EQ(tarsi_packet_fec_distance(lbrr.data(), lbrr.size(), &toh20), 4);
  EXPECT_EQ(tarsi_packet_fec_distance(lbrr.data(), 1, &toh20), 0);
  // The FEC copy announced by a toh octet 16..47 of the packet's own side.
  const Packet fec = WithSide(no_lbrr, {40, 0x10, 0, 0x48, 1, 2});
  EXPECT_EQ(tarsi_packet_fec_offset(fec.data(), fec.size()), 8);
  EXPECT_EQ(tarsi_packet_has_redundancy(fec.data(), fec.size()), 1);
  EXPECT_EQ(tarsi_packet_has_redundancy(nullptr, 10), 0);
  EXPECT_EQ(tarsi_packet_fec_offset(nullptr, 10), 0);
}

TEST(TarsiSidePacketTest, SampleCountsAndEmptyPackets) {
  const Packet twenty = PlainPacket(0x48, 10);    // SILK 20 ms
  const Packet five = PlainPacket(0xE0 | 8, 10);  // CELT 5 ms
  const Packet mdc = WithSide(five, {4});
  EXPECT_EQ(tarsi_packet_get_nb_samples(twenty.data(), twenty.size(), 16000, 1),
            320);
  EXPECT_EQ(tarsi_packet_get_nb_samples(five.data(), five.size(), 48000, 1), 0);
  EXPECT_EQ(tarsi_packet_get_nb_samples(five.data(), five.size(), 48000, 0),
            240);
  EXPECT_EQ(tarsi_packet_get_nb_samples(mdc.data(), mdc.size(), 48000, 1), 240);
  EXPECT_EQ(tarsi_packet_get_nb_samples(nullptr, 10, 48000, 0), 0);
  EXPECT_EQ(tarsi_packet_get_nb_samples(twenty.data(), 0, 48000, 0), 0);
  // 7 x 20 ms is more than a packet may hold.
  const Packet too_long = {0x4B, 7, 1, 2, 3, 4, 5, 6, 7};
  EXPECT_EQ(
      tarsi_packet_get_nb_samples(too_long.data(), too_long.size(), 48000, 0),
      0);
  struct Case {
    Packet p;
    int empty;
  };
  const Case cases[] = {
      {{0x48}, 1},                 // DTX: TOC only
      {{0x4B, 0x41, 0}, 1},        // code 3, padding flag, nothing else
      {{0x4B, 0x41, 2, 0, 0}, 1},  // code 3, all padding
      {{0x4B, 0x41, 1, 7, 0}, 0},  // one payload octet
      {{0x4B, 0xC1, 0, 0}, 0},     // VBR flag
      {{0x48, 1, 2}, 0},           // code 0 with data
  };
  for (const Case& c : cases)
    EXPECT_EQ(tarsi_packet_is_empty(c.p.data(), c.p.size()), c.empty);
  EXPECT_EQ(tarsi_packet_is_empty(nullptr, 3), 0);
}

TEST(TarsiSidePacketTest, ZeroPaddingFromLibopusReadsAsPlain) {
  // libopus pads with zeros, so its toh octet is 0: never multi-description.
  Packet p = PlainPacket(0x48, 40);
  p.resize(p.size() + 30);
  ASSERT_EQ(opus_packet_pad(p.data(), 41, 71), OPUS_OK);
  EXPECT_GT(tarsi_packet_padding_len(p.data(), p.size()), 0);
  EXPECT_EQ(tarsi_packet_is_mdc(p.data(), p.size()), 0);
  EXPECT_EQ(tarsi_packet_has_delayed_desc(p.data(), p.size()), 0);
}

}  // namespace tarsi_side_packet_test
