/*
 * NBRNetTransportNode ("transport"): the node between the media pipelines
 * and the RTP transports of the peer connections. It keeps the RTP
 * transport of every pipeline id (linked and unlinked on the network
 * thread) and the send-over callback. Sending through the transports is not
 * available in this build: pushed packets are counted and dropped with
 * result 1000, and nothing reports them as sent.
 */
#ifndef MEDIA_ENGINE_TRANSPORT_NBR_NET_TRANSPORT_NODE_H_
#define MEDIA_ENGINE_TRANSPORT_NBR_NET_TRANSPORT_NODE_H_

#include <stdint.h>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

#include "base/media/nbr_clock.h"
#include "media_engine/nbr_forwarding_node.h"
#include "media_engine/nbr_node_settings.h"

namespace rtc {
class Thread;
}

namespace nbr {

// What the send-over callback reports of a sent packet.
struct NBRSentPacketInfo {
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

  int32_t on_push(NBRInputPort* port,
                  std::unique_ptr<NBRBuffer>& buffer) override;

 private:
  template <typename Fn>
  void OnNetworkThread(Fn fn);

  rtc::Thread* const network_thread_;
  std::shared_ptr<NbrClock> clock_;
  mutable std::mutex mutex_;
  SendOverCallback send_over_;
  std::map<uint32_t, void*> transports_;
  std::atomic<bool> send_reported_{false};
};

using NBRNetTransportNodeFactory =
    NBRSettingsNodeFactory<NBRNetTransportNode, NBRNetTransportNodeSettings>;

}  // namespace nbr

#endif  // MEDIA_ENGINE_TRANSPORT_NBR_NET_TRANSPORT_NODE_H_
