#include "pc/sdp/transport_description_factory.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/rtc/rtc_certificate.h"
#include "base/rtc/ssl_fingerprint.h"
#include "base/rtc/ssl_identity.h"
#include "tests/base/rtc/util_test_log_sink.h"

namespace vexo {
namespace transport_description_factory_test {

const char kTdfNoCertificate[] =
    "Cannot create identity digest with no certificate";
const char kTdfNullOffer[] =
    "Failed to create TransportDescription answer because offer is NULL";
const char kTdfIncompatible[] =
    "Failed to create TransportDescription answer because of incompatible "
    "security settings";

rtc::scoped_refptr<rtc::RTCCertificate> TdfTestCertificate() {
  static rtc::scoped_refptr<rtc::RTCCertificate> certificate =
      rtc::RTCCertificate::Create(
          rtc::SSLIdentity::Create("tdf_test", rtc::KT_ECDSA));
  return certificate;
}

rtc::SSLFingerprint TdfOtherFingerprint() {
  uint8_t digest[32] = {9, 9, 9};
  return rtc::SSLFingerprint("sha-256", digest, sizeof(digest));
}

// Where the credentials of a created description came from.
enum class Creds { kPool, kCurrent, kRandom };

struct OfferCase {
  const char* name;
  SecurePolicy policy;
  bool certificate;
  bool current;
  bool restart;
  bool renomination;
  bool pool;
  // Expected:
  bool ok;
  Creds creds;
  bool fingerprint;
  ConnectionRole role;
};

TEST(TransportDescriptionFactoryTest, OfferTable) {
  const OfferCase cases[] = {
      {"plain new", SEC_DISABLED, false, false, false, false, false, true,
       Creds::kRandom, false, CONNECTIONROLE_NONE},
      {"plain new, certificate unused", SEC_DISABLED, true, false, false, false,
       false, true, Creds::kRandom, false, CONNECTIONROLE_NONE},
      {"plain new from pool", SEC_DISABLED, false, false, false, true, true,
       true, Creds::kPool, false, CONNECTIONROLE_NONE},
      {"plain renegotiation keeps credentials", SEC_DISABLED, false, true,
       false, false, true, true, Creds::kCurrent, false, CONNECTIONROLE_NONE},
      {"plain restart takes pool", SEC_DISABLED, false, true, true, false, true,
       true, Creds::kPool, false, CONNECTIONROLE_NONE},
      {"plain restart random", SEC_DISABLED, false, true, true, false, false,
       true, Creds::kRandom, false, CONNECTIONROLE_NONE},
      {"enabled new", SEC_ENABLED, true, false, false, false, false, true,
       Creds::kRandom, true, CONNECTIONROLE_ACTPASS},
      {"required new from pool", SEC_REQUIRED, true, false, false, true, true,
       true, Creds::kPool, true, CONNECTIONROLE_ACTPASS},
      {"enabled renegotiation", SEC_ENABLED, true, true, false, true, false,
       true, Creds::kCurrent, true, CONNECTIONROLE_ACTPASS},
      {"enabled restart", SEC_ENABLED, true, true, true, false, false, true,
       Creds::kRandom, true, CONNECTIONROLE_ACTPASS},
      {"enabled without certificate", SEC_ENABLED, false, false, false, false,
       false, false, Creds::kRandom, false, CONNECTIONROLE_NONE},
      {"required without certificate", SEC_REQUIRED, false, true, false, false,
       false, false, Creds::kRandom, false, CONNECTIONROLE_NONE},
  };
  for (const OfferCase& c : cases) {
    SCOPED_TRACE(c.name);
    TransportDescriptionFactory factory;
    factory.set_secure(c.policy);
    if (c.certificate)
      factory.set_certificate(TdfTestCertificate());
    std::vector<IceParameters> pool;
    if (c.pool)
      pool = {IceParameters("pool-ufrag-one!!", "pool-password-one-012345"),
              IceParameters("pool-ufrag-two!!", "pool-password-two-012345")};
    PooledIceCredentials source(pool);
    // The current description has a role and fingerprint the offer must not
    // inherit.
    const rtc::SSLFingerprint old_fp = TdfOtherFingerprint();
    TransportDescription current({"old"}, "current-ufrag", "current-pwd",
                                 ICEMODE_FULL, CONNECTIONROLE_ACTIVE, &old_fp);
    TransportOptions options;
    options.ice_restart = c.restart;
    options.enable_ice_renomination = c.renomination;

    rtc::test::CapturingLogSink log(rtc::LS_INFO);
    std::unique_ptr<TransportDescription> offer =
        factory.CreateOffer(options, c.current ? &current : nullptr, &source);
    ASSERT_EQ(c.ok, offer != nullptr);
    if (!c.ok) {
      EXPECT_EQ(1, log.Count(kTdfNoCertificate));
      continue;
    }
    EXPECT_FALSE(log.Contains(kTdfNoCertificate));
    switch (c.creds) {
      case Creds::kPool:
        // The last pooled entry goes first.
        EXPECT_EQ("pool-ufrag-two!!", offer->ice_ufrag);
        EXPECT_EQ("pool-password-two-012345", offer->ice_pwd);
        break;
      case Creds::kCurrent:
        EXPECT_EQ("current-ufrag", offer->ice_ufrag);
        EXPECT_EQ("current-pwd", offer->ice_pwd);
        break;
      case Creds::kRandom:
        EXPECT_EQ(kIceUfragLength, offer->ice_ufrag.size());
        EXPECT_EQ(kIcePwdLength, offer->ice_pwd.size());
        EXPECT_NE("current-ufrag", offer->ice_ufrag);
        break;
    }
    std::vector<std::string> expected_options = {"trickle"};
    if (c.renomination)
      expected_options.push_back("renomination");
    EXPECT_EQ(expected_options, offer->transport_options);
    EXPECT_EQ(ICEMODE_FULL, offer->ice_mode);
    EXPECT_EQ(c.role, offer->connection_role);
    ASSERT_EQ(c.fingerprint, offer->identity_fingerprint != nullptr);
    if (c.fingerprint) {
      std::unique_ptr<rtc::SSLFingerprint> expected =
          rtc::SSLFingerprint::CreateFromCertificate(*TdfTestCertificate());
      ASSERT_TRUE(expected);
      EXPECT_EQ(*expected, *offer->identity_fingerprint);
    }
  }
}

struct AnswerCase {
  const char* name;
  bool offer_fingerprint;
  ConnectionRole offer_role;
  SecurePolicy policy;
  bool certificate;
  bool require_attributes;
  bool prefer_passive;
  // Expected:
  bool ok;
  const char* log_line;  // Null: no failure line.
  bool fingerprint;
  ConnectionRole role;
};

TEST(TransportDescriptionFactoryTest, AnswerTable) {
  const AnswerCase cases[] = {
      // DTLS offers.
      {"dtls offer, enabled", true, CONNECTIONROLE_ACTPASS, SEC_ENABLED, true,
       true, false, true, nullptr, true, CONNECTIONROLE_ACTIVE},
      {"dtls offer, enabled, prefer passive", true, CONNECTIONROLE_ACTPASS,
       SEC_ENABLED, true, true, true, true, nullptr, true,
       CONNECTIONROLE_PASSIVE},
      {"dtls offer, required", true, CONNECTIONROLE_ACTPASS, SEC_REQUIRED, true,
       false, false, true, nullptr, true, CONNECTIONROLE_ACTIVE},
      // The role follows the options only, whatever the offer's role.
      {"dtls offer active, prefer passive", true, CONNECTIONROLE_ACTIVE,
       SEC_ENABLED, true, false, true, true, nullptr, true,
       CONNECTIONROLE_PASSIVE},
      {"dtls offer passive", true, CONNECTIONROLE_PASSIVE, SEC_ENABLED, true,
       false, false, true, nullptr, true, CONNECTIONROLE_ACTIVE},
      {"dtls offer, disabled", true, CONNECTIONROLE_ACTPASS, SEC_DISABLED, true,
       true, false, true, nullptr, false, CONNECTIONROLE_NONE},
      {"dtls offer, enabled, no certificate", true, CONNECTIONROLE_ACTPASS,
       SEC_ENABLED, false, false, false, false, kTdfNoCertificate, false,
       CONNECTIONROLE_NONE},
      // Plain offers.
      {"plain offer, required, attributes required", false, CONNECTIONROLE_NONE,
       SEC_REQUIRED, true, true, false, false, kTdfIncompatible, false,
       CONNECTIONROLE_NONE},
      {"plain offer, required, attributes optional", false, CONNECTIONROLE_NONE,
       SEC_REQUIRED, true, false, false, true, nullptr, false,
       CONNECTIONROLE_NONE},
      {"plain offer, enabled, attributes required", false, CONNECTIONROLE_NONE,
       SEC_ENABLED, true, true, true, true, nullptr, false,
       CONNECTIONROLE_NONE},
      {"plain offer, disabled", false, CONNECTIONROLE_NONE, SEC_DISABLED, false,
       true, false, true, nullptr, false, CONNECTIONROLE_NONE},
  };
  for (const AnswerCase& c : cases) {
    SCOPED_TRACE(c.name);
    TransportDescriptionFactory factory;
    factory.set_secure(c.policy);
    if (c.certificate)
      factory.set_certificate(TdfTestCertificate());
    const rtc::SSLFingerprint remote_fp = TdfOtherFingerprint();
    TransportDescription offer({"trickle"}, "offer-ufrag", "offer-pwd",
                               ICEMODE_FULL, c.offer_role,
                               c.offer_fingerprint ? &remote_fp : nullptr);
    TransportOptions options;
    options.prefer_passive_role = c.prefer_passive;
    PooledIceCredentials source({});

    rtc::test::CapturingLogSink log(rtc::LS_INFO);
    std::unique_ptr<TransportDescription> answer = factory.CreateAnswer(
        &offer, options, c.require_attributes, nullptr, &source);
    ASSERT_EQ(c.ok, answer != nullptr);
    for (const char* line : {kTdfNoCertificate, kTdfIncompatible}) {
      const bool expected = c.log_line && std::string(c.log_line) == line;
      EXPECT_EQ(expected ? 1 : 0, log.Count(line)) << line;
    }
    if (!c.ok)
      continue;
    // Our own credentials, never the offerer's.
    EXPECT_EQ(kIceUfragLength, answer->ice_ufrag.size());
    EXPECT_EQ(kIcePwdLength, answer->ice_pwd.size());
    EXPECT_EQ(std::vector<std::string>{"trickle"}, answer->transport_options);
    EXPECT_EQ(c.role, answer->connection_role);
    ASSERT_EQ(c.fingerprint, answer->identity_fingerprint != nullptr);
    if (c.fingerprint) {
      std::unique_ptr<rtc::SSLFingerprint> expected =
          rtc::SSLFingerprint::CreateFromCertificate(*TdfTestCertificate());
      ASSERT_TRUE(expected);
      EXPECT_EQ(*expected, *answer->identity_fingerprint);
      EXPECT_NE(remote_fp, *answer->identity_fingerprint);
    }
  }
}

TEST(TransportDescriptionFactoryTest, AnswerWithoutOfferFails) {
  TransportDescriptionFactory factory;
  factory.set_secure(SEC_ENABLED);
  factory.set_certificate(TdfTestCertificate());
  PooledIceCredentials source({IceParameters("pooled-ufrag-000", "pw")});
  rtc::test::CapturingLogSink log(rtc::LS_INFO);
  EXPECT_FALSE(factory.CreateAnswer(nullptr, TransportOptions(), false, nullptr,
                                    &source));
  EXPECT_EQ(1, log.Count(kTdfNullOffer));
  // The failed answer consumed no pooled credentials.
  EXPECT_EQ("pooled-ufrag-000", source.GetIceCredentials().ufrag);
}

// Answer credentials: kept on renegotiation, new on ICE restart (pooled ones
// first), and the renomination option on request.
TEST(TransportDescriptionFactoryTest, AnswerCredentialsAndOptions) {
  struct Case {
    const char* name;
    bool current;
    bool restart;
    bool renomination;
    const char* ufrag;
  } cases[] = {
      {"new transport", false, false, false, "pooled-ufrag-2"},
      {"renegotiation", true, false, true, "current-ufrag"},
      {"restart", true, true, true, "pooled-ufrag-2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TransportDescriptionFactory factory;
    TransportDescription offer("offer-ufrag", "offer-pwd");
    TransportDescription current("current-ufrag", "current-pwd");
    PooledIceCredentials source({IceParameters("pooled-ufrag-1", "pwd-1"),
                                 IceParameters("pooled-ufrag-2", "pwd-2")});
    TransportOptions options;
    options.ice_restart = c.restart;
    options.enable_ice_renomination = c.renomination;
    std::unique_ptr<TransportDescription> answer = factory.CreateAnswer(
        &offer, options, true, c.current ? &current : nullptr, &source);
    ASSERT_TRUE(answer);
    EXPECT_EQ(c.ufrag, answer->ice_ufrag);
    ASSERT_FALSE(answer->transport_options.empty());
    EXPECT_EQ("trickle", answer->transport_options[0]);
    EXPECT_EQ(c.renomination ? 2u : 1u, answer->transport_options.size());
    if (c.renomination) {
      EXPECT_EQ("renomination", answer->transport_options[1]);
    }
  }
}

// Two sections of one offer draw different entries from one source.
TEST(TransportDescriptionFactoryTest, SectionsShareOneCredentialsSource) {
  TransportDescriptionFactory factory;
  PooledIceCredentials source({IceParameters("pooled-ufrag-1", "pwd-1"),
                               IceParameters("pooled-ufrag-2", "pwd-2")});
  auto first = factory.CreateOffer(TransportOptions(), nullptr, &source);
  auto second = factory.CreateOffer(TransportOptions(), nullptr, &source);
  auto third = factory.CreateOffer(TransportOptions(), nullptr, &source);
  ASSERT_TRUE(first && second && third);
  EXPECT_EQ("pooled-ufrag-2", first->ice_ufrag);
  EXPECT_EQ("pwd-2", first->ice_pwd);
  EXPECT_EQ("pooled-ufrag-1", second->ice_ufrag);
  EXPECT_EQ(kIceUfragLength, third->ice_ufrag.size());
}

TEST(TransportDescriptionFactoryTest, SetSecurityInfoReplacesFingerprint) {
  TransportDescriptionFactory factory;
  const rtc::SSLFingerprint old_fp = TdfOtherFingerprint();
  TransportDescription d({}, "uf", "pw", ICEMODE_FULL, CONNECTIONROLE_NONE,
                         &old_fp);
  {
    rtc::test::CapturingLogSink log(rtc::LS_INFO);
    EXPECT_FALSE(factory.SetSecurityInfo(&d, CONNECTIONROLE_PASSIVE));
    EXPECT_EQ(1, log.Count(kTdfNoCertificate));
    ASSERT_TRUE(d.identity_fingerprint);
    EXPECT_EQ(old_fp, *d.identity_fingerprint);
    EXPECT_EQ(CONNECTIONROLE_NONE, d.connection_role);
  }
  factory.set_certificate(TdfTestCertificate());
  EXPECT_TRUE(factory.SetSecurityInfo(&d, CONNECTIONROLE_PASSIVE));
  ASSERT_TRUE(d.identity_fingerprint);
  // ECDSA certificates are signed with SHA-256.
  EXPECT_EQ("sha-256", d.identity_fingerprint->algorithm);
  EXPECT_NE(old_fp, *d.identity_fingerprint);
  EXPECT_EQ(CONNECTIONROLE_PASSIVE, d.connection_role);
}

TEST(TransportDescriptionFactoryTest, Defaults) {
  TransportDescriptionFactory factory;
  EXPECT_EQ(SEC_DISABLED, factory.secure());
  EXPECT_FALSE(factory.certificate());
  factory.set_certificate(TdfTestCertificate());
  EXPECT_EQ(TdfTestCertificate().get(), factory.certificate().get());
}

}  // namespace transport_description_factory_test
}  // namespace vexo
