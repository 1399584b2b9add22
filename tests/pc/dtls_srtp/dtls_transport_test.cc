#include "pc/dtls_srtp/dtls_transport.h"

#include <memory>
#include <string>
#include <vector>

#include "base/rtc/openssl_stream_adapter.h"
#include "base/rtc/srtp_crypto_suites.h"
#include "base/rtc/ssl_fingerprint.h"
#include "base/rtc/ssl_identity.h"
#include "base/rtc/thread.h"
#include "base/rtc/time_utils.h"
#include "gtest/gtest.h"
#include "pc/event_log/rtc_event_log.h"
#include "tests/pc/dtls_srtp/dtls_test_util.h"

namespace vexo {
namespace {

using dtls_test::QueuedIceTransport;

rtc::scoped_refptr<rtc::RTCCertificate> MakeDtlsTestCertificate(
    const std::string& name) {
  return rtc::RTCCertificate::Create(
      rtc::SSLIdentity::Create(name, rtc::KT_ECDSA));
}

std::unique_ptr<rtc::SSLFingerprint> FingerprintOf(
    const rtc::scoped_refptr<rtc::RTCCertificate>& cert) {
  return rtc::SSLFingerprint::Create("sha-256", *cert->identity());
}

// An RTP-looking packet (version 2) of |len| octets.
std::string RtpLike(size_t len, char fill = 'r') {
  std::string p(len, fill);
  p[0] = static_cast<char>(0x80);
  return p;
}

// Records what a DTLS transport raises.
class DtlsListener : public rtc::SignalReceiver {
 public:
  explicit DtlsListener(DtlsTransport* t) {
    t->SignalWritableState.Connect(this, &DtlsListener::OnWritable);
    t->SignalReceivingState.Connect(this, &DtlsListener::OnReceiving);
    t->SignalReadyToSend.Connect(this, &DtlsListener::OnReady);
    t->SignalReadPacket.Connect(this, &DtlsListener::OnPacket);
    t->SignalDtlsState.Connect(this, &DtlsListener::OnState);
    t->SignalDtlsHandshakeError.Connect(this, &DtlsListener::OnError);
    t->SignalSwitchRequested.Connect(this, &DtlsListener::OnSwitch);
    t->SignalPathSwitched.Connect(this, &DtlsListener::OnPath);
    t->SignalDestroyed.Connect(this, &DtlsListener::OnDestroyed);
  }
  void OnWritable(PacketTransport*) { ++writable_events; }
  void OnReceiving(PacketTransport*) { ++receiving_events; }
  void OnReady(PacketTransport*) { ++ready_events; }
  void OnPacket(PacketTransport*,
                const char* data,
                size_t len,
                int64_t time_us,
                int flags) {
    packets.emplace_back(data, len);
    flags_seen.push_back(flags);
    times.push_back(time_us);
  }
  void OnState(DtlsTransportInternal*, int32_t state) {
    states.push_back(state);
  }
  void OnError(int error) { errors.push_back(error); }
  void OnSwitch(DtlsTransportInternal* from,
                std::shared_ptr<DtlsTransportInternal> to) {
    switch_from = from;
    switch_to = to;
  }
  void OnPath(int32_t kind) { paths.push_back(kind); }
  void OnDestroyed(DtlsTransportInternal* t) { destroyed = t; }

  int writable_events = 0;
  int receiving_events = 0;
  int ready_events = 0;
  std::vector<std::string> packets;
  std::vector<int> flags_seen;
  std::vector<int64_t> times;
  std::vector<int32_t> states;
  std::vector<int> errors;
  DtlsTransportInternal* switch_from = nullptr;
  std::shared_ptr<DtlsTransportInternal> switch_to;
  std::vector<int32_t> paths;
  DtlsTransportInternal* destroyed = nullptr;
};

class DtlsTransportPairTest : public ::testing::Test {
 protected:
  static constexpr int32_t kUnhurriedRttMs = 1500;

  DtlsTransportPairTest() {
    auto a = std::make_unique<QueuedIceTransport>("audio", 1);
    auto b = std::make_unique<QueuedIceTransport>("audio", 1);
    ice_a_ = a.get();
    ice_b_ = b.get();
    ice_a_->Link(ice_b_);
    cert_a_ = MakeDtlsTestCertificate("a");
    cert_b_ = MakeDtlsTestCertificate("b");
    a_ = std::make_unique<DtlsTransport>(std::move(a), options_a_);
    b_ = std::make_unique<DtlsTransport>(std::move(b), options_b_);
  }

  void Recreate(const CryptoOptions& oa, const CryptoOptions& ob) {
    a_.reset();
    b_.reset();
    auto a = std::make_unique<QueuedIceTransport>("audio", 1);
    auto b = std::make_unique<QueuedIceTransport>("audio", 1);
    ice_a_ = a.get();
    ice_b_ = b.get();
    ice_a_->Link(ice_b_);
    a_ = std::make_unique<DtlsTransport>(std::move(a), oa);
    b_ = std::make_unique<DtlsTransport>(std::move(b), ob);
  }

  void SetFingerprint(DtlsTransport* t,
                      const rtc::scoped_refptr<rtc::RTCCertificate>& peer) {
    auto fp = FingerprintOf(peer);
    ASSERT_TRUE(t->SetRemoteFingerprint(fp->algorithm, fp->digest.cdata(),
                                        fp->digest.size()));
  }

  // Client a, server b, both with certificates and fingerprints. Unless the
  // test set one, both sides get a round trip that makes the handshake's
  // retransmission timeout the longest (3 s): the library checks that
  // timeout against the real clock whenever it reads, and a busy machine
  // could otherwise delay a flight past the default 50 ms and add
  // retransmitted records to the counts the tests check.
  void Connect(int32_t role_a = rtc::SSL_CLIENT) {
    for (QueuedIceTransport* ice : {ice_a_, ice_b_}) {
      if (!ice->GetRttEstimate())
        ice->SetRtt(kUnhurriedRttMs);
    }
    ASSERT_TRUE(a_->SetLocalCertificate(cert_a_));
    ASSERT_TRUE(b_->SetLocalCertificate(cert_b_));
    ASSERT_TRUE(a_->SetDtlsRole(role_a));
    ASSERT_TRUE(b_->SetDtlsRole(1 - role_a));
    SetFingerprint(a_.get(), cert_b_);
    SetFingerprint(b_.get(), cert_a_);
    ice_a_->SetWritable(true);
    ice_b_->SetWritable(true);
    dtls_test::DeliverUntilQuiet(ice_a_, ice_b_);
  }

  CryptoOptions options_a_;
  CryptoOptions options_b_;
  QueuedIceTransport* ice_a_ = nullptr;
  QueuedIceTransport* ice_b_ = nullptr;
  rtc::scoped_refptr<rtc::RTCCertificate> cert_a_;
  rtc::scoped_refptr<rtc::RTCCertificate> cert_b_;
  std::unique_ptr<DtlsTransport> a_;
  std::unique_ptr<DtlsTransport> b_;
};

TEST_F(DtlsTransportPairTest, HandshakeInBothRolesAgreesOnKeysAndCarriesData) {
  for (int32_t role_a : {rtc::SSL_CLIENT, rtc::SSL_SERVER}) {
    SCOPED_TRACE(role_a);
    Recreate(CryptoOptions(), CryptoOptions());
    DtlsListener la(a_.get());
    DtlsListener lb(b_.get());
    Connect(role_a);
    ASSERT_EQ(kDtlsConnected, a_->dtls_state());
    ASSERT_EQ(kDtlsConnected, b_->dtls_state());
    EXPECT_EQ(std::vector<int32_t>({kDtlsConnecting, kDtlsConnected}),
              la.states);
    EXPECT_TRUE(a_->writable());
    EXPECT_TRUE(b_->writable());
    EXPECT_EQ(1, la.writable_events);
    int32_t role = -1;
    ASSERT_TRUE(a_->GetDtlsRole(&role));
    EXPECT_EQ(role_a, role);

    int suite_a = 0, suite_b = 0;
    ASSERT_TRUE(a_->GetSrtpCryptoSuite(&suite_a));
    ASSERT_TRUE(b_->GetSrtpCryptoSuite(&suite_b));
    EXPECT_EQ(rtc::kSrtpAes128CmSha1_80, suite_a);
    EXPECT_EQ(suite_a, suite_b);
    int cipher = 0;
    EXPECT_TRUE(a_->GetSslCipherSuite(&cipher));
    uint8_t ka[60], kb[60];
    ASSERT_TRUE(a_->ExportKeyingMaterial("EXTRACTOR-dtls_srtp", nullptr, 0,
                                         false, ka, sizeof(ka)));
    ASSERT_TRUE(b_->ExportKeyingMaterial("EXTRACTOR-dtls_srtp", nullptr, 0,
                                         false, kb, sizeof(kb)));
    EXPECT_EQ(0, memcmp(ka, kb, sizeof(ka)));
    auto chain = a_->GetRemoteSSLCertChain();
    ASSERT_TRUE(chain);

    // Application data goes through DTLS: the wire carries no plaintext.
    const std::string secret = "application data";
    ASSERT_EQ(
        static_cast<int>(secret.size()),
        a_->SendPacket(secret.data(), secret.size(), rtc::PacketOptions(), 0));
    ASSERT_FALSE(ice_a_->sent().empty());
    EXPECT_EQ(std::string::npos, ice_a_->sent().back().find(secret));
    EXPECT_EQ(4, ice_a_->sent_kinds().back());
    dtls_test::DeliverUntilQuiet(ice_a_, ice_b_);
    ASSERT_EQ(1u, lb.packets.size());
    EXPECT_EQ(secret, lb.packets[0]);
    EXPECT_EQ(0, lb.flags_seen[0]);

    // SRTP bypasses DTLS both ways and is marked on receipt.
    const std::string srtp = RtpLike(40);
    EXPECT_EQ(40, b_->SendPacket(srtp.data(), srtp.size(), rtc::PacketOptions(),
                                 kPacketFlagSrtpBypass));
    EXPECT_EQ(srtp, ice_b_->sent().back());
    EXPECT_EQ(0, ice_b_->sent_flags().back());
    dtls_test::DeliverUntilQuiet(ice_a_, ice_b_);
    ASSERT_EQ(1u, la.packets.size());
    EXPECT_EQ(srtp, la.packets[0]);
    EXPECT_EQ(kPacketFlagSrtpBypass, la.flags_seen[0]);
    EXPECT_EQ(1234, la.times[0]);
    // A bypass send that is not RTP is refused.
    EXPECT_EQ(-1, a_->SendPacket("not rtp at all", 14, rtc::PacketOptions(),
                                 kPacketFlagSrtpBypass));
    // A stray non-DTLS, non-RTP packet is dropped.
    ice_a_->Receive(std::string(20, '\x05'));
    EXPECT_EQ(1u, la.packets.size());
  }
}

TEST_F(DtlsTransportPairTest, SrtpSuiteFollowsBothSidesOptions) {
  struct Case {
    bool gcm_a;
    bool gcm_b;
    bool sha1_32_b;
    int suite;
  } cases[] = {
      {false, false, false, rtc::kSrtpAes128CmSha1_80},
      {true, true, false, rtc::kSrtpAeadAes256Gcm},
      {true, false, false, rtc::kSrtpAes128CmSha1_80},
      {false, false, true, rtc::kSrtpAes128CmSha1_80},
  };
  for (const Case& c : cases) {
    CryptoOptions oa, ob;
    oa.gcm_suites = c.gcm_a;
    ob.gcm_suites = c.gcm_b;
    ob.aes128_sha1_32_suite = c.sha1_32_b;
    Recreate(oa, ob);
    Connect();
    int suite = 0;
    ASSERT_TRUE(a_->GetSrtpCryptoSuite(&suite));
    EXPECT_EQ(c.suite, suite) << c.gcm_a << c.gcm_b << c.sha1_32_b;
  }
}

TEST_F(DtlsTransportPairTest,
       EarlyClientHelloMakesServerAndLaterFingerprintIsChecked) {
  for (bool matching : {true, false}) {
    SCOPED_TRACE(matching);
    Recreate(CryptoOptions(), CryptoOptions());
    dtls_test::RecordingNetEventSink sink;
    DtlsListener lb(b_.get());
    ASSERT_TRUE(a_->SetLocalCertificate(cert_a_));
    ASSERT_TRUE(b_->SetLocalCertificate(cert_b_));
    ASSERT_TRUE(a_->SetDtlsRole(rtc::SSL_CLIENT));
    SetFingerprint(a_.get(), cert_b_);
    ice_b_->SetWritable(true);
    ice_a_->SetWritable(true);
    // a's ClientHello reaches b before b knows a's fingerprint.
    ASSERT_EQ(1u, ice_a_->DeliverPending());
    EXPECT_EQ(kDtlsConnecting, b_->dtls_state());
    int32_t role = -1;
    ASSERT_TRUE(b_->GetDtlsRole(&role));
    EXPECT_EQ(rtc::SSL_SERVER, role);
    EXPECT_EQ(1, b_->client_hello_count());
    ASSERT_EQ(1u, sink.Named("dtls_client_hello").size());
    EXPECT_EQ("ssl_server",
              sink.Named("dtls_client_hello")[0].body["dtls_role"].asString());
    dtls_test::DeliverUntilQuiet(ice_a_, ice_b_);
    // The handshake ran, but b is not open until the digest matched.
    EXPECT_EQ(kDtlsConnecting, b_->dtls_state());
    EXPECT_FALSE(b_->writable());

    if (matching) {
      SetFingerprint(b_.get(), cert_a_);
      // The adapter announces the open stream from the thread's queue.
      rtc::Thread::Current()->ProcessMessages(0);
      EXPECT_EQ(kDtlsConnected, b_->dtls_state());
      EXPECT_TRUE(b_->writable());
    } else {
      auto wrong = FingerprintOf(MakeDtlsTestCertificate("mallory"));
      // A mismatch does not fail the description, but the transport.
      EXPECT_TRUE(b_->SetRemoteFingerprint(
          wrong->algorithm, wrong->digest.cdata(), wrong->digest.size()));
      EXPECT_EQ(kDtlsFailed, b_->dtls_state());
      EXPECT_FALSE(b_->writable());
      auto failed = sink.Named("dtls_state_change");
      ASSERT_FALSE(failed.empty());
      EXPECT_EQ("set certificate digest failed",
                failed.back().body["reason"].asString());
      // Nothing gets through a failed transport, either way.
      const std::string srtp = RtpLike(30);
      EXPECT_EQ(-1,
                b_->SendPacket(srtp.data(), srtp.size(), rtc::PacketOptions(),
                               kPacketFlagSrtpBypass));
      ice_b_->Receive(srtp);
      if (a_->dtls_state() == kDtlsConnected)
        a_->SendPacket("hello", 5, rtc::PacketOptions(), 0);
      dtls_test::DeliverUntilQuiet(ice_a_, ice_b_);
      EXPECT_TRUE(lb.packets.empty());
      uint8_t key[60];
      // No keys are handed out for an unverified peer.
      int suite = 0;
      EXPECT_FALSE(b_->GetSrtpCryptoSuite(&suite));
      (void)key;
    }
  }
}

TEST_F(DtlsTransportPairTest, WrongFingerprintFailsTheHandshake) {
  dtls_test::RecordingNetEventSink sink;
  DtlsListener la(a_.get());
  DtlsListener lb(b_.get());
  ASSERT_TRUE(a_->SetLocalCertificate(cert_a_));
  ASSERT_TRUE(b_->SetLocalCertificate(cert_b_));
  ASSERT_TRUE(a_->SetDtlsRole(rtc::SSL_CLIENT));
  ASSERT_TRUE(b_->SetDtlsRole(rtc::SSL_SERVER));
  SetFingerprint(a_.get(), MakeDtlsTestCertificate("mallory"));
  SetFingerprint(b_.get(), cert_a_);
  ice_a_->SetWritable(true);
  ice_b_->SetWritable(true);
  dtls_test::DeliverUntilQuiet(ice_a_, ice_b_);
  EXPECT_EQ(kDtlsFailed, a_->dtls_state());
  EXPECT_NE(kDtlsConnected, b_->dtls_state());
  EXPECT_FALSE(a_->writable());
  EXPECT_EQ(0, la.writable_events);
  EXPECT_TRUE(la.packets.empty());
  EXPECT_TRUE(lb.packets.empty());
  uint8_t key[60];
  EXPECT_FALSE(a_->ExportKeyingMaterial("EXTRACTOR-dtls_srtp", nullptr, 0,
                                        false, key, sizeof(key)));
  ASSERT_FALSE(la.errors.empty());
  auto errors = sink.Named("dtls_handshake_error");
  ASSERT_FALSE(errors.empty());
  EXPECT_EQ("ssl_client", errors[0].body["dtls_role"].asString());
  EXPECT_TRUE(errors[0].body.isMember("chello_cnt"));
}

TEST_F(DtlsTransportPairTest, ClientHelloCachedWhileClientIsDiscarded) {
  dtls_test::DtlsLogCollector logs;
  ASSERT_TRUE(b_->SetLocalCertificate(cert_b_));
  ASSERT_TRUE(b_->SetDtlsRole(rtc::SSL_CLIENT));
  SetFingerprint(b_.get(), cert_a_);  // Adapter made, ICE not writable yet.
  ASSERT_EQ(kDtlsNew, b_->dtls_state());

  // a, also a client, sends its ClientHello first.
  ASSERT_TRUE(a_->SetLocalCertificate(cert_a_));
  ASSERT_TRUE(a_->SetDtlsRole(rtc::SSL_CLIENT));
  SetFingerprint(a_.get(), cert_b_);
  ice_a_->SetWritable(true);
  ASSERT_EQ(1u, ice_a_->DeliverPending());
  EXPECT_EQ(1, logs.Count("Caching DTLS ClientHello packet"));
  ice_b_->SetWritable(true);
  EXPECT_EQ(1, logs.Count("Discarding cached DTLS ClientHello packet because "
                          "we don't have the server role."));
  EXPECT_EQ(0, logs.Count("Handling cached DTLS ClientHello packet."));
  EXPECT_EQ(kDtlsConnecting, b_->dtls_state());
}

TEST_F(DtlsTransportPairTest, LaterClientHelloReplacesTheCachedOne) {
  ASSERT_TRUE(b_->SetLocalCertificate(cert_b_));
  ASSERT_TRUE(b_->SetDtlsRole(rtc::SSL_SERVER));
  SetFingerprint(b_.get(), cert_a_);  // Adapter made, ICE not writable yet.
  ASSERT_TRUE(a_->SetLocalCertificate(cert_a_));
  ASSERT_TRUE(a_->SetDtlsRole(rtc::SSL_CLIENT));
  SetFingerprint(a_.get(), cert_b_);
  ice_a_->SetWritable(true);
  ASSERT_EQ(1u, ice_a_->sent().size());
  const std::string real_hello = ice_a_->sent()[0];
  ice_a_->DropPending();

  // A malformed hello first, then the real one: only the last is kept.
  std::string junk(60, 'j');
  junk[0] = 22;
  junk[11] = 0;
  junk[12] = 47;
  junk[13] = 1;
  ice_b_->Receive(junk);
  ice_b_->Receive(real_hello);
  ice_b_->SetWritable(true);
  dtls_test::DeliverUntilQuiet(ice_a_, ice_b_);
  EXPECT_EQ(kDtlsConnected, b_->dtls_state());
  EXPECT_EQ(kDtlsConnected, a_->dtls_state());
}

TEST_F(DtlsTransportPairTest,
       PacketsBeforeDtlsStartedAreDroppedUnlessClientHello) {
  dtls_test::DtlsLogCollector logs;
  DtlsListener lb(b_.get());
  ASSERT_TRUE(b_->SetLocalCertificate(cert_b_));
  ice_b_->Receive(RtpLike(40));
  EXPECT_EQ(1, logs.Count("Packet received before we know if we are doing "
                          "DTLS or not."));
  EXPECT_EQ(1, logs.Count("Not a DTLS ClientHello packet; dropping."));
  EXPECT_TRUE(lb.packets.empty());
  EXPECT_EQ(kDtlsNew, b_->dtls_state());
}

TEST_F(DtlsTransportPairTest, OverrunningRecordIsDroppedBeforeTheAdapter) {
  Connect();
  dtls_test::RecordingNetEventSink sink;
  DtlsListener la(a_.get());
  // An application-data record header that claims 200 octets but has 20.
  std::string bad(33, 'z');
  bad[0] = 23;
  bad[11] = 0;
  bad[12] = static_cast<char>(200);
  dtls_test::DtlsLogCollector logs;
  ice_a_->Receive(bad);
  EXPECT_EQ(1, logs.Count("Failed to handle DTLS packet."));
  EXPECT_EQ(1,
            a_->handshake_stats().counters[DtlsHandshakeStats::kLengthOverrun]);
  EXPECT_TRUE(sink.events.empty());
  EXPECT_TRUE(la.packets.empty());
  EXPECT_EQ(kDtlsConnected, a_->dtls_state());
}

TEST_F(DtlsTransportPairTest, HandshakeTimeoutFollowsIceRtt) {
  struct Case {
    std::optional<int32_t> rtt;
    int timeout;  // 0: the adapter's default.
  } cases[] = {
      {10, 50}, {2000, 3000}, {700, 1400}, {25, 50}, {std::nullopt, 0}};
  for (const Case& c : cases) {
    Recreate(CryptoOptions(), CryptoOptions());
    dtls_test::DtlsLogCollector logs;
    ice_a_->SetRtt(c.rtt);
    ASSERT_TRUE(a_->SetLocalCertificate(cert_a_));
    ASSERT_TRUE(a_->SetDtlsRole(rtc::SSL_CLIENT));
    SetFingerprint(a_.get(), cert_b_);
    ice_a_->SetWritable(true);
    if (c.timeout) {
      EXPECT_EQ(1, logs.Count("configuring DTLS handshake timeout " +
                              std::to_string(c.timeout) + " based on ICE RTT " +
                              std::to_string(*c.rtt)))
          << logs.All();
    } else {
      EXPECT_EQ(1, logs.Count("no RTT estimate - using default DTLS "
                              "handshake timeout"));
    }
  }
}

// The retransmission timer of the handshake runs on the thread's clock:
// with an injected clock it is due exactly at the configured timeout.
TEST_F(DtlsTransportPairTest, RetransmissionTimerIsArmedOnTheInjectedClock) {
  class StepClock : public rtc::ClockInterface {
   public:
    int64_t TimeNanos() const override { return nanos; }
    int64_t nanos = 5000000000000;
  } clock;
  rtc::ClockInterface* previous = rtc::SetInjectedClock(&clock);
  rtc::Thread* thread = rtc::Thread::Current();
  ASSERT_NE(nullptr, thread);
  // Nothing else waits on this thread.
  thread->Clear(nullptr);
  for (int32_t rtt : {10, 700}) {
    Recreate(CryptoOptions(), CryptoOptions());
    ice_a_->SetRtt(rtt);
    ASSERT_TRUE(a_->SetLocalCertificate(cert_a_));
    ASSERT_TRUE(a_->SetDtlsRole(rtc::SSL_CLIENT));
    SetFingerprint(a_.get(), cert_b_);
    ice_a_->SetWritable(true);
    ASSERT_EQ(1u, ice_a_->sent().size());  // The ClientHello.
    const int64_t timeout_ms = 2 * rtt < 50 ? 50 : 2 * rtt;
    rtc::Message msg;
    // The library reports what is left of the timeout, a little less than
    // the whole after the microseconds the handshake step took.
    clock.nanos += (timeout_ms - 5) * 1000000;
    EXPECT_FALSE(thread->Peek(&msg, 0)) << rtt;
    clock.nanos += 5 * 1000000;
    ASSERT_TRUE(thread->Peek(&msg, 0)) << rtt;
    EXPECT_EQ(
        static_cast<uint32_t>(rtc::OpenSSLStreamAdapter::kDtlsTimeoutMessageId),
        msg.message_id);
    a_.reset();
    thread->Clear(nullptr);
  }
  rtc::SetInjectedClock(previous);
}

TEST_F(DtlsTransportPairTest,
       EmptyRemoteAlgorithmNeedsExplicitPlaintextFallback) {
  struct Case {
    bool certificate;
    bool fallback;
    bool accepted;
    bool dtls_after;
    int32_t state_after;
  } cases[] = {
      {true, false, false, true, kDtlsFailed},
      {true, true, true, false, kDtlsNew},
      {false, false, true, false, kDtlsNew},
  };
  for (const Case& c : cases) {
    Recreate(CryptoOptions(), CryptoOptions());
    DtlsListener la(a_.get());
    if (c.certificate) {
      ASSERT_TRUE(a_->SetLocalCertificate(cert_a_));
    }
    a_->SetPlaintextFallbackAllowed(c.fallback);
    EXPECT_EQ(c.accepted, a_->SetRemoteFingerprint("", nullptr, 0));
    EXPECT_EQ(c.dtls_after, a_->IsDtlsActive());
    EXPECT_EQ(c.state_after, a_->dtls_state());
    ice_a_->SetWritable(true);
    const std::string plain = "plain packet";
    ice_a_->Receive(plain);
    if (c.dtls_after) {
      EXPECT_FALSE(a_->writable());
      EXPECT_EQ(-1, a_->SendPacket(plain.data(), plain.size(),
                                   rtc::PacketOptions(), 0));
      EXPECT_TRUE(la.packets.empty());
    } else {
      // Without DTLS packets pass straight through, unmarked.
      EXPECT_TRUE(a_->writable());
      EXPECT_EQ(static_cast<int>(plain.size()),
                a_->SendPacket(plain.data(), plain.size(), rtc::PacketOptions(),
                               kPacketFlagSrtpBypass));
      EXPECT_EQ(0, ice_a_->sent_flags().back());
      ASSERT_EQ(1u, la.packets.size());
      EXPECT_EQ(0, la.flags_seen[0]);
    }
  }
}

TEST_F(DtlsTransportPairTest, StateEventsCarryCountersAndRoleOnlyWhenSet) {
  dtls_test::RecordingNetEventSink sink;
  ASSERT_TRUE(a_->SetLocalCertificate(cert_a_));
  // No role yet: the failure's event has no role member.
  EXPECT_FALSE(a_->SetRemoteFingerprint("", nullptr, 0));
  auto events = sink.Named("dtls_state_change");
  ASSERT_EQ(1u, events.size());
  const Json::Value& body = events[0].body;
  EXPECT_FALSE(body.isMember("dtls_role"));
  EXPECT_EQ("failed", body["cur_state"].asString());
  EXPECT_EQ("new", body["prev_state"].asString());
  for (const char* counter :
       {"chello_cnt", "shello_cnt", "ckey_cnt", "skey_cnt", "ticket_cnt"}) {
    ASSERT_TRUE(body.isMember(counter)) << counter;
    EXPECT_EQ(0, body[counter].asInt()) << counter;
  }
  // The same state again changes nothing.
  EXPECT_FALSE(a_->SetRemoteFingerprint("", nullptr, 0));
  EXPECT_EQ(1u, sink.Named("dtls_state_change").size());

  Recreate(CryptoOptions(), CryptoOptions());
  sink.events.clear();
  // A flight held up past the handshake's retransmission timeout (3 s of
  // real time, only on a heavily loaded machine) is sent again and its
  // records counted again; the exact counts below hold for a handshake
  // that finished within the timeout.
  const int64_t started_ms = rtc::TimeMillis();
  Connect();
  const bool retransmission_possible =
      rtc::TimeMillis() - started_ms >= 2 * kUnhurriedRttMs;
  // The client's change to connected.
  Json::Value connected;
  for (const dtls_test::NetEvent& e : sink.Named("dtls_state_change")) {
    if (e.body["dtls_role"].asString() == "ssl_client" &&
        e.body["cur_state"].asString() == "connected")
      connected = e.body;
  }
  ASSERT_TRUE(connected.isObject());
  EXPECT_EQ("connecting", connected["prev_state"].asString());
  EXPECT_EQ("normal", connected["reason"].asString());
  if (retransmission_possible) {
    EXPECT_GE(connected["shello_cnt"].asInt(), 1);
    EXPECT_GE(sink.Named("dtls_server_hello").size(), 1u);
    EXPECT_GE(sink.Named("dtls_client_hello").size(), 2u);
    EXPECT_GE(sink.Named("dtls_ckey_exchange").size(), 1u);
    return;
  }
  EXPECT_EQ(1, connected["shello_cnt"].asInt());
  EXPECT_EQ(1u, sink.Named("dtls_server_hello").size());
  // Records are counted by their first body octet whatever their type, so
  // the ChangeCipherSpec record (body 1) the client receives counts as a
  // client hello there too.
  EXPECT_EQ(2u, sink.Named("dtls_client_hello").size());
  EXPECT_EQ(1u, sink.Named("dtls_ckey_exchange").size());
}

TEST_F(DtlsTransportPairTest, EventLogRecordsStateAndWritability) {
  class CountingEventLog : public RtcEventLog {
   public:
    bool StartLogging(std::unique_ptr<RtcEventLogOutput>, int64_t) override {
      return true;
    }
    void StopLogging() override {}
    void Log(std::unique_ptr<EventLogRecord> record) override {
      types.push_back(record->GetType());
    }
    std::vector<int32_t> types;
  } log;
  auto ice = std::make_unique<QueuedIceTransport>("audio", 1);
  QueuedIceTransport* raw = ice.get();
  DtlsTransport t(std::move(ice), CryptoOptions(), &log);
  raw->SetWritable(true);  // No DTLS: writable follows ICE.
  EXPECT_EQ(std::vector<int32_t>({kEventLogDtlsWritableState}), log.types);
}

TEST_F(DtlsTransportPairTest, CertificateRoleAndVersionRules) {
  EXPECT_TRUE(a_->SetLocalCertificate(nullptr));
  EXPECT_FALSE(a_->IsDtlsActive());
  EXPECT_TRUE(a_->SetSslMaxProtocolVersion(rtc::SSL_PROTOCOL_DTLS_12));
  ASSERT_TRUE(a_->SetLocalCertificate(cert_a_));
  EXPECT_TRUE(a_->IsDtlsActive());
  EXPECT_TRUE(a_->SetLocalCertificate(cert_a_));   // The same one.
  EXPECT_FALSE(a_->SetLocalCertificate(cert_b_));  // Another one.
  EXPECT_EQ(cert_a_, a_->GetLocalCertificate());
  EXPECT_FALSE(a_->SetSslMaxProtocolVersion(rtc::SSL_PROTOCOL_DTLS_12));

  int32_t role = -1;
  EXPECT_FALSE(a_->GetDtlsRole(&role));
  EXPECT_TRUE(a_->SetDtlsRole(rtc::SSL_SERVER));
  EXPECT_TRUE(a_->SetDtlsRole(rtc::SSL_CLIENT));  // No adapter: free.
  SetFingerprint(a_.get(), cert_b_);
  EXPECT_TRUE(a_->SetDtlsRole(rtc::SSL_CLIENT));
  EXPECT_FALSE(a_->SetDtlsRole(rtc::SSL_SERVER));  // Not reversible now.
  ASSERT_TRUE(a_->GetDtlsRole(&role));
  EXPECT_EQ(rtc::SSL_CLIENT, role);
  // The same fingerprint again is ignored; a fingerprint without a
  // certificate is refused.
  SetFingerprint(a_.get(), cert_b_);
  auto fp = FingerprintOf(cert_a_);
  EXPECT_FALSE(b_->SetRemoteFingerprint(fp->algorithm, fp->digest.cdata(),
                                        fp->digest.size()));
}

TEST_F(DtlsTransportPairTest, ChangedFingerprintRestartsFromNew) {
  DtlsListener la(a_.get());
  Connect();
  ASSERT_EQ(kDtlsConnected, a_->dtls_state());
  la.states.clear();
  SetFingerprint(a_.get(), MakeDtlsTestCertificate("other"));
  // Back to new, then a fresh handshake starts at once over writable ICE.
  EXPECT_EQ(std::vector<int32_t>({kDtlsNew, kDtlsConnecting}), la.states);
  EXPECT_FALSE(a_->writable());
}

TEST_F(DtlsTransportPairTest, ExternalKeysSwitchesAndInUse) {
  DtlsListener la(a_.get());
  std::vector<uint8_t> send(30, 1), recv(30, 2), out_s, out_r;
  int32_t suite = 0;
  a_->SetExternalSrtpKeys(1, send, recv);  // Ignored while disabled.
  EXPECT_FALSE(a_->GetExternalSrtpKeys(&suite, &out_s, &out_r));
  EXPECT_EQ(0, suite);
  a_->EnableExternalSrtpKeys(true);
  EXPECT_TRUE(a_->HasExternalSrtpKeys());
  ASSERT_TRUE(a_->GetExternalSrtpKeys(&suite, &out_s, &out_r));
  EXPECT_TRUE(out_s.empty());
  a_->SetExternalSrtpKeys(7, send, recv);
  ASSERT_TRUE(a_->GetExternalSrtpKeys(&suite, &out_s, &out_r));
  EXPECT_EQ(7, suite);
  EXPECT_EQ(send, out_s);
  EXPECT_EQ(recv, out_r);

  std::shared_ptr<DtlsTransportInternal> other = std::move(b_);
  a_->RequestDtlsTransportSwitch(other);
  EXPECT_EQ(a_.get(), la.switch_from);
  EXPECT_EQ(other, la.switch_to);

  EXPECT_FALSE(a_->in_use());
  a_->SetInUse(true);
  EXPECT_TRUE(a_->in_use());

  // After a switch toward the peer path, writability changes silently.
  a_->NotifyRtpTransportSwitched(2);
  ice_a_->SetWritable(true);
  EXPECT_EQ(1, la.writable_events);
  a_->NotifyRtpTransportSwitched(1);
  ice_a_->SetWritable(false);
  EXPECT_FALSE(a_->writable());
  EXPECT_EQ(1, la.writable_events);
  EXPECT_EQ(std::vector<int32_t>({2, 1}), la.paths);

  DtlsTransportInternal* raw = a_.get();
  a_.reset();
  EXPECT_EQ(raw, la.destroyed);
}

TEST_F(DtlsTransportPairTest, PacketTransportCallsReachTheIceTransport) {
  DtlsListener la(a_.get());
  EXPECT_EQ("DtlsTransport[audio|1|__]", a_->ToString());
  EXPECT_EQ(0, a_->SetOption(rtc::Socket::OPT_SNDBUF, 5));
  EXPECT_EQ(std::make_pair(2, 5), ice_a_->last_option());
  EXPECT_EQ(77, a_->GetError());
  NetworkRoute route;
  route.local_network_id = 3;
  ice_a_->SetRoute(route);
  ASSERT_TRUE(a_->network_route());
  EXPECT_EQ(3, a_->network_route()->local_network_id);
  ice_a_->SetReceiving(true);
  ice_a_->SetWritable(true);
  EXPECT_EQ("DtlsTransport[audio|1|RW]", a_->ToString());
  EXPECT_FALSE(a_->strong_writable());
  ice_a_->SetStrongWritable(true);
  EXPECT_TRUE(a_->strong_writable());
  EXPECT_EQ(1, la.receiving_events);
  EXPECT_EQ(1, a_->component());
}

}  // namespace
}  // namespace vexo
