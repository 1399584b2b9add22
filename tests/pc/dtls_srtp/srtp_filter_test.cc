#include "pc/dtls_srtp/srtp_filter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <mutex>

#include "base/rtc/base64.h"
#include "tests/base/rtc/util_test_log_sink.h"

namespace vexo {
namespace srtp_filter_test {

// Key texts: Base64 of 30 octets (AES-CM) and of 44 octets (AES-256-GCM).
std::string KeyText(size_t octets, char fill) {
  std::string raw(octets, fill);
  return "inline:" + rtc::Base64::Encode(raw);
}

CryptoAttribute Cm80(int tag, char fill) {
  return CryptoAttribute(tag, "AES_CM_128_HMAC_SHA1_80", KeyText(30, fill), "");
}

CryptoAttribute Gcm256(int tag, char fill) {
  return CryptoAttribute(tag, "AEAD_AES_256_GCM", KeyText(44, fill), "");
}

TEST(SrtpFilterTest, LocalOfferRemoteAnswerFillsBothSides) {
  SrtpFilter f;
  EXPECT_FALSE(f.IsActive());
  ASSERT_TRUE(f.ApplyCryptos({Cm80(1, 'a'), Gcm256(2, 'b')}, SrtpFilter::kOffer,
                             CS_LOCAL));
  EXPECT_EQ(SrtpFilter::ST_SENTOFFER, f.state());
  ASSERT_TRUE(f.ApplyCryptos({Gcm256(2, 'r')}, SrtpFilter::kAnswer, CS_REMOTE));
  EXPECT_EQ(SrtpFilter::ST_ACTIVE, f.state());
  EXPECT_TRUE(f.IsActive());
  EXPECT_TRUE(f.offered_cryptos().empty());
  EXPECT_EQ(8, *f.send_suite());
  EXPECT_EQ(8, *f.recv_suite());
  // We send with our offered key and receive with the answerer's.
  ASSERT_EQ(44u, f.send_key().size());
  EXPECT_EQ('b', f.send_key().data()[0]);
  EXPECT_EQ('r', f.recv_key().data()[0]);
  EXPECT_EQ(2, f.applied_send_crypto().tag);

  // An updated offer keeps the filter active.
  ASSERT_TRUE(f.ApplyCryptos({Cm80(1, 'c')}, SrtpFilter::kOffer, CS_REMOTE));
  EXPECT_EQ(SrtpFilter::ST_RECEIVEDUPDATEDOFFER, f.state());
  EXPECT_TRUE(f.IsActive());
  ASSERT_TRUE(f.ApplyCryptos({Cm80(1, 'l')}, SrtpFilter::kAnswer, CS_LOCAL));
  EXPECT_EQ(1, *f.send_suite());
  EXPECT_EQ(30u, f.send_key().size());
  EXPECT_EQ('l', f.send_key().data()[0]);
  EXPECT_EQ('c', f.recv_key().data()[0]);
}

TEST(SrtpFilterTest, StateTable) {
  struct Step {
    std::vector<CryptoAttribute> cryptos;
    int32_t type;
    ContentSource source;
    bool ok;
    int32_t state;
  };
  struct Sequence {
    const char* name;
    std::vector<Step> steps;
  } sequences[] = {
      {"remote provisional without crypto, then final",
       {{{Cm80(1, 'a')}, 0, CS_LOCAL, true, 1},
        {{}, 1, CS_REMOTE, true, 4},
        {{Cm80(1, 'b')}, 1, CS_REMOTE, true, 9},
        {{Cm80(1, 'b')}, 2, CS_REMOTE, true, 5}}},
      {"final answer without crypto resets",
       {{{Cm80(1, 'a')}, 0, CS_REMOTE, true, 2}, {{}, 2, CS_LOCAL, true, 0}}},
      {"answer from the wrong side",
       {{{Cm80(1, 'a')}, 0, CS_LOCAL, true, 1},
        {{Cm80(1, 'b')}, 2, CS_LOCAL, false, 1},
        {{Cm80(1, 'b')}, 0, CS_REMOTE, false, 1}}},
      {"answer tag or suite not offered",
       {{{Cm80(1, 'a')}, 0, CS_LOCAL, true, 1},
        {{Cm80(2, 'b')}, 2, CS_REMOTE, false, 1},
        {{Gcm256(1, 'b')}, 2, CS_REMOTE, false, 1},
        {{Cm80(1, 'b'), Cm80(1, 'c')}, 2, CS_REMOTE, false, 1}}},
      {"local provisional with crypto",
       {{{Cm80(1, 'a')}, 0, CS_REMOTE, true, 2},
        {{Cm80(1, 'b')}, 1, CS_LOCAL, true, 8},
        {{Cm80(1, 'b')}, 2, CS_LOCAL, true, 5}}},
      {"unknown description type", {{{Cm80(1, 'a')}, 3, CS_LOCAL, false, 0}}},
  };
  for (const Sequence& seq : sequences) {
    SCOPED_TRACE(seq.name);
    SrtpFilter f;
    for (const Step& s : seq.steps) {
      EXPECT_EQ(s.ok, f.ApplyCryptos(s.cryptos, s.type, s.source));
      EXPECT_EQ(s.state, f.state());
      EXPECT_EQ(s.state > 4, f.IsActive());
    }
  }
}

TEST(SrtpFilterTest, BadKeysFailWithoutChangingState) {
  rtc::test::CapturingLogSink sink;
  struct Case {
    CryptoAttribute answer;
  } cases[] = {
      {CryptoAttribute(1, "AES_CM_128_HMAC_SHA1_80", KeyText(29, 'x'), "")},
      {CryptoAttribute(1, "AES_CM_128_HMAC_SHA1_80", "inline:!!!!", "")},
      {CryptoAttribute(1, "AES_CM_128_HMAC_SHA1_80", KeyText(30, 'x').substr(7),
                       "")},
  };
  for (const Case& c : cases) {
    SrtpFilter f;
    ASSERT_TRUE(f.ApplyCryptos({Cm80(1, 'a')}, 0, CS_LOCAL));
    EXPECT_FALSE(f.ApplyCryptos({c.answer}, 2, CS_REMOTE));
    EXPECT_EQ(SrtpFilter::ST_SENTOFFER, f.state());
    EXPECT_EQ(0u, f.recv_key().size());
  }
  SrtpFilter unknown;
  CryptoAttribute odd(1, "F8_128_HMAC_SHA1_80", KeyText(30, 'x'), "");
  ASSERT_TRUE(unknown.ApplyCryptos({odd}, 0, CS_LOCAL));
  EXPECT_FALSE(unknown.ApplyCryptos({odd}, 2, CS_REMOTE));
  // No key text ever reaches the log.
  for (const std::string& line : sink.lines()) {
    EXPECT_EQ(std::string::npos, line.find(KeyText(30, 'x').substr(7)));
    EXPECT_EQ(std::string::npos, line.find("inline:"));
  }
}

TEST(SrtpFilterTest, SameParametersAgainAreANoOp) {
  rtc::test::CapturingLogSink sink;
  SrtpFilter f;
  ASSERT_TRUE(f.ApplyCryptos({Cm80(1, 'a')}, 0, CS_LOCAL));
  ASSERT_TRUE(f.ApplyCryptos({Cm80(1, 'b')}, 2, CS_REMOTE));
  ASSERT_TRUE(f.ApplyCryptos({Cm80(1, 'a')}, 0, CS_LOCAL));
  ASSERT_TRUE(f.ApplyCryptos({Cm80(1, 'b')}, 2, CS_REMOTE));
  EXPECT_TRUE(
      sink.Contains("Applying the same SRTP send parameters again. No-op."));
  EXPECT_TRUE(
      sink.Contains("Applying the same SRTP recv parameters again. No-op."));
  EXPECT_EQ(SrtpFilter::ST_ACTIVE, f.state());
}

TEST(SrtpFilterTest, KeyParamsParsing) {
  const std::string key30 = rtc::Base64::Encode(std::string(30, '\x07'));
  struct Case {
    std::string text;
    size_t len;
    bool ok;
  } cases[] = {
      {"inline:" + key30, 30, true},
      {"inline:" + key30, 29, false},
      {"inline:" + key30, 31, false},
      {"inline:" + key30 + "|2^20", 30, false},
      {"inline:" + key30 + "|1:4", 30, false},
      {"INLINE:" + key30, 30, false},
      {key30, 30, false},
      {"inline:", 0, false},
      {"inline", 0, false},
      {"inline:" + key30.substr(0, key30.size() - 1), 30, false},
      {"inline:" + rtc::Base64::Encode(std::string(44, 'a')), 44, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    uint8_t out[64];
    std::memset(out, 0xee, sizeof(out));
    EXPECT_EQ(c.ok, ParseKeyParams(c.text, out, c.len));
    if (c.ok)
      EXPECT_NE(0xee, out[c.len - 1]);
    else
      EXPECT_EQ(0xee, out[0]);  // untouched on failure
  }
}

TEST(SrtpFilterTest, ProcessRefusesUnknownTypesAndAppliesProvisionalKeys) {
  SrtpFilter f;
  EXPECT_FALSE(f.Process({Cm80(1, 'a')}, 3, CS_LOCAL));
  ASSERT_TRUE(f.SetOffer({Cm80(1, 'a'), Gcm256(2, 'b')}, CS_REMOTE));
  ASSERT_TRUE(f.SetProvisionalAnswer({Gcm256(2, 'p')}, CS_LOCAL));
  EXPECT_EQ(SrtpFilter::ST_SENTPRANSWER, f.state());
  // A provisional answer keys both directions and keeps the offer.
  EXPECT_EQ(8, *f.send_suite());
  EXPECT_EQ('p', f.send_key().data()[0]);
  EXPECT_EQ('b', f.recv_key().data()[0]);
  EXPECT_EQ(2u, f.offered_cryptos().size());
  ASSERT_TRUE(f.SetAnswer({Cm80(1, 'f')}, CS_LOCAL));
  EXPECT_EQ(SrtpFilter::ST_ACTIVE, f.state());
  EXPECT_EQ(1, *f.send_suite());
  EXPECT_EQ(30u, f.send_key().size());
  EXPECT_EQ('a', f.recv_key().data()[0]);
  EXPECT_TRUE(f.offered_cryptos().empty());
}

// Records what released key storage held at the moment of release.
std::mutex g_released_mutex;
std::vector<std::vector<uint8_t>> g_released;

void RecordRelease(const uint8_t* storage, size_t capacity) {
  std::lock_guard<std::mutex> lock(g_released_mutex);
  g_released.emplace_back(storage, storage + capacity);
}

TEST(SrtpFilterTest, KeysAreWipedBeforeRelease) {
  g_released.clear();
  WipedKeyBuffer::SetReleaseHookForTesting(&RecordRelease);
  { SrtpFilter fresh; }
  EXPECT_TRUE(g_released.empty());
  const WipedKeyBuffer* send_key = nullptr;
  {
    SrtpFilter f;
    ASSERT_TRUE(f.ApplyCryptos({Gcm256(1, 'k')}, 0, CS_LOCAL));
    ASSERT_TRUE(f.ApplyCryptos({Gcm256(1, 'm')}, 2, CS_REMOTE));
    send_key = &f.send_key();
    EXPECT_EQ(44u, send_key->capacity());
    g_released.clear();
    // Reset wipes but keeps the storage.
    ASSERT_TRUE(f.Reset());
    EXPECT_TRUE(g_released.empty());
    EXPECT_EQ(0u, f.send_key().size());
    EXPECT_EQ(44u, f.send_key().capacity());
    for (size_t i = 0; i < f.send_key().capacity(); ++i)
      ASSERT_EQ(0, f.send_key().data()[i]);
    ASSERT_TRUE(f.ApplyCryptos({Gcm256(1, 'k')}, 0, CS_LOCAL));
    ASSERT_TRUE(f.ApplyCryptos({Gcm256(1, 'm')}, 2, CS_REMOTE));
    g_released.clear();
  }
  WipedKeyBuffer::SetReleaseHookForTesting(nullptr);
  // Receive key then send key, both all zero when released.
  ASSERT_EQ(2u, g_released.size());
  for (const std::vector<uint8_t>& storage : g_released) {
    EXPECT_EQ(44u, storage.size());
    for (uint8_t octet : storage)
      ASSERT_EQ(0, octet);
  }
}

}  // namespace srtp_filter_test
}  // namespace vexo
