#include "pc/peer_connection/ice_server_parsing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pc/ports/turn_port.h"
#include "tests/base/rtc/util_test_log_sink.h"

namespace vexo {
namespace ice_server_parsing_test {

IceServer Server(const std::string& uri,
                 const std::string& username = "user",
                 const std::string& password = "secret") {
  IceServer server;
  server.server_urls.push_back(uri);
  server.username = username;
  server.password = password;
  return server;
}

TEST(IceServerParsingTest, StunUris) {
  struct Case {
    const char* uri;
    const char* host;
    int port;
  };
  const Case cases[] = {
      {"stun:host", "host", 3478},
      {"stuns:host", "host", 3478},
      {"stun:host:3479", "host", 3479},
      {"stun:1.2.3.4:65535", "1.2.3.4", 65535},
      {"stun:[2001:db8::1]:19302", "2001:db8::1", 19302},
      {"stun:[2001:db8::1]", "2001:db8::1", 3478},
      {"stun:host?transport=tcp", "host", 3478},
      {"stun:me@host:1", "host", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.uri);
    ServerAddresses stun;
    std::vector<RelayServerConfig> turn;
    ASSERT_EQ(RTCErrorType::NONE,
              ParseIceServerList({Server(c.uri)}, &stun, &turn));
    ASSERT_EQ(1u, stun.size());
    EXPECT_TRUE(turn.empty());
    const rtc::SocketAddress& address = *stun.begin();
    EXPECT_EQ(c.port, address.port());
    EXPECT_EQ(c.host, address.hostname().empty() ? address.ipaddr().ToString()
                                                 : address.hostname());
  }
}

TEST(IceServerParsingTest, TurnUris) {
  struct Case {
    const char* uri;
    const char* host;
    int port;
    ProtocolType protocol;
    const char* username;
  };
  const Case cases[] = {
      {"turn:host", "host", 3478, PROTO_UDP, "user"},
      {"turn:host?transport=udp", "host", 3478, PROTO_UDP, "user"},
      {"turn:host?transport=TCP", "host", 3478, PROTO_TCP, "user"},
      {"turn:host:5000?transport=tcp", "host", 5000, PROTO_TCP, "user"},
      {"turns:host", "host", 5349, PROTO_TLS, "user"},
      {"turns:host?transport=udp", "host", 5349, PROTO_TLS, "user"},
      {"turns:host:443?transport=tcp", "host", 443, PROTO_TLS, "user"},
      // Three pieces: the parameter is ignored.
      {"turn:host?transport=tcp?x", "host", 3478, PROTO_UDP, "user"},
      {"turn:a%2Bb@host:3479", "host", 3479, PROTO_UDP, "a+b"},
      {"turn:a+b%40c@host", "host", 3478, PROTO_UDP, "a b@c"},
      {"turn:%zz@host", "host", 3478, PROTO_UDP, "%zz"},
      {"turn:[::1]:3480?transport=tcp", "::1", 3480, PROTO_TCP, "user"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.uri);
    ServerAddresses stun;
    std::vector<RelayServerConfig> turn;
    ASSERT_EQ(RTCErrorType::NONE,
              ParseIceServerList({Server(c.uri)}, &stun, &turn));
    EXPECT_TRUE(stun.empty());
    ASSERT_EQ(1u, turn.size());
    ASSERT_EQ(1u, turn[0].ports.size());
    const ProtocolAddress& address = turn[0].ports[0];
    EXPECT_EQ(c.port, address.address.port());
    EXPECT_EQ(c.host, address.address.hostname().empty()
                          ? address.address.ipaddr().ToString()
                          : address.address.hostname());
    EXPECT_EQ(c.protocol, address.proto);
    EXPECT_EQ(c.username, turn[0].credentials.username);
    EXPECT_EQ("secret", turn[0].credentials.password);
    EXPECT_EQ(TLS_CERT_POLICY_SECURE, turn[0].tls_cert_policy);
  }
}

TEST(IceServerParsingTest, MalformedUris) {
  struct Case {
    const char* uri;
    RTCErrorType error;
    const char* log;
  };
  const Case cases[] = {
      {"turn:host?transport=sctp", RTCErrorType::SYNTAX_ERROR,
       "Transport parameter should always be udp or tcp."},
      {"turn:host?transport=tls", RTCErrorType::SYNTAX_ERROR,
       "Transport parameter should always be udp or tcp."},
      {"turn:host?foo=udp", RTCErrorType::SYNTAX_ERROR,
       "Invalid transport parameter key."},
      {"turn:host?transport", RTCErrorType::SYNTAX_ERROR,
       "Transport parameter missing value."},
      {"turn:host?", RTCErrorType::SYNTAX_ERROR,
       "Invalid transport parameter key."},
      {"STUN:host", RTCErrorType::SYNTAX_ERROR,
       "Invalid transport parameter in ICE URI: STUN:host"},
      {"http:host", RTCErrorType::SYNTAX_ERROR,
       "Invalid transport parameter in ICE URI: "},
      {"stunhost", RTCErrorType::SYNTAX_ERROR, "Missing ':' in ICE URI: "},
      {"stun:", RTCErrorType::SYNTAX_ERROR, "Empty hostname in ICE URI: "},
      {"stun:[2001:db8::1", RTCErrorType::SYNTAX_ERROR,
       "Invalid hostname format: "},
      {"stun:[2001:db8::1]:", RTCErrorType::SYNTAX_ERROR,
       "Invalid hostname format: "},
      {"stun:[2001:db8::1]:x", RTCErrorType::SYNTAX_ERROR,
       "Invalid hostname format: "},
      {"stun:host:0", RTCErrorType::SYNTAX_ERROR, "Invalid port: 0"},
      {"stun:host:70000", RTCErrorType::SYNTAX_ERROR, "Invalid port: 70000"},
      {"stun:host:", RTCErrorType::SYNTAX_ERROR, "Invalid hostname format: "},
      {"stun:host:+1", RTCErrorType::SYNTAX_ERROR, "Invalid hostname format: "},
      {"stun:host:-1", RTCErrorType::SYNTAX_ERROR, "Invalid hostname format: "},
      {"stun:host:99999999999", RTCErrorType::SYNTAX_ERROR,
       "Invalid hostname format: "},
      {"stun::3478", RTCErrorType::SYNTAX_ERROR, "Invalid hostname format: "},
      {"stun:[]:3478", RTCErrorType::SYNTAX_ERROR, "Invalid hostname format: "},
      {"turn:a@b@host", RTCErrorType::SYNTAX_ERROR,
       "Invalid user@hostname format: "},
      {"turn:@host", RTCErrorType::SYNTAX_ERROR,
       "Invalid user@hostname format: "},
      {"turn:user@", RTCErrorType::SYNTAX_ERROR,
       "Invalid user@hostname format: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.uri);
    rtc::test::CapturingLogSink log;
    ServerAddresses stun;
    std::vector<RelayServerConfig> turn;
    EXPECT_EQ(c.error, ParseIceServerList({Server(c.uri)}, &stun, &turn));
    EXPECT_TRUE(log.Contains(c.log)) << c.log;
    EXPECT_TRUE(stun.empty());
    EXPECT_TRUE(turn.empty());
  }
}

TEST(IceServerParsingTest, TurnCredentialsAndHostname) {
  {
    rtc::test::CapturingLogSink log;
    std::vector<RelayServerConfig> turn;
    EXPECT_EQ(
        RTCErrorType::INVALID_PARAMETER,
        ParseIceServerList({Server("turn:host", "user", "")}, nullptr, &turn));
    EXPECT_TRUE(log.Contains("TURN URL without username, or password empty"));
    EXPECT_EQ(
        RTCErrorType::INVALID_PARAMETER,
        ParseIceServerList({Server("turn:host", "", "pw")}, nullptr, &turn));
    // A user part in the URI stands in for the missing user name.
    EXPECT_EQ(
        RTCErrorType::NONE,
        ParseIceServerList({Server("turn:u@host", "", "pw")}, nullptr, &turn));
    // STUN needs no credentials.
    EXPECT_EQ(
        RTCErrorType::NONE,
        ParseIceServerList({Server("stun:host", "", "")}, nullptr, nullptr));
  }
  {
    IceServer server = Server("turns:192.0.2.7:5350");
    server.hostname = "turn.example.org";
    server.tls_certificate_check = TLS_CERT_POLICY_INSECURE_NO_CHECK;
    server.tls_protocol_names = {"h2"};
    server.tls_curve_names = {"X25519"};
    std::vector<RelayServerConfig> turn;
    ASSERT_EQ(RTCErrorType::NONE, ParseIceServerList({server}, nullptr, &turn));
    ASSERT_EQ(1u, turn.size());
    const rtc::SocketAddress& address = turn[0].ports[0].address;
    EXPECT_EQ("turn.example.org", address.hostname());
    EXPECT_EQ("192.0.2.7", address.ipaddr().ToString());
    EXPECT_EQ(5350, address.port());
    EXPECT_EQ(TLS_CERT_POLICY_INSECURE_NO_CHECK, turn[0].tls_cert_policy);
    EXPECT_EQ(std::vector<std::string>{"h2"}, turn[0].tls_alpn_protocols);
    EXPECT_EQ(std::vector<std::string>{"X25519"}, turn[0].tls_elliptic_curves);
  }
  {
    IceServer server = Server("turn:not-an-ip");
    server.hostname = "turn.example.org";
    rtc::test::CapturingLogSink log;
    std::vector<RelayServerConfig> turn;
    EXPECT_EQ(RTCErrorType::INVALID_PARAMETER,
              ParseIceServerList({server}, nullptr, &turn));
    EXPECT_TRUE(
        log.Contains("IceServer has hostname field set, but URI does "
                     "not contain an IP address."));
  }
}

TEST(IceServerParsingTest, ListOrderPrioritiesAndEmptyUris) {
  IceServer first = Server("turn:first");
  IceServer second;
  second.server_uri = "turn:second";  // Used because urls is empty.
  second.username = "u2";
  second.password = "p2";
  IceServer stun = Server("stun:s");
  stun.server_urls.push_back("stun:s");  // Duplicates collapse.
  ServerAddresses stun_servers;
  std::vector<RelayServerConfig> turn;
  ASSERT_EQ(RTCErrorType::NONE,
            ParseIceServerList({first, stun, second}, &stun_servers, &turn));
  ASSERT_EQ(2u, turn.size());
  EXPECT_EQ("first", turn[0].ports[0].address.hostname());
  EXPECT_EQ(1, turn[0].priority);
  EXPECT_EQ("second", turn[1].ports[0].address.hostname());
  EXPECT_EQ(0, turn[1].priority);
  EXPECT_EQ(1u, stun_servers.size());

  {
    rtc::test::CapturingLogSink log;
    IceServer empty;
    EXPECT_EQ(RTCErrorType::SYNTAX_ERROR,
              ParseIceServerList({empty}, nullptr, nullptr));
    EXPECT_TRUE(log.Contains("Empty uri."));
  }
  {
    // Entries before the bad URI stay.
    IceServer mixed = Server("stun:ok");
    mixed.server_urls.push_back("");
    ServerAddresses kept;
    EXPECT_EQ(RTCErrorType::SYNTAX_ERROR,
              ParseIceServerList({mixed}, &kept, nullptr));
    EXPECT_EQ(1u, kept.size());
  }
}

TEST(IceServerParsingTest, LogLinesCarryNoCredentials) {
  rtc::test::CapturingLogSink log;
  const char* uris[] = {"turn:alice@bob@host", "turn:alice@host:0",
                        "turn:alice@[::1", "bogus:alice@host"};
  for (const char* uri : uris) {
    EXPECT_NE(
        RTCErrorType::NONE,
        ParseIceServerList({Server(uri, "user", "hunter2")}, nullptr, nullptr));
  }
  for (const std::string& line : log.lines()) {
    EXPECT_EQ(std::string::npos, line.find("alice")) << line;
    EXPECT_EQ(std::string::npos, line.find("hunter2")) << line;
  }
}

}  // namespace ice_server_parsing_test
}  // namespace vexo
