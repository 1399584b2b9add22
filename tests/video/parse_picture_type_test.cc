#include "video/parse_picture_type.h"

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "gtest/gtest.h"

namespace nbr {
namespace parse_picture_type_test {

std::vector<uint8_t> ReadFixture(const std::string& name) {
  std::ifstream in(std::string(VEXO_TEST_DATA_DIR) + "/video/" + name,
                   std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in),
                              std::istreambuf_iterator<char>());
}

// Offsets of every 00 00 01 start code.
std::vector<size_t> StartCodes(const std::vector<uint8_t>& data) {
  std::vector<size_t> out;
  for (size_t i = 0; i + 3 <= data.size(); ++i) {
    if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1)
      out.push_back(i);
  }
  return out;
}

// The types ffprobe reports for the fixture, in bitstream order.
TEST(ParsePictureTypeTest, MatchesFfprobeOnX264StreamWithBFrames) {
  const std::vector<uint8_t> stream = ReadFixture("testsrc2_160x90_bf2.h264");
  ASSERT_FALSE(stream.empty()) << "fixture missing";
  const std::vector<size_t> starts = StartCodes(stream);
  // Access units begin at the first slice of a frame (one slice per frame
  // at this size); the parameter sets and SEI before it belong to it.
  std::vector<int32_t> types;
  size_t unit_start = 0;
  for (size_t k = 0; k < starts.size(); ++k) {
    const uint8_t nal_type = stream[starts[k] + 3] & 0x1f;
    if (nal_type != 1 && nal_type != 5)
      continue;
    const size_t end = k + 1 < starts.size() ? starts[k + 1] : stream.size();
    types.push_back(
        ParsePictureType(0, stream.data() + unit_start, end - unit_start));
    unit_start = end;
  }
  const std::vector<int32_t> expected = {
      kNbrPictureI, kNbrPictureP, kNbrPictureB, kNbrPictureB,
      kNbrPictureP, kNbrPictureB, kNbrPictureB, kNbrPictureP};
  EXPECT_EQ(expected, types);
}

TEST(ParsePictureTypeTest, UnknownForOtherCodecsAndDamagedData) {
  const std::vector<uint8_t> stream = ReadFixture("testsrc2_160x90_bf2.h264");
  ASSERT_FALSE(stream.empty());
  EXPECT_EQ(kNbrPictureUnknown,
            ParsePictureType(1, stream.data(), stream.size()));
  EXPECT_EQ(kNbrPictureUnknown, ParsePictureType(0, nullptr, 10));
  struct Case {
    std::vector<uint8_t> data;
    int32_t type;
  };
  const std::vector<Case> cases = {
      {{}, kNbrPictureUnknown},
      {{0, 0, 1}, kNbrPictureUnknown},
      {{0, 0, 1, 0x65}, kNbrPictureI},  // IDR needs no header
      {{0, 0, 1, 0x41}, kNbrPictureUnknown},
      // first_mb 0, slice_type 0 (P), 1 (B), 7 (I).
      {{0, 0, 0, 1, 0x41, 0x90}, kNbrPictureP},
      {{0, 0, 1, 0x41, 0xa0}, kNbrPictureB},
      {{0, 0, 1, 0x01, 0x88, 0x00}, kNbrPictureI},
      // Exp-Golomb code longer than the data.
      {{0, 0, 1, 0x41, 0x00, 0x00}, kNbrPictureUnknown},
      // Parameter sets only.
      {{0, 0, 1, 0x67, 0x42, 0, 0, 1, 0x68, 0xce}, kNbrPictureUnknown},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.type, ParsePictureType(0, c.data.data(), c.data.size()))
        << c.data.size();
  }
}

}  // namespace parse_picture_type_test
}  // namespace nbr
