// Two ICE channels of ours connect over real UDP sockets on 127.0.0.1.
#include <memory>
#include <string>
#include <vector>

#include "base/rtc/socket_server.h"
#include "base/rtc/thread.h"
#include "gtest/gtest.h"
#include "pc/basic_packet_socket_factory.h"
#include "pc/connection.h"
#include "pc/p2p_transport_channel.h"
#include "tests/pc/p2p_transport_channel_test_util.h"
#include "tests/pc/port_test_util.h"

namespace vexo {
namespace p2p_transport_channel_loopback_test {

using p2p_channel_test_util::LoopbackUdpAllocator;

class Endpoint : public rtc::SignalReceiver {
 public:
  Endpoint(rtc::Thread* thread,
           BasicPacketSocketFactory* factory,
           rtc::Network* network,
           const std::string& ufrag,
           const std::string& pwd,
           int32_t role)
      : allocator(thread, factory, network), channel("data", 1, &allocator) {
    channel.SetIceRole(role);
    channel.SetIceTiebreaker(role == ICEROLE_CONTROLLING ? 2 : 1);
    channel.SetIceParameters(ufrag, pwd, false);
    channel.SignalCandidateGathered.Connect(this, &Endpoint::OnCandidate);
    channel.SignalReadPacket.Connect(this, &Endpoint::OnRead);
  }
  void OnCandidate(IceTransportInternal*, const Candidate& c) {
    candidates.push_back(c);
  }
  void OnRead(PacketTransport*, const char* data, size_t len, int64_t, int) {
    received.emplace_back(data, len);
  }

  LoopbackUdpAllocator allocator;
  P2PTransportChannel channel;
  std::vector<Candidate> candidates;
  std::vector<std::string> received;
};

class LoopbackChannelTest : public ::testing::Test {
 protected:
  LoopbackChannelTest()
      : thread_(rtc::Thread::Current()),
        factory_(thread_),
        network_(port_test_util::NewLoopbackNetwork()) {}
  ~LoopbackChannelTest() override { thread_->ProcessMessages(0); }

  // Moves the injected clock in steps, runs what falls due and lets the
  // loopback datagrams travel, until `done` holds (bounded).
  template <typename Pred>
  bool RunUntil(Pred done, int max_steps = 400) {
    for (int i = 0; i < max_steps && !done(); ++i) {
      clock_.AdvanceMs(10);
      thread_->ProcessMessages(0);
      for (int j = 0; j < 3; ++j) {
        thread_->socketserver()->Wait(2, true);
        thread_->ProcessMessages(0);
      }
    }
    return done();
  }

  port_test_util::ScopedManualClock clock_;
  rtc::Thread* thread_;
  BasicPacketSocketFactory factory_;
  std::unique_ptr<rtc::Network> network_;
};

TEST_F(LoopbackChannelTest, ControllingAndControlledConnectAndCarryPackets) {
  Endpoint a(thread_, &factory_, network_.get(), "aaaaufrag",
             "apassword0123456789012345", ICEROLE_CONTROLLING);
  Endpoint b(thread_, &factory_, network_.get(), "bbbbufrag",
             "bpassword0123456789012345", ICEROLE_CONTROLLED);
  a.channel.SetRemoteIceParameters("bbbbufrag", "bpassword0123456789012345",
                                   false);
  b.channel.SetRemoteIceParameters("aaaaufrag", "apassword0123456789012345",
                                   false);
  a.channel.MaybeStartGathering();
  b.channel.MaybeStartGathering();
  ASSERT_TRUE(
      RunUntil([&] { return !a.candidates.empty() && !b.candidates.empty(); }));
  EXPECT_EQ(kIceGatheringComplete, a.channel.gathering_state());
  for (const Candidate& c : b.candidates)
    a.channel.AddRemoteCandidate(c);
  for (const Candidate& c : a.candidates)
    b.channel.AddRemoteCandidate(c);

  ASSERT_TRUE(RunUntil([&] {
    return a.channel.writable() && b.channel.writable() &&
           a.channel.state() == kIceTransportCompleted &&
           b.channel.state() == kIceTransportCompleted;
  }));
  ASSERT_NE(nullptr, a.channel.selected_connection());
  ASSERT_NE(nullptr, b.channel.selected_connection());
  EXPECT_EQ(b.candidates[0].address(),
            a.channel.selected_connection()->remote_candidate().address());
  EXPECT_EQ(a.candidates[0].address(),
            b.channel.selected_connection()->remote_candidate().address());
  EXPECT_EQ(kStandardIceConnected, a.channel.GetIceTransportState());
  EXPECT_EQ(kStandardIceConnected, b.channel.GetIceTransportState());
  ASSERT_TRUE(a.channel.network_route().has_value());
  EXPECT_TRUE(a.channel.network_route()->connected);
  EXPECT_EQ(28, a.channel.network_route()->packet_overhead);

  rtc::PacketOptions options;
  EXPECT_EQ(5, a.channel.SendPacket("hello", 5, options, 0));
  EXPECT_EQ(5, b.channel.SendPacket("world", 5, options, 0));
  ASSERT_TRUE(
      RunUntil([&] { return !a.received.empty() && !b.received.empty(); }, 50));
  EXPECT_EQ("hello", b.received[0]);
  EXPECT_EQ("world", a.received[0]);
  EXPECT_TRUE(a.channel.GetRttEstimate().has_value());

  std::vector<CandidateStats> candidate_stats;
  std::vector<ConnectionInfo> infos;
  ASSERT_TRUE(a.channel.GetStats(&candidate_stats, &infos));
  ASSERT_EQ(1u, infos.size());
  EXPECT_TRUE(infos[0].best_connection);
}

TEST_F(LoopbackChannelTest, PeerReflexivePairFromAnUnknownAddress) {
  // Only the controlling side is told the other's candidate; the controlled
  // side learns the controlling one from its binding requests.
  Endpoint a(thread_, &factory_, network_.get(), "aaaaufrag",
             "apassword0123456789012345", ICEROLE_CONTROLLING);
  Endpoint b(thread_, &factory_, network_.get(), "bbbbufrag",
             "bpassword0123456789012345", ICEROLE_CONTROLLED);
  a.channel.SetRemoteIceParameters("bbbbufrag", "bpassword0123456789012345",
                                   false);
  b.channel.SetRemoteIceParameters("aaaaufrag", "apassword0123456789012345",
                                   false);
  a.channel.MaybeStartGathering();
  b.channel.MaybeStartGathering();
  ASSERT_TRUE(RunUntil([&] { return !b.candidates.empty(); }));
  for (const Candidate& c : b.candidates)
    a.channel.AddRemoteCandidate(c);
  ASSERT_TRUE(
      RunUntil([&] { return a.channel.writable() && b.channel.writable(); }));
  ASSERT_NE(nullptr, b.channel.selected_connection());
  EXPECT_EQ(PRFLX_PORT_TYPE,
            b.channel.selected_connection()->remote_candidate().type());
}

}  // namespace p2p_transport_channel_loopback_test
}  // namespace vexo
