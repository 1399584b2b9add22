// The server node against the client's own ICE channel: connectivity
// checks, DTLS with the announced fingerprint, the KCP data channel and the
// signaling frames of join, leave and the presence pushes. Bad datagrams
// and frames are dropped with a log line while the node serves on.
#include "tools/test_service/server_node.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <json/json.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "base/engine/vexo_basic_task_queue.h"
#include "base/rtc/base64.h"
#include "base/rtc/byte_buffer.h"
#include "base/rtc/stun.h"
#include "base/rtc/thread.h"
#include "pc/dtls_srtp/dtls_transport_internal.h"
#include "room/access/access_info.h"
#include "room/access/access_json.h"
#include "room/connection/ice_channel.h"
#include "room/kcp/kcp_session.h"
#include "room/signaling/signaling_frame_codec.h"
#include "tests/e2e/e2e_support.h"
#include "tests/e2e/media_client.h"
#include "tests/pc/p2p_transport_channel_test_util.h"
#include "tests/pc/port_test_util.h"
#include "tests/tools/udp_relay/udp_impairment_relay.h"
#include "tools/test_service/service_log.h"
#include "tools/test_service/signaling_rooms.h"

namespace e2e {
namespace server_node_test {

// One client: a real ICE channel to the node and its received frames.
class ClientLeg : public vexo::IceChannelObserver {
 public:
  void OnMessage(const std::string&,
                 std::shared_ptr<std::vector<char>> data) override {
    vexo::SignalingFrameMessage frame;
    if (!data || codec_.Decode(*data, key_, &frame) != vexo::kSignalingFrameOk)
      return;
    std::lock_guard<std::mutex> lock(mutex_);
    frames_.push_back(frame);
    cond_.notify_all();
  }
  void OnDataChannelState(const std::string&, int32_t) override {}
  void OnIceConnectionChange(const std::string&, int32_t state) override {
    Set(&ice_, state);
  }
  void OnDtlsHandshakeState(const std::string&, int32_t state) override {
    Set(&dtls_, state);
  }
  void OnDtlsHandshakeError(const std::string&, const std::string&) override {}
  void OnMultiLinkConfigChanged(
      const std::string&,
      const vexo::CellularEnhancementConfig&) override {}
  void OnMultiLinkStatusChanged(const std::string&,
                                int32_t,
                                const std::string&) override {}

  bool WaitConnected() {
    std::unique_lock<std::mutex> lock(mutex_);
    return cond_.wait_for(lock, std::chrono::seconds(20), [this] {
      return (ice_ == vexo::kIceChannelConnected ||
              ice_ == vexo::kIceChannelCompleted) &&
             dtls_ == vexo::kDtlsConnected;
    });
  }
  // Sends a request (acknowledgement wanted, id `id`) on the reliable
  // conversation.
  void Request(const std::string& name, const Json::Value& body, uint64_t id) {
    vexo::SignalingFrameMessage frame;
    frame.name = name;
    frame.ack_wanted = true;
    frame.id = id;
    frame.body = vexo::access_json::WriteSorted(body);
    std::vector<char> octets;
    ASSERT_EQ(vexo::kSignalingFrameOk, codec_.Encode(frame, key_, &octets));
    SendRaw(octets);
  }
  void SendRaw(const std::vector<char>& octets) {
    channel_->SendPacket(octets, 3, nullptr);
  }
  // Waits for the acknowledgement of request `id`; its body.
  Json::Value AckOf(uint64_t id) {
    Json::Value body;
    WaitFrame([&](const vexo::SignalingFrameMessage& f) {
      return f.has_id && f.id == id &&
             vexo::access_json::ParseObject(f.body, &body);
    });
    return body;
  }
  // Waits for a push named `name`; its body (null when none came).
  Json::Value PushOf(const std::string& name) {
    Json::Value body;
    WaitFrame([&](const vexo::SignalingFrameMessage& f) {
      return !f.has_id && f.name == name &&
             vexo::access_json::ParseObject(f.body, &body);
    });
    return body;
  }

  std::unique_ptr<vexo::ICEChannel> channel_;
  std::string key_;

 private:
  template <typename Match>
  bool WaitFrame(Match match) {
    std::unique_lock<std::mutex> lock(mutex_);
    return cond_.wait_for(lock, std::chrono::seconds(20), [&] {
      for (const auto& f : frames_) {
        if (match(f))
          return true;
      }
      return false;
    });
  }
  void Set(int32_t* field, int32_t value) {
    std::lock_guard<std::mutex> lock(mutex_);
    *field = value;
    cond_.notify_all();
  }

  vexo::SignalingFrameCodec codec_;
  std::mutex mutex_;
  std::condition_variable cond_;
  int32_t ice_ = -1;
  int32_t dtls_ = -1;
  std::vector<vexo::SignalingFrameMessage> frames_;
};

class ServerNodeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    corvane_test_service::ServiceLog::SetQuiet(true);
    ASSERT_TRUE(local_.started()) << local_.error();
    network_ = rtc::Thread::CreateWithSocketServer();
    network_->Start();
    network_->Invoke<void>(RTC_FROM_HERE, [this] {
      factory_ =
          std::make_unique<vexo::BasicPacketSocketFactory>(network_.get());
      loopback_.reset(vexo::port_test_util::NewLoopbackNetwork());
      allocator_ =
          std::make_unique<vexo::p2p_channel_test_util::LoopbackUdpAllocator>(
              network_.get(), factory_.get(), loopback_.get());
    });
    signaling_ = std::make_shared<vexo::TaskQueue>(-1, "e2e_signaling_queue");
    signaling_->Start();
    vexo::KcpSessionConfig config;
    config.loop_interval_ms = 10;
    session_ = std::make_unique<vexo::KcpSession>(config);
  }
  void TearDown() override {
    if (HasFailure()) {
      for (const std::string& line : corvane_test_service::ServiceLog::Recent())
        ADD_FAILURE() << "service log: " << line;
    }
    for (auto& leg : legs_) {
      if (leg->channel_)
        leg->channel_->Stop();
      leg->channel_.reset();
    }
    session_.reset();
    signaling_->Stop(false);
    network_->Invoke<void>(RTC_FROM_HERE, [this] {
      allocator_.reset();
      loopback_.reset();
      factory_.reset();
    });
    network_->Stop();
  }

  // A client that got its node from the access endpoint and connected;
  // through 127.0.0.1:`via_port` instead of the node's port when it is set.
  ClientLeg* Connect(uint16_t via_port = 0) {
    corvane_test_service::HttpReply reply = local_.service().HandleHttp(
        "POST", "/dispatch/v1/AccessInfo?Action=GetAccessInfo", "{}");
    vexo::AccessNodeList nodes;
    EXPECT_TRUE(nodes.FromJsonText(reply.body));
    if (nodes.nodes.size() != 1)
      return nullptr;
    auto leg = std::make_unique<ClientLeg>();
    leg->key_ = nodes.nodes[0].msgKey;
    if (via_port != 0) {
      for (vexo::PublicIp& ip : nodes.nodes[0].publicIPs)
        ip.udpPorts = {via_port};
    }
    leg->channel_ = std::make_unique<vexo::ICEChannel>(
        allocator_.get(), network_.get(), signaling_, session_.get(),
        nodes.nodes[0], 1, 1, false);
    leg->channel_->SetChannelObserver(leg.get());
    vexo::ClientIceConfig settings;
    settings.enable_nat64_prefix = false;
    settings.enable_nat64_resolve = false;
    leg->channel_->SetIceConfig(settings, false);
    leg->channel_->SetIceRole(vexo::kIceChannelRoleServer);
    EXPECT_EQ(0, leg->channel_->Start());
    leg->channel_->SetConnectParameter();
    EXPECT_TRUE(leg->WaitConnected());
    legs_.push_back(std::move(leg));
    return legs_.back().get();
  }

  static Json::Value JoinBody(const std::string& user,
                              const std::string& authorization) {
    Json::Value body(Json::objectValue);
    body["roomId"] = "room-1";
    body["sessionId"] = "session-" + user;
    body["Authorization"] = authorization;
    body["params"]["appId"] = "app";
    body["params"]["userId"] = user;
    return body;
  }

  LocalService local_;
  std::unique_ptr<rtc::Thread> network_;
  std::unique_ptr<vexo::BasicPacketSocketFactory> factory_;
  std::unique_ptr<rtc::Network> loopback_;
  std::unique_ptr<vexo::p2p_channel_test_util::LoopbackUdpAllocator> allocator_;
  std::shared_ptr<vexo::TaskQueue> signaling_;
  std::unique_ptr<vexo::KcpSession> session_;
  std::vector<std::unique_ptr<ClientLeg>> legs_;
};

TEST_F(ServerNodeTest, TwoClientsJoinSeeEachOtherAndLeave) {
  ClientLeg* alice = Connect();
  ASSERT_TRUE(alice);
  ClientLeg* bob = Connect();
  ASSERT_TRUE(bob);

  alice->Request(
      "joinRoom",
      JoinBody("alice", "Basic " + rtc::Base64::Encode("app:room-1:alice")), 1);
  Json::Value joined = alice->AckOf(1);
  ASSERT_EQ(200, joined["code"].asInt()) << joined.toStyledString();
  EXPECT_EQ(0u, joined["clientsDetail"].size());

  const std::string token = corvane_test_service::SignalingRooms::TokenFor(
      "e2e-secret", "app", "room-1", "bob");
  bob->Request("joinRoom", JoinBody("bob", "Bearer " + token), 1);
  Json::Value bob_joined = bob->AckOf(1);
  ASSERT_EQ(200, bob_joined["code"].asInt());
  ASSERT_EQ(1u, bob_joined["clientsDetail"].size());
  EXPECT_EQ("alice", bob_joined["clientsDetail"][0]["clientId"].asString());
  Json::Value arrived = alice->PushOf("userConnection");
  EXPECT_EQ("bob", arrived["clientId"].asString());
  EXPECT_EQ("session-alice", arrived["sessionId"].asString());
  // Both legs carried requests through the node, so both handshakes ended
  // there (the client side reports "connected" one message earlier).
  EXPECT_EQ(2u, local_.service().node()->connected_legs());

  Json::Value leave(Json::objectValue);
  leave["roomId"] = "room-1";
  leave["sessionId"] = "session-bob";
  bob->Request("leaveRoom", leave, 2);
  EXPECT_EQ(200, bob->AckOf(2)["code"].asInt());
  Json::Value left = alice->PushOf("userDisconnection");
  EXPECT_EQ("bob", left["clientId"].asString());
  EXPECT_EQ("userLeave", left["tag"].asString());
  EXPECT_EQ((std::vector<std::string>{"alice"}),
            local_.service().node()->Members("room-1"));
}

TEST_F(ServerNodeTest, SilentLegTimesOutAndTheOthersHearConnectionLost) {
  ClientLeg* alice = Connect();
  ASSERT_TRUE(alice);
  ClientLeg* bob = Connect();
  ASSERT_TRUE(bob);
  alice->Request(
      "joinRoom",
      JoinBody("alice", "Basic " + rtc::Base64::Encode("app:room-1:alice")), 1);
  ASSERT_EQ(200, alice->AckOf(1)["code"].asInt());
  bob->Request(
      "joinRoom",
      JoinBody("bob", "Basic " + rtc::Base64::Encode("app:room-1:bob")), 1);
  ASSERT_EQ(200, bob->AckOf(1)["code"].asInt());
  // Bob goes quiet. The node's clock moves almost to the time-out, alice
  // is heard (her acknowledged request), then the clock passes bob's
  // time-out but not alice's.
  bob->channel_->Stop();
  local_.Skip(corvane_test_service::ServerNode::kLegTimeoutMs - 2000);
  alice->Request("CheckConnectivity", Json::Value(Json::objectValue), 2);
  ASSERT_TRUE(alice->AckOf(2).isObject());
  local_.Skip(3000);
  Json::Value lost = alice->PushOf("userDisconnection");
  EXPECT_EQ("bob", lost["clientId"].asString());
  EXPECT_EQ("connectionLost", lost["tag"].asString());
  EXPECT_EQ((std::vector<std::string>{"alice"}),
            local_.service().node()->Members("room-1"));
}

TEST_F(ServerNodeTest, WrongTokenGetsTheTokenError) {
  ClientLeg* alice = Connect();
  ASSERT_TRUE(alice);
  alice->Request("joinRoom", JoinBody("alice", "Bearer 00ff"), 4);
  EXPECT_EQ(corvane_test_service::kSignalingTokenError,
            alice->AckOf(4)["code"].asInt());
  EXPECT_TRUE(local_.service().node()->Members("room-1").empty());
}

TEST_F(ServerNodeTest, BadFramesAndDatagramsAreDroppedAndTheNodeServesOn) {
  ClientLeg* alice = Connect();
  ASSERT_TRUE(alice);
  // Frames that do not decode: too short, a bad payload form.
  alice->SendRaw(std::vector<char>{2});
  const std::string no_brackets = std::string("\x02\x00", 2) + "no brackets";
  alice->SendRaw(std::vector<char>(no_brackets.begin(), no_brackets.end()));
  // Datagrams from outside: garbage, a STUN request for unknown
  // credentials, a DTLS record from an unchecked address.
  int fd = socket(AF_INET, SOCK_DGRAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_in node{};
  node.sin_family = AF_INET;
  node.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  node.sin_port = htons(local_.service().endpoints().node_port);
  const std::string stun_header =
      std::string("\x00\x01\x00\x0c\x21\x12\xa4\x42", 8) + "0123456789ab" +
      std::string("\x00\x06\x00\x08", 4) + "bad:name";
  const std::vector<std::string> datagrams = {
      std::string("\x01", 1), stun_header,
      std::string("\x16\xfe\xfd", 3) + std::string(20, 'x'),
      std::string(300, '\x90')};
  for (const std::string& d : datagrams) {
    sendto(fd, d.data(), d.size(), 0, reinterpret_cast<sockaddr*>(&node),
           sizeof(node));
  }
  close(fd);
  // The node still answers this client.
  alice->Request("CheckConnectivity", Json::Value(Json::objectValue), 9);
  EXPECT_TRUE(alice->AckOf(9).isObject());
  EXPECT_TRUE(corvane_test_service::ServiceLog::Contains("does not decode"));
  EXPECT_TRUE(
      corvane_test_service::ServiceLog::Contains("without a checked leg"));
  EXPECT_EQ(1u, local_.service().node()->legs());
}

// Two clients in one room: alice publishes, bob subscribes; both media legs
// come up (check, DTLS with the answered fingerprint, SRTP) and alice's
// SRTP reaches bob re-protected with his keys, bob's feedback reaches
// alice. Packets that do not unprotect are dropped without stopping it.
TEST_F(ServerNodeTest, PublishedMediaReachesTheSubscriberAndFeedbackReturns) {
  ClientLeg* alice = Connect();
  ASSERT_TRUE(alice);
  ClientLeg* bob = Connect();
  ASSERT_TRUE(bob);
  alice->Request(
      "joinRoom",
      JoinBody("alice", "Basic " + rtc::Base64::Encode("app:room-1:alice")), 1);
  ASSERT_EQ(200, alice->AckOf(1)["code"].asInt());
  bob->Request(
      "joinRoom",
      JoinBody("bob", "Basic " + rtc::Base64::Encode("app:room-1:bob")), 1);
  ASSERT_EQ(200, bob->AckOf(1)["code"].asInt());

  MediaClient publisher;
  MediaClient subscriber;
  Json::Value publish(Json::objectValue);
  publish["roomId"] = "room-1";
  publish["sessionId"] = "session-alice";
  publish["peerConnectionId"] = "pc-a";
  publish["audio"] = true;
  publish["video"] = true;
  publish["sdpInfo"]["sdp"] = publisher.offers().Make("alice-main");
  publish["sdpInfo"]["msid"] = "alice-main";
  alice->Request("publish", publish, 2);
  const Json::Value published = alice->AckOf(2);
  ASSERT_EQ(200, published["code"].asInt()) << published.toStyledString();
  const std::vector<uint32_t> ssrcs = publisher.offers().ssrcs;
  ASSERT_FALSE(ssrcs.empty());
  EXPECT_EQ("alice-main", bob->PushOf("onAddStream")["streamId"].asString());

  Json::Value subscribe(Json::objectValue);
  subscribe["roomId"] = "room-1";
  subscribe["sessionId"] = "session-bob";
  subscribe["peerConnectionId"] = "pc-b";
  subscribe["streamId"] = "alice-main";
  subscribe["sdpInfo"]["sdp"] = subscriber.offers().Make("");
  bob->Request("subscribe", subscribe, 2);
  const Json::Value subscribed = bob->AckOf(2);
  ASSERT_EQ(200, subscribed["code"].asInt()) << subscribed.toStyledString();

  std::string error;
  ASSERT_TRUE(
      publisher.Connect(published["relayMessage"]["sdp"].asString(), &error))
      << error;
  ASSERT_TRUE(
      subscriber.Connect(subscribed["relayMessage"]["sdp"].asString(), &error))
      << error;
  // The node's side of DTLS ends when it reads the client's last flight.
  ASSERT_TRUE(WaitUntil(
      [&] { return local_.service().node()->media_legs_with_srtp() == 2; }));

  // Noise in the RTP range that does not unprotect.
  const std::string noise(60, '\x80');
  publisher.SendRaw(noise.data(), noise.size());
  ASSERT_TRUE(publisher.SendRtp(ssrcs[0], 7, "first media"));
  std::vector<char> packet;
  bool rtcp = true;
  ASSERT_TRUE(subscriber.Receive(&packet, &rtcp));
  EXPECT_FALSE(rtcp);
  uint32_t ssrc = 0;
  ASSERT_TRUE(vexo::RtpSsrcOf(packet.data(), packet.size(), &ssrc));
  EXPECT_EQ(ssrcs[0], ssrc);
  EXPECT_EQ("first media", std::string(packet.begin() + 12, packet.end()));

  ASSERT_TRUE(subscriber.SendPli(0x5EB, ssrcs[0]));
  ASSERT_TRUE(publisher.Receive(&packet, &rtcp));
  EXPECT_TRUE(rtcp);
  ASSERT_EQ(20u, packet.size());
  EXPECT_EQ(206, static_cast<uint8_t>(packet[9]));
  const corvane_test_service::MediaSessions::Counters counters =
      local_.service().node()->media_counters();
  EXPECT_EQ(2u, counters.forwarded);
  EXPECT_GE(counters.dropped, 1u);
}

// Alice's signaling and media legs both cross an impairment relay (10 %
// loss, 50 ms jitter); her join, her publish negotiation and the media
// legs still come up and her media reaches bob.
TEST_F(ServerNodeTest, JoinAndNegotiationCompleteUnderLossAndJitter) {
  vexo_test::UdpRelayConfig impaired;
  impaired.loss = 0.10;
  impaired.jitter_ms = 50;
  impaired.seed = 31;
  impaired.server_port = local_.service().endpoints().node_port;
  vexo_test::UdpImpairmentRelay signaling_relay(impaired);
  impaired.seed = 32;
  vexo_test::UdpImpairmentRelay media_relay(impaired);
  ASSERT_TRUE(signaling_relay.ok() && media_relay.ok());

  ClientLeg* alice = Connect(signaling_relay.front_port());
  ASSERT_TRUE(alice);
  ClientLeg* bob = Connect();
  ASSERT_TRUE(bob);
  alice->Request(
      "joinRoom",
      JoinBody("alice", "Basic " + rtc::Base64::Encode("app:room-1:alice")), 1);
  ASSERT_EQ(200, alice->AckOf(1)["code"].asInt());
  bob->Request(
      "joinRoom",
      JoinBody("bob", "Basic " + rtc::Base64::Encode("app:room-1:bob")), 1);
  ASSERT_EQ(200, bob->AckOf(1)["code"].asInt());
  EXPECT_EQ("bob", alice->PushOf("userConnection")["clientId"].asString());

  MediaClient publisher;
  publisher.set_node_port(media_relay.front_port());
  MediaClient subscriber;
  Json::Value publish(Json::objectValue);
  publish["roomId"] = "room-1";
  publish["sessionId"] = "session-alice";
  publish["peerConnectionId"] = "pc-a";
  publish["sdpInfo"]["sdp"] = publisher.offers().Make("alice-main");
  publish["sdpInfo"]["msid"] = "alice-main";
  alice->Request("publish", publish, 2);
  const Json::Value published = alice->AckOf(2);
  ASSERT_EQ(200, published["code"].asInt());
  Json::Value subscribe(Json::objectValue);
  subscribe["roomId"] = "room-1";
  subscribe["sessionId"] = "session-bob";
  subscribe["peerConnectionId"] = "pc-b";
  subscribe["streamId"] = "alice-main";
  subscribe["sdpInfo"]["sdp"] = subscriber.offers().Make("");
  bob->Request("subscribe", subscribe, 2);
  const Json::Value subscribed = bob->AckOf(2);
  ASSERT_EQ(200, subscribed["code"].asInt());

  std::string error;
  ASSERT_TRUE(
      publisher.Connect(published["relayMessage"]["sdp"].asString(), &error))
      << error;
  ASSERT_TRUE(
      subscriber.Connect(subscribed["relayMessage"]["sdp"].asString(), &error))
      << error;
  ASSERT_TRUE(WaitUntil(
      [&] { return local_.service().node()->media_legs_with_srtp() == 2; }));
  // Some of alice's packets are lost on the way; one of a burst arrives.
  const uint32_t ssrc = publisher.offers().ssrcs[0];
  for (uint16_t seq = 1; seq <= 20; ++seq)
    ASSERT_TRUE(publisher.SendRtp(ssrc, seq, "impaired"));
  std::vector<char> packet;
  bool rtcp = true;
  ASSERT_TRUE(subscriber.Receive(&packet, &rtcp));
  EXPECT_FALSE(rtcp);
  EXPECT_EQ("impaired", std::string(packet.begin() + 12, packet.end()));
  EXPECT_GT(signaling_relay.counts().lost + media_relay.counts().lost, 0u);
}

TEST(ServerNodeIdTest, ConnectionIdForms) {
  const std::string good = rtc::Base64::Encode(
      std::string("PREC") + "NODE1234" + std::string("\x01\x02\x03\x04", 4));
  struct Case {
    const char* name;
    std::string id;
    bool ok;
  } cases[] = {
      {"client form", good, true},
      {"not Base64", "PREC!!!!", false},
      {"too short", rtc::Base64::Encode("PRECNODE"), false},
      {"other prefix", rtc::Base64::Encode("XRECNODE12345678"), false},
      {"empty", "", false},
  };
  for (const Case& c : cases) {
    std::string node_id;
    EXPECT_EQ(c.ok, corvane_test_service::ServerNode::NodeIdOfConnectionId(
                        c.id, &node_id))
        << c.name;
    if (c.ok) {
      EXPECT_EQ("NODE1234", node_id);
    }
  }
}

// The connection id's security option decides whether the node runs DTLS
// on a leg: the ids the channels build for a DTLS-SRTP node, an SDES node
// and a node record with both off (a network probe connection).
TEST(ServerNodeIdTest, SecurityOptionOfTheConnectionId) {
  struct Case {
    const char* name;
    bool srtp;
    bool sdes;
    bool dtls;
  } cases[] = {
      {"DTLS-SRTP", true, false, true},
      {"SDES", false, true, true},
      {"neither (probe)", false, false, false},
  };
  for (const Case& c : cases) {
    vexo::AccessNode node;
    node.serverIceUfrag = "Tk9ERTEyMzQ=";  // "NODE1234"
    node.srtp = c.srtp;
    node.sdes = c.sdes;
    std::vector<uint8_t> octets =
        vexo::ice_channel::ConnectionIdOctets(node, 1, 1, false, 7);
    std::string id;
    rtc::Base64::EncodeFromArray(octets.data(), octets.size(), &id);
    EXPECT_EQ(c.dtls,
              corvane_test_service::ServerNode::ConnectionIdWantsDtls(id))
        << c.name;
  }
  EXPECT_TRUE(corvane_test_service::ServerNode::ConnectionIdWantsDtls("%%"));
  EXPECT_TRUE(corvane_test_service::ServerNode::ConnectionIdWantsDtls(""));
}

// A client that gave its leg up connects again from the same address (a
// NAT or relay keeps its mapping; here both connections run through one
// relay): the node answers the new connection with a leg of its own, and
// the old leg's member leaves the room.
TEST_F(ServerNodeTest, NewConnectionFromALegsAddressGetsALegOfItsOwn) {
  vexo_test::UdpRelayConfig config;
  config.server_port = local_.service().endpoints().node_port;
  vexo_test::UdpImpairmentRelay relay(config);
  ASSERT_TRUE(relay.ok());
  ClientLeg* first = Connect(relay.front_port());
  ASSERT_TRUE(first);
  first->Request(
      "joinRoom",
      JoinBody("alice", "Basic " + rtc::Base64::Encode("app:room-1:alice")), 1);
  ASSERT_EQ(200, first->AckOf(1)["code"].asInt());
  // The first connection goes without a word: whatever it sends while it
  // stops is lost at the relay.
  relay.SetImpairment(1.0, 0);
  const uint64_t lost_before = relay.counts().lost;
  first->channel_->Stop();
  // The relay reads on a thread of its own: its close alert is dropped
  // before the relay passes traffic again.
  WaitUntil([&] { return relay.counts().lost > lost_before; }, 2000);
  relay.SetImpairment(0, 0);
  ClientLeg* second = Connect(relay.front_port());
  ASSERT_TRUE(second);
  ASSERT_TRUE(WaitUntil([&] {
    return local_.service().node()->Members("room-1").empty();
  })) << "the old leg still holds alice";
  second->Request(
      "joinRoom",
      JoinBody("alice", "Basic " + rtc::Base64::Encode("app:room-1:alice")), 1);
  ASSERT_EQ(200, second->AckOf(1)["code"].asInt());
  EXPECT_EQ((std::vector<std::string>{"alice"}),
            local_.service().node()->Members("room-1"));
  EXPECT_EQ(1u, local_.service().node()->connected_legs());
}

// A client's checks made by hand on one UDP socket: every connection it
// names (its connection id) comes from the same address, as a client's
// successive connections do through a relay or a NAT that keeps its
// mapping. The node's datagrams are read back: binding answers by their
// transaction, DTLS ClientHellos by the random each leg's DTLS sends.
class HandClient {
 public:
  HandClient(const vexo::AccessNode& node, uint16_t node_port) : node_(node) {
    fd_ = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd_ >= 0)
      bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof(local));
    timeval wait{0, 100000};
    setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof(wait));
    to_.sin_family = AF_INET;
    to_.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to_.sin_port = htons(node_port);
  }
  ~HandClient() {
    if (fd_ >= 0)
      close(fd_);
  }
  bool ok() const { return fd_ >= 0; }

  // The connection id a client's channel to this node makes: "PREC", the
  // node's 8 octets, 4 octets of its own, the options of a KCP channel with
  // DTLS.
  std::string ConnectionId(uint32_t own) const {
    std::string node_octets;
    rtc::Base64::Decode(node_.serverIceUfrag, rtc::Base64::DO_STRICT,
                        &node_octets, nullptr);
    node_octets.resize(8, '\0');
    std::string octets = "PREC" + node_octets;
    for (int i = 0; i < 4; ++i)
      octets.push_back(static_cast<char>((own >> (8 * i)) & 0xff));
    octets += std::string("\x00\x01\x04\x01", 4);
    return rtc::Base64::Encode(octets);
  }

  // Sends a check of connection `connection_id`; its transaction id.
  std::string Check(const std::string& connection_id) {
    vexo::StunMessage request;
    request.SetType(vexo::STUN_BINDING_REQUEST);
    std::string transaction(12, '\0');
    for (char& c : transaction)
      c = static_cast<char>('a' + (next_++ % 26));
    request.SetTransactionID(transaction);
    request.AddAttribute(std::make_unique<vexo::StunOctetStringAttribute>(
        vexo::STUN_ATTR_USERNAME, connection_id + ":" + node_.clientIceUfrag));
    request.AddAttribute(std::make_unique<vexo::StunUInt64Attribute>(
        vexo::STUN_ATTR_ICE_CONTROLLING, 7));
    request.AddAttribute(std::make_unique<vexo::StunUInt32Attribute>(
        vexo::STUN_ATTR_PRIORITY, 2130706431));
    request.AddMessageIntegrity(node_.serverIcePwd);
    request.AddFingerprint();
    rtc::BufferWriter writer;
    request.Write(&writer);
    sendto(fd_, writer.Data(), writer.Length(), 0,
           reinterpret_cast<const sockaddr*>(&to_), sizeof(to_));
    return transaction;
  }

  // Reads until the answer to `transaction` came (false after 5 s).
  bool WaitAnswer(const std::string& transaction) {
    return WaitFor([&] { return answered_.count(transaction) != 0; });
  }
  // Reads until `count` ClientHellos came in all (false after 5 s).
  bool WaitHelloCount(size_t count) {
    return WaitFor([&] { return hellos_.size() >= count; });
  }
  // Reads until `count` ClientHellos with `random` came (false after 5 s).
  bool WaitHellos(const std::string& random, size_t count) {
    return WaitFor([&] { return HellosOf(random) >= count; });
  }
  bool Answered(const std::string& transaction) const {
    return answered_.count(transaction) != 0;
  }
  // The randoms of the ClientHellos received so far, in order.
  const std::vector<std::string>& hellos() const { return hellos_; }
  size_t HellosOf(const std::string& random) const {
    size_t n = 0;
    for (const std::string& h : hellos_)
      n += h == random ? 1 : 0;
    return n;
  }

 private:
  template <typename Done>
  bool WaitFor(Done done) {
    const auto until =
        std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!done()) {
      if (std::chrono::steady_clock::now() > until)
        return false;
      ReadOne();
    }
    return true;
  }
  void ReadOne() {
    char buf[2048];
    const ssize_t n = recv(fd_, buf, sizeof(buf), 0);
    if (n <= 0)
      return;
    const uint8_t first = static_cast<uint8_t>(buf[0]);
    if (first <= 3) {
      vexo::StunMessage message;
      rtc::BufferReader reader(buf, static_cast<size_t>(n));
      if (message.Read(&reader) &&
          message.type() == vexo::STUN_BINDING_RESPONSE)
        answered_.insert(message.transaction_id());
      return;
    }
    // A DTLS handshake record (22) holding a ClientHello (1): its random
    // follows the 13-octet record header, the 12-octet handshake header
    // and the 2-octet version.
    if (first == 22 && n >= 59 && static_cast<uint8_t>(buf[13]) == 1)
      hellos_.emplace_back(buf + 27, 32);
  }

  vexo::AccessNode node_;
  int fd_ = -1;
  sockaddr_in to_{};
  uint32_t next_ = 0;
  std::set<std::string> answered_;
  std::vector<std::string> hellos_;
};

// A client connects again from the address of its first connection before
// that leg ended: the new connection's checks get a leg of their own, the
// old leg goes quiet (its DTLS sends nothing more to the address the new
// connection now holds) but stays, and a check of the old connection is a
// keepalive of its leg, no new one. When both legs have timed out, checks
// of either connection go unanswered: a client never takes a connection up
// again, and an answer would let a stopped connection's transport take the
// address from the client's live one.
TEST_F(ServerNodeTest, ConnectionsFromOneAddressAreToldApartByTheirIds) {
  corvane_test_service::HttpReply reply = local_.service().HandleHttp(
      "POST", "/dispatch/v1/AccessInfo?Action=GetAccessInfo", "{}");
  vexo::AccessNodeList nodes;
  ASSERT_TRUE(nodes.FromJsonText(reply.body));
  ASSERT_EQ(1u, nodes.nodes.size());
  corvane_test_service::ServerNode* node = local_.service().node();
  HandClient client(nodes.nodes[0], local_.service().endpoints().node_port);
  ASSERT_TRUE(client.ok());
  const std::string first = client.ConnectionId(1);
  const std::string second = client.ConnectionId(2);

  ASSERT_TRUE(client.WaitAnswer(client.Check(first)));
  // The first leg's DTLS starts at once: its ClientHello.
  ASSERT_TRUE(client.WaitHelloCount(1));
  const std::string first_random = client.hellos()[0];
  EXPECT_EQ(1u, node->legs());

  ASSERT_TRUE(client.WaitAnswer(client.Check(second)));
  EXPECT_EQ(2u, node->legs());
  const size_t before_second = client.hellos().size();
  ASSERT_TRUE(client.WaitHelloCount(before_second + 1));
  const std::string second_random = client.hellos().back();
  ASSERT_NE(first_random, second_random);
  // The second leg's DTLS sends its ClientHello again (OpenSSL's own
  // timer); the first leg, started earlier, would have sent its repeat
  // before that had it not gone quiet.
  ASSERT_TRUE(client.WaitHellos(second_random, 2));
  EXPECT_EQ(1u, client.HellosOf(first_random));

  // A keepalive of the first connection keeps its leg, and no leg more.
  ASSERT_TRUE(client.WaitAnswer(client.Check(first)));
  EXPECT_EQ(2u, node->legs());

  // Both legs time out on the node's clock.
  local_.Skip(corvane_test_service::ServerNode::kLegTimeoutMs + 1000);
  ASSERT_TRUE(WaitUntil([&] { return node->legs() == 0; }));
  const std::string old_first = client.Check(first);
  const std::string old_second = client.Check(second);
  // The node works in order: the answer to a third connection comes after
  // any answer to the two before it.
  ASSERT_TRUE(client.WaitAnswer(client.Check(client.ConnectionId(3))));
  EXPECT_FALSE(client.Answered(old_first));
  EXPECT_FALSE(client.Answered(old_second));
  EXPECT_EQ(1u, node->legs());
  EXPECT_TRUE(corvane_test_service::ServiceLog::Contains(
      "check of a connection whose leg ended dropped"));
}

// Through one relay, as the engine's connections after an outage: the
// first connection joined, went without a word and its successor joined
// again; then checks under the first connection's id arrive from the same
// address (a stopped connection's transport that still runs). They are
// dropped unanswered and the successor's leg serves on.
TEST_F(ServerNodeTest, ChecksOfAStoppedConnectionLeaveItsSuccessorAlone) {
  vexo_test::UdpRelayConfig config;
  config.server_port = local_.service().endpoints().node_port;
  vexo_test::UdpImpairmentRelay relay(config);
  ASSERT_TRUE(relay.ok());
  ClientLeg* first = Connect(relay.front_port());
  ASSERT_TRUE(first);
  first->Request(
      "joinRoom",
      JoinBody("alice", "Basic " + rtc::Base64::Encode("app:room-1:alice")), 1);
  ASSERT_EQ(200, first->AckOf(1)["code"].asInt());
  const std::string first_id = first->channel_->GetConnectionId();
  HandClient stale(first->channel_->GetNode(), relay.front_port());
  ASSERT_TRUE(stale.ok());
  relay.SetImpairment(1.0, 0);
  const uint64_t lost_before = relay.counts().lost;
  first->channel_->Stop();
  WaitUntil([&] { return relay.counts().lost > lost_before; }, 2000);
  relay.SetImpairment(0, 0);
  ClientLeg* second = Connect(relay.front_port());
  ASSERT_TRUE(second);
  second->Request(
      "joinRoom",
      JoinBody("alice", "Basic " + rtc::Base64::Encode("app:room-1:alice")), 1);
  ASSERT_EQ(200, second->AckOf(1)["code"].asInt());
  ASSERT_TRUE(WaitUntil(
      [&] { return local_.service().node()->connected_legs() == 1; }));

  // The service's log is the process's: its dropped checks are counted
  // from here on.
  auto dropped = [] {
    size_t n = 0;
    for (const std::string& line : corvane_test_service::ServiceLog::Recent())
      n += line.find("check of a connection whose leg ended dropped") !=
                   std::string::npos
               ? 1
               : 0;
    return n;
  };
  const size_t dropped_before = dropped();
  for (int i = 0; i < 3; ++i)
    stale.Check(first_id);
  ASSERT_TRUE(WaitUntil([&] { return dropped() >= dropped_before + 3; }));
  second->Request("CheckConnectivity", Json::Value(Json::objectValue), 2);
  EXPECT_TRUE(second->AckOf(2).isObject());
  EXPECT_EQ(1u, local_.service().node()->legs());
  EXPECT_EQ((std::vector<std::string>{"alice"}),
            local_.service().node()->Members("room-1"));
}

}  // namespace server_node_test
}  // namespace e2e
