#include "room/connection/ice_channel.h"

#include <gtest/gtest.h>
#include <json/json.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/engine/engine_log.h"
#include "base/engine/vexo_basic_task_queue.h"
#include "base/rtc/base64.h"
#include "base/rtc/location.h"
#include "base/rtc/ssl_fingerprint.h"
#include "base/rtc/thread.h"
#include "base/rtc/time_utils.h"
#include "pc/ice/port.h"
#include "room/connection/ice_connection_manager.h"
#include "room/connection/ice_connection_manager_engine_info.h"
#include "room/kcp/kcp_data_channel.h"
#include "rtc/util/logsdk/log_report.h"
#include "stats/traces/room_telemetry.h"
#include "tests/pc/p2p_transport_channel_test_util.h"
#include "tests/pc/port_test_util.h"
#include "tests/support/telemetry_calls.h"

namespace vexo {
namespace ice_channel_test {

std::string B64(const std::string& raw) {
  std::string out;
  rtc::Base64::EncodeFromArray(raw.data(), raw.size(), &out);
  return out;
}

std::string Raw(const std::vector<uint8_t>& octets) {
  return std::string(octets.begin(), octets.end());
}

class FakeIceTransport : public P2PTransportChannel {
 public:
  FakeIceTransport() : P2PTransportChannel("audio", 1, nullptr) {}
  void MaybeStartGathering() override { gathering_started = true; }
  int32_t state() const override { return ice_state; }
  int32_t gathering_state() const override { return gathering; }
  std::optional<int32_t> GetRttEstimate() const override { return rtt; }

  bool gathering_started = false;
  int32_t ice_state = kIceTransportInit;
  int32_t gathering = 0;
  std::optional<int32_t> rtt;
};

class FakeDtlsTransport : public DtlsTransport {
 public:
  explicit FakeDtlsTransport(std::unique_ptr<P2PTransportChannel> ice)
      : DtlsTransport(std::move(ice)) {}
  bool writable() const override { return is_writable; }
  int32_t dtls_state() const override { return state; }
  int SendPacket(const char* data,
                 size_t len,
                 const rtc::PacketOptions&,
                 int) override {
    if (peer)
      peer->SignalReadPacket(peer, data, len, 0, 0);
    return static_cast<int>(len);
  }

  bool is_writable = false;
  int32_t state = kDtlsNew;
  FakeDtlsTransport* peer = nullptr;
};

// What the factory built, for the test to drive.
struct Built {
  FakeIceTransport* ice = nullptr;
  FakeDtlsTransport* dtls = nullptr;
};

class FakeFactory : public ChannelTransportFactory {
 public:
  explicit FakeFactory(Built* built) : built_(built) {}
  std::unique_ptr<P2PTransportChannel>
  CreateIceTransport(const std::string&, int, PortAllocator*) override {
    auto ice = std::make_unique<FakeIceTransport>();
    built_->ice = ice.get();
    return ice;
  }
  std::shared_ptr<DtlsTransport> CreateDtlsTransport(
      std::unique_ptr<P2PTransportChannel> ice) override {
    auto dtls = std::make_shared<FakeDtlsTransport>(std::move(ice));
    built_->dtls = dtls.get();
    return dtls;
  }

 private:
  Built* built_;
};

struct Event {
  std::string kind;
  int32_t value;
  std::string text;
};

class RecordingObserver : public IceChannelObserver {
 public:
  void OnMessage(const std::string&,
                 std::shared_ptr<std::vector<char>> data) override {
    Add({"message", 0, std::string(data->begin(), data->end())});
  }
  void OnDataChannelState(const std::string&, int32_t state) override {
    Add({"datachannel", state, ""});
  }
  void OnIceConnectionChange(const std::string&, int32_t state) override {
    Add({"ice", state, ""});
  }
  void OnDtlsHandshakeState(const std::string&, int32_t state) override {
    Add({"dtls", state, ""});
  }
  void OnDtlsHandshakeError(const std::string&,
                            const std::string& error) override {
    Add({"dtls_error", 0, error});
  }
  void OnCandidateGathered(const std::string&,
                           const Candidate& candidate) override {
    Add({"candidate", candidate.address().port(), candidate.type()});
  }
  void OnMultiLinkConfigChanged(
      const std::string&,
      const CellularEnhancementConfig& config) override {
    Add({"multilink_config", 0, config.ToString()});
  }
  void OnMultiLinkStatusChanged(const std::string&,
                                int32_t status,
                                const std::string& message) override {
    Add({"multilink_status", status, message});
  }

  void Add(const Event& event) {
    std::lock_guard<std::mutex> lock(mutex);
    events.push_back(event);
    cond.notify_all();
  }
  std::vector<Event> Of(const std::string& kind) {
    std::lock_guard<std::mutex> lock(mutex);
    std::vector<Event> out;
    for (const Event& e : events)
      if (e.kind == kind)
        out.push_back(e);
    return out;
  }
  // Waits (bounded) until an event of `kind` with `value` arrived.
  bool WaitFor(const std::string& kind, int32_t value) {
    std::unique_lock<std::mutex> lock(mutex);
    return cond.wait_for(lock, std::chrono::seconds(20), [&] {
      for (const Event& e : events)
        if (e.kind == kind && e.value == value)
          return true;
      return false;
    });
  }
  // Waits (bounded) until an event of `kind` arrived; its value or -1.
  int32_t WaitForValue(const std::string& kind) {
    std::unique_lock<std::mutex> lock(mutex);
    int32_t value = -1;
    cond.wait_for(lock, std::chrono::seconds(20), [&] {
      for (const Event& e : events) {
        if (e.kind == kind) {
          value = e.value;
          return true;
        }
      }
      return false;
    });
    return value;
  }
  std::vector<int32_t> IceStates() {
    std::vector<int32_t> out;
    for (const Event& e : Of("ice"))
      out.push_back(e.value);
    return out;
  }
  bool WaitForMessage() {
    std::unique_lock<std::mutex> lock(mutex);
    return cond.wait_for(lock, std::chrono::seconds(20), [this] {
      for (const Event& e : events)
        if (e.kind == "message")
          return true;
      return false;
    });
  }

  std::mutex mutex;
  std::condition_variable cond;
  std::vector<Event> events;
};

AccessNode MakeNode() {
  AccessNode node;
  PublicIp ip;
  ip.ip = "192.0.2.33";
  ip.udpPorts = {3478, 3479};
  ip.tcpPorts = {443};
  node.publicIPs.push_back(ip);
  node.clientIceUfrag = B64("client-ufrag");
  node.clientIcePwd = B64("client-password-0123456789");
  node.serverIceUfrag = B64("SERVERUFRAG!");
  node.serverIcePwd = B64("server-password-9876543210");
  node.msgKey = "key16";
  node.msgKey256 = "key32";
  return node;
}

class IceChannelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    network_ = rtc::Thread::Create();
    network_->Start();
    signaling_ = std::make_shared<TaskQueue>(-1, "rtc_signaling_queue");
    signaling_->Start();
    KcpSessionConfig config;
    config.loop_interval_ms = 10;
    session_ = std::make_unique<KcpSession>(config);
  }
  void TearDown() override {
    channels_.clear();
    session_.reset();
    signaling_->Stop(false);
    network_->Stop();
  }
  ICEChannel* MakeChannel(const AccessNode& node,
                          int32_t type,
                          int32_t profile,
                          Built* built,
                          RecordingObserver* observer) {
    channels_.push_back(std::make_unique<ICEChannel>(
        nullptr, network_.get(), signaling_, session_.get(), node, type,
        profile, false, std::make_unique<FakeFactory>(built)));
    channels_.back()->SetChannelObserver(observer);
    return channels_.back().get();
  }
  // Runs `f` on the network thread, as transport events arrive.
  void OnNetwork(std::function<void()> f) {
    network_->Invoke<void>(RTC_FROM_HERE, f);
  }

  std::unique_ptr<rtc::Thread> network_;
  std::shared_ptr<TaskQueue> signaling_;
  std::unique_ptr<KcpSession> session_;
  std::vector<std::unique_ptr<ICEChannel>> channels_;
};

TEST(IceChannelIdTest, ConnectionIdOctetsPerOptionMix) {
  struct Case {
    const char* name;
    bool sdes;
    bool srtp;
    int32_t type;
    bool multi_link;
    int32_t profile;
    std::string options;
  } cases[] = {
      {"none", false, false, 0, false, 1, std::string("\x00\x00\x04\x00", 4)},
      {"dtls-srtp", false, true, 0, false, 1,
       std::string("\x00\x01\x04\x00", 4)},
      {"sdes beats srtp", true, true, 1, false, 1,
       std::string("\x05\x01\x04\x01", 4)},
      {"multi link", false, true, 1, true, 8,
       std::string("\x00\x01\x04\x01\x03\x01", 6)},
      {"all four", true, false, 1, true, 7,
       std::string("\x05\x01\x04\x01\x03\x01\x06\x07", 8)},
      {"sdes profile 8", true, false, 0, false, 8,
       std::string("\x05\x01\x04\x00\x06\x08", 6)},
  };
  for (const Case& c : cases) {
    AccessNode node;
    node.sdes = c.sdes;
    node.srtp = c.srtp;
    node.serverIceUfrag = B64("ABCDEFGHIJ");
    std::vector<uint8_t> octets = ice_channel::ConnectionIdOctets(
        node, c.type, c.profile, c.multi_link, 0x04030201);
    std::string raw = Raw(octets);
    ASSERT_EQ(16 + c.options.size(), raw.size()) << c.name;
    EXPECT_EQ("PRECABCDEFGH", raw.substr(0, 12)) << c.name;
    EXPECT_EQ(std::string("\x01\x02\x03\x04", 4), raw.substr(12, 4)) << c.name;
    EXPECT_EQ(c.options, raw.substr(16)) << c.name;
  }
  // A short or undecodable ufrag leaves zeros after what decoded.
  AccessNode short_node;
  short_node.serverIceUfrag = B64("ABC");
  EXPECT_EQ(std::string("PRECABC\0\0\0\0\0", 12),
            Raw(ice_channel::ConnectionIdOctets(short_node, 0, 1, false, 0))
                .substr(0, 12));
  short_node.serverIceUfrag = "!!!!";
  EXPECT_EQ(std::string("PREC\0\0\0\0\0\0\0\0", 12),
            Raw(ice_channel::ConnectionIdOctets(short_node, 0, 1, false, 0))
                .substr(0, 12));
}

TEST_F(IceChannelTest, ChannelsShareTheNodePartOfTheirIds) {
  Built b1, b2;
  RecordingObserver o;
  AccessNode node = MakeNode();
  ICEChannel* first = MakeChannel(node, 1, 1, &b1, &o);
  ICEChannel* second = MakeChannel(node, 1, 1, &b2, &o);
  std::string id1, id2;
  ASSERT_TRUE(rtc::Base64::Decode(first->GetConnectionId(),
                                  rtc::Base64::DO_STRICT, &id1, nullptr));
  ASSERT_TRUE(rtc::Base64::Decode(second->GetConnectionId(),
                                  rtc::Base64::DO_STRICT, &id2, nullptr));
  ASSERT_EQ(20u, id1.size());
  EXPECT_EQ(id1.substr(0, 12), id2.substr(0, 12));
  EXPECT_EQ(id1.substr(16), id2.substr(16));
  EXPECT_EQ(first->GetConnectionId(), first->GetNode().serverIceUfrag);
}

TEST(IceChannelKeysTest, PresetSrtpKeysPerProfileAndRole) {
  AccessNode node;
  node.clientIcePwd = B64(std::string(20, 'c'));
  node.serverIcePwd = B64(std::string(20, 's'));
  node.clientIceUfrag = B64("cufrag");
  node.serverIceUfrag = B64(std::string(22, 'i'));  // The connection id.
  struct Case {
    int32_t role;
    int32_t profile;
    int32_t expected_profile;
    std::string send;
    std::string receive;
  } cases[] = {
      {2, 8, 8,
       std::string(20, 'c') + std::string(12, 's') + "cufrag" +
           std::string(6, '\0'),
       std::string(20, 's') + std::string(12, 'c') + std::string(12, 'i')},
      {2, 7, 7, std::string(16, 'c') + "cufrag" + std::string(6, '\0'),
       std::string(16, 's') + std::string(12, 'i')},
      {2, 1, 1, std::string(16, 'c') + std::string(14, 'i'),
       std::string(16, 's') + std::string(14, 'i')},
      {2, 5, 0, "", ""},
      {0, 8, 1, std::string(16, 'c') + std::string(14, 's'),
       std::string(16, 's') + std::string(14, 'c')},
      {1, 1, 1, std::string(16, 'c') + std::string(14, 's'),
       std::string(16, 's') + std::string(14, 'c')},
  };
  for (const Case& c : cases) {
    PresetSrtpKeys keys =
        ice_channel::ComputePresetSrtpKeys(node, c.role, c.profile);
    EXPECT_EQ(c.expected_profile, keys.profile) << c.role << "/" << c.profile;
    EXPECT_EQ(c.send, Raw(keys.send_key)) << c.role << "/" << c.profile;
    EXPECT_EQ(c.receive, Raw(keys.receive_key)) << c.role << "/" << c.profile;
  }
  // Key sizes of the profiles: 30, 28 and 44 octets.
  EXPECT_EQ(44u,
            ice_channel::ComputePresetSrtpKeys(node, 2, 8).send_key.size());
  EXPECT_EQ(28u,
            ice_channel::ComputePresetSrtpKeys(node, 2, 7).send_key.size());
  EXPECT_EQ(30u,
            ice_channel::ComputePresetSrtpKeys(node, 2, 1).send_key.size());
}

TEST_F(IceChannelTest, SdesChannelGivesPresetKeysToTheTransport) {
  Built built;
  RecordingObserver observer;
  AccessNode node = MakeNode();
  node.sdes = true;
  ICEChannel* channel = MakeChannel(node, 1, 7, &built, &observer);
  ASSERT_EQ(0, channel->Start());
  channel->SetConnectParameter();
  EXPECT_TRUE(built.dtls->preset_keys());
  EXPECT_EQ(7, built.dtls->srtp_profile());
  EXPECT_EQ(28u, built.dtls->send_key().size());
  EXPECT_EQ(2, channel->GetSecurityMode());
  EXPECT_FALSE(built.dtls->has_local_certificate());
}

TEST_F(IceChannelTest, MissingOrBadFingerprintFailsClosed) {
  const std::string good =
      "AB:CD:EF:01:23:45:67:89:AB:CD:EF:01:23:45:67:89:"
      "AB:CD:EF:01:23:45:67:89:AB:CD:EF:01:23:45:67:89";
  struct Case {
    std::string fingerprint;
    bool accepted;
  } cases[] = {{"", false}, {"zz:not-hex", false}, {good, true}};
  for (const Case& c : cases) {
    Built built;
    RecordingObserver observer;
    AccessNode node = MakeNode();
    node.srtp = true;
    node.certFingerprint = c.fingerprint;
    ICEChannel* channel = MakeChannel(node, 1, 1, &built, &observer);
    ASSERT_EQ(0, channel->Start());
    EXPECT_TRUE(built.dtls->has_local_certificate());
    EXPECT_EQ(1, channel->GetSecurityMode());
    channel->SetConnectParameter();
    if (c.accepted) {
      EXPECT_TRUE(built.dtls->remote_fingerprint_set());
      EXPECT_EQ(32u, built.dtls->remote_fingerprint().size());
      EXPECT_EQ(std::vector<int32_t>({kIceChannelChecking}),
                observer.IceStates());
    } else {
      EXPECT_FALSE(built.dtls->remote_fingerprint_set()) << c.fingerprint;
      ASSERT_EQ(1u, observer.Of("dtls").size());
      EXPECT_EQ(kDtlsFailed, observer.Of("dtls")[0].value);
      EXPECT_EQ(std::vector<int32_t>({kIceChannelChecking, kIceChannelFailed}),
                observer.IceStates());
      EXPECT_TRUE(channel->remote_candidates().empty());
    }
  }
}

TEST_F(IceChannelTest, DefaultFactoryBuildsIceAndDtlsTransports) {
  RecordingObserver observer;
  std::unique_ptr<ICEChannel> made =
      ICEChannelFactory().Create(nullptr, network_.get(), signaling_,
                                 session_.get(), MakeNode(), 1, 1, false);
  ICEChannel& channel = *made;
  channel.SetChannelObserver(&observer);
  // Not started: no transport takes a candidate.
  channel.AddRemoteCandidate(Candidate());
  ASSERT_EQ(0, channel.Start());
  ASSERT_NE(nullptr, channel.GetDtlsTransport());
  auto* ice = static_cast<P2PTransportChannel*>(
      channel.GetDtlsTransport()->ice_transport());
  ASSERT_NE(nullptr, ice);
  EXPECT_EQ("audio", ice->transport_name());
  EXPECT_EQ(1, ice->component());
  channel.SetConnectParameter();
  // The node's UDP candidates (and their NAT64 ones) reach the transport.
  std::vector<Candidate> remote;
  OnNetwork([&] { remote = ice->remote_candidates(); });
  ASSERT_EQ(4u, remote.size());
  EXPECT_EQ(rtc::SocketAddress("192.0.2.33", 3478), remote[0].address());
  EXPECT_EQ(channel.GetConnectionId(), remote[0].username());
  EXPECT_EQ(0, channel.Stop());
  EXPECT_EQ(nullptr, channel.GetDtlsTransport());
}

// A peer connection that rides the channel still holds its transports when
// the channel stops: the ICE transport stops connecting all the same, so no
// check under the stopped channel's connection id reaches the node again.
TEST_F(IceChannelTest, StoppedChannelsTransportStopsConnectingWhileHeld) {
  std::unique_ptr<ICEChannel> channel =
      ICEChannelFactory().Create(nullptr, network_.get(), signaling_,
                                 session_.get(), MakeNode(), 1, 1, false);
  ASSERT_EQ(0, channel->Start());
  channel->SetConnectParameter();
  std::shared_ptr<DtlsTransport> held = channel->GetDtlsTransport();
  ASSERT_NE(nullptr, held);
  auto* ice = static_cast<P2PTransportChannel*>(held->ice_transport());
  bool stopped = true;
  size_t remote = 0;
  OnNetwork([&] {
    stopped = ice->connecting_stopped();
    remote = ice->remote_candidates().size();
  });
  EXPECT_FALSE(stopped);
  EXPECT_EQ(4u, remote);
  EXPECT_EQ(0, channel->Stop());
  size_t connections = 1;
  bool gathering = true;
  OnNetwork([&] {
    stopped = ice->connecting_stopped();
    remote = ice->remote_candidates().size();
    connections = ice->connections().size();
    ice->MaybeStartGathering();
    gathering = ice->allocator_session() != nullptr;
  });
  EXPECT_TRUE(stopped);
  EXPECT_EQ(0u, remote);
  EXPECT_EQ(0u, connections);
  EXPECT_FALSE(gathering);
  OnNetwork([&] { held.reset(); });
}

TEST_F(IceChannelTest, AggregateStateReportsEachChangeOnce) {
  Built built;
  RecordingObserver observer;
  ICEChannel* channel = MakeChannel(MakeNode(), 1, 1, &built, &observer);
  ASSERT_EQ(0, channel->Start());
  EXPECT_TRUE(built.ice->gathering_started);
  EXPECT_EQ(kIceRoleControlling, built.ice->GetIceRole());
  auto fire = [&] {
    OnNetwork([&] { built.dtls->SignalWritableState(built.dtls); });
  };
  // Losing writability before ever connecting reports nothing.
  fire();
  EXPECT_TRUE(observer.IceStates().empty());
  // 0 → 3 straight: CONNECTED once, then COMPLETED.
  built.dtls->is_writable = true;
  built.ice->ice_state = kIceTransportCompleted;
  built.ice->gathering = 2;
  fire();
  EXPECT_EQ(std::vector<int32_t>({kIceChannelConnected, kIceChannelCompleted}),
            observer.IceStates());
  fire();  // Same aggregate: nothing.
  EXPECT_EQ(2u, observer.IceStates().size());
  built.dtls->is_writable = false;
  built.ice->ice_state = kIceTransportConnecting;
  fire();
  EXPECT_EQ(kIceChannelDisconnected, observer.IceStates().back());
  built.ice->ice_state = kIceTransportFailed;
  fire();
  EXPECT_EQ(kIceChannelFailed, observer.IceStates().back());
  OnNetwork([&] {
    built.dtls->SignalDtlsState(built.dtls, kDtlsConnecting);
    built.dtls->SignalDtlsState(built.dtls, 9);
    built.dtls->SignalDtlsHandshakeError(1);
    built.dtls->SignalDtlsHandshakeError(7);
  });
  ASSERT_EQ(1u, observer.Of("dtls").size());
  ASSERT_EQ(2u, observer.Of("dtls_error").size());
  EXPECT_EQ("incompatible_ciphersuite", observer.Of("dtls_error")[0].text);
  EXPECT_EQ("7", observer.Of("dtls_error")[1].text);
  // After Stop nothing is reported.
  channel->Stop();
  size_t before = observer.events.size();
  channel->Stop();
  EXPECT_EQ(before, observer.events.size());
}

TEST_F(IceChannelTest, KcpChannelsCarryMessagesBetweenThem) {
  Built ba, bb;
  RecordingObserver oa, ob;
  ICEChannel* a = MakeChannel(MakeNode(), 1, 1, &ba, &oa);
  ICEChannel* b = MakeChannel(MakeNode(), 1, 1, &bb, &ob);
  ASSERT_EQ(0, a->Start());
  ASSERT_EQ(0, b->Start());
  ba.dtls->peer = bb.dtls;
  bb.dtls->peer = ba.dtls;
  ASSERT_NE(nullptr, a->GetKcpDataChannel());
  std::string text = "[\"join\",{\"room\":\"r\"}]";
  a->SendPacket(std::vector<char>(text.begin(), text.end()), 3, nullptr);
  ASSERT_TRUE(ob.WaitForMessage());
  EXPECT_EQ(text, ob.Of("message")[0].text);
  // Not started: dropped.
  a->Stop();
  a->SendPacket(std::vector<char>(3, 'z'), 3, nullptr);
  EXPECT_EQ(nullptr, a->GetKcpDataChannel());
}

TEST_F(IceChannelTest, NodeCandidatesFollowTheNodeSettings) {
  AccessNode node = MakeNode();
  node.publicIPs[0].priority = 0;
  int32_t count = 0;
  std::vector<NodeCandidate> plain =
      ice_channel::BuildNodeCandidates(node, false, &count);
  ASSERT_EQ(2u, plain.size());  // UDP only without transportTCP.
  EXPECT_EQ(2130706431u, plain[0].priority);
  EXPECT_EQ("0", plain[0].foundation);
  EXPECT_EQ("1", plain[1].foundation);
  node.tcpOnly = true;
  std::vector<NodeCandidate> tcp =
      ice_channel::BuildNodeCandidates(node, false, &count);
  ASSERT_EQ(1u, tcp.size());
  EXPECT_EQ("tcp", tcp[0].protocol);
  EXPECT_EQ("passive", tcp[0].tcptype);
  EXPECT_EQ(2130706431u - 20, tcp[0].priority);
  EXPECT_EQ("2", tcp[0].foundation);
  // The probe variant still adds UDP, and TCP only with transportTCP.
  std::vector<NodeCandidate> probe =
      ice_channel::BuildNodeCandidates(node, true, &count);
  ASSERT_EQ(2u, probe.size());
  EXPECT_EQ("udp", probe[0].protocol);
  EXPECT_EQ(5, count);

  Built built;
  RecordingObserver observer;
  ICEChannel* channel = MakeChannel(MakeNode(), 1, 1, &built, &observer);
  ASSERT_EQ(0, channel->Start());
  channel->SetConnectParameter();
  channel->SetConnectParameter();
  // Each IPv4 candidate is followed by its NAT64 one (10 lower priority).
  const std::vector<Candidate>& all = channel->remote_candidates();
  ASSERT_EQ(8u, all.size());
  EXPECT_EQ("192.0.2.33", all[0].address().ipaddr().ToString());
  EXPECT_EQ("64:ff9b::c000:221", all[1].address().ipaddr().ToString());
  EXPECT_EQ(all[0].priority() - 10, all[1].priority());
  EXPECT_EQ(all[0].address().port(), all[1].address().port());
  EXPECT_EQ("3", all[6].foundation());  // Counts across calls.
  EXPECT_EQ(channel->GetConnectionId(), built.ice->remote_ufrag());
  for (const Candidate& c : all) {
    EXPECT_EQ(1, c.component());
    EXPECT_EQ("local", c.type());
    EXPECT_EQ(channel->GetConnectionId(), c.username());
    EXPECT_EQ(MakeNode().serverIcePwd, c.password());
    EXPECT_EQ(0, c.network_id());
    EXPECT_EQ(0, c.network_cost());
  }
  // The ICE transport holds them: the second call's repeat adds nothing
  // new for an address it already has, foundations aside.
  std::vector<Candidate> held;
  OnNetwork([&] { held = built.ice->remote_candidates(); });
  ASSERT_FALSE(held.empty());
  EXPECT_EQ(all[0].address(), held[0].address());
  EXPECT_EQ(all[1].address(), held[1].address());

  // A TCP-only node: passive TCP candidates, 20 below, and a NAT64 copy
  // that keeps the TCP type.
  AccessNode tcp_node = MakeNode();
  tcp_node.tcpOnly = true;
  Built tcp_built;
  ICEChannel* tcp_channel = MakeChannel(tcp_node, 1, 1, &tcp_built, &observer);
  ASSERT_EQ(0, tcp_channel->Start());
  tcp_channel->SetConnectParameter();
  const std::vector<Candidate>& tcp_all = tcp_channel->remote_candidates();
  ASSERT_EQ(2u, tcp_all.size());
  EXPECT_EQ("tcp", tcp_all[0].protocol());
  EXPECT_EQ("passive", tcp_all[0].tcptype());
  EXPECT_EQ("passive", tcp_all[1].tcptype());
  EXPECT_EQ(rtc::SocketAddress("192.0.2.33", 443), tcp_all[0].address());
  EXPECT_EQ(2130706431u - 20 - 10, tcp_all[1].priority());
}

TEST(IceChannelNat64Test, PrefixesAndRfc6052Embedding) {
  ClientIceConfig defaults;
  EXPECT_EQ(std::vector<std::string>({"64:ff9b::"}),
            ice_channel::Nat64Prefixes(false, "", defaults, ""));
  EXPECT_EQ(std::vector<std::string>({"64:ff9b::", "64:ff9b:1::"}),
            ice_channel::Nat64Prefixes(false, "", defaults, "64:ff9b:1:2::5"));
  ClientIceConfig configured;
  configured.nat64_prefixes = {"2001:db8:64::"};
  EXPECT_EQ(configured.nat64_prefixes,
            ice_channel::Nat64Prefixes(false, "", configured, ""));
  ClientIceConfig off;
  off.enable_nat64_prefix = false;
  EXPECT_TRUE(ice_channel::Nat64Prefixes(false, "", off, "").empty());
  EXPECT_EQ(std::vector<std::string>({"2001:db8::"}),
            ice_channel::Nat64Prefixes(true, "2001:db8::", off, ""));
  // RFC 6052 section 2.4: 192.0.2.33 behind 64:ff9b::/96.
  std::optional<rtc::IPAddress> a =
      ice_channel::Nat64Address("64:ff9b::", "192.0.2.33");
  ASSERT_TRUE(a.has_value());
  EXPECT_EQ("64:ff9b::c000:221", a->ToString());
  std::optional<rtc::IPAddress> b =
      ice_channel::Nat64Address("2001:db8:122:344::", "192.0.2.33");
  ASSERT_TRUE(b.has_value());
  EXPECT_EQ("2001:db8:122:344::c000:221", b->ToString());
  // An empty prefix leaves the IPv4 address itself.
  EXPECT_EQ("192.0.2.33",
            ice_channel::Nat64Address("", "192.0.2.33")->ToString());
  EXPECT_FALSE(ice_channel::Nat64Address("zz::", "192.0.2.33").has_value());
}

TEST_F(IceChannelTest, MultiLinkRttAndCellularEnhancement) {
  Built built;
  RecordingObserver observer;
  ICEChannel* channel = MakeChannel(MakeNode(), 1, 8, &built, &observer);
  CellularEnhancementConfig video_only;
  video_only.video.present = true;
  video_only.video.value = true;
  EXPECT_EQ("{\"video\":true}", video_only.ToString());
  // Before Start nothing is passed on or remembered.
  channel->SetCellularEnhancement(video_only);
  EXPECT_TRUE(channel->GetCellularEnhancement().IsEmpty());
  EXPECT_EQ(0, channel->GetRttEstimate());
  ASSERT_EQ(0, channel->Start());
  EXPECT_EQ(0, channel->GetRttEstimate());
  built.ice->rtt = 42;
  EXPECT_EQ(42, channel->GetRttEstimate());
  channel->SetCellularEnhancement(video_only);
  // The transport answers with the stored switches at level 4.
  CellularEnhancementConfig stored = video_only;
  stored.origin = 4;
  EXPECT_TRUE(channel->GetCellularEnhancement() == stored);
  channel->OnNetworkChangeDetected(3);
  EXPECT_EQ(3, built.ice->last_network_type());
  OnNetwork([&] {
    built.ice->SignalMultiLinkStatusChanged(3, "pair changed");
    built.ice->SignalMultiLinkConfigChanged(video_only);
  });
  ASSERT_EQ(1u, observer.Of("multilink_status").size());
  EXPECT_EQ(3, observer.Of("multilink_status")[0].value);
  EXPECT_EQ("pair changed", observer.Of("multilink_status")[0].text);
  EXPECT_EQ("{\"video\":true}", observer.Of("multilink_config")[0].text);
  EXPECT_EQ("key32", channel->GetMessageKey());
}

TEST_F(IceChannelTest, MessageKeyAndSecurityMode) {
  struct Case {
    int32_t profile;
    std::string key256;
    std::string expected;
  } cases[] = {{8, "key32", "key32"}, {8, "", "key16"}, {7, "key32", "key16"}};
  for (const Case& c : cases) {
    Built built;
    RecordingObserver observer;
    AccessNode node = MakeNode();
    node.msgKey256 = c.key256;
    EXPECT_EQ(
        c.expected,
        MakeChannel(node, 1, c.profile, &built, &observer)->GetMessageKey());
  }
  Built built;
  RecordingObserver observer;
  EXPECT_EQ(
      0, MakeChannel(MakeNode(), 0, 1, &built, &observer)->GetSecurityMode());
}

TEST_F(IceChannelTest, SctpTypeChannelStaysConnectingWithoutTransport) {
  Built built;
  RecordingObserver observer;
  ICEChannel* channel = MakeChannel(MakeNode(), 0, 1, &built, &observer);
  ASSERT_EQ(0, channel->Start());
  DataChannel* data = channel->data_channel();
  ASSERT_NE(nullptr, data);
  EXPECT_EQ("DataChannel", data->label());
  EXPECT_TRUE(data->config().negotiated);
  EXPECT_EQ(1, data->config().id);
  EXPECT_EQ(DataChannel::kConnecting, data->state());
  EXPECT_FALSE(data->connected_to_provider());
  EXPECT_FALSE(channel->IsReadyToSend());
  DataSendResult result = DataSendResult::kSuccess;
  EXPECT_FALSE(
      channel->SendData(DataSendParams(), rtc::CopyOnWriteBuffer(), &result));
  EXPECT_EQ(DataSendResult::kError, result);
  EXPECT_EQ(nullptr, channel->GetKcpDataChannel());
  channel->SendPacket(std::vector<char>(3, 's'), 3, nullptr);
  // A text message is never delivered; a binary one is.
  channel->OnMessageReceived(DataBuffer("text", false));
  EXPECT_TRUE(observer.Of("message").empty());
  channel->OnMessageReceived(DataBuffer("bin", true));
  ASSERT_EQ(1u, observer.Of("message").size());
  EXPECT_EQ("bin", observer.Of("message")[0].text);
  // State changes are reported while started only.
  channel->OnStateChanged();
  EXPECT_EQ(1u, observer.Of("datachannel").size());
  channel->Stop();
  EXPECT_EQ(nullptr, channel->data_channel());
  EXPECT_EQ(1u, observer.Of("datachannel").size());
}

TEST(DataChannelTest, InvalidConfigurationsAreRefused) {
  struct NullProvider : DataChannelProvider {
    bool SendData(const DataSendParams&,
                  const rtc::CopyOnWriteBuffer&,
                  DataSendResult*) override {
      return false;
    }
    bool ConnectDataChannel(DataChannel*) override { return true; }
    void DisconnectDataChannel(DataChannel*) override {}
    void AddSctpDataStream(int sid) override { added = sid; }
    void RemoveSctpDataStream(int sid) override { removed = sid; }
    bool IsReadyToSend() const override { return false; }
    int added = -1;
    int removed = -1;
  } provider;
  DataChannelInit both;
  both.maxRetransmitTime = 10;
  both.maxRetransmits = 2;
  EXPECT_EQ(nullptr,
            DataChannel::Create(&provider, DataChannelKind::kSctp, "x", both));
  DataChannelInit good;
  good.negotiated = true;
  good.id = 1;
  good.open_role = OpenRole::kNoHandshake;
  rtc::scoped_refptr<DataChannel> channel =
      DataChannel::Create(&provider, DataChannelKind::kSctp, "x", good);
  ASSERT_NE(nullptr, channel);
  EXPECT_TRUE(channel->connected_to_provider());
  EXPECT_EQ(1, provider.added);
  EXPECT_FALSE(channel->Send(DataBuffer("a", true)));  // Not open yet.
  channel->OnWritable(true);
  EXPECT_EQ(DataChannel::kOpen, channel->state());
  // Close resets the stream; the channel is closed once the reset is done.
  channel->Close();
  EXPECT_EQ(DataChannel::kClosing, channel->state());
  EXPECT_EQ(1, provider.removed);
  channel->OnClosingComplete(1);
  EXPECT_EQ(DataChannel::kClosed, channel->state());
}

// A clock the resolver hook moves forward, as a slow lookup would.
class IceChannelStepClock : public rtc::ClockInterface {
 public:
  int64_t TimeNanos() const override { return now_ns; }
  int64_t now_ns = 1000000000;
};

// What the injected resolver answers; read by the plain function hook.
struct IceChannelResolverScript {
  int status = 0;
  std::vector<std::string> addresses;  // IPv4 or IPv6 texts
  int64_t takes_ms = 0;
  IceChannelStepClock* clock = nullptr;
  std::vector<std::string> asked;  // "host service socktype"
  int freed = 0;
};
IceChannelResolverScript* g_ice_channel_resolver = nullptr;

int IceChannelFakeResolve(const char* host,
                          const char* service,
                          const addrinfo* hints,
                          addrinfo** result) {
  IceChannelResolverScript* script = g_ice_channel_resolver;
  script->asked.push_back(std::string(host) + " " + service + " " +
                          std::to_string(hints->ai_socktype));
  if (script->clock)
    script->clock->now_ns += script->takes_ms * 1000000;
  *result = nullptr;
  addrinfo** tail = result;
  for (const std::string& text : script->addresses) {
    rtc::IPAddress ip;
    if (!rtc::IPFromString(text, &ip))
      continue;
    auto* entry = new addrinfo();
    entry->ai_family = ip.family();
    if (ip.family() == AF_INET6) {
      auto* sa = new sockaddr_in6();
      sa->sin6_family = AF_INET6;
      sa->sin6_addr = ip.ipv6_address();
      entry->ai_addr = reinterpret_cast<sockaddr*>(sa);
      entry->ai_addrlen = sizeof(sockaddr_in6);
    } else {
      auto* sa = new sockaddr_in();
      sa->sin_family = AF_INET;
      sa->sin_addr = ip.ipv4_address();
      entry->ai_addr = reinterpret_cast<sockaddr*>(sa);
      entry->ai_addrlen = sizeof(sockaddr_in);
    }
    *tail = entry;
    tail = &entry->ai_next;
  }
  return script->status;
}

void IceChannelFakeFree(addrinfo* result) {
  ++g_ice_channel_resolver->freed;
  while (result) {
    addrinfo* next = result->ai_next;
    if (result->ai_family == AF_INET6)
      delete reinterpret_cast<sockaddr_in6*>(result->ai_addr);
    else
      delete reinterpret_cast<sockaddr_in*>(result->ai_addr);
    delete result;
    result = next;
  }
}

TEST_F(IceChannelTest, Nat64ResolvedCandidatesFollowThePrefixOnes) {
  struct Case {
    const char* name;
    bool enable_resolve;
    int status;
    std::vector<std::string> answer;
    // Addresses added per node candidate after the IPv4 one.
    std::vector<std::string> expected;
  } cases[] = {
      {"new address added",
       true,
       0,
       {"2001:db8::c000:221"},
       {"64:ff9b::c000:221", "2001:db8::c000:221"}},
      {"same as the prefix one is skipped",
       true,
       0,
       {"64:ff9b::c000:221"},
       {"64:ff9b::c000:221"}},
      {"IPv4 answers are skipped",
       true,
       0,
       {"192.0.2.33", "2001:db8::1"},
       {"64:ff9b::c000:221", "2001:db8::1"}},
      {"failed lookup keeps the prefix one",
       true,
       EAI_NONAME,
       {},
       {"64:ff9b::c000:221"}},
      {"resolution off",
       false,
       0,
       {"2001:db8::c000:221"},
       {"64:ff9b::c000:221"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    IceChannelResolverScript script;
    script.status = c.status;
    script.addresses = c.answer;
    g_ice_channel_resolver = &script;
    AccessNode node = MakeNode();
    node.publicIPs[0].udpPorts = {3478};
    Built built;
    RecordingObserver observer;
    ICEChannel* channel = MakeChannel(node, 1, 1, &built, &observer);
    ClientIceConfig settings;
    settings.enable_nat64_resolve = c.enable_resolve;
    channel->SetIceConfig(settings, false);
    channel->SetNat64Resolver(&IceChannelFakeResolve, &IceChannelFakeFree);
    ASSERT_EQ(0, channel->Start());
    channel->SetConnectParameter();
    const std::vector<Candidate>& all = channel->remote_candidates();
    ASSERT_EQ(1 + c.expected.size(), all.size());
    for (size_t i = 0; i < c.expected.size(); ++i) {
      EXPECT_EQ(c.expected[i], all[i + 1].address().ipaddr().ToString());
      EXPECT_EQ(3478, all[i + 1].address().port());
      EXPECT_EQ(all[0].priority() - 10, all[i + 1].priority());
      EXPECT_EQ(all[0].foundation(), all[i + 1].foundation());
    }
    if (c.enable_resolve) {
      ASSERT_EQ(1u, script.asked.size());
      EXPECT_EQ("192.0.2.33 3478 " + std::to_string(SOCK_STREAM),
                script.asked[0]);
      EXPECT_EQ(c.answer.empty() ? 0 : 1, script.freed);
    } else {
      EXPECT_TRUE(script.asked.empty());
    }
    channel->Stop();
    g_ice_channel_resolver = nullptr;
  }
}

// The engine's "rtc.nat64" prefix replaces the configured prefixes, even
// when the configuration turns prefixes off; without it the configuration
// holds.
TEST_F(IceChannelTest, EngineNat64PrefixReplacesTheConfiguredOnes) {
  struct Case {
    const char* name;
    bool engine_enable;
    bool config_enable;
    std::vector<std::string> expected;
  } cases[] = {
      {"engine prefix over configured off",
       true,
       false,
       {"2001:db8:122:344::c000:221"}},
      {"engine prefix over the default",
       true,
       true,
       {"2001:db8:122:344::c000:221"}},
      {"engine off keeps the default", false, true, {"64:ff9b::c000:221"}},
      {"both off", false, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const bool enable = c.engine_enable;
    SetIceConnectionEngineInfoReader([enable](const EngineContextRef&) {
      IceConnectionEngineInfo info;
      info.nat64_enable = enable;
      info.nat64_prefix = "2001:db8:122:344::";
      return info;
    });
    AccessNode node = MakeNode();
    node.publicIPs[0].udpPorts = {3478};
    Built built;
    RecordingObserver observer;
    ICEChannel* channel = MakeChannel(node, 1, 1, &built, &observer);
    EngineContextRef engine;
    channel->SetEngineContext(engine);
    ClientIceConfig settings;
    settings.enable_nat64_prefix = c.config_enable;
    settings.enable_nat64_resolve = false;
    channel->SetIceConfig(settings, false);
    ASSERT_EQ(0, channel->Start());
    channel->SetConnectParameter();
    const std::vector<Candidate>& all = channel->remote_candidates();
    ASSERT_EQ(1 + c.expected.size(), all.size());
    for (size_t i = 0; i < c.expected.size(); ++i)
      EXPECT_EQ(c.expected[i], all[i + 1].address().ipaddr().ToString());
    channel->Stop();
  }
  SetIceConnectionEngineInfoReader(nullptr);
}

TEST_F(IceChannelTest, Nat64WithoutHookOrForIpv6CandidatesResolvesNothing) {
  IceChannelResolverScript script;
  script.addresses = {"2001:db8::5"};
  g_ice_channel_resolver = &script;
  // No hook installed: nothing is asked.
  Built plain_built;
  RecordingObserver observer;
  ICEChannel* plain = MakeChannel(MakeNode(), 1, 1, &plain_built, &observer);
  ASSERT_EQ(0, plain->Start());
  plain->SetConnectParameter();
  EXPECT_EQ(4u, plain->remote_candidates().size());
  // An IPv6 node candidate gets no NAT64 companions.
  AccessNode v6 = MakeNode();
  v6.publicIPs[0].ip = "2001:db8::10";
  Built v6_built;
  ICEChannel* channel = MakeChannel(v6, 1, 1, &v6_built, &observer);
  channel->SetNat64Resolver(&IceChannelFakeResolve, &IceChannelFakeFree);
  ASSERT_EQ(0, channel->Start());
  channel->SetConnectParameter();
  EXPECT_EQ(2u, channel->remote_candidates().size());
  EXPECT_TRUE(script.asked.empty());
  g_ice_channel_resolver = nullptr;
}

TEST_F(IceChannelTest, Nat64SystemResolverOnANumericIpv4GivesNothingMore) {
  // getaddrinfo answers a dotted quad itself, with no DNS64 behind it:
  // only the prefix candidate follows.
  AccessNode node = MakeNode();
  node.publicIPs[0].udpPorts = {3478};
  Built built;
  RecordingObserver observer;
  ICEChannel* channel = MakeChannel(node, 1, 1, &built, &observer);
  channel->SetNat64Resolver(&getaddrinfo, &freeaddrinfo);
  ASSERT_EQ(0, channel->Start());
  channel->SetConnectParameter();
  ASSERT_EQ(2u, channel->remote_candidates().size());
  EXPECT_EQ("64:ff9b::c000:221",
            channel->remote_candidates()[1].address().ipaddr().ToString());
}

TEST_F(IceChannelTest, TelemetryOfSlowResolutionErrorsAndMultiLinkStatus) {
  EngineContextRef engine;
  InstallTelemetryRecorder();
  CreateLogReportComponent(engine);
  IceChannelStepClock clock;
  // Swapped on the network thread, whose message loop reads the clock.
  rtc::ClockInterface* previous = nullptr;
  OnNetwork([&] { previous = rtc::SetInjectedClock(&clock); });
  IceChannelResolverScript script;
  script.addresses = {"2001:db8::1"};
  script.clock = &clock;
  g_ice_channel_resolver = &script;
  auto events = [&](const std::string& name) {
    return RecordedEvents(engine, name);
  };

  AccessNode node = MakeNode();
  node.publicIPs[0].udpPorts = {3478, 3479};
  Built built;
  RecordingObserver observer;
  ICEChannel* channel = MakeChannel(node, 1, 1, &built, &observer);
  channel->SetEngineContext(engine);
  channel->SetNat64Resolver(&IceChannelFakeResolve, &IceChannelFakeFree);
  ASSERT_EQ(0, channel->Start());
  // 100 ms is not too slow; 101 ms is.
  script.takes_ms = 100;
  channel->SetProbeConnectParameter();
  EXPECT_TRUE(events("RtcInvokeStatusMessage").empty());
  script.takes_ms = 101;
  channel->SetProbeConnectParameter();
  std::vector<TelemetryCall> slow = events("RtcInvokeStatusMessage");
  ASSERT_EQ(2u, slow.size());  // one per node candidate
  EXPECT_EQ("Nat64HostResolve", ArgText(slow[0], 2));
  EXPECT_EQ("Nat64HostResolve take too much time", ArgText(slow[0], 0));
  EXPECT_EQ(0, ArgInt(slow[0], 1));

  OnNetwork([&] {
    built.ice->SignalStunError(401);
    built.ice->SignalSocketSendError(111);
    built.ice->SignalMultiLinkStatusChanged(1, "cellular up");
  });
  std::vector<TelemetryCall> errors = events("RtcErrorMessage");
  ASSERT_EQ(2u, errors.size());
  EXPECT_EQ(10007, ArgInt(errors[0], 1));
  EXPECT_EQ("stun error: 401", ArgText(errors[0], 0));
  EXPECT_EQ(10008, ArgInt(errors[1], 1));
  EXPECT_EQ("socket send error: 111", ArgText(errors[1], 0));
  std::vector<TelemetryCall> status = events("RtcMultiLinkStateMessage");
  ASSERT_EQ(1u, status.size());
  EXPECT_EQ(1, ArgInt(status[0], 1));
  EXPECT_EQ("cellular up", ArgText(status[0], 0));
  EXPECT_EQ(channel->GetConnectionId(), ArgText(status[0], 2));
  ASSERT_EQ(1u, observer.Of("multilink_status").size());

  channel->Stop();
  OnNetwork([&] { rtc::SetInjectedClock(previous); });
  g_ice_channel_resolver = nullptr;
  DestroyLogReportComponent(engine);
}

TEST_F(IceChannelTest, GatheredCandidatesAndAddedRemoteCandidates) {
  Built built;
  RecordingObserver observer;
  ICEChannel* channel = MakeChannel(MakeNode(), 1, 1, &built, &observer);
  ASSERT_EQ(0, channel->Start());
  Candidate host(1, "udp", rtc::SocketAddress("10.0.0.2", 5000), 100, "u", "p",
                 LOCAL_PORT_TYPE, 0, "1");
  Candidate prflx = host;
  prflx.set_type(PRFLX_PORT_TYPE);
  Candidate srflx = host;
  srflx.set_type(STUN_PORT_TYPE);
  OnNetwork([&] {
    built.ice->SignalCandidateGathered(built.ice, host);
    built.ice->SignalCandidateGathered(built.ice, prflx);
    built.ice->SignalCandidateGathered(built.ice, srflx);
  });
  std::vector<Event> gathered = observer.Of("candidate");
  ASSERT_EQ(2u, gathered.size());
  EXPECT_EQ(LOCAL_PORT_TYPE, gathered[0].text);
  EXPECT_EQ(STUN_PORT_TYPE, gathered[1].text);

  Candidate remote(1, "udp", rtc::SocketAddress("198.51.100.7", 6000), 90,
                   channel->GetConnectionId(), MakeNode().serverIcePwd,
                   LOCAL_PORT_TYPE, 0, "9");
  channel->AddRemoteCandidate(remote);
  std::vector<Candidate> held;
  OnNetwork([&] { held = built.ice->remote_candidates(); });
  ASSERT_EQ(1u, held.size());
  EXPECT_EQ(remote.address(), held[0].address());
  // After Stop the channel has no transport to hand one to: ignored.
  channel->Stop();
  channel->AddRemoteCandidate(remote);
  EXPECT_EQ(nullptr, channel->GetDtlsTransport());
}

// Two channels built by the default factory over real UDP sockets on
// 127.0.0.1, each the other's node: the node candidates, the connection id
// as the remote ufrag and the security of the node (preset SDES keys, or
// DTLS-SRTP with each side's certificate fingerprint) connect them, and a
// message crosses on the KCP conversation.
class IceChannelLoopbackTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    network_ = rtc::Thread::CreateWithSocketServer();
    network_->Start();
    network_->Invoke<void>(RTC_FROM_HERE, [this] {
      factory_ = std::make_unique<BasicPacketSocketFactory>(network_.get());
      loopback_.reset(port_test_util::NewLoopbackNetwork());
      allocator_ =
          std::make_unique<p2p_channel_test_util::LoopbackUdpAllocator>(
              network_.get(), factory_.get(), loopback_.get());
    });
    signaling_ = std::make_shared<TaskQueue>(-1, "rtc_signaling_queue");
    signaling_->Start();
    KcpSessionConfig config;
    config.loop_interval_ms = 10;
    session_ = std::make_unique<KcpSession>(config);
  }
  void TearDown() override {
    a_.reset();
    b_.reset();
    session_.reset();
    signaling_->Stop(false);
    network_->Invoke<void>(RTC_FROM_HERE, [this] {
      allocator_.reset();
      loopback_.reset();
      factory_.reset();
    });
    network_->Stop();
  }

  std::unique_ptr<rtc::Thread> network_;
  std::unique_ptr<BasicPacketSocketFactory> factory_;
  std::unique_ptr<rtc::Network> loopback_;
  std::unique_ptr<p2p_channel_test_util::LoopbackUdpAllocator> allocator_;
  std::shared_ptr<TaskQueue> signaling_;
  std::unique_ptr<KcpSession> session_;
  std::unique_ptr<ICEChannel> a_;
  std::unique_ptr<ICEChannel> b_;
};

TEST_P(IceChannelLoopbackTest, ChannelsConnectAndCarryAMessage) {
  const bool dtls = GetParam();
  const std::string ufrag_a = B64("ufrag-a");
  const std::string pwd_a = B64("password-of-a-0123456789");
  const std::string pwd_b = B64("password-of-b-9876543210");
  AccessNode node_a;
  node_a.clientIceUfrag = ufrag_a;
  node_a.clientIcePwd = pwd_a;
  node_a.serverIceUfrag = B64("ufrag-b");
  node_a.serverIcePwd = pwd_b;
  node_a.sdes = !dtls;
  node_a.srtp = dtls;
  a_ =
      std::make_unique<ICEChannel>(allocator_.get(), network_.get(), signaling_,
                                   session_.get(), node_a, 1, 1, false);
  // B answers to A's connection id and calls A by A's ufrag.
  AccessNode node_b = node_a;
  node_b.clientIceUfrag = a_->GetConnectionId();
  node_b.clientIcePwd = pwd_b;
  node_b.serverIcePwd = pwd_a;
  b_ =
      std::make_unique<ICEChannel>(allocator_.get(), network_.get(), signaling_,
                                   session_.get(), node_b, 1, 1, false);
  b_->GetNode().serverIceUfrag = ufrag_a;
  RecordingObserver oa, ob;
  a_->SetChannelObserver(&oa);
  b_->SetChannelObserver(&ob);
  ClientIceConfig settings;
  settings.enable_nat64_prefix = false;
  a_->SetIceConfig(settings, false);
  b_->SetIceConfig(settings, false);
  a_->SetIceRole(0);
  b_->SetIceRole(1);
  ASSERT_EQ(0, a_->Start());
  ASSERT_EQ(0, b_->Start());
  const int32_t port_a = oa.WaitForValue("candidate");
  const int32_t port_b = ob.WaitForValue("candidate");
  ASSERT_GT(port_a, 0);
  ASSERT_GT(port_b, 0);
  PublicIp ip;
  ip.ip = "127.0.0.1";
  ip.udpPorts = {port_b};
  a_->GetNode().publicIPs = {ip};
  ip.udpPorts = {port_a};
  b_->GetNode().publicIPs = {ip};
  if (dtls) {
    // Both start as DTLS servers; B takes the client side here, and each
    // node names the other's certificate.
    network_->Invoke<void>(RTC_FROM_HERE, [this] {
      ASSERT_TRUE(b_->GetDtlsTransport()->SetDtlsRole(rtc::SSL_CLIENT));
      auto fa = rtc::SSLFingerprint::Create(
          "sha-256",
          *a_->GetDtlsTransport()->GetLocalCertificate()->identity());
      auto fb = rtc::SSLFingerprint::Create(
          "sha-256",
          *b_->GetDtlsTransport()->GetLocalCertificate()->identity());
      a_->GetNode().certFingerprint = fb->GetRfc4572Fingerprint();
      b_->GetNode().certFingerprint = fa->GetRfc4572Fingerprint();
    });
  }
  a_->SetConnectParameter();
  b_->SetConnectParameter();
  ASSERT_TRUE(oa.WaitFor("ice", kIceChannelConnected));
  ASSERT_TRUE(ob.WaitFor("ice", kIceChannelConnected));
  if (dtls) {
    EXPECT_TRUE(oa.WaitFor("dtls", kDtlsConnected));
    EXPECT_TRUE(ob.WaitFor("dtls", kDtlsConnected));
  }
  EXPECT_EQ(dtls ? 1 : 2, a_->GetSecurityMode());

  const std::string text = "[\"ping\",{\"over\":\"udp\"}]";
  a_->SendPacket(std::vector<char>(text.begin(), text.end()), 3, nullptr);
  ASSERT_TRUE(ob.WaitForMessage());
  EXPECT_EQ(text, ob.Of("message")[0].text);

  // The manager's statistics writers over the connected transports.
  std::mutex lines_mutex;
  std::vector<std::string> lines;
  SetEngineLogSink([&](int32_t, const std::string&, const SourceLocation&,
                       const std::string&, const std::string& line) {
    std::lock_guard<std::mutex> lock(lines_mutex);
    lines.push_back(line);
  });
  EngineContextRef engine;
  InstallTelemetryRecorder();
  CreateLogReportComponent(engine);
  std::unique_ptr<ICEConnectionManager> manager;
  ASSERT_TRUE(signaling_->PostTaskAndWait(
      SourceLocation("ice_channel_test", __LINE__), [&] {
        ICEConnectionManagerDeps deps;
        manager = std::make_unique<ICEConnectionManager>(engine, signaling_,
                                                         std::move(deps));
      }));
  network_->Invoke<void>(RTC_FROM_HERE, [&] {
    manager->PrintChannelStats(a_.get());
    manager->LogChannelTransportStats(a_.get());
  });
  SetEngineLogSink(nullptr);
  bool kcp_line = false, connection_line = false, dtls_line = false;
  for (const std::string& line : lines) {
    kcp_line |= line.rfind("kcp datachannel stats, snd_una: ", 0) == 0;
    connection_line |= line.find(", rtt: ") != std::string::npos &&
                       line.find(", s_kcp: ") != std::string::npos &&
                       line.find(", r_max_packet: ") != std::string::npos;
    dtls_line |= line.rfind("Dtls state: ", 0) == 0;
  }
  EXPECT_TRUE(kcp_line);
  EXPECT_TRUE(connection_line);
  EXPECT_EQ(dtls, dtls_line);  // Only a node using DTLS prints its state.
  int reports = 0;
  for (const TelemetryCall& e : RecordedCalls(engine)) {
    if (e.operation != "WriteRtcTransportStatistics")
      continue;
    ++reports;
    const TransportEventArgs* record = ArgRecord<TransportEventArgs>(e, 0);
    ASSERT_TRUE(record && record->candidate_pairs && record->candidates);
    ASSERT_GE(record->candidate_pairs->size(), 1u);
    const int32_t listed = static_cast<int32_t>(record->candidates->size());
    ASSERT_GE(listed, 2);
    bool best = false;
    for (const CandidatePairArgs& pair : *record->candidate_pairs) {
      ASSERT_TRUE(pair.value_1336 && pair.value_1337 && pair.value_842);
      EXPECT_LT(*pair.value_1336, listed);
      EXPECT_LT(*pair.value_1337, listed);
      best |= *pair.value_842;
    }
    EXPECT_TRUE(best);
    // Each candidate is local or remote, with its own index.
    for (int32_t i = 0; i < listed; ++i) {
      const CandidateArgs& candidate = (*record->candidates)[i];
      EXPECT_NE(!candidate.value_1334, !candidate.value_1335);
      const EventSlot<int32_t>& index =
          candidate.value_1334 ? candidate.value_1334 : candidate.value_1335;
      ASSERT_TRUE(index);
      EXPECT_EQ(*index, i);
    }
  }
  EXPECT_EQ(reports, 1);
  EXPECT_EQ(GetTelemetrySessionContext(engine).ice_protocol, 1);  // udp
  ASSERT_TRUE(signaling_->PostTaskAndWait(
      SourceLocation("ice_channel_test", __LINE__), [&] { manager.reset(); }));
  DestroyLogReportComponent(engine);
  EngineContextRegistry::Destroy(engine.engine_id());
  a_->Stop();
  b_->Stop();
}

INSTANTIATE_TEST_SUITE_P(Security,
                         IceChannelLoopbackTest,
                         ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "DtlsSrtp"
                                                         : "PresetKeys");
                         });

}  // namespace ice_channel_test
}  // namespace vexo
