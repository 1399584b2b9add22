/*
 * NBRNetTransportNode ("transport"): the node between the media pipelines
 * and the RTP transports of the peer connections. Every pipeline id is linked
 * to one RTP transport through an NBRNetRtpTransportAdapter, shared by all
 * pipelines on the same transport; linking registers a demuxer sink with the
 * transport (unless the pipeline's network context says it receives no RTP)
 * so that the pipeline's received RTP comes back to the node. Ports by role
 * (port key 1007): 0 RTCP to send (input), 1 received RTCP (output), 2 RTP to
 * send (input), 3 received RTP of one pipeline (output, one per pipeline id).
 *
 * Sending: pushed RTP packets (kind 5) and RTCP datagrams (kind 6) are posted
 * to the network thread, serialized into one reused send buffer and handed to
 * the adapter of their pipeline. Received RTP packets are classified
 * (protection packets by the pipeline's protection SSRCs, media packets
 * otherwise), stamped and pushed to the pipeline's receive port; received
 * RTCP datagrams go to the RTCP receive port; sent packets with a transport
 * packet id are reported to the send-over callback. Entering kPlaying needs
 * the three fixed ports and the callback.
 *
 * Threads: all work runs on the network thread (the thread of the RTP
 * transports); public operations hop onto it by a synchronous invoke, sends
 * are posted. Without a network thread everything runs on the caller's
 * thread. The small mutex only guards the tables for the accessors that
 * tests and the pipeline read from other threads; it is never held while the
 * node calls out.
 */
#ifndef MEDIA_ENGINE_TRANSPORT_NBR_NET_TRANSPORT_NODE_H_
#define MEDIA_ENGINE_TRANSPORT_NBR_NET_TRANSPORT_NODE_H_

#include <stdint.h>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <unordered_set>

#include "base/media/nbr_clock.h"
#include "base/rtc/async_packet_socket.h"
#include "base/rtc/copy_on_write_buffer.h"
#include "base/rtc/message_queue.h"
#include "media_engine/framework/nbr_forwarding_node.h"
#include "media_engine/framework/nbr_node_settings.h"
#include "media_engine/rtp_rtcp/nbr_net_rtp_packet.h"
#include "media_engine/rtp_rtcp/rtp_demuxer.h"

namespace rtc {
class Thread;
}

namespace vexo {
class RtpTransport;
}

namespace nbr {

class NBRNetRtpTransportAdapter;
class NBRNetworkContext;

// What the send-over callback reports of a sent packet.
struct NBRSentPacketInfo {
  // The transport-wide packet id the sender gave the packet.
  int64_t packet_id = -1;
  uint32_t pipeline_id = 0;
  uint16_t sequence_number = 0;
  int64_t send_time_ms = 0;
  size_t size = 0;
};

struct NBRNetTransportNodeSettings : NBRNodeSettings {
  rtc::Thread* network_thread = nullptr;
  // Absent: the node makes its own steady clock.
  std::shared_ptr<NbrClock> clock;
};

class NBRNetTransportNode;

// The demuxer sink the node registers for one pipeline id: hands the
// pipeline's received RTP packets to the node.
class NBRNetRtpPacketSink : public RtpPacketSink {
 public:
  using PacketFunction = std::function<void(NBRNetRtpPacket)>;
  using ActiveFunction = std::function<bool()>;

  NBRNetRtpPacketSink(PacketFunction on_packet, ActiveFunction is_active)
      : on_packet_(std::move(on_packet)), is_active_(std::move(is_active)) {}

  void OnRtpPacket(NBRNetRtpPacket packet) override {
    if (on_packet_)
      on_packet_(std::move(packet));
  }
  bool IsReceivePortActive() const override {
    return is_active_ && is_active_();
  }

 private:
  PacketFunction on_packet_;
  ActiveFunction is_active_;
};

class NBRNetTransportNode : public NBRForwardingNode,
                            public rtc::MessageHandler {
 public:
  using SendOverCallback =
      std::function<void(uint16_t, const NBRSentPacketInfo&)>;

  // The send buffer's capacity: the largest datagram the node sends.
  static constexpr size_t kSendBufferCapacity = 1450;

  NBRNetTransportNode(NBRNodeFactory* factory,
                      const NBRNetTransportNodeSettings& settings);
  ~NBRNetTransportNode() override;

  void set_send_over_callback(SendOverCallback callback);
  // Links the pipeline to the transport: false when the pipeline has no
  // network context, the transport is null, the id is linked already, or the
  // transport refuses the pipeline's demuxer sink.
  bool link_rtp_transport(vexo::RtpTransport* rtp_transport,
                          uint32_t pipeline_id);
  // False when the id is not linked.
  bool unlink_rtp_transport(uint32_t pipeline_id);
  // Moves a pipeline to another transport (links it when it was not).
  bool update_rtp_transport(vexo::RtpTransport* rtp_transport,
                            uint32_t pipeline_id);

  vexo::RtpTransport* rtp_transport(uint32_t pipeline_id) const;
  // Linked pipeline ids, and distinct adapters (one per transport).
  size_t rtp_transport_count() const;
  size_t adapter_count() const;
  bool has_send_over_callback() const;
  rtc::Thread* network_thread() const { return network_thread_; }

  NBRInputPort* create_input_port(const NBRPortParams& params) override;
  void remove_input_port(NBRInputPort* port) override;
  NBROutputPort* create_output_port(const NBRPortParams& params) override;
  void remove_output_port(NBROutputPort* port) override;
  void release_output_port_by_pipeline_id(uint32_t pipeline_id) override;
  int32_t on_state_change(int32_t from, int32_t to) override;
  // Takes RTP packets and RTCP datagrams while playing and posts them to the
  // network thread; 1001 (the buffer stays with the caller) otherwise.
  int32_t on_push(NBRInputPort* port,
                  std::unique_ptr<NBRBuffer>& buffer) override;
  // The posted sends, on the network thread.
  void OnMessage(rtc::Message* message) override;

  // The RTP receive path of one pipeline (the demuxer sink's call).
  void ReceiveRtpPacket(uint32_t pipeline_id, NBRNetRtpPacket packet);
  // The RTCP receive path: a received datagram and the pipelines of its
  // transport.
  void ReceiveRtcpPacket(const uint8_t* data,
                         size_t size,
                         int64_t receive_time_us,
                         const std::unordered_set<uint32_t>& pipeline_ids);
  // A packet the transport reports as sent; ids below 1 are not reported.
  void OnPacketSent(int64_t packet_id);

  NBRInputPort* rtcp_send_port() const { return rtcp_send_port_; }
  NBRInputPort* rtp_send_port() const { return rtp_send_port_; }
  NBROutputPort* rtcp_receive_port() const { return rtcp_receive_port_; }
  NBROutputPort* receive_port(uint32_t pipeline_id) const;
  // The datagram buffer every send reuses (network thread only).
  const rtc::CopyOnWriteBuffer& send_buffer() const { return send_buffer_; }

 private:
  using AdapterPtr = std::shared_ptr<NBRNetRtpTransportAdapter>;

  template <typename Fn>
  void OnNetworkThread(const char* location, Fn fn);
  // Drops the receive-port entries whose port the node no longer has.
  void PruneReceivePorts();
  // Network-thread halves of the public operations.
  AdapterPtr AdapterFor(vexo::RtpTransport* rtp_transport);
  bool LinkOnThread(const AdapterPtr& adapter,
                    NBRNetworkContext* network,
                    uint32_t pipeline_id);
  bool UnlinkOnThread(uint32_t pipeline_id);
  RtpDemuxerCriteria CriteriaOf(uint32_t pipeline_id) const;
  NBRNetworkContext* LinkedContext(uint32_t pipeline_id) const;
  void SendBuffer(std::unique_ptr<NBRBuffer> buffer);
  void SendRtp(std::unique_ptr<NBRBuffer> buffer);
  void SendRtcp(std::unique_ptr<NBRBuffer> buffer);
  void SendThroughAdapter(uint32_t pipeline_id,
                          const rtc::PacketOptions& options,
                          bool rtcp);
  bool IsReceivePortActive(uint32_t pipeline_id) const;

  rtc::Thread* const network_thread_;
  std::shared_ptr<NbrClock> clock_;
  mutable std::mutex mutex_;
  SendOverCallback send_over_callback_;
  std::map<uint32_t, AdapterPtr> adapters_;
  std::map<uint32_t, NBRNetworkContext*> network_contexts_;
  // Pipelines whose receive sink is registered with their adapter.
  std::set<uint32_t> sink_pipelines_;
  std::map<uint32_t, NBROutputPort*> receive_ports_;
  NBRInputPort* rtcp_send_port_ = nullptr;
  NBRInputPort* rtp_send_port_ = nullptr;
  NBROutputPort* rtcp_receive_port_ = nullptr;
  rtc::CopyOnWriteBuffer send_buffer_;
};

using NBRNetTransportNodeFactory =
    NBRSettingsNodeFactory<NBRNetTransportNode, NBRNetTransportNodeSettings>;

}  // namespace nbr

#endif  // MEDIA_ENGINE_TRANSPORT_NBR_NET_TRANSPORT_NODE_H_
