#include "base/rtc/base64.h"

#include <string.h>

#include <string>
#include <vector>

#include "gtest/gtest.h"

namespace rtc {
namespace {

// RFC 4648, section 10.
const struct {
  const char* plain;
  const char* encoded;
} kRfc4648Vectors[] = {
    {"", ""},
    {"f", "Zg=="},
    {"fo", "Zm8="},
    {"foo", "Zm9v"},
    {"foob", "Zm9vYg=="},
    {"fooba", "Zm9vYmE="},
    {"foobar", "Zm9vYmFy"},
};

TEST(Base64Test, EncodesRfc4648Vectors) {
  for (const auto& v : kRfc4648Vectors) {
    std::string out = "garbage";
    Base64::EncodeFromArray(v.plain, strlen(v.plain), &out);
    EXPECT_EQ(v.encoded, out) << v.plain;
  }
}

TEST(Base64Test, DecodesRfc4648VectorsStrictly) {
  for (const auto& v : kRfc4648Vectors) {
    std::string out = "garbage";
    size_t used = 99;
    EXPECT_TRUE(Base64::DecodeFromArray(v.encoded, strlen(v.encoded),
                                        Base64::DO_STRICT, &out, &used))
        << v.encoded;
    EXPECT_EQ(v.plain, out);
    EXPECT_EQ(strlen(v.encoded), used);
  }
}

TEST(Base64Test, AllOctetValuesRoundTrip) {
  std::vector<unsigned char> data;
  for (int i = 0; i < 256; ++i)
    data.push_back(static_cast<unsigned char>(255 - i));
  for (size_t len = 0; len <= data.size(); len += 37) {
    std::string encoded;
    Base64::EncodeFromArray(data.data(), len, &encoded);
    std::vector<unsigned char> decoded;
    ASSERT_TRUE(Base64::DecodeFromArray(encoded.data(), encoded.size(),
                                        Base64::DO_STRICT, &decoded, nullptr));
    EXPECT_EQ(std::vector<unsigned char>(data.begin(), data.begin() + len),
              decoded);
    std::vector<char> decoded_chars;
    ASSERT_TRUE(Base64::DecodeFromArray(encoded.data(), encoded.size(),
                                        Base64::DO_STRICT, &decoded_chars,
                                        nullptr));
    EXPECT_EQ(len, decoded_chars.size());
  }
}

TEST(Base64Test, DecodeFlags) {
  struct Case {
    const char* text;
    Base64DecodeFlags flags;
    bool ok;
    const char* plain;
  } cases[] = {
      {"QQ", 21, false, "A"},             // Padding is required.
      {"QQ==\n", 21, false, "A"},         // Input not consumed.
      {"QQ", 26, true, "A"},              // Padding optional.
      {"Q Q==", 26, true, "A"},           // Whitespace skipped.
      {"Q Q==", 21, false, ""},           // Strict parse stops at the space.
      {"QQ==", 12 | 1 | 16, false, "A"},  // Padding not allowed.
      {"QR==", 21, false, "A"},           // Bits left over in the last octet.
      {"QR==", 1 | 4 | 48, true, "A"},    // ... allowed with DO_TERM_ANY.
      {"Q*Q==", 3 | 4 | 16, true, "A"},   // Illegal character skipped.
      {"Q*Q==", 21, false, ""},
      {"=QQ==", 3 | 4 | 16, true, "A"},  // Misplaced pad skipped.
      {"Zm9v\r\nYmFy", 26, true, "foobar"},
      {"Zm9vYmFy\n", 2 | 8 | 32, true, "foobar"},
  };
  for (const Case& c : cases) {
    std::string out;
    EXPECT_EQ(c.ok, Base64::DecodeFromArray(c.text, strlen(c.text), c.flags,
                                            &out, nullptr))
        << c.text << " flags " << c.flags;
    if (c.ok) {
      EXPECT_EQ(c.plain, out) << c.text;
    }
  }
}

TEST(Base64Test, DataUsedStopsAtFirstBadCharacter) {
  std::string out;
  size_t used = 0;
  EXPECT_FALSE(
      Base64::DecodeFromArray("Zm9v!YmFy", 9, Base64::DO_STRICT, &out, &used));
  EXPECT_EQ("foo", out);
  EXPECT_EQ(4u, used);
}

TEST(Base64Test, CharacterClasses) {
  EXPECT_TRUE(Base64::IsBase64Char('A'));
  EXPECT_TRUE(Base64::IsBase64Char('/'));
  EXPECT_FALSE(Base64::IsBase64Char('='));
  EXPECT_FALSE(Base64::IsBase64Char('\x80'));
  EXPECT_TRUE(Base64::IsBase64Encoded(""));
  EXPECT_TRUE(Base64::IsBase64Encoded("abc+/"));
  EXPECT_FALSE(Base64::IsBase64Encoded("Zg=="));

  char next = 0;
  EXPECT_TRUE(Base64::GetNextBase64Char('/', &next));
  EXPECT_EQ('A', next);
  EXPECT_TRUE(Base64::GetNextBase64Char('Z', &next));
  EXPECT_EQ('a', next);
  EXPECT_TRUE(Base64::GetNextBase64Char('9', &next));
  EXPECT_EQ('+', next);
  EXPECT_FALSE(Base64::GetNextBase64Char('=', &next));
}

}  // namespace
}  // namespace rtc
