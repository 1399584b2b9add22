// ICE channels of ours connect over real UDP sockets on 127.0.0.1: two of
// them to each other on an injected clock, and one to a python3 aioice
// agent (started by the test, real time, bounded waits).
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "base/rtc/basic_packet_socket_factory.h"
#include "base/rtc/socket_server.h"
#include "base/rtc/thread.h"
#include "gtest/gtest.h"
#include "pc/ice/connection.h"
#include "pc/ice/p2p_transport_channel.h"
#include "tests/base/rtc/util_test_log_sink.h"
#include "tests/pc/ice_peer_process.h"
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
  rtc::test::CapturingLogSink logs(rtc::LS_VERBOSE);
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

  // Credentials were logged by their ufrag only.
  EXPECT_TRUE(logs.Contains("Set ICE ufrag: aaaaufrag"));
  EXPECT_TRUE(logs.Contains("Received remote ICE parameters: ufrag=bbbbufrag"));
  EXPECT_FALSE(logs.Contains("apassword0123456789012345"));
  EXPECT_FALSE(logs.Contains("bpassword0123456789012345"));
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

struct AioiceChannelCase {
  const char* name;
  bool aioice_controlling;
  int32_t our_role;
};

class AioiceChannelTest : public ::testing::TestWithParam<AioiceChannelCase> {
 protected:
  AioiceChannelTest()
      : thread_(rtc::Thread::Current()),
        factory_(thread_),
        network_(port_test_util::NewLoopbackNetwork()) {}
  ~AioiceChannelTest() override { thread_->ProcessMessages(0); }

  static std::string Field(const std::string& output, const std::string& key) {
    size_t pos = output.find(key + " ");
    if (pos == std::string::npos)
      return std::string();
    size_t end = output.find('\n', pos);
    return output.substr(pos + key.size() + 1, end - pos - key.size() - 1);
  }

  rtc::Thread* thread_;
  BasicPacketSocketFactory factory_;
  std::unique_ptr<rtc::Network> network_;
};

TEST_P(AioiceChannelTest, ConnectsAndEchoes) {
  const AioiceChannelCase& test = GetParam();
  const std::string python = "/usr/bin/python3";
  ASSERT_EQ(0, access(python.c_str(), X_OK));
  ASSERT_EQ(0, system("/usr/bin/python3 -c 'import aioice' 2>/dev/null"))
      << "python3-aioice is missing: run scripts/install_deps.sh";
  ice_peer_process::PeerProcess peer;
  ASSERT_TRUE(peer.Start(
      {python, std::string(VEXO_TEST_DATA_DIR) + "/pc/aioice_peer.py",
       test.aioice_controlling ? "controlling" : "controlled",
       test.aioice_controlling ? "9" : "3"}));
  ASSERT_TRUE(peer.WaitForOutput("CAND ")) << peer.output();
  for (int i = 0; i < 50; ++i) {
    const std::string& text = peer.ReadOutput(20);
    if (text.find('\n', text.find("CAND ")) != std::string::npos)
      break;
  }
  const std::string out = peer.output();
  const std::string cand = Field(out, "CAND");
  const size_t space = cand.find(' ');
  ASSERT_NE(std::string::npos, space) << out;

  Endpoint ours(thread_, &factory_, network_.get(), "oursufrag",
                "ourspassword0123456789012", test.our_role);
  ours.channel.SetRemoteIceParameters(Field(out, "UFRAG"), Field(out, "PWD"),
                                      false);
  ours.channel.MaybeStartGathering();
  for (int i = 0; i < 200 && ours.candidates.empty(); ++i) {
    thread_->socketserver()->Wait(10, true);
    thread_->ProcessMessages(0);
  }
  ASSERT_FALSE(ours.candidates.empty());
  const Candidate& local = ours.candidates[0];
  peer.WriteLine("oursufrag");
  peer.WriteLine("ourspassword0123456789012");
  peer.WriteLine("127.0.0.1 " + std::to_string(local.address().port()) + " " +
                 std::to_string(local.priority()));
  Candidate remote(1, UDP_PROTOCOL_NAME,
                   rtc::SocketAddress(cand.substr(0, space),
                                      std::stoi(cand.substr(space + 1))),
                   2130706431, Field(out, "UFRAG"), Field(out, "PWD"),
                   LOCAL_PORT_TYPE, 0, "1");
  ours.channel.AddRemoteCandidate(remote);

  bool done = false;
  for (int round = 0; round < 2500 && !done; ++round) {
    thread_->socketserver()->Wait(10, true);
    thread_->ProcessMessages(0);
    const std::string& text = peer.ReadOutput(0);
    done = text.find("FAILED") != std::string::npos ||
           (text.find("CONNECTED") != std::string::npos &&
            ours.channel.writable());
  }
  ASSERT_NE(std::string::npos, peer.output().find("CONNECTED"))
      << peer.output();
  ASSERT_TRUE(ours.channel.writable());
  ASSERT_NE(nullptr, ours.channel.selected_connection());
  EXPECT_EQ(remote.address(),
            ours.channel.selected_connection()->remote_candidate().address());

  const std::string payload(1200, '\x80');
  EXPECT_EQ(1200, ours.channel.SendPacket(payload.data(), payload.size(),
                                          rtc::PacketOptions(), 0));
  for (int i = 0; i < 300 && ours.received.empty(); ++i) {
    thread_->socketserver()->Wait(10, true);
    thread_->ProcessMessages(0);
  }
  ASSERT_FALSE(ours.received.empty());
  EXPECT_EQ(payload, ours.received[0]);
  EXPECT_TRUE(peer.WaitForOutput("ECHOED 1200", 50)) << peer.output();
  peer.Stop();
}

INSTANTIATE_TEST_SUITE_P(
    Roles,
    AioiceChannelTest,
    ::testing::Values(
        AioiceChannelCase{"OursControlled", true, ICEROLE_CONTROLLED},
        AioiceChannelCase{"OursControlling", false, ICEROLE_CONTROLLING}),
    [](const ::testing::TestParamInfo<AioiceChannelCase>& info) {
      return std::string(info.param.name);
    });

}  // namespace p2p_transport_channel_loopback_test
}  // namespace vexo
