#include "rtc/util/logsdk/src/md5.h"

#include <string>

#include "gtest/gtest.h"
#include "tests/rtc/util/logsdk/logsdk_test_util.h"

namespace vexo {
namespace {

// RFC 1321, appendix A.5.
TEST(Md5Test, RfcTestSuite) {
  const struct {
    const char* input;
    const char* digest;
  } kCases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
       "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"1234567890123456789012345678901234567890123456789012345678901234567890"
       "1234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const auto& c : kCases) {
    Md5 md5;
    md5.Update(c.input);
    EXPECT_EQ(c.digest, md5.HexDigest()) << c.input;
  }
}

// Pieces of every size, across the 56- and 64-octet boundaries of the
// closing block, give the digest of the whole; a second read is the same.
TEST(Md5Test, PiecesAndRepeatedReadsAgreeWithOpenssl) {
  logsdk_test::ScratchDir dir;
  for (size_t length : {55u, 56u, 63u, 64u, 65u, 119u, 120u, 1000u}) {
    std::string text;
    for (size_t i = 0; i < length; ++i)
      text += static_cast<char>((i * 131 + length) & 0xff);
    dir.Write("input.bin", text);
    std::string out;
    ASSERT_TRUE(logsdk_test::RunCommand(
        "openssl dgst -md5 -r '" + dir.File("input.bin") + "'", &out))
        << "openssl is missing (bash scripts/install_deps.sh --tests)";
    const std::string expected = out.substr(0, 32);

    Md5 whole;
    whole.Update(text);
    EXPECT_EQ(expected, whole.HexDigest()) << length;
    EXPECT_EQ(expected, whole.HexDigest()) << length;
    for (size_t piece : {1u, 7u, 64u}) {
      Md5 split;
      for (size_t at = 0; at < text.size(); at += piece)
        split.Update(text.substr(at, piece));
      EXPECT_EQ(expected, split.HexDigest()) << length << " by " << piece;
    }
  }
}

}  // namespace
}  // namespace vexo
