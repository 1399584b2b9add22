// End to end against python3-aiortc: our ICE channel, DTLS transport and
// DTLS-SRTP transport answer an aiortc audio offer (exchanged as JSON lines
// on the peer's standard input and output) over real UDP sockets on
// 127.0.0.1. Both sides connect; aiortc decodes the PCMU audio we protect
// and send, and we unprotect and take the audio RTP that aiortc sends. Real
// time, no sleeps: the test waits on socket events, each phase bounded by a
// generous overall limit.
#include <unistd.h>

#include <json/json.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "base/rtc/basic_packet_socket_factory.h"
#include "base/rtc/socket_server.h"
#include "base/rtc/srtp_crypto_suites.h"
#include "base/rtc/ssl_fingerprint.h"
#include "base/rtc/ssl_identity.h"
#include "base/rtc/thread.h"
#include "gtest/gtest.h"
#include "media_engine/rtp_rtcp/rtp_demuxer.h"
#include "pc/dtls_srtp/dtls_srtp_transport.h"
#include "pc/dtls_srtp/dtls_transport.h"
#include "pc/ice/candidate.h"
#include "pc/ice/p2p_transport_channel.h"
#include "tests/pc/ice_peer_process.h"
#include "tests/pc/p2p_transport_channel_test_util.h"
#include "tests/pc/port_test_util.h"

namespace vexo {
namespace aiortc_media_transport_peer_test {

constexpr uint32_t kE2eOurSsrc = 0x0c0a0e01;
constexpr uint8_t kE2ePcmuPayloadType = 0;
constexpr size_t kE2ePcmuFrameOctets = 160;  // 20 ms at 8 kHz
// μ-law 0x80 decodes to the largest positive sample, 32124; 0xff is
// silence.
constexpr uint8_t kE2eLoudPcmu = 0x80;
constexpr int kE2eFramesWanted = 10;

// The value of the first SDP line that starts with `prefix`, or empty.
std::string E2eSdpValue(const std::string& sdp, const std::string& prefix) {
  std::istringstream lines(sdp);
  std::string line;
  while (std::getline(lines, line)) {
    if (!line.empty() && line.back() == '\r')
      line.pop_back();
    if (line.compare(0, prefix.size(), prefix) == 0)
      return line.substr(prefix.size());
  }
  return std::string();
}

// Splits on blanks.
std::vector<std::string> E2eWords(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> words;
  std::string word;
  while (in >> word)
    words.push_back(word);
  return words;
}

// Collects the unprotected RTP that reaches the demuxer.
class E2eRtpSink : public nbr::RtpPacketSink {
 public:
  void OnRtpPacket(nbr::NBRNetRtpPacket packet) override {
    ++count;
    last_payload_type = packet.PayloadType();
    last_payload.assign(packet.payload(),
                        packet.payload() + packet.payload_size());
  }
  bool IsReceivePortActive() const override { return true; }
  int count = 0;
  int last_payload_type = -1;
  std::vector<uint8_t> last_payload;
};

class AiortcMediaTransportPeerTest : public ::testing::Test,
                                     public rtc::SignalReceiver {
 public:
  void OnCandidate(IceTransportInternal*, const Candidate& c) {
    candidates_.push_back(c);
  }

 protected:
  AiortcMediaTransportPeerTest()
      : thread_(rtc::Thread::Current()),
        factory_(thread_),
        network_(port_test_util::NewLoopbackNetwork()) {}
  ~AiortcMediaTransportPeerTest() override { thread_->ProcessMessages(0); }

  // One round of waiting on the sockets (at most 10 ms) and the messages
  // that fell due; then the peer's new output lines are parsed.
  void Pump() {
    thread_->socketserver()->Wait(10, true);
    thread_->ProcessMessages(0);
    const std::string& out = peer_.ReadOutput(0);
    size_t end;
    while ((end = out.find('\n', parsed_)) != std::string::npos) {
      Json::Value value;
      Json::CharReaderBuilder builder;
      std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
      std::string errors;
      const char* begin = out.data() + parsed_;
      if (reader->parse(begin, out.data() + end, &value, &errors) &&
          value.isObject())
        events_.push_back(value);
      parsed_ = end + 1;
    }
  }

  // The first event with "event" == `name`, or null.
  const Json::Value* Event(const std::string& name) const {
    for (const Json::Value& v : events_) {
      if (v.get("event", "").asString() == name)
        return &v;
    }
    return nullptr;
  }
  bool HasState(const std::string& state) const {
    for (const Json::Value& v : events_) {
      if (v.get("event", "").asString() == "state" &&
          v.get("state", "").asString() == state)
        return true;
    }
    return false;
  }

  // Pumps until `done` holds, the peer reports an error or exits, or
  // `limit_s` seconds passed (a bound for a stuck peer, never a measure).
  template <typename Pred>
  bool PumpUntil(Pred done, int limit_s = 60) {
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::seconds(limit_s);
    while (std::chrono::steady_clock::now() < deadline) {
      if (done())
        return true;
      if (Event("error") || peer_.Exited())
        break;
      Pump();
    }
    return done();
  }

  // Starts the peer, takes its offer, builds our transports and answers.
  // With `wrong_fingerprint` our DTLS transport expects another certificate
  // than the one aiortc offers.
  void OfferAndAnswer(bool wrong_fingerprint) {
    const std::string python = "/usr/bin/python3";
    ASSERT_EQ(0, access(python.c_str(), X_OK));
    ASSERT_EQ(0, system("/usr/bin/python3 -c 'import aiortc' 2>/dev/null"))
        << "python3-aiortc is missing: run scripts/install_deps.sh";
    ASSERT_TRUE(peer_.Start(
        {python, std::string(VEXO_TEST_DATA_DIR) + "/pc/aiortc_media_peer.py",
         std::to_string(kE2eFramesWanted)}));

    // The offer.
    std::string offer;
    PumpUntil([&] {
      for (const Json::Value& v : events_) {
        if (v.get("type", "").asString() == "offer")
          offer = v.get("sdp", "").asString();
      }
      return !offer.empty();
    });
    ASSERT_FALSE(offer.empty()) << peer_.output();
    const std::string their_ufrag = E2eSdpValue(offer, "a=ice-ufrag:");
    const std::string their_pwd = E2eSdpValue(offer, "a=ice-pwd:");
    const std::string their_fp = E2eSdpValue(offer, "a=fingerprint:sha-256 ");
    const std::string mid = E2eSdpValue(offer, "a=mid:");
    const std::vector<std::string> cand =
        E2eWords(E2eSdpValue(offer, "a=candidate:"));
    const std::vector<std::string> ssrc =
        E2eWords(E2eSdpValue(offer, "a=ssrc:"));
    ASSERT_FALSE(their_ufrag.empty()) << offer;
    ASSERT_FALSE(their_pwd.empty()) << offer;
    ASSERT_FALSE(their_fp.empty()) << offer;
    ASSERT_GE(cand.size(), 8u) << offer;
    ASSERT_EQ("udp", cand[2]) << offer;
    ASSERT_FALSE(ssrc.empty()) << offer;
    const uint32_t their_ssrc =
        static_cast<uint32_t>(std::stoul(ssrc[0], nullptr, 10));
    ASSERT_NE(std::string::npos, offer.find("a=rtpmap:0 PCMU/8000")) << offer;

    // Our side: ICE channel (controlled, as the answerer), DTLS client over
    // it, DTLS-SRTP over that.
    const std::string our_ufrag = "corv";
    const std::string our_pwd = "corvanepassword0123456789";
    allocator_ = std::make_unique<p2p_channel_test_util::LoopbackUdpAllocator>(
        thread_, &factory_, network_.get());
    auto channel =
        std::make_unique<P2PTransportChannel>("audio", 1, allocator_.get());
    ice_ = channel.get();
    P2PTransportChannel* ice = ice_;
    ice->SetIceRole(ICEROLE_CONTROLLED);
    ice->SetIceTiebreaker(1);
    ice->SetIceParameters(our_ufrag, our_pwd, false);
    ice->SetRemoteIceParameters(their_ufrag, their_pwd, false);
    ice->SignalCandidateGathered.Connect(
        this, &AiortcMediaTransportPeerTest::OnCandidate);
    ice->MaybeStartGathering();
    ASSERT_TRUE(PumpUntil([&] { return !candidates_.empty(); }));

    dtls_ =
        std::make_unique<DtlsTransport>(std::move(channel), CryptoOptions());
    DtlsTransport& dtls = *dtls_;
    auto certificate = rtc::RTCCertificate::Create(
        rtc::SSLIdentity::Create("corvane", rtc::KT_ECDSA));
    ASSERT_TRUE(dtls.SetLocalCertificate(certificate));
    ASSERT_TRUE(dtls.SetDtlsRole(rtc::SSL_CLIENT));
    std::unique_ptr<rtc::SSLFingerprint> remote_fp =
        rtc::SSLFingerprint::CreateFromRfc4572("sha-256", their_fp);
    ASSERT_TRUE(remote_fp);
    if (wrong_fingerprint)
      remote_fp->digest.MutableData()[0] ^= 0x01;
    ASSERT_TRUE(dtls.SetRemoteFingerprint(remote_fp->algorithm,
                                          remote_fp->digest.cdata(),
                                          remote_fp->digest.size()));
    srtp_ = std::make_unique<DtlsSrtpTransport>(true);
    srtp_->SetDtlsTransports(&dtls, nullptr);
    nbr::RtpDemuxerCriteria criteria;
    criteria.ssrcs = {their_ssrc};
    ASSERT_TRUE(srtp_->RegisterRtpDemuxerSink(criteria, &sink_));

    // The answer: PCMU only, our credentials, fingerprint and host candidate.
    std::unique_ptr<rtc::SSLFingerprint> our_fp =
        rtc::SSLFingerprint::Create("sha-256", *certificate->identity());
    ASSERT_TRUE(our_fp);
    const Candidate& local = candidates_[0];
    std::ostringstream answer;
    answer << "v=0\r\n"
           << "o=- 1 1 IN IP4 127.0.0.1\r\n"
           << "s=-\r\n"
           << "t=0 0\r\n"
           << "a=group:BUNDLE " << mid << "\r\n"
           << "m=audio " << local.address().port() << " UDP/TLS/RTP/SAVPF 0\r\n"
           << "c=IN IP4 127.0.0.1\r\n"
           << "a=mid:" << mid << "\r\n"
           << "a=sendrecv\r\n"
           << "a=rtcp-mux\r\n"
           << "a=rtpmap:0 PCMU/8000\r\n"
           << "a=ssrc:" << kE2eOurSsrc << " cname:corvane\r\n"
           << "a=ice-ufrag:" << our_ufrag << "\r\n"
           << "a=ice-pwd:" << our_pwd << "\r\n"
           << "a=fingerprint:sha-256 " << our_fp->GetRfc4572Fingerprint()
           << "\r\n"
           << "a=setup:active\r\n"
           << "a=candidate:1 1 udp " << local.priority() << " 127.0.0.1 "
           << local.address().port() << " typ host\r\n"
           << "a=end-of-candidates\r\n";
    Json::Value message;
    message["type"] = "answer";
    message["sdp"] = answer.str();
    Json::StreamWriterBuilder writer;
    writer["indentation"] = "";
    peer_.WriteLine(Json::writeString(writer, message));

    remote_ = Candidate(1, UDP_PROTOCOL_NAME,
                        rtc::SocketAddress(cand[4], std::stoi(cand[5])),
                        static_cast<uint32_t>(std::stoul(cand[3])), their_ufrag,
                        their_pwd, LOCAL_PORT_TYPE, 0, cand[0]);
    ice->AddRemoteCandidate(remote_);
  }

  rtc::Thread* thread_;
  BasicPacketSocketFactory factory_;
  std::unique_ptr<rtc::Network> network_;
  ice_peer_process::PeerProcess peer_;
  std::vector<Candidate> candidates_;
  std::vector<Json::Value> events_;
  size_t parsed_ = 0;
  std::unique_ptr<p2p_channel_test_util::LoopbackUdpAllocator> allocator_;
  P2PTransportChannel* ice_ = nullptr;
  std::unique_ptr<DtlsTransport> dtls_;
  std::unique_ptr<DtlsSrtpTransport> srtp_;
  E2eRtpSink sink_;
  Candidate remote_;
};

TEST_F(AiortcMediaTransportPeerTest, ConnectsAndCarriesAudioBothWays) {
  ASSERT_NO_FATAL_FAILURE(OfferAndAnswer(false));
  DtlsTransport& dtls = *dtls_;
  DtlsSrtpTransport& srtp = *srtp_;
  P2PTransportChannel* ice = ice_;
  const Candidate& remote = remote_;
  E2eRtpSink& sink = sink_;

  // Both connect: ICE, then DTLS with SRTP keys on our side, "connected"
  // on theirs.
  ASSERT_TRUE(PumpUntil([&] {
    return dtls.dtls_state() == kDtlsConnected && srtp.IsSrtpActive() &&
           HasState("connected");
  })) << peer_.output();
  ASSERT_NE(nullptr, ice->selected_connection());
  EXPECT_EQ(remote.address(),
            ice->selected_connection()->remote_candidate().address());
  int suite = 0;
  ASSERT_TRUE(dtls.GetSrtpCryptoSuite(&suite));
  EXPECT_EQ(rtc::kSrtpAes128CmSha1_80, suite);

  // Our audio out, one 20 ms PCMU packet each time 20 ms have passed (as a
  // live source would), until aiortc has decoded enough loud frames; their
  // audio in meanwhile.
  uint16_t seq = 1000;
  uint32_t timestamp = 160000;
  int sent = 0;
  auto next_send = std::chrono::steady_clock::now();
  ASSERT_TRUE(PumpUntil([&] {
    if (!Event("received") && std::chrono::steady_clock::now() >= next_send) {
      next_send += std::chrono::milliseconds(20);
      std::vector<uint8_t> rtp = {0x80,
                                  kE2ePcmuPayloadType,
                                  static_cast<uint8_t>(seq >> 8),
                                  static_cast<uint8_t>(seq),
                                  static_cast<uint8_t>(timestamp >> 24),
                                  static_cast<uint8_t>(timestamp >> 16),
                                  static_cast<uint8_t>(timestamp >> 8),
                                  static_cast<uint8_t>(timestamp),
                                  static_cast<uint8_t>(kE2eOurSsrc >> 24),
                                  static_cast<uint8_t>(kE2eOurSsrc >> 16),
                                  static_cast<uint8_t>(kE2eOurSsrc >> 8),
                                  static_cast<uint8_t>(kE2eOurSsrc)};
      rtp.insert(rtp.end(), kE2ePcmuFrameOctets, kE2eLoudPcmu);
      rtc::CopyOnWriteBuffer buffer(rtp.data(), rtp.size(), rtp.size() + 32);
      if (srtp.SendRtpPacket(&buffer, rtc::PacketOptions(),
                             kPacketFlagSrtpBypass))
        ++sent;
      ++seq;
      timestamp += kE2ePcmuFrameOctets;
    }
    return Event("received") != nullptr && sink.count >= kE2eFramesWanted;
  })) << "sent "
      << sent << ", taken " << sink.count << "\n"
      << peer_.output();

  const Json::Value* received = Event("received");
  ASSERT_NE(nullptr, received);
  EXPECT_GE(received->get("frames", 0).asInt(), kE2eFramesWanted);
  // μ-law 0x80 decodes to 32124.
  EXPECT_EQ(32124, received->get("peak", 0).asInt());
  EXPECT_EQ(8000, received->get("rate", 0).asInt());
  // What we took is aiortc's audio: PCMU, one 20 ms frame of silence.
  EXPECT_EQ(kE2ePcmuPayloadType, sink.last_payload_type);
  EXPECT_EQ(std::vector<uint8_t>(kE2ePcmuFrameOctets, 0xff), sink.last_payload);
  EXPECT_EQ(nullptr, Event("error")) << peer_.output();

  peer_.WriteLine("{\"type\": \"bye\"}");
  PumpUntil([&] { return peer_.Exited(); }, 10);
  peer_.Stop();
}

// Our DTLS transport expects another certificate: ICE connects, the
// handshake fails on our side and on theirs, no SRTP key is installed and
// no media passes either way.
TEST_F(AiortcMediaTransportPeerTest, WrongFingerprintFailsWithoutMedia) {
  ASSERT_NO_FATAL_FAILURE(OfferAndAnswer(true));
  ASSERT_TRUE(PumpUntil([&] {
    return dtls_->dtls_state() == kDtlsFailed && HasState("failed");
  })) << peer_.output();
  EXPECT_TRUE(ice_->writable());
  EXPECT_FALSE(srtp_->IsSrtpActive());
  EXPECT_FALSE(dtls_->writable());
  EXPECT_FALSE(HasState("connected"));
  std::vector<uint8_t> rtp(12 + kE2ePcmuFrameOctets, kE2eLoudPcmu);
  rtp[0] = 0x80;
  rtc::CopyOnWriteBuffer buffer(rtp.data(), rtp.size(), rtp.size() + 32);
  EXPECT_FALSE(srtp_->SendRtpPacket(&buffer, rtc::PacketOptions(),
                                    kPacketFlagSrtpBypass));
  for (int i = 0; i < 50; ++i)
    Pump();
  EXPECT_EQ(0, sink_.count);
  EXPECT_EQ(nullptr, Event("received"));
  peer_.WriteLine("{\"type\": \"bye\"}");
  PumpUntil([&] { return peer_.Exited(); }, 10);
  peer_.Stop();
}

}  // namespace aiortc_media_transport_peer_test
}  // namespace vexo
