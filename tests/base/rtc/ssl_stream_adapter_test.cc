#include "base/rtc/ssl_stream_adapter.h"

#include <errno.h>
#include <openssl/err.h>
#include <openssl/ssl.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/rtc/physical_socket_server.h"
#include "base/rtc/socket.h"
#include "base/rtc/ssl_fingerprint.h"
#include "base/rtc/ssl_identity.h"
#include "base/rtc/string_encode.h"
#include "base/rtc/thread.h"
#include "gtest/gtest.h"
#include "tests/base/rtc/tls_test_util.h"

namespace rtc {
namespace {

using tls_test::ChildProcess;
using tls_test::FindProgram;
using tls_test::LogCollector;
using tls_test::PumpUntil;
using tls_test::RunCommand;
using tls_test::TempDir;

// One end of an in-memory link. In datagram mode every Write is one packet
// and a Read returns at most one (truncating); in stream mode octets flow.
// Arrivals are announced through the thread's queue, never from inside
// Write.
class PipeEnd : public StreamInterface {
 public:
  explicit PipeEnd(bool datagram) : datagram_(datagram) {}
  ~PipeEnd() override {
    if (peer_)
      peer_->peer_ = nullptr;
  }

  void set_peer(PipeEnd* peer) { peer_ = peer; }

  StreamState GetState() const override {
    return closed_ ? SS_CLOSED : SS_OPEN;
  }
  StreamResult Read(void* buffer,
                    size_t len,
                    size_t* read,
                    int* /*error*/) override {
    if (queue_.empty())
      return closed_ ? SR_EOS : SR_BLOCK;
    std::string& front = queue_.front();
    size_t n = std::min(len, front.size());
    memcpy(buffer, front.data(), n);
    if (datagram_ || n == front.size())
      queue_.pop_front();
    else
      front.erase(0, n);
    if (read)
      *read = n;
    return SR_SUCCESS;
  }
  StreamResult Write(const void* data,
                     size_t len,
                     size_t* written,
                     int* /*error*/) override {
    std::string packet(static_cast<const char*>(data), len);
    ++packets_sent;
    bool dropped = drop && drop(packets_sent, packet);
    if (!dropped && peer_ && !peer_->closed_) {
      peer_->queue_.push_back(packet);
      peer_->PostEvent(SE_READ, 0);
    }
    if (written)
      *written = len;
    return SR_SUCCESS;
  }
  void Close() override { closed_ = true; }

  // Decides per packet (1-based count) whether it is lost.
  std::function<bool(int, const std::string&)> drop;
  int packets_sent = 0;

 private:
  bool datagram_;
  bool closed_ = false;
  PipeEnd* peer_ = nullptr;
  std::deque<std::string> queue_;
};

// Records a stream's events and what it reads.
class StreamListener : public SignalReceiver {
 public:
  explicit StreamListener(StreamInterface* stream) : stream_(stream) {
    stream->SignalEvent.Connect(this, &StreamListener::OnEvent);
  }
  void OnEvent(StreamInterface*, int events, int error) {
    if (events & SE_OPEN)
      ++opens;
    if (events & SE_CLOSE) {
      ++closes;
      close_error = error;
    }
    if (events & SE_READ) {
      ++reads;
      if (auto_read)
        Drain();
    }
  }
  void Drain() {
    char buf[4096];
    size_t n;
    int err;
    StreamResult r;
    while ((r = stream_->Read(buf, sizeof(buf), &n, &err)) == SR_SUCCESS)
      received.append(buf, n);
    last_result = r;
  }

  StreamInterface* stream_;
  bool auto_read = true;
  int opens = 0;
  int closes = 0;
  int reads = 0;
  int close_error = 0;
  StreamResult last_result = SR_SUCCESS;
  std::string received;
};

class HandshakeErrors : public SignalReceiver {
 public:
  void OnError(HandshakeErrorKind kind, int reason) {
    ++count;
    last_kind = kind;
    last_reason = reason;
  }
  int count = 0;
  HandshakeErrorKind last_kind = HandshakeErrorKind::kUnknown;
  int last_reason = 0;
};

std::vector<uint8_t> Digest(const SSLIdentity& identity,
                            const std::string& alg = "sha-256") {
  unsigned char digest[64];
  size_t len = 0;
  EXPECT_TRUE(
      identity.certificate().ComputeDigest(alg, digest, sizeof(digest), &len));
  return std::vector<uint8_t>(digest, digest + len);
}

class SslStreamAdapterTest : public ::testing::TestWithParam<SslMode> {
 protected:
  SslStreamAdapterTest() : scope_(&ss_) {
    bool datagram = mode() == SSL_MODE_DTLS;
    client_pipe_ = new PipeEnd(datagram);
    server_pipe_ = new PipeEnd(datagram);
    client_pipe_->set_peer(server_pipe_);
    server_pipe_->set_peer(client_pipe_);
    client_ = SSLStreamAdapter::Create(client_pipe_);
    server_ = SSLStreamAdapter::Create(server_pipe_);
    client_identity_ = SSLIdentity::Create("client", KT_ECDSA);
    server_identity_ = SSLIdentity::Create("server", KT_ECDSA);
    client_digest_ = Digest(*client_identity_);
    server_digest_ = Digest(*server_identity_);
    for (auto* s : {client_.get(), server_.get()})
      s->SetMode(mode());
    client_->SetRole(SSL_CLIENT);
    server_->SetRole(SSL_SERVER);
    client_->SetIdentity(client_identity_->Clone());
    server_->SetIdentity(server_identity_->Clone());
    client_listener_ = std::make_unique<StreamListener>(client_.get());
    server_listener_ = std::make_unique<StreamListener>(server_.get());
  }

  SslMode mode() const { return GetParam(); }

  void SetDigests() {
    ASSERT_TRUE(client_->SetPeerCertificateDigest(
        "sha-256", server_digest_.data(), server_digest_.size()));
    ASSERT_TRUE(server_->SetPeerCertificateDigest(
        "sha-256", client_digest_.data(), client_digest_.size()));
  }

  void Start() {
    ASSERT_EQ(0, server_->StartHandshake());
    ASSERT_EQ(0, client_->StartHandshake());
  }

  bool WaitOpen() {
    return PumpUntil([&] {
      return client_listener_->opens > 0 && server_listener_->opens > 0;
    });
  }

  bool WaitConnected() {
    return PumpUntil(
        [&] { return client_->IsConnected() && server_->IsConnected(); });
  }

  PhysicalSocketServer ss_;
  SocketServerThreadScope scope_;
  PipeEnd* client_pipe_;
  PipeEnd* server_pipe_;
  std::unique_ptr<SSLStreamAdapter> client_;
  std::unique_ptr<SSLStreamAdapter> server_;
  std::unique_ptr<SSLIdentity> client_identity_;
  std::unique_ptr<SSLIdentity> server_identity_;
  std::vector<uint8_t> client_digest_;
  std::vector<uint8_t> server_digest_;
  std::unique_ptr<StreamListener> client_listener_;
  std::unique_ptr<StreamListener> server_listener_;
};

TEST_P(SslStreamAdapterTest, HandshakeWithDigestsKnownBeforehand) {
  SetDigests();
  if (mode() == SSL_MODE_DTLS) {
    ASSERT_TRUE(client_->SetSrtpCryptoSuites(
        {kSrtpAeadAes128Gcm, kSrtpAes128CmSha1_80}));
    ASSERT_TRUE(server_->SetSrtpCryptoSuites(
        {kSrtpAeadAes128Gcm, kSrtpAes128CmSha1_80}));
  }
  EXPECT_EQ(-1, client_->GetProtocolVersion());
  int suite;
  EXPECT_FALSE(client_->GetCipherSuite(&suite));
  EXPECT_FALSE(client_->GetSelectedSrtpCryptoSuite(&suite));
  Start();
  EXPECT_EQ(SS_OPENING, client_->GetState());
  char buf[8];
  size_t n;
  EXPECT_EQ(SR_BLOCK, client_->Read(buf, sizeof(buf), &n, nullptr));
  EXPECT_EQ(SR_BLOCK, client_->Write("x", 1, &n, nullptr));
  ASSERT_TRUE(WaitOpen());
  EXPECT_EQ(SS_OPEN, client_->GetState());
  EXPECT_EQ(SS_OPEN, server_->GetState());
  EXPECT_EQ(SSL_PROTOCOL_TLS_12, client_->GetProtocolVersion());
  ASSERT_TRUE(client_->GetCipherSuite(&suite));
  EXPECT_TRUE(SSLStreamAdapter::IsAcceptableCipherSuite(suite, KT_ECDSA))
      << SSLStreamAdapter::CipherSuiteToName(suite);
  if (mode() == SSL_MODE_DTLS) {
    ASSERT_TRUE(client_->GetSelectedSrtpCryptoSuite(&suite));
    EXPECT_EQ(kSrtpAeadAes128Gcm, suite);
    uint8_t client_key[60], server_key[60];
    ASSERT_TRUE(client_->ExportKeyingMaterial("EXTRACTOR-dtls_srtp", nullptr, 0,
                                              false, client_key, 60));
    ASSERT_TRUE(server_->ExportKeyingMaterial("EXTRACTOR-dtls_srtp", nullptr, 0,
                                              false, server_key, 60));
    EXPECT_EQ(0, memcmp(client_key, server_key, 60));
  }
  // The peers' chains are the identities' certificates.
  std::unique_ptr<SSLCertChain> chain = client_->GetPeerCertChain();
  ASSERT_TRUE(chain);
  EXPECT_EQ(server_identity_->certificate().ToPEMString(),
            chain->Get(0).ToPEMString());

  // Data both ways; zero-length calls touch nothing.
  EXPECT_EQ(SR_SUCCESS, client_->Write("", 0, &n, nullptr));
  EXPECT_EQ(0u, n);
  EXPECT_EQ(SR_SUCCESS, client_->Read(buf, 0, &n, nullptr));
  ASSERT_EQ(SR_SUCCESS, client_->Write("ping", 4, &n, nullptr));
  ASSERT_EQ(SR_SUCCESS, server_->Write("pong", 4, &n, nullptr));
  ASSERT_TRUE(PumpUntil([&] {
    return server_listener_->received == "ping" &&
           client_listener_->received == "pong";
  }));
}

TEST_P(SslStreamAdapterTest, NoDataBeforeTheDigestHasArrived) {
  // The server knows the client; the client learns the server's digest only
  // after the handshake.
  ASSERT_TRUE(server_->SetPeerCertificateDigest(
      "sha-256", client_digest_.data(), client_digest_.size()));
  Start();
  ASSERT_TRUE(WaitConnected());
  EXPECT_EQ(1, PumpUntil([&] { return server_listener_->opens > 0; }));
  EXPECT_EQ(0, client_listener_->opens);
  EXPECT_EQ(SS_OPENING, client_->GetState());

  // The server sends; nothing comes out of the client yet.
  size_t n;
  ASSERT_EQ(SR_SUCCESS, server_->Write("secret", 6, &n, nullptr));
  // The record reaches the client and is announced, yet cannot be read.
  ASSERT_TRUE(PumpUntil([&] { return client_listener_->reads > 0; }));
  EXPECT_EQ(SR_BLOCK, client_listener_->last_result);
  char buf[16];
  EXPECT_EQ(SR_BLOCK, client_->Read(buf, sizeof(buf), &n, nullptr));
  EXPECT_EQ(SR_BLOCK, client_->Write("early", 5, &n, nullptr));
  EXPECT_EQ("", client_listener_->received);

  // The right digest opens the stream through the queue.
  ASSERT_TRUE(client_->SetPeerCertificateDigest(
      "sha-256", server_digest_.data(), server_digest_.size()));
  EXPECT_EQ(0, client_listener_->opens);
  ASSERT_TRUE(PumpUntil([&] { return client_listener_->opens > 0; }));
  EXPECT_EQ(SS_OPEN, client_->GetState());
  ASSERT_TRUE(PumpUntil([&] {
    client_listener_->Drain();
    return client_listener_->received == "secret";
  }));
}

TEST_P(SslStreamAdapterTest, WrongDigestAfterHandshakeEndsTheSession) {
  ASSERT_TRUE(server_->SetPeerCertificateDigest(
      "sha-256", client_digest_.data(), client_digest_.size()));
  Start();
  ASSERT_TRUE(WaitConnected());
  size_t n;
  ASSERT_EQ(SR_SUCCESS, server_->Write("secret", 6, &n, nullptr));
  std::vector<uint8_t> wrong = server_digest_;
  wrong[0] ^= 0xFF;
  LogCollector log;
  PeerDigestError error;
  EXPECT_FALSE(client_->SetPeerCertificateDigest("sha-256", wrong.data(),
                                                 wrong.size(), &error));
  EXPECT_EQ(PeerDigestError::kVerificationFailed, error);
  EXPECT_EQ(1, log.Count("Rejected peer certificate due to mismatched digest"));
  EXPECT_EQ(SS_CLOSED, client_->GetState());
  char buf[16];
  int err = 0;
  EXPECT_EQ(SR_ERROR, client_->Read(buf, sizeof(buf), &n, &err));
  EXPECT_EQ(-1, err);
  EXPECT_EQ(SR_ERROR, client_->Write("x", 1, &n, &err));
  Thread::Current()->ProcessMessages(0);
  EXPECT_EQ(0, client_listener_->opens);
  EXPECT_EQ("", client_listener_->received);
}

TEST_P(SslStreamAdapterTest, WrongDigestDuringHandshakeFailsIt) {
  std::vector<uint8_t> wrong = server_digest_;
  wrong[5] ^= 0x01;
  ASSERT_TRUE(
      client_->SetPeerCertificateDigest("sha-256", wrong.data(), wrong.size()));
  ASSERT_TRUE(server_->SetPeerCertificateDigest(
      "sha-256", client_digest_.data(), client_digest_.size()));
  HandshakeErrors errors;
  client_->SignalHandshakeError.Connect(&errors, &HandshakeErrors::OnError);
  Start();
  ASSERT_TRUE(PumpUntil([&] { return client_listener_->closes > 0; }));
  EXPECT_EQ(1, errors.count);
  EXPECT_NE(0, client_listener_->close_error);
  EXPECT_EQ(0, client_listener_->opens);
  EXPECT_FALSE(client_->IsConnected());
  EXPECT_EQ(-1, client_->StartHandshake());
}

TEST_P(SslStreamAdapterTest, ClientWithoutCertificateIsRefused) {
  // A client stream without identity cannot satisfy the server.
  PipeEnd* c = new PipeEnd(mode() == SSL_MODE_DTLS);
  PipeEnd* s = new PipeEnd(mode() == SSL_MODE_DTLS);
  c->set_peer(s);
  s->set_peer(c);
  auto client = SSLStreamAdapter::Create(c);
  auto server = SSLStreamAdapter::Create(s);
  client->SetMode(mode());
  server->SetMode(mode());
  server->SetRole(SSL_SERVER);
  server->SetIdentity(server_identity_->Clone());
  client->SetPeerCertificateDigest("sha-256", server_digest_.data(),
                                   server_digest_.size());
  StreamListener server_events(server.get());
  ASSERT_EQ(0, server->StartHandshake());
  ASSERT_EQ(0, client->StartHandshake());
  ASSERT_TRUE(PumpUntil([&] { return server_events.closes > 0; }));
  EXPECT_EQ(0, server_events.opens);
}

TEST_P(SslStreamAdapterTest, CloseNotifyEndsTheStream) {
  SetDigests();
  Start();
  ASSERT_TRUE(WaitOpen());
  server_->Close();
  client_listener_->auto_read = true;
  ASSERT_TRUE(PumpUntil([&] {
    client_listener_->Drain();
    return client_listener_->last_result == SR_EOS;
  }));
  char buf[4];
  size_t n;
  EXPECT_EQ(SR_EOS, client_->Read(buf, sizeof(buf), &n, nullptr));
}

TEST_P(SslStreamAdapterTest, StartHandshakeTwice) {
  SetDigests();
  Start();
  EXPECT_EQ(-1, client_->StartHandshake());
  ASSERT_TRUE(WaitOpen());
}

TEST_P(SslStreamAdapterTest, DigestArguments) {
  PeerDigestError error;
  EXPECT_FALSE(client_->SetPeerCertificateDigest(
      "sha-256", server_digest_.data(), 20, &error));
  EXPECT_EQ(PeerDigestError::kInvalidLength, error);
  EXPECT_FALSE(client_->SetPeerCertificateDigest(
      "sha-257", server_digest_.data(), 32, &error));
  EXPECT_EQ(PeerDigestError::kUnknownAlgorithm, error);
  std::vector<uint8_t> sha1 = Digest(*server_identity_, "sha-1");
  EXPECT_TRUE(client_->SetPeerCertificateDigest("sha-1", sha1.data(),
                                                sha1.size(), &error));
  EXPECT_EQ(PeerDigestError::kNone, error);
}

// Entries that something else left on this thread's error queue must not
// be taken for failures of the session.
TEST_P(SslStreamAdapterTest, StaleLibraryErrorsDoNotBreakTheSession) {
  SetDigests();
  ERR_raise(ERR_LIB_SSL, SSL_R_BAD_LENGTH);
  Start();
  ASSERT_TRUE(WaitOpen());
  client_listener_->auto_read = false;
  char buf[8];
  size_t n = 0;
  int err = 0;
  ERR_raise(ERR_LIB_SSL, SSL_R_BAD_LENGTH);
  EXPECT_EQ(SR_BLOCK, client_->Read(buf, sizeof(buf), &n, &err));
  ERR_raise(ERR_LIB_SSL, SSL_R_BAD_LENGTH);
  ASSERT_EQ(SR_SUCCESS, server_->Write("abc", 3, &n, nullptr));
  ASSERT_TRUE(PumpUntil([&] {
    ERR_raise(ERR_LIB_SSL, SSL_R_BAD_LENGTH);
    return client_->Read(buf, sizeof(buf), &n, &err) != SR_BLOCK;
  }));
  EXPECT_EQ("abc", std::string(buf, n));
  EXPECT_TRUE(client_->IsConnected());
  ERR_clear_error();
}

INSTANTIATE_TEST_SUITE_P(Modes,
                         SslStreamAdapterTest,
                         ::testing::Values(SSL_MODE_DTLS, SSL_MODE_TLS));

using DtlsStreamAdapterTest = SslStreamAdapterTest;

TEST_P(DtlsStreamAdapterTest, LostFlightIsRetransmitted) {
  SetDigests();
  client_->SetInitialRetransmitTimeout(50);
  server_->SetInitialRetransmitTimeout(50);
  // The server's first flight is lost.
  server_pipe_->drop = [](int count, const std::string&) { return count == 1; };
  LogCollector log;
  Start();
  ASSERT_TRUE(WaitOpen());
  EXPECT_GE(log.Count("DTLS timeout expired"), 1);
  // The client sent its first flight again.
  EXPECT_GE(client_pipe_->packets_sent, 3);
}

TEST_P(DtlsStreamAdapterTest, SilentPeerTimesOut) {
  SetDigests();
  // 1 ms, doubling: the library gives up after its retransmission limit
  // within a few seconds.
  client_->SetInitialRetransmitTimeout(1);
  client_pipe_->drop = [](int, const std::string&) { return true; };
  HandshakeErrors errors;
  client_->SignalHandshakeError.Connect(&errors, &HandshakeErrors::OnError);
  LogCollector log;
  ASSERT_EQ(0, client_->StartHandshake());
  ASSERT_TRUE(PumpUntil([&] { return client_listener_->closes > 0; }, 60000));
  EXPECT_GE(log.Count("DTLS timeout expired"), 5);
  EXPECT_EQ(1, errors.count);
  EXPECT_EQ(0, client_listener_->opens);
  EXPECT_FALSE(client_->IsConnected());
}

TEST_P(DtlsStreamAdapterTest, ShortReadTruncates) {
  SetDigests();
  Start();
  ASSERT_TRUE(WaitOpen());
  client_listener_->auto_read = false;
  size_t n;
  ASSERT_EQ(SR_SUCCESS, server_->Write("0123456789", 10, &n, nullptr));
  ASSERT_TRUE(PumpUntil([&] { return client_listener_->reads > 0; }));
  char buf[4];
  int err = 0;
  EXPECT_EQ(SR_ERROR, client_->Read(buf, sizeof(buf), &n, &err));
  EXPECT_EQ(kStreamMessageTruncated, err);
  EXPECT_EQ(4u, n);
  EXPECT_EQ("0123", std::string(buf, 4));
  // The rest of the record is gone; the session goes on.
  ASSERT_EQ(SR_SUCCESS, server_->Write("ab", 2, &n, nullptr));
  ASSERT_TRUE(PumpUntil(
      [&] { return client_->Read(buf, sizeof(buf), &n, &err) == SR_SUCCESS; }));
  EXPECT_EQ("ab", std::string(buf, n));
}

TEST_P(DtlsStreamAdapterTest, NoCommonSrtpSuite) {
  SetDigests();
  ASSERT_TRUE(client_->SetSrtpCryptoSuites({kSrtpAes128CmSha1_32}));
  ASSERT_TRUE(server_->SetSrtpCryptoSuites({kSrtpAes128CmSha1_80}));
  Start();
  ASSERT_TRUE(WaitOpen());
  int suite;
  EXPECT_FALSE(client_->GetSelectedSrtpCryptoSuite(&suite));
}

TEST_P(DtlsStreamAdapterTest, HandshakeDatagramsFitInto1200Octets) {
  // Default RSA certificates make the flights larger than one datagram (and
  // must be usable by the library); a later identity replaces the one given
  // before.
  client_identity_ = SSLIdentity::Create("client", KT_RSA);
  server_identity_ = SSLIdentity::Create("server", KT_RSA);
  client_->SetIdentity(client_identity_->Clone());
  server_->SetIdentity(server_identity_->Clone());
  client_digest_ = Digest(*client_identity_);
  server_digest_ = Digest(*server_identity_);
  // Shared with the pipes, which outlive this body.
  auto largest = std::make_shared<size_t>(0);
  auto server_octets = std::make_shared<size_t>(0);
  client_pipe_->drop = [largest](int, const std::string& packet) {
    *largest = std::max(*largest, packet.size());
    return false;
  };
  server_pipe_->drop = [largest, server_octets](int,
                                                const std::string& packet) {
    *largest = std::max(*largest, packet.size());
    *server_octets += packet.size();
    return false;
  };
  SetDigests();
  Start();
  ASSERT_TRUE(WaitOpen());
  EXPECT_GT(*server_octets, 1200u);
  EXPECT_LE(*largest, 1200u);
  EXPECT_GT(*largest, 0u);
}

// Threads of other queues (no Thread object) may run a session too; they
// only have no retransmission timer.
TEST(SslStreamAdapterThreadTest, WorksOnAThreadWithoutMessageQueue) {
  std::thread thread([] {
    auto* pipe = new PipeEnd(true);
    std::unique_ptr<SSLStreamAdapter> adapter = SSLStreamAdapter::Create(pipe);
    adapter->SetMode(SSL_MODE_DTLS);
    adapter->SetIdentity(SSLIdentity::Create("client", KT_ECDSA));
    EXPECT_EQ(0, adapter->StartHandshake());
    EXPECT_EQ(1, pipe->packets_sent);  // The ClientHello.
    adapter.reset();
  });
  thread.join();
}

INSTANTIATE_TEST_SUITE_P(Dtls,
                         DtlsStreamAdapterTest,
                         ::testing::Values(SSL_MODE_DTLS));

TEST(SslStreamAdapterStaticTest, SrtpSuiteList) {
  PhysicalSocketServer ss;
  SocketServerThreadScope scope(&ss);
  auto adapter = SSLStreamAdapter::Create(new PipeEnd(true));
  LogCollector log;
  EXPECT_FALSE(adapter->SetSrtpCryptoSuites({}));
  EXPECT_FALSE(adapter->SetSrtpCryptoSuites({1, 3}));
  EXPECT_EQ(1, log.Count("Could not find cipher: 3"));
  EXPECT_TRUE(adapter->SetSrtpCryptoSuites({7, 1}));
  adapter->SetMode(SSL_MODE_DTLS);
  adapter->SetIdentity(SSLIdentity::Create("x", KT_ECDSA));
  ASSERT_EQ(0, adapter->StartHandshake());
  EXPECT_FALSE(adapter->SetSrtpCryptoSuites({1}));
}

TEST(SslStreamAdapterStaticTest, CipherSuites) {
  EXPECT_TRUE(SSLStreamAdapter::IsAcceptableCipherSuite(
      "TLS_ECDHE_RSA_WITH_AES_128_GCM_SHA256", KT_RSA));
  EXPECT_FALSE(SSLStreamAdapter::IsAcceptableCipherSuite(
      "TLS_ECDHE_RSA_WITH_AES_128_GCM_SHA256", KT_ECDSA));
  EXPECT_TRUE(SSLStreamAdapter::IsAcceptableCipherSuite(0xC02B, KT_ECDSA));
  EXPECT_FALSE(SSLStreamAdapter::IsAcceptableCipherSuite(0xC02B, KT_RSA));
  EXPECT_FALSE(SSLStreamAdapter::IsAcceptableCipherSuite(
      0xC02B, static_cast<KeyType>(5)));
  EXPECT_EQ("TLS_ECDHE_ECDSA_WITH_AES_128_GCM_SHA256",
            SSLStreamAdapter::CipherSuiteToName(0xC02B));
  EXPECT_EQ("TLS_ECDHE_RSA_WITH_CHACHA20_POLY1305_SHA256",
            SSLStreamAdapter::CipherSuiteToName(0xCCA8));
  EXPECT_EQ("", SSLStreamAdapter::CipherSuiteToName(0xFFFE));
}

///////////////////////////////////////////////////////////////////////////////
// Against the openssl program over real UDP sockets.

// A stream over a UDP socket. As a server it answers whoever wrote first.
class UdpStream : public StreamInterface, public SignalReceiver {
 public:
  UdpStream(Socket* socket, const SocketAddress& remote) : socket_(socket) {
    remote_ = remote;
    socket_->SignalReadEvent.Connect(this, &UdpStream::OnRead);
    socket_->SignalWriteEvent.Connect(this, &UdpStream::OnWrite);
  }
  StreamState GetState() const override { return SS_OPEN; }
  StreamResult Read(void* buffer, size_t len, size_t* read, int*) override {
    SocketAddress from;
    int n = socket_->RecvFrom(buffer, len, &from, nullptr);
    if (n < 0)
      return SR_BLOCK;
    if (remote_.IsNil())
      remote_ = from;
    if (read)
      *read = n;
    return SR_SUCCESS;
  }
  StreamResult Write(const void* data,
                     size_t len,
                     size_t* written,
                     int*) override {
    if (remote_.IsNil())
      return SR_BLOCK;
    int n = socket_->SendTo(data, len, remote_);
    if (n < 0)
      return IsBlocking() ? SR_BLOCK : SR_ERROR;
    if (written)
      *written = n;
    return SR_SUCCESS;
  }
  void Close() override { socket_->Close(); }

 private:
  bool IsBlocking() const {
    return socket_->GetError() == EWOULDBLOCK || socket_->GetError() == EAGAIN;
  }
  void OnRead(Socket*) { SignalEvent(this, SE_READ, 0); }
  void OnWrite(Socket*) { SignalEvent(this, SE_WRITE, 0); }

  std::unique_ptr<Socket> socket_;
  SocketAddress remote_;
};

class DtlsOpensslPeerTest : public ::testing::Test {
 protected:
  DtlsOpensslPeerTest() : scope_(&ss_) {}

  void SetUp() override {
    openssl_ = FindProgram("openssl");
    ASSERT_FALSE(openssl_.empty())
        << "the openssl program is missing: run scripts/install_deps.sh";
    std::string out;
    ASSERT_EQ(0,
              RunCommand(openssl_ +
                             " req -x509 -newkey ec -pkeyopt "
                             "ec_paramgen_curve:P-256 -nodes -keyout " +
                             dir_.File("peer.key") + " -out " +
                             dir_.File("peer.pem") + " -subj /CN=peer -days 1",
                         &out))
        << out;
    ASSERT_EQ(0,
              RunCommand(openssl_ + " x509 -noout -fingerprint -sha256 -in " +
                             dir_.File("peer.pem"),
                         &out))
        << out;
    std::string hex = out.substr(out.find('=') + 1);
    hex.erase(hex.find_last_not_of("\r\n") + 1);
    peer_fp_ = SSLFingerprint::CreateFromRfc4572("sha-256", hex);
    ASSERT_TRUE(peer_fp_);
    identity_ = SSLIdentity::Create("WebRTC", KT_ECDSA);
    ASSERT_TRUE(identity_);
  }

  std::vector<std::string> PeerArgs(const std::string& profiles) {
    return {"-dtls1_2",
            "-cert",
            dir_.File("peer.pem"),
            "-key",
            dir_.File("peer.key"),
            "-use_srtp",
            profiles,
            "-keymatexport",
            "EXTRACTOR-dtls_srtp",
            "-keymatexportlen",
            "60"};
  }

  std::unique_ptr<SSLStreamAdapter> MakeAdapter(Socket* socket,
                                                const SocketAddress& remote,
                                                SslRole role) {
    auto adapter = SSLStreamAdapter::Create(new UdpStream(socket, remote));
    adapter->SetMode(SSL_MODE_DTLS);
    adapter->SetRole(role);
    adapter->SetIdentity(identity_->Clone());
    EXPECT_TRUE(adapter->SetSrtpCryptoSuites(
        {kSrtpAeadAes128Gcm, kSrtpAes128CmSha1_80}));
    return adapter;
  }

  // The value printed after |label| up to the end of its line.
  static std::string Printed(const std::string& output,
                             const std::string& label) {
    size_t at = output.find(label);
    if (at == std::string::npos)
      return std::string();
    at += label.size();
    return output.substr(at, output.find('\n', at) - at);
  }

  void CheckSession(SSLStreamAdapter* adapter, ChildProcess* peer) {
    ASSERT_TRUE(peer->WaitForOutput("Keying material: ")) << peer->Output();
    std::string output = peer->Output();
    ASSERT_TRUE(PumpUntil([&] {
      output = peer->Output();
      std::string km = Printed(output, "Keying material: ");
      return km.size() >= 120;
    }));
    std::string profile =
        Printed(output, "SRTP Extension negotiated, profile=");
    int suite = 0;
    ASSERT_TRUE(adapter->GetSelectedSrtpCryptoSuite(&suite));
    EXPECT_EQ(profile == "SRTP_AEAD_AES_128_GCM" ? kSrtpAeadAes128Gcm
                                                 : kSrtpAes128CmSha1_80,
              suite)
        << profile;
    uint8_t key[60];
    ASSERT_TRUE(adapter->ExportKeyingMaterial("EXTRACTOR-dtls_srtp", nullptr, 0,
                                              false, key, sizeof(key)));
    std::string ours = hex_encode(reinterpret_cast<char*>(key), sizeof(key));
    for (auto& c : ours)
      c = toupper(c);
    EXPECT_EQ(Printed(output, "Keying material: ").substr(0, 120), ours);
    EXPECT_EQ(SSL_PROTOCOL_DTLS_12, adapter->GetProtocolVersion());
  }

  PhysicalSocketServer ss_;
  SocketServerThreadScope scope_;
  TempDir dir_;
  std::string openssl_;
  std::unique_ptr<SSLFingerprint> peer_fp_;
  std::unique_ptr<SSLIdentity> identity_;
};

TEST_F(DtlsOpensslPeerTest, ClientAgainstOpensslServer) {
  int port = tls_test::FreePort(true);
  ChildProcess server;
  std::vector<std::string> args = {
      openssl_,  "s_server", "-accept", "127.0.0.1:" + std::to_string(port),
      "-verify", "1"};
  for (const auto& a : PeerArgs("SRTP_AES128_CM_SHA1_80:SRTP_AEAD_AES_128_GCM"))
    args.push_back(a);
  ASSERT_TRUE(server.Start(args));
  ASSERT_TRUE(server.WaitForOutput("ACCEPT")) << server.Output();

  Socket* socket = ss_.CreateEventSocket(AF_INET, SOCK_DGRAM);
  ASSERT_EQ(0, socket->Bind(SocketAddress("127.0.0.1", 0)));
  auto adapter =
      MakeAdapter(socket, SocketAddress("127.0.0.1", port), SSL_CLIENT);
  ASSERT_TRUE(adapter->SetPeerCertificateDigest(
      peer_fp_->algorithm, peer_fp_->digest.cdata(), peer_fp_->digest.size()));
  StreamListener listener(adapter.get());
  ASSERT_EQ(0, adapter->StartHandshake());
  ASSERT_TRUE(PumpUntil([&] { return listener.opens > 0; })) << server.Output();
  CheckSession(adapter.get(), &server);
  // The server saw our certificate.
  EXPECT_NE(std::string::npos,
            server.Output().find(identity_->certificate().ToPEMString()));

  size_t n;
  ASSERT_EQ(SR_SUCCESS, adapter->Write("hello peer\n", 11, &n, nullptr));
  EXPECT_TRUE(server.WaitForOutput("hello peer")) << server.Output();
  server.WriteStdin("hello back\n");
  ASSERT_TRUE(PumpUntil([&] {
    return listener.received.find("hello back") != std::string::npos;
  }));
}

TEST_F(DtlsOpensslPeerTest, ServerAgainstOpensslClient) {
  int port = tls_test::FreePort(true);
  Socket* socket = ss_.CreateEventSocket(AF_INET, SOCK_DGRAM);
  ASSERT_EQ(0, socket->Bind(SocketAddress("127.0.0.1", port)));
  auto adapter = MakeAdapter(socket, SocketAddress(), SSL_SERVER);
  ASSERT_TRUE(adapter->SetPeerCertificateDigest(
      peer_fp_->algorithm, peer_fp_->digest.cdata(), peer_fp_->digest.size()));
  StreamListener listener(adapter.get());
  ASSERT_EQ(0, adapter->StartHandshake());

  ChildProcess client;
  std::vector<std::string> args = {openssl_, "s_client", "-connect",
                                   "127.0.0.1:" + std::to_string(port)};
  for (const auto& a : PeerArgs("SRTP_AES128_CM_SHA1_80"))
    args.push_back(a);
  ASSERT_TRUE(client.Start(args));
  ASSERT_TRUE(PumpUntil([&] { return listener.opens > 0; })) << client.Output();
  CheckSession(adapter.get(), &client);
  int suite;
  ASSERT_TRUE(adapter->GetSelectedSrtpCryptoSuite(&suite));
  EXPECT_EQ(kSrtpAes128CmSha1_80, suite);

  client.WriteStdin("from client\n");
  ASSERT_TRUE(PumpUntil([&] {
    return listener.received.find("from client") != std::string::npos;
  })) << client.Output();
}

TEST_F(DtlsOpensslPeerTest, OpensslClientWithWrongCertificateIsRefused) {
  int port = tls_test::FreePort(true);
  Socket* socket = ss_.CreateEventSocket(AF_INET, SOCK_DGRAM);
  ASSERT_EQ(0, socket->Bind(SocketAddress("127.0.0.1", port)));
  auto adapter = MakeAdapter(socket, SocketAddress(), SSL_SERVER);
  // Expect a different certificate than the one the client presents.
  std::vector<uint8_t> wrong(peer_fp_->digest.cdata(),
                             peer_fp_->digest.cdata() + 32);
  wrong[31] ^= 0x80;
  ASSERT_TRUE(adapter->SetPeerCertificateDigest("sha-256", wrong.data(), 32));
  StreamListener listener(adapter.get());
  ASSERT_EQ(0, adapter->StartHandshake());

  ChildProcess client;
  std::vector<std::string> args = {openssl_, "s_client", "-connect",
                                   "127.0.0.1:" + std::to_string(port)};
  for (const auto& a : PeerArgs("SRTP_AES128_CM_SHA1_80"))
    args.push_back(a);
  ASSERT_TRUE(client.Start(args));
  ASSERT_TRUE(PumpUntil([&] { return listener.closes > 0; }))
      << client.Output();
  EXPECT_EQ(0, listener.opens);
  EXPECT_FALSE(adapter->IsConnected());
}

}  // namespace
}  // namespace rtc
