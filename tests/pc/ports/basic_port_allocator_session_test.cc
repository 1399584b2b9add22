#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "base/rtc/basic_packet_socket_factory.h"
#include "base/rtc/socket_server.h"
#include "base/rtc/thread.h"
#include "gtest/gtest.h"
#include "pc/ice/port.h"
#include "pc/ports/allocation_sequence.h"
#include "pc/ports/basic_port_allocator.h"
#include "pc/ports/stun_port.h"
#include "tests/base/rtc/util_test_log_sink.h"
#include "tests/pc/port_test_util.h"
#include "tests/pc/ports/basic_port_allocator_test_util.h"

namespace vexo {
namespace basic_port_allocator_session_test {

using allocator_test_util::FakeNetworkManager;
using allocator_test_util::FakePort;
using allocator_test_util::RecordingNetEventSink;
using allocator_test_util::SessionRecorder;
using port_test_util::ScopedManualClock;
using AllocatedPort = BasicPortAllocatorSession::AllocatedPort;

class SessionTest : public ::testing::Test {
 protected:
  SessionTest()
      : thread_(rtc::Thread::Current()),
        factory_(thread_),
        allocator_(&network_manager_, &factory_, ServerAddresses()) {
    // Loopback addresses stand in for real interfaces.
    allocator_.SetNetworkIgnoreMask(0);
  }
  ~SessionTest() override {
    session_.reset();
    Run();
  }

  BasicPortAllocatorSession* MakeSession(uint32_t flags) {
    allocator_.set_flags(flags);
    std::unique_ptr<PortAllocatorSession> session = allocator_.CreateSession(
        "audio", 1, "ufrag0123456789a", "password0123456789abcdef");
    session_.reset(static_cast<BasicPortAllocatorSession*>(session.release()));
    recorder_.Watch(session_.get());
    return session_.get();
  }

  // Runs what is due and lets loopback packets travel, a bounded number of
  // rounds.
  void Run(int rounds = 20) {
    for (int i = 0; i < rounds; ++i) {
      thread_->ProcessMessages(0);
      thread_->socketserver()->Wait(0, true);
    }
    thread_->ProcessMessages(0);
  }

  // Starts gathering on the fake networks and runs the passes.
  // Without networks the manager's any-address networks are used; ignoring
  // their adapter type leaves the session with none.
  void IgnoreAnyAddressNetworks() {
    allocator_.SetNetworkIgnoreMask(rtc::ADAPTER_TYPE_ANY);
  }

  void Gather(BasicPortAllocatorSession* session) {
    session->StartGettingPorts();
    network_manager_.Changed();
    Run();
  }

  std::vector<std::string> PortKinds(const BasicPortAllocatorSession* s) {
    std::vector<std::string> kinds;
    for (const AllocatedPort& data : s->ports()) {
      kinds.push_back(data.port->Type() + "/" +
                      ProtoToString(data.port->GetProtocol()));
    }
    std::sort(kinds.begin(), kinds.end());
    return kinds;
  }

  ScopedManualClock clock_;
  rtc::Thread* thread_;
  BasicPacketSocketFactory factory_;
  FakeNetworkManager network_manager_;
  BasicPortAllocator allocator_;
  std::unique_ptr<BasicPortAllocatorSession> session_;
  SessionRecorder recorder_;
};

TEST_F(SessionTest, StartsAndStopsNetworkUpdates) {
  MakeSession(0);
  EXPECT_EQ(1, network_manager_.start_count);
  EXPECT_TRUE(session_->IsCleared());
  session_.reset();
  EXPECT_EQ(1, network_manager_.stop_count);
}

TEST_F(SessionTest, PhaseFlagsDecideTheKindsOfPorts) {
  struct PhaseCase {
    const char* name;
    uint32_t flags;
    std::vector<std::string> kinds;
  };
  const PhaseCase cases[] = {
      {"all phases", 0, {"local/tcp", "local/udp"}},
      {"no tcp", kPortAllocatorDisableTcp, {"local/udp"}},
      {"no udp", kPortAllocatorDisableUdp, {"local/tcp"}},
      {"shared socket",
       kPortAllocatorEnableSharedSocket,
       {"local/tcp", "local/udp"}},
      {"nothing", kPortAllocatorDisableAllPhases, {}},
  };
  network_manager_.Add("lo", "127.0.0.1");
  for (const PhaseCase& c : cases) {
    SCOPED_TRACE(c.name);
    recorder_.Reset();
    BasicPortAllocatorSession* session = MakeSession(c.flags);
    Gather(session);
    EXPECT_EQ(c.kinds, PortKinds(session));
    EXPECT_EQ(c.kinds.size(), recorder_.ready_ports.size());
    EXPECT_EQ(1, recorder_.done);
    EXPECT_TRUE(session->GatheringDone());
    EXPECT_EQ(c.flags == kPortAllocatorDisableAllPhases ? 0u : 1u,
              session->sequences().size());
    for (const AllocationSequence* seq : session->sequences()) {
      EXPECT_EQ(AllocationSequence::kCompleted, seq->state());
      EXPECT_EQ(AllocationSequence::kPhaseTcp, seq->phase());
      // No relay server configured: the relay phase is off.
      EXPECT_TRUE(seq->flags() & kPortAllocatorDisableRelay);
    }
    EXPECT_EQ(static_cast<bool>(c.flags & kPortAllocatorEnableSharedSocket),
              !session->sequences().empty() &&
                  session->sequences()[0]->shared_udp_socket() != nullptr);
  }
}

TEST_F(SessionTest, HostCandidatesCarryTheSessionsIdentity) {
  network_manager_.Add("lo", "127.0.0.1");
  BasicPortAllocatorSession* session = MakeSession(kPortAllocatorDisableTcp);
  session->set_generation(3);
  Gather(session);
  ASSERT_EQ(1u, recorder_.candidates.size());
  const Candidate& c = recorder_.candidates[0];
  EXPECT_EQ(LOCAL_PORT_TYPE, c.type());
  EXPECT_EQ("127.0.0.1", c.address().ipaddr().ToString());
  EXPECT_NE(0, c.address().port());
  EXPECT_EQ(1, c.component());
  EXPECT_EQ(3u, c.generation());
  EXPECT_EQ("ufrag0123456789a", c.username());
  ASSERT_EQ(1u, session->ports().size());
  EXPECT_EQ("audio", session->ports()[0].port->content_name());
  EXPECT_EQ(1u, session->ReadyPorts().size());
  EXPECT_EQ(1u, session->ReadyCandidates().size());
}

// Which networks get a sequence, by address family and adapter type.
TEST_F(SessionTest, Ipv6NetworksFollowTheirFlags) {
  struct Ipv6Case {
    const char* name;
    rtc::AdapterType type;
    uint32_t flags;
    bool gets_sequence;
  };
  const uint32_t v6 = kPortAllocatorEnableIpv6;
  const uint32_t wifi = kPortAllocatorEnableIpv6OnWifi;
  const Ipv6Case cases[] = {
      {"ipv6 off", rtc::ADAPTER_TYPE_ETHERNET, 0, false},
      {"ipv6 on", rtc::ADAPTER_TYPE_ETHERNET, v6, true},
      {"wifi without its flag", rtc::ADAPTER_TYPE_WIFI, v6, false},
      {"wifi with its flag", rtc::ADAPTER_TYPE_WIFI, v6 | wifi, true},
      {"cellular", rtc::ADAPTER_TYPE_CELLULAR, v6 | wifi, true},
      {"cellular refused", rtc::ADAPTER_TYPE_CELLULAR,
       v6 | wifi | kPortAllocatorDisableIpv6OnCellular, false},
  };
  for (const Ipv6Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeNetworkManager manager;
    manager.Add("v4", "127.0.0.1");
    manager.Add("v6", "::1", c.type);
    BasicPortAllocator allocator(&manager, &factory_, ServerAddresses());
    allocator.SetNetworkIgnoreMask(0);
    allocator.set_flags(c.flags | kPortAllocatorDisableTcp);
    auto session = allocator.CreateBasicSession("a", 1, "ufrag0123456789a",
                                                "password0123456789abcdef");
    session->StartGettingPorts();
    manager.Changed();
    Run();
    std::vector<std::string> names;
    for (const AllocationSequence* seq : session->sequences())
      names.push_back(seq->network()->name());
    std::vector<std::string> expected = {"v4"};
    if (c.gets_sequence)
      expected.push_back("v6");
    EXPECT_EQ(expected, names);
    session.reset();
    Run();
  }
}

TEST_F(SessionTest, NoNetworkStillEndsGathering) {
  IgnoreAnyAddressNetworks();
  BasicPortAllocatorSession* session = MakeSession(0);
  rtc::test::CapturingLogSink log;
  Gather(session);
  EXPECT_TRUE(session->sequences().empty());
  EXPECT_EQ(1, recorder_.done);
  EXPECT_TRUE(
      log.Contains("Machine has no networks; no ports will be allocated"));
}

TEST_F(SessionTest, SkippedNetworksStillEndGathering) {
  network_manager_.Add("v6", "::1");
  BasicPortAllocatorSession* session = MakeSession(0);  // IPv6 is off.
  Gather(session);
  EXPECT_TRUE(session->sequences().empty());
  EXPECT_EQ(1, recorder_.done);
  EXPECT_TRUE(session->GatheringDone());
}

TEST_F(SessionTest, EnumerationBlockedUsesAnyAddressNetworks) {
  network_manager_.Add("lo", "127.0.0.1");
  network_manager_.permission = 1;
  BasicPortAllocatorSession* session =
      MakeSession(kPortAllocatorDisableTcp | kPortAllocatorEnableSharedSocket);
  Gather(session);
  EXPECT_TRUE(session->flags() & kPortAllocatorDisableAdapterEnumeration);
  ASSERT_EQ(1u, session->sequences().size());
  EXPECT_TRUE(rtc::IPIsAny(session->sequences()[0]->network()->GetBestIP()));
  // The any-address host candidate makes the shared-socket port ready but
  // is never announced.
  EXPECT_EQ(1u, recorder_.ready_ports.size());
  EXPECT_TRUE(recorder_.candidates.empty());
}

TEST_F(SessionTest, NetworkEventsReportFilteredNetworksAndCandidates) {
  RecordingNetEventSink sink;
  network_manager_.Add("lo", "127.0.0.1");
  network_manager_.Add("lo2", "127.0.0.2", rtc::ADAPTER_TYPE_LOOPBACK);
  allocator_.SetNetworkIgnoreMask(rtc::ADAPTER_TYPE_LOOPBACK);
  BasicPortAllocatorSession* session = MakeSession(kPortAllocatorDisableTcp);
  Gather(session);
  int filtered = 0;
  int gathered = 0;
  for (const auto& event : sink.events()) {
    if (event.first == "filter_local_candidate") {
      ++filtered;
      EXPECT_NE(std::string::npos, event.second.find("\"ignored\""));
      EXPECT_NE(std::string::npos, event.second.find("\"lo2\""));
    } else if (event.first == "gather_local_candidate") {
      ++gathered;
      EXPECT_NE(std::string::npos, event.second.find("\"local\""));
      EXPECT_NE(std::string::npos, event.second.find("ufrag0123456789a"));
      EXPECT_EQ(std::string::npos, event.second.find("password0123456789"));
    }
  }
  // The filter runs on each pass: the start and the networks change.
  EXPECT_GE(filtered, 1);
  EXPECT_EQ(1, gathered);
}

// Candidates of a port the test controls: pairing, announcing, sanitizing.
TEST_F(SessionTest, CandidateFilterTable) {
  struct FilterCase {
    const char* name;
    std::string type;
    std::string address;
    ProtocolType protocol;
    bool shared;
    uint32_t filter;
    bool ready;
    bool announced;
  };
  const FilterCase cases[] = {
      {"host", LOCAL_PORT_TYPE, "192.168.1.2", PROTO_UDP, false, CF_ALL, true,
       true},
      {"private host, reflexive only", LOCAL_PORT_TYPE, "192.168.1.2",
       PROTO_UDP, false, CF_REFLEXIVE, false, false},
      {"public host counts as reflexive", LOCAL_PORT_TYPE, "203.0.113.5",
       PROTO_UDP, false, CF_REFLEXIVE, true, true},
      {"reflexive, host only", STUN_PORT_TYPE, "203.0.113.5", PROTO_UDP, false,
       CF_HOST, false, false},
      {"relay", RELAY_PORT_TYPE, "198.51.100.1", PROTO_UDP, false, CF_RELAY,
       true, true},
      {"relay, host only", RELAY_PORT_TYPE, "198.51.100.1", PROTO_UDP, false,
       CF_HOST, false, false},
      {"any address on shared socket", LOCAL_PORT_TYPE, "0.0.0.0", PROTO_UDP,
       true, CF_ALL, true, false},
      {"any address on shared socket, no host", LOCAL_PORT_TYPE, "0.0.0.0",
       PROTO_UDP, true, CF_REFLEXIVE | CF_RELAY, false, false},
      {"any address on own udp socket", LOCAL_PORT_TYPE, "0.0.0.0", PROTO_UDP,
       false, CF_ALL, false, false},
      {"any address tcp", LOCAL_PORT_TYPE, "0.0.0.0", PROTO_TCP, false, CF_HOST,
       true, false},
      {"prflx", PRFLX_PORT_TYPE, "192.168.1.2", PROTO_UDP, false, CF_ALL, false,
       false},
  };
  rtc::Network* network = network_manager_.Add("eth", "192.168.1.2");
  for (const FilterCase& c : cases) {
    SCOPED_TRACE(c.name);
    recorder_.Reset();
    BasicPortAllocatorSession* session = MakeSession(0);
    session->SetCandidateFilter(c.filter);
    FakePort* port =
        c.shared ? new FakePort(thread_, network, c.type, c.protocol, true)
                 : new FakePort(thread_, network, c.type, c.protocol);
    session->AddAllocatedPort(port, nullptr, true);
    EXPECT_EQ(1, port->prepared);
    port->Announce(rtc::SocketAddress(c.address, 5000), c.type);
    EXPECT_EQ(c.ready ? 1u : 0u, recorder_.ready_ports.size());
    EXPECT_EQ(c.announced ? 1u : 0u, recorder_.candidates.size());
    EXPECT_EQ(c.ready && c.announced ? 1u : 0u,
              session->ReadyCandidates().size());
  }
}

TEST_F(SessionTest, RelatedAddressesAreHiddenByFilter) {
  struct SanitizeCase {
    const char* name;
    std::string type;
    uint32_t filter;
    uint32_t flags;
    bool related_kept;
  };
  const uint32_t both = kPortAllocatorDisableAdapterEnumeration |
                        kPortAllocatorDisableDefaultLocalCandidate;
  const SanitizeCase cases[] = {
      {"stun with host", STUN_PORT_TYPE, CF_ALL, 0, true},
      {"stun without host", STUN_PORT_TYPE, CF_REFLEXIVE, 0, false},
      {"stun, no enumeration nor default", STUN_PORT_TYPE, CF_ALL, both, false},
      {"relay with reflexive", RELAY_PORT_TYPE, CF_ALL, 0, true},
      {"relay alone", RELAY_PORT_TYPE, CF_RELAY, 0, false},
  };
  rtc::Network* network = network_manager_.Add("eth", "192.168.1.2");
  const rtc::SocketAddress related("192.168.1.2", 4000);
  for (const SanitizeCase& c : cases) {
    SCOPED_TRACE(c.name);
    recorder_.Reset();
    BasicPortAllocatorSession* session = MakeSession(c.flags);
    session->SetCandidateFilter(c.filter);
    auto* port = new FakePort(thread_, network, c.type, PROTO_UDP);
    session->AddAllocatedPort(port, nullptr, false);
    port->Announce(rtc::SocketAddress("203.0.113.9", 6000), c.type, related);
    ASSERT_EQ(1u, recorder_.candidates.size());
    EXPECT_EQ(c.related_kept,
              recorder_.candidates[0].related_address() == related);
    // The port keeps its own copy whole.
    EXPECT_EQ(related, port->Candidates()[0].related_address());
  }
}

TEST_F(SessionTest, ChangedFilterOnlyChangesReadiness) {
  rtc::Network* network = network_manager_.Add("eth", "192.168.1.2");
  BasicPortAllocatorSession* session = MakeSession(0);
  auto* port = new FakePort(thread_, network, LOCAL_PORT_TYPE, PROTO_UDP);
  session->AddAllocatedPort(port, nullptr, false);
  port->Announce(rtc::SocketAddress("192.168.1.2", 5000), LOCAL_PORT_TYPE);
  ASSERT_EQ(1u, session->ReadyPorts().size());
  session->ApplyCandidateFilter(CF_ALL);  // Unchanged: nothing happens.
  EXPECT_EQ(1u, session->ReadyPorts().size());
  session->ApplyCandidateFilter(CF_RELAY);
  EXPECT_TRUE(session->ReadyPorts().empty());
  EXPECT_TRUE(recorder_.removed.empty());
  EXPECT_EQ(1u, recorder_.candidates.size());
}

class TurnPruningTest : public SessionTest {
 protected:
  void SetUp() override {
    allocator_.SetConfiguration(ServerAddresses(), {}, 0, true);
    network_ = network_manager_.Add("eth", "192.168.1.2");
    session_ptr_ = MakeSession(0);
    udp_ = new FakePort(thread_, network_, RELAY_PORT_TYPE, PROTO_UDP);
    session_ptr_->AddAllocatedPort(udp_, nullptr, false);
  }
  void AddTcp() {
    tcp_ = new FakePort(thread_, network_, RELAY_PORT_TYPE, PROTO_TCP);
    session_ptr_->AddAllocatedPort(tcp_, nullptr, false);
  }
  const AllocatedPort& DataOf(Port* port) {
    for (const AllocatedPort& data : session_ptr_->ports()) {
      if (data.port == port)
        return data;
    }
    ADD_FAILURE() << "no such port";
    return session_ptr_->ports()[0];
  }

  rtc::Network* network_ = nullptr;
  BasicPortAllocatorSession* session_ptr_ = nullptr;
  FakePort* udp_ = nullptr;
  FakePort* tcp_ = nullptr;
};

TEST_F(TurnPruningTest, LaterWorseTcpPortIsPrunedOnTheSpot) {
  udp_->Announce(rtc::SocketAddress("198.51.100.1", 5000), RELAY_PORT_TYPE);
  AddTcp();
  tcp_->Announce(rtc::SocketAddress("198.51.100.1", 5001), RELAY_PORT_TYPE);
  EXPECT_EQ(std::vector<Port*>{udp_}, recorder_.ready_ports);
  ASSERT_EQ(1u, recorder_.candidates.size());
  EXPECT_EQ(UDP_PROTOCOL_NAME, recorder_.candidates[0].protocol());
  EXPECT_EQ(AllocatedPort::kPruned, DataOf(tcp_).state);
  EXPECT_EQ(Port::State::PRUNED, tcp_->state());
  EXPECT_TRUE(recorder_.removed.empty());
  EXPECT_TRUE(recorder_.pruned_ports.empty());
}

TEST_F(TurnPruningTest, GatheringWorsePortIsPrunedWhenBetterIsReady) {
  AddTcp();
  udp_->Announce(rtc::SocketAddress("198.51.100.1", 5000), RELAY_PORT_TYPE);
  EXPECT_EQ(std::vector<Port*>{tcp_}, recorder_.pruned_ports);
  EXPECT_TRUE(recorder_.removed.empty());  // It had nothing to withdraw.
  tcp_->Announce(rtc::SocketAddress("198.51.100.1", 5001), RELAY_PORT_TYPE);
  EXPECT_EQ(std::vector<Port*>{udp_}, recorder_.ready_ports);
  EXPECT_EQ(1u, recorder_.candidates.size());
}

TEST_F(TurnPruningTest, EarlierWorseTcpPortIsPrunedWithItsCandidates) {
  AddTcp();
  tcp_->Announce(rtc::SocketAddress("198.51.100.1", 5001), RELAY_PORT_TYPE);
  udp_->Announce(rtc::SocketAddress("198.51.100.1", 5000), RELAY_PORT_TYPE);
  EXPECT_EQ((std::vector<Port*>{tcp_, udp_}), recorder_.ready_ports);
  EXPECT_EQ(std::vector<Port*>{tcp_}, recorder_.pruned_ports);
  ASSERT_EQ(1u, recorder_.removed.size());
  EXPECT_EQ(TCP_PROTOCOL_NAME, recorder_.removed[0].protocol());
  EXPECT_EQ(std::vector<Port*>{udp_}, session_ptr_->ReadyPorts());
}

TEST_F(TurnPruningTest, PortsOfAnotherNetworkNameStay) {
  rtc::Network* other = network_manager_.Add("wlan", "10.0.0.2");
  AddTcp();
  auto* tcp_other = new FakePort(thread_, other, RELAY_PORT_TYPE, PROTO_TCP);
  session_ptr_->AddAllocatedPort(tcp_other, nullptr, false);
  udp_->Announce(rtc::SocketAddress("198.51.100.1", 5000), RELAY_PORT_TYPE);
  tcp_other->Announce(rtc::SocketAddress("198.51.100.1", 5002),
                      RELAY_PORT_TYPE);
  EXPECT_EQ((std::vector<Port*>{udp_, tcp_other}), recorder_.ready_ports);
}

TEST_F(SessionTest, LateEventsAfterCompletionChangeNothing) {
  rtc::Network* network = network_manager_.Add("eth", "192.168.1.2");
  network_manager_.Remove("eth");  // No sequence; only the test's port.
  IgnoreAnyAddressNetworks();
  BasicPortAllocatorSession* session = MakeSession(0);
  Gather(session);
  ASSERT_EQ(1, recorder_.done);
  auto* port = new FakePort(thread_, network, LOCAL_PORT_TYPE, PROTO_UDP);
  session->AddAllocatedPort(port, nullptr, false);
  EXPECT_FALSE(session->GatheringDone());
  port->Complete();
  EXPECT_EQ(2, recorder_.done);
  EXPECT_EQ(AllocatedPort::kComplete, session->ports()[0].state);
  port->Fail();
  EXPECT_EQ(AllocatedPort::kComplete, session->ports()[0].state);
  EXPECT_EQ(2, recorder_.done);
  port->Announce(rtc::SocketAddress("192.168.1.2", 5000), LOCAL_PORT_TYPE);
  EXPECT_TRUE(recorder_.candidates.empty());
}

TEST_F(SessionTest, StopWhileGatheringMarksPortsFailed) {
  rtc::Network* network = network_manager_.Add("eth", "192.168.1.2");
  network_manager_.Remove("eth");
  IgnoreAnyAddressNetworks();
  BasicPortAllocatorSession* session = MakeSession(0);
  Gather(session);
  ASSERT_EQ(1, recorder_.done);
  auto* port = new FakePort(thread_, network, LOCAL_PORT_TYPE, PROTO_UDP);
  session->AddAllocatedPort(port, nullptr, false);
  session->StopGettingPorts();
  EXPECT_TRUE(session->IsStopped());
  Run();
  EXPECT_EQ(AllocatedPort::kError, session->ports()[0].state);
  EXPECT_EQ(2, recorder_.done);
}

// A relay port still allocating when the session stops (a host pair became
// writable first) keeps gathering: its candidate is announced and the done
// event waits for it; an allocation that fails ends it as an error. Clearing
// (continual gathering) behaves the same.
TEST_F(SessionTest, RelayPortStillAllocatingOutlivesTheStop) {
  struct Case {
    const char* name;
    bool clear;  // ClearGettingPorts instead of StopGettingPorts.
    bool fails;  // The allocation fails instead of succeeding.
  };
  const Case cases[] = {
      {"stop, allocated", false, false},
      {"stop, failed", false, true},
      {"clear, allocated", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    recorder_.Reset();
    rtc::Network* network = network_manager_.Add("eth", "192.168.1.2");
    network_manager_.Remove("eth");
    IgnoreAnyAddressNetworks();
    BasicPortAllocatorSession* session = MakeSession(0);
    Gather(session);
    ASSERT_EQ(1, recorder_.done);
    auto* host = new FakePort(thread_, network, LOCAL_PORT_TYPE, PROTO_UDP);
    auto* relay = new FakePort(thread_, network, RELAY_PORT_TYPE, PROTO_UDP);
    session->AddAllocatedPort(host, nullptr, false);
    session->AddAllocatedPort(relay, nullptr, false);
    host->Announce(rtc::SocketAddress("192.168.1.2", 5000), LOCAL_PORT_TYPE);
    if (c.clear)
      session->ClearGettingPorts();
    else
      session->StopGettingPorts();
    Run();
    EXPECT_EQ(AllocatedPort::kError, session->ports()[0].state);
    EXPECT_EQ(AllocatedPort::kInProgress, session->ports()[1].state);
    EXPECT_FALSE(session->GatheringDone());
    EXPECT_EQ(1, recorder_.done);
    if (c.fails) {
      relay->Fail();
      EXPECT_EQ(AllocatedPort::kError, session->ports()[1].state);
      EXPECT_EQ(1u, recorder_.candidates.size());
    } else {
      relay->Announce(rtc::SocketAddress("203.0.113.9", 6000), RELAY_PORT_TYPE,
                      rtc::SocketAddress("192.168.1.2", 5001), true);
      EXPECT_EQ(AllocatedPort::kComplete, session->ports()[1].state);
      ASSERT_EQ(2u, recorder_.candidates.size());
      EXPECT_EQ(RELAY_PORT_TYPE, recorder_.candidates[1].type());
      EXPECT_EQ(2u, recorder_.ready_ports.size());
    }
    EXPECT_TRUE(session->GatheringDone());
    EXPECT_EQ(2, recorder_.done);
    session_.reset();
    Run();
  }
}

TEST_F(SessionTest, ClearStopsRunningSequences) {
  network_manager_.Add("lo", "127.0.0.1");
  BasicPortAllocatorSession* session = MakeSession(0);
  session->StartGettingPorts();
  network_manager_.Changed();
  // Configuration, allocation and the first phase only.
  for (int i = 0; i < 4; ++i) {
    rtc::Message msg;
    ASSERT_TRUE(thread_->Get(&msg, 0));
    thread_->Dispatch(&msg);
  }
  ASSERT_EQ(1u, session->sequences().size());
  ASSERT_EQ(AllocationSequence::kRunning, session->sequences()[0]->state());
  session->ClearGettingPorts();
  EXPECT_TRUE(session->IsCleared());
  EXPECT_EQ(AllocationSequence::kStopped, session->sequences()[0]->state());
  Run();
  EXPECT_GE(recorder_.done, 1);
  // The TCP phase never ran.
  EXPECT_EQ(std::vector<std::string>{"local/udp"}, PortKinds(session));
}

TEST_F(SessionTest, LostNetworkPrunesItsPortsAndRegathers) {
  network_manager_.Add("lo1", "127.0.0.1");
  network_manager_.Add("lo2", "127.0.0.2");
  BasicPortAllocatorSession* session = MakeSession(kPortAllocatorDisableTcp);
  Gather(session);
  ASSERT_EQ(2u, recorder_.candidates.size());
  ASSERT_EQ(2u, session->sequences().size());
  network_manager_.Remove("lo2");
  network_manager_.Changed();
  Run();
  EXPECT_EQ(std::vector<int>{BasicPortAllocatorSession::kNetworkChange},
            recorder_.regather_reasons);
  EXPECT_EQ(std::vector<std::string>{"lo2"}, recorder_.pruned_network_names);
  ASSERT_EQ(1u, recorder_.removed.size());
  EXPECT_EQ("127.0.0.2", recorder_.removed[0].address().ipaddr().ToString());
  // lo1 keeps its completed sequence with a working UDP port: no new one.
  EXPECT_EQ(2u, session->sequences().size());
  EXPECT_TRUE(session->sequences()[1]->network_failed());
  EXPECT_EQ(1u, session->ReadyPorts().size());
}

TEST_F(SessionTest, EquivalentPhasesAreNotGatheredTwice) {
  network_manager_.Add("lo", "127.0.0.1");
  BasicPortAllocatorSession* session = MakeSession(0);
  Gather(session);
  ASSERT_EQ(1u, session->sequences().size());
  ASSERT_EQ(2u, session->ports().size());
  network_manager_.Changed();  // Same networks: nothing new to gather.
  Run();
  EXPECT_EQ(1u, session->sequences().size());
  EXPECT_EQ(2u, session->ports().size());
  uint32_t flags = 0;
  session->sequences()[0]->DisableEquivalentPhases(
      session->sequences()[0]->network(), nullptr, &flags);
  EXPECT_EQ(kPortAllocatorDisableUdp | kPortAllocatorDisableTcp, flags);
}

TEST_F(SessionTest, RegatherOnAllNetworksReplacesPorts) {
  network_manager_.Add("lo", "127.0.0.1");
  BasicPortAllocatorSession* session = MakeSession(kPortAllocatorDisableTcp);
  Gather(session);
  ASSERT_EQ(1u, recorder_.candidates.size());
  session->RegatherOnAllNetworks();
  Run();
  EXPECT_EQ(std::vector<int>{BasicPortAllocatorSession::kOccasionalRefresh},
            recorder_.regather_reasons);
  EXPECT_EQ(1u, recorder_.removed.size());
  EXPECT_EQ(2u, recorder_.candidates.size());
  EXPECT_EQ(2u, session->sequences().size());
  EXPECT_EQ(1u, session->ReadyPorts().size());
  EXPECT_EQ(2, recorder_.done);
}

TEST_F(SessionTest, RegatherOnFailedNetworksSkipsNetworksInUse) {
  network_manager_.Add("lo1", "127.0.0.1");
  network_manager_.Add("lo2", "127.0.0.2");
  BasicPortAllocatorSession* session = MakeSession(kPortAllocatorDisableTcp);
  Gather(session);
  ASSERT_EQ(2u, session->ReadyPorts().size());
  // A connection on lo1's port keeps lo1 alive.
  Port* lo1_port = nullptr;
  for (Port* port : session->ReadyPorts()) {
    if (port->Network()->name() == "lo1")
      lo1_port = port;
  }
  ASSERT_NE(nullptr, lo1_port);
  Candidate remote;
  remote.set_address(rtc::SocketAddress("127.0.0.9", 9));
  remote.set_protocol(UDP_PROTOCOL_NAME);
  remote.set_component(1);
  ASSERT_NE(nullptr,
            lo1_port->CreateConnection(remote, PortInterface::ORIGIN_MESSAGE));
  session->RegatherOnFailedNetworks();
  Run();
  EXPECT_EQ(std::vector<int>{BasicPortAllocatorSession::kNetworkFailure},
            recorder_.regather_reasons);
  EXPECT_EQ(std::vector<std::string>{"lo2"}, recorder_.pruned_network_names);
  // lo2 gathers again on a new sequence.
  ASSERT_EQ(3u, session->sequences().size());
  EXPECT_EQ("lo2", session->sequences()[2]->network()->name());
  EXPECT_EQ(2u, session->ReadyPorts().size());
}

TEST_F(SessionTest, IceParametersReachEveryPort) {
  network_manager_.Add("lo", "127.0.0.1");
  allocator_.set_flags(kPortAllocatorDisableTcp);
  ASSERT_TRUE(allocator_.SetConfiguration(ServerAddresses(), {}, 1, false));
  network_manager_.Changed();
  Run();
  // The pooled session is taken with new parameters.
  std::unique_ptr<PortAllocatorSession> pooled = allocator_.TakePooledSession(
      "video", 2, "newufrag01234567", "newpassword0123456789abc");
  ASSERT_NE(nullptr, pooled);
  auto* basic = static_cast<BasicPortAllocatorSession*>(pooled.get());
  ASSERT_EQ(1u, basic->ports().size());
  const Port* port = basic->ports()[0].port;
  EXPECT_EQ("video", port->content_name());
  EXPECT_EQ(2, port->component());
  EXPECT_EQ("newufrag01234567", port->username_fragment());
  ASSERT_EQ(1u, port->Candidates().size());
  EXPECT_EQ("newufrag01234567", port->Candidates()[0].username());
  pooled.reset();
  Run();
}

TEST_F(SessionTest, PortsReceiveSessionSwitches) {
  network_manager_.Add("lo", "127.0.0.1");
  BasicPortAllocatorSession* session = MakeSession(
      kPortAllocatorDisableTcp | kPortAllocatorEnableStunRetransmitAttribute);
  // Through the base, as the ICE channel sees the session.
  static_cast<PortAllocatorSession*>(session)
      ->set_ice_switch_fast_when_net_changed(true);
  Gather(session);
  ASSERT_EQ(1u, session->ports().size());
  EXPECT_TRUE(session->ports()[0].port->send_retransmit_count_attribute());
  EXPECT_TRUE(session->ports()[0].port->destroy_on_last_connection());
  session->SetStunKeepaliveIntervalForReadyPorts(std::optional<int>(1234));
  EXPECT_EQ(
      1234,
      static_cast<UDPPort*>(session->ports()[0].port)->stun_keepalive_delay());
  session->PruneAllPorts();
  EXPECT_EQ(AllocatedPort::kPruned, session->ports()[0].state);
  EXPECT_TRUE(session->ReadyPorts().empty());
  EXPECT_TRUE(recorder_.pruned_ports.empty());
}

TEST_F(SessionTest, DestroyedPortLeavesTheSession) {
  network_manager_.Add("lo", "127.0.0.1");
  BasicPortAllocatorSession* session =
      MakeSession(kPortAllocatorDisableTcp | kPortAllocatorEnableSharedSocket);
  Gather(session);
  ASSERT_EQ(1u, session->ports().size());
  ASSERT_NE(nullptr, session->sequences()[0]->udp_port());
  session->ports()[0].port->Destroy();
  EXPECT_TRUE(session->ports().empty());
  EXPECT_EQ(nullptr, session->sequences()[0]->udp_port());
}

}  // namespace basic_port_allocator_session_test
}  // namespace vexo
