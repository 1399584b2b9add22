#include "pc/p2p_transport_channel.h"

#include <memory>
#include <string>
#include <vector>

#include "base/rtc/thread.h"
#include "gtest/gtest.h"
#include "pc/connection.h"
#include "pc/port.h"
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

}  // namespace p2p_transport_channel_test
}  // namespace vexo
