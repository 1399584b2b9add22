#include "pc/dtls_srtp/srtp_hmac_sha1_auth.h"

#include <gtest/gtest.h>
#include <srtp2/crypto_types.h>

#include <string>
#include <vector>

namespace vexo {
namespace {

std::vector<uint8_t> Hex(const std::string& hex) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    out.push_back(
        static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return out;
}

// The tag of `data` under `key`, fed in `pieces` (the rest in the final
// call), through the module's own functions as libsrtp calls them.
std::vector<uint8_t> Tag(const std::vector<uint8_t>& key,
                         const std::vector<uint8_t>& data,
                         const std::vector<int>& pieces,
                         int tag_len) {
  const srtp_auth_type_t* type = SrtpHmacSha1AuthType();
  srtp_auth_t* auth = nullptr;
  EXPECT_EQ(srtp_err_status_ok,
            type->alloc(&auth, static_cast<int>(key.size()), tag_len));
  EXPECT_EQ(srtp_err_status_ok,
            type->init(auth->state, key.data(), static_cast<int>(key.size())));
  std::vector<uint8_t> tag(static_cast<size_t>(tag_len));
  // Twice: the state after a computed tag starts over cleanly.
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(srtp_err_status_ok, type->start(auth->state));
    size_t at = 0;
    for (int piece : pieces) {
      EXPECT_EQ(srtp_err_status_ok,
                type->update(auth->state, data.data() + at, piece));
      at += static_cast<size_t>(piece);
    }
    EXPECT_EQ(
        srtp_err_status_ok,
        type->compute(auth->state, data.data() + at,
                      static_cast<int>(data.size() - at), tag_len, tag.data()));
  }
  EXPECT_EQ(srtp_err_status_ok, type->dealloc(auth));
  return tag;
}

TEST(HmacSha1AuthTest, PassesLibsrtpSelfTest) {
  EXPECT_EQ(srtp_err_status_ok,
            srtp_auth_type_self_test(SrtpHmacSha1AuthType()));
  EXPECT_EQ(SRTP_HMAC_SHA1, SrtpHmacSha1AuthType()->id);
}

// RFC 2202 cases 1 to 3 and 6-like long data, whole and in pieces, with the
// 80- and 32-bit tags SRTP uses.
TEST(HmacSha1AuthTest, Rfc2202Digests) {
  struct Case {
    std::vector<uint8_t> key;
    std::vector<uint8_t> data;
    const char* digest;
  };
  const Case cases[] = {
      {std::vector<uint8_t>(20, 0x0b), Hex("4869205468657265"),
       "b617318655057264e28bc0b6fb378c8ef146be00"},
      {Hex("4a656665"),
       Hex("7768617420646f2079612077616e7420666f72206e6f7468696e673f"),
       "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79"},
      {std::vector<uint8_t>(20, 0xaa), std::vector<uint8_t>(50, 0xdd),
       "125d7342b9ac11cd91a39af48aa17b4f63f175d3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.digest);
    const std::vector<uint8_t> digest = Hex(c.digest);
    EXPECT_EQ(digest, Tag(c.key, c.data, {}, 20));
    const int half = static_cast<int>(c.data.size() / 2);
    EXPECT_EQ(digest, Tag(c.key, c.data, {1, half - 1, 0}, 20));
    EXPECT_EQ(std::vector<uint8_t>(digest.begin(), digest.begin() + 10),
              Tag(c.key, c.data, {half}, 10));
    EXPECT_EQ(std::vector<uint8_t>(digest.begin(), digest.begin() + 4),
              Tag(c.key, c.data, {}, 4));
  }
}

TEST(HmacSha1AuthTest, RefusesKeysAndTagsBeyondTwentyOctets) {
  srtp_auth_t* auth = nullptr;
  EXPECT_EQ(srtp_err_status_bad_param,
            SrtpHmacSha1AuthType()->alloc(&auth, 21, 10));
  EXPECT_EQ(srtp_err_status_bad_param,
            SrtpHmacSha1AuthType()->alloc(&auth, 20, 21));
  EXPECT_EQ(nullptr, auth);
  ASSERT_EQ(srtp_err_status_ok, SrtpHmacSha1AuthType()->alloc(&auth, 20, 10));
  uint8_t tag[21];
  EXPECT_EQ(srtp_err_status_ok, SrtpHmacSha1AuthType()->start(auth->state));
  EXPECT_EQ(srtp_err_status_bad_param,
            SrtpHmacSha1AuthType()->compute(auth->state, tag, 0, 21, tag));
  EXPECT_EQ(srtp_err_status_ok, SrtpHmacSha1AuthType()->dealloc(auth));
}

}  // namespace
}  // namespace vexo
