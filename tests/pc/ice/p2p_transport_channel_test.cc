#include "pc/ice/p2p_transport_channel.h"

#include <memory>
#include <string>
#include <vector>

#include "base/rtc/stun.h"
#include "base/rtc/thread.h"
#include "gtest/gtest.h"
#include "pc/ice/async_resolver_factory.h"
#include "pc/ice/connection.h"
#include "pc/ice/port.h"
#include "tests/base/rtc/util_test_log_sink.h"
#include "tests/pc/p2p_transport_channel_test_util.h"
#include "tests/pc/port_test_util.h"

namespace vexo {
namespace p2p_transport_channel_test {

using p2p_channel_test_util::ManualAllocator;
using p2p_channel_test_util::ManualSession;
using port_test_util::RecordingPort;
using port_test_util::ScopedManualClock;

rtc::Network* MakeNetwork(const char* name, const char* ip, uint16_t id) {
  rtc::IPAddress address;
  rtc::IPFromString(ip, &address);
  auto* network =
      new rtc::Network(name, name, address, 24, rtc::ADAPTER_TYPE_ETHERNET);
  network->AddAddress(rtc::InterfaceAddress(address));
  network->set_id(id);
  return network;
}

Candidate RemoteCandidate(const char* ip,
                          int port,
                          const std::string& type = LOCAL_PORT_TYPE) {
  rtc::SocketAddress address(ip, port);
  return Candidate(1, UDP_PROTOCOL_NAME, address, 2130706431, "rufrag",
                   "rpassword0123456789012345", type, 0, "1");
}

// A resolver the test completes by hand with the addresses it chooses.
class ManualResolver : public rtc::HostResolver {
 public:
  explicit ManualResolver(int* destroyed) : destroyed_(destroyed) {}
  void Start(const rtc::SocketAddress& addr) override { addr_ = addr; }
  bool GetResolvedAddress(int family, rtc::SocketAddress* addr) const override {
    for (const rtc::IPAddress& ip : results) {
      if (ip.family() == family) {
        *addr = addr_;
        addr->SetResolvedIP(ip);
        return true;
      }
    }
    return false;
  }
  int GetError() const override { return error; }
  void Destroy(bool) override {
    ++*destroyed_;
    delete this;
  }
  const rtc::SocketAddress& started_with() const { return addr_; }

  std::vector<rtc::IPAddress> results;
  int error = 0;

 private:
  int* destroyed_;
  rtc::SocketAddress addr_;
};

class ManualResolverFactory : public AsyncResolverFactory {
 public:
  rtc::HostResolver* Create() override {
    resolvers.push_back(new ManualResolver(&destroyed));
    return resolvers.back();
  }
  std::vector<ManualResolver*> resolvers;
  int destroyed = 0;
};

class ChannelTest : public ::testing::Test, public rtc::SignalReceiver {
 protected:
  ChannelTest()
      : thread_(rtc::Thread::Current()),
        allocator_(thread_),
        lo_(MakeNetwork("lo", "127.0.0.1", 1)),
        wlan_(MakeNetwork("wlan", "10.0.0.2", 2)) {
    channel_ = std::make_unique<P2PTransportChannel>("audio", 1, &allocator_);
    channel_->SetIceParameters("lufrag", "lpassword012345678901234", false);
    channel_->SetRemoteIceParameters("rufrag", "rpassword0123456789012345",
                                     false);
    channel_->SignalReadPacket.Connect(this, &ChannelTest::OnRead);
    channel_->SignalMultiLinkStatusChanged.Connect(this,
                                                   &ChannelTest::OnStandby);
  }
  ~ChannelTest() override {
    channel_.reset();
    thread_->ProcessMessages(0);
  }

  ManualSession* StartGathering() {
    channel_->MaybeStartGathering();
    return allocator_.last_session();
  }

  Connection* ConnectionTo(RecordingPort* port, const char* ip, int p) {
    return port->GetConnection(rtc::SocketAddress(ip, p));
  }

  // Runs what falls due after each 1 ms step.
  void RunFor(int64_t ms) {
    for (int64_t i = 0; i < ms; ++i) {
      clock_.AdvanceMs(1);
      thread_->ProcessMessages(0);
    }
  }

  void OnRead(PacketTransport*, const char* data, size_t len, int64_t, int) {
    received_.emplace_back(data, len);
  }
  void OnStandby(int code, const std::string& text) {
    standby_events_.emplace_back(code, text);
  }

  ScopedManualClock clock_;
  rtc::Thread* thread_;
  ManualAllocator allocator_;
  std::unique_ptr<rtc::Network> lo_;
  std::unique_ptr<rtc::Network> wlan_;
  std::unique_ptr<P2PTransportChannel> channel_;
  std::vector<std::string> received_;
  std::vector<std::pair<int, std::string>> standby_events_;
};

TEST_F(ChannelTest, SendPacketErrors) {
  rtc::PacketOptions options;
  EXPECT_EQ(-1, channel_->SendPacket("x", 1, options, 1));
  EXPECT_EQ(22, channel_->GetError());
  EXPECT_EQ(-1, channel_->SendPacket("x", 1, options, 0));
  EXPECT_EQ(57, channel_->GetError());
}

TEST_F(ChannelTest, TiebreakerIsFixedOnceAPortExists) {
  channel_->SetIceTiebreaker(11);
  ManualSession* session = StartGathering();
  ASSERT_NE(nullptr, session);
  RecordingPort* port = session->AddPort(
      lo_.get(), rtc::SocketAddress("127.0.0.1", 1000), LOCAL_PORT_TYPE);
  EXPECT_EQ(11u, port->IceTiebreaker());
  channel_->SetIceTiebreaker(12);
  EXPECT_EQ(11u, channel_->tiebreaker());
}

TEST_F(ChannelTest, RemoteCandidateGenerationsAndDuplicates) {
  channel_->SetRemoteIceParameters("second", "spassword0123456789012345",
                                   false);
  ManualSession* session = StartGathering();
  RecordingPort* port = session->AddPort(
      lo_.get(), rtc::SocketAddress("127.0.0.1", 1000), LOCAL_PORT_TYPE);
  Candidate no_ufrag = RemoteCandidate("127.0.0.1", 2000);
  no_ufrag.set_username("");
  no_ufrag.set_password("");
  channel_->AddRemoteCandidate(no_ufrag);
  ASSERT_EQ(1u, channel_->remote_candidates().size());
  EXPECT_EQ(1u, channel_->remote_candidates()[0].generation());
  EXPECT_EQ("second", channel_->remote_candidates()[0].username());
  EXPECT_EQ("spassword0123456789012345",
            channel_->remote_candidates()[0].password());
  EXPECT_EQ(1u, channel_->connections().size());
  // The same candidate again: no new pair.
  channel_->AddRemoteCandidate(no_ufrag);
  EXPECT_EQ(1u, channel_->remote_candidates().size());
  EXPECT_EQ(1u, channel_->connections().size());
  // A candidate of the first generation is dropped.
  channel_->AddRemoteCandidate(RemoteCandidate("127.0.0.1", 2001));
  EXPECT_EQ(1u, channel_->remote_candidates().size());
  EXPECT_EQ(nullptr, ConnectionTo(port, "127.0.0.1", 2001));
}

TEST_F(ChannelTest, NewRttMustBeTenMillisecondsBetterToSwitch) {
  struct {
    int new_rtt;
    bool switches;
  } cases[] = {{100, false}, {91, false}, {90, true}, {20, true}};
  for (const auto& test : cases) {
    SCOPED_TRACE(test.new_rtt);
    channel_ = std::make_unique<P2PTransportChannel>("audio", 1, &allocator_);
    channel_->SetIceParameters("lufrag", "lpassword012345678901234", false);
    channel_->SetRemoteIceParameters("rufrag", "rpassword0123456789012345",
                                     false);
    channel_->SetIceRole(ICEROLE_CONTROLLED);
    ManualSession* session = StartGathering();
    RecordingPort* port1 = session->AddPort(
        lo_.get(), rtc::SocketAddress("127.0.0.1", 1000), LOCAL_PORT_TYPE);
    RecordingPort* port2 = session->AddPort(
        lo_.get(), rtc::SocketAddress("127.0.0.1", 1001), LOCAL_PORT_TYPE);
    channel_->AddRemoteCandidate(RemoteCandidate("127.0.0.1", 2000));
    Connection* conn1 = ConnectionTo(port1, "127.0.0.1", 2000);
    Connection* conn2 = ConnectionTo(port2, "127.0.0.1", 2000);
    ASSERT_TRUE(conn1 && conn2);
    conn1->ReceivedPingResponse(100, "");
    channel_->SortConnectionsAndUpdateState("test");
    ASSERT_EQ(conn1, channel_->selected_connection());
    EXPECT_TRUE(channel_->writable());
    conn2->ReceivedPingResponse(test.new_rtt, "");
    channel_->SortConnectionsAndUpdateState("test");
    EXPECT_EQ(test.switches ? conn2 : conn1, channel_->selected_connection());
    EXPECT_EQ(test.switches ? 1 : 0, channel_->selected_pair_changes());
  }
}

TEST_F(ChannelTest, ReceivingSwitchWaitsForTheDampeningDelay) {
  channel_->SetIceRole(ICEROLE_CONTROLLED);
  ManualSession* session = StartGathering();
  RecordingPort* port1 = session->AddPort(
      lo_.get(), rtc::SocketAddress("127.0.0.1", 1000), LOCAL_PORT_TYPE);
  RecordingPort* port2 = session->AddPort(
      lo_.get(), rtc::SocketAddress("127.0.0.1", 1001), LOCAL_PORT_TYPE);
  channel_->AddRemoteCandidate(RemoteCandidate("127.0.0.1", 2000));
  Connection* conn1 = ConnectionTo(port1, "127.0.0.1", 2000);
  Connection* conn2 = ConnectionTo(port2, "127.0.0.1", 2000);
  ASSERT_TRUE(conn1 && conn2);
  conn1->ReceivedPingResponse(50, "");
  channel_->SortConnectionsAndUpdateState("test");
  ASSERT_EQ(conn1, channel_->selected_connection());
  conn2->ReceivedPingResponse(50, "");
  // The selected pair stops receiving: its last answer grows old.
  clock_.AdvanceMs(100);
  conn1->Ping(rtc::TimeMillis());
  clock_.AdvanceMs(2500);
  conn2->ReceivedPingResponse(50, "");
  channel_->SortConnectionsAndUpdateState("test");
  EXPECT_FALSE(conn1->receiving());
  EXPECT_TRUE(conn2->receiving());
  // Its receiving flag just changed: the switch waits.
  EXPECT_EQ(conn1, channel_->selected_connection());
  clock_.AdvanceMs(990);
  conn2->ReceivedPingResponse(50, "");
  thread_->ProcessMessages(0);
  EXPECT_EQ(conn1, channel_->selected_connection());
  clock_.AdvanceMs(10);
  thread_->ProcessMessages(0);
  EXPECT_EQ(conn2, channel_->selected_connection());
}

TEST_F(ChannelTest, FullyRelayedPairIsPresumedWritable) {
  struct {
    const char* local_type;
    const char* remote_type;
    bool presumed;
  } cases[] = {
      {RELAY_PORT_TYPE, RELAY_PORT_TYPE, true},
      {RELAY_PORT_TYPE, PRFLX_PORT_TYPE, true},
      {RELAY_PORT_TYPE, LOCAL_PORT_TYPE, false},
      {LOCAL_PORT_TYPE, RELAY_PORT_TYPE, false},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(std::string(test.local_type) + "-" + test.remote_type);
    channel_ = std::make_unique<P2PTransportChannel>("audio", 1, &allocator_);
    channel_->SetIceParameters("lufrag", "lpassword012345678901234", false);
    channel_->SetRemoteIceParameters("rufrag", "rpassword0123456789012345",
                                     false);
    ManualSession* session = StartGathering();
    RecordingPort* port = session->AddPort(
        lo_.get(), rtc::SocketAddress("127.0.0.1", 1000), test.local_type);
    channel_->AddRemoteCandidate(
        RemoteCandidate("127.0.0.1", 2000, test.remote_type));
    Connection* conn = ConnectionTo(port, "127.0.0.1", 2000);
    ASSERT_NE(nullptr, conn);
    EXPECT_EQ(Connection::STATE_WRITE_INIT, conn->write_state());
    EXPECT_EQ(test.presumed ? conn : nullptr, channel_->selected_connection());
    EXPECT_EQ(test.presumed, channel_->writable());
    rtc::PacketOptions options;
    const size_t before = port->sent.size();
    EXPECT_EQ(test.presumed ? 4 : -1,
              channel_->SendPacket("data", 4, options, 0));
    if (test.presumed) {
      ASSERT_EQ(before + 1, port->sent.size());
      EXPECT_EQ("data", port->sent.back().data);
      EXPECT_EQ(1, port->sent.back().packet_type);
    } else {
      EXPECT_EQ(57, channel_->GetError());
    }
  }
}

TEST_F(ChannelTest, CheckCycleIsWeakUntilThreePingsThenStrong) {
  IceConfig config = channel_->config();
  // A check every 480 ms exactly once strong; the writable pair's own
  // interval is shorter so the cycle is what paces it.
  config.receiving_timeout = 4800;
  config.stable_writable_connection_ping_interval = 100;
  config.weak_or_stabilizing_writable_connection_ping_interval = 100;
  channel_->SetIceConfig(config);
  ManualSession* session = StartGathering();
  RecordingPort* port = session->AddPort(
      lo_.get(), rtc::SocketAddress("127.0.0.1", 1000), LOCAL_PORT_TYPE);
  channel_->AddRemoteCandidate(RemoteCandidate("127.0.0.1", 2000));
  Connection* conn = ConnectionTo(port, "127.0.0.1", 2000);
  ASSERT_NE(nullptr, conn);
  ASSERT_TRUE(channel_->started_pinging());

  std::vector<int64_t> ping_times;
  uint64_t pings = conn->num_pings_sent();
  const int64_t start = rtc::TimeMillis();
  for (int i = 0; i < 3000; ++i) {
    clock_.AdvanceMs(1);
    thread_->ProcessMessages(0);
    if (conn->num_pings_sent() != pings) {
      pings = conn->num_pings_sent();
      ping_times.push_back(rtc::TimeMillis() - start);
      // From the third check on, every check is answered at once, so the
      // pair turns strong (and, newly selected, is pinged once more).
      if (ping_times.size() >= 3)
        conn->ReceivedPingResponse(10, "");
    }
  }
  ASSERT_GE(ping_times.size(), 6u);
  // The first three checks come 48 ms apart (fewer than 3 pings sent).
  EXPECT_EQ(48, ping_times[1] - ping_times[0]);
  EXPECT_EQ(48, ping_times[2] - ping_times[1]);
  // Then the channel is strong and every pair has 3 pings: 480 ms.
  ASSERT_GE(ping_times.size(), 7u);
  for (size_t i = 5; i < ping_times.size(); ++i)
    EXPECT_EQ(480, ping_times[i] - ping_times[i - 1]) << i;
  EXPECT_EQ(conn, channel_->selected_connection());
  EXPECT_EQ(kIceTransportCompleted, channel_->state());
}

TEST_F(ChannelTest, FixedIntervalPacesChecksOnA250MillisecondCycle) {
  // With the default receiving timeout of 2500 ms the cycle looks every
  // min(250, interval) ms: a fixed 300 ms interval gives checks 500 ms apart
  // (the look at 250 ms is too early).
  channel_->SetFixedPingInterval(300);
  ManualSession* session = StartGathering();
  RecordingPort* port = session->AddPort(
      lo_.get(), rtc::SocketAddress("127.0.0.1", 1000), LOCAL_PORT_TYPE);
  channel_->AddRemoteCandidate(RemoteCandidate("127.0.0.1", 2000));
  Connection* conn = ConnectionTo(port, "127.0.0.1", 2000);
  ASSERT_NE(nullptr, conn);
  std::vector<int64_t> ping_times;
  uint64_t pings = conn->num_pings_sent();
  for (int i = 0; i < 1600; ++i) {
    RunFor(1);
    if (conn->num_pings_sent() != pings) {
      pings = conn->num_pings_sent();
      ping_times.push_back(rtc::TimeMillis());
    }
  }
  ASSERT_GE(ping_times.size(), 3u);
  EXPECT_EQ(500, ping_times[1] - ping_times[0]);
  EXPECT_EQ(500, ping_times[2] - ping_times[1]);
}

TEST_F(ChannelTest, StandbyOnAnotherNetworkCarriesMultiLinkCopies) {
  channel_->SetIceRole(ICEROLE_CONTROLLED);
  ManualSession* session = StartGathering();
  RecordingPort* port1 = session->AddPort(
      lo_.get(), rtc::SocketAddress("127.0.0.1", 1000), LOCAL_PORT_TYPE);
  RecordingPort* port2 = session->AddPort(
      wlan_.get(), rtc::SocketAddress("10.0.0.2", 1000), LOCAL_PORT_TYPE);
  channel_->AddRemoteCandidate(RemoteCandidate("127.0.0.1", 2000));
  Connection* conn1 = ConnectionTo(port1, "127.0.0.1", 2000);
  Connection* conn2 = ConnectionTo(port2, "127.0.0.1", 2000);
  ASSERT_TRUE(conn1 && conn2);
  conn1->ReceivedPingResponse(20, "");
  conn2->ReceivedPingResponse(40, "");
  channel_->SortConnectionsAndUpdateState("test");
  Connection* selected =
      const_cast<Connection*>(channel_->selected_connection());
  ASSERT_NE(nullptr, selected);
  Connection* other = selected == conn1 ? conn2 : conn1;
  EXPECT_EQ(nullptr, channel_->standby_connection());

  CellularEnhancementConfig config;
  config.audio = {true, true};
  config.origin = 1;
  channel_->SetCellularEnhancement(config);
  EXPECT_EQ(other, channel_->standby_connection());
  EXPECT_TRUE(other->standby());
  ASSERT_EQ(1u, standby_events_.size());
  EXPECT_EQ(1, standby_events_[0].first);

  // Audio goes out twice, framed; video once, as it is.
  RecordingPort* selected_port = selected == conn1 ? port1 : port2;
  RecordingPort* other_port = selected == conn1 ? port2 : port1;
  selected_port->sent.clear();
  other_port->sent.clear();
  rtc::PacketOptions audio;
  audio.packet_kind = 0;
  EXPECT_EQ(8, channel_->SendPacket("abcd", 4, audio, 0));
  ASSERT_EQ(1u, selected_port->sent.size());
  ASSERT_EQ(1u, other_port->sent.size());
  const std::string framed = selected_port->sent[0].data;
  EXPECT_EQ(std::string("\xC8\x00\x01\x00"
                        "abcd",
                        8),
            framed);
  EXPECT_EQ(framed, other_port->sent[0].data);
  rtc::PacketOptions video;
  video.packet_kind = 1;
  EXPECT_EQ(4, channel_->SendPacket("efgh", 4, video, 0));
  EXPECT_EQ("efgh", selected_port->sent.back().data);
  EXPECT_EQ(1u, other_port->sent.size());

  // Both copies arrive: one is delivered.
  selected->OnReadPacket(framed.data(), framed.size(), 0);
  other->OnReadPacket(framed.data(), framed.size(), 0);
  ASSERT_EQ(1u, received_.size());
  EXPECT_EQ("abcd", received_[0]);

  // A lower level leaves the switch on; the same level turns it off.
  CellularEnhancementConfig lower;
  lower.audio = {true, false};
  lower.origin = 0;
  channel_->SetCellularEnhancement(lower);
  EXPECT_EQ(other, channel_->standby_connection());
  CellularEnhancementConfig off;
  off.audio = {true, false};
  off.origin = 1;
  channel_->SetCellularEnhancement(off);
  EXPECT_EQ(nullptr, channel_->standby_connection());
  EXPECT_FALSE(other->standby());
  ASSERT_EQ(2u, standby_events_.size());
  EXPECT_EQ(2, standby_events_[1].first);
  EXPECT_EQ("no need to enhance, {\"audio\":false}", standby_events_[1].second);
}

TEST_F(ChannelTest, NoStandbyOnTheSameInterfaceAndARecheckIsPosted) {
  channel_->SetIceRole(ICEROLE_CONTROLLED);
  ManualSession* session = StartGathering();
  RecordingPort* port1 = session->AddPort(
      lo_.get(), rtc::SocketAddress("127.0.0.1", 1000), LOCAL_PORT_TYPE);
  RecordingPort* port2 = session->AddPort(
      lo_.get(), rtc::SocketAddress("127.0.0.1", 1001), LOCAL_PORT_TYPE);
  channel_->AddRemoteCandidate(RemoteCandidate("127.0.0.1", 2000));
  Connection* conn1 = ConnectionTo(port1, "127.0.0.1", 2000);
  Connection* conn2 = ConnectionTo(port2, "127.0.0.1", 2000);
  conn1->ReceivedPingResponse(20, "");
  conn2->ReceivedPingResponse(40, "");
  CellularEnhancementConfig config;
  config.audio = {true, true};
  channel_->SetCellularEnhancement(config);
  EXPECT_EQ(nullptr, channel_->standby_connection());
  EXPECT_TRUE(standby_events_.empty());
  // Later a pair on another interface turns up: the re-check finds it.
  RecordingPort* port3 = session->AddPort(
      wlan_.get(), rtc::SocketAddress("10.0.0.2", 1000), LOCAL_PORT_TYPE);
  Connection* conn3 = ConnectionTo(port3, "127.0.0.1", 2000);
  ASSERT_NE(nullptr, conn3);
  conn3->ReceivedPingResponse(60, "");
  conn1->ReceivedPingResponse(20, "");
  conn2->ReceivedPingResponse(40, "");
  RunFor(1001);
  EXPECT_EQ(conn3, channel_->standby_connection());
}

TEST_F(ChannelTest, GatheringStateAndRestartPrunesOldPorts) {
  std::vector<int32_t> states;
  struct Recorder : public rtc::SignalReceiver {
    std::vector<int32_t>* states;
    void On(IceTransportInternal* t) {
      states->push_back(t->gathering_state());
    }
  } recorder;
  recorder.states = &states;
  channel_->SignalGatheringState.Connect(&recorder, &Recorder::On);
  ManualSession* first = StartGathering();
  first->AddPort(lo_.get(), rtc::SocketAddress("127.0.0.1", 1000),
                 LOCAL_PORT_TYPE);
  first->FinishAllocation();
  EXPECT_EQ((std::vector<int32_t>{1, 2}), states);
  // Same credentials: no new session.
  channel_->MaybeStartGathering();
  EXPECT_EQ(first, allocator_.last_session());
  // New credentials: a new session, the old ports are pruned.
  channel_->SetIceParameters("ufrag2", "lpassword012345678901299", false);
  channel_->MaybeStartGathering();
  ManualSession* second = allocator_.last_session();
  EXPECT_NE(first, second);
  EXPECT_EQ(1u, second->generation());
  EXPECT_TRUE(channel_->ports().empty());
  EXPECT_EQ(1u, channel_->pruned_ports().size());
  EXPECT_EQ((std::vector<int32_t>{1, 2, 1}), states);
}

TEST_F(ChannelTest, BindingRequestFromAnUnknownAddress) {
  struct {
    const char* name;
    bool priority;
    bool remembered;
    bool created;
    int error;
    const char* log;
  } cases[] = {
      {"no priority", false, false, false, 400,
       "No STUN_ATTR_PRIORITY found in the stun request message"},
      {"peer reflexive", true, false, true, 0,
       "Adding connection from peer reflexive candidate"},
      {"resurrected", false, true, true, 0,
       "Adding connection from resurrected candidate"},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    rtc::test::CapturingLogSink logs(rtc::LS_INFO);
    channel_ = std::make_unique<P2PTransportChannel>("audio", 1, &allocator_);
    channel_->SetIceRole(ICEROLE_CONTROLLED);
    channel_->SetIceParameters("lufrag", "lpassword012345678901234", false);
    channel_->SetRemoteIceParameters("rufrag", "rpassword0123456789012345",
                                     false);
    const rtc::SocketAddress from("127.0.0.1", 3000);
    if (test.remembered)
      channel_->AddRemoteCandidate(RemoteCandidate("127.0.0.1", 3000));
    ManualSession* session = StartGathering();
    RecordingPort* port = session->AddPort(
        lo_.get(), rtc::SocketAddress("127.0.0.1", 1000), LOCAL_PORT_TYPE);
    if (test.remembered) {
      // The pair made from the remembered candidate goes away; the
      // candidate stays.
      Connection* old = port->GetConnection(from);
      ASSERT_NE(nullptr, old);
      old->Destroy();
      thread_->ProcessMessages(0);
      ASSERT_EQ(nullptr, port->GetConnection(from));
      ASSERT_EQ(1u, channel_->remote_candidates().size());
    }
    std::unique_ptr<IceMessage> request =
        port_test_util::MakeBindingRequest("lufrag:rufrag");
    if (test.priority) {
      request->AddAttribute(
          std::make_unique<StunUInt32Attribute>(STUN_ATTR_PRIORITY, 1234));
    }
    port->sent.clear();
    port->Receive(
        port_test_util::Seal(request.get(), "lpassword012345678901234"), from);
    Connection* conn = port->GetConnection(from);
    EXPECT_EQ(test.created, conn != nullptr);
    EXPECT_TRUE(logs.Contains(test.log));
    ASSERT_FALSE(port->sent.empty());
    std::unique_ptr<IceMessage> answer =
        port_test_util::ParseIce(port->sent[0].data);
    ASSERT_NE(nullptr, answer);
    if (test.error != 0) {
      EXPECT_EQ(STUN_BINDING_ERROR_RESPONSE, answer->type());
      EXPECT_EQ(test.error, answer->GetErrorCodeValue());
    } else {
      EXPECT_EQ(STUN_BINDING_RESPONSE, answer->type());
      ASSERT_NE(nullptr, conn);
      EXPECT_EQ(test.remembered ? LOCAL_PORT_TYPE : PRFLX_PORT_TYPE,
                conn->remote_candidate().type());
      if (!test.remembered) {
        EXPECT_EQ(1234u, conn->remote_candidate().priority());
      }
    }
    channel_.reset();
  }
}

TEST_F(ChannelTest, ConfigurationChangesAreTakenFieldByField) {
  ManualSession* session = StartGathering();
  RecordingPort* port = session->AddPort(
      lo_.get(), rtc::SocketAddress("127.0.0.1", 1000), LOCAL_PORT_TYPE);
  channel_->AddRemoteCandidate(RemoteCandidate("127.0.0.1", 2000));
  Connection* conn = ConnectionTo(port, "127.0.0.1", 2000);
  ASSERT_NE(nullptr, conn);
  // The channel starts with presume-writable on.
  EXPECT_TRUE(channel_->config().presume_writable_when_fully_relayed);

  IceConfig config = channel_->config();
  config.stable_writable_connection_ping_interval = 0;
  config.weak_or_stabilizing_writable_connection_ping_interval = 700;
  config.continual_gathering_policy = GATHER_CONTINUALLY;
  config.presume_writable_when_fully_relayed = false;
  config.receiving_timeout = 3000;
  config.unwritable_timeout = 7000;
  config.inactive_timeout = 9000;
  channel_->SetIceConfig(config);
  const IceConfig& taken = channel_->config();
  // Zero keeps the previous value; a positive value is taken.
  EXPECT_EQ(2500, taken.stable_writable_connection_ping_interval_or_default());
  EXPECT_EQ(
      700,
      taken.weak_or_stabilizing_writable_connection_ping_interval_or_default());
  // Gathering has started and pairs exist: these two stay.
  EXPECT_EQ(GATHER_ONCE, taken.continual_gathering_policy);
  EXPECT_TRUE(taken.presume_writable_when_fully_relayed);
  // Timeouts reach the existing pairs.
  EXPECT_EQ(3000, conn->receiving_timeout());
  EXPECT_EQ(7000, conn->unwritable_timeout());
  EXPECT_EQ(9000, conn->inactive_timeout());
}

TEST_F(ChannelTest, SwitchToAPairDifferingOnlyInPortsKeepsTheRoute) {
  struct RouteRecorder : public rtc::SignalReceiver {
    int changes = 0;
    void On(std::optional<NetworkRoute>) { ++changes; }
  } recorder;
  channel_->SignalNetworkRouteChanged.Connect(&recorder, &RouteRecorder::On);
  channel_->SetIceRole(ICEROLE_CONTROLLED);
  ManualSession* session = StartGathering();
  RecordingPort* port1 = session->AddPort(
      lo_.get(), rtc::SocketAddress("127.0.0.1", 1000), LOCAL_PORT_TYPE);
  RecordingPort* port2 = session->AddPort(
      lo_.get(), rtc::SocketAddress("127.0.0.1", 1001), LOCAL_PORT_TYPE);
  channel_->AddRemoteCandidate(RemoteCandidate("127.0.0.1", 2000));
  Connection* conn1 = ConnectionTo(port1, "127.0.0.1", 2000);
  Connection* conn2 = ConnectionTo(port2, "127.0.0.1", 2000);
  conn1->ReceivedPingResponse(100, "");
  channel_->SortConnectionsAndUpdateState("test");
  ASSERT_EQ(conn1, channel_->selected_connection());
  EXPECT_EQ(1, recorder.changes);
  ASSERT_TRUE(channel_->network_route().has_value());
  EXPECT_TRUE(channel_->network_route()->connected);
  EXPECT_EQ(1, channel_->network_route()->local_network_id);
  conn2->ReceivedPingResponse(10, "");
  channel_->SortConnectionsAndUpdateState("test");
  ASSERT_EQ(conn2, channel_->selected_connection());
  EXPECT_EQ(1, recorder.changes);
  EXPECT_EQ(1, channel_->selected_pair_changes());
}

TEST_F(ChannelTest, NetworkDownErrorSortsBelowWithFastSwitch) {
  struct {
    bool fast_switch;
    int error;
    bool second_first;
  } cases[] = {{true, 51, true}, {true, 11, false}, {false, 51, false}};
  for (const auto& test : cases) {
    SCOPED_TRACE(std::to_string(test.fast_switch) + " " +
                 std::to_string(test.error));
    channel_ = std::make_unique<P2PTransportChannel>("audio", 1, &allocator_);
    channel_->SetIceParameters("lufrag", "lpassword012345678901234", false);
    channel_->SetRemoteIceParameters("rufrag", "rpassword0123456789012345",
                                     false);
    channel_->SetIceRole(ICEROLE_CONTROLLED);
    IceConfig config = channel_->config();
    config.ice_switch_fast_when_net_changed = test.fast_switch;
    channel_->SetIceConfig(config);
    ManualSession* session = StartGathering();
    RecordingPort* port1 = session->AddPort(
        lo_.get(), rtc::SocketAddress("127.0.0.1", 1000), LOCAL_PORT_TYPE);
    RecordingPort* port2 = session->AddPort(
        lo_.get(), rtc::SocketAddress("127.0.0.1", 1001), LOCAL_PORT_TYPE);
    channel_->AddRemoteCandidate(RemoteCandidate("127.0.0.1", 2000));
    Connection* conn1 = ConnectionTo(port1, "127.0.0.1", 2000);
    Connection* conn2 = ConnectionTo(port2, "127.0.0.1", 2000);
    conn1->ReceivedPingResponse(50, "");
    conn2->ReceivedPingResponse(50, "");
    channel_->SortConnectionsAndUpdateState("test");
    ASSERT_EQ(2u, channel_->connections().size());
    Connection* first = channel_->connections()[0];
    Connection* second = channel_->connections()[1];
    // The leading pair's last send failed.
    RecordingPort* first_port = first == conn1 ? port1 : port2;
    first_port->send_result = -1;
    first_port->error = test.error;
    first->Send("x", 1, rtc::PacketOptions());
    channel_->SortConnectionsAndUpdateState("test");
    EXPECT_EQ(test.second_first ? second : first, channel_->connections()[0]);
  }
}

TEST_F(ChannelTest, FastSwitchSettingReachesAllocatorSessions) {
  IceConfig config = channel_->config();
  config.ice_switch_fast_when_net_changed = true;
  channel_->SetIceConfig(config);
  ManualSession* session = StartGathering();
  ASSERT_NE(nullptr, session);
  EXPECT_TRUE(session->ice_switch_fast_when_net_changed());
  // A later change reaches the session already gathering.
  config.ice_switch_fast_when_net_changed = false;
  channel_->SetIceConfig(config);
  EXPECT_FALSE(session->ice_switch_fast_when_net_changed());
}

TEST_F(ChannelTest, HostnameCandidatesAreResolvedPreferringIpv6) {
  struct {
    const char* name;
    std::vector<const char*> results;
    int error;
    const char* expected_ip;  // null: dropped
  } cases[] = {
      {"both families", {"127.0.0.5", "::1"}, 0, "::1"},
      {"ipv4 only", {"127.0.0.5"}, 0, "127.0.0.5"},
      {"nothing found", {}, 0, nullptr},
      {"lookup error", {"127.0.0.5"}, -2, nullptr},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    ManualResolverFactory factory;
    channel_ = std::make_unique<P2PTransportChannel>("audio", 1, &allocator_,
                                                     &factory);
    channel_->SetRemoteIceParameters("rufrag", "rpassword0123456789012345",
                                     false);
    Candidate named = RemoteCandidate("127.0.0.1", 2000);
    named.set_address(rtc::SocketAddress("peer.example", 2000));
    channel_->AddRemoteCandidate(named);
    ASSERT_EQ(1u, factory.resolvers.size());
    EXPECT_TRUE(channel_->remote_candidates().empty());
    ManualResolver* resolver = factory.resolvers[0];
    EXPECT_EQ("peer.example", resolver->started_with().hostname());
    for (const char* text : test.results) {
      rtc::IPAddress ip;
      ASSERT_TRUE(rtc::IPFromString(text, &ip));
      resolver->results.push_back(ip);
    }
    resolver->error = test.error;
    resolver->SignalResolved(resolver);
    if (test.expected_ip) {
      ASSERT_EQ(1u, channel_->remote_candidates().size());
      const rtc::SocketAddress address =
          channel_->remote_candidates()[0].address();
      EXPECT_EQ(test.expected_ip, address.ipaddr().ToString());
      EXPECT_EQ(2000, address.port());
      EXPECT_EQ("peer.example", address.hostname());
    } else {
      EXPECT_TRUE(channel_->remote_candidates().empty());
    }
    // The resolver is ended later, once its signal has returned.
    EXPECT_EQ(0, factory.destroyed);
    thread_->ProcessMessages(0);
    EXPECT_EQ(1, factory.destroyed);
    channel_.reset();
  }
}

TEST_F(ChannelTest, HostnameCandidateWithoutResolverFactoryIsDropped) {
  Candidate named = RemoteCandidate("127.0.0.1", 2000);
  named.set_address(rtc::SocketAddress("peer.example", 2000));
  channel_->AddRemoteCandidate(named);
  EXPECT_TRUE(channel_->remote_candidates().empty());
}

TEST_F(ChannelTest, PendingResolverIsEndedWithTheChannel) {
  ManualResolverFactory factory;
  channel_ =
      std::make_unique<P2PTransportChannel>("audio", 1, &allocator_, &factory);
  Candidate named = RemoteCandidate("127.0.0.1", 2000);
  named.set_address(rtc::SocketAddress("peer.example", 2000));
  channel_->AddRemoteCandidate(named);
  ASSERT_EQ(1u, factory.resolvers.size());
  channel_.reset();
  EXPECT_EQ(1, factory.destroyed);
}

TEST_F(ChannelTest, NominationOfEachCheck) {
  struct {
    const char* name;
    int32_t role;
    int32_t mode;
    int32_t remote_mode;
    bool renomination;
    bool use_candidate;
    bool nominated;  // a non-zero nomination value
  } cases[] = {
      {"semi-aggressive, no selected pair", ICEROLE_CONTROLLING,
       kNominationSemiAggressive, kIceModeFull, false, true, false},
      {"semi-aggressive, lite peer, not selected", ICEROLE_CONTROLLING,
       kNominationSemiAggressive, kIceModeLite, false, false, false},
      {"aggressive", ICEROLE_CONTROLLING, kNominationAggressive, kIceModeFull,
       false, true, false},
      {"aggressive, lite peer", ICEROLE_CONTROLLING, kNominationAggressive,
       kIceModeLite, false, false, false},
      {"regular", ICEROLE_CONTROLLING, kNominationRegular, kIceModeFull, false,
       false, false},
      {"controlled", ICEROLE_CONTROLLED, kNominationAggressive, kIceModeFull,
       false, false, false},
      {"renomination, not selected", ICEROLE_CONTROLLING, kNominationAggressive,
       kIceModeFull, true, false, false},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    channel_ = std::make_unique<P2PTransportChannel>("audio", 1, &allocator_);
    channel_->SetIceParameters("lufrag", "lpassword012345678901234",
                               test.renomination);
    channel_->SetRemoteIceParameters("rufrag", "rpassword0123456789012345",
                                     test.renomination);
    channel_->SetIceRole(test.role);
    channel_->SetRemoteIceMode(test.remote_mode);
    IceConfig config = channel_->config();
    config.default_nomination_mode = test.mode;
    channel_->SetIceConfig(config);
    ManualSession* session = StartGathering();
    RecordingPort* port = session->AddPort(
        lo_.get(), rtc::SocketAddress("127.0.0.1", 1000), LOCAL_PORT_TYPE);
    channel_->AddRemoteCandidate(RemoteCandidate("127.0.0.1", 2000));
    Connection* conn = ConnectionTo(port, "127.0.0.1", 2000);
    ASSERT_NE(nullptr, conn);
    ASSERT_EQ(nullptr, channel_->selected_connection());
    channel_->PingConnection(conn);
    EXPECT_EQ(test.use_candidate, conn->use_candidate_attr());
    EXPECT_EQ(test.nominated, conn->nomination() != 0);
    EXPECT_EQ(rtc::TimeMillis(), conn->last_ping_sent());
  }
}

TEST_F(ChannelTest, RenominationNominatesTheSelectedPairWithTheCounter) {
  channel_ = std::make_unique<P2PTransportChannel>("audio", 1, &allocator_);
  channel_->SetIceParameters("lufrag", "lpassword012345678901234", true);
  channel_->SetRemoteIceParameters("rufrag", "rpassword0123456789012345", true);
  channel_->SetIceRole(ICEROLE_CONTROLLING);
  ManualSession* session = StartGathering();
  RecordingPort* port = session->AddPort(
      lo_.get(), rtc::SocketAddress("127.0.0.1", 1000), LOCAL_PORT_TYPE);
  channel_->AddRemoteCandidate(RemoteCandidate("127.0.0.1", 2000));
  Connection* conn = ConnectionTo(port, "127.0.0.1", 2000);
  conn->ReceivedPingResponse(30, "");
  channel_->SortConnectionsAndUpdateState("test");
  ASSERT_EQ(conn, channel_->selected_connection());
  EXPECT_EQ(1, channel_->nomination());
  channel_->PingConnection(conn);
  EXPECT_EQ(1u, conn->nomination());
  EXPECT_FALSE(conn->use_candidate_attr());
}

TEST_F(ChannelTest, DestroyedSelectedPairIsReplacedAfterASort) {
  channel_->SetIceRole(ICEROLE_CONTROLLED);
  ManualSession* session = StartGathering();
  RecordingPort* port1 = session->AddPort(
      lo_.get(), rtc::SocketAddress("127.0.0.1", 1000), LOCAL_PORT_TYPE);
  RecordingPort* port2 = session->AddPort(
      lo_.get(), rtc::SocketAddress("127.0.0.1", 1001), LOCAL_PORT_TYPE);
  channel_->AddRemoteCandidate(RemoteCandidate("127.0.0.1", 2000));
  Connection* conn1 = ConnectionTo(port1, "127.0.0.1", 2000);
  Connection* conn2 = ConnectionTo(port2, "127.0.0.1", 2000);
  conn1->ReceivedPingResponse(20, "");
  conn2->ReceivedPingResponse(60, "");
  channel_->SortConnectionsAndUpdateState("test");
  ASSERT_EQ(conn1, channel_->selected_connection());
  conn1->Destroy();
  RunFor(1);
  EXPECT_EQ(1u, channel_->connections().size());
  EXPECT_EQ(conn2, channel_->selected_connection());
  EXPECT_TRUE(channel_->writable());
  // With every pair gone the channel fails.
  conn2->Destroy();
  RunFor(1);
  EXPECT_EQ(nullptr, channel_->selected_connection());
  EXPECT_FALSE(channel_->writable());
  EXPECT_EQ(kIceTransportFailed, channel_->state());
  EXPECT_EQ(kStandardIceFailed, channel_->GetIceTransportState());
}

// A transport whose channel stopped while a peer connection still holds it:
// its ports, pairs and candidates go, no check leaves any more, and neither
// new candidates nor a new gathering bring a pair back.
TEST_F(ChannelTest, StopConnectingEndsEveryAttemptForGood) {
  ManualSession* session = StartGathering();
  session->AddPort(lo_.get(), rtc::SocketAddress("127.0.0.1", 1000),
                   LOCAL_PORT_TYPE);
  channel_->AddRemoteCandidate(RemoteCandidate("127.0.0.1", 2000));
  ASSERT_EQ(1u, channel_->connections().size());
  RunFor(100);
  EXPECT_TRUE(channel_->started_pinging());

  channel_->StopConnecting();
  EXPECT_TRUE(channel_->connecting_stopped());
  EXPECT_TRUE(channel_->connections().empty());
  EXPECT_TRUE(channel_->ports().empty());
  EXPECT_TRUE(channel_->remote_candidates().empty());
  EXPECT_EQ(nullptr, channel_->selected_connection());
  EXPECT_EQ(nullptr, channel_->allocator_session());
  RunFor(3000);
  channel_->AddRemoteCandidate(RemoteCandidate("127.0.0.1", 2001));
  EXPECT_TRUE(channel_->remote_candidates().empty());
  channel_->SetIceParameters("ufrag2", "lpassword012345678901299", false);
  channel_->MaybeStartGathering();
  EXPECT_EQ(nullptr, channel_->allocator_session());
  EXPECT_EQ(-1, channel_->SendPacket("x", 1, rtc::PacketOptions(), 0));
  // A second call does nothing.
  channel_->StopConnecting();
  EXPECT_TRUE(channel_->connections().empty());
}

}  // namespace p2p_transport_channel_test
}  // namespace vexo
