// The DTLS transport against other DTLS-SRTP implementations (the openssl
// and gnutls programs) over a real UDP socket on 127.0.0.1 that stands in
// for the ICE transport: the negotiated SRTP profile and the exported keying
// material must equal what the peer prints, in both roles, and a peer whose
// certificate does not match the fingerprint gets a failed transport and no
// data. The keys the DTLS-SRTP transport installs are the peer's material
// split as RFC 5764 4.2 (client key, server key, client salt, server salt):
// what we send opens with our own half, what the peer's half protects is
// taken.
#include <stdlib.h>
#include <unistd.h>

#include <cctype>
#include <memory>
#include <string>
#include <vector>

#include "base/rtc/physical_socket_server.h"
#include "base/rtc/socket.h"
#include "base/rtc/srtp_crypto_suites.h"
#include "base/rtc/ssl_fingerprint.h"
#include "base/rtc/ssl_identity.h"
#include "base/rtc/string_encode.h"
#include "base/rtc/thread.h"
#include "gtest/gtest.h"
#include "media_engine/rtp_rtcp/rtp_demuxer.h"
#include "pc/dtls_srtp/dtls_srtp_transport.h"
#include "pc/dtls_srtp/dtls_transport.h"
#include "pc/dtls_srtp/srtp_session.h"
#include "tests/pc/dtls_srtp/dtls_test_util.h"
#include "tests/pc/dtls_srtp/srtp_test_util.h"
#include "tests/pc/ice_peer_process.h"
#include "tests/support/temp_dir.h"

namespace vexo {
namespace {

using ice_peer_process::FindProgram;
using ice_peer_process::FreeLoopbackPort;
using ice_peer_process::PeerProcess;

// The ICE transport double over one UDP socket. As a server it answers the
// address that wrote first, and turns writable only then, after handing up
// that first packet (so an early ClientHello is cached first).
class UdpIceTransport : public dtls_test::QueuedIceTransport {
 public:
  UdpIceTransport(rtc::Socket* socket, const rtc::SocketAddress& remote)
      : socket_(socket), remote_(remote) {
    socket_->SignalReadEvent.Connect(this, &UdpIceTransport::OnRead);
  }
  ~UdpIceTransport() override { socket_->Close(); }

  int SendPacket(const char* data,
                 size_t len,
                 const rtc::PacketOptions& options,
                 int flags) override {
    QueuedIceTransport::SendPacket(data, len, options, flags);
    if (remote_.IsNil())
      return -1;
    return socket_->SendTo(data, len, remote_);
  }

 private:
  void OnRead(rtc::Socket*) {
    char buffer[4096];
    rtc::SocketAddress from;
    int n;
    while ((n = socket_->RecvFrom(buffer, sizeof(buffer), &from, nullptr)) >
           0) {
      const bool first = remote_.IsNil();
      if (first)
        remote_ = from;
      Receive(std::string(buffer, n));
      if (first || !writable())
        SetWritable(true);
    }
  }

  std::unique_ptr<rtc::Socket> socket_;
  rtc::SocketAddress remote_;
};

// Octets in upper-case hex, as the peers print them.
std::string UpperHex(const uint8_t* data, size_t len) {
  std::string hex = rtc::hex_encode(reinterpret_cast<const char*>(data), len);
  for (char& c : hex)
    c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
  return hex;
}

// The text after |label| up to the end of its line, or empty.
std::string PrintedAfter(const std::string& output, const std::string& label) {
  size_t at = output.find(label);
  if (at == std::string::npos)
    return std::string();
  at += label.size();
  size_t end = output.find_first_of("\r\n", at);
  return output.substr(at, end == std::string::npos ? end : end - at);
}

// The printed hex material after |label|, without trailing blanks.
std::string PrintedMaterial(const std::string& output,
                            const std::string& label) {
  std::string text = PrintedAfter(output, label);
  text.erase(text.find_last_not_of(" ") + 1);
  return text;
}

class DtlsTransportPeerTest : public ::testing::Test {
 protected:
  DtlsTransportPeerTest() : scope_(&ss_) {}

  void SetUp() override {
    openssl_ = FindProgram("openssl");
    ASSERT_FALSE(openssl_.empty())
        << "the openssl program is missing: run scripts/install_deps.sh";
    std::string dir_buffer = vexo_test::TempRoot() + "/dtls_peer_XXXXXX";
    char* dir = dir_buffer.data();
    ASSERT_NE(nullptr, mkdtemp(dir));
    dir_ = dir;
    const std::string req = openssl_ +
                            " req -x509 -newkey ec -pkeyopt "
                            "ec_paramgen_curve:P-256 -nodes -keyout " +
                            dir_ + "/peer.key -out " + dir_ +
                            "/peer.pem -subj /CN=peer -days 1 >/dev/null 2>&1";
    ASSERT_EQ(0, system(req.c_str()));
    const std::string fp = openssl_ + " x509 -noout -fingerprint -sha256 -in " +
                           dir_ + "/peer.pem > " + dir_ + "/fp.txt";
    ASSERT_EQ(0, system(fp.c_str()));
    FILE* f = fopen((dir_ + "/fp.txt").c_str(), "r");
    ASSERT_NE(nullptr, f);
    char line[256] = {};
    ASSERT_NE(nullptr, fgets(line, sizeof(line), f));
    fclose(f);
    std::string text = line;
    text = text.substr(text.find('=') + 1);
    text.erase(text.find_last_not_of("\r\n") + 1);
    peer_fp_ = rtc::SSLFingerprint::CreateFromRfc4572("sha-256", text);
    ASSERT_TRUE(peer_fp_);
    certificate_ = rtc::RTCCertificate::Create(
        rtc::SSLIdentity::Create("corvane", rtc::KT_ECDSA));
  }

  void TearDown() override {
    ResetTransports();
    if (!dir_.empty()) {
      EXPECT_EQ(0, system(("rm -rf " + dir_).c_str()));
    }
  }

  // A DTLS transport over a UDP socket on 127.0.0.1:|port| (0: any) that
  // talks to |remote| (nil: whoever writes first).
  void MakeTransport(int port,
                     const rtc::SocketAddress& remote,
                     const CryptoOptions& options) {
    rtc::Socket* socket = ss_.CreateEventSocket(AF_INET, SOCK_DGRAM);
    ASSERT_NE(nullptr, socket);
    ASSERT_EQ(0, socket->Bind(rtc::SocketAddress("127.0.0.1", port)));
    auto ice = std::make_unique<UdpIceTransport>(socket, remote);
    ice_ = ice.get();
    transport_ = std::make_unique<DtlsTransport>(std::move(ice), options);
    listener_ = std::make_unique<PacketCollector>(transport_.get());
    srtp_ = std::make_unique<DtlsSrtpTransport>(true);
    srtp_->SetDtlsTransports(transport_.get(), nullptr);
    nbr::RtpDemuxerCriteria criteria;
    criteria.ssrcs = {kPeerTestPeerSsrc};
    sink_ = std::make_unique<CountingSink>();
    ASSERT_TRUE(srtp_->RegisterRtpDemuxerSink(criteria, sink_.get()));
  }

  // Releases the SRTP transport before the DTLS transport it watches.
  void ResetTransports() {
    if (srtp_ && sink_)
      srtp_->UnregisterRtpDemuxerSink(sink_.get());
    srtp_.reset();
    transport_.reset();
  }

  // The installed keys against the peer's printed material, split as RFC
  // 5764 4.2 for the suite: our RTP opens with our own key and salt (and not
  // with the peer's), and RTP the peer's key and salt protect is taken,
  // once (a replay is refused).
  void ExpectInstalledKeysAreTheSplit(const std::string& printed,
                                      int suite,
                                      bool we_are_client) {
    ASSERT_TRUE(srtp_->IsSrtpActive());
    const std::vector<uint8_t> material = srtp_test_util::Unhex(printed);
    size_t k = 16;
    size_t s = 14;
    if (suite == rtc::kSrtpAeadAes128Gcm) {
      s = 12;
    } else if (suite == rtc::kSrtpAeadAes256Gcm) {
      k = 32;
      s = 12;
    }
    ASSERT_EQ(2 * (k + s), material.size());
    // client write key | server write key | client salt | server salt
    std::vector<uint8_t> client(material.begin(), material.begin() + k);
    client.insert(client.end(), material.begin() + 2 * k,
                  material.begin() + 2 * k + s);
    std::vector<uint8_t> server(material.begin() + k, material.begin() + 2 * k);
    server.insert(server.end(), material.begin() + 2 * k + s,
                  material.begin() + 2 * k + 2 * s);
    const std::vector<uint8_t>& own = we_are_client ? client : server;
    const std::vector<uint8_t>& peer = we_are_client ? server : client;

    const std::vector<uint8_t> plain =
        srtp_test_util::RtpPacket(7, 0x11223344, 160);
    rtc::CopyOnWriteBuffer buffer(plain.data(), plain.size(),
                                  plain.size() + 32);
    const size_t sent_before = ice_->sent().size();
    ASSERT_TRUE(srtp_->SendRtpPacket(&buffer, rtc::PacketOptions(),
                                     kPacketFlagSrtpBypass));
    ASSERT_EQ(sent_before + 1, ice_->sent().size());
    const std::string wire = ice_->sent().back();
    EXPECT_NE(plain.size(), wire.size());
    for (const std::vector<uint8_t>* key : {&own, &peer}) {
      std::vector<uint8_t> packet(wire.begin(), wire.end());
      SrtpSession session;
      ASSERT_TRUE(session.SetRecv(suite, key->data(), key->size(), {}));
      int out_len = 0;
      const bool opened = session.UnprotectRtp(
          packet.data(), static_cast<int>(packet.size()), &out_len);
      EXPECT_EQ(key == &own, opened);
      if (opened) {
        packet.resize(static_cast<size_t>(out_len));
        EXPECT_EQ(plain, packet);
      }
    }

    SrtpSession peer_send;
    ASSERT_TRUE(peer_send.SetSend(suite, peer.data(), peer.size(), {}));
    std::vector<uint8_t> theirs =
        srtp_test_util::RtpPacket(9, kPeerTestPeerSsrc, 120);
    const int in_len = static_cast<int>(theirs.size());
    theirs.resize(theirs.size() + 16);
    int out_len = 0;
    ASSERT_TRUE(peer_send.ProtectRtp(
        theirs.data(), in_len, static_cast<int>(theirs.size()), &out_len));
    theirs.resize(static_cast<size_t>(out_len));
    const std::string datagram(theirs.begin(), theirs.end());
    ice_->Receive(datagram);
    EXPECT_EQ(1, sink_->count);
    ice_->Receive(datagram);
    EXPECT_EQ(1, sink_->count);
    // Protected with our own half it is refused as well.
    SrtpSession own_send;
    ASSERT_TRUE(own_send.SetSend(suite, own.data(), own.size(), {}));
    std::vector<uint8_t> mirrored =
        srtp_test_util::RtpPacket(10, kPeerTestPeerSsrc, 120);
    const int mirrored_len = static_cast<int>(mirrored.size());
    mirrored.resize(mirrored.size() + 16);
    ASSERT_TRUE(own_send.ProtectRtp(mirrored.data(), mirrored_len,
                                    static_cast<int>(mirrored.size()),
                                    &out_len));
    mirrored.resize(static_cast<size_t>(out_len));
    ice_->Receive(std::string(mirrored.begin(), mirrored.end()));
    EXPECT_EQ(1, sink_->count);
  }

  // Runs the thread's messages and socket events until |done| or about
  // 20 s of waiting for the peer.
  template <class Pred>
  bool PumpUntil(Pred done) {
    for (int i = 0; i < 2000; ++i) {
      if (done())
        return true;
      rtc::Thread::Current()->ProcessMessages(10);
    }
    return done();
  }

  std::vector<std::string> PeerCredentials() const {
    return {"-cert", dir_ + "/peer.pem", "-key", dir_ + "/peer.key"};
  }

  // Checks the profile and the exported material against the peer's output.
  void ExpectSameKeys(PeerProcess* peer,
                      int suite,
                      size_t length,
                      const std::string& material_label,
                      const std::string& profile_label,
                      const std::string& profile_name) {
    ASSERT_TRUE(PumpUntil([&] {
      return PrintedAfter(peer->ReadOutput(0), material_label).size() >=
             2 * length;
    })) << peer->output();
    int ours = 0;
    ASSERT_TRUE(transport_->GetSrtpCryptoSuite(&ours));
    EXPECT_EQ(suite, ours);
    EXPECT_EQ(profile_name, PrintedAfter(peer->output(), profile_label));
    std::vector<uint8_t> key(length);
    ASSERT_TRUE(transport_->ExportKeyingMaterial(
        "EXTRACTOR-dtls_srtp", nullptr, 0, false, key.data(), key.size()));
    std::string theirs = PrintedAfter(peer->output(), material_label);
    theirs.erase(theirs.find_last_not_of(" ") + 1);
    EXPECT_EQ(theirs, UpperHex(key.data(), key.size()));
  }

  static constexpr uint32_t kPeerTestPeerSsrc = 0x5eed0001;

  class CountingSink : public nbr::RtpPacketSink {
   public:
    void OnRtpPacket(nbr::NBRNetRtpPacket) override { ++count; }
    bool IsReceivePortActive() const override { return true; }
    int count = 0;
  };

  class PacketCollector : public rtc::SignalReceiver {
   public:
    explicit PacketCollector(DtlsTransport* t) {
      t->SignalReadPacket.Connect(this, &PacketCollector::OnPacket);
    }
    void OnPacket(PacketTransport*, const char* d, size_t n, int64_t, int) {
      received.append(d, n);
    }
    std::string received;
  };

  rtc::PhysicalSocketServer ss_;
  rtc::SocketServerThreadScope scope_;
  std::string openssl_;
  std::string dir_;
  std::unique_ptr<rtc::SSLFingerprint> peer_fp_;
  rtc::scoped_refptr<rtc::RTCCertificate> certificate_;
  UdpIceTransport* ice_ = nullptr;
  std::unique_ptr<DtlsTransport> transport_;
  std::unique_ptr<PacketCollector> listener_;
  std::unique_ptr<DtlsSrtpTransport> srtp_;
  std::unique_ptr<CountingSink> sink_;
};

struct OpensslProfileCase {
  const char* peer_profiles;
  bool gcm;
  int suite;
  size_t length;
  const char* profile_name;
};

const OpensslProfileCase kOpensslProfileCases[] = {
    {"SRTP_AES128_CM_SHA1_80:SRTP_AEAD_AES_128_GCM:SRTP_AEAD_AES_256_GCM",
     false, rtc::kSrtpAes128CmSha1_80, 60, "SRTP_AES128_CM_SHA1_80"},
    {"SRTP_AEAD_AES_128_GCM", true, rtc::kSrtpAeadAes128Gcm, 56,
     "SRTP_AEAD_AES_128_GCM"},
    {"SRTP_AEAD_AES_256_GCM", true, rtc::kSrtpAeadAes256Gcm, 88,
     "SRTP_AEAD_AES_256_GCM"},
};

TEST_F(DtlsTransportPeerTest, ClientAgainstOpensslServer) {
  for (const OpensslProfileCase& c : kOpensslProfileCases) {
    SCOPED_TRACE(c.profile_name);
    const int port = FreeLoopbackPort(true);
    PeerProcess server;
    std::vector<std::string> args = {openssl_,
                                     "s_server",
                                     "-dtls1_2",
                                     "-accept",
                                     "127.0.0.1:" + std::to_string(port),
                                     "-verify",
                                     "1",
                                     "-use_srtp",
                                     c.peer_profiles,
                                     "-keymatexport",
                                     "EXTRACTOR-dtls_srtp",
                                     "-keymatexportlen",
                                     std::to_string(c.length)};
    for (const std::string& a : PeerCredentials())
      args.push_back(a);
    ASSERT_TRUE(server.Start(args));
    ASSERT_TRUE(server.WaitForOutput("ACCEPT")) << server.output();

    CryptoOptions options;
    options.gcm_suites = c.gcm;
    MakeTransport(0, rtc::SocketAddress("127.0.0.1", port), options);
    ASSERT_TRUE(transport_->SetLocalCertificate(certificate_));
    ASSERT_TRUE(transport_->SetDtlsRole(rtc::SSL_CLIENT));
    ASSERT_TRUE(transport_->SetRemoteFingerprint(peer_fp_->algorithm,
                                                 peer_fp_->digest.cdata(),
                                                 peer_fp_->digest.size()));
    ice_->SetWritable(true);
    ASSERT_TRUE(PumpUntil([&] {
      return transport_->dtls_state() == kDtlsConnected;
    })) << server.ReadOutput(0);
    ExpectSameKeys(&server, c.suite, c.length, "Keying material: ",
                   "SRTP Extension negotiated, profile=", c.profile_name);

    // Application data both ways through DTLS.
    const std::string hello = "hello peer\n";
    ASSERT_EQ(static_cast<int>(hello.size()),
              transport_->SendPacket(hello.data(), hello.size(),
                                     rtc::PacketOptions(), 0));
    EXPECT_TRUE(server.WaitForOutput("hello peer")) << server.output();
    server.WriteLine("hello back");
    EXPECT_TRUE(PumpUntil([&] {
      return listener_->received.find("hello back") != std::string::npos;
    }));
    ExpectInstalledKeysAreTheSplit(
        PrintedMaterial(server.output(), "Keying material: "), c.suite, true);
    ResetTransports();
    server.Stop();
  }
}

TEST_F(DtlsTransportPeerTest, ServerAgainstOpensslClientWithEarlyClientHello) {
  for (const OpensslProfileCase& c : kOpensslProfileCases) {
    SCOPED_TRACE(c.profile_name);
    const int port = FreeLoopbackPort(true);
    CryptoOptions options;
    options.gcm_suites = c.gcm;
    MakeTransport(port, rtc::SocketAddress(), options);
    // No role and no fingerprint yet: the client's hello decides the role.
    ASSERT_TRUE(transport_->SetLocalCertificate(certificate_));

    PeerProcess client;
    std::vector<std::string> args = {openssl_,
                                     "s_client",
                                     "-dtls1_2",
                                     "-connect",
                                     "127.0.0.1:" + std::to_string(port),
                                     "-use_srtp",
                                     c.peer_profiles,
                                     "-keymatexport",
                                     "EXTRACTOR-dtls_srtp",
                                     "-keymatexportlen",
                                     std::to_string(c.length)};
    for (const std::string& a : PeerCredentials())
      args.push_back(a);
    ASSERT_TRUE(client.Start(args));
    ASSERT_TRUE(PumpUntil([&] { return transport_->client_hello_count() > 0; }))
        << client.ReadOutput(0);
    int32_t role = -1;
    ASSERT_TRUE(transport_->GetDtlsRole(&role));
    EXPECT_EQ(rtc::SSL_SERVER, role);
    // The fingerprint arrives after the hello, as an answer would bring it.
    ASSERT_TRUE(transport_->SetRemoteFingerprint(peer_fp_->algorithm,
                                                 peer_fp_->digest.cdata(),
                                                 peer_fp_->digest.size()));
    ASSERT_TRUE(PumpUntil([&] {
      return transport_->dtls_state() == kDtlsConnected;
    })) << client.ReadOutput(0);
    ExpectSameKeys(&client, c.suite, c.length, "Keying material: ",
                   "SRTP Extension negotiated, profile=", c.profile_name);
    client.WriteLine("from client");
    EXPECT_TRUE(PumpUntil([&] {
      return listener_->received.find("from client") != std::string::npos;
    }));
    ExpectInstalledKeysAreTheSplit(
        PrintedMaterial(client.output(), "Keying material: "), c.suite, false);
    ResetTransports();
    client.Stop();
  }
}

// A second implementation: gnutls-cli as the client (gnutls-serv listens on
// every interface, so only the client side of it is used here).
TEST_F(DtlsTransportPeerTest, ServerAgainstGnutlsClient) {
  const std::string gnutls = FindProgram("gnutls-cli");
  ASSERT_FALSE(gnutls.empty())
      << "the gnutls-cli program is missing: run scripts/install_deps.sh";
  const int port = FreeLoopbackPort(true);
  MakeTransport(port, rtc::SocketAddress(), CryptoOptions());
  ASSERT_TRUE(transport_->SetLocalCertificate(certificate_));
  ASSERT_TRUE(transport_->SetDtlsRole(rtc::SSL_SERVER));
  ASSERT_TRUE(transport_->SetRemoteFingerprint(
      peer_fp_->algorithm, peer_fp_->digest.cdata(), peer_fp_->digest.size()));

  PeerProcess client;
  ASSERT_TRUE(client.Start(
      {gnutls, "--udp", "-p", std::to_string(port), "--insecure",
       "--srtp-profiles", "SRTP_AES128_CM_HMAC_SHA1_80", "--keymatexport",
       "EXTRACTOR-dtls_srtp", "--keymatexportsize", "60", "--x509certfile",
       dir_ + "/peer.pem", "--x509keyfile", dir_ + "/peer.key", "127.0.0.1"}));
  ASSERT_TRUE(PumpUntil([&] {
    return transport_->dtls_state() == kDtlsConnected;
  })) << client.ReadOutput(0);
  ASSERT_TRUE(PumpUntil([&] {
    return PrintedAfter(client.ReadOutput(0), "- Key material: ").size() >= 120;
  })) << client.output();
  EXPECT_EQ("SRTP_AES128_CM_HMAC_SHA1_80",
            PrintedAfter(client.output(), "- SRTP profile: "));
  int suite = 0;
  ASSERT_TRUE(transport_->GetSrtpCryptoSuite(&suite));
  EXPECT_EQ(rtc::kSrtpAes128CmSha1_80, suite);
  uint8_t key[60];
  ASSERT_TRUE(transport_->ExportKeyingMaterial("EXTRACTOR-dtls_srtp", nullptr,
                                               0, false, key, sizeof(key)));
  std::string theirs = PrintedAfter(client.output(), "- Key material: ");
  for (char& ch : theirs)
    ch = static_cast<char>(toupper(static_cast<unsigned char>(ch)));
  EXPECT_EQ(theirs.substr(0, 120), UpperHex(key, sizeof(key)));
  client.WriteLine("from gnutls");
  EXPECT_TRUE(PumpUntil([&] {
    return listener_->received.find("from gnutls") != std::string::npos;
  }));
  ExpectInstalledKeysAreTheSplit(theirs.substr(0, 120),
                                 rtc::kSrtpAes128CmSha1_80, false);
}

TEST_F(DtlsTransportPeerTest, OpensslPeerWithOtherCertificateFailsWithoutData) {
  for (bool early : {false, true}) {
    SCOPED_TRACE(early);
    const int port = FreeLoopbackPort(true);
    MakeTransport(port, rtc::SocketAddress(), CryptoOptions());
    ASSERT_TRUE(transport_->SetLocalCertificate(certificate_));
    std::vector<uint8_t> wrong(peer_fp_->digest.cdata(),
                               peer_fp_->digest.cdata() + 32);
    wrong[31] ^= 0x80;
    if (!early) {
      ASSERT_TRUE(transport_->SetDtlsRole(rtc::SSL_SERVER));
      ASSERT_TRUE(transport_->SetRemoteFingerprint("sha-256", wrong.data(),
                                                   wrong.size()));
    }
    PeerProcess client;
    std::vector<std::string> args = {openssl_,
                                     "s_client",
                                     "-dtls1_2",
                                     "-connect",
                                     "127.0.0.1:" + std::to_string(port),
                                     "-use_srtp",
                                     "SRTP_AES128_CM_SHA1_80"};
    for (const std::string& a : PeerCredentials())
      args.push_back(a);
    ASSERT_TRUE(client.Start(args));
    if (early) {
      ASSERT_TRUE(PumpUntil([&] {
        return transport_->dtls_state() == kDtlsConnecting &&
               client.ReadOutput(0).find("Keying material") ==
                   std::string::npos &&
               client.output().find("New, ") != std::string::npos;
      })) << client.ReadOutput(0);
      // A mismatch found by the early adapter fails the transport, not the
      // description.
      EXPECT_TRUE(transport_->SetRemoteFingerprint("sha-256", wrong.data(),
                                                   wrong.size()));
    }
    ASSERT_TRUE(PumpUntil([&] {
      return transport_->dtls_state() == kDtlsFailed;
    })) << client.ReadOutput(0);
    client.WriteLine("secret");
    for (int i = 0; i < 20; ++i)
      rtc::Thread::Current()->ProcessMessages(10);
    EXPECT_TRUE(listener_->received.empty());
    EXPECT_FALSE(transport_->writable());
    uint8_t key[60];
    int suite = 0;
    EXPECT_FALSE(transport_->GetSrtpCryptoSuite(&suite));
    (void)key;
    EXPECT_FALSE(srtp_->IsSrtpActive());
    ResetTransports();
    client.Stop();
  }
}

}  // namespace
}  // namespace vexo
