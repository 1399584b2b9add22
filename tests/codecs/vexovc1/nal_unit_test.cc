#include "codecs/vexovc1/nal_unit.h"

#include <cstring>
#include <vector>

#include "gtest/gtest.h"
#include "tests/codecs/vexovc1/vexovc1_test_util.h"

namespace vexovc1 {
namespace {

class NalUnitTest : public ::testing::Test {
 protected:
  ~NalUnitTest() override { release_nal_table(&table_); }
  int32_t Split(const std::vector<uint8_t>& data, int variant = 0) {
    data_ = data;
    return split_access_unit(variant, &table_, data_.data(),
                             static_cast<uint32_t>(data_.size()));
  }
  NalUnitTable table_ = {};
  std::vector<uint8_t> data_;
};

TEST_F(NalUnitTest, FourOctetStartCodesAndLeadingOctets) {
  // Leading garbage, a 4-octet start code, VPS, then a 4-octet start code and
  // an SPS with a trailing zero that stays in it.
  ASSERT_EQ(Split({0xAA, 0xBB, 0, 0, 0, 1, 0x40, 0x01, 0x0C, 0, 0, 0, 1, 0x42,
                   0x01, 0x01, 0x00}),
            kSplitOk);
  ASSERT_EQ(table_.count, 2);
  EXPECT_EQ(table_.units[0].payload_offset, 6);
  EXPECT_EQ(table_.units[0].payload_size, 3);
  EXPECT_EQ(table_.units[0].nal_unit_type, kNalVps);
  EXPECT_EQ(table_.units[0].temporal_id, 0);
  EXPECT_EQ(table_.units[1].payload_offset, 13);
  EXPECT_EQ(table_.units[1].payload_size, 4);
  EXPECT_EQ(table_.units[1].nal_unit_type, kNalSps);
}

TEST_F(NalUnitTest, ThreeOctetStartCodeAndFirstSliceFlag) {
  ASSERT_EQ(Split({0, 0, 1, 0x26, 0x01, 0xAF, 0x11, 0, 0, 1, 0x02, 0x01, 0x40}),
            kSplitOk);
  ASSERT_EQ(table_.count, 2);
  EXPECT_EQ(table_.units[0].nal_unit_type, kNalIdrWRadl);
  EXPECT_EQ(table_.units[0].first_slice_segment_in_pic_flag, 1);
  EXPECT_EQ(table_.units[0].payload_size, 4);
  EXPECT_EQ(table_.units[1].nal_unit_type, kNalTrailR);
  EXPECT_EQ(table_.units[1].first_slice_segment_in_pic_flag, 0);
}

TEST_F(NalUnitTest, ForbiddenBitPerVariant) {
  std::vector<uint8_t> normal = {0, 0, 1, 0x40, 0x01, 0x0C};
  std::vector<uint8_t> screen = {0, 0, 1, 0xC0, 0x01, 0x0C};
  EXPECT_EQ(Split(normal, 0), kSplitOk);
  EXPECT_EQ(Split(normal, 1), kSplitForbiddenBit);
  EXPECT_EQ(Split(screen, 1), kSplitOk);
  EXPECT_EQ(table_.units[0].nal_unit_type, kNalVps);
  EXPECT_EQ(Split(screen, 0), kSplitForbiddenBit);
}

TEST_F(NalUnitTest, TinyAccessUnitsHoldNothing) {
  EXPECT_EQ(Split({}), kSplitOk);
  EXPECT_EQ(table_.count, 0);
  EXPECT_EQ(Split({0, 1}), kSplitOk);
  EXPECT_EQ(table_.count, 0);
  EXPECT_EQ(Split({0, 0, 1}), kSplitOk);
  EXPECT_EQ(table_.count, 1);
  EXPECT_EQ(table_.units[0].payload_size, 0);
}

TEST_F(NalUnitTest, TableGrowsInStepsOf16) {
  std::vector<uint8_t> data;
  for (int i = 0; i < 40; ++i) {
    data.insert(data.end(), {0, 0, 1, 0x02, 0x01, static_cast<uint8_t>(i + 5)});
  }
  ASSERT_EQ(Split(data), kSplitOk);
  EXPECT_EQ(table_.count, 40);
  EXPECT_EQ(table_.capacity, 48);
  for (int i = 0; i < 40; ++i)
    EXPECT_EQ(data_[table_.units[i].payload_offset + 2], i + 5);
}

struct EscapeCase {
  std::vector<uint8_t> payload;  // after the two header octets
  std::vector<uint8_t> rbsp;
  std::vector<int32_t> positions;
};

TEST_F(NalUnitTest, EscapePositionsAndEmbeddedStartCodes) {
  const EscapeCase cases[] = {
      {{0x00, 0x00, 0x03, 0x01}, {0x00, 0x00, 0x01}, {2}},
      {{0x00, 0x00, 0x03, 0x00, 0x00, 0x03}, {0x00, 0x00, 0x00, 0x00}, {2, 4}},
      {{0x11, 0x00, 0x00, 0x01, 0x22}, {0x11}, {}},
      {{0x11, 0x00, 0x00, 0x02, 0x22}, {0x11}, {}},
      {{0x00, 0x03, 0x00, 0x00, 0x04}, {0x00, 0x03, 0x00, 0x00, 0x04}, {}},
      {{0x00, 0x00, 0x03}, {0x00, 0x00}, {2}},
  };
  for (const EscapeCase& c : cases) {
    std::vector<uint8_t> nal = {0x02, 0x01};
    nal.insert(nal.end(), c.payload.begin(), c.payload.end());
    NalUnit unit = {};
    std::vector<uint8_t> out(nal.size());
    int32_t length = unescape_one(nal.data(), static_cast<int32_t>(nal.size()),
                                  out.data(), &unit);
    ASSERT_GE(length, 0);
    out.resize(length);
    EXPECT_EQ(out, c.rbsp);
    std::vector<int32_t> positions(unit.escape_positions,
                                   unit.escape_positions + unit.escape_count);
    EXPECT_EQ(positions, c.positions);
    kq_free(unit.escape_positions, "ESCAPE_BYTE_LOC");
  }
}

TEST_F(NalUnitTest, EscapeArrayGrowsAndRbspIsPackedWithZeroPadding) {
  std::vector<uint8_t> data = {0, 0, 1, 0x02, 0x01};
  for (int i = 0; i < 20; ++i)
    data.insert(data.end(), {0x00, 0x00, 0x03});
  data.push_back(0x80);
  data.insert(data.end(), {0, 0, 1, 0x02, 0x01, 0x55, 0x80});
  ASSERT_EQ(Split(data), kSplitOk);
  ASSERT_EQ(table_.count, 2);
  ASSERT_EQ(unescape_all(&table_, data_.data()), 0);
  EXPECT_EQ(table_.units[0].escape_count, 20);
  EXPECT_GE(table_.units[0].escape_capacity, 20);
  EXPECT_EQ(table_.units[0].escape_positions[19], 40);
  EXPECT_EQ(table_.units[0].rbsp_length, 41);
  EXPECT_EQ(table_.units[1].rbsp_offset, 41);
  EXPECT_EQ(table_.units[1].rbsp_length, 2);
  for (uint32_t i = 0; i < kRbspPadding; ++i)
    EXPECT_EQ(table_.rbsp[43 + i], 0);
}

TEST(BitReaderTest, ExpGolombAndFixedWidthReads) {
  vexovc1_test::BitWriter writer;
  writer.U(5, 3);
  writer.Ue(0);
  writer.Ue(1);
  writer.Ue(65534);
  writer.Se(-3);
  writer.Se(4);
  writer.U(0xDEADBEEF, 32);
  writer.Ue(100000);  // longer than 31 bits: still exact
  writer.Trailing();
  BitReader reader;
  reader.Init(writer.bytes().data(),
              static_cast<uint32_t>(writer.bytes().size()));
  EXPECT_EQ(reader.Read(3), 5u);
  EXPECT_EQ(reader.ReadUe(), 0u);
  EXPECT_EQ(reader.ReadUe(), 1u);
  EXPECT_EQ(reader.ReadUe(), 65534u);
  EXPECT_EQ(reader.ReadSe(), -3);
  EXPECT_EQ(reader.ReadSe(), 4);
  EXPECT_EQ(reader.Read(32), 0xDEADBEEFu);
  EXPECT_EQ(reader.ReadUe(), 100000u);
  EXPECT_FALSE(reader.overrun);
}

TEST(BitReaderTest, ReadsPastTheEndAreZerosAndFlagged) {
  const uint8_t data[2] = {0xFF, 0x00};
  BitReader reader;
  reader.Init(data, 1);  // the second octet lies outside the RBSP
  EXPECT_EQ(reader.Read(4), 0xFu);
  EXPECT_EQ(reader.Read(8), 0xF0u);
  EXPECT_TRUE(reader.overrun);
  EXPECT_EQ(reader.Read(32), 0u);
  EXPECT_EQ(reader.ReadUe(), 0u);
  BitReader zeros;
  const uint8_t zero_data[5] = {0, 0, 0, 0, 0x80};
  zeros.Init(zero_data, 5);
  EXPECT_EQ(zeros.ReadUe(), 0u);  // a zero window consumes nothing
  EXPECT_EQ(zeros.pos, 0u);
}

}  // namespace
}  // namespace vexovc1
