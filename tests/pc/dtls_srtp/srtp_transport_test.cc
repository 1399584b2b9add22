#include "pc/dtls_srtp/srtp_transport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/rtc/base64.h"
#include "media_engine/transport/rtp_packet_hook.h"
#include "tests/base/rtc/util_test_log_sink.h"
#include "tests/pc/dtls_srtp/srtp_test_util.h"

namespace vexo {
namespace srtp_transport_test {

namespace stu = srtp_test_util;

class LoopPacketTransport : public PacketTransport {
 public:
  const std::string& transport_name() const override { return name_; }
  bool writable() const override { return writable_; }
  std::optional<NetworkRoute> network_route() const override { return route; }
  int SendPacket(const char* data,
                 size_t len,
                 const rtc::PacketOptions& /*options*/,
                 int /*flags*/) override {
    sent.emplace_back(reinterpret_cast<const uint8_t*>(data),
                      reinterpret_cast<const uint8_t*>(data) + len);
    if (peer)
      peer->SignalReadPacket(peer, data, len, 1234, 0);
    return static_cast<int>(len);
  }
  int GetError() override { return 0; }
  void SetWritable(bool writable) {
    writable_ = writable;
    SignalWritableState(this);
    if (writable)
      SignalReadyToSend(this);
  }
  void ChangeRoute(int overhead) {
    NetworkRoute r;
    r.connected = true;
    r.packet_overhead = overhead;
    route = r;
    SignalNetworkRouteChanged(route);
  }

  LoopPacketTransport* peer = nullptr;
  std::optional<NetworkRoute> route;
  std::vector<std::vector<uint8_t>> sent;

 private:
  std::string name_ = "loop";
  bool writable_ = false;
};

class Sink : public nbr::RtpPacketSink {
 public:
  void OnRtpPacket(nbr::NBRNetRtpPacket packet) override {
    seqs.push_back(packet.SequenceNumber());
  }
  bool IsReceivePortActive() const override { return true; }
  std::vector<uint16_t> seqs;
};

class Events : public rtc::SignalReceiver {
 public:
  void Attach(RtpTransport* t) {
    t->SignalWritableStateChanged.connect(this, &Events::OnWritable);
    t->SignalRtcpPacketReceived.connect(this, &Events::OnRtcp);
    t->SignalRtpDecryptionFailed.connect(this, &Events::OnRtpFailure);
    t->SignalRtcpDecryptionFailed.connect(this, &Events::OnRtcpFailure);
    t->SignalNetworkRouteChanged.connect(this, &Events::OnRoute);
  }
  void OnWritable(bool w) { writable.push_back(w); }
  void OnRtcp(rtc::CopyOnWriteBuffer* p, int64_t) {
    rtcp.emplace_back(p->cdata<uint8_t>(), p->cdata<uint8_t>() + p->size());
  }
  void OnRtpFailure(int32_t n) { rtp_failures.push_back(n); }
  void OnRtcpFailure(int32_t n) { rtcp_failures.push_back(n); }
  void OnRoute(std::optional<NetworkRoute> r) {
    overheads.push_back(r ? r->packet_overhead : -1);
  }
  std::vector<bool> writable;
  std::vector<std::vector<uint8_t>> rtcp;
  std::vector<int32_t> rtp_failures;
  std::vector<int32_t> rtcp_failures;
  std::vector<int> overheads;
};

class DuplicatingHook : public nbr::RtpPacketHook {
 public:
  std::vector<nbr::RtpPacketHookRecord> OnOutgoingPacket(
      nbr::RtpPacketHookRecord record) override {
    std::vector<nbr::RtpPacketHookRecord> out;
    for (int i = 0; i < copies; ++i) {
      out.push_back(record);
      // Each copy is a packet of its own (next sequence number).
      out.back().packet.MutableData<uint8_t>()[3] += static_cast<uint8_t>(i);
    }
    return out;
  }
  std::vector<nbr::RtpPacketHookRecord> OnIncomingPacket(
      nbr::RtpPacketHookRecord record) override {
    std::vector<nbr::RtpPacketHookRecord> out;
    out.push_back(std::move(record));
    return out;
  }
  int copies = 2;
};

CryptoAttribute Sdes(const std::string& suite, size_t len, uint8_t seed) {
  const std::vector<uint8_t> key = stu::MasterKey(len, seed);
  return CryptoAttribute(
      1, suite,
      "inline:" + rtc::Base64::Encode(std::string(key.begin(), key.end())), "");
}

// Two SRTP transports wired back to back over loop packet transports.
class SrtpTransportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    a_net_.peer = &b_net_;
    b_net_.peer = &a_net_;
    a_ = std::make_unique<SrtpTransport>(true);
    b_ = std::make_unique<SrtpTransport>(true);
    a_events_.Attach(a_.get());
    b_events_.Attach(b_.get());
    a_->SetRtpPacketTransport(&a_net_);
    b_->SetRtpPacketTransport(&b_net_);
    a_net_.SetWritable(true);
    b_net_.SetWritable(true);
    nbr::RtpDemuxerCriteria criteria;
    criteria.ssrcs = {0x1234};
    ASSERT_TRUE(b_->RegisterRtpDemuxerSink(criteria, &b_sink_));
  }
  void KeyBoth(int suite, size_t len) {
    const std::vector<uint8_t> k1 = stu::MasterKey(len, 1);
    const std::vector<uint8_t> k2 = stu::MasterKey(len, 2);
    const int n = static_cast<int>(len);
    ASSERT_TRUE(
        a_->SetRtpParams(suite, k1.data(), n, {}, suite, k2.data(), n, {}));
    ASSERT_TRUE(
        b_->SetRtpParams(suite, k2.data(), n, {}, suite, k1.data(), n, {}));
  }
  bool SendRtp(SrtpTransport* t, uint16_t seq, size_t capacity_extra = 64) {
    std::vector<uint8_t> p = stu::RtpPacket(seq, 0x1234, 100);
    rtc::CopyOnWriteBuffer buf(p.data(), p.size(), p.size() + capacity_extra);
    return t->SendRtpPacket(&buf, rtc::PacketOptions(), 0);
  }
  bool SendRtcp(SrtpTransport* t) {
    std::vector<uint8_t> p = stu::RtcpPacket(0x1234);
    rtc::CopyOnWriteBuffer buf(p.data(), p.size(), p.size() + 64);
    return t->SendRtcpPacket(&buf, rtc::PacketOptions(), 0);
  }

  LoopPacketTransport a_net_;
  LoopPacketTransport b_net_;
  std::unique_ptr<SrtpTransport> a_;
  std::unique_ptr<SrtpTransport> b_;
  Events a_events_;
  Events b_events_;
  Sink b_sink_;
};

TEST_F(SrtpTransportTest, InactiveRefusesToSendAndDropsWhatArrives) {
  rtc::test::CapturingLogSink sink;
  EXPECT_FALSE(a_->IsSrtpActive());
  EXPECT_FALSE(a_->IsWritable(false));
  EXPECT_FALSE(SendRtp(a_.get(), 1));
  EXPECT_FALSE(SendRtcp(a_.get()));
  EXPECT_TRUE(a_net_.sent.empty());
  EXPECT_EQ(2, sink.Count("Failed to send the packet because SRTP transport is "
                          "inactive."));
  b_net_.SignalReadPacket(
      &b_net_, "\x80\x60\x00\x01\x00\x00\x00\x00\x00\x00\x12\x34", 12, 0, 0);
  EXPECT_TRUE(sink.Contains(
      "Inactive SRTP transport received an RTP packet. Drop it."));
  EXPECT_TRUE(b_sink_.seqs.empty());
  int overhead = 0;
  EXPECT_FALSE(a_->GetSrtpOverhead(&overhead));
  EXPECT_TRUE(sink.Contains("Failed to GetSrtpOverhead: SRTP not active"));
}

TEST_F(SrtpTransportTest, SdesKeysActivateBothDirections) {
  rtc::test::CapturingLogSink sink;
  const CryptoAttribute k1 = Sdes("AES_CM_128_HMAC_SHA1_80", 30, 10);
  const CryptoAttribute k2 = Sdes("AES_CM_128_HMAC_SHA1_80", 30, 20);
  struct Case {
    const char* name;
    bool send;
    CryptoAttribute params;
    RTCErrorType type;
    const char* message;
  } refused[] = {
      {"unknown suite", true, Sdes("F8_128_HMAC_SHA1_80", 30, 1),
       RTCErrorType::INVALID_PARAMETER, "Invalid SRTP crypto suite"},
      {"short key", true, Sdes("AES_CM_128_HMAC_SHA1_80", 29, 1),
       RTCErrorType::INVALID_PARAMETER,
       "Failed to parse the crypto key params"},
      {"lifetime", true,
       CryptoAttribute(1, "AES_CM_128_HMAC_SHA1_80", k1.key_params + "|2^20",
                       ""),
       RTCErrorType::INVALID_PARAMETER,
       "Failed to parse the crypto key params"},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.name);
    RTCError e =
        c.send ? a_->SetSrtpSendKey(c.params) : a_->SetSrtpReceiveKey(c.params);
    EXPECT_EQ(c.type, e.type());
    EXPECT_EQ(std::string(c.message), e.message());
  }
  ASSERT_TRUE(a_->SetSrtpSendKey(k1).ok());
  EXPECT_FALSE(a_->IsSrtpActive());
  RTCError twice = a_->SetSrtpSendKey(k1);
  EXPECT_EQ(RTCErrorType::UNSUPPORTED_OPERATION, twice.type());
  EXPECT_TRUE(
      sink.Contains("Setting the SRTP send key twice is currently unsupported. "
                    "(UNSUPPORTED_OPERATION)"));
  RTCError mixed = a_->SetSrtpReceiveKey(Sdes("AEAD_AES_256_GCM", 44, 3));
  EXPECT_EQ(RTCErrorType::UNSUPPORTED_OPERATION, mixed.type());
  EXPECT_EQ(
      std::string(
          "The send key and receive key must have the same cipher suite."),
      mixed.message());
  ASSERT_TRUE(a_->SetSrtpReceiveKey(k2).ok());
  EXPECT_TRUE(a_->IsSrtpActive());
  ASSERT_FALSE(a_events_.writable.empty());
  EXPECT_TRUE(a_events_.writable.back());
  EXPECT_TRUE(a_->writable());
  ASSERT_TRUE(b_->SetSrtpReceiveKey(k1).ok());
  ASSERT_TRUE(b_->SetSrtpSendKey(k2).ok());

  ASSERT_TRUE(SendRtp(a_.get(), 5));
  ASSERT_TRUE(SendRtp(a_.get(), 6));
  EXPECT_EQ(std::vector<uint16_t>({5, 6}), b_sink_.seqs);
  // On the wire the payload is not in the clear and the tag is there.
  ASSERT_EQ(2u, a_net_.sent.size());
  EXPECT_EQ(112u + 10u, a_net_.sent[0].size());
  EXPECT_NE(
      stu::RtpPacket(5, 0x1234, 100),
      std::vector<uint8_t>(a_net_.sent[0].begin(), a_net_.sent[0].end() - 10));
  ASSERT_TRUE(SendRtcp(b_.get()));
  ASSERT_EQ(1u, a_events_.rtcp.size());
  EXPECT_EQ(stu::RtcpPacket(0x1234), a_events_.rtcp[0]);
  // No key text in any log line.
  for (const std::string& line : sink.lines()) {
    EXPECT_EQ(std::string::npos, line.find(k1.key_params.substr(7, 12)));
    EXPECT_EQ(std::string::npos, line.find("inline:"));
  }
}

TEST_F(SrtpTransportTest, ParamsUpdateInPlaceAndRtcpSessionsOnce) {
  rtc::test::CapturingLogSink sink;
  KeyBoth(1, 30);
  EXPECT_TRUE(sink.Contains(
      "SRTP activated with negotiated parameters: send cipher_suite 1 recv "
      "cipher_suite 1"));
  ASSERT_TRUE(SendRtp(a_.get(), 1));
  KeyBoth(8, 44);
  EXPECT_TRUE(sink.Contains(
      "SRTP updated with negotiated parameters: send cipher_suite 8 recv "
      "cipher_suite 8"));
  ASSERT_TRUE(SendRtp(a_.get(), 2));
  EXPECT_EQ(112u + 16u, a_net_.sent.back().size());
  EXPECT_EQ(std::vector<uint16_t>({1, 2}), b_sink_.seqs);

  // RTCP goes through the RTP sessions until RTCP sessions exist.
  ASSERT_TRUE(SendRtcp(a_.get()));
  EXPECT_EQ(1u, b_events_.rtcp.size());
  const std::vector<uint8_t> r1 = stu::MasterKey(30, 41);
  const std::vector<uint8_t> r2 = stu::MasterKey(30, 42);
  ASSERT_TRUE(a_->SetRtcpParams(1, r1.data(), 30, {}, 1, r2.data(), 30, {}));
  EXPECT_FALSE(a_->SetRtcpParams(1, r1.data(), 30, {}, 1, r2.data(), 30, {}));
  EXPECT_TRUE(
      sink.Contains("Tried to set SRTCP Params when filter already active"));
  // b still unprotects RTCP with its RTP session: a's RTCP now fails there.
  ASSERT_TRUE(SendRtcp(a_.get()));
  EXPECT_EQ(1u, b_events_.rtcp.size());
  EXPECT_EQ(std::vector<int32_t>({1}), b_events_.rtcp_failures);
  ASSERT_TRUE(b_->SetRtcpParams(1, r2.data(), 30, {}, 1, r1.data(), 30, {}));
  ASSERT_TRUE(SendRtcp(a_.get()));
  EXPECT_EQ(2u, b_events_.rtcp.size());
  // A 32-octet report, the index word and the tag.
  EXPECT_EQ(32u + 4u + 10u, a_net_.sent.back().size());

  // A failed update resets everything.
  EXPECT_FALSE(a_->SetRtpParams(1, r1.data(), 29, {}, 1, r2.data(), 30, {}));
  EXPECT_FALSE(a_->IsSrtpActive());
  EXPECT_TRUE(sink.Contains("The params in SRTP transport are reset."));
  EXPECT_FALSE(a_events_.writable.back());
}

TEST_F(SrtpTransportTest, DecryptionFailuresAreCountedAndLoggedPerHundred) {
  rtc::test::CapturingLogSink sink;
  KeyBoth(1, 30);
  const std::vector<uint8_t> k3 = stu::MasterKey(30, 3);
  // a sends with a key b does not know.
  ASSERT_TRUE(a_->SetRtpParams(1, k3.data(), 30, {}, 1, k3.data(), 30, {}));
  for (uint16_t seq = 0; seq < 201; ++seq)
    ASSERT_TRUE(SendRtp(a_.get(), seq));
  EXPECT_TRUE(b_sink_.seqs.empty());
  ASSERT_EQ(201u, b_events_.rtp_failures.size());
  EXPECT_EQ(201, b_events_.rtp_failures.back());
  EXPECT_EQ(3, sink.Count("Failed to unprotect RTP packet: size=122"));
  EXPECT_TRUE(
      sink.Contains("seqnum=200, SSRC=4660, previous failure count: "
                    "200"));
  // RTCP failures are logged every time.
  for (int i = 0; i < 3; ++i)
    ASSERT_TRUE(SendRtcp(a_.get()));
  EXPECT_EQ(std::vector<int32_t>({1, 2, 3}), b_events_.rtcp_failures);
  EXPECT_EQ(3,
            sink.Count("Failed to unprotect RTCP packet: size=46, type=201"));
}

TEST_F(SrtpTransportTest, HookRecordsAreProtectedOneByOne) {
  DuplicatingHook hook;
  KeyBoth(7, 28);
  a_->SetPacketHook(&hook);
  ASSERT_TRUE(SendRtp(a_.get(), 10));
  EXPECT_EQ(std::vector<uint16_t>({10, 11}), b_sink_.seqs);
  EXPECT_EQ(2u, a_net_.sent.size());
  hook.copies = 0;
  EXPECT_TRUE(SendRtp(a_.get(), 20));
  EXPECT_TRUE(SendRtcp(a_.get()));
  EXPECT_EQ(2u, a_net_.sent.size());
  hook.copies = 1;
  ASSERT_TRUE(SendRtcp(a_.get()));
  EXPECT_EQ(1u, b_events_.rtcp.size());
}

TEST_F(SrtpTransportTest, RouteOverheadCarriesTheTag) {
  struct Case {
    int suite;
    size_t len;
    int tag;
  } cases[] = {{1, 30, 10}, {2, 30, 4}, {7, 28, 16}, {8, 44, 16}};
  a_net_.ChangeRoute(40);
  EXPECT_EQ(40, a_events_.overheads.back());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.suite);
    a_->ResetParams();
    KeyBoth(c.suite, c.len);
    a_net_.ChangeRoute(40);
    EXPECT_EQ(40 + c.tag, a_events_.overheads.back());
    int overhead = 0;
    ASSERT_TRUE(a_->GetSrtpOverhead(&overhead));
    EXPECT_EQ(c.tag, overhead);
  }
}

TEST_F(SrtpTransportTest, FullBufferIsStillSentAndCallerCopiesStayPlain) {
  KeyBoth(1, 30);
  std::vector<uint8_t> p = stu::RtpPacket(30, 0x1234, 100);
  rtc::CopyOnWriteBuffer buf(p.data(), p.size(), p.size());
  const rtc::CopyOnWriteBuffer shared = buf;
  ASSERT_TRUE(a_->SendRtpPacket(&buf, rtc::PacketOptions(), 0));
  EXPECT_EQ(std::vector<uint16_t>({30}), b_sink_.seqs);
  EXPECT_EQ(p, std::vector<uint8_t>(shared.cdata<uint8_t>(),
                                    shared.cdata<uint8_t>() + shared.size()));
}

// The owner moves the transport to a path with known keys: the sessions are
// dropped without a writable change and keyed again at once; media keeps
// flowing and an old packet replayed after the switch is refused.
TEST_F(SrtpTransportTest, SwitchWithExternalKeys) {
  KeyBoth(1, 30);
  ASSERT_TRUE(SendRtp(a_.get(), 100));
  const std::vector<uint8_t> first = a_net_.sent.back();
  const size_t writable_events = a_events_.writable.size();
  a_->ResetParamsWithoutNotify();
  EXPECT_FALSE(a_->IsSrtpActive());
  EXPECT_EQ(writable_events, a_events_.writable.size());
  const std::vector<uint8_t> k1 = stu::MasterKey(30, 1);
  const std::vector<uint8_t> k2 = stu::MasterKey(30, 2);
  ASSERT_TRUE(a_->SetRtpParams(1, k1.data(), 30, {}, 1, k2.data(), 30, {}));
  EXPECT_EQ(writable_events, a_events_.writable.size());
  ASSERT_TRUE(SendRtp(a_.get(), 101));
  EXPECT_EQ(std::vector<uint16_t>({100, 101}), b_sink_.seqs);
  b_net_.SignalReadPacket(&b_net_, reinterpret_cast<const char*>(first.data()),
                          first.size(), 0, 0);
  EXPECT_EQ(2u, b_sink_.seqs.size());
  EXPECT_EQ(std::vector<int32_t>({1}), b_events_.rtp_failures);
}

TEST_F(SrtpTransportTest, ExternalAuthOnTheSendSession) {
  a_->EnableExternalAuth();
  KeyBoth(1, 30);
  EXPECT_TRUE(a_->IsExternalAuthActive());
  uint8_t* key = nullptr;
  int key_len = 0;
  int tag_len = 0;
  ASSERT_TRUE(a_->GetRtpAuthParams(&key, &key_len, &tag_len));
  EXPECT_EQ(20, key_len);
  EXPECT_EQ(10, tag_len);
  // The peer verifies our tags.
  ASSERT_TRUE(SendRtp(a_.get(), 1));
  EXPECT_EQ(std::vector<uint16_t>({1}), b_sink_.seqs);
  EXPECT_FALSE(b_->IsExternalAuthActive());
}

}  // namespace srtp_transport_test
}  // namespace vexo
