#include "base/rtc/message_digest.h"

#include <string>
#include <vector>

#include "base/rtc/key_derivation.h"
#include "base/rtc/openssl_digest.h"
#include "gtest/gtest.h"

namespace rtc {
namespace {

std::string FromHex(const std::string& hex) {
  std::string out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    out.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return out;
}

std::string Repeat(char c, size_t n) {
  return std::string(n, c);
}

std::string Range(int from, int to) {
  std::string out;
  for (int i = from; i <= to; ++i)
    out.push_back(static_cast<char>(i));
  return out;
}

struct DigestVector {
  const char* alg;
  std::string input;
  const char* hex;
};

TEST(MessageDigestTest, PublishedDigests) {
  // FIPS 180-2 appendix examples and RFC 1321.
  const DigestVector kVectors[] = {
      {"md5", "", "d41d8cd98f00b204e9800998ecf8427e"},
      {"md5", "abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"sha-1", "abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
      {"sha-1", "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
      {"sha-224", "abc",
       "23097d223405d8228642a477bda255b32aadbce4bda0b3f7e36c9da7"},
      {"sha-256", "abc",
       "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"sha-384", "abc",
       "cb00753f45a35e8bb5a03d699ac65007272c32ab0eded1631a8b605a43ff5bed8086"
       "072ba1e7cc2358baeca134c825a7"},
      {"sha-512", "abc",
       "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192"
       "992a274fc1a836ba3c23a3feebbd454d4423643ce80e2a9ac94fa54ca49f"},
  };
  for (const auto& v : kVectors) {
    SCOPED_TRACE(v.alg);
    EXPECT_EQ(v.hex, ComputeDigest(v.alg, v.input));
    std::string out;
    EXPECT_TRUE(ComputeDigest(v.alg, v.input, &out));
    EXPECT_EQ(v.hex, out);
    unsigned char buf[kMaxDigestSize];
    size_t len =
        ComputeDigest(v.alg, v.input.data(), v.input.size(), buf, sizeof(buf));
    EXPECT_EQ(FromHex(v.hex), std::string(reinterpret_cast<char*>(buf), len));
  }
}

TEST(MessageDigestTest, UnknownNamesGiveEmptyResults) {
  for (const char* name : {"SHA-256", "sha256", "", "sha-3"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ("", ComputeDigest(name, "abc"));
    std::string out = "x";
    EXPECT_FALSE(ComputeDigest(name, "abc", &out));
    unsigned char buf[64];
    EXPECT_EQ(0u, ComputeDigest(name, "abc", 3, buf, sizeof(buf)));
    EXPECT_EQ("", ComputeHmac(name, "key", "abc"));
    size_t size = 7;
    EXPECT_FALSE(OpenSSLDigest::GetDigestSize(name, &size));
    EXPECT_EQ(7u, size);
  }
}

TEST(MessageDigestTest, Fips180Names) {
  EXPECT_FALSE(IsFips180DigestAlgorithm("md5"));
  for (const char* name : {"sha-1", "sha-224", "sha-256", "sha-384", "sha-512"})
    EXPECT_TRUE(IsFips180DigestAlgorithm(name)) << name;
  EXPECT_FALSE(IsFips180DigestAlgorithm("SHA-1"));
}

TEST(MessageDigestTest, DigestNamesRoundTrip) {
  const std::pair<const char*, size_t> kNames[] = {
      {"md5", 16},     {"sha-1", 20},   {"sha-224", 28},
      {"sha-256", 32}, {"sha-384", 48}, {"sha-512", 64}};
  for (const auto& n : kNames) {
    const EVP_MD* md = nullptr;
    ASSERT_TRUE(OpenSSLDigest::GetDigestEVP(n.first, &md));
    std::string name;
    EXPECT_TRUE(OpenSSLDigest::GetDigestName(md, &name));
    EXPECT_EQ(n.first, name);
    size_t size = 0;
    EXPECT_TRUE(OpenSSLDigest::GetDigestSize(n.first, &size));
    EXPECT_EQ(n.second, size);
  }
  std::string name = "stale";
  EXPECT_FALSE(OpenSSLDigest::GetDigestName(EVP_sha3_256(), &name));
  EXPECT_EQ("", name);
}

TEST(MessageDigestTest, FinishIntoShortBufferKeepsDigestUsable) {
  OpenSSLDigest digest("sha-256");
  ASSERT_EQ(32u, digest.Size());
  unsigned char buf[32];
  digest.Update("abc", 3);
  EXPECT_EQ(0u, digest.Finish(buf, 31));
  // The state was not consumed: finishing now gives the digest of "abc".
  EXPECT_EQ(32u, digest.Finish(buf, sizeof(buf)));
  EXPECT_EQ(FromHex("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff6"
                    "1f20015ad"),
            std::string(reinterpret_cast<char*>(buf), 32));
  // And the object was reset for the next digest.
  EXPECT_EQ(ComputeDigest("sha-256", "abc"), ComputeDigest(&digest, "abc"));
}

struct HmacVector {
  const char* alg;
  std::string key;
  std::string data;
  const char* hex;
};

TEST(MessageDigestTest, HmacPublishedVectors) {
  const std::string kLongData =
      "This is a test using a larger than block-size key and a larger than "
      "block-size data. The key needs to be hashed before being used by the "
      "HMAC algorithm.";
  const HmacVector kVectors[] = {
      // RFC 2104 / RFC 2202.
      {"md5", Repeat('\x0b', 16), "Hi There",
       "9294727a3638bb1c13f48ef8158bfc9d"},
      {"sha-1", Repeat('\x0b', 20), "Hi There",
       "b617318655057264e28bc0b6fb378c8ef146be00"},
      {"sha-1", "Jefe", "what do ya want for nothing?",
       "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79"},
      {"sha-1", Repeat('\xaa', 80),
       "Test Using Larger Than Block-Size Key - Hash Key First",
       "aa4ae5e15272d00e95705637ce8a3b55ed402112"},
      // RFC 4231 test cases 1, 2, 3, 4, 6 and 7.
      {"sha-224", Repeat('\x0b', 20), "Hi There",
       "896fb1128abbdf196832107cd49df33f47b4b1169912ba4f53684b22"},
      {"sha-256", Repeat('\x0b', 20), "Hi There",
       "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
      {"sha-224", "Jefe", "what do ya want for nothing?",
       "a30e01098bc6dbbf45690f3a7e9e6d0f8bbea2a39e6148008fd05e44"},
      {"sha-256", "Jefe", "what do ya want for nothing?",
       "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
      {"sha-224", Repeat('\xaa', 20), Repeat('\xdd', 50),
       "7fb3cb3588c6c1f6ffa9694d7d6ad2649365b0c1f65d69d1ec8333ea"},
      {"sha-256", Repeat('\xaa', 20), Repeat('\xdd', 50),
       "773ea91e36800e46854db8ebd09181a72959098b3ef8c122d9635514ced565fe"},
      {"sha-224", Range(1, 25), Repeat('\xcd', 50),
       "6c11506874013cac6a2abc1bb382627cec6a90d86efc012de7afec5a"},
      {"sha-256", Range(1, 25), Repeat('\xcd', 50),
       "82558a389a443c0ea4cc819899f2083a85f0faa3e578f8077a2e3ff46729665b"},
      {"sha-224", Repeat('\xaa', 131),
       "Test Using Larger Than Block-Size Key - Hash Key First",
       "95e9a0db962095adaebe9b2d6f0dbce2d499f112f2d2b7273fa6870e"},
      {"sha-256", Repeat('\xaa', 131),
       "Test Using Larger Than Block-Size Key - Hash Key First",
       "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
      {"sha-224", Repeat('\xaa', 131), kLongData,
       "3a854166ac5d9f023f54d517d0b39dbd946770db9c2b95c9f6f565d1"},
      {"sha-256", Repeat('\xaa', 131), kLongData,
       "9b09ffa71b942fcb27635fbcd5b0e944bfdc63644f0713938a7f51535c3a35e2"},
  };
  for (const auto& v : kVectors) {
    SCOPED_TRACE(std::string(v.alg) + " " + v.hex);
    EXPECT_EQ(v.hex, ComputeHmac(v.alg, v.key, v.data));
    std::string out;
    EXPECT_TRUE(ComputeHmac(v.alg, v.key, v.data, &out));
    EXPECT_EQ(v.hex, out);
  }
}

TEST(MessageDigestTest, HmacLongKeyIsReplacedByItsDigest) {
  const std::string key = Repeat('k', 100);
  std::string key_digest = FromHex(ComputeDigest("sha-1", key));
  ASSERT_EQ(20u, key_digest.size());
  EXPECT_EQ(ComputeHmac("sha-1", key_digest, "message"),
            ComputeHmac("sha-1", key, "message"));
}

TEST(MessageDigestTest, HmacRefusesLargeDigests) {
  for (const char* alg : {"sha-384", "sha-512"}) {
    unsigned char buf[64];
    EXPECT_EQ(0u, ComputeHmac(alg, "key", 3, "data", 4, buf, sizeof(buf)));
    EXPECT_EQ("", ComputeHmac(alg, "key", "data"));
  }
}

KeyDerivationInput View(const std::string& s) {
  return KeyDerivationInput{reinterpret_cast<const uint8_t*>(s.data()),
                            s.size()};
}

std::string ToString(const ZeroOnFreeBuffer& b) {
  return std::string(reinterpret_cast<const char*>(b.data()), b.size());
}

TEST(KeyDerivationTest, Rfc5869Vectors) {
  auto kdf = KeyDerivation::Create(KeyDerivationAlgorithm::HKDF_SHA256);
  // Test case 1.
  std::string ikm = Repeat('\x0b', 22);
  std::string salt = Range(0x00, 0x0c);
  std::string info = Range(0xf0, 0xf9);
  auto okm = kdf->DeriveKey(View(ikm), View(salt), View(info), 42);
  ASSERT_TRUE(okm);
  EXPECT_EQ(FromHex("3cb25f25faacd57a90434f64d0362f2a2d2d0a90cf1a5a4c5db02d56"
                    "ecc4c5bf34007208d5b887185865"),
            ToString(*okm));
  // Test case 2 (longer inputs and output).
  ikm = Range(0x00, 0x4f);
  salt = Range(0x60, 0xaf);
  info = Range(0xb0, 0xff);
  okm = kdf->DeriveKey(View(ikm), View(salt), View(info), 82);
  ASSERT_TRUE(okm);
  EXPECT_EQ(FromHex("b11e398dc80327a1c8e7f78c596a49344f012eda2d4efad8a050cc4c"
                    "19afa97c59045a99cac7827271cb41c65e590e09da3275600c2f09b8"
                    "367793a9aca3db71cc30c58179ec3e87c14c01d5c1f3434f1d87"),
            ToString(*okm));
}

TEST(KeyDerivationTest, RefusesBadArguments) {
  HkdfKeyDerivation kdf;
  const std::string secret = Repeat('s', 16);
  const std::string label = "label";
  EXPECT_FALSE(kdf.DeriveKey(View(secret), std::nullopt, View(label), 15));
  EXPECT_FALSE(kdf.DeriveKey(View(secret), std::nullopt, View(label), 8161));
  EXPECT_TRUE(kdf.DeriveKey(View(secret), std::nullopt, View(label), 8160));
  EXPECT_FALSE(
      kdf.DeriveKey(View(Repeat('s', 15)), std::nullopt, View(label), 16));
  EXPECT_FALSE(kdf.DeriveKey(std::nullopt, std::nullopt, View(label), 16));
  EXPECT_FALSE(kdf.DeriveKey(View(secret), std::nullopt, View(""), 16));
  EXPECT_FALSE(kdf.DeriveKey(View(secret), std::nullopt, std::nullopt, 16));
}

TEST(KeyDerivationTest, MissingSaltIsThirtyTwoZeros) {
  HkdfKeyDerivation kdf;
  const std::string secret = Repeat('s', 32);
  const std::string zeros(32, '\0');
  auto with_zeros = kdf.DeriveKey(View(secret), View(zeros), View("l"), 32);
  auto with_empty = kdf.DeriveKey(View(secret), View(""), View("l"), 32);
  auto without = kdf.DeriveKey(View(secret), std::nullopt, View("l"), 32);
  ASSERT_TRUE(with_zeros && with_empty && without);
  EXPECT_EQ(ToString(*with_zeros), ToString(*with_empty));
  EXPECT_EQ(ToString(*with_zeros), ToString(*without));
}

}  // namespace
}  // namespace rtc
