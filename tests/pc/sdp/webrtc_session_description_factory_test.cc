#include "pc/sdp/webrtc_session_description_factory.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "base/rtc/physical_socket_server.h"
#include "base/rtc/ref_count.h"
#include "base/rtc/ssl_identity.h"
#include "tests/base/rtc/util_test_log_sink.h"

namespace vexo {
namespace wsdf_test {

class FakeProvider : public DescriptionStateProvider {
 public:
  std::vector<AudioCodec> GetSupportedAudioSendCodecs() const override {
    return {AudioCodec(111, "opus", 48000, 0, 2)};
  }
  std::vector<AudioCodec> GetSupportedAudioReceiveCodecs() const override {
    return GetSupportedAudioSendCodecs();
  }
  std::vector<RtpExtension> AudioHeaderExtensions() const override {
    return {};
  }
  std::vector<VideoCodec> VideoCodecs() const override {
    return {VideoCodec(96, "VP8")};
  }
  std::vector<RtpExtension> VideoHeaderExtensions() const override {
    return {};
  }
  bool NegotiateH264Limits() const override { return true; }
  const SessionDescriptionInterface* local_description() const override {
    return local.get();
  }
  const SessionDescriptionInterface* remote_description() const override {
    return remote.get();
  }
  bool IsIceRestartNeeded(const std::string& mid) const override {
    return restart.count(mid) != 0;
  }
  bool IsIceRestartPending(const std::string& mid) const override {
    return restart.count(mid) != 0;
  }
  std::optional<rtc::SslRole> GetDtlsRole(
      const std::string& mid) const override {
    auto it = roles.find(mid);
    if (it == roles.end())
      return std::nullopt;
    return it->second;
  }

  std::unique_ptr<SessionDescriptionInterface> local;
  std::unique_ptr<SessionDescriptionInterface> remote;
  std::set<std::string> restart;
  std::map<std::string, rtc::SslRole> roles;
};

// Keeps the callback so the test decides when the certificate arrives.
class FakeGenerator : public rtc::RTCCertificateGenerator {
 public:
  explicit FakeGenerator(
      rtc::scoped_refptr<rtc::RTCCertificateGeneratorCallback>* slot)
      : rtc::RTCCertificateGenerator(nullptr, nullptr), slot_(slot) {}
  void GenerateCertificateAsync(
      const rtc::KeyParams& key_params,
      const std::optional<uint64_t>& /*expires_ms*/,
      const rtc::scoped_refptr<rtc::RTCCertificateGeneratorCallback>& callback)
      override {
    EXPECT_EQ(rtc::KT_ECDSA, key_params.type());
    *slot_ = callback;
  }

 private:
  rtc::scoped_refptr<rtc::RTCCertificateGeneratorCallback>* slot_;
};

// Records every result in one shared log, in delivery order.
class Observer : public CreateSessionDescriptionObserver {
 public:
  Observer(std::vector<std::string>* log, const std::string& name)
      : log_(log), name_(name) {}
  void OnSuccess(SessionDescriptionInterface* desc) override {
    std::unique_ptr<SessionDescriptionInterface> owned(desc);
    log_->push_back(name_ + " ok " + desc->type() + " " +
                    desc->session_version());
    last.reset(owned.release());
  }
  void OnFailure(const std::string& error) override {
    log_->push_back(name_ + " fail " + error);
  }
  std::unique_ptr<SessionDescriptionInterface> last;

 private:
  std::vector<std::string>* log_;
  std::string name_;
};

rtc::scoped_refptr<Observer> MakeObserver(std::vector<std::string>* log,
                                          const std::string& name) {
  return rtc::scoped_refptr<Observer>(
      new rtc::RefCountedObject<Observer>(log, name));
}

rtc::scoped_refptr<rtc::RTCCertificate> MakeCertificate() {
  return rtc::RTCCertificate::Create(
      rtc::SSLIdentity::Create("wsdf_test", rtc::KT_ECDSA));
}

MediaSessionOptions AvOptions() {
  MediaSessionOptions o;
  o.sections.emplace_back(MEDIA_TYPE_AUDIO, "0", MD_SENDRECV, false);
  o.sections.back().AddSender("a", {"s"});
  o.sections.emplace_back(MEDIA_TYPE_VIDEO, "1", MD_SENDRECV, false);
  o.sections.back().AddSender("v", {"s"});
  return o;
}

class WsdfTest : public ::testing::Test {
 protected:
  WsdfTest() : scope_(&ss_), thread_(rtc::Thread::Current()) {}

  std::unique_ptr<WebRtcSessionDescriptionFactory> MakeFactory(
      bool generator,
      rtc::scoped_refptr<rtc::RTCCertificate> certificate = nullptr) {
    std::unique_ptr<rtc::RTCCertificateGenerator> gen;
    if (generator)
      gen = std::make_unique<FakeGenerator>(&callback_);
    return std::make_unique<WebRtcSessionDescriptionFactory>(
        thread_, &provider_, "4711", std::move(gen), certificate,
        [this](const rtc::scoped_refptr<rtc::RTCCertificate>& c) {
          log_.push_back("certificate");
          ready_certificate_ = c;
        });
  }
  void Pump() {
    while (thread_->ProcessMessages(0) && !thread_->empty()) {
    }
    thread_->ProcessMessages(0);
  }
  // An offer from a second factory without DTLS, as the remote offer.
  void SetRemoteOffer(SdpType type) {
    TransportDescriptionFactory tdf;
    MediaSessionFactory remote(&tdf);
    remote.SetAudioCodecs({AudioCodec(111, "opus", 48000, 0, 2)},
                          {AudioCodec(111, "opus", 48000, 0, 2)});
    remote.video_codecs = {VideoCodec(96, "VP8")};
    provider_.remote = std::make_unique<JsepSessionDescription>(
        type, remote.CreateOffer(AvOptions(), nullptr), "1", "1");
  }

  rtc::PhysicalSocketServer ss_;
  rtc::SocketServerThreadScope scope_;
  rtc::Thread* thread_;
  FakeProvider provider_;
  rtc::scoped_refptr<rtc::RTCCertificateGeneratorCallback> callback_;
  rtc::scoped_refptr<rtc::RTCCertificate> ready_certificate_;
  std::vector<std::string> log_;
};

TEST_F(WsdfTest, QueuedRequestsServedInOrderWithVersions) {
  auto factory = MakeFactory(true);
  EXPECT_EQ(WebRtcSessionDescriptionFactory::kPending,
            factory->certificate_state());
  EXPECT_EQ(SdesPolicy::Disabled, factory->sdes_policy());
  ASSERT_TRUE(callback_);
  SetRemoteOffer(SdpType::kOffer);
  auto o1 = MakeObserver(&log_, "o1");
  auto o2 = MakeObserver(&log_, "o2");
  auto a1 = MakeObserver(&log_, "a1");
  factory->CreateOffer(o1.get(), AvOptions());
  factory->CreateOffer(o2.get(), AvOptions());
  factory->CreateAnswer(a1.get(), AvOptions());
  Pump();
  EXPECT_TRUE(log_.empty());
  callback_->OnSuccess(MakeCertificate());
  EXPECT_EQ(std::vector<std::string>{"certificate"}, log_);
  Pump();
  EXPECT_EQ((std::vector<std::string>{"certificate", "o1 ok offer 2",
                                      "o2 ok offer 3", "a1 ok answer 4"}),
            log_);
  EXPECT_EQ("4711", o1->last->session_id());
  EXPECT_EQ(1, factory->transport_factory().secure());
  EXPECT_TRUE(o1->last->description()
                  ->transports()[0]
                  .description.identity_fingerprint);
}

TEST_F(WsdfTest, ConstructorCertificateAppliedFromTheLoop) {
  auto factory = MakeFactory(false, MakeCertificate());
  auto o1 = MakeObserver(&log_, "o1");
  factory->CreateOffer(o1.get(), AvOptions());
  EXPECT_TRUE(log_.empty());
  Pump();
  EXPECT_EQ((std::vector<std::string>{"certificate", "o1 ok offer 2"}), log_);
  EXPECT_TRUE(ready_certificate_);
}

TEST_F(WsdfTest, GeneratorFailureFailsQueuedAndLaterRequests) {
  auto factory = MakeFactory(true);
  SetRemoteOffer(SdpType::kOffer);
  auto o1 = MakeObserver(&log_, "o1");
  auto a1 = MakeObserver(&log_, "a1");
  factory->CreateOffer(o1.get(), AvOptions());
  factory->CreateAnswer(a1.get(), AvOptions());
  callback_->OnFailure();
  factory->CreateOffer(o1.get(), AvOptions());
  Pump();
  EXPECT_EQ(
      (std::vector<std::string>{
          "o1 fail CreateOffer failed because DTLS identity request failed",
          "a1 fail CreateAnswer failed because DTLS identity request failed",
          "o1 fail CreateOffer failed because DTLS identity request failed"}),
      log_);
}

TEST_F(WsdfTest, RefusalTexts) {
  auto factory = MakeFactory(false);
  EXPECT_EQ(SdesPolicy::Required, factory->sdes_policy());
  EXPECT_EQ(0, factory->transport_factory().secure());
  auto o = MakeObserver(&log_, "x");
  MediaSessionOptions duplicate = AvOptions();
  duplicate.sections[1].senders[0].track_id = "a";
  factory->CreateAnswer(o.get(), AvOptions());
  SetRemoteOffer(SdpType::kPrAnswer);
  factory->CreateAnswer(o.get(), AvOptions());
  SetRemoteOffer(SdpType::kOffer);
  factory->CreateAnswer(o.get(), duplicate);
  factory->CreateOffer(o.get(), duplicate);
  EXPECT_TRUE(log_.empty());
  Pump();
  EXPECT_EQ(
      (std::vector<std::string>{
          "x fail CreateAnswer can't be called before SetRemoteDescription.",
          "x fail CreateAnswer failed because remote_description is not an "
          "offer.",
          "x fail CreateAnswer called with invalid session options.",
          "x fail CreateOffer called with invalid session options"}),
      log_);
}

TEST_F(WsdfTest, BuildFailureKeepsTheVersion) {
  auto factory = MakeFactory(false);
  auto o = MakeObserver(&log_, "x");
  // Answer options that do not line up with the offer build nothing.
  MediaSessionOptions options = AvOptions();
  SetRemoteOffer(SdpType::kOffer);
  options.sections.pop_back();
  factory->CreateAnswer(o.get(), options);
  factory->CreateOffer(o.get(), AvOptions());
  Pump();
  EXPECT_EQ((std::vector<std::string>{"x fail Failed to initialize the answer.",
                                      "x ok offer 2"}),
            log_);
}

TEST_F(WsdfTest, DestructionFailsQueuedAndDeliversPosted) {
  auto factory = MakeFactory(false, MakeCertificate());
  auto o1 = MakeObserver(&log_, "o1");
  factory->CreateOffer(o1.get(), AvOptions());
  factory.reset();
  EXPECT_EQ((std::vector<std::string>{
                "o1 fail CreateOffer failed because the session was shut "
                "down"}),
            log_);
  EXPECT_FALSE(ready_certificate_);

  // A posted success is delivered during destruction.
  log_.clear();
  auto plain = MakeFactory(false);
  plain->CreateOffer(o1.get(), AvOptions());
  EXPECT_TRUE(log_.empty());
  plain.reset();
  EXPECT_EQ(std::vector<std::string>{"o1 ok offer 2"}, log_);

  // A certificate result after destruction reaches nobody.
  log_.clear();
  auto gen = MakeFactory(true);
  gen.reset();
  callback_->OnSuccess(MakeCertificate());
  Pump();
  EXPECT_TRUE(log_.empty());
}

TEST_F(WsdfTest, AnswerRoleAndIceRestartFromTheProvider) {
  auto factory = MakeFactory(false, MakeCertificate());
  Pump();
  // A DTLS remote offer.
  TransportDescriptionFactory tdf;
  tdf.set_certificate(MakeCertificate());
  tdf.set_secure(SEC_ENABLED);
  MediaSessionFactory remote(&tdf);
  remote.SetAudioCodecs({AudioCodec(111, "opus", 48000, 0, 2)},
                        {AudioCodec(111, "opus", 48000, 0, 2)});
  remote.video_codecs = {VideoCodec(96, "VP8")};
  provider_.remote = std::make_unique<JsepSessionDescription>(
      SdpType::kOffer, remote.CreateOffer(AvOptions(), nullptr), "1", "1");
  provider_.roles["1"] = rtc::SSL_SERVER;
  auto a = MakeObserver(&log_, "a");
  factory->CreateAnswer(a.get(), AvOptions());
  Pump();
  ASSERT_TRUE(a->last);
  const auto& transports = a->last->description()->transports();
  EXPECT_EQ(CONNECTIONROLE_ACTIVE, transports[0].description.connection_role);
  EXPECT_EQ(CONNECTIONROLE_PASSIVE, transports[1].description.connection_role);

  // A renegotiated offer keeps the credentials of sections without an ICE
  // restart and makes new ones for the restarted section.
  auto o = MakeObserver(&log_, "o");
  factory->CreateOffer(o.get(), AvOptions());
  Pump();
  ASSERT_TRUE(o->last);
  provider_.local = std::move(o->last);
  provider_.restart.insert("0");
  factory->CreateOffer(o.get(), AvOptions());
  Pump();
  ASSERT_TRUE(o->last);
  const auto& before = provider_.local->description()->transports();
  const auto& after = o->last->description()->transports();
  EXPECT_NE(before[0].description.ice_ufrag, after[0].description.ice_ufrag);
  EXPECT_NE(before[0].description.ice_pwd, after[0].description.ice_pwd);
  EXPECT_EQ(before[1].description.ice_ufrag, after[1].description.ice_ufrag);
  EXPECT_EQ(before[1].description.ice_pwd, after[1].description.ice_pwd);
}

}  // namespace wsdf_test
}  // namespace vexo
