#include "base/rtc/srtp_crypto_suites.h"

#include "gtest/gtest.h"

namespace rtc {
namespace {

TEST(SrtpCryptoSuitesTest, Table) {
  struct Row {
    int suite;
    const char* name;
    int key;
    int salt;
    bool gcm;
  };
  const Row kRows[] = {
      {1, "AES_CM_128_HMAC_SHA1_80", 16, 14, false},
      {2, "AES_CM_128_HMAC_SHA1_32", 16, 14, false},
      {7, "AEAD_AES_128_GCM", 16, 12, true},
      {8, "AEAD_AES_256_GCM", 32, 12, true},
  };
  for (const auto& r : kRows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(r.name, SrtpCryptoSuiteToName(r.suite));
    EXPECT_EQ(r.suite, SrtpCryptoSuiteFromName(r.name));
    int key = 0, salt = 0;
    EXPECT_TRUE(GetSrtpKeyAndSaltLengths(r.suite, &key, &salt));
    EXPECT_EQ(r.key, key);
    EXPECT_EQ(r.salt, salt);
    EXPECT_EQ(r.gcm, IsGcmCryptoSuite(r.suite));
    EXPECT_EQ(r.gcm, IsGcmCryptoSuiteName(r.name));
  }
}

TEST(SrtpCryptoSuitesTest, NumbersAndNamesOutsideTheTable) {
  for (int suite : {0, 3, 4, 5, 6, 9, -1, 0x10000}) {
    EXPECT_EQ("", SrtpCryptoSuiteToName(suite)) << suite;
    int key = -5, salt = -6;
    EXPECT_FALSE(GetSrtpKeyAndSaltLengths(suite, &key, &salt));
    EXPECT_EQ(-5, key);
    EXPECT_EQ(-6, salt);
    EXPECT_FALSE(IsGcmCryptoSuite(suite));
  }
  EXPECT_EQ(0, SrtpCryptoSuiteFromName("aead_aes_128_gcm"));
  EXPECT_EQ(0, SrtpCryptoSuiteFromName(""));
  EXPECT_FALSE(IsGcmCryptoSuiteName("AES_CM_128_HMAC_SHA1_80"));
}

TEST(SrtpCryptoSuitesTest, RoleNames) {
  EXPECT_STREQ("ssl_client", SslRoleName(SSL_CLIENT));
  EXPECT_STREQ("ssl_server", SslRoleName(SSL_SERVER));
  EXPECT_STREQ("unknown", SslRoleName(2));
  EXPECT_STREQ("unknown", SslRoleName(-1));
}

}  // namespace
}  // namespace rtc
