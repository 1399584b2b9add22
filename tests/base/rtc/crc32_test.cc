#include "base/rtc/crc32.h"

#include <string.h>

#include <string>

#include "gtest/gtest.h"

namespace rtc {
namespace {

// Check values of CRC-32/ISO-HDLC (IEEE 802.3, as in zlib).
TEST(Crc32Test, PublishedVectors) {
  const struct {
    std::string data;
    uint32_t crc;
  } kVectors[] = {
      {"", 0x00000000u},
      {"a", 0xE8B7BE43u},
      {"abc", 0x352441C2u},
      {"message digest", 0x20159D7Fu},
      {"abcdefghijklmnopqrstuvwxyz", 0x4C2750BDu},
      {"123456789", 0xCBF43926u},
      {"The quick brown fox jumps over the lazy dog", 0x414FA339u},
      {std::string(32, '\0'), 0x190A55ADu},
  };
  for (const auto& v : kVectors) {
    EXPECT_EQ(v.crc, ComputeCrc32(v.data)) << v.data;
    EXPECT_EQ(v.crc, UpdateCrc32(0, v.data.data(), v.data.size())) << v.data;
  }
}

TEST(Crc32Test, ContinuesOverPieces) {
  const std::string text = "The quick brown fox jumps over the lazy dog";
  for (size_t split = 0; split <= text.size(); ++split) {
    uint32_t first = UpdateCrc32(0, text.data(), split);
    EXPECT_EQ(ComputeCrc32(text),
              UpdateCrc32(first, text.data() + split, text.size() - split));
  }
}

}  // namespace
}  // namespace rtc
