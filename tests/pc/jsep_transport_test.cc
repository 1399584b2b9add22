#include "pc/jsep_transport.h"

#include <gtest/gtest.h>

#include "base/rtc/ssl_fingerprint.h"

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

class FakeDtls : public DtlsTransport {
 public:
  explicit FakeDtls(int32_t state) : DtlsTransport(nullptr), state_(state) {}
  int32_t dtls_state() const override { return state_; }

 private:
  int32_t state_;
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
    EXPECT_EQ(1, t.rtp_dtls_transport()->ref_count());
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

}  // namespace jsep_transport_test
}  // namespace vexo
