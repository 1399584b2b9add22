#include "pc/sdp/sdes_crypto_suites.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>

#include "base/rtc/base64.h"
#include "pc/dtls_srtp/srtp_filter.h"

namespace vexo {
namespace sdes_crypto_suites_test {

TEST(SdesCryptoSuitesTest, SuitesPerMediaTypeAndSwitches) {
  struct Case {
    bool gcm;
    bool sha1_32;
    std::vector<int> audio;
    std::vector<int> video;
  } cases[] = {
      {false, false, {1}, {1}},
      {true, false, {8, 7, 1}, {8, 7, 1}},
      {false, true, {2, 1}, {1}},
      {true, true, {8, 7, 2, 1}, {8, 7, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.gcm << c.sha1_32);
    CryptoOptions options;
    options.gcm_suites = c.gcm;
    options.aes128_sha1_32_suite = c.sha1_32;
    EXPECT_EQ(c.audio, AudioSdesSuites(options));
    EXPECT_EQ(c.video, VideoSdesSuites(options));
    EXPECT_EQ(c.video, DataSdesSuites(options));
    const std::vector<std::string> names = AudioSdesSuiteNames(options);
    ASSERT_EQ(c.audio.size(), names.size());
    EXPECT_EQ("AES_CM_128_HMAC_SHA1_80", names.back());
    if (c.gcm) {
      EXPECT_EQ("AEAD_AES_256_GCM", names[0]);
      EXPECT_EQ("AEAD_AES_128_GCM", names[1]);
    }
    EXPECT_EQ(VideoSdesSuiteNames(options), DataSdesSuiteNames(options));
  }
}

TEST(SdesCryptoSuitesTest, BuildTagsInOrderWithFreshKeysOrNothing) {
  AudioMediaDescription audio;
  audio.cryptos.emplace_back(9, "AES_CM_128_HMAC_SHA1_80", "inline:x", "");
  ASSERT_TRUE(
      BuildSdesCryptos({"AEAD_AES_256_GCM", "AEAD_AES_128_GCM",
                        "AES_CM_128_HMAC_SHA1_32", "AES_CM_128_HMAC_SHA1_80"},
                       &audio));
  ASSERT_EQ(5u, audio.cryptos.size());
  const size_t key_lengths[] = {44, 28, 30, 30};
  std::set<std::string> keys;
  for (size_t i = 0; i < 4; ++i) {
    const CryptoAttribute& c = audio.cryptos[i + 1];
    EXPECT_EQ(static_cast<int>(i), c.tag);
    ASSERT_EQ(0u, c.key_params.rfind("inline:", 0));
    std::string raw;
    ASSERT_TRUE(rtc::Base64::DecodeFromArray(
        c.key_params.data() + 7, c.key_params.size() - 7,
        rtc::Base64::DO_STRICT, &raw, nullptr));
    EXPECT_EQ(key_lengths[i], raw.size());
    keys.insert(c.key_params);
  }
  EXPECT_EQ(4u, keys.size());
  // An unknown name anywhere leaves the list as it was.
  EXPECT_FALSE(BuildSdesCryptos(
      {"AES_CM_128_HMAC_SHA1_80", "NULL_HMAC_SHA1_80"}, &audio));
  EXPECT_EQ(5u, audio.cryptos.size());
}

TEST(SdesCryptoSuitesTest, FindByTagAndSuiteAndContentLookup) {
  const std::vector<CryptoAttribute> list = {
      {0, "AEAD_AES_128_GCM", "inline:a", ""},
      {1, "AES_CM_128_HMAC_SHA1_80", "inline:b", "KDR=1"},
      {1, "AES_CM_128_HMAC_SHA1_80", "inline:c", ""}};
  CryptoAttribute out;
  ASSERT_TRUE(FindCryptoByTagAndSuite(
      list, CryptoAttribute(1, "AES_CM_128_HMAC_SHA1_80", "", ""), &out));
  EXPECT_EQ(list[1], out);
  EXPECT_FALSE(FindCryptoByTagAndSuite(
      list, CryptoAttribute(0, "AES_CM_128_HMAC_SHA1_80", "", ""), &out));
  EXPECT_EQ(list[1], out);

  SessionContent content;
  EXPECT_EQ(nullptr, ContentCryptos(nullptr));
  EXPECT_EQ(nullptr, ContentCryptos(&content));
  content.description = std::make_unique<VideoMediaDescription>();
  content.description->cryptos = list;
  ASSERT_NE(nullptr, ContentCryptos(&content));
  EXPECT_EQ(list, *ContentCryptos(&content));
}

// Offers built from the suite lists, answered with one of their entries,
// then negotiated by both sides' SDES negotiators: each side sends with the
// key the other receives with.
TEST(SdesCryptoSuitesTest, OfferAnswerTable) {
  struct Case {
    const char* name;
    bool gcm;
    bool sha1_32;
    // Index of the offered entry the answer picks; -1 answers without
    // crypto; -2 answers with a tag that was not offered.
    int pick;
    bool ok;
    int suite;
  } cases[] = {
      {"default", false, false, 0, true, 1},
      {"gcm first", true, false, 0, true, 8},
      {"gcm 128", true, false, 1, true, 7},
      {"short tag", false, true, 0, true, 2},
      {"all, last", true, true, 3, true, 1},
      {"answer without crypto", true, false, -1, true, 0},
      {"answer with unknown tag", false, false, -2, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CryptoOptions options;
    options.gcm_suites = c.gcm;
    options.aes128_sha1_32_suite = c.sha1_32;
    AudioMediaDescription offer;
    ASSERT_TRUE(BuildSdesCryptos(AudioSdesSuiteNames(options), &offer));
    std::vector<CryptoAttribute> answer;
    if (c.pick >= 0) {
      CryptoAttribute a;
      ASSERT_TRUE(BuildSdesCryptos({offer.cryptos[c.pick].crypto_suite},
                                   &offer));  // a fresh key of that suite
      a = offer.cryptos.back();
      offer.cryptos.pop_back();
      a.tag = offer.cryptos[c.pick].tag;
      answer.push_back(a);
    } else if (c.pick == -2) {
      CryptoAttribute a = offer.cryptos[0];
      a.tag = 77;
      answer.push_back(a);
    }
    SrtpFilter offerer;
    SrtpFilter answerer;
    ASSERT_TRUE(offerer.Process(offer.cryptos, SrtpFilter::kOffer, CS_LOCAL));
    ASSERT_TRUE(answerer.Process(offer.cryptos, SrtpFilter::kOffer, CS_REMOTE));
    EXPECT_EQ(c.ok, answerer.Process(answer, SrtpFilter::kAnswer, CS_LOCAL));
    EXPECT_EQ(c.ok, offerer.Process(answer, SrtpFilter::kAnswer, CS_REMOTE));
    if (!c.ok) {
      EXPECT_EQ(SrtpFilter::ST_SENTOFFER, offerer.state());
      continue;
    }
    if (c.suite == 0) {
      EXPECT_EQ(SrtpFilter::ST_INIT, offerer.state());
      EXPECT_FALSE(offerer.send_suite().has_value());
      continue;
    }
    EXPECT_EQ(SrtpFilter::ST_ACTIVE, offerer.state());
    EXPECT_EQ(c.suite, *offerer.send_suite());
    EXPECT_EQ(c.suite, *answerer.recv_suite());
    EXPECT_TRUE(offerer.send_key() == answerer.recv_key());
    EXPECT_TRUE(offerer.recv_key() == answerer.send_key());
    EXPECT_FALSE(offerer.send_key() == offerer.recv_key());
  }
}

}  // namespace sdes_crypto_suites_test
}  // namespace vexo
