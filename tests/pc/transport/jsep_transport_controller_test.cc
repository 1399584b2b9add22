#include "pc/transport/jsep_transport_controller.h"

#include <gtest/gtest.h>

#include "base/rtc/base64.h"
#include "base/rtc/ssl_identity.h"
#include "base/rtc/thread.h"
#include "pc/transport/pre_ice_transport_provider.h"
#include "tests/pc/transport/jsep_test_util.h"

namespace vexo {
namespace jsep_transport_controller_test {

using CtlIce = jsep_test::JsepFakeIce;
using CtlDtls = jsep_test::JsepFakeDtls;

struct Change {
  std::string mid;
  bool has_transport;
};

class RecordingObserver : public JsepTransportController::Observer {
 public:
  bool OnTransportChanged(const std::string& mid,
                          RtpTransport* rtp_transport,
                          DtlsTransportInternal* dtls_transport,
                          pc::MediaTransport* media_transport) override {
    (void)dtls_transport;
    (void)media_transport;
    changes.push_back({mid, rtp_transport != nullptr});
    return true;
  }
  void create_receive_stream_n(
      const std::vector<ReceiveStreamInfo>& streams) override {
    for (const ReceiveStreamInfo& info : streams)
      requested_ssrcs.push_back(info.ssrc);
  }
  void on_packet_active_stream_n(uint32_t ssrc) override {
    active_ssrcs.push_back(ssrc);
  }
  std::vector<Change> changes;
  std::vector<uint32_t> requested_ssrcs;
  std::vector<uint32_t> active_ssrcs;
};

class EventRecorder : public rtc::SignalReceiver {
 public:
  void OnIce(int32_t s) { events.push_back("ice " + std::to_string(s)); }
  void OnStandard(int32_t s) {
    events.push_back("standard " + std::to_string(s));
  }
  void OnPc(int32_t s) { events.push_back("pc " + std::to_string(s)); }
  void OnGathering(int32_t s) {
    events.push_back("gathering " + std::to_string(s));
  }
  void OnCandidates(const std::string& name, const std::vector<Candidate>& c) {
    events.push_back("candidates " + name + " " + std::to_string(c.size()));
  }
  void OnSwitched(bool p2p) {
    events.push_back(std::string("switched ") + (p2p ? "p2p" : "sfu"));
  }
  std::vector<std::string> events;
};

struct SectionSpec {
  std::string name;
  bool rejected = false;
  bool rtcp_mux = true;
  bool data = false;
  std::vector<CryptoAttribute> cryptos = {};
};

std::unique_ptr<SessionDescription> MakeDescription(
    const std::vector<SectionSpec>& sections,
    const std::vector<std::string>& bundle,
    const std::string& ufrag = "ufrag",
    const rtc::RTCCertificate* certificate = nullptr,
    ConnectionRole role = CONNECTIONROLE_ACTPASS) {
  auto description = std::make_unique<SessionDescription>();
  std::unique_ptr<rtc::SSLFingerprint> fingerprint;
  if (certificate) {
    fingerprint =
        rtc::SSLFingerprint::Create("sha-256", *certificate->identity());
  }
  for (const SectionSpec& s : sections) {
    std::unique_ptr<MediaDescription> media;
    if (s.data)
      media = std::make_unique<DataMediaDescription>();
    else
      media = std::make_unique<AudioMediaDescription>();
    media->rtcp_mux = s.rtcp_mux;
    media->cryptos = s.cryptos;
    description->AddContent(
        s.name, s.data ? CONTENT_PROTOCOL_SCTP : CONTENT_PROTOCOL_RTP,
        s.rejected, std::move(media));
    description->AddTransport(ContentTransport(
        s.name, TransportDescription({}, ufrag, std::string(22, 'p'),
                                     ICEMODE_FULL, role, fingerprint.get())));
  }
  if (!bundle.empty()) {
    ContentGroup group(GROUP_TYPE_BUNDLE);
    for (const std::string& name : bundle)
      group.AddContentName(name);
    description->AddGroup(group);
  }
  return description;
}

const CryptoAttribute kCrypto(1,
                              "AES_CM_128_HMAC_SHA1_80",
                              "inline:YUJDZGVmZ2hpSktMbW9QUXJzVHVWd3l6MTIzNDU2",
                              "");

class JsepTransportControllerTest : public ::testing::Test {
 protected:
  void SetUp() override { thread_ = rtc::Thread::Current(); }

  void Build(JsepTransportController::Config config =
                 JsepTransportController::Config()) {
    config.transport_observer = &observer_;
    if (!config.dtls_transport_creator) {
      config.dtls_transport_creator =
          [this](std::unique_ptr<IceTransportInternal> ice,
                 const CryptoOptions&) {
            auto dtls = std::make_shared<CtlDtls>(std::move(ice));
            dtls_.push_back(dtls);
            return dtls;
          };
    }
    if (!config.ice_transport_creator) {
      config.ice_transport_creator = [](const std::string& name,
                                        int component) {
        return std::make_unique<CtlIce>(name, component);
      };
    }
    controller_ = std::make_unique<JsepTransportController>(
        thread_, thread_, nullptr, nullptr, config);
    controller_->IceConnectionStateChanged.connect(&events_,
                                                   &EventRecorder::OnIce);
    controller_->StandardIceConnectionStateChanged.connect(
        &events_, &EventRecorder::OnStandard);
    controller_->ConnectionStateChanged.connect(&events_, &EventRecorder::OnPc);
    controller_->IceGatheringStateChanged.connect(&events_,
                                                  &EventRecorder::OnGathering);
    controller_->IceCandidatesGathered.connect(&events_,
                                               &EventRecorder::OnCandidates);
    controller_->RtpTransportSwitched.connect(&events_,
                                              &EventRecorder::OnSwitched);
  }

  std::vector<std::string> TakeEvents() {
    // ProcessMessages(0) stops at the next millisecond tick, so drain until
    // nothing posted is left.
    while (!thread_->empty())
      thread_->ProcessMessages(0);
    std::vector<std::string> out;
    out.swap(events_.events);
    return out;
  }

  // Offer from us, answer from the peer, both with the same sections.
  RTCError Negotiate(const std::vector<SectionSpec>& sections,
                     const std::vector<std::string>& bundle) {
    offer_ = MakeDescription(sections, bundle);
    RTCError error =
        controller_->SetLocalDescription(SdpType::kOffer, offer_.get());
    if (!error.ok())
      return error;
    answer_ = MakeDescription(sections, bundle, "peer");
    return controller_->SetRemoteDescription(SdpType::kAnswer, answer_.get());
  }

  rtc::Thread* thread_ = nullptr;
  RecordingObserver observer_;
  EventRecorder events_;
  std::vector<std::weak_ptr<CtlDtls>> dtls_;
  std::unique_ptr<SessionDescription> offer_;
  std::unique_ptr<SessionDescription> answer_;
  std::unique_ptr<JsepTransportController> controller_;
};

TEST_F(JsepTransportControllerTest, BundleAndSectionErrors) {
  struct Case {
    const char* name;
    int32_t bundle_policy;
    std::vector<SectionSpec> offer_sections;
    std::vector<std::string> offer_bundle;
    std::vector<SectionSpec> answer_sections;
    std::vector<std::string> answer_bundle;
    bool offer_fails;
    const char* error;
  };
  const SectionSpec audio{"audio"};
  const SectionSpec video{"video"};
  SectionSpec video_rejected{"video"};
  video_rejected.rejected = true;
  SectionSpec audio_rejected{"audio"};
  audio_rejected.rejected = true;
  SectionSpec audio_no_mux{"audio"};
  audio_no_mux.rtcp_mux = false;
  const Case cases[] = {
      {"group names a missing mid",
       JsepTransportController::kBundlePolicyBalanced,
       {audio},
       {"audio", "video"},
       {},
       {},
       true,
       "The BUNDLE group contains MID:video matching no m= section."},
      {"max-bundle without group",
       JsepTransportController::kBundlePolicyMaxBundle,
       {audio, video},
       {},
       {},
       {},
       true,
       "max-bundle is used but no bundle group found."},
      {"answer adds a mid",
       JsepTransportController::kBundlePolicyBalanced,
       {audio, video},
       {"audio"},
       {audio, video},
       {"audio", "video"},
       false,
       "The BUNDLE group in answer contains a MID that was not in the "
       "offered group."},
      {"answer to an offer without group",
       JsepTransportController::kBundlePolicyBalanced,
       {audio, video},
       {},
       {audio, video},
       {"audio"},
       false,
       "The BUNDLE group in answer contains a MID that was not in the "
       "offered group."},
      {"required mux missing",
       JsepTransportController::kBundlePolicyBalanced,
       {audio_no_mux},
       {},
       {},
       {},
       true,
       "The m= section:audio is invalid. RTCP-MUX is not enabled when it is "
       "required."},
      {"tag rejected alone",
       JsepTransportController::kBundlePolicyMaxBundle,
       {audio, video},
       {"audio", "video"},
       {audio_rejected, video},
       {"audio", "video"},
       false,
       "The m= section:video should be rejected."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    JsepTransportController::Config config;
    config.bundle_policy = c.bundle_policy;
    Build(config);
    auto offer = MakeDescription(c.offer_sections, c.offer_bundle);
    RTCError error =
        controller_->SetLocalDescription(SdpType::kOffer, offer.get());
    EXPECT_EQ(!c.offer_fails, error.ok()) << error.message();
    std::unique_ptr<SessionDescription> answer;
    if (!c.offer_fails) {
      answer = MakeDescription(c.answer_sections, c.answer_bundle, "peer");
      error = controller_->SetRemoteDescription(SdpType::kAnswer, answer.get());
    }
    EXPECT_EQ(RTCErrorType::INVALID_PARAMETER, error.type());
    EXPECT_STREQ(c.error, error.message());
    if (c.offer_fails && std::string(c.name) != "required mux missing") {
      // Validation fails before anything is built.
      EXPECT_TRUE(controller_->transport_names().empty());
    }
    controller_.reset();
  }
}

TEST_F(JsepTransportControllerTest, AnswerCannotDropEstablishedBundleMid) {
  JsepTransportController::Config config;
  config.bundle_policy = JsepTransportController::kBundlePolicyMaxBundle;
  Build(config);
  ASSERT_TRUE(Negotiate({{"audio"}, {"video"}}, {"audio", "video"}).ok());
  auto offer2 = MakeDescription({{"audio"}, {"video"}}, {"audio", "video"});
  ASSERT_TRUE(
      controller_->SetRemoteDescription(SdpType::kOffer, offer2.get()).ok());
  auto answer2 = MakeDescription({{"audio"}, {"video"}}, {"audio"});
  RTCError error =
      controller_->SetLocalDescription(SdpType::kAnswer, answer2.get());
  EXPECT_STREQ(
      "Answer cannot remove m= section  video from already-established BUNDLE "
      "group.",
      error.message());
}

TEST_F(JsepTransportControllerTest, BundledSectionsShareTheTagTransport) {
  Build();
  offer_ = MakeDescription({{"audio"}, {"video"}}, {"audio", "video"});
  ASSERT_TRUE(
      controller_->SetLocalDescription(SdpType::kOffer, offer_.get()).ok());
  // Balanced policy: the group is held only once both sides agreed, so the
  // offer gives each section its own transport.
  EXPECT_EQ((std::vector<std::string>{"audio", "video"}),
            controller_->transport_names());
  RtpTransport* video_before = controller_->GetRtpTransport("video");
  answer_ = MakeDescription({{"audio"}, {"video"}}, {"audio", "video"}, "peer");
  ASSERT_TRUE(
      controller_->SetRemoteDescription(SdpType::kAnswer, answer_.get()).ok());
  EXPECT_EQ(std::vector<std::string>{"audio"}, controller_->transport_names());
  ASSERT_TRUE(controller_->GetRtpTransport("audio"));
  EXPECT_EQ(controller_->GetRtpTransport("audio"),
            controller_->GetRtpTransport("video"));
  EXPECT_NE(video_before, controller_->GetRtpTransport("video"));
  ASSERT_TRUE(controller_->bundle_group());
  // audio created, video created, video moved to audio's transport.
  ASSERT_EQ(3u, observer_.changes.size());
  EXPECT_EQ("video", observer_.changes[2].mid);
  EXPECT_TRUE(observer_.changes[2].has_transport);
  // The video transport's DTLS transport is gone with it.
  EXPECT_TRUE(dtls_[1].expired());
  EXPECT_FALSE(dtls_[0].expired());
}

TEST_F(JsepTransportControllerTest, RejectingTheTagDestroysTheGroup) {
  JsepTransportController::Config config;
  config.bundle_policy = JsepTransportController::kBundlePolicyMaxBundle;
  Build(config);
  ASSERT_TRUE(Negotiate({{"audio"}, {"video"}}, {"audio", "video"}).ok());
  EXPECT_EQ(std::vector<std::string>{"audio"}, controller_->transport_names());
  SectionSpec audio{"audio"};
  audio.rejected = true;
  SectionSpec video{"video"};
  video.rejected = true;
  auto offer2 = MakeDescription({audio, video}, {"audio", "video"});
  ASSERT_TRUE(
      controller_->SetLocalDescription(SdpType::kOffer, offer2.get()).ok());
  EXPECT_TRUE(controller_->transport_names().empty());
  EXPECT_FALSE(controller_->bundle_group());
  EXPECT_FALSE(controller_->GetRtpTransport("audio"));
  EXPECT_FALSE(controller_->GetRtpTransport("video"));
  EXPECT_TRUE(dtls_[0].expired());
  EXPECT_FALSE(observer_.changes.back().has_transport);
}

TEST_F(JsepTransportControllerTest, RejectingAMemberKeepsTheGroup) {
  JsepTransportController::Config config;
  config.bundle_policy = JsepTransportController::kBundlePolicyMaxBundle;
  Build(config);
  ASSERT_TRUE(
      Negotiate({{"audio"}, {"video"}, {"data"}}, {"audio", "video", "data"})
          .ok());
  SectionSpec video{"video"};
  video.rejected = true;
  auto offer2 =
      MakeDescription({{"audio"}, video, {"data"}}, {"audio", "video", "data"});
  ASSERT_TRUE(
      controller_->SetLocalDescription(SdpType::kOffer, offer2.get()).ok());
  EXPECT_FALSE(controller_->GetRtpTransport("video"));
  EXPECT_TRUE(controller_->GetRtpTransport("data"));
  EXPECT_EQ(std::vector<std::string>{"audio"}, controller_->transport_names());
}

TEST_F(JsepTransportControllerTest, FirstLocalDescriptionDecidesIceRole) {
  Build();
  auto offer = MakeDescription({{"audio"}}, {});
  ASSERT_TRUE(
      controller_->SetRemoteDescription(SdpType::kOffer, offer.get()).ok());
  auto answer = MakeDescription({{"audio"}}, {}, "mine");
  ASSERT_TRUE(
      controller_->SetLocalDescription(SdpType::kAnswer, answer.get()).ok());
  EXPECT_EQ(std::optional<bool>(false), controller_->initial_offerer());
  EXPECT_EQ(ICEROLE_CONTROLLED, controller_->ice_role());
  auto dtls = dtls_[0].lock();
  EXPECT_EQ(ICEROLE_CONTROLLED, dtls->ice()->GetIceRole());
  // A later local offer with the same credentials keeps the decision.
  auto offer2 = MakeDescription({{"audio"}}, {}, "mine");
  ASSERT_TRUE(
      controller_->SetLocalDescription(SdpType::kOffer, offer2.get()).ok());
  EXPECT_EQ(std::optional<bool>(false), controller_->initial_offerer());
  EXPECT_EQ(ICEROLE_CONTROLLED, controller_->ice_role());
  // An ICE restart in a local offer makes us controlling.
  auto restart = MakeDescription({{"audio"}}, {}, "restart");
  ASSERT_TRUE(
      controller_->SetLocalDescription(SdpType::kOffer, restart.get()).ok());
  EXPECT_EQ(ICEROLE_CONTROLLING, controller_->ice_role());
  EXPECT_EQ(ICEROLE_CONTROLLING, dtls->ice()->GetIceRole());
}

TEST_F(JsepTransportControllerTest, TransportKindPerSectionAndSettings) {
  struct Case {
    const char* name;
    int32_t rtcp_mux_policy;
    bool data;
    bool sdes;
    bool disable_encryption;
    bool certificate;
    size_t dtls_count;
    const char* kind;  // "dtls", "sdes", "plain" or an error text
  } cases[] = {
      {"negotiate mux, RTP", JsepTransportController::kRtcpMuxPolicyNegotiate,
       false, false, false, true, 2, "dtls"},
      {"require mux, RTP", JsepTransportController::kRtcpMuxPolicyRequire,
       false, false, false, true, 1, "dtls"},
      {"negotiate mux, data", JsepTransportController::kRtcpMuxPolicyNegotiate,
       true, false, false, true, 1, "dtls"},
      {"SDES without certificate",
       JsepTransportController::kRtcpMuxPolicyRequire, false, true, false,
       false, 1, "sdes"},
      {"SDES with certificate", JsepTransportController::kRtcpMuxPolicyRequire,
       false, true, false, true, 0,
       "SDES and DTLS-SRTP cannot be enabled at the same time."},
      {"encryption disabled despite SDES",
       JsepTransportController::kRtcpMuxPolicyRequire, false, true, true, false,
       1, "plain"},
      {"encryption disabled", JsepTransportController::kRtcpMuxPolicyRequire,
       false, false, true, false, 1, "plain"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dtls_.clear();
    JsepTransportController::Config config;
    config.rtcp_mux_policy = c.rtcp_mux_policy;
    config.disable_encryption = c.disable_encryption;
    Build(config);
    if (c.certificate) {
      ASSERT_TRUE(controller_->SetLocalCertificate(rtc::RTCCertificate::Create(
          rtc::SSLIdentity::Create("ctl", rtc::KT_ECDSA))));
    }
    SectionSpec section{"m0"};
    section.data = c.data;
    if (c.sdes)
      section.cryptos = {kCrypto};
    auto offer = MakeDescription({section}, {});
    RTCError error =
        controller_->SetLocalDescription(SdpType::kOffer, offer.get());
    EXPECT_EQ(c.dtls_count, dtls_.size());
    const std::string kind = c.kind;
    if (kind != "dtls" && kind != "sdes" && kind != "plain") {
      EXPECT_STREQ(c.kind, error.message());
      EXPECT_TRUE(controller_->transport_names().empty());
      continue;
    }
    ASSERT_TRUE(error.ok()) << error.message();
    RtpTransport* rtp = controller_->GetRtpTransport("m0");
    ASSERT_TRUE(rtp);
    const bool is_dtls_srtp = dynamic_cast<DtlsSrtpTransport*>(rtp) != nullptr;
    const bool is_srtp = dynamic_cast<SrtpTransport*>(rtp) != nullptr;
    EXPECT_EQ(kind == "dtls", is_dtls_srtp);
    EXPECT_EQ(kind == "sdes", is_srtp && !is_dtls_srtp);
    EXPECT_EQ(kind == "plain", !is_srtp);
    if (auto* dtls_srtp = dynamic_cast<DtlsSrtpTransport*>(rtp)) {
      EXPECT_EQ(dtls_[0].lock().get(), dtls_srtp->rtp_dtls_transport());
      EXPECT_EQ(c.dtls_count == 2, dtls_srtp->rtcp_dtls_transport() != nullptr);
    }
    if (c.dtls_count == 2) {
      auto rtcp = dtls_[1].lock();
      EXPECT_EQ(2, rtcp->ice()->component());
    }
    if (c.certificate) {
      EXPECT_TRUE(dtls_[0].lock()->has_local_certificate());
    }
    // Every new ICE transport gets the tiebreaker.
    EXPECT_EQ(controller_->ice_tiebreaker(),
              dtls_[0].lock()->ice()->tiebreaker());
  }
}

class FakeProvider : public PreIceTransportProvider {
 public:
  std::unique_ptr<IceTransportInternal> CreateIceTransport(
      const std::string& transport_name,
      int component) override {
    auto ice = std::make_unique<CtlIce>(transport_name, component);
    ice->SetIceRole(ICEROLE_UNKNOWN);
    return ice;
  }
  std::shared_ptr<DtlsTransportInternal> CreateDtlsTransport(
      std::unique_ptr<IceTransportInternal> ice_transport,
      const CryptoOptions& crypto_options,
      const std::string& conn_id) override {
    (void)crypto_options;
    conn_ids.push_back(conn_id);
    if (refuse)
      return nullptr;
    auto dtls = std::make_shared<CtlDtls>(std::move(ice_transport));
    made.push_back(dtls);
    return dtls;
  }
  int32_t GetIceRole() const override { return ICEROLE_CONTROLLED; }
  std::shared_ptr<nbr::NBRReliableMessageObserver>
  CreateReliableMessageObserver() override {
    return std::make_shared<nbr::NBRReliableMessageObserver>();
  }
  bool refuse = false;
  std::vector<std::string> conn_ids;
  std::vector<std::shared_ptr<CtlDtls>> made;
};

TEST_F(JsepTransportControllerTest, PreIceProviderSuppliesTransports) {
  FakeProvider provider;
  JsepTransportController::Config config;
  config.pre_ice_transport_provider = &provider;
  config.conn_id = "conn-1";
  Build(config);
  ASSERT_TRUE(controller_->SetLocalCertificate(rtc::RTCCertificate::Create(
      rtc::SSLIdentity::Create("ctl", rtc::KT_ECDSA))));
  controller_->SetConnId("conn-2");
  auto offer = MakeDescription({{"audio"}}, {});
  ASSERT_TRUE(
      controller_->SetLocalDescription(SdpType::kOffer, offer.get()).ok());
  // No initial-offerer decision and no role of our own with a provider.
  EXPECT_FALSE(controller_->initial_offerer());
  ASSERT_EQ(1u, provider.made.size());
  CtlDtls* dtls = provider.made[0].get();
  EXPECT_EQ(ICEROLE_CONTROLLED, dtls->ice()->GetIceRole());
  EXPECT_EQ(0, dtls->ice()->config_calls);
  EXPECT_FALSE(dtls->has_local_certificate());
  EXPECT_EQ(std::vector<std::string>{"conn-2"}, provider.conn_ids);
  EXPECT_TRUE(controller_->GetReliableMessageObserver());
  EXPECT_TRUE(dtls_.empty());

  // No DTLS transport from the provider: nothing is registered.
  provider.refuse = true;
  auto offer2 = MakeDescription({{"audio"}, {"video"}}, {});
  RTCError error =
      controller_->SetLocalDescription(SdpType::kOffer, offer2.get());
  EXPECT_EQ(RTCErrorType::INTERNAL_ERROR, error.type());
  EXPECT_STREQ("external transport is nullptr", error.message());
  EXPECT_EQ(std::vector<std::string>{"audio"}, controller_->transport_names());
}

TEST_F(JsepTransportControllerTest, RemoteCandidateChecks) {
  Build();
  struct Case {
    const char* address;
    int port;
    const char* protocol;
    const char* tcptype;
    const char* error;  // empty: accepted
  } cases[] = {
      {"0.0.0.0", 5000, "udp", "", "candidate has address of zero"},
      {"", 5000, "udp", "", "candidate has address of zero"},
      {"192.168.1.2", 443, "udp", "",
       "candidate has port of 80 or 443 with private IP address"},
      {"10.0.0.1", 80, "udp", "",
       "candidate has port of 80 or 443 with private IP address"},
      {"203.0.113.5", 443, "udp", "", ""},
      {"192.168.1.2", 8080, "udp", "", ""},
      {"203.0.113.5", 53, "udp", "",
       "candidate has port below 1024, but not 80 or 443"},
      {"192.168.1.2", 9, "tcp", "active", ""},
      {"192.168.1.2", 0, "tcp", "passive", ""},
      {"192.168.1.2", 9, "tcp", "passive",
       "candidate has port below 1024, but not 80 or 443"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.address) + ":" + std::to_string(c.port));
    Candidate candidate;
    candidate.set_component(1);
    candidate.set_protocol(c.protocol);
    candidate.set_tcptype(c.tcptype);
    if (*c.address)
      candidate.set_address(rtc::SocketAddress(c.address, c.port));
    // Unknown transport name: a valid candidate is ignored with success.
    RTCError error = controller_->AddRemoteCandidates("nope", {candidate});
    EXPECT_STREQ(c.error, error.message());
    EXPECT_EQ(*c.error ? RTCErrorType::INVALID_PARAMETER : RTCErrorType::NONE,
              error.type());
    EXPECT_EQ(error.type(),
              controller_->RemoveRemoteCandidates({candidate}).type());
  }
}

TEST_F(JsepTransportControllerTest, CertificateIsSetOnce) {
  Build();
  ASSERT_TRUE(Negotiate({{"audio"}}, {}).ok());
  EXPECT_FALSE(controller_->SetLocalCertificate(nullptr));
  auto first = rtc::RTCCertificate::Create(
      rtc::SSLIdentity::Create("first", rtc::KT_ECDSA));
  auto second = rtc::RTCCertificate::Create(
      rtc::SSLIdentity::Create("second", rtc::KT_ECDSA));
  EXPECT_TRUE(controller_->SetLocalCertificate(first));
  EXPECT_EQ(first.get(), controller_->GetLocalCertificate("audio").get());
  EXPECT_TRUE(dtls_[0].lock()->has_local_certificate());
  EXPECT_FALSE(controller_->SetLocalCertificate(second));
  EXPECT_EQ(first.get(), controller_->GetLocalCertificate("audio").get());
  EXPECT_FALSE(controller_->GetLocalCertificate("video"));
}

TEST_F(JsepTransportControllerTest, TransportWideIceOperations) {
  JsepTransportController::Config config;
  config.rtcp_mux_policy = JsepTransportController::kRtcpMuxPolicyNegotiate;
  Build(config);
  SectionSpec audio{"audio"};
  audio.rtcp_mux = false;
  SectionSpec video{"video"};
  video.rtcp_mux = false;
  ASSERT_TRUE(Negotiate({audio, video}, {}).ok());
  ASSERT_EQ(4u, dtls_.size());
  IceConfig ice_config;
  ice_config.inactive_timeout = 1234;
  controller_->SetIceConfig(ice_config);
  controller_->MaybeStartGathering();
  for (auto& weak : dtls_) {
    auto dtls = weak.lock();
    ASSERT_TRUE(dtls);
    EXPECT_EQ(1, dtls->ice()->gather_calls);
    EXPECT_EQ(std::optional<int32_t>(1234),
              dtls->ice()->config().inactive_timeout);
  }
  // An ICE restart is needed by every transport until new credentials.
  controller_->MarkAllIceRestartNeeded();
  EXPECT_TRUE(controller_->IsIceRestartNeeded("audio"));
  EXPECT_TRUE(controller_->IsIceRestartNeeded("video"));
  EXPECT_FALSE(controller_->IsIceRestartNeeded("data"));
  auto restart = MakeDescription({audio, video}, {}, "fresh");
  ASSERT_TRUE(
      controller_->SetLocalDescription(SdpType::kOffer, restart.get()).ok());
  EXPECT_FALSE(controller_->IsIceRestartNeeded("audio"));
  EXPECT_FALSE(controller_->IsIceRestartNeeded("video"));
  // A role conflict flips the role on every ICE transport.
  const int32_t before = controller_->ice_role();
  dtls_[0].lock()->ice()->SignalRoleConflict(dtls_[0].lock()->ice());
  EXPECT_NE(before, controller_->ice_role());
  for (auto& weak : dtls_)
    EXPECT_EQ(controller_->ice_role(), weak.lock()->ice()->GetIceRole());
}

TEST(JsepAggregateStatesTest, Table) {
  auto comp = [](int32_t channel, int32_t standard, int32_t dtls, bool writable,
                 int32_t role, int32_t gathering) {
    ComponentStates c;
    c.channel_state = channel;
    c.standard_ice_state = standard;
    c.dtls_state = dtls;
    c.strong_writable = writable;
    c.ice_role = role;
    c.gathering_state = gathering;
    return c;
  };
  const int32_t kCtl = ICEROLE_CONTROLLING;
  const int32_t kCtd = ICEROLE_CONTROLLED;
  const ComponentStates done_controlling =
      comp(kIceTransportCompleted, 3, kDtlsConnected, true, kCtl, 2);
  const ComponentStates done_controlled =
      comp(kIceTransportCompleted, 3, kDtlsConnected, true, kCtd, 2);
  const ComponentStates connected =
      comp(kIceTransportConnecting, 2, kDtlsConnected, true, kCtl, 2);
  const ComponentStates checking =
      comp(kIceTransportConnecting, 1, kDtlsConnecting, false, kCtl, 1);
  const ComponentStates dtls_failed =
      comp(kIceTransportConnecting, 2, kDtlsFailed, false, kCtl, 2);
  const ComponentStates dtls_connecting =
      comp(kIceTransportConnecting, 2, kDtlsConnecting, false, kCtl, 2);
  const ComponentStates fresh =
      comp(kIceTransportInit, 0, kDtlsNew, false, kCtl, 0);
  const ComponentStates disconnected =
      comp(kIceTransportConnecting, 5, kDtlsConnected, false, kCtl, 2);
  struct Case {
    const char* name;
    std::vector<ComponentStates> components;
    std::vector<int32_t> media;
    int32_t ice, standard, pc, gathering;
  } cases[] = {
      {"nothing", {}, {}, 0, 0, 0, 0},
      {"completed controlling", {done_controlling}, {}, 3, 3, 2, 2},
      {"completed controlled", {done_controlled}, {}, 2, 3, 2, 2},
      {"DTLS failed under connected ICE", {dtls_failed}, {}, 1, 2, 4, 2},
      {"checking and connected", {checking, connected}, {}, 0, 1, 1, 1},
      {"all connected", {connected, connected}, {}, 2, 2, 2, 2},
      {"one DTLS connecting", {connected, dtls_connecting}, {}, 0, 2, 1, 2},
      {"fresh", {fresh, fresh}, {}, 0, 0, 0, 0},
      {"disconnected", {disconnected, connected}, {}, 0, 5, 3, 2},
      {"media transport closed", {done_controlling}, {2}, 1, 3, 2, 2},
      {"media transport pending", {done_controlling}, {0}, 0, 3, 2, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AggregateStates s = ComputeAggregateStates(c.components, c.media);
    EXPECT_EQ(c.ice, s.ice_connection_state);
    EXPECT_EQ(c.standard, s.standard_ice_connection_state);
    EXPECT_EQ(c.pc, s.peer_connection_state);
    EXPECT_EQ(c.gathering, s.gathering_state);
  }
}

TEST_F(JsepTransportControllerTest, StateChangesArePostedInOrder) {
  Build();
  ASSERT_TRUE(Negotiate({{"audio"}}, {}).ok());
  // Nothing changed yet: no event.
  EXPECT_TRUE(TakeEvents().empty());
  auto dtls = dtls_[0].lock();
  dtls->ice()->SetStates(kIceTransportConnecting, kStandardIceChecking, 1);
  dtls->ice()->SignalGatheringState(dtls->ice());
  // Posted, not delivered yet.
  EXPECT_TRUE(events_.events.empty());
  EXPECT_EQ((std::vector<std::string>{"standard 1", "pc 1", "gathering 1"}),
            TakeEvents());
  // Straight from checking to completed: one standard event.
  dtls->ice()->SetStates(kIceTransportCompleted,
                         kStandardIceConnectionCompleted, 2);
  dtls->Force(true, kDtlsConnected);
  dtls->ice()->SignalStateChanged(dtls->ice());
  EXPECT_EQ(
      (std::vector<std::string>{"ice 3", "standard 3", "pc 2", "gathering 2"}),
      TakeEvents());
  // Gathered candidates are posted except peer-reflexive ones.
  Candidate prflx;
  prflx.set_type("prflx");
  Candidate host;
  host.set_type("local");
  controller_->OnIceCandidateGathered(dtls->ice(), prflx);
  controller_->OnIceCandidateGathered(dtls->ice(), host);
  EXPECT_EQ(std::vector<std::string>{"candidates audio 1"}, TakeEvents());
}

TEST_F(JsepTransportControllerTest, EventsAreDroppedWithTheController) {
  Build();
  ASSERT_TRUE(Negotiate({{"audio"}}, {}).ok());
  auto dtls = dtls_[0].lock();
  dtls->ice()->SetStates(kIceTransportConnecting, kStandardIceChecking, 1);
  dtls->ice()->SignalGatheringState(dtls->ice());
  controller_.reset();
  EXPECT_TRUE(TakeEvents().empty());
}

TEST_F(JsepTransportControllerTest, SwitchingTheMediaPath) {
  // Unencrypted, so that the RTP transport sits right on the DTLS
  // transport.
  JsepTransportController::Config config;
  config.disable_encryption = true;
  Build(config);
  ASSERT_TRUE(Negotiate({{"audio"}}, {}).ok());
  auto server = dtls_[0].lock();
  RtpTransport* rtp = controller_->GetRtpTransport("audio");
  ASSERT_TRUE(rtp);
  EXPECT_EQ(static_cast<PacketTransport*>(server.get()),
            rtp->rtp_packet_transport());
  // Switching to the transport already in use changes nothing.
  controller_->OnSwitchDtlsTransport(server.get(), server);
  EXPECT_EQ(static_cast<PacketTransport*>(server.get()),
            rtp->rtp_packet_transport());
  // An unknown old transport is ignored.
  auto stray = std::make_shared<CtlDtls>(std::make_unique<CtlIce>("x", 1));
  controller_->OnSwitchDtlsTransport(stray.get(), stray);
  EXPECT_EQ(static_cast<PacketTransport*>(server.get()),
            rtp->rtp_packet_transport());

  auto direct = std::make_shared<CtlDtls>(std::make_unique<CtlIce>("audio", 1));
  controller_->OnSwitchDtlsTransport(server.get(), direct);
  EXPECT_EQ(static_cast<PacketTransport*>(direct.get()),
            rtp->rtp_packet_transport());
  controller_->OnRtpTransportSwitched(1);
  EXPECT_TRUE(controller_->p2p_mode());
  EXPECT_EQ(std::vector<std::string>{"switched p2p"}, TakeEvents());

  // The handle now holds the direct transport, and the server one is no
  // longer marked in use.
  EXPECT_EQ(direct.get(),
            controller_->GetJsepTransportByName("audio")->rtp_internal_dtls());
  EXPECT_FALSE(server->in_use());
  EXPECT_TRUE(direct->in_use());

  // In the direct mode ICE state changes leave the aggregate alone...
  direct->ice()->SetStates(kIceTransportConnecting, kStandardIceChecking, 1);
  direct->ice()->SignalStateChanged(direct->ice());
  EXPECT_TRUE(TakeEvents().empty());
  EXPECT_EQ(0, controller_->aggregate_states().standard_ice_connection_state);
  // ...but gathering changes still count.
  direct->ice()->SignalGatheringState(direct->ice());
  EXPECT_EQ((std::vector<std::string>{"standard 1", "pc 1", "gathering 1"}),
            TakeEvents());

  controller_->OnRtpTransportSwitched(2);
  EXPECT_FALSE(controller_->p2p_mode());
  EXPECT_EQ(std::vector<std::string>{"switched sfu"}, TakeEvents());
  // A transport switched to again keeps one set of connections: one
  // notification, one update, no repeated work.
  controller_->OnSwitchDtlsTransport(direct.get(), server);
  EXPECT_EQ(static_cast<PacketTransport*>(server.get()),
            rtp->rtp_packet_transport());
  server->ice()->SetStates(kIceTransportFailed, kStandardIceFailed, 1);
  server->ice()->SignalStateChanged(server->ice());
  EXPECT_EQ((std::vector<std::string>{"ice 1", "standard 4", "pc 4"}),
            TakeEvents());

  // The destroyed handler clears the RTP packet transport only when it
  // matches.
  controller_->OnDtlsTransportDestroyed(direct.get());
  EXPECT_EQ(static_cast<PacketTransport*>(server.get()),
            rtp->rtp_packet_transport());
  controller_->OnDtlsTransportDestroyed(server.get());
  EXPECT_EQ(nullptr, rtp->rtp_packet_transport());
}

class NullMediaTransportFactory : public pc::MediaTransportFactory {
 public:
  std::unique_ptr<pc::MediaTransport> CreateMediaTransport(
      IceTransportInternal* ice_transport,
      rtc::Thread* network_thread,
      const pc::MediaTransportSettings& settings) override {
    (void)ice_transport;
    (void)network_thread;
    keys.push_back(settings.pre_shared_key);
    return nullptr;
  }
  std::vector<std::vector<uint8_t>> keys;
};

TEST_F(JsepTransportControllerTest, MediaTransportFactoryNeedsSdes) {
  NullMediaTransportFactory factory;
  Build();
  controller_->SetMediaTransportFactory(&factory);
  ASSERT_TRUE(Negotiate({{"audio"}}, {}).ok());
  // No crypto line: the factory is dropped for this and later sections.
  EXPECT_EQ(nullptr, controller_->config().media_transport_factory);
  EXPECT_TRUE(factory.keys.empty());
  EXPECT_FALSE(controller_->GetMediaTransport("audio"));
}

TEST_F(JsepTransportControllerTest, RtpTransportSettingsAndDemuxRequests) {
  JsepTransportController::Config config;
  config.rtp_transport_flags[2] = true;
  config.bundle_policy = JsepTransportController::kBundlePolicyMaxBundle;
  Build(config);
  ASSERT_TRUE(Negotiate({{"audio"}, {"video"}}, {"audio", "video"}).ok());
  RtpTransport* rtp = controller_->GetRtpTransport("audio");
  ASSERT_TRUE(rtp);
  EXPECT_EQ(controller_.get(), rtp->demux_event_callback());
  EXPECT_FALSE(rtp->wait_pipeline());
  EXPECT_TRUE(rtp->report_unknown_ssrc());
  controller_->set_rtp_transport_config(true, true);
  EXPECT_TRUE(rtp->wait_pipeline());
  EXPECT_TRUE(rtp->stream_start_info());
  EXPECT_TRUE(rtp->report_unknown_ssrc());
  controller_->SetTransportsEnabled(false);
  EXPECT_FALSE(rtp->transport_enabled());
  controller_->SetTransportsEnabled(true);
  EXPECT_TRUE(rtp->transport_enabled());

  ReceiveStreamInfo info;
  info.ssrc = 1234;
  rtp->demux_event_callback()->CreateReceiveStreams({info});
  rtp->demux_event_callback()->OnPacketActiveStream(99);
  EXPECT_EQ(std::vector<uint32_t>{1234}, observer_.requested_ssrcs);
  EXPECT_EQ(std::vector<uint32_t>{99}, observer_.active_ssrcs);
}

TEST_F(JsepTransportControllerTest, CallsFromTheSignalingThreadRunOnNetwork) {
  std::unique_ptr<rtc::Thread> network = rtc::Thread::Create();
  ASSERT_TRUE(network->Start());
  JsepTransportController::Config config;
  config.transport_observer = &observer_;
  std::vector<std::shared_ptr<CtlDtls>> made;
  std::vector<bool> made_on_network;
  config.dtls_transport_creator = [&](std::unique_ptr<IceTransportInternal> ice,
                                      const CryptoOptions&) {
    made_on_network.push_back(network->IsCurrent());
    auto dtls = std::make_shared<CtlDtls>(std::move(ice));
    made.push_back(dtls);
    return dtls;
  };
  config.ice_transport_creator = [](const std::string& name, int component) {
    return std::make_unique<CtlIce>(name, component);
  };
  controller_ = std::make_unique<JsepTransportController>(
      thread_, network.get(), nullptr, nullptr, config);
  controller_->IceGatheringStateChanged.connect(&events_,
                                                &EventRecorder::OnGathering);
  offer_ = MakeDescription({{"audio"}}, {});
  ASSERT_TRUE(
      controller_->SetLocalDescription(SdpType::kOffer, offer_.get()).ok());
  answer_ = MakeDescription({{"audio"}}, {}, "peer");
  ASSERT_TRUE(
      controller_->SetRemoteDescription(SdpType::kAnswer, answer_.get()).ok());
  ASSERT_EQ(1u, made.size());
  EXPECT_EQ(std::vector<bool>{true}, made_on_network);
  EXPECT_TRUE(controller_->GetRtpTransport("audio"));
  EXPECT_TRUE(controller_->SetLocalCertificate(rtc::RTCCertificate::Create(
      rtc::SSLIdentity::Create("ctl", rtc::KT_ECDSA))));
  EXPECT_TRUE(controller_->AddRemoteCandidates("audio", {}).ok());
  // A state change on the network thread reaches the signaling thread.
  network->Invoke<void>(RTC_FROM_HERE, [&] {
    made[0]->ice()->SetStates(kIceTransportConnecting, kStandardIceChecking, 1);
    made[0]->ice()->SignalGatheringState(made[0]->ice());
  });
  EXPECT_EQ(std::vector<std::string>{"gathering 1"}, TakeEvents());
  controller_.reset();
  EXPECT_EQ(1u, made.size());
  EXPECT_EQ(1, made[0].use_count());
  made.clear();
  network->Stop();
}

TEST_F(JsepTransportControllerTest, MediaTransportKeyComesFromSdesKey) {
  const CryptoAttribute other(
      1, "AES_CM_128_HMAC_SHA1_80",
      "inline:QUJDREVGR0hJSktMTU5PUFFSU1RVVldYWVoxMjM0|2^20|1:4", "");
  const CryptoAttribute short_key(1, "AES_CM_128_HMAC_SHA1_80",
                                  "inline:QUJDRA==", "");
  std::vector<std::vector<uint8_t>> keys;
  for (const CryptoAttribute& crypto : {kCrypto, kCrypto, other, short_key}) {
    NullMediaTransportFactory factory;
    Build();
    controller_->SetMediaTransportFactory(&factory);
    SectionSpec section{"audio"};
    section.cryptos = {crypto};
    auto offer = MakeDescription({section}, {});
    controller_->SetLocalDescription(SdpType::kOffer, offer.get());
    // The factory stays set: the section carried a crypto line.
    EXPECT_EQ(&factory, controller_->config().media_transport_factory);
    if (crypto.key_params == short_key.key_params) {
      EXPECT_TRUE(factory.keys.empty());
    } else {
      ASSERT_EQ(1u, factory.keys.size());
      EXPECT_EQ(32u, factory.keys[0].size());
      keys.push_back(factory.keys[0]);
    }
    controller_.reset();
  }
  ASSERT_EQ(3u, keys.size());
  // The key is derived from the SDES key: the same key gives the same
  // pre-shared key, another key another one, and neither is the raw key.
  EXPECT_EQ(keys[0], keys[1]);
  EXPECT_NE(keys[0], keys[2]);
  const std::string raw = rtc::Base64::Decode(
      "YUJDZGVmZ2hpSktMbW9QUXJzVHVWd3l6MTIzNDU2", rtc::Base64::DO_PARSE_STRICT);
  EXPECT_NE(std::string(keys[0].begin(), keys[0].begin() + 30), raw);
  // HKDF-SHA256 of key and salt, empty salt, info "MediaTransportLabel"
  // (computed with an independent HKDF implementation).
  const uint8_t kExpected[32] = {
      0x0a, 0x83, 0x87, 0xb1, 0xcc, 0x8e, 0xaa, 0xcd, 0x7a, 0x30, 0xfa,
      0xed, 0xb7, 0xb0, 0xde, 0x7d, 0xf6, 0x74, 0x9a, 0x80, 0x01, 0xdb,
      0xde, 0x57, 0x87, 0xfc, 0x8d, 0xc9, 0x16, 0x6e, 0x86, 0x04};
  EXPECT_EQ(std::vector<uint8_t>(kExpected, kExpected + 32), keys[0]);
}

TEST_F(JsepTransportControllerTest, LogsNameTheMidButNoSecret) {
  jsep_test::JsepLogCollector logs;
  JsepTransportController::Config config;
  config.disable_encryption = true;
  Build(config);
  SectionSpec audio{"audio"};
  audio.cryptos = {kCrypto};
  ASSERT_TRUE(Negotiate({audio}, {}).ok());
  Candidate candidate;
  candidate.set_component(1);
  candidate.set_address(rtc::SocketAddress("203.0.113.5", 5000));
  candidate.set_password("candidatesecretpassword");
  ASSERT_TRUE(controller_->AddRemoteCandidates("audio", {candidate}).ok());
  candidate.set_transport_name("");
  ASSERT_TRUE(controller_->RemoveRemoteCandidates({candidate}).ok());
  const std::string all = logs.All();
  // Encryption switched off on purpose is said, naming the section.
  EXPECT_NE(std::string::npos,
            all.find("Encryption is disabled: the m= section audio"));
  EXPECT_EQ(std::string::npos, all.find("YUJDZGVmZ2hpSktMbW9QUXJzVHVWd3l6"));
  EXPECT_EQ(std::string::npos, all.find(std::string(22, 'p')));
  EXPECT_EQ(std::string::npos, all.find("candidatesecretpassword"));
}

TEST_F(JsepTransportControllerTest, DestroyAllTransportsClearsEveryMid) {
  JsepTransportController::Config config;
  config.bundle_policy = JsepTransportController::kBundlePolicyMaxBundle;
  Build(config);
  ASSERT_TRUE(Negotiate({{"audio"}, {"video"}}, {"audio", "video"}).ok());
  observer_.changes.clear();
  controller_->DestroyAllTransports();
  ASSERT_EQ(1u, observer_.changes.size());
  EXPECT_EQ("audio", observer_.changes[0].mid);
  EXPECT_FALSE(observer_.changes[0].has_transport);
  // No lookup reaches a destroyed transport.
  EXPECT_FALSE(controller_->GetRtpTransport("audio"));
  EXPECT_FALSE(controller_->GetRtpTransport("video"));
  EXPECT_FALSE(controller_->GetDtlsTransport("video"));
  EXPECT_TRUE(dtls_[0].expired());
}

}  // namespace jsep_transport_controller_test
}  // namespace vexo
