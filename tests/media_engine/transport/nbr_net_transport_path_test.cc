// The send and receive paths end to end over two SRTP transports: encoded
// frames are packetized, protected by the FEC generator, sent by one
// transport node through an SRTP transport, carried by a lossy link (in
// process, or real UDP through the impairment relay) to a second SRTP
// transport, demultiplexed to the other transport node and rebuilt by the
// packet recovery node.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/media/nbr_task_queue.h"
#include "gtest/gtest.h"
#include "media_engine/congestion_control/net_sendside_congestioncontroller.h"
#include "media_engine/context/nbr_audio_subpipeline.h"
#include "media_engine/context/nbr_global_context.h"
#include "media_engine/context/nbr_network_context.h"
#include "media_engine/context/nbr_video_send_subpipeline.h"
#include "media_engine/framework/nbr_message_manager.h"
#include "media_engine/framework/nbr_pipeline.h"
#include "media_engine/framework/nbr_pipeline_common.h"
#include "media_engine/net/fec/nbr_net_fec_generator_node.h"
#include "media_engine/net/fec/nbr_net_packet_recovery_node.h"
#include "media_engine/rtp_rtcp/nbr_net_rtcp_recv_node.h"
#include "media_engine/rtp_rtcp/nbr_net_rtcp_send_node.h"
#include "media_engine/transport/nbr_net_packet_packetiazer_node.h"
#include "media_engine/transport/nbr_net_transport_node.h"
#include "media_engine/video/nbr_video_stream_memory.h"
#include "pc/dtls_srtp/srtp_transport.h"
#include "tests/tools/udp_relay/udp_impairment_relay.h"

namespace nbr {
namespace nbr_net_transport_test_support {

// Keeps every buffer a node pushes to it.
class PathCollector : public NBRNode {
 public:
  int32_t on_push(NBRInputPort*, std::unique_ptr<NBRBuffer>& buffer) override {
    if (buffer)
      buffers.push_back(std::move(buffer));
    return 0;
  }
  int32_t on_push_batch(NBRInputPort*, NBRBufferBatch& batch) override {
    for (auto& buffer : batch) {
      if (buffer)
        buffers.push_back(std::move(buffer));
    }
    batch.clear();
    return 0;
  }
  std::vector<std::unique_ptr<NBRBuffer>> TakeAll() {
    return std::move(buffers);
  }
  std::vector<std::unique_ptr<NBRBuffer>> buffers;
};

NBRPortParams PortRole(int32_t role, uint32_t pipeline_id = 0) {
  NBRPortParams params = NBRPipelineIdParams(pipeline_id);
  params[kPortKeyTransportRole] = NbrMessageValue::FromInt32(role);
  return params;
}

}  // namespace nbr_net_transport_test_support
}  // namespace nbr

namespace nbr {
namespace nbr_net_transport_path_test {
using nbr_net_transport_test_support::PathCollector;
using nbr_net_transport_test_support::PortRole;

constexpr int32_t kNpSendPipeline = 61;
constexpr int32_t kNpReceivePipeline = 62;
constexpr uint32_t kNpMediaSsrc = 0x5110;
constexpr uint32_t kNpFecSsrc = 0x5111;
constexpr uint8_t kNpMediaPt = 96;
constexpr uint8_t kNpRedPt = 120;
constexpr uint8_t kNpFecPt = 121;
// AES_CM_128_HMAC_SHA1_80 with its 30 key octets.
constexpr int kNpSrtpSuite = 1;
constexpr int kNpSrtpKeyLength = 30;

// One direction of a link: every datagram reaches the peer synchronously
// unless its index is in the drop list.
class NpLossyLink : public vexo::PacketTransport {
 public:
  const std::string& transport_name() const override { return name_; }
  bool writable() const override { return true; }
  std::optional<vexo::NetworkRoute> network_route() const override {
    return std::nullopt;
  }
  int SendPacket(const char* data,
                 size_t len,
                 const rtc::PacketOptions&,
                 int) override {
    const size_t index = sent++;
    if (drop.count(index) == 0 && peer)
      peer->SignalReadPacket(peer, data, len, 0, 0);
    return static_cast<int>(len);
  }

  NpLossyLink* peer = nullptr;
  std::set<size_t> drop;
  size_t sent = 0;

 private:
  std::string name_ = "lossy";
};

std::unique_ptr<NBRBuffer> NpFrame(size_t size, uint32_t timestamp) {
  auto memory = std::make_unique<StreamMemory>(size);
  std::vector<uint8_t> octets(size);
  for (size_t i = 0; i < size; ++i)
    octets[i] = static_cast<uint8_t>(i * 31 + timestamp);
  memory->append(octets.data(), octets.size());
  auto frame = NBRBuffer::Create(kEncodedVideo);
  frame->encoded_video_info()->codec_type = 2;  // generic packetization
  frame->encoded_video_info()->picture_type = 2;
  frame->encoded_video_info()->rtp_timestamp = timestamp;
  frame->append_memory(std::move(memory));
  return frame;
}

class TransportPathTest : public ::testing::Test {
 protected:
  TransportPathTest() : context_(0) {
    registry_.set("transport", std::make_unique<NBRNetTransportNodeFactory>());
    registry_.set("packet_packetizer",
                  std::make_unique<NBRNetPacketizerNodeFactory>());
    registry_.set("net_fec_generator",
                  std::make_unique<NBRNetFecGeneratorNodeFactory>());
    registry_.set("packet_recovery",
                  std::make_unique<NBRNetPacketRecoveryNodeFactory>());
    context_.add_network_pipeline(kNpSendPipeline, true, 1);
    context_.add_video_send_pipeline(kNpSendPipeline, 1, 1);
    context_.add_network_pipeline(kNpReceivePipeline, false, 1);
    context_.add_video_recv_pipeline(kNpReceivePipeline, true);
    const std::vector<std::pair<int32_t, int32_t>> extensions = {
        {static_cast<int32_t>(kRtpExtensionAbsoluteSendTime), 3},
        {static_cast<int32_t>(kRtpExtensionTransportSequenceNumber), 5}};
    // What the parameter adaptors fill for a Reed-Solomon protected stream:
    // the FEC SSRC is the media SSRC's FEC-FR partner on both sides.
    NBRNetworkContext* send = context_.find_network_context(kNpSendPipeline);
    send->media_kind = 2;
    send->is_sender = true;
    send->no_demux_sink = true;
    send->ssrc_list = {kNpMediaSsrc};
    send->fec_ssrcs = {kNpFecSsrc};
    send->payload_type_list = {kNpMediaPt, kNpRedPt, kNpFecPt};
    send->red_payload_type = kNpRedPt;
    send->kvfec_payload_type = kNpFecPt;
    send->no_separate_fec_stream = 0;
    send->extension_map = extensions;
    NBRNetworkContext* receive =
        context_.find_network_context(kNpReceivePipeline);
    receive->media_kind = 2;
    receive->ssrc = kNpMediaSsrc;
    receive->ssrc_list = {kNpMediaSsrc};
    receive->fec_ssrcs = {kNpFecSsrc};
    receive->payload_type_list = {kNpMediaPt, kNpRedPt, kNpFecPt};
    receive->red_payload_type = kNpRedPt;
    receive->kvfec_payload_type = kNpFecPt;
    receive->no_separate_fec_stream = 0;
    receive->extension_map = extensions;
    NBRGlobalConfig& config = context_.config();
    config.video_fec_max_times = 3;
    config.video_matrix_max_num = 8;
    config.default_video_fec_num = 0;
    config.default_key_fec_num = 1;
    // One FEC packet per two media packets of a delta frame.
    NBRFecParameters params;
    params.fec_rate = 128;
    params.fourth = 1;
    context_.find_video_send_subpipeline_context(kNpSendPipeline)
        ->fec_parameters_2.Set(params);

    send_link_.peer = &receive_link_;
    receive_link_.peer = &send_link_;
    sender_.SetRtpPacketTransport(&send_link_);
    receiver_.SetRtpPacketTransport(&receive_link_);
    std::vector<uint8_t> key_a(kNpSrtpKeyLength), key_b(kNpSrtpKeyLength);
    for (int i = 0; i < kNpSrtpKeyLength; ++i) {
      key_a[i] = static_cast<uint8_t>(3 + 7 * i);
      key_b[i] = static_cast<uint8_t>(5 + 11 * i);
    }
    EXPECT_TRUE(sender_.SetRtpParams(kNpSrtpSuite, key_a.data(),
                                     kNpSrtpKeyLength, {}, kNpSrtpSuite,
                                     key_b.data(), kNpSrtpKeyLength, {}));
    EXPECT_TRUE(receiver_.SetRtpParams(kNpSrtpSuite, key_b.data(),
                                       kNpSrtpKeyLength, {}, kNpSrtpSuite,
                                       key_a.data(), kNpSrtpKeyLength, {}));

    send_pipeline_ = MakePipeline(kNpSendPipeline);
    receive_pipeline_ = MakePipeline(kNpReceivePipeline);
    net_pipeline_ = MakePipeline(0);
  }

  ~TransportPathTest() override {
    // The transport nodes go before the SRTP transports they are linked to.
    pipelines_.clear();
  }

  NBRPipeline* MakePipeline(int32_t id) {
    auto description = std::make_unique<NBRPipelineDescription>();
    description->pipeline_id = id;
    description->pipeline_type = 0;
    pipelines_.push_back(std::make_unique<NBRPipeline>(
        &registry_, &context_, "np", &manager_, description.get()));
    descriptions_.push_back(std::move(description));
    return pipelines_.back().get();
  }

  void Play(NBRNode* node) {
    node->set_ports_active(true);
    ASSERT_EQ(node->set_state(kReady), 0);
    ASSERT_EQ(node->set_state(kPlaying), 0);
  }

  // A transport node with its fixed ports, ready to play.
  NBRNetTransportNode* MakeTransportNode(const std::string& name) {
    NBRNetTransportNodeSettings settings;
    auto* node = static_cast<NBRNetTransportNode*>(
        net_pipeline_->create_node(name, "transport", &settings));
    EXPECT_TRUE(NBRNode::connect(&unused_, {}, node,
                                 PortRole(kTransportFromRtcpSend), kLinkPush));
    EXPECT_TRUE(NBRNode::connect(&unused_, {}, node,
                                 PortRole(kTransportFromSendSideController),
                                 kLinkPush));
    EXPECT_TRUE(NBRNode::connect(node, PortRole(kTransportToRtcpReceive),
                                 &rtcp_, {}, kLinkPush));
    node->set_send_over_callback([](uint16_t, const NBRSentPacketInfo&) {});
    return node;
  }

  void Build() {
    NBRPacketPacketizerSettings packetizer_settings;
    packetizer_settings.stream_index = 0;
    packetizer_ = send_pipeline_->create_node("NPP", "packet_packetizer",
                                              &packetizer_settings);
    NBRNetFecGeneratorSettings generator_settings;
    generator_ = send_pipeline_->create_node("NFG", "net_fec_generator",
                                             &generator_settings);
    send_node_ = MakeTransportNode("NTraSend");
    receive_node_ = MakeTransportNode("NTraRecv");
    NBRPacketRecoverySettings recovery_settings;
    recovery_ = receive_pipeline_->create_node("PkRc", "packet_recovery",
                                               &recovery_settings);
    ASSERT_TRUE(NBRNode::connect(packetizer_, {}, &packetized_, {}, 0));
    ASSERT_TRUE(NBRNode::connect(generator_, {}, &protected_, {}, 0));
    ASSERT_TRUE(NBRNode::connect(
        receive_node_,
        PortRole(kTransportToRemoteController, kNpReceivePipeline), recovery_,
        {}, kLinkPush));
    ASSERT_TRUE(NBRNode::connect(recovery_, {}, &received_, {}, 0));
    for (NBRNode* sink :
         {static_cast<NBRNode*>(&packetized_),
          static_cast<NBRNode*>(&protected_), static_cast<NBRNode*>(&received_),
          static_cast<NBRNode*>(&rtcp_)})
      sink->set_ports_active(true);
    for (NBRNode* node :
         {packetizer_, generator_, static_cast<NBRNode*>(send_node_),
          static_cast<NBRNode*>(receive_node_), recovery_}) {
      Play(node);
    }
    ASSERT_TRUE(send_node_->link_rtp_transport(&sender_, kNpSendPipeline));
    ASSERT_TRUE(
        receive_node_->link_rtp_transport(&receiver_, kNpReceivePipeline));
  }

  // Packetizes and protects one frame, sends every packet through the
  // transport node and returns the packetizer's packets by sequence number.
  std::map<uint16_t, std::vector<uint8_t>> SendFrame(size_t size,
                                                     uint32_t timestamp) {
    std::unique_ptr<NBRBuffer> frame = NpFrame(size, timestamp);
    EXPECT_EQ(packetizer_->on_push(nullptr, frame), 0);
    std::map<uint16_t, std::vector<uint8_t>> sent;
    NBRBufferBatch batch;
    for (auto& buffer : packetized_.TakeAll()) {
      NBRNetRtpPacket packet(std::move(buffer));
      sent[packet.SequenceNumber()] = packet.Serialize();
      batch.push_back(packet.Release());
    }
    EXPECT_EQ(generator_->on_push_batch(nullptr, batch), 0);
    for (auto& buffer : protected_.TakeAll()) {
      if (buffer->packet_info()->packet_type == 1)
        ++fec_sent_;
      EXPECT_EQ(send_node_->on_push(nullptr, buffer), 0);
    }
    return sent;
  }

  NBRNodeFactoryRegistry registry_;
  NBRMessageManager manager_;
  NBRGlobalContext context_;
  NpLossyLink send_link_, receive_link_;
  vexo::SrtpTransport sender_{true};
  vexo::SrtpTransport receiver_{true};
  PathCollector unused_, rtcp_, packetized_, protected_, received_;
  std::vector<std::unique_ptr<NBRPipelineDescription>> descriptions_;
  std::vector<std::unique_ptr<NBRPipeline>> pipelines_;
  NBRPipeline* send_pipeline_ = nullptr;
  NBRPipeline* receive_pipeline_ = nullptr;
  NBRPipeline* net_pipeline_ = nullptr;
  NBRNode* packetizer_ = nullptr;
  NBRNode* generator_ = nullptr;
  NBRNetTransportNode* send_node_ = nullptr;
  NBRNetTransportNode* receive_node_ = nullptr;
  NBRNode* recovery_ = nullptr;
  size_t fec_sent_ = 0;
};

// Media packets lost on the link come out of the recovery node rebuilt,
// octet-equal to what the packetizer made; every FEC packet passed SRTP on
// its own SSRC.
TEST_F(TransportPathTest, LostMediaIsRebuiltAfterSrtp) {
  Build();
  // Frame one: four packets and two FEC packets; the second and fourth
  // media datagrams are lost.
  send_link_.drop = {1, 3};
  std::map<uint16_t, std::vector<uint8_t>> sent = SendFrame(4200, 3000);
  ASSERT_EQ(sent.size(), 4u);
  EXPECT_EQ(fec_sent_, 2u);
  EXPECT_EQ(send_link_.sent, 6u);  // SRTP protected every packet
  std::map<uint16_t, std::vector<uint8_t>> got;
  std::map<uint16_t, uint32_t> classes;
  for (auto& buffer : received_.TakeAll()) {
    NBRNetRtpPacket packet(std::move(buffer));
    classes[packet.SequenceNumber()] = packet.info()->packet_type;
    got[packet.SequenceNumber()] = packet.Serialize();
  }
  ASSERT_EQ(got.size(), sent.size());
  size_t rebuilt = 0;
  for (const auto& entry : sent) {
    SCOPED_TRACE(entry.first);
    EXPECT_EQ(got[entry.first], entry.second);
    rebuilt += classes[entry.first] == 5 ? 1 : 0;
  }
  EXPECT_EQ(rebuilt, 2u);

  // The next frame continues on both SSRCs without loss.
  send_link_.drop.clear();
  fec_sent_ = 0;
  const size_t before = send_link_.sent;
  sent = SendFrame(2000, 6000);
  EXPECT_EQ(send_link_.sent - before, sent.size() + fec_sent_);
  got.clear();
  for (auto& buffer : received_.TakeAll()) {
    NBRNetRtpPacket packet(std::move(buffer));
    got[packet.SequenceNumber()] = packet.Serialize();
  }
  EXPECT_EQ(got, sent);
}

}  // namespace nbr_net_transport_path_test
}  // namespace nbr

// The same path over real UDP on 127.0.0.1 through the impairment relay
// at 10 % loss each way: encoded frames are packetized, protected by the FEC
// generator and sent by one transport node through an SRTP transport; the
// other SRTP transport hands them to the second transport node and the packet
// recovery node. The RTCP send and receive nodes of both ends exchange sender
// and receiver reports and NACKs over the same SRTP transports; NACKed
// packets come back as RTX copies, which the recovery node restores.
//
// Everything runs on the test thread: the UDP links are polled, and the RTCP
// nodes' task queues run their due tasks on the steady clock between polls.
// The loop ends on what arrived; its bound only keeps a broken build from
// hanging.
namespace nbr {
namespace nbr_net_transport_relay_test {
using nbr_net_transport_test_support::PathCollector;
using nbr_net_transport_test_support::PortRole;

constexpr int32_t kTrSendPipeline = 71;
constexpr int32_t kTrReceivePipeline = 72;
constexpr uint32_t kTrMediaSsrc = 0x7110;
constexpr uint32_t kTrFecSsrc = 0x7111;
constexpr uint32_t kTrRtxSsrc = 0x7112;
constexpr uint32_t kTrReceiverRtcpSsrc = 0x7220;
constexpr uint8_t kTrMediaPt = 96;
constexpr uint8_t kTrRtxPt = 97;
constexpr uint8_t kTrRedPt = 120;
constexpr uint8_t kTrFecPt = 121;
constexpr int kTrSrtpSuite = 1;  // AES_CM_128_HMAC_SHA1_80
constexpr int kTrSrtpKeyLength = 30;
constexpr uint32_t kTrRelayDelayMs = 20;
constexpr int kTrFrames = 40;

int64_t TrNowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// One end of the UDP path: a socket on 127.0.0.1 sending to one address.
// Received datagrams are handed to the SRTP transport when polled; the RTP
// header (clear under SRTP) of each is noted.
class TrUdpLink : public vexo::PacketTransport {
 public:
  TrUdpLink() {
    fd_ = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd_ >= 0 &&
        bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0) {
      socklen_t len = sizeof(addr);
      getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
      port_ = ntohs(addr.sin_port);
    }
  }
  ~TrUdpLink() override {
    if (fd_ >= 0)
      close(fd_);
  }
  void SendTo(uint16_t port) {
    peer_.sin_family = AF_INET;
    peer_.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    peer_.sin_port = htons(port);
  }
  uint16_t port() const { return port_; }
  const std::string& transport_name() const override { return name_; }
  bool writable() const override { return true; }
  std::optional<vexo::NetworkRoute> network_route() const override {
    return std::nullopt;
  }
  int SendPacket(const char* data,
                 size_t len,
                 const rtc::PacketOptions&,
                 int) override {
    return static_cast<int>(sendto(
        fd_, data, len, 0, reinterpret_cast<sockaddr*>(&peer_), sizeof(peer_)));
  }
  // Hands every waiting datagram on; returns how many.
  int Poll() {
    int count = 0;
    char data[2048];
    for (;;) {
      const ssize_t n = recv(fd_, data, sizeof(data), MSG_DONTWAIT);
      if (n <= 0)
        break;
      ++count;
      const auto* octets = reinterpret_cast<const uint8_t*>(data);
      // RTP: RTCP packet types (192-223) sit where RTP has marker and
      // payload type.
      if (n >= 12 && (octets[1] < 192 || octets[1] > 223)) {
        const uint32_t ssrc = static_cast<uint32_t>(octets[8]) << 24 |
                              static_cast<uint32_t>(octets[9]) << 16 |
                              static_cast<uint32_t>(octets[10]) << 8 |
                              octets[11];
        const uint16_t seq = static_cast<uint16_t>(octets[2] << 8 | octets[3]);
        arrived_rtp.insert({ssrc, seq});
      }
      SignalReadPacket(this, data, static_cast<size_t>(n), TrNowMs() * 1000, 0);
    }
    return count;
  }

  std::set<std::pair<uint32_t, uint16_t>> arrived_rtp;

 private:
  int fd_ = -1;
  uint16_t port_ = 0;
  sockaddr_in peer_{};
  std::string name_ = "udp";
};

// A task queue whose tasks run when the test polls it, at their due time on
// the steady clock.
class TrPolledQueue : public NBRTaskQueue {
 public:
  bool post_task(std::unique_ptr<NBRQueuedTask> task) override {
    return post_delayed_task(std::move(task), 0);
  }
  bool post_delayed_task(std::unique_ptr<NBRQueuedTask> task,
                         uint32_t delay_ms) override {
    std::lock_guard<std::mutex> lock(mutex_);
    tasks_.push_back({TrNowMs() + delay_ms, seq_++, std::move(task)});
    return true;
  }
  bool set_priority(int) override { return true; }
  bool is_current() override { return true; }
  void RunDue() {
    for (int ran = 0; ran < 1000; ++ran) {
      std::unique_ptr<NBRQueuedTask> task;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        const int64_t now = TrNowMs();
        auto best = tasks_.end();
        for (auto it = tasks_.begin(); it != tasks_.end(); ++it) {
          if (it->due_ms <= now &&
              (best == tasks_.end() || it->due_ms < best->due_ms ||
               (it->due_ms == best->due_ms && it->seq < best->seq))) {
            best = it;
          }
        }
        if (best == tasks_.end())
          return;
        task = std::move(best->task);
        tasks_.erase(best);
      }
      if (!task->Run())
        task.release();
    }
  }
  void Clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    tasks_.clear();
  }

 private:
  struct Entry {
    int64_t due_ms;
    uint64_t seq;
    std::unique_ptr<NBRQueuedTask> task;
  };
  std::mutex mutex_;
  std::deque<Entry> tasks_;
  uint64_t seq_ = 0;
};

std::unique_ptr<NBRBuffer> TrFrame(size_t size, uint32_t timestamp) {
  auto memory = std::make_unique<StreamMemory>(size);
  std::vector<uint8_t> octets(size);
  for (size_t i = 0; i < size; ++i)
    octets[i] = static_cast<uint8_t>(i * 13 + timestamp / 90);
  memory->append(octets.data(), octets.size());
  auto frame = NBRBuffer::Create(kEncodedVideo);
  frame->encoded_video_info()->codec_type = 2;  // generic packetization
  frame->encoded_video_info()->picture_type = 2;
  frame->encoded_video_info()->rtp_timestamp = timestamp;
  // The encode time, which the sender reports' counts wait for.
  frame->set_side_data(venc, static_cast<uint64_t>(TrNowMs()) * 1000000);
  frame->append_memory(std::move(memory));
  return frame;
}

struct TrSentGroup {
  std::vector<uint16_t> media;  // sequence numbers on the media SSRC
  std::vector<uint16_t> fec;    // sequence numbers on the FEC SSRC
};

class TransportRelayTest : public ::testing::Test {
 protected:
  TransportRelayTest() : context_(0) {
    registry_.set("transport", std::make_unique<NBRNetTransportNodeFactory>());
    registry_.set("packet_packetizer",
                  std::make_unique<NBRNetPacketizerNodeFactory>());
    registry_.set("net_fec_generator",
                  std::make_unique<NBRNetFecGeneratorNodeFactory>());
    registry_.set("packet_recovery",
                  std::make_unique<NBRNetPacketRecoveryNodeFactory>());
    registry_.set("rtcp_send", std::make_unique<NBRNetRtcpSendNodeFactory>());
    registry_.set("rtcp_recv", std::make_unique<NBRNetRtcpRecvNodeFactory>());
    context_.add_network_pipeline(kTrSendPipeline, true, 1);
    context_.add_video_send_pipeline(kTrSendPipeline, 1, 1);
    context_.add_network_pipeline(kTrReceivePipeline, false, 1);
    context_.add_video_recv_pipeline(kTrReceivePipeline, true);
    const std::vector<std::pair<int32_t, int32_t>> extensions = {
        {static_cast<int32_t>(kRtpExtensionAbsoluteSendTime), 3},
        {static_cast<int32_t>(kRtpExtensionTransportSequenceNumber), 5}};
    NBRNetworkContext* send = context_.find_network_context(kTrSendPipeline);
    send->media_kind = 2;
    send->is_sender = true;
    send->no_demux_sink = false;
    send->clock_rate = 90000;
    send->cname = "relay-send";
    send->ssrc = kTrReceiverRtcpSsrc;  // the far end's RTCP SSRC
    send->ssrc_list = {kTrMediaSsrc};
    send->rtcp_ssrcs = {kTrMediaSsrc};
    send->fec_ssrcs = {kTrFecSsrc};
    send->rtx_ssrcs = {{kTrMediaSsrc, kTrRtxSsrc}};
    send->payload_type_list = {kTrMediaPt, kTrRtxPt, kTrRedPt, kTrFecPt};
    send->red_payload_type = kTrRedPt;
    send->kvfec_payload_type = kTrFecPt;
    send->no_separate_fec_stream = 0;
    send->extension_map = extensions;
    NBRNetworkContext* receive =
        context_.find_network_context(kTrReceivePipeline);
    receive->media_kind = 2;
    receive->clock_rate = 90000;
    receive->cname = "relay-receive";
    receive->ssrc = kTrMediaSsrc;
    receive->ssrc_list = {kTrMediaSsrc};
    receive->rtcp_ssrcs = {kTrReceiverRtcpSsrc};
    receive->fec_ssrcs = {kTrFecSsrc};
    receive->rtx_ssrcs[kTrMediaSsrc] = kTrRtxSsrc;
    receive->rtx_payload_types[kTrMediaPt] = kTrRtxPt;
    receive->payload_type_list = {kTrMediaPt, kTrRtxPt, kTrRedPt, kTrFecPt};
    receive->red_payload_type = kTrRedPt;
    receive->kvfec_payload_type = kTrFecPt;
    receive->no_separate_fec_stream = 0;
    receive->extension_map = extensions;
    NBRGlobalConfig& config = context_.config();
    config.video_fec_max_times = 3;
    config.video_matrix_max_num = 8;
    config.default_video_fec_num = 0;
    config.default_key_fec_num = 1;
    config.video_report_interval_ms = 100;
    // Two FEC packets per four media packets of a delta frame.
    NBRFecParameters params;
    params.fec_rate = 128;
    params.fourth = 1;
    context_.find_video_send_subpipeline_context(kTrSendPipeline)
        ->fec_parameters_2.Set(params);

    vexo_test::UdpRelayConfig relay_config;
    relay_config.loss = 0.10;
    relay_config.delay_ms = kTrRelayDelayMs;
    relay_config.seed = 33;
    relay_config.server_port = receive_link_.port();
    relay_ = std::make_unique<vexo_test::UdpImpairmentRelay>(relay_config);
    send_link_.SendTo(relay_->front_port());
    receive_link_.SendTo(relay_->back_port());
    sender_.SetRtpPacketTransport(&send_link_);
    receiver_.SetRtpPacketTransport(&receive_link_);
    std::vector<uint8_t> key_a(kTrSrtpKeyLength), key_b(kTrSrtpKeyLength);
    for (int i = 0; i < kTrSrtpKeyLength; ++i) {
      key_a[i] = static_cast<uint8_t>(9 + 7 * i);
      key_b[i] = static_cast<uint8_t>(1 + 11 * i);
    }
    EXPECT_TRUE(sender_.SetRtpParams(kTrSrtpSuite, key_a.data(),
                                     kTrSrtpKeyLength, {}, kTrSrtpSuite,
                                     key_b.data(), kTrSrtpKeyLength, {}));
    EXPECT_TRUE(receiver_.SetRtpParams(kTrSrtpSuite, key_b.data(),
                                       kTrSrtpKeyLength, {}, kTrSrtpSuite,
                                       key_a.data(), kTrSrtpKeyLength, {}));
    send_pipeline_ = MakePipeline(kTrSendPipeline);
    receive_pipeline_ = MakePipeline(kTrReceivePipeline);
    net_pipeline_ = MakePipeline(0);
  }

  ~TransportRelayTest() override {
    // Nodes go before the transports and queues they use.
    pipelines_.clear();
    for (auto& queue : queues_)
      queue->Clear();
  }

  NBRPipeline* MakePipeline(int32_t id) {
    auto description = std::make_unique<NBRPipelineDescription>();
    description->pipeline_id = id;
    description->pipeline_type = 0;
    pipelines_.push_back(std::make_unique<NBRPipeline>(
        &registry_, &context_, "tr", &manager_, description.get()));
    descriptions_.push_back(std::move(description));
    return pipelines_.back().get();
  }

  std::shared_ptr<TrPolledQueue> NewQueue() {
    queues_.push_back(std::make_shared<TrPolledQueue>());
    return queues_.back();
  }

  void Play(NBRNode* node) {
    node->set_ports_active(true);
    ASSERT_EQ(node->set_state(kReady), 0);
    ASSERT_EQ(node->set_state(kPlaying), 0);
  }

  // One end: a transport node with its RTCP send and receive nodes.
  struct End {
    NBRNetTransportNode* transport = nullptr;
    NBRNetRtcpSendNode* rtcp_send = nullptr;
    NBRNetRtcpRecvNode* rtcp_recv = nullptr;
  };

  End MakeEnd(const std::string& name, uint32_t pipeline_id) {
    End end;
    NBRNetTransportNodeSettings settings;
    end.transport = static_cast<NBRNetTransportNode*>(
        net_pipeline_->create_node("NTra" + name, "transport", &settings));
    RtcpSendNodeParams send_params;
    send_params.task_queue = NewQueue();
    end.rtcp_send = static_cast<NBRNetRtcpSendNode*>(net_pipeline_->create_node(
        "rtcp_send" + name, "rtcp_send", &send_params));
    RtcpRecvNodeParams recv_params;
    recv_params.task_queue = NewQueue();
    end.rtcp_recv = static_cast<NBRNetRtcpRecvNode*>(
        net_pipeline_->create_node("NRtR" + name, "rtcp_recv", &recv_params));
    EXPECT_NE(end.transport, nullptr);
    EXPECT_NE(end.rtcp_send, nullptr);
    EXPECT_NE(end.rtcp_recv, nullptr);
    EXPECT_TRUE(NBRNode::connect(end.rtcp_send, {}, end.transport,
                                 PortRole(kTransportFromRtcpSend), kLinkPush));
    EXPECT_TRUE(NBRNode::connect(&unused_, {}, end.transport,
                                 PortRole(kTransportFromSendSideController),
                                 kLinkPush));
    EXPECT_TRUE(NBRNode::connect(end.transport,
                                 PortRole(kTransportToRtcpReceive),
                                 end.rtcp_recv, {}, kLinkPush));
    end.transport->set_send_over_callback(
        [](uint16_t, const NBRSentPacketInfo&) {});
    EXPECT_TRUE(end.rtcp_recv->add_pipeline(pipeline_id));
    return end;
  }

  void Build() {
    NBRPacketPacketizerSettings packetizer_settings;
    packetizer_settings.stream_index = 0;
    packetizer_ = send_pipeline_->create_node("NPP", "packet_packetizer",
                                              &packetizer_settings);
    NBRNetFecGeneratorSettings generator_settings;
    generator_ = send_pipeline_->create_node("NFG", "net_fec_generator",
                                             &generator_settings);
    send_end_ = MakeEnd("Send", kTrSendPipeline);
    receive_end_ = MakeEnd("Recv", kTrReceivePipeline);
    NBRPacketRecoverySettings recovery_settings;
    recovery_ = receive_pipeline_->create_node("PkRc", "packet_recovery",
                                               &recovery_settings);
    ASSERT_TRUE(NBRNode::connect(packetizer_, {}, &packetized_, {}, 0));
    ASSERT_TRUE(NBRNode::connect(generator_, {}, &protected_, {}, 0));
    ASSERT_TRUE(NBRNode::connect(
        receive_end_.transport,
        PortRole(kTransportToRemoteController, kTrReceivePipeline), recovery_,
        {}, kLinkPush));
    ASSERT_TRUE(NBRNode::connect(recovery_, {}, &received_, {}, 0));
    for (NBRNode* sink : {static_cast<NBRNode*>(&packetized_),
                          static_cast<NBRNode*>(&protected_),
                          static_cast<NBRNode*>(&received_)})
      sink->set_ports_active(true);
    send_end_.rtcp_recv->set_receiver_report_callback(
        [this](const std::vector<RtcpReportBlockInfo>& blocks, int64_t rtt_ms,
               int64_t, uint32_t) {
          for (const RtcpReportBlockInfo& block : blocks) {
            if (block.last_sr != 0)
              report_rtts_.push_back(rtt_ms);
          }
          ++receiver_reports_;
        });
    send_end_.rtcp_recv->set_nack_callback(NBRNetRtcpRecvNode::NackCallback(
        [this](uint32_t pipeline_id, uint32_t media_ssrc,
               const std::vector<uint16_t>& numbers) {
          EXPECT_EQ(pipeline_id, static_cast<uint32_t>(kTrSendPipeline));
          EXPECT_EQ(media_ssrc, kTrMediaSsrc);
          nacked_.insert(numbers.begin(), numbers.end());
          for (uint16_t number : numbers)
            SendRtx(number);
        }));
    for (NBRNode* node : {packetizer_, generator_, recovery_,
                          static_cast<NBRNode*>(send_end_.transport),
                          static_cast<NBRNode*>(receive_end_.transport),
                          static_cast<NBRNode*>(send_end_.rtcp_send),
                          static_cast<NBRNode*>(receive_end_.rtcp_send),
                          static_cast<NBRNode*>(send_end_.rtcp_recv),
                          static_cast<NBRNode*>(receive_end_.rtcp_recv)}) {
      Play(node);
    }
    ASSERT_TRUE(
        send_end_.transport->link_rtp_transport(&sender_, kTrSendPipeline));
    ASSERT_TRUE(receive_end_.transport->link_rtp_transport(&receiver_,
                                                           kTrReceivePipeline));
    ASSERT_TRUE(send_end_.rtcp_send->AddPipeline(kTrSendPipeline));
    ASSERT_TRUE(receive_end_.rtcp_send->AddPipeline(kTrReceivePipeline));
  }

  // Packetizes and protects one frame and sends it; notes its group. With
  // `without_fec` its FEC packets are not sent, and the media packet at
  // `withheld` (if any) is lost before the link.
  void SendFrame(size_t size,
                 uint32_t timestamp,
                 bool without_fec = false,
                 int withheld = -1) {
    std::unique_ptr<NBRBuffer> frame = TrFrame(size, timestamp);
    ASSERT_EQ(packetizer_->on_push(nullptr, frame), 0);
    NBRBufferBatch batch;
    TrSentGroup group;
    for (auto& buffer : packetized_.TakeAll()) {
      NBRNetRtpPacket packet(std::move(buffer));
      sent_[packet.SequenceNumber()] = packet.Serialize();
      group.media.push_back(packet.SequenceNumber());
      batch.push_back(packet.Release());
    }
    ASSERT_EQ(generator_->on_push_batch(nullptr, batch), 0);
    int media_index = 0;
    for (auto& buffer : protected_.TakeAll()) {
      NBRNetRtpPacket packet(std::move(buffer));
      if (packet.Ssrc() == kTrFecSsrc) {
        if (without_fec)
          continue;
        group.fec.push_back(packet.SequenceNumber());
      } else if (media_index++ == withheld) {
        continue;
      }
      CountSent(packet.size());
      std::unique_ptr<NBRBuffer> out = packet.Release();
      ASSERT_EQ(send_end_.transport->on_push(nullptr, out), 0);
    }
    groups_.push_back(group);
  }

  // What the send-side node counts of each sent packet, and the sender
  // reports carry (this path has no send-side node).
  void CountSent(size_t size) {
    NBRNetworkStatistics* statistics =
        context_.find_network_statistics(kTrSendPipeline);
    ASSERT_NE(statistics, nullptr);
    ASSERT_FALSE(statistics->packets_sent.empty());
    statistics->packets_sent[0] += 1;
    statistics->octets_sent[0] += static_cast<uint32_t>(size);
  }

  // An RTX copy of a sent media packet (RFC 4588: the original sequence
  // number in front of the original payload), sent like the paced sender's.
  void SendRtx(uint16_t number) {
    auto it = sent_.find(number);
    if (it == sent_.end())
      return;
    const RtpExtensionMap map = {{kRtpExtensionAbsoluteSendTime, 3},
                                 {kRtpExtensionTransportSequenceNumber, 5}};
    NBRNetRtpPacket original = NBRNetRtpPacket::Create(map, 1450);
    ASSERT_TRUE(original.Parse(it->second.data(), it->second.size()));
    std::vector<uint8_t> payload(original.payload(),
                                 original.payload() + original.payload_size());
    NBRNetRtpPacket rtx = NBRNetRtpPacket::Create(map, 1450);
    rtx.SetPayloadType(kTrRtxPt);
    rtx.SetSsrc(kTrRtxSsrc);
    rtx.SetSequenceNumber(rtx_sequence_++);
    rtx.SetTimestamp(original.Timestamp());
    rtx.SetMarker(original.Marker());
    uint8_t* out = rtx.AllocatePayload(payload.size() + 2);
    out[0] = static_cast<uint8_t>(number >> 8);
    out[1] = static_cast<uint8_t>(number);
    std::copy(payload.begin(), payload.end(), out + 2);
    rtx.info()->pipeline_id = kTrSendPipeline;
    rtx.info()->packet_type = kPacketTypeRetransmission;
    CountSent(rtx.size());
    std::unique_ptr<NBRBuffer> buffer = rtx.Release();
    ASSERT_EQ(send_end_.transport->on_push(nullptr, buffer), 0);
    ++rtx_sent_;
  }

  // Polls the links and runs the queues for about a millisecond.
  void PumpOnce() {
    send_link_.Poll();
    receive_link_.Poll();
    for (auto& queue : queues_)
      queue->RunDue();
    for (auto& buffer : received_.TakeAll()) {
      NBRNetRtpPacket packet(std::move(buffer));
      const uint16_t number = packet.SequenceNumber();
      if (packet.Ssrc() != kTrMediaSsrc)
        continue;
      const uint32_t kind = packet.info()->packet_type;
      if (kind == 6) {
        restored_[number] = packet.Serialize();
      } else if (!out_.count(number)) {
        out_[number] = packet.Serialize();
        kinds_[number] = kind;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }

  // Media numbers that reached the recovery node's output by neither path.
  std::vector<uint16_t> Missing() const {
    std::vector<uint16_t> missing;
    for (const auto& entry : sent_) {
      if (!out_.count(entry.first) && !restored_.count(entry.first))
        missing.push_back(entry.first);
    }
    return missing;
  }

  // What the video jitter buffer would do: NACK the missing media numbers
  // (message 1003, field 1001 as octets, field 3 the pipeline).
  void Nack(const std::vector<uint16_t>& numbers) {
    NBRMessage nack(kSendNack);
    nack.fields().set(3, NbrMessageValue::FromUint32(kTrReceivePipeline));
    nack.fields().set(
        1001, NbrMessageValue::FromData(numbers.data(), numbers.size() * 2));
    receive_pipeline_->send_message(nack);
  }

  NBRNodeFactoryRegistry registry_;
  NBRMessageManager manager_;
  NBRGlobalContext context_;
  TrUdpLink send_link_, receive_link_;
  std::unique_ptr<vexo_test::UdpImpairmentRelay> relay_;
  vexo::SrtpTransport sender_{true};
  vexo::SrtpTransport receiver_{true};
  PathCollector unused_, packetized_, protected_, received_;
  std::vector<std::shared_ptr<TrPolledQueue>> queues_;
  std::vector<std::unique_ptr<NBRPipelineDescription>> descriptions_;
  std::vector<std::unique_ptr<NBRPipeline>> pipelines_;
  NBRPipeline* send_pipeline_ = nullptr;
  NBRPipeline* receive_pipeline_ = nullptr;
  NBRPipeline* net_pipeline_ = nullptr;
  NBRNode* packetizer_ = nullptr;
  NBRNode* generator_ = nullptr;
  NBRNode* recovery_ = nullptr;
  End send_end_, receive_end_;
  std::map<uint16_t, std::vector<uint8_t>> sent_;
  std::vector<TrSentGroup> groups_;
  std::map<uint16_t, std::vector<uint8_t>> out_;
  std::map<uint16_t, uint32_t> kinds_;
  std::map<uint16_t, std::vector<uint8_t>> restored_;
  std::set<uint16_t> nacked_;
  std::vector<int64_t> report_rtts_;
  int receiver_reports_ = 0;
  uint16_t rtx_sequence_ = 4000;
  int rtx_sent_ = 0;
};

TEST_F(TransportRelayTest, FecRebuildsRtxRestoresAndRtcpFlowsAtTenPercentLoss) {
  ASSERT_TRUE(relay_->ok());
  Build();
  // Frames of four media and two FEC packets, one every 10 ms. Every fourth
  // frame goes without its FEC packets, so that what the relay drops of it
  // can only come back by RTX; the first of them also loses its second
  // packet before the link.
  for (int i = 0; i < kTrFrames; ++i) {
    SendFrame(4200, static_cast<uint32_t>(3000 + 900 * i), i % 4 == 0,
              i == 0 ? 1 : -1);
    for (int j = 0; j < 10; ++j)
      PumpOnce();
  }
  // Let the last frames arrive.
  for (int j = 0; j < 100; ++j)
    PumpOnce();

  // Every media packet of a group with at least k = 4 arrivals came out of
  // the recovery node octet-equal; those that did not arrive themselves
  // were rebuilt (class 5).
  size_t full_groups = 0, rebuilt = 0;
  for (const TrSentGroup& group : groups_) {
    size_t arrivals = 0;
    for (uint16_t number : group.media)
      arrivals += receive_link_.arrived_rtp.count({kTrMediaSsrc, number});
    for (uint16_t number : group.fec)
      arrivals += receive_link_.arrived_rtp.count({kTrFecSsrc, number});
    if (group.fec.empty() || arrivals < group.media.size())
      continue;
    ++full_groups;
    for (uint16_t number : group.media) {
      SCOPED_TRACE(number);
      ASSERT_TRUE(out_.count(number));
      EXPECT_EQ(out_[number], sent_[number]);
      if (!receive_link_.arrived_rtp.count({kTrMediaSsrc, number})) {
        EXPECT_EQ(kinds_[number], 5u);
        ++rebuilt;
      }
    }
  }
  EXPECT_GT(full_groups, static_cast<size_t>(kTrFrames / 2));
  // The packet lost before the link is among those to be NACKed.
  ASSERT_FALSE(Missing().empty());
  EXPECT_GT(rebuilt, 0u);

  // What FEC could not rebuild is NACKed over RTCP and comes back as RTX,
  // round after round (NACKs and copies are lost at 10 % too).
  std::vector<uint16_t> missing = Missing();
  const std::vector<uint16_t> first_missing = missing;
  for (int round = 0; round < 30 && !missing.empty(); ++round) {
    Nack(missing);
    for (int j = 0; j < 150 && !Missing().empty(); ++j)
      PumpOnce();
    missing = Missing();
  }
  EXPECT_TRUE(missing.empty()) << missing.size() << " never restored";
  for (uint16_t number : first_missing) {
    SCOPED_TRACE(number);
    EXPECT_TRUE(nacked_.count(number));
    if (!restored_.count(number))
      continue;
    // The restored packet carries the original number, SSRC, payload type,
    // timestamp and payload.
    const RtpExtensionMap map = {{kRtpExtensionAbsoluteSendTime, 3},
                                 {kRtpExtensionTransportSequenceNumber, 5}};
    NBRNetRtpPacket restored = NBRNetRtpPacket::Create(map, 1450);
    NBRNetRtpPacket original = NBRNetRtpPacket::Create(map, 1450);
    ASSERT_TRUE(
        restored.Parse(restored_[number].data(), restored_[number].size()));
    ASSERT_TRUE(original.Parse(sent_[number].data(), sent_[number].size()));
    EXPECT_EQ(restored.SequenceNumber(), number);
    EXPECT_EQ(restored.PayloadType(), kTrMediaPt);
    EXPECT_EQ(restored.Timestamp(), original.Timestamp());
    EXPECT_EQ(
        std::vector<uint8_t>(restored.payload(),
                             restored.payload() + restored.payload_size()),
        std::vector<uint8_t>(original.payload(),
                             original.payload() + original.payload_size()));
  }
  EXPECT_GT(rtx_sent_, 0);

  // Sender and receiver reports went both ways: the sender's RTCP receive
  // node saw receiver reports answering its sender reports, with a round
  // trip of at least the relay's delay both ways.
  for (int j = 0; j < 3000 && report_rtts_.empty(); ++j)
    PumpOnce();
  EXPECT_GT(receiver_reports_, 0);
  ASSERT_FALSE(report_rtts_.empty());
  for (int64_t rtt : report_rtts_)
    EXPECT_GE(rtt, 2 * static_cast<int64_t>(kTrRelayDelayMs)) << rtt;
  const vexo_test::UdpRelayCounts counts = relay_->counts();
  EXPECT_GT(counts.lost, 0u);
  EXPECT_GT(counts.forwarded, counts.lost);
}

}  // namespace nbr_net_transport_relay_test
}  // namespace nbr
