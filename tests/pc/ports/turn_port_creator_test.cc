#include "pc/ports/turn_port_creator.h"

#include <memory>
#include <string>
#include <vector>

#include "base/rtc/basic_packet_socket_factory.h"
#include "base/rtc/thread.h"
#include "gtest/gtest.h"
#include "pc/ports/turn_port.h"
#include "tests/base/rtc/util_test_log_sink.h"
#include "tests/pc/port_test_util.h"
#include "tests/pc/ports/turn_port_test_util.h"

namespace vexo {
namespace turn_port_creator_test {

constexpr char kCreatorSecret[] = "relay-secret-8c1f";

class TurnPortCreatorTest : public ::testing::Test {
 protected:
  TurnPortCreatorTest()
      : thread_(rtc::Thread::Current()),
        factory_(thread_),
        network_(port_test_util::NewLoopbackNetwork()),
        shared_(rtc::SocketAddress("127.0.0.1", 50001)),
        server_(rtc::SocketAddress("127.0.0.1", 3478), PROTO_UDP),
        config_(rtc::SocketAddress("127.0.0.1", 3478),
                "relayuser",
                kCreatorSecret,
                PROTO_UDP) {
    config_.priority = 9;
    args_.network_thread = thread_;
    args_.socket_factory = &factory_;
    args_.network = network_.get();
    args_.username = "ufrag";
    args_.password = "password0123456789012345";
    args_.server_address = &server_;
    args_.config = &config_;
    args_.origin = "https://origin.test";
  }

  ~TurnPortCreatorTest() override { thread_->ProcessMessages(0); }

  static void Release(TurnPort* port) {
    if (port)
      port->Destroy();
  }

  rtc::Thread* thread_;
  BasicPacketSocketFactory factory_;
  std::unique_ptr<rtc::Network> network_;
  turn_port_test_util::RecordingSocket shared_;
  ProtocolAddress server_;
  RelayServerConfig config_;
  TurnPortArgs args_;
  DefaultTurnPortCreator creator_;
};

TEST_F(TurnPortCreatorTest, SharedSocketPortTakesServerAndCredentials) {
  rtc::test::CapturingLogSink logs;
  TurnPort* port = creator_.Create(args_, &shared_);
  ASSERT_NE(port, nullptr);
  EXPECT_EQ(port->server_address(), server_);
  EXPECT_EQ(port->credentials(), config_.credentials);
  EXPECT_EQ(port->socket(), &shared_);
  port->PrepareAddress();
  thread_->ProcessMessages(0);
  // The first allocate request goes out over the shared socket.
  ASSERT_FALSE(shared_.sent.empty());
  // The relay password never reaches the log.
  for (const std::string& line : logs.lines())
    EXPECT_EQ(line.find(kCreatorSecret), std::string::npos) << line;
  Release(port);
}

TEST_F(TurnPortCreatorTest, OwnSocketPortTakesTlsSettings) {
  config_.tls_alpn_protocols = {"stun.turn"};
  config_.tls_elliptic_curves = {"P-256"};
  TurnPort* port = creator_.Create(args_, 0, 0);
  ASSERT_NE(port, nullptr);
  EXPECT_EQ(port->server_address(), server_);
  EXPECT_EQ(port->credentials(), config_.credentials);
  EXPECT_EQ(port->GetTlsAlpnProtocols(), config_.tls_alpn_protocols);
  EXPECT_EQ(port->GetTlsEllipticCurves(), config_.tls_elliptic_curves);
  Release(port);
}

TEST_F(TurnPortCreatorTest, CertificatePolicyFromConfiguration) {
  struct PolicyCase {
    int32_t configured;
    TlsCertPolicy expected;
  };
  const PolicyCase cases[] = {
      {0, TLS_CERT_POLICY_SECURE},
      {1, TLS_CERT_POLICY_INSECURE_NO_CHECK},
      // Values the port does not know keep the checks on.
      {2, TLS_CERT_POLICY_SECURE},
      {-1, TLS_CERT_POLICY_SECURE},
  };
  for (const PolicyCase& c : cases) {
    SCOPED_TRACE(c.configured);
    config_.tls_cert_policy = c.configured;
    TurnPort* shared = creator_.Create(args_, &shared_);
    TurnPort* own = creator_.Create(args_, 0, 0);
    ASSERT_NE(shared, nullptr);
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(shared->GetTlsCertPolicy(), c.expected);
    EXPECT_EQ(own->GetTlsCertPolicy(), c.expected);
    // The configuration alone never grants the insecure policy its effect.
    EXPECT_FALSE(own->allow_insecure_tls());
    Release(shared);
    Release(own);
  }
}

TEST_F(TurnPortCreatorTest, MissingArgumentsMakeNoPort) {
  EXPECT_EQ(creator_.Create(args_, nullptr), nullptr);
  EXPECT_EQ(creator_.Create(args_, -1, 0), nullptr);
  EXPECT_EQ(creator_.Create(args_, 0, 70000), nullptr);
  TurnPortArgs no_server = args_;
  no_server.server_address = nullptr;
  EXPECT_EQ(creator_.Create(no_server, &shared_), nullptr);
  EXPECT_EQ(creator_.Create(no_server, 0, 0), nullptr);
  TurnPortArgs no_config = args_;
  no_config.config = nullptr;
  EXPECT_EQ(creator_.Create(no_config, &shared_), nullptr);
  TurnPortArgs no_network = args_;
  no_network.network = nullptr;
  EXPECT_EQ(creator_.Create(no_network, 0, 0), nullptr);
}

}  // namespace turn_port_creator_test
}  // namespace vexo
