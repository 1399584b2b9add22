#include "pc/ice/port.h"

#include <memory>
#include <string>
#include <vector>

#include "base/rtc/crc32.h"
#include "base/rtc/thread.h"
#include "gtest/gtest.h"
#include "pc/ice/connection.h"
#include "tests/pc/port_test_util.h"

namespace vexo {
namespace port_test {

using port_test_util::MakeBindingRequest;
using port_test_util::ParseIce;
using port_test_util::RecordingPort;
using port_test_util::ScopedManualClock;
using port_test_util::Seal;

const char kPortTestUfrag[] = "localufrag";
const char kPortTestPassword[] = "localpassword0123456789a";
const char kPortTestRemoteUfrag[] = "remoteufrag";
const char kPortTestRemotePassword[] = "remotepassword0123456789";

class PortTest : public ::testing::Test, public rtc::SignalReceiver {
 protected:
  PortTest()
      : thread_(rtc::Thread::Current()),
        network_(port_test_util::NewLoopbackNetwork()),
        local_("127.0.0.1", 5000),
        remote_("127.0.0.1", 6000) {}

  ~PortTest() override {
    if (port_ && !destroyed_)
      port_->Destroy();
    thread_->ProcessMessages(0);
  }

  RecordingPort* MakePort(const std::string& ufrag = kPortTestUfrag,
                          const std::string& password = kPortTestPassword) {
    port_ = new RecordingPort(thread_, network_.get(), local_, ufrag, password);
    port_->SignalDestroyed.Connect(this, &PortTest::OnDestroyed);
    port_->SignalUnknownAddress.Connect(this, &PortTest::OnUnknownAddress);
    port_->SignalRoleConflict.Connect(this, &PortTest::OnRoleConflict);
    return port_;
  }

  void OnDestroyed(PortInterface*) { destroyed_ = true; }
  void OnUnknownAddress(PortInterface*,
                        const rtc::SocketAddress&,
                        ProtocolType,
                        IceMessage*,
                        const std::string& remote_ufrag,
                        bool) {
    ++unknown_address_count_;
    last_remote_ufrag_ = remote_ufrag;
  }
  void OnRoleConflict(PortInterface*) { ++role_conflicts_; }

  // Runs the thread's messages while moving the clock 250 ms at a time.
  void RunFor(int64_t ms) {
    thread_->ProcessMessages(0);
    for (int64_t t = 0; t < ms && !destroyed_; t += 250) {
      clock_.AdvanceMs(250);
      thread_->ProcessMessages(0);
    }
  }

  Candidate RemoteCandidate() {
    Candidate c(1, UDP_PROTOCOL_NAME, remote_, 1000, kPortTestRemoteUfrag,
                kPortTestRemotePassword, LOCAL_PORT_TYPE, 0, "1");
    return c;
  }

  // The error code of the last packet the port sent, 0 for a success
  // response, -1 when nothing was sent.
  int LastResponseCode() {
    if (port_->sent.empty())
      return -1;
    std::unique_ptr<IceMessage> msg = ParseIce(port_->sent.back().data);
    if (!msg)
      return -1;
    return msg->type() == STUN_BINDING_RESPONSE ? 0 : msg->GetErrorCodeValue();
  }

  ScopedManualClock clock_;
  rtc::Thread* thread_;
  std::unique_ptr<rtc::Network> network_;
  rtc::SocketAddress local_;
  rtc::SocketAddress remote_;
  RecordingPort* port_ = nullptr;
  bool destroyed_ = false;
  int unknown_address_count_ = 0;
  std::string last_remote_ufrag_;
  int role_conflicts_ = 0;
};

TEST_F(PortTest, EmptyUfragGetsRandomCredentials) {
  RecordingPort* port = MakePort("", "");
  EXPECT_EQ(16u, port->username_fragment().size());
  EXPECT_EQ(24u, port->password().size());
}

TEST_F(PortTest, GivenCredentialsAreKept) {
  RecordingPort* port = MakePort("abcd", "pwd");
  EXPECT_EQ("abcd", port->username_fragment());
  EXPECT_EQ("pwd", port->password());
}

TEST_F(PortTest, HostCandidatePriorityFoundationAndAnnouncement) {
  network_->set_preference(3);
  RecordingPort* port = MakePort();
  int ready = 0;
  int complete = 0;
  struct Counter : public rtc::SignalReceiver {
    int* ready;
    int* complete;
    void OnReady(Port*, const Candidate&) { ++*ready; }
    void OnComplete(Port*) { ++*complete; }
  } counter;
  counter.ready = &ready;
  counter.complete = &complete;
  port->SignalCandidateReady.Connect(&counter, &Counter::OnReady);
  port->SignalPortComplete.Connect(&counter, &Counter::OnComplete);
  port->PrepareAddress();
  ASSERT_EQ(1u, port->Candidates().size());
  EXPECT_EQ(1, ready);
  EXPECT_EQ(1, complete);
  const Candidate& c = port->Candidates()[0];
  // (126 << 24) | ((((3 << 8) | 30) + 0) << 8) | (256 - 1).
  const uint32_t expected = (126u << 24) | (((3u << 8) | 30u) << 8) | 255u;
  EXPECT_EQ(expected, c.priority());
  EXPECT_EQ(std::to_string(rtc::ComputeCrc32(std::string("local127.0.0.1udp"))),
            c.foundation());
  EXPECT_EQ(kPortTestUfrag, c.username());
  EXPECT_EQ(7, c.network_id());
  EXPECT_EQ(0, c.network_cost());  // Ethernet.

  port->SetIceParameters(2, "newufrag", "newpassword");
  EXPECT_EQ(2, port->Candidates()[0].component());
  EXPECT_EQ("newufrag", port->Candidates()[0].username());
  EXPECT_EQ("newpassword", port->Candidates()[0].password());
}

TEST_F(PortTest, FoundationDependsOnTypeAddressAndProtocols) {
  rtc::SocketAddress a("10.0.0.1", 1);
  rtc::SocketAddress b("10.0.0.1", 2);
  rtc::SocketAddress c("10.0.0.2", 1);
  EXPECT_EQ(ComputeFoundation("local", "udp", "", a),
            ComputeFoundation("local", "udp", "", b));
  EXPECT_NE(ComputeFoundation("local", "udp", "", a),
            ComputeFoundation("local", "udp", "", c));
  EXPECT_NE(ComputeFoundation("local", "udp", "", a),
            ComputeFoundation("relay", "udp", "", a));
  EXPECT_NE(ComputeFoundation("relay", "udp", "udp", a),
            ComputeFoundation("relay", "udp", "tcp", a));
}

// Binding requests from addresses without a connection: which are answered
// with an error, and which reach the ICE channel.
struct UnknownRequestCase {
  const char* name;
  std::string username;
  std::string integrity_password;
  int expected_code;  // -1: no response from the port.
  bool expect_signal;
  bool expect_integrity_on_error;
};

TEST_F(PortTest, UnknownAddressRequestTable) {
  const std::string good_user =
      std::string(kPortTestUfrag) + ":" + kPortTestRemoteUfrag;
  const UnknownRequestCase cases[] = {
      {"valid", good_user, kPortTestPassword, -1, true, false},
      {"no username", "", kPortTestPassword, 400, false, false},
      {"no integrity", good_user, "", 400, false, false},
      {"no colon", kPortTestUfrag, kPortTestPassword, 401, false, false},
      {"other local ufrag", "someoneelse:" + std::string(kPortTestRemoteUfrag),
       kPortTestPassword, 401, false, false},
      {"bad integrity", good_user, "wrongpassword", 401, false, false},
  };
  RecordingPort* port = MakePort();
  for (const UnknownRequestCase& test : cases) {
    SCOPED_TRACE(test.name);
    port->sent.clear();
    unknown_address_count_ = 0;
    auto request = MakeBindingRequest(test.username);
    std::string octets = Seal(request.get(), test.integrity_password);
    port->Receive(octets, remote_);
    EXPECT_EQ(test.expect_signal ? 1 : 0, unknown_address_count_);
    EXPECT_EQ(test.expected_code, LastResponseCode());
    if (test.expected_code > 0) {
      auto response = ParseIce(port->sent.back().data);
      ASSERT_TRUE(response);
      EXPECT_EQ(request->transaction_id(), response->transaction_id());
      EXPECT_EQ(nullptr, response->GetByteString(STUN_ATTR_MESSAGE_INTEGRITY));
      EXPECT_TRUE(StunMessage::ValidateFingerprint(
          port->sent.back().data.data(), port->sent.back().data.size()));
      EXPECT_EQ(3, port->sent.back().packet_type);
      EXPECT_FALSE(port->sent.back().payload);
    }
  }
}

TEST_F(PortTest, ValidRequestReportsRemoteUfrag) {
  RecordingPort* port = MakePort();
  auto request = MakeBindingRequest(std::string(kPortTestUfrag) + ":" +
                                    kPortTestRemoteUfrag);
  port->Receive(Seal(request.get(), kPortTestPassword), remote_);
  EXPECT_EQ(1, unknown_address_count_);
  EXPECT_EQ(kPortTestRemoteUfrag, last_remote_ufrag_);
}

TEST_F(PortTest, NonStunFromUnknownAddressIsDroppedOrPassedUp) {
  RecordingPort* port = MakePort();
  struct Reader : public rtc::SignalReceiver {
    int count = 0;
    void OnRead(PortInterface*,
                const char*,
                size_t,
                const rtc::SocketAddress&) {
      ++count;
    }
  } reader;
  port->SignalReadPacket.Connect(&reader, &Reader::OnRead);
  const std::string data(40, '\x80');
  port->Receive(data, remote_);
  EXPECT_EQ(0, reader.count);
  EXPECT_TRUE(port->sent.empty());
  port->EnablePortPackets();
  port->Receive(data, remote_);
  EXPECT_EQ(1, reader.count);
}

struct RoleCase {
  const char* name;
  IceRole own_role;
  uint64_t own_tiebreaker;
  int remote_attr;  // 0: none.
  uint64_t remote_tiebreaker;
  bool same_ufrag;
  bool expect_signal;
  bool expect_487;
};

TEST_F(PortTest, RoleConflictTable) {
  const RoleCase cases[] = {
      {"both controlling, remote larger", ICEROLE_CONTROLLING, 10,
       STUN_ATTR_ICE_CONTROLLING, 20, false, true, false},
      {"both controlling, remote equal", ICEROLE_CONTROLLING, 10,
       STUN_ATTR_ICE_CONTROLLING, 10, false, true, false},
      {"both controlling, own larger", ICEROLE_CONTROLLING, 30,
       STUN_ATTR_ICE_CONTROLLING, 20, false, false, true},
      {"both controlled, own larger", ICEROLE_CONTROLLED, 30,
       STUN_ATTR_ICE_CONTROLLED, 20, false, true, false},
      {"both controlled, remote larger", ICEROLE_CONTROLLED, 10,
       STUN_ATTR_ICE_CONTROLLED, 20, false, false, true},
      {"both controlled, equal", ICEROLE_CONTROLLED, 10,
       STUN_ATTR_ICE_CONTROLLED, 10, false, false, true},
      {"different roles", ICEROLE_CONTROLLING, 10, STUN_ATTR_ICE_CONTROLLED, 20,
       false, false, false},
      {"no role attribute", ICEROLE_CONTROLLING, 10, 0, 0, false, false, false},
      {"own role unknown", ICEROLE_UNKNOWN, 10, STUN_ATTR_ICE_CONTROLLING, 20,
       false, false, false},
      {"own request looped back", ICEROLE_CONTROLLING, 10,
       STUN_ATTR_ICE_CONTROLLING, 10, true, false, false},
  };
  RecordingPort* port = MakePort();
  for (const RoleCase& test : cases) {
    SCOPED_TRACE(test.name);
    port->sent.clear();
    role_conflicts_ = 0;
    port->SetIceRole(test.own_role);
    port->SetIceTiebreaker(test.own_tiebreaker);
    IceMessage msg;
    msg.SetType(STUN_BINDING_REQUEST);
    msg.SetTransactionID("abcdefghijkl");
    msg.AddAttribute(
        std::make_unique<StunOctetStringAttribute>(STUN_ATTR_USERNAME, "x:y"));
    if (test.remote_attr) {
      msg.AddAttribute(std::make_unique<StunUInt64Attribute>(
          test.remote_attr, test.remote_tiebreaker));
    }
    const std::string ufrag = test.same_ufrag ? kPortTestUfrag : "other";
    const bool result = port->MaybeIceRoleConflict(remote_, &msg, ufrag);
    EXPECT_EQ(!test.expect_487, result);
    EXPECT_EQ(test.expect_signal ? 1 : 0, role_conflicts_);
    if (test.expect_487) {
      ASSERT_EQ(1u, port->sent.size());
      EXPECT_EQ(487, LastResponseCode());
      // A role conflict answer is authenticated.
      EXPECT_TRUE(StunMessage::ValidateMessageIntegrity(
          port->sent[0].data.data(), port->sent[0].data.size(),
          kPortTestPassword));
    } else {
      EXPECT_TRUE(port->sent.empty());
    }
  }
}

TEST_F(PortTest, BindingResponseEchoesRetransmitCountAndMapsSource) {
  RecordingPort* port = MakePort();
  IceMessage request;
  request.SetType(STUN_BINDING_REQUEST);
  request.SetTransactionID("abcdefghijkl");
  request.AddAttribute(
      std::make_unique<StunOctetStringAttribute>(STUN_ATTR_USERNAME, "a:b"));
  request.AddAttribute(
      std::make_unique<StunUInt32Attribute>(STUN_ATTR_RETRANSMIT_COUNT, 6));
  port->SendBindingResponse(&request, remote_);
  ASSERT_EQ(1u, port->sent.size());
  const std::string& octets = port->sent[0].data;
  EXPECT_EQ(remote_, port->sent[0].to);
  EXPECT_TRUE(StunMessage::ValidateFingerprint(octets.data(), octets.size()));
  EXPECT_TRUE(StunMessage::ValidateMessageIntegrity(
      octets.data(), octets.size(), kPortTestPassword));
  auto response = ParseIce(octets);
  ASSERT_TRUE(response);
  EXPECT_EQ(STUN_BINDING_RESPONSE, response->type());
  EXPECT_EQ("abcdefghijkl", response->transaction_id());
  ASSERT_TRUE(response->GetUInt32(STUN_ATTR_RETRANSMIT_COUNT));
  EXPECT_EQ(6u, response->GetUInt32(STUN_ATTR_RETRANSMIT_COUNT)->value());
  const StunAddressAttribute* mapped =
      response->GetAddress(STUN_ATTR_XOR_MAPPED_ADDRESS);
  ASSERT_TRUE(mapped);
  EXPECT_EQ(remote_, mapped->GetAddress());
  EXPECT_EQ(nullptr, response->GetByteString(STUN_ATTR_STANDBY));
}

TEST_F(PortTest, RequestWithoutUsernameGetsNoResponse) {
  RecordingPort* port = MakePort();
  IceMessage request;
  request.SetType(STUN_BINDING_REQUEST);
  request.SetTransactionID("abcdefghijkl");
  port->SendBindingResponse(&request, remote_);
  EXPECT_TRUE(port->sent.empty());
}

TEST_F(PortTest, StandbyConnectionResponsesCarryMarker) {
  RecordingPort* port = MakePort();
  port->PrepareAddress();
  Connection* conn =
      port->CreateConnection(RemoteCandidate(), PortInterface::ORIGIN_MESSAGE);
  conn->set_standby(true);
  IceMessage request;
  request.SetType(STUN_BINDING_REQUEST);
  request.SetTransactionID("abcdefghijkl");
  request.AddAttribute(
      std::make_unique<StunOctetStringAttribute>(STUN_ATTR_USERNAME, "a:b"));
  port->SendBindingResponse(&request, remote_);
  auto response = ParseIce(port->sent.back().data);
  ASSERT_TRUE(response);
  EXPECT_NE(nullptr, response->GetByteString(STUN_ATTR_STANDBY));
  EXPECT_EQ(1u, conn->stats().sent_ping_responses);
  conn->set_selected(true);
  port->SendBindingResponse(&request, remote_);
  response = ParseIce(port->sent.back().data);
  ASSERT_TRUE(response);
  EXPECT_EQ(nullptr, response->GetByteString(STUN_ATTR_STANDBY));
}

TEST_F(PortTest, PortWithoutConnectionsDiesAtFirstCheck) {
  MakePort();
  RunFor(44500);
  EXPECT_FALSE(destroyed_);
  RunFor(250);
  EXPECT_TRUE(destroyed_);
}

TEST_F(PortTest, KeptAlivePortDiesOnlyAfterPrune) {
  RecordingPort* port = MakePort();
  port->KeepAliveUntilPruned();
  RunFor(100000);
  EXPECT_FALSE(destroyed_);
  port->Prune();
  EXPECT_EQ(Port::State::PRUNED, port->state());
  thread_->ProcessMessages(0);
  EXPECT_TRUE(destroyed_);
}

TEST_F(PortTest, PrunedPortWithConnectionLivesUntilTimeoutAfterLastIsGone) {
  RecordingPort* port = MakePort();
  port->PrepareAddress();
  Connection* conn =
      port->CreateConnection(RemoteCandidate(), PortInterface::ORIGIN_MESSAGE);
  port->Prune();
  RunFor(1000);
  EXPECT_FALSE(destroyed_);
  conn->Destroy();
  thread_->ProcessMessages(0);
  EXPECT_TRUE(port->connections().empty());
  RunFor(44500);
  EXPECT_FALSE(destroyed_);
  RunFor(500);
  EXPECT_TRUE(destroyed_);
}

TEST_F(PortTest, DestroyOnLastConnectionDiesAtOnce) {
  RecordingPort* port = MakePort();
  port->PrepareAddress();
  port->set_destroy_on_last_connection(true);
  Connection* conn =
      port->CreateConnection(RemoteCandidate(), PortInterface::ORIGIN_MESSAGE);
  // A receiver connected after the port (as the transport channel is) still
  // reads the connection, and its port, while the signal is raised.
  struct LateReceiver : public rtc::SignalReceiver {
    const bool* port_destroyed = nullptr;
    bool port_alive_when_called = false;
    std::string text;
    void OnDestroyed(Connection* c) {
      port_alive_when_called = !*port_destroyed;
      text = c->ToString();
    }
  } late;
  late.port_destroyed = &destroyed_;
  conn->SignalDestroyed.Connect(&late, &LateReceiver::OnDestroyed);
  conn->Destroy();
  thread_->ProcessMessages(0);
  thread_->ProcessMessages(0);
  EXPECT_TRUE(late.port_alive_when_called);
  EXPECT_NE(std::string::npos, late.text.find("Conn["));
  EXPECT_TRUE(destroyed_);
}

TEST_F(PortTest, SecondConnectionForSameAddressReplacesFirst) {
  RecordingPort* port = MakePort();
  port->PrepareAddress();
  struct Watcher : public rtc::SignalReceiver {
    int created = 0;
    int destroyed = 0;
    void OnCreated(Port*, Connection*) { ++created; }
    void OnDestroyed(Connection*) { ++destroyed; }
  } watcher;
  port->SignalConnectionCreated.Connect(&watcher, &Watcher::OnCreated);
  Connection* first =
      port->CreateConnection(RemoteCandidate(), PortInterface::ORIGIN_MESSAGE);
  first->SignalDestroyed.Connect(&watcher, &Watcher::OnDestroyed);
  Connection* second =
      port->CreateConnection(RemoteCandidate(), PortInterface::ORIGIN_MESSAGE);
  EXPECT_EQ(second, port->GetConnection(remote_));
  thread_->ProcessMessages(0);
  EXPECT_EQ(1, watcher.destroyed);
  EXPECT_EQ(second, port->GetConnection(remote_));
  port->AddOrReplaceConnection(second);
  EXPECT_EQ(3, watcher.created);
  EXPECT_EQ(1u, port->connections().size());
}

TEST_F(PortTest, NetworkCostChangeUpdatesCandidatesAndConnections) {
  network_->set_type(rtc::ADAPTER_TYPE_WIFI);
  RecordingPort* port = MakePort();
  EXPECT_EQ(10, port->network_cost());
  port->PrepareAddress();
  Connection* conn =
      port->CreateConnection(RemoteCandidate(), PortInterface::ORIGIN_MESSAGE);
  struct Watcher : public rtc::SignalReceiver {
    int changes = 0;
    void OnChange(Connection*) { ++changes; }
  } watcher;
  conn->SignalStateChange.Connect(&watcher, &Watcher::OnChange);
  network_->set_type(rtc::ADAPTER_TYPE_CELLULAR);
  EXPECT_EQ(900, port->network_cost());
  EXPECT_EQ(900, port->Candidates()[0].network_cost());
  EXPECT_EQ(1, watcher.changes);
  port->OnNetworkTypeChanged(network_.get());
  EXPECT_EQ(1, watcher.changes);
}

struct CompatCase {
  const char* name;
  const char* port_ip;
  const char* remote_ip;
  const char* proxy_ip;  // "" for none.
  bool expected;
};

TEST_F(PortTest, CompatibleAddressTable) {
  const CompatCase cases[] = {
      {"v4 with v4", "10.0.0.1", "10.0.0.2", "", true},
      {"v4 with v6", "10.0.0.1", "2001:db8::1", "", false},
      {"v4 with v6 through v4 proxy", "10.0.0.1", "2001:db8::1", "10.0.0.9",
       true},
      {"v6 global with v6 global", "2001:db8::5", "2001:db8::1", "", true},
      {"v6 global with link-local", "2001:db8::5", "fe80::1", "", false},
      {"v6 link-local with link-local", "fe80::5", "fe80::1", "", true},
      {"v6 with v4", "2001:db8::5", "10.0.0.1", "", false},
  };
  for (const CompatCase& test : cases) {
    SCOPED_TRACE(test.name);
    rtc::IPAddress ip;
    ASSERT_TRUE(rtc::IPFromString(test.port_ip, &ip));
    rtc::Network network("n", "n", ip, ip.family() == AF_INET ? 8 : 64,
                         rtc::ADAPTER_TYPE_ETHERNET);
    network.AddAddress(rtc::InterfaceAddress(ip));
    RecordingPort port(thread_, &network, rtc::SocketAddress(ip, 1), "u", "p");
    if (*test.proxy_ip) {
      rtc::ProxyInfo proxy;
      proxy.address = rtc::SocketAddress(test.proxy_ip, 8080);
      port.set_proxy("agent", proxy);
    }
    EXPECT_EQ(test.expected,
              port.IsCompatibleAddress(rtc::SocketAddress(test.remote_ip, 9)));
  }
}

TEST_F(PortTest, ToStringAndPacketInfo) {
  RecordingPort* port = MakePort();
  port->set_content_name("audio");
  const std::string text = port->ToString();
  EXPECT_EQ(0u, text.find("Port["));
  EXPECT_NE(std::string::npos, text.find(":audio:1:0:local:Net["));
  rtc::PacketInfo info;
  port->CopyPortInformationToPacketInfo(&info);
  EXPECT_EQ(1, info.protocol);
  EXPECT_EQ(7, info.network_id);
}

}  // namespace port_test
}  // namespace vexo
