#include "base/rtc/crc32.h"

#include <string.h>

#include <string>

#include "gtest/gtest.h"

namespace rtc {
namespace {

TEST(Crc32Test, PublishedVectors) {
  EXPECT_EQ(0u, ComputeCrc32(std::string()));
  EXPECT_EQ(0xCBF43926u, ComputeCrc32(std::string("123456789")));
  EXPECT_EQ(0x414FA339u,
            ComputeCrc32(std::string("The quick brown fox jumps over the "
                                     "lazy dog")));
  const unsigned char zeros[32] = {0};
  EXPECT_EQ(0x190A55ADu, ComputeCrc32(zeros, sizeof(zeros)));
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
