/*
 * NBRNetTransportNode ("transport"): the node between the media pipelines
 * and the RTP transports of the peer connections. It keeps the RTP
 * transport of every pipeline id (linked and unlinked on the network
 * thread), the send-over callback and its ports by role (port key 1007):
 * 0 RTCP to send (input), 1 received RTCP (output), 2 RTP to send (input),
 * 3 received RTP of one pipeline (output, one per pipeline id).
 *
 * Received RTP packets are classified (protection packets by the pipeline's
 * SSRC list, media packets otherwise), stamped and pushed to the pipeline's
 * receive port; received RTCP datagrams go to the RTCP receive port; sent
 * packets with a transport packet id are reported to the send-over callback.
 * Sending through the transports is not available in this build: packets
 * pushed while playing are dropped with result 1000 and never reported as
 * sent. Entering kPlaying needs the three fixed ports and the callback.
 */
#ifndef MEDIA_ENGINE_TRANSPORT_NBR_NET_TRANSPORT_NODE_H_
#define MEDIA_ENGINE_TRANSPORT_NBR_NET_TRANSPORT_NODE_H_

#include <stdint.h>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_set>

#include "base/media/nbr_clock.h"
#include "media_engine/nbr_forwarding_node.h"
#include "media_engine/nbr_node_settings.h"
#include "media_engine/rtp_rtcp/nbr_net_rtp_packet.h"

namespace rtc {
class Thread;
}

namespace nbr {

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

class NBRNetTransportNode : public NBRForwardingNode {
 public:
  using SendOverCallback =
      std::function<void(uint16_t, const NBRSentPacketInfo&)>;

  NBRNetTransportNode(NBRNodeFactory* factory,
                      const NBRNetTransportNodeSettings& settings);

  void set_send_over_callback(SendOverCallback callback);
  // Both run on the network thread (inline without one).
  void link_rtp_transport(void* rtp_transport, uint32_t pipeline_id);
  void unlink_rtp_transport(uint32_t pipeline_id);
  // False when the pipeline id has no RTP transport.
  bool update_rtp_transport(void* rtp_transport, uint32_t pipeline_id);

  void* rtp_transport(uint32_t pipeline_id) const;
  size_t rtp_transport_count() const;
  bool has_send_over_callback() const;
  rtc::Thread* network_thread() const { return network_thread_; }

  NBRInputPort* create_input_port(const NBRPortParams& params) override;
  void remove_input_port(NBRInputPort* port) override;
  NBROutputPort* create_output_port(const NBRPortParams& params) override;
  void remove_output_port(NBROutputPort* port) override;
  void release_output_port_by_pipeline_id(uint32_t pipeline_id) override;
  int32_t on_state_change(int32_t from, int32_t to) override;
  int32_t on_push(NBRInputPort* port,
                  std::unique_ptr<NBRBuffer>& buffer) override;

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

 private:
  template <typename Fn>
  void OnNetworkThread(Fn fn);
  // Drops the receive-port entries whose port the node no longer has.
  void PruneReceivePorts();

  rtc::Thread* const network_thread_;
  std::shared_ptr<NbrClock> clock_;
  mutable std::mutex mutex_;
  SendOverCallback send_over_;
  std::map<uint32_t, void*> transports_;
  std::map<uint32_t, NBROutputPort*> receive_ports_;
  NBRInputPort* rtcp_send_port_ = nullptr;
  NBRInputPort* rtp_send_port_ = nullptr;
  NBROutputPort* rtcp_receive_port_ = nullptr;
  std::atomic<bool> send_reported_{false};
};

using NBRNetTransportNodeFactory =
    NBRSettingsNodeFactory<NBRNetTransportNode, NBRNetTransportNodeSettings>;

}  // namespace nbr

#endif  // MEDIA_ENGINE_TRANSPORT_NBR_NET_TRANSPORT_NODE_H_
