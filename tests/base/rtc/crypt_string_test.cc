#include "base/rtc/crypt_string.h"

#include <memory>
#include <string>
#include <vector>

#include "gtest/gtest.h"

namespace rtc {
namespace {

TEST(CryptStringTest, DefaultIsEmpty) {
  CryptString s;
  EXPECT_EQ(0u, s.GetLength());
  char buf[2] = {'x', 'y'};
  s.CopyTo(buf, true);
  EXPECT_EQ('\0', buf[0]);
  EXPECT_EQ('y', buf[1]);
  std::vector<unsigned char> data = {1, 2, 3};
  s.CopyDataTo(&data);
  EXPECT_TRUE(data.empty());
  EXPECT_EQ("", s.ToText());
}

TEST(CryptStringTest, PlainSecretIsReadBack) {
  const std::string secret = "p% w+d 100%";
  CryptString s{PlainCryptStringImpl(secret)};
  EXPECT_EQ(secret.size(), s.GetLength());
  EXPECT_EQ(secret, s.ToText());  // Unchanged, no escaping.

  std::vector<char> buf(secret.size() + 1, 'x');
  s.CopyTo(buf.data(), true);
  EXPECT_EQ(secret, std::string(buf.data()));
  std::vector<char> raw(secret.size() + 1, 'x');
  s.CopyTo(raw.data(), false);
  EXPECT_EQ('x', raw.back());

  std::vector<unsigned char> data(40, 7);
  s.CopyDataTo(&data);
  EXPECT_EQ(std::vector<unsigned char>(secret.begin(), secret.end()), data);
}

TEST(CryptStringTest, CopiesAreIndependent) {
  std::unique_ptr<CryptString> first(
      new CryptString(PlainCryptStringImpl("secret")));
  CryptString second(*first);
  CryptString third;
  third = *first;
  first.reset();
  EXPECT_EQ("secret", second.ToText());
  EXPECT_EQ("secret", third.ToText());
  third = CryptString();
  EXPECT_EQ(0u, third.GetLength());
  EXPECT_EQ("secret", second.ToText());
}

}  // namespace
}  // namespace rtc
