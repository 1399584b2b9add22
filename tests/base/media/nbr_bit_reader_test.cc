#include "base/media/nbr_bit_reader.h"

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "gtest/gtest.h"

namespace nbr {
namespace {

std::vector<uint8_t> ReadFixture(const std::string& name) {
  std::ifstream file(std::string(VEXO_TEST_DATA_DIR) + "/base_media/" + name,
                     std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(file),
                              std::istreambuf_iterator<char>());
}

// Splits an Annex B stream into NAL units and removes the emulation
// prevention octets, giving the RBSP that bit positions refer to.
std::vector<std::vector<uint8_t>> NalUnitsRbsp(
    const std::vector<uint8_t>& stream) {
  std::vector<std::vector<uint8_t>> units;
  size_t i = 0;
  auto at_start_code = [&](size_t p) {
    return p + 3 <= stream.size() && stream[p] == 0 && stream[p + 1] == 0 &&
           stream[p + 2] == 1;
  };
  while (i < stream.size() && !at_start_code(i))
    ++i;
  while (i < stream.size()) {
    i += 3;
    std::vector<uint8_t> rbsp;
    int zeros = 0;
    while (
        i < stream.size() && !at_start_code(i) &&
        !(i + 4 <= stream.size() && stream[i] == 0 && at_start_code(i + 1))) {
      if (zeros >= 2 && stream[i] == 3) {
        zeros = 0;
        ++i;
        continue;
      }
      zeros = stream[i] == 0 ? zeros + 1 : 0;
      rbsp.push_back(stream[i++]);
    }
    if (i < stream.size() && stream[i] == 0 && !at_start_code(i))
      ++i;  // The leading zero of a four-octet start code.
    units.push_back(rbsp);
  }
  return units;
}

enum class Code { kU, kUe, kSe };
struct Field {
  const char* name;
  Code code;
  int bits;  // kU only.
  uint64_t position;
  int64_t value;
};

// What `-bsf:v trace_headers` prints for the fixture (position, value).
const Field kSpsFields[] = {
    {"forbidden_zero_bit", Code::kU, 1, 0, 0},
    {"nal_ref_idc", Code::kU, 2, 1, 3},
    {"nal_unit_type", Code::kU, 5, 3, 7},
    {"profile_idc", Code::kU, 8, 8, 100},
    {"constraint_flags", Code::kU, 8, 16, 0},
    {"level_idc", Code::kU, 8, 24, 40},
    {"seq_parameter_set_id", Code::kUe, 0, 32, 0},
    {"chroma_format_idc", Code::kUe, 0, 33, 1},
    {"bit_depth_luma_minus8", Code::kUe, 0, 36, 0},
    {"bit_depth_chroma_minus8", Code::kUe, 0, 37, 0},
    {"qpprime_y_zero_transform_bypass_flag", Code::kU, 1, 38, 0},
    {"seq_scaling_matrix_present_flag", Code::kU, 1, 39, 0},
    {"log2_max_frame_num_minus4", Code::kUe, 0, 40, 0},
    {"pic_order_cnt_type", Code::kUe, 0, 41, 0},
    {"log2_max_pic_order_cnt_lsb_minus4", Code::kUe, 0, 42, 2},
    {"max_num_ref_frames", Code::kUe, 0, 45, 4},
    {"gaps_in_frame_num_allowed_flag", Code::kU, 1, 50, 0},
    {"pic_width_in_mbs_minus1", Code::kUe, 0, 51, 119},
    {"pic_height_in_map_units_minus1", Code::kUe, 0, 64, 67},
    {"frame_mbs_only_flag", Code::kU, 1, 77, 1},
    {"direct_8x8_inference_flag", Code::kU, 1, 78, 1},
    {"frame_cropping_flag", Code::kU, 1, 79, 1},
    {"frame_crop_left_offset", Code::kUe, 0, 80, 0},
    {"frame_crop_right_offset", Code::kUe, 0, 81, 0},
    {"frame_crop_top_offset", Code::kUe, 0, 82, 0},
    {"frame_crop_bottom_offset", Code::kUe, 0, 83, 4},
    {"vui_parameters_present_flag", Code::kU, 1, 88, 1},
    {"aspect_ratio_info_present_flag", Code::kU, 1, 89, 1},
    {"aspect_ratio_idc", Code::kU, 8, 90, 1},
    {"overscan/video_signal/chroma_loc", Code::kU, 3, 98, 0},
    {"timing_info_present_flag", Code::kU, 1, 101, 1},
    {"num_units_in_tick", Code::kU, 32, 102, 1},
    {"time_scale", Code::kU, 32, 134, 60},
    {"fixed_frame_rate/hrd/pic_struct flags", Code::kU, 4, 166, 0},
    {"bitstream_restriction_flag", Code::kU, 1, 170, 1},
    {"motion_vectors_over_pic_boundaries_flag", Code::kU, 1, 171, 1},
    {"max_bytes_per_pic_denom", Code::kUe, 0, 172, 0},
    {"max_bits_per_mb_denom", Code::kUe, 0, 173, 0},
    {"log2_max_mv_length_horizontal", Code::kUe, 0, 174, 11},
    {"log2_max_mv_length_vertical", Code::kUe, 0, 181, 11},
    {"max_num_reorder_frames", Code::kUe, 0, 188, 2},
    {"max_dec_frame_buffering", Code::kUe, 0, 191, 4},
    {"rbsp_stop_one_bit", Code::kU, 1, 196, 1},
    {"rbsp_alignment_zero_bits", Code::kU, 3, 197, 0},
};

const Field kPpsFields[] = {
    {"nal_header", Code::kU, 8, 0, 0x68},
    {"pic_parameter_set_id", Code::kUe, 0, 8, 0},
    {"seq_parameter_set_id", Code::kUe, 0, 9, 0},
    {"entropy_coding_mode_flag", Code::kU, 1, 10, 1},
    {"bottom_field_pic_order_in_frame_present_flag", Code::kU, 1, 11, 0},
    {"num_slice_groups_minus1", Code::kUe, 0, 12, 0},
    {"num_ref_idx_l0_default_active_minus1", Code::kUe, 0, 13, 2},
    {"num_ref_idx_l1_default_active_minus1", Code::kUe, 0, 16, 0},
    {"weighted_pred_flag", Code::kU, 1, 17, 1},
    {"weighted_bipred_idc", Code::kU, 2, 18, 2},
    {"pic_init_qp_minus26", Code::kSe, 0, 20, -3},
    {"pic_init_qs_minus26", Code::kSe, 0, 25, 0},
    {"chroma_qp_index_offset", Code::kSe, 0, 26, -2},
    {"deblocking/constrained_intra/redundant_pic_cnt", Code::kU, 3, 31, 4},
    {"transform_8x8_mode_flag", Code::kU, 1, 34, 1},
    {"pic_scaling_matrix_present_flag", Code::kU, 1, 35, 0},
    {"second_chroma_qp_index_offset", Code::kSe, 0, 36, -2},
    {"rbsp_stop_one_bit", Code::kU, 1, 41, 1},
    {"rbsp_alignment_zero_bits", Code::kU, 6, 42, 0},
};

template <size_t N>
void CheckFieldsReadAndRewrite(const std::vector<uint8_t>& rbsp,
                               const Field (&fields)[N]) {
  NbrBitReader reader(rbsp.data(), rbsp.size());
  std::vector<uint8_t> rewritten(rbsp.size(), 0xA5);
  NbrBitWriter writer(rewritten.data(), rewritten.size());
  for (const Field& field : fields) {
    SCOPED_TRACE(field.name);
    uint64_t octet = 0, bit = 0;
    reader.GetPosition(&octet, &bit);
    EXPECT_EQ(field.position, octet * 8 + bit);
    switch (field.code) {
      case Code::kU: {
        uint32_t value = 0;
        ASSERT_TRUE(reader.ReadBits(&value, field.bits));
        EXPECT_EQ(field.value, value);
        ASSERT_TRUE(writer.WriteBits(value, field.bits));
        break;
      }
      case Code::kUe: {
        uint32_t value = 0;
        ASSERT_TRUE(reader.ReadExpGolomb(&value));
        EXPECT_EQ(field.value, value);
        ASSERT_TRUE(writer.WriteExpGolomb(value));
        break;
      }
      case Code::kSe: {
        int32_t value = 0;
        ASSERT_TRUE(reader.ReadSignedExpGolomb(&value));
        EXPECT_EQ(field.value, value);
        ASSERT_TRUE(writer.WriteSignedExpGolomb(value));
        break;
      }
    }
  }
  EXPECT_EQ(0u, reader.RemainingBits());
  EXPECT_EQ(rbsp, rewritten);
}

TEST(NbrBitReaderTest, ReadsX264ParameterSetsAsFfmpegTracesThem) {
  std::vector<uint8_t> stream = ReadFixture("x264_high_1080p_sps_pps.h264");
  ASSERT_FALSE(stream.empty())
      << "missing fixture x264_high_1080p_sps_pps.h264";
  std::vector<std::vector<uint8_t>> units = NalUnitsRbsp(stream);
  ASSERT_EQ(2u, units.size());
  ASSERT_EQ(25u, units[0].size());  // 200 bits traced.
  ASSERT_EQ(6u, units[1].size());   // 48 bits traced.
  {
    SCOPED_TRACE("SPS");
    CheckFieldsReadAndRewrite(units[0], kSpsFields);
  }
  {
    SCOPED_TRACE("PPS");
    CheckFieldsReadAndRewrite(units[1], kPpsFields);
  }
}

TEST(NbrBitReaderTest, FixedFieldsAcrossOctets) {
  const uint8_t data[] = {0xFF, 0x00, 0xAA, 0x55, 0x0F, 0xF0};
  NbrBitReader reader(data, sizeof(data));
  uint32_t value = 0;
  EXPECT_FALSE(reader.ReadBits(&value, 33));
  EXPECT_EQ(48u, reader.RemainingBits());
  ASSERT_TRUE(reader.ConsumeBits(5));
  // 32 bits from bit offset 5 span five octets.
  ASSERT_TRUE(reader.PeekBits(&value, 32));
  EXPECT_EQ(0xE0154AA1u, value);
  ASSERT_TRUE(reader.ReadUInt32(&value));
  EXPECT_EQ(0xE0154AA1u, value);
  EXPECT_EQ(11u, reader.RemainingBits());
  EXPECT_FALSE(reader.ReadBits(&value, 12));
  EXPECT_EQ(11u, reader.RemainingBits());
  EXPECT_FALSE(reader.ConsumeOctets(2));
  ASSERT_TRUE(reader.ConsumeOctets(1));
  uint8_t octet = 0;
  EXPECT_FALSE(reader.ReadUInt8(&octet));
}

TEST(NbrBitReaderTest, ExpGolombCodes) {
  struct Case {
    uint8_t octet;
    uint32_t value;
    uint64_t bits_used;
  } cases[] = {
      {0x80, 0, 1},  // 1
      {0x40, 1, 3},  // 010
      {0x38, 6, 5},  // 00111
  };
  for (const Case& c : cases) {
    NbrBitReader reader(&c.octet, 1);
    uint32_t value = 99;
    ASSERT_TRUE(reader.ReadExpGolomb(&value));
    EXPECT_EQ(c.value, value);
    EXPECT_EQ(8 - c.bits_used, reader.RemainingBits());
  }
  const uint8_t signed_codes[] = {0x4C, 0x85};  // 010 011 00100 00101
  NbrBitReader reader(signed_codes, sizeof(signed_codes));
  int32_t value = 0;
  const int32_t expected[] = {1, -1, 2, -2};
  for (int32_t e : expected) {
    ASSERT_TRUE(reader.ReadSignedExpGolomb(&value));
    EXPECT_EQ(e, value);
  }
}

TEST(NbrBitReaderTest, ExpGolombFailuresStayBounded) {
  const uint8_t zeros[] = {0, 0, 0, 0, 0};
  NbrBitReader reader(zeros, sizeof(zeros));
  uint32_t value = 7;
  EXPECT_FALSE(reader.ReadExpGolomb(&value));
  EXPECT_EQ(7u, value);
  // 00001 with only one bit after the one: the code is cut short.
  const uint8_t cut[] = {0x03};  // 0000 0011
  NbrBitReader short_reader(cut, sizeof(cut));
  EXPECT_FALSE(short_reader.ReadExpGolomb(&value));
  NbrBitReader empty(nullptr, 10);
  EXPECT_EQ(0u, empty.RemainingBits());
  EXPECT_FALSE(empty.ReadExpGolomb(&value));
}

TEST(NbrBitReaderTest, SeekBounds) {
  const uint8_t data[] = {1, 2, 3};
  NbrBitReader reader(data, sizeof(data));
  EXPECT_TRUE(reader.Seek(3, 0));
  EXPECT_EQ(0u, reader.RemainingBits());
  EXPECT_FALSE(reader.Seek(3, 1));
  EXPECT_FALSE(reader.Seek(1, 8));
  EXPECT_FALSE(reader.Seek(4, 0));
  EXPECT_TRUE(reader.Seek(1, 7));
  EXPECT_EQ(9u, reader.RemainingBits());
}

TEST(NbrBitWriterTest, KeepsUntouchedBitsAndRefusesOverflow) {
  uint8_t buffer[3] = {0xFF, 0xFF, 0xFF};
  NbrBitWriter writer(buffer, sizeof(buffer));
  ASSERT_TRUE(writer.WriteBits(0, 3));
  EXPECT_EQ(0x1F, buffer[0]);
  ASSERT_TRUE(writer.WriteBits(0x2AA, 10));  // Crosses into the next octet.
  EXPECT_EQ(0x15, buffer[0]);
  EXPECT_EQ(0x57, buffer[1]);
  EXPECT_FALSE(writer.WriteBits(0, 12));
  EXPECT_EQ(11u, writer.RemainingBits());
  EXPECT_FALSE(writer.WriteExpGolomb(UINT32_MAX));
  EXPECT_FALSE(writer.WriteSignedExpGolomb(INT32_MIN));
}

TEST(NbrBitWriterTest, ExpGolombRoundTripAtExtremes) {
  uint8_t buffer[64] = {0};
  NbrBitWriter writer(buffer, sizeof(buffer));
  const uint32_t unsigned_values[] = {0, 1, 2, 254, 255, 65535, UINT32_MAX - 1};
  const int32_t signed_values[] = {0, -1, 1, INT32_MAX, -INT32_MAX};
  for (uint32_t v : unsigned_values)
    ASSERT_TRUE(writer.WriteExpGolomb(v));
  for (int32_t v : signed_values)
    ASSERT_TRUE(writer.WriteSignedExpGolomb(v));
  NbrBitReader reader(buffer, sizeof(buffer));
  for (uint32_t v : unsigned_values) {
    uint32_t read = 0;
    ASSERT_TRUE(reader.ReadExpGolomb(&read));
    EXPECT_EQ(v, read);
  }
  for (int32_t v : signed_values) {
    int32_t read = 0;
    ASSERT_TRUE(reader.ReadSignedExpGolomb(&read));
    EXPECT_EQ(v, read);
  }
  // -1 is the code 2, written as 011.
  uint8_t one = 0;
  NbrBitWriter small(&one, 1);
  ASSERT_TRUE(small.WriteSignedExpGolomb(-1));
  EXPECT_EQ(0x60, one);
}

TEST(NbrHexDumpTest, Layouts) {
  const uint8_t data[] = {0, 1, 2, 3, 4, 5, 6, 7, 0xAB};
  EXPECT_EQ("0001020304050607ab", NbrHexDump(data, 9, true));
  EXPECT_EQ("\n00 01 02 03  04 05 06 07 \nab \n", NbrHexDump(data, 9, false));
  EXPECT_EQ("", NbrHexDump(nullptr, 4, false));
  EXPECT_EQ("", NbrHexDump(std::vector<uint8_t>(), true));
}

}  // namespace
}  // namespace nbr
