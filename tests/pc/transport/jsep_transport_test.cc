#include "pc/transport/jsep_transport.h"

#include <gtest/gtest.h>

#include "base/rtc/srtp_crypto_suites.h"
#include "base/rtc/ssl_fingerprint.h"
#include "base/rtc/ssl_identity.h"
#include "tests/pc/transport/jsep_test_util.h"

namespace vexo {
namespace jsep_transport_test {

std::vector<std::string>* g_events = nullptr;

class FakeMediaTransport : public pc::MediaTransport {
 public:
  ~FakeMediaTransport() override {
    if (g_events)
      g_events->push_back("media transport destroyed");
  }
  void SetMediaTransportStateObserver(
      pc::MediaTransportStateObserver* observer) override {
    if (g_events)
      g_events->push_back(observer ? "observer set" : "observer cleared");
    pc::MediaTransport::SetMediaTransportStateObserver(observer);
  }
  void Report(int32_t state) { ReportState(state); }
};

class FakeDtls : public jsep_test::JsepFakeDtls {
 public:
  explicit FakeDtls(int32_t state)
      : JsepFakeDtls(std::make_unique<jsep_test::JsepFakeIce>("0", 1)) {
    Force(false, state);
  }
};

class StateRecorder : public DtlsTransportObserver {
 public:
  explicit StateRecorder(const std::string& name) : name_(name) {}
  void OnStateChange(int32_t state) override {
    if (g_events)
      g_events->push_back(name_ + " state " + std::to_string(state));
  }

 private:
  std::string name_;
};

TEST(JsepTransportDescriptionTest, DefaultsAndIndependentCopies) {
  JsepTransportDescription d;
  EXPECT_TRUE(d.rtcp_mux_enabled);
  EXPECT_TRUE(d.cryptos.empty());
  EXPECT_EQ(-1, d.rtp_abs_sendtime_extension_id);
  EXPECT_FALSE(d.transport_description.identity_fingerprint);

  uint8_t digest[32] = {7};
  TransportDescription td("ufrag", "pwd");
  td.identity_fingerprint =
      std::make_unique<rtc::SSLFingerprint>("sha-256", digest, 32);
  auto source = std::make_unique<JsepTransportDescription>(
      false, std::vector<CryptoAttribute>{CryptoAttribute(1, "s", "k", "")},
      std::vector<int>{3}, 5, td);
  JsepTransportDescription copy(*source);
  JsepTransportDescription assigned;
  assigned = *source;
  const rtc::SSLFingerprint* original_fp =
      source->transport_description.identity_fingerprint.get();
  source.reset();
  for (const JsepTransportDescription* d : {&copy, &assigned}) {
    ASSERT_TRUE(d->transport_description.identity_fingerprint);
    EXPECT_NE(original_fp, d->transport_description.identity_fingerprint.get());
    EXPECT_EQ("sha-256",
              d->transport_description.identity_fingerprint->algorithm);
    EXPECT_EQ(5, d->rtp_abs_sendtime_extension_id);
    EXPECT_FALSE(d->rtcp_mux_enabled);
  }
  const JsepTransportDescription& self = assigned;
  assigned = self;
  EXPECT_EQ("ufrag", assigned.transport_description.ice_ufrag);
  EXPECT_EQ(1u, assigned.cryptos.size());
}

TEST(JsepTransportTest, TakesExactlyOneRtpTransport) {
  struct Case {
    bool plain, sdes, dtls;
    const char* taken;
  } cases[] = {{false, true, false, "sdes"},
               {true, true, false, "plain"},
               {false, false, true, "dtls"},
               {true, true, true, "plain"}};
  for (const Case& c : cases) {
    std::unique_ptr<RtpTransport> plain;
    std::unique_ptr<SrtpTransport> sdes;
    std::unique_ptr<DtlsSrtpTransport> dtls;
    if (c.plain)
      plain = std::make_unique<RtpTransport>(true);
    if (c.sdes)
      sdes = std::make_unique<SrtpTransport>(true);
    if (c.dtls)
      dtls = std::make_unique<DtlsSrtpTransport>(true);
    JsepTransport t("0", nullptr, &plain, &sdes, &dtls,
                    std::make_shared<FakeDtls>(kDtlsNew), nullptr, nullptr);
    const std::string taken = c.taken;
    EXPECT_EQ(taken == "plain", t.unencrypted_rtp_transport() != nullptr);
    EXPECT_EQ(taken == "sdes", t.sdes_transport() != nullptr);
    EXPECT_EQ(taken == "dtls", t.dtls_srtp_transport() != nullptr);
    // What was not taken stays with the caller.
    EXPECT_EQ(c.sdes && taken != "sdes", sdes != nullptr);
    EXPECT_EQ(c.dtls && taken != "dtls", dtls != nullptr);
    EXPECT_TRUE(t.rtp_dtls_transport());
    EXPECT_FALSE(t.rtcp_dtls_transport());
    EXPECT_EQ("0", t.mid());
    EXPECT_EQ(0, t.srtp_filter().state());
  }
}

TEST(JsepTransportTest, TeardownOrderAndStateSignal) {
  std::vector<std::string> events;
  g_events = &events;
  StateRecorder rtp_observer("rtp");
  StateRecorder rtcp_observer("rtcp");
  {
    auto media = std::make_unique<FakeMediaTransport>();
    FakeMediaTransport* media_raw = media.get();
    std::unique_ptr<RtpTransport> plain = std::make_unique<RtpTransport>(true);
    auto rtp_dtls = std::make_shared<FakeDtls>(kDtlsConnected);
    std::weak_ptr<DtlsTransport> weak_rtp = rtp_dtls;
    JsepTransport t("audio", nullptr, &plain, nullptr, nullptr,
                    std::move(rtp_dtls),
                    std::make_shared<FakeDtls>(kDtlsClosed), std::move(media));
    EXPECT_FALSE(weak_rtp.expired());
    t.rtp_dtls_transport()->RegisterObserver(&rtp_observer);
    t.rtcp_dtls_transport()->RegisterObserver(&rtcp_observer);
    // The stored state is visible to receivers of the signal.
    struct Reader : public rtc::SignalReceiver {
      JsepTransport* t;
      std::vector<int32_t> seen;
      void On() { seen.push_back(t->media_transport_state()); }
    } reader;
    reader.t = &t;
    t.media_transport_state_signal.connect(&reader, &Reader::On);
    media_raw->Report(3);
    EXPECT_EQ(std::vector<int32_t>{3}, reader.seen);
    events.push_back("destroying");
  }
  g_events = nullptr;
  // The observer is cleared before the media transport goes; the closed
  // RTCP component does not notify.
  EXPECT_EQ((std::vector<std::string>{
                "observer set", "destroying", "observer cleared",
                "media transport destroyed", "rtp state 3"}),
            events);
}

// The real DTLS transport over a recording ICE transport; without the
// explicit plaintext fallback it refuses an empty remote fingerprint while
// it holds a certificate.
std::shared_ptr<jsep_test::JsepFakeDtls> MakeParamsDtls(
    int component,
    bool plaintext_fallback) {
  auto dtls = std::make_shared<jsep_test::JsepFakeDtls>(
      std::make_unique<jsep_test::JsepFakeIce>("audio", component));
  dtls->SetPlaintextFallbackAllowed(plaintext_fallback);
  return dtls;
}

class JsepTransportParamsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    certificate_ = rtc::RTCCertificate::Create(
        rtc::SSLIdentity::Create("jsep", rtc::KT_ECDSA));
    ASSERT_TRUE(certificate_);
    peer_certificate_ = rtc::RTCCertificate::Create(
        rtc::SSLIdentity::Create("peer", rtc::KT_ECDSA));
  }

  // A DTLS-SRTP transport with separate RTCP when `with_rtcp`.
  std::unique_ptr<JsepTransport> Make(bool with_rtcp,
                                      bool plaintext_fallback = false) {
    std::unique_ptr<DtlsSrtpTransport> dtls_srtp =
        std::make_unique<DtlsSrtpTransport>(!with_rtcp);
    auto rtp = MakeParamsDtls(1, plaintext_fallback);
    rtp->SetLocalCertificate(certificate_);
    std::shared_ptr<jsep_test::JsepFakeDtls> rtcp;
    if (with_rtcp) {
      rtcp = MakeParamsDtls(2, plaintext_fallback);
      rtcp->SetLocalCertificate(certificate_);
    }
    dtls_srtp->SetDtlsTransports(rtp.get(), rtcp.get());
    return std::make_unique<JsepTransport>("audio", certificate_, nullptr,
                                           nullptr, &dtls_srtp, rtp, rtcp,
                                           nullptr);
  }

  JsepTransportDescription Desc(const rtc::RTCCertificate* certificate,
                                ConnectionRole role,
                                bool rtcp_mux = true,
                                const std::string& ufrag = "ufrag",
                                const std::string& pwd = std::string(22, 'p')) {
    std::unique_ptr<rtc::SSLFingerprint> fingerprint;
    if (certificate)
      fingerprint =
          rtc::SSLFingerprint::Create("sha-256", *certificate->identity());
    TransportDescription td({}, ufrag, pwd, ICEMODE_FULL, role,
                            fingerprint.get());
    return JsepTransportDescription(rtcp_mux, {}, {}, -1, td);
  }

  rtc::scoped_refptr<rtc::RTCCertificate> certificate_;
  rtc::scoped_refptr<rtc::RTCCertificate> peer_certificate_;
};

TEST_F(JsepTransportParamsTest, IceCredentialLengths) {
  struct Case {
    size_t ufrag, pwd;
    bool ok;
  } cases[] = {{0, 0, true},   {0, 22, false},   {3, 22, false},
               {4, 22, true},  {256, 256, true}, {257, 22, false},
               {4, 21, false}, {4, 257, false},  {4, 0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.ufrag) + "/" + std::to_string(c.pwd));
    JsepTransportDescription d =
        Desc(certificate_.get(), CONNECTIONROLE_ACTPASS, true,
             std::string(c.ufrag, 'u'), std::string(c.pwd, 'p'));
    auto t = Make(false);
    RTCError local = t->SetLocalTransportParams(d, SdpType::kOffer);
    EXPECT_EQ(c.ok, local.ok());
    EXPECT_EQ(c.ok, t->local_description() != nullptr);
    if (!c.ok) {
      EXPECT_EQ(RTCErrorType::INVALID_PARAMETER, local.type());
      EXPECT_STREQ("Invalid ice-ufrag or ice-pwd length.", local.message());
    }
    // A refused remote description drops the one stored before.
    auto u = Make(false);
    ASSERT_TRUE(u->SetRemoteTransportParams(
                     Desc(nullptr, CONNECTIONROLE_ACTPASS), SdpType::kOffer)
                    .ok());
    EXPECT_EQ(c.ok, u->SetRemoteTransportParams(d, SdpType::kOffer).ok());
    EXPECT_EQ(c.ok, u->remote_description() != nullptr);
  }
}

TEST_F(JsepTransportParamsTest, DtlsRoleNegotiation) {
  struct Case {
    const char* name;
    bool local_offers;  // else the remote side offers
    ConnectionRole offer_role;
    ConnectionRole answer_role;
    int32_t existing_role;  // -1: none yet
    int32_t expected_role;  // -1: the answer fails
    const char* error;
  } cases[] = {
      {"answer passive", true, CONNECTIONROLE_ACTPASS, CONNECTIONROLE_PASSIVE,
       -1, rtc::SSL_CLIENT, ""},
      {"answer active", true, CONNECTIONROLE_ACTPASS, CONNECTIONROLE_ACTIVE, -1,
       rtc::SSL_SERVER, ""},
      {"answer none", true, CONNECTIONROLE_ACTPASS, CONNECTIONROLE_NONE, -1,
       rtc::SSL_SERVER, ""},
      {"answer actpass", true, CONNECTIONROLE_ACTPASS, CONNECTIONROLE_ACTPASS,
       -1, -1,
       "Answerer must use either active or passive value for setup "
       "attribute."},
      {"local offer not actpass", true, CONNECTIONROLE_ACTIVE,
       CONNECTIONROLE_PASSIVE, -1, -1,
       "Offerer must use actpass value for setup attribute."},
      {"we answer active", false, CONNECTIONROLE_ACTPASS, CONNECTIONROLE_ACTIVE,
       -1, rtc::SSL_CLIENT, ""},
      {"we answer passive", false, CONNECTIONROLE_ACTPASS,
       CONNECTIONROLE_PASSIVE, -1, rtc::SSL_SERVER, ""},
      {"we answer actpass", false, CONNECTIONROLE_ACTPASS,
       CONNECTIONROLE_ACTPASS, -1, -1,
       "Answerer must use either active or passive value for setup "
       "attribute."},
      {"offer active, no role yet", false, CONNECTIONROLE_ACTIVE,
       CONNECTIONROLE_PASSIVE, -1, -1,
       "Offerer must use actpass value or current negotiated role for setup "
       "attribute."},
      {"offer active while we are client", false, CONNECTIONROLE_ACTIVE,
       CONNECTIONROLE_PASSIVE, rtc::SSL_CLIENT, -1,
       "Offerer must use actpass value or current negotiated role for setup "
       "attribute."},
      {"offer active while we are server", false, CONNECTIONROLE_ACTIVE,
       CONNECTIONROLE_PASSIVE, rtc::SSL_SERVER, rtc::SSL_SERVER, ""},
      {"offer passive while we are client", false, CONNECTIONROLE_PASSIVE,
       CONNECTIONROLE_ACTIVE, rtc::SSL_CLIENT, rtc::SSL_CLIENT, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto t = Make(false);
    if (c.existing_role >= 0) {
      ASSERT_TRUE(t->rtp_internal_dtls()->SetDtlsRole(c.existing_role));
    }
    RTCError error;
    if (c.local_offers) {
      ASSERT_TRUE(t->SetLocalTransportParams(
                       Desc(certificate_.get(), c.offer_role), SdpType::kOffer)
                      .ok());
      error = t->SetRemoteTransportParams(
          Desc(peer_certificate_.get(), c.answer_role), SdpType::kAnswer);
      EXPECT_EQ(error.ok(), t->remote_description() != nullptr);
    } else {
      ASSERT_TRUE(
          t->SetRemoteTransportParams(
               Desc(peer_certificate_.get(), c.offer_role), SdpType::kOffer)
              .ok());
      error = t->SetLocalTransportParams(
          Desc(certificate_.get(), c.answer_role), SdpType::kAnswer);
      EXPECT_EQ(error.ok(), t->local_description() != nullptr);
    }
    if (c.expected_role < 0) {
      EXPECT_EQ(RTCErrorType::INVALID_PARAMETER, error.type());
      EXPECT_STREQ(c.error, error.message());
      continue;
    }
    ASSERT_TRUE(error.ok()) << error.message();
    EXPECT_EQ(c.expected_role, t->GetDtlsRole());
    // The peer's fingerprint reached the DTLS transport.
    auto expected =
        rtc::SSLFingerprint::Create("sha-256", *peer_certificate_->identity());
    auto* dtls = static_cast<DtlsTransport*>(t->rtp_internal_dtls());
    EXPECT_EQ("sha-256", dtls->remote_fingerprint_algorithm());
    EXPECT_EQ(std::vector<uint8_t>(
                  expected->digest.cdata(),
                  expected->digest.cdata() + expected->digest.size()),
              dtls->remote_fingerprint());
  }
}

TEST_F(JsepTransportParamsTest, LocalFingerprintMustMatchCertificate) {
  auto t = Make(false);
  RTCError error = t->SetLocalTransportParams(
      Desc(peer_certificate_.get(), CONNECTIONROLE_ACTPASS), SdpType::kOffer);
  EXPECT_EQ(RTCErrorType::INVALID_PARAMETER, error.type());
  EXPECT_EQ(0u, std::string(error.message())
                    .find("Local fingerprint does not match identity. "
                          "Expected: "));
  EXPECT_FALSE(t->local_description());
  // Without a certificate any fingerprint is refused.
  JsepTransport none("v", nullptr, nullptr, nullptr, nullptr,
                     MakeParamsDtls(1, false), nullptr, nullptr);
  error = none.SetLocalTransportParams(
      Desc(certificate_.get(), CONNECTIONROLE_ACTPASS), SdpType::kOffer);
  EXPECT_STREQ("Fingerprint provided but no identity available.",
               error.message());
  // Without a fingerprint the certificate is dropped.
  ASSERT_TRUE(t->SetLocalTransportParams(Desc(nullptr, CONNECTIONROLE_ACTPASS),
                                         SdpType::kOffer)
                  .ok());
  EXPECT_FALSE(t->local_certificate());
}

TEST_F(JsepTransportParamsTest, AnswerWithoutLocalDescriptionFails) {
  auto t = Make(false);
  // Negotiate once so that RTCP mux is settled, then lose the local
  // description to a fingerprint that does not match.
  ASSERT_TRUE(
      t->SetLocalTransportParams(
           Desc(certificate_.get(), CONNECTIONROLE_ACTPASS), SdpType::kOffer)
          .ok());
  ASSERT_TRUE(t->SetRemoteTransportParams(
                   Desc(peer_certificate_.get(), CONNECTIONROLE_ACTIVE),
                   SdpType::kAnswer)
                  .ok());
  EXPECT_FALSE(t->SetLocalTransportParams(
                    Desc(peer_certificate_.get(), CONNECTIONROLE_ACTPASS),
                    SdpType::kOffer)
                   .ok());
  ASSERT_FALSE(t->local_description());
  RTCError error = t->SetRemoteTransportParams(
      Desc(peer_certificate_.get(), CONNECTIONROLE_ACTIVE), SdpType::kAnswer);
  EXPECT_EQ(RTCErrorType::INVALID_STATE, error.type());
  EXPECT_STREQ(
      "Applying an answer transport description without applying any offer.",
      error.message());
  EXPECT_FALSE(t->remote_description());
}

TEST_F(JsepTransportParamsTest, PeerWithoutDtlsIsRefusedUnlessFallbackAllowed) {
  for (bool fallback : {false, true}) {
    SCOPED_TRACE(fallback);
    auto t = Make(false, fallback);
    ASSERT_TRUE(
        t->SetLocalTransportParams(
             Desc(certificate_.get(), CONNECTIONROLE_ACTPASS), SdpType::kOffer)
            .ok());
    RTCError error = t->SetRemoteTransportParams(
        Desc(nullptr, CONNECTIONROLE_ACTIVE), SdpType::kAnswer);
    EXPECT_EQ(fallback, error.ok());
    EXPECT_EQ(fallback, t->remote_description() != nullptr);
    if (!fallback) {
      EXPECT_STREQ("Failed to apply remote fingerprint.", error.message());
      EXPECT_FALSE(static_cast<DtlsTransport*>(t->rtp_internal_dtls())
                       ->remote_fingerprint_set());
    }
  }
  // Answering a DTLS-less offer with a fingerprint is refused outright.
  auto t = Make(false, true);
  ASSERT_TRUE(t->SetRemoteTransportParams(Desc(nullptr, CONNECTIONROLE_ACTPASS),
                                          SdpType::kOffer)
                  .ok());
  EXPECT_STREQ(
      "Local fingerprint supplied when caller didn't offer DTLS.",
      t->SetLocalTransportParams(
           Desc(certificate_.get(), CONNECTIONROLE_ACTIVE), SdpType::kAnswer)
          .message());
}

TEST_F(JsepTransportParamsTest, RtcpMuxAnswerReleasesRtcpComponentOnce) {
  struct Counter : public rtc::SignalReceiver {
    int count = 0;
    void On() { ++count; }
  };
  auto t = Make(true);
  Counter counter;
  t->rtcp_mux_active_signal.connect(&counter, &Counter::On);
  ASSERT_TRUE(
      t->SetLocalTransportParams(
           Desc(certificate_.get(), CONNECTIONROLE_ACTPASS), SdpType::kOffer)
          .ok());
  ASSERT_TRUE(t->SetRemoteTransportParams(
                   Desc(peer_certificate_.get(), CONNECTIONROLE_PASSIVE),
                   SdpType::kPrAnswer)
                  .ok());
  EXPECT_EQ(0, counter.count);
  EXPECT_TRUE(t->rtcp_dtls_transport());
  EXPECT_EQ(RtcpMuxFilter::ST_RECEIVEDPRANSWER, t->rtcp_mux_filter().state());
  ASSERT_TRUE(t->SetRemoteTransportParams(
                   Desc(peer_certificate_.get(), CONNECTIONROLE_PASSIVE),
                   SdpType::kAnswer)
                  .ok());
  EXPECT_EQ(1, counter.count);
  EXPECT_FALSE(t->rtcp_dtls_transport());
  EXPECT_EQ(nullptr, t->dtls_srtp_transport()->rtcp_dtls_transport());
  EXPECT_TRUE(t->rtcp_mux_filter().IsFullyActive());

  // An answer without mux to a mux offer keeps the RTCP component.
  auto u = Make(true);
  ASSERT_TRUE(
      u->SetLocalTransportParams(
           Desc(certificate_.get(), CONNECTIONROLE_ACTPASS), SdpType::kOffer)
          .ok());
  ASSERT_TRUE(u->SetRemoteTransportParams(
                   Desc(peer_certificate_.get(), CONNECTIONROLE_PASSIVE, false),
                   SdpType::kAnswer)
                  .ok());
  EXPECT_TRUE(u->rtcp_dtls_transport());
  EXPECT_FALSE(u->rtcp_mux_filter().IsActive());
}

TEST_F(JsepTransportParamsTest, RemoteCandidatesNeedBothDescriptions) {
  auto t = Make(false);
  Candidate rtcp_candidate;
  rtcp_candidate.set_component(2);
  RTCError error = t->AddRemoteCandidates({rtcp_candidate});
  EXPECT_EQ(RTCErrorType::INVALID_STATE, error.type());
  EXPECT_STREQ(
      "audio is not ready to use the remote candidate because the local or "
      "remote description is not set.",
      error.message());
  ASSERT_TRUE(
      t->SetLocalTransportParams(
           Desc(certificate_.get(), CONNECTIONROLE_ACTPASS), SdpType::kOffer)
          .ok());
  ASSERT_TRUE(t->SetRemoteTransportParams(
                   Desc(peer_certificate_.get(), CONNECTIONROLE_ACTIVE),
                   SdpType::kAnswer)
                  .ok());
  error = t->AddRemoteCandidates({rtcp_candidate});
  EXPECT_EQ(RTCErrorType::INVALID_PARAMETER, error.type());
  const std::string text = error.message();
  EXPECT_EQ(0u, text.find("Candidate has an unknown component: Cand["));
  EXPECT_NE(std::string::npos, text.find(" for mid audio"));
}

TEST_F(JsepTransportParamsTest, IceRestartFlagClearedByNewCredentials) {
  auto t = Make(false);
  ASSERT_TRUE(
      t->SetLocalTransportParams(
           Desc(certificate_.get(), CONNECTIONROLE_ACTPASS), SdpType::kOffer)
          .ok());
  t->MarkIceRestartNeeded();
  EXPECT_TRUE(t->IsIceRestartNeeded());
  // Same credentials: still needed.
  ASSERT_TRUE(
      t->SetLocalTransportParams(
           Desc(certificate_.get(), CONNECTIONROLE_ACTPASS), SdpType::kOffer)
          .ok());
  EXPECT_TRUE(t->IsIceRestartNeeded());
  ASSERT_TRUE(t->SetLocalTransportParams(
                   Desc(certificate_.get(), CONNECTIONROLE_ACTPASS, true,
                        "ufrag", std::string(22, 'q')),
                   SdpType::kOffer)
                  .ok());
  EXPECT_FALSE(t->IsIceRestartNeeded());
  EXPECT_EQ("ufrag", static_cast<jsep_test::JsepFakeIce*>(
                         t->rtp_internal_dtls()->ice_transport())
                         ->local_ufrag);
}

TEST_F(JsepTransportParamsTest, RemoteIceCredentialsReachIceTransports) {
  auto t = Make(true);
  ASSERT_TRUE(t->SetRemoteTransportParams(
                   Desc(peer_certificate_.get(), CONNECTIONROLE_ACTPASS, false,
                        "peer", std::string(24, 'w')),
                   SdpType::kOffer)
                  .ok());
  for (DtlsTransportInternal* dtls :
       {t->rtp_internal_dtls(), t->rtcp_internal_dtls()}) {
    ASSERT_TRUE(dtls);
    auto* ice = static_cast<jsep_test::JsepFakeIce*>(dtls->ice_transport());
    EXPECT_EQ("peer", ice->remote_ufrag);
    EXPECT_EQ(std::string(24, 'w'), ice->remote_pwd);
    EXPECT_EQ(ICEMODE_FULL, ice->remote_mode);
  }
}

// A description without ICE credentials (the transport is an existing
// connection's, whose lines the description leaves out) leaves the ICE
// transport's credentials and remote mode as they were: applying empty
// ones would restart that connection's ICE.
TEST_F(JsepTransportParamsTest, DescriptionWithoutIceCredentialsKeepsThem) {
  auto t = Make(false);
  ASSERT_TRUE(t->SetLocalTransportParams(
                   Desc(certificate_.get(), CONNECTIONROLE_ACTPASS, true,
                        "mine", std::string(22, 'm')),
                   SdpType::kOffer)
                  .ok());
  JsepTransportDescription answer =
      Desc(peer_certificate_.get(), CONNECTIONROLE_ACTIVE, true, "peer",
           std::string(24, 'w'));
  ASSERT_TRUE(t->SetRemoteTransportParams(answer, SdpType::kAnswer).ok());
  auto* ice = static_cast<jsep_test::JsepFakeIce*>(
      t->rtp_internal_dtls()->ice_transport());
  ASSERT_TRUE(
      t->SetLocalTransportParams(
           Desc(certificate_.get(), CONNECTIONROLE_ACTPASS, true, "", ""),
           SdpType::kOffer)
          .ok());
  answer.transport_description.ice_ufrag.clear();
  answer.transport_description.ice_pwd.clear();
  answer.transport_description.ice_mode = ICEMODE_LITE;
  ASSERT_TRUE(t->SetRemoteTransportParams(answer, SdpType::kAnswer).ok());
  EXPECT_EQ("mine", ice->local_ufrag);
  EXPECT_EQ("peer", ice->remote_ufrag);
  EXPECT_EQ(std::string(24, 'w'), ice->remote_pwd);
  EXPECT_EQ(ICEMODE_FULL, ice->remote_mode);
}

TEST_F(JsepTransportParamsTest, SdesAnswerWithoutMatchingCryptoFails) {
  std::unique_ptr<SrtpTransport> sdes = std::make_unique<SrtpTransport>(true);
  JsepTransport t("video", nullptr, nullptr, &sdes, nullptr,
                  MakeParamsDtls(1, false), nullptr, nullptr);
  JsepTransportDescription offer = Desc(nullptr, CONNECTIONROLE_NONE);
  offer.cryptos = {
      CryptoAttribute(1, "AES_CM_128_HMAC_SHA1_80",
                      "inline:YUJDZGVmZ2hpSktMbW9QUXJzVHVWd3l6MTIzNDU2", "")};
  ASSERT_TRUE(t.SetLocalTransportParams(offer, SdpType::kOffer).ok());
  EXPECT_EQ(SrtpFilter::ST_SENTOFFER, t.srtp_filter().state());
  JsepTransportDescription answer = Desc(nullptr, CONNECTIONROLE_NONE);
  answer.cryptos = {
      CryptoAttribute(1, "AEAD_AES_256_GCM",
                      "inline:YUJDZGVmZ2hpSktMbW9QUXJzVHVWd3l6MTIzNDU2", "")};
  RTCError error = t.SetRemoteTransportParams(answer, SdpType::kAnswer);
  EXPECT_EQ(RTCErrorType::INVALID_PARAMETER, error.type());
  EXPECT_STREQ("Failed to setup SDES crypto parameters.", error.message());
  EXPECT_FALSE(t.remote_description());
}

}  // namespace jsep_transport_test
}  // namespace vexo
