#include "base/rtc/string_encode.h"

#include <ctype.h>
#include <string.h>

#include <string>

#include "gtest/gtest.h"

namespace rtc {
namespace {

TEST(StringEncodeTest, HexEncode) {
  const char data[] = {0x01, static_cast<char>(0xAB)};
  EXPECT_EQ("01ab", hex_encode(data, 2));
  EXPECT_EQ("01:ab", hex_encode_with_delimiter(data, 2, ':'));
  EXPECT_EQ("", hex_encode(std::string()));
  EXPECT_EQ("", hex_encode_with_delimiter(data, 0, ':'));
  EXPECT_EQ("666f6f", hex_encode(std::string("foo")));
}

// RFC 4648, section 10 (Base16): encoding writes lower case, decoding takes
// the upper-case vectors as given.
TEST(StringEncodeTest, Rfc4648Base16Vectors) {
  const struct {
    const char* plain;
    const char* encoded;
  } kVectors[] = {
      {"", ""},
      {"f", "66"},
      {"fo", "666F"},
      {"foo", "666F6F"},
      {"foob", "666F6F62"},
      {"fooba", "666F6F6261"},
      {"foobar", "666F6F626172"},
  };
  for (const auto& v : kVectors) {
    std::string lower = v.encoded;
    for (char& c : lower)
      c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    EXPECT_EQ(lower, hex_encode(std::string(v.plain))) << v.plain;
    char buffer[8];
    size_t len =
        hex_decode(buffer, sizeof(buffer), v.encoded, strlen(v.encoded));
    EXPECT_EQ(std::string(v.plain), std::string(buffer, len)) << v.encoded;
  }
}

TEST(StringEncodeTest, HexEncodeIntoBuffer) {
  const char data[] = {0x01, static_cast<char>(0xAB), 0x7F};
  char buffer[16];
  // Without a delimiter 3 octets need 7 places (6 digits and the zero).
  EXPECT_EQ(0u, hex_encode_with_delimiter(buffer, 6, data, 3, 0));
  EXPECT_EQ(6u, hex_encode_with_delimiter(buffer, 7, data, 3, 0));
  EXPECT_STREQ("01ab7f", buffer);
  // With a delimiter 3 octets need 9 places (8 characters and the zero).
  EXPECT_EQ(0u, hex_encode_with_delimiter(buffer, 8, data, 3, ':'));
  EXPECT_EQ(8u, hex_encode_with_delimiter(buffer, 9, data, 3, ':'));
  EXPECT_STREQ("01:ab:7f", buffer);
  EXPECT_EQ(0u, hex_encode_with_delimiter(buffer, 0, data, 3, ':'));
}

TEST(StringEncodeTest, HexDecodeWithDelimiter) {
  struct Case {
    const char* text;
    size_t expected_len;
  } cases[] = {
      {"0A:bc", 2}, {"0a:BC", 2}, {"0A:b", 0}, {"0A:", 0},
      {"0Axbc", 0}, {"0G:bc", 0}, {"", 0},     {"0A", 1},
  };
  for (const Case& c : cases) {
    char buffer[8] = {0};
    EXPECT_EQ(c.expected_len,
              hex_decode_with_delimiter(buffer, sizeof(buffer), c.text,
                                        strlen(c.text), ':'))
        << c.text;
  }
  char buffer[2];
  ASSERT_EQ(2u, hex_decode_with_delimiter(buffer, 2, "0A:bc", 5, ':'));
  EXPECT_EQ(0x0A, static_cast<unsigned char>(buffer[0]));
  EXPECT_EQ(0xBC, static_cast<unsigned char>(buffer[1]));
  // A buffer too small for the text is refused outright.
  EXPECT_EQ(0u, hex_decode_with_delimiter(buffer, 1, "0A:bc", 5, ':'));
}

TEST(StringEncodeTest, HexDecode) {
  char buffer[4];
  ASSERT_EQ(3u, hex_decode(buffer, sizeof(buffer), "DEadbE", 6));
  EXPECT_EQ(0xDE, static_cast<unsigned char>(buffer[0]));
  EXPECT_EQ(0xAD, static_cast<unsigned char>(buffer[1]));
  EXPECT_EQ(0xBE, static_cast<unsigned char>(buffer[2]));
  EXPECT_EQ(0u, hex_decode(buffer, sizeof(buffer), "abc", 3));
  EXPECT_EQ(0u, hex_decode(buffer, sizeof(buffer), "zz", 2));
  EXPECT_EQ(0u, hex_decode(buffer, 2, "aabbcc", 6));
  EXPECT_EQ(0u, hex_decode(buffer, sizeof(buffer), ":a", 2));
}

TEST(StringEncodeTest, UrlDecode) {
  const char text[] = "a+b%41%4";
  char buffer[32];
  size_t len = url_decode(buffer, sizeof(buffer), text, strlen(text));
  EXPECT_EQ(std::string("a bA%4"), std::string(buffer, len));
  EXPECT_EQ('\0', buffer[len]);

  // Four places: three characters and the terminating zero.
  char small[4];
  len = url_decode(small, sizeof(small), text, strlen(text));
  EXPECT_EQ(3u, len);
  EXPECT_STREQ("a b", small);

  EXPECT_EQ(strlen(text) + 1, url_decode(nullptr, 0, text, strlen(text)));
  EXPECT_EQ(0u, url_decode(buffer, 0, text, strlen(text)));
  // A percent sign at the very end is copied.
  len = url_decode(buffer, sizeof(buffer), "x%", 2);
  EXPECT_EQ("x%", std::string(buffer, len));
  // Non-hexadecimal digits after a percent sign are copied.
  len = url_decode(buffer, sizeof(buffer), "%zz", 3);
  EXPECT_EQ("%zz", std::string(buffer, len));
}

TEST(StringEncodeTest, TransformWholeText) {
  EXPECT_EQ("user name@x", s_transform("user+name%40x", url_decode));
  EXPECT_EQ("", s_transform("", url_decode));
  // Encoded zero octets survive.
  EXPECT_EQ(std::string("a\0b", 3), s_transform("a%00b", url_decode));
}

}  // namespace
}  // namespace rtc
