#include "pc/dtls_srtp/dtls_srtp_transport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/rtc/ref_counted_object.h"
#include "base/rtc/srtp_crypto_suites.h"
#include "base/rtc/ssl_fingerprint.h"
#include "base/rtc/ssl_identity.h"
#include "base/rtc/thread.h"
#include "pc/dtls_srtp/dtls_transport.h"
#include "pc/dtls_srtp/dtls_transport_handle.h"
#include "pc/dtls_srtp/srtp_session.h"
#include "tests/base/rtc/util_test_log_sink.h"
#include "tests/pc/dtls_srtp/dtls_test_util.h"
#include "tests/pc/dtls_srtp/srtp_test_util.h"

namespace vexo {
namespace dtls_srtp_transport_test {

namespace stu = srtp_test_util;

// A DTLS transport whose state, role, suite and exported material the test
// sets; it records the exports asked of it.
class ScriptedDtlsTransport : public DtlsTransportInternal {
 public:
  explicit ScriptedDtlsTransport(const std::string& name = "audio")
      : name_(name) {}
  const std::string& transport_name() const override { return name_; }
  bool writable() const override { return writable_; }
  bool receiving() const override { return writable_; }
  int SetOption(rtc::Socket::Option, int) override { return 0; }
  bool GetOption(rtc::Socket::Option, int*) override { return false; }
  int GetError() override { return 0; }
  std::optional<NetworkRoute> network_route() const override {
    return std::nullopt;
  }
  int SendPacket(const char* data,
                 size_t len,
                 const rtc::PacketOptions&,
                 int) override {
    sent.emplace_back(reinterpret_cast<const uint8_t*>(data),
                      reinterpret_cast<const uint8_t*>(data) + len);
    return static_cast<int>(len);
  }
  const CryptoOptions& crypto_options() const override { return options_; }
  int32_t dtls_state() const override { return state_; }
  bool strong_writable() const override { return writable_; }
  int component() const override { return 1; }
  bool IsDtlsActive() const override { return active; }
  bool GetDtlsRole(int32_t* role) const override {
    if (!this->role)
      return false;
    *role = *this->role;
    return true;
  }
  bool SetDtlsRole(int32_t r) override {
    role = r;
    return true;
  }
  bool GetSrtpCryptoSuite(int* cipher) override {
    if (!suite)
      return false;
    *cipher = *suite;
    return true;
  }
  bool GetSslCipherSuite(int*) override { return false; }
  rtc::scoped_refptr<rtc::RTCCertificate> GetLocalCertificate() const override {
    return nullptr;
  }
  bool SetLocalCertificate(
      const rtc::scoped_refptr<rtc::RTCCertificate>&) override {
    return true;
  }
  std::unique_ptr<rtc::SSLCertChain> GetRemoteSSLCertChain() const override {
    return nullptr;
  }
  bool ExportKeyingMaterial(const std::string& label,
                            const uint8_t*,
                            size_t,
                            bool use_context,
                            uint8_t* result,
                            size_t result_len) override {
    exports.push_back(label + (use_context ? "+context" : "") + " " +
                      std::to_string(result_len));
    if (!export_ok)
      return false;
    for (size_t i = 0; i < result_len; ++i)
      result[i] = static_cast<uint8_t>(material_seed + i);
    return true;
  }
  bool SetRemoteFingerprint(const std::string&,
                            const uint8_t*,
                            size_t) override {
    return true;
  }
  bool SetSslMaxProtocolVersion(int32_t) override { return true; }
  IceTransportInternal* ice_transport() override { return nullptr; }
  int32_t client_hello_count() const override { return 0; }
  int32_t server_hello_count() const override { return 0; }
  int32_t client_key_exchange_count() const override { return 0; }
  int32_t server_key_exchange_count() const override { return 0; }
  int32_t session_ticket_count() const override { return 0; }
  void EnableExternalSrtpKeys(bool) override {}
  bool HasExternalSrtpKeys() const override { return false; }
  void SetExternalSrtpKeys(int32_t,
                           const std::vector<uint8_t>&,
                           const std::vector<uint8_t>&) override {}
  bool GetExternalSrtpKeys(int32_t*,
                           std::vector<uint8_t>*,
                           std::vector<uint8_t>*) const override {
    return false;
  }
  void RequestDtlsTransportSwitch(
      std::shared_ptr<DtlsTransportInternal>) override {}
  void NotifyRtpTransportSwitched(int32_t) override {}
  void SetInUse(bool) override {}
  bool in_use() const override { return false; }

  // Connected and writable (or another state), with the events a real
  // transport raises.
  void SetState(int32_t state) {
    state_ = state;
    SignalDtlsState(this, state);
  }
  void SetWritable(bool writable) {
    writable_ = writable;
    SignalWritableState(this);
    if (writable)
      SignalReadyToSend(this);
  }
  void Connect() {
    SetState(kDtlsConnected);
    SetWritable(true);
  }

  bool active = true;
  std::optional<int32_t> role = rtc::SSL_CLIENT;
  std::optional<int> suite = rtc::kSrtpAes128CmSha1_80;
  bool export_ok = true;
  uint8_t material_seed = 0x10;
  std::vector<std::string> exports;
  std::vector<std::vector<uint8_t>> sent;

 private:
  std::string name_;
  CryptoOptions options_;
  int32_t state_ = kDtlsNew;
  bool writable_ = false;
};

class Failures : public rtc::SignalReceiver {
 public:
  void Attach(DtlsSrtpTransport* t) {
    t->SignalDtlsSrtpSetupFailure.connect(this, &Failures::OnFailure);
    t->SignalDtlsStateChange.connect(this, &Failures::OnState);
  }
  void OnFailure(DtlsSrtpTransport*, bool rtcp) { rtcp_flags.push_back(rtcp); }
  void OnState() { ++state_changes; }
  std::vector<bool> rtcp_flags;
  int state_changes = 0;
};

class DecryptFailures : public rtc::SignalReceiver {
 public:
  void On(int32_t) { ++count; }
  int count = 0;
};

// The client and server keys of RFC 5764 4.2 from material octets seed,
// seed + 1, ...: client key, server key, client salt, server salt.
void SplitMaterial(const std::vector<uint8_t>& m,
                   size_t k,
                   size_t s,
                   std::vector<uint8_t>* client,
                   std::vector<uint8_t>* server) {
  client->assign(m.begin(), m.begin() + k);
  server->assign(m.begin() + k, m.begin() + 2 * k);
  client->insert(client->end(), m.begin() + 2 * k, m.begin() + 2 * k + s);
  server->insert(server->end(), m.begin() + 2 * k + s,
                 m.begin() + 2 * k + 2 * s);
}

bool Unprotects(int suite,
                const std::vector<uint8_t>& key,
                std::vector<uint8_t> packet) {
  SrtpSession recv;
  if (!recv.SetRecv(suite, key.data(), key.size(), {}))
    return false;
  int out_len = 0;
  return recv.UnprotectRtp(packet.data(), static_cast<int>(packet.size()),
                           &out_len);
}

// Sent as the media engine sends SRTP: past DTLS.
bool SendRtp(RtpTransport* t, uint16_t seq) {
  const std::vector<uint8_t> p = stu::RtpPacket(seq, 0x2222, 80);
  rtc::CopyOnWriteBuffer buf(p.data(), p.size(), p.size() + 32);
  return t->SendRtpPacket(&buf, rtc::PacketOptions(), kPacketFlagSrtpBypass);
}

// Per suite and role the export has 2K+2S octets and the side sends with
// its own write key and salt and receives with the peer's.
TEST(DtlsSrtpTransportTest, KeySplitPerSuiteAndRole) {
  struct Case {
    int suite;
    size_t k;
    size_t s;
  } cases[] = {{1, 16, 14}, {2, 16, 14}, {7, 16, 12}, {8, 32, 12}};
  for (const Case& c : cases) {
    for (int32_t role : {rtc::SSL_CLIENT, rtc::SSL_SERVER}) {
      SCOPED_TRACE(testing::Message() << c.suite << " role " << role);
      ScriptedDtlsTransport dtls;
      dtls.suite = c.suite;
      dtls.role = role;
      DtlsSrtpTransport t(true);
      t.SetDtlsTransports(&dtls, nullptr);
      EXPECT_FALSE(t.IsSrtpActive());
      dtls.Connect();
      ASSERT_TRUE(t.IsSrtpActive());
      ASSERT_EQ(1u, dtls.exports.size());
      EXPECT_EQ("EXTRACTOR-dtls_srtp " + std::to_string(2 * (c.k + c.s)),
                dtls.exports[0]);
      std::vector<uint8_t> material(2 * (c.k + c.s));
      for (size_t i = 0; i < material.size(); ++i)
        material[i] = static_cast<uint8_t>(0x10 + i);
      std::vector<uint8_t> client, server;
      SplitMaterial(material, c.k, c.s, &client, &server);
      ASSERT_TRUE(SendRtp(&t, 1));
      ASSERT_EQ(1u, dtls.sent.size());
      const std::vector<uint8_t>& own =
          role == rtc::SSL_SERVER ? server : client;
      const std::vector<uint8_t>& peer =
          role == rtc::SSL_SERVER ? client : server;
      EXPECT_TRUE(Unprotects(c.suite, own, dtls.sent[0]));
      EXPECT_FALSE(Unprotects(c.suite, peer, dtls.sent[0]));
      // What the peer protects with its key is taken.
      SrtpSession peer_send;
      ASSERT_TRUE(peer_send.SetSend(c.suite, peer.data(), peer.size(), {}));
      std::vector<uint8_t> p = stu::RtpPacket(5, 0x3333, 40);
      const int in_len = static_cast<int>(p.size());
      p.resize(p.size() + 16);
      int out_len = 0;
      ASSERT_TRUE(peer_send.ProtectRtp(p.data(), in_len,
                                       static_cast<int>(p.size()), &out_len));
      p.resize(out_len);
      DecryptFailures failures;
      t.SignalRtpDecryptionFailed.connect(&failures, &DecryptFailures::On);
      dtls.SignalReadPacket(&dtls, reinterpret_cast<const char*>(p.data()),
                            p.size(), 0, kPacketFlagSrtpBypass);
      EXPECT_EQ(0, failures.count);
      dtls.SignalReadPacket(&dtls, reinterpret_cast<const char*>(p.data()),
                            p.size(), 0, kPacketFlagSrtpBypass);
      EXPECT_EQ(1, failures.count);  // a replay
    }
  }
}

TEST(DtlsSrtpTransportTest, KeysFollowTheDtlsState) {
  rtc::test::CapturingLogSink sink;
  dtls_test::RecordingNetEventSink events;
  ScriptedDtlsTransport dtls;
  DtlsSrtpTransport t(true);
  Failures failures;
  failures.Attach(&t);
  t.SetDtlsTransports(&dtls, nullptr);
  dtls.Connect();
  ASSERT_TRUE(t.IsSrtpActive());
  EXPECT_TRUE(t.DtlsHandshakeCompleted());
  ASSERT_EQ(1u, events.Named("dtls_handshake_done").size());
  EXPECT_EQ(
      "ssl_client",
      events.Named("dtls_handshake_done")[0].body["dtls_role"].asString());
  EXPECT_EQ(
      "AES_CM_128_HMAC_SHA1_80",
      events.Named("dtls_handshake_done")[0].body["crypto_suite"].asString());
  for (int32_t state : {kDtlsClosed, kDtlsFailed}) {
    dtls.SetState(state);
    EXPECT_FALSE(t.IsSrtpActive());
    EXPECT_TRUE(sink.Contains("The params in SRTP transport are reset."));
    // A reconnection installs fresh keys.
    dtls.material_seed = static_cast<uint8_t>(dtls.material_seed + 1);
    dtls.Connect();
    EXPECT_TRUE(t.IsSrtpActive());
  }
  EXPECT_EQ(5, failures.state_changes);
  EXPECT_EQ(3u, dtls.exports.size());
  EXPECT_TRUE(failures.rtcp_flags.empty());
  EXPECT_TRUE(sink.Contains("Extracting keys from transport: audio"));
  // Neither the material nor the keys reach the log.
  for (const std::string& line : sink.lines())
    EXPECT_EQ(std::string::npos, line.find("101112131415"));
}

TEST(DtlsSrtpTransportTest, HandingOverTransports) {
  ScriptedDtlsTransport a("a");
  ScriptedDtlsTransport b("b");
  a.Connect();
  b.Connect();
  DtlsSrtpTransport t(true);
  t.SetDtlsTransports(&a, nullptr);
  ASSERT_TRUE(t.IsSrtpActive());
  // The same transport again keeps the keys.
  t.SetDtlsTransports(&a, nullptr);
  EXPECT_EQ(1u, a.exports.size());
  // With active reset the same transport installs keys again.
  t.SetActiveResetSrtpParams(true);
  t.SetDtlsTransports(&a, nullptr);
  EXPECT_EQ(2u, a.exports.size());
  t.SetActiveResetSrtpParams(false);
  // Another transport: keys from it; the old one's events are ignored.
  t.SetDtlsTransports(&b, nullptr);
  EXPECT_EQ(1u, b.exports.size());
  a.SetState(kDtlsClosed);
  EXPECT_TRUE(t.IsSrtpActive());
  t.SetDtlsTransports(nullptr, nullptr);
  EXPECT_FALSE(t.IsSrtpActive());
  EXPECT_FALSE(t.IsDtlsActive());
}

TEST(DtlsSrtpTransportTest, SetupFailuresStillReportTheHandshake) {
  struct Case {
    const char* name;
    std::optional<int> suite;
    bool export_ok;
    std::optional<int32_t> role;
    const char* log;
    const char* suite_name;
  } cases[] = {
      {"no suite", std::nullopt, true, 0, "No DTLS-SRTP selected crypto suite",
       ""},
      {"unknown suite", 5, true, 0, "Unknown DTLS-SRTP crypto suite5", ""},
      {"export fails", 1, false, 0, "DTLS-SRTP key export failed",
       "AES_CM_128_HMAC_SHA1_80"},
      {"no role", 1, true, std::nullopt, "Failed to get the DTLS role.",
       "AES_CM_128_HMAC_SHA1_80"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    rtc::test::CapturingLogSink sink;
    dtls_test::RecordingNetEventSink events;
    ScriptedDtlsTransport dtls;
    dtls.suite = c.suite;
    dtls.export_ok = c.export_ok;
    dtls.role = c.role;
    DtlsSrtpTransport t(true);
    Failures failures;
    failures.Attach(&t);
    t.SetDtlsTransports(&dtls, nullptr);
    dtls.Connect();
    EXPECT_FALSE(t.IsSrtpActive());
    EXPECT_TRUE(sink.Contains(c.log));
    EXPECT_TRUE(sink.Contains("DTLS-SRTP key installation for RTP failed"));
    ASSERT_FALSE(failures.rtcp_flags.empty());
    EXPECT_FALSE(failures.rtcp_flags[0]);
    const std::vector<dtls_test::NetEvent> done =
        events.Named("dtls_handshake_done");
    ASSERT_FALSE(done.empty());
    EXPECT_EQ(c.suite_name, done[0].body["crypto_suite"].asString());
    EXPECT_EQ(c.role.has_value(), done[0].body.isMember("dtls_role"));
  }
}

TEST(DtlsSrtpTransportTest, SdesKeysAreRefused) {
  DtlsSrtpTransport t(true);
  RTCError e = t.SetSrtpSendKey(CryptoAttribute());
  EXPECT_EQ(RTCErrorType::UNSUPPORTED_OPERATION, e.type());
  EXPECT_EQ(std::string("Set SRTP keys for DTLS-SRTP is not supported."),
            e.message());
  EXPECT_EQ(RTCErrorType::UNSUPPORTED_OPERATION,
            t.SetSrtpReceiveKey(CryptoAttribute()).type());
}

TEST(DtlsSrtpTransportTest, HeaderExtensionIdsReinstallKeysOnChange) {
  rtc::test::CapturingLogSink sink;
  ScriptedDtlsTransport dtls;
  DtlsSrtpTransport t(true);
  t.SetDtlsTransports(&dtls, nullptr);
  // Before the handshake the ids are only stored.
  t.UpdateSendEncryptedHeaderExtensionIds({1, 2});
  EXPECT_TRUE(dtls.exports.empty());
  dtls.Connect();
  EXPECT_EQ(1u, dtls.exports.size());
  t.UpdateSendEncryptedHeaderExtensionIds({1, 2});
  t.UpdateRecvEncryptedHeaderExtensionIds({});
  EXPECT_EQ(2u, dtls.exports.size());  // the receive list was absent
  t.UpdateRecvEncryptedHeaderExtensionIds({});
  EXPECT_EQ(2u, dtls.exports.size());
  t.UpdateSendEncryptedHeaderExtensionIds({3});
  EXPECT_EQ(3u, dtls.exports.size());
  EXPECT_EQ(2, sink.Count("SRTP updated with negotiated parameters"));
  EXPECT_TRUE(t.IsSrtpActive());
}

TEST(DtlsSrtpTransportTest, RtcpComponentWithoutMux) {
  ScriptedDtlsTransport rtp("audio");
  ScriptedDtlsTransport rtcp("audio");
  DtlsSrtpTransport t(false);
  t.SetDtlsTransports(&rtp, &rtcp);
  rtp.Connect();
  // The RTCP component takes part until it is connected and writable.
  EXPECT_FALSE(t.IsSrtpActive());
  EXPECT_FALSE(t.IsDtlsConnected());
  rtcp.Connect();
  EXPECT_TRUE(t.IsSrtpActive());
  EXPECT_EQ(1u, rtp.exports.size());
  // RTCP rides on the RTP sessions once they exist.
  EXPECT_TRUE(rtcp.exports.empty());
  rtcp.SetState(kDtlsClosed);
  EXPECT_FALSE(t.IsSrtpActive());
  rtcp.SetWritable(false);
  // Once mux is negotiated the RTCP component no longer takes part.
  t.SetRtcpMuxEnabled(true);
  EXPECT_TRUE(t.IsSrtpActive());
}

// Two DTLS-SRTP transports over real DTLS transports: after the handshake
// both install keys that the other side's packets unprotect with, and the
// wire carries exactly the split of the exported material.
TEST(DtlsSrtpTransportTest, RealHandshakeBothWays) {
  struct Case {
    bool gcm;
    int suite;
    size_t k;
    size_t s;
  } cases[] = {{false, 1, 16, 14}, {true, 8, 32, 12}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.suite);
    CryptoOptions options;
    options.gcm_suites = c.gcm;
    auto ice_a = std::make_unique<dtls_test::QueuedIceTransport>("audio", 1);
    auto ice_b = std::make_unique<dtls_test::QueuedIceTransport>("audio", 1);
    dtls_test::QueuedIceTransport* qa = ice_a.get();
    dtls_test::QueuedIceTransport* qb = ice_b.get();
    qa->Link(qb);
    DtlsTransport a(std::move(ice_a), options);
    DtlsTransport b(std::move(ice_b), options);
    auto cert_a = rtc::RTCCertificate::Create(
        rtc::SSLIdentity::Create("a", rtc::KT_ECDSA));
    auto cert_b = rtc::RTCCertificate::Create(
        rtc::SSLIdentity::Create("b", rtc::KT_ECDSA));
    ASSERT_TRUE(a.SetLocalCertificate(cert_a));
    ASSERT_TRUE(b.SetLocalCertificate(cert_b));
    ASSERT_TRUE(a.SetDtlsRole(rtc::SSL_CLIENT));
    ASSERT_TRUE(b.SetDtlsRole(rtc::SSL_SERVER));
    auto fa = rtc::SSLFingerprint::Create("sha-256", *cert_a->identity());
    auto fb = rtc::SSLFingerprint::Create("sha-256", *cert_b->identity());
    ASSERT_TRUE(a.SetRemoteFingerprint(fb->algorithm, fb->digest.cdata(),
                                       fb->digest.size()));
    ASSERT_TRUE(b.SetRemoteFingerprint(fa->algorithm, fa->digest.cdata(),
                                       fa->digest.size()));
    DtlsSrtpTransport ta(true);
    DtlsSrtpTransport tb(true);
    ta.SetDtlsTransports(&a, nullptr);
    tb.SetDtlsTransports(&b, nullptr);
    nbr::RtpDemuxerCriteria criteria;
    criteria.ssrcs = {0x2222};
    class CountingSink : public nbr::RtpPacketSink {
     public:
      void OnRtpPacket(nbr::NBRNetRtpPacket) override { ++count; }
      bool IsReceivePortActive() const override { return true; }
      int count = 0;
    } sink_a, sink_b;
    ASSERT_TRUE(ta.RegisterRtpDemuxerSink(criteria, &sink_a));
    ASSERT_TRUE(tb.RegisterRtpDemuxerSink(criteria, &sink_b));
    qa->SetWritable(true);
    qb->SetWritable(true);
    dtls_test::DeliverUntilQuiet(qa, qb);
    ASSERT_TRUE(ta.IsSrtpActive());
    ASSERT_TRUE(tb.IsSrtpActive());
    int suite = 0;
    ASSERT_TRUE(a.GetSrtpCryptoSuite(&suite));
    EXPECT_EQ(c.suite, suite);

    std::vector<uint8_t> material(2 * (c.k + c.s));
    ASSERT_TRUE(a.ExportKeyingMaterial("EXTRACTOR-dtls_srtp", nullptr, 0, false,
                                       material.data(), material.size()));
    std::vector<uint8_t> client, server;
    SplitMaterial(material, c.k, c.s, &client, &server);
    ASSERT_TRUE(SendRtp(&ta, 10));
    const std::string wire_a = qa->sent().back();
    ASSERT_TRUE(SendRtp(&tb, 20));
    const std::string wire_b = qb->sent().back();
    EXPECT_TRUE(Unprotects(c.suite, client,
                           std::vector<uint8_t>(wire_a.begin(), wire_a.end())));
    EXPECT_TRUE(Unprotects(c.suite, server,
                           std::vector<uint8_t>(wire_b.begin(), wire_b.end())));
    dtls_test::DeliverUntilQuiet(qa, qb);
    EXPECT_EQ(1, sink_a.count);
    EXPECT_EQ(1, sink_b.count);
  }
}

class StateLog : public DtlsTransportObserver {
 public:
  void OnStateChange(int32_t state) override { states.push_back(state); }
  std::vector<int32_t> states;
};

TEST(DtlsTransportHandleTest, ObserverClearAndReplace) {
  rtc::test::CapturingLogSink sink;
  auto first = std::make_shared<ScriptedDtlsTransport>("first");
  auto second = std::make_shared<ScriptedDtlsTransport>("second");
  rtc::scoped_refptr<DtlsTransportHandle> handle =
      rtc::make_ref_counted<DtlsTransportHandle>(first);
  StateLog log;
  handle->RegisterObserver(&log);
  EXPECT_EQ(kDtlsNew, handle->Information());
  first->SetState(kDtlsConnecting);
  first->SetState(kDtlsConnected);
  EXPECT_EQ(std::vector<int32_t>({kDtlsConnecting, kDtlsConnected}),
            log.states);
  // The same transport: nothing, not even a log line.
  handle->ReplaceDtlsTransportInternal(first);
  EXPECT_FALSE(sink.Contains("ReplaceDtlsTransportInternal invoked"));
  // Another one: "closed" for the old, silence until the new one changes.
  handle->ReplaceDtlsTransportInternal(second);
  EXPECT_TRUE(
      sink.Contains("DtlsTransport::ReplaceDtlsTransportInternal invoked"));
  EXPECT_EQ(kDtlsClosed, log.states.back());
  EXPECT_EQ(3u, log.states.size());
  first->SetState(kDtlsFailed);
  EXPECT_EQ(3u, log.states.size());
  EXPECT_EQ(kDtlsNew, handle->Information());
  second->SetState(kDtlsConnecting);
  EXPECT_EQ(kDtlsConnecting, log.states.back());
  // Clear tells "closed" once; a second Clear is silent.
  handle->Clear();
  EXPECT_EQ(kDtlsClosed, log.states.back());
  EXPECT_EQ(kDtlsClosed, handle->Information());
  const size_t told = log.states.size();
  handle->Clear();
  second->SetState(kDtlsConnected);
  EXPECT_EQ(told, log.states.size());
  // A closed transport is dropped without a word.
  auto closed = std::make_shared<ScriptedDtlsTransport>("closed");
  closed->SetState(kDtlsClosed);
  handle->ReplaceDtlsTransportInternal(closed);
  handle->Clear();
  EXPECT_EQ(told, log.states.size());
  handle->UnregisterObserver();
}

TEST(DtlsTransportHandleTest, ReplaceRunsOnTheOwnerThread) {
  std::unique_ptr<rtc::Thread> network = rtc::Thread::Create();
  ASSERT_TRUE(network->Start());
  rtc::scoped_refptr<DtlsTransportHandle> handle;
  auto first = std::make_shared<ScriptedDtlsTransport>("first");
  network->Invoke<void>(RTC_FROM_HERE, [&] {
    handle = rtc::make_ref_counted<DtlsTransportHandle>(first);
  });
  ASSERT_EQ(network.get(), handle->owner_thread());
  class ThreadCheck : public DtlsTransportObserver {
   public:
    void OnStateChange(int32_t) override {
      on_owner = rtc::Thread::Current() == owner;
    }
    rtc::Thread* owner = nullptr;
    bool on_owner = false;
  } check;
  check.owner = network.get();
  handle->RegisterObserver(&check);
  first->SetState(kDtlsConnected);  // from this thread: told here
  auto second = std::make_shared<ScriptedDtlsTransport>("second");
  handle->ReplaceDtlsTransportInternal(second);
  EXPECT_TRUE(check.on_owner);
  EXPECT_EQ(second.get(), handle->internal());
  network->Invoke<void>(RTC_FROM_HERE, [&] { handle = nullptr; });
  network->Stop();
}

}  // namespace dtls_srtp_transport_test
}  // namespace vexo
