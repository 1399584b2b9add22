/*
 * The congestion controller nodes of the network transport pipeline: the
 * send-side controller ("sender_side_congestion_controller", one input port
 * per send stream or stream index, its output to the transport node) and the
 * per-stream receive-side controller ("remote_congestion_controller", see
 * nbr_net_remote_controller_node.h). Bandwidth estimation and pacing are not
 * available in the send-side node of this build: it hands packets on
 * unchanged and counts the feedback it is given.
 */
#ifndef MEDIA_ENGINE_CONGESTION_CONTROL_NBR_CONGESTION_CONTROLLER_NODES_H_
#define MEDIA_ENGINE_CONGESTION_CONTROL_NBR_CONGESTION_CONTROLLER_NODES_H_

#include <stddef.h>
#include <stdint.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "base/media/nbr_clock.h"
#include "base/media/nbr_task_queue.h"
#include "media_engine/congestion_control/nbr_net_remote_controller_node.h"
#include "media_engine/nbr_forwarding_node.h"
#include "media_engine/nbr_node_settings.h"

namespace nbr {

struct NBRSentPacketInfo;

struct NBRSenderSideCongestionControllerSettings : NBRNodeSettings {
  bool pacing_enabled = true;
  int32_t pacing_value = 5;
  bool pacing_second = true;
  // kbit/s; the controller works in bit/s (x 1000).
  int32_t initial_rate = 0;
  std::shared_ptr<NBRTaskQueue> task_queue;
};

class NBRSenderSideCongestionControllerNode : public NBRForwardingNode {
 public:
  NBRSenderSideCongestionControllerNode(
      NBRNodeFactory* factory,
      const NBRSenderSideCongestionControllerSettings& settings,
      std::shared_ptr<NbrClock> clock);

  int64_t initial_rate_bps() const {
    return static_cast<int64_t>(settings_.initial_rate) * 1000;
  }
  const NBRSenderSideCongestionControllerSettings& settings() const {
    return settings_;
  }
  NbrClock* clock() const { return clock_.get(); }

  // Feedback handlers; each locks the controller.
  void on_packet_sent(uint16_t value, const NBRSentPacketInfo& info);
  // Answers the target media bitrate the controller keeps (0 while no
  // estimate exists).
  int32_t on_sender_qos_feedback(const uint8_t* record, size_t size);
  void on_nack_request(int32_t a,
                       int32_t b,
                       const std::vector<uint16_t>& sequence_numbers);
  void on_remb(uint32_t bitrate, uint64_t ssrcs);
  void on_packet_loss(uint8_t a,
                      uint8_t b,
                      uint8_t c,
                      const void* data,
                      uint32_t value);
  void on_report_blocks(const void* blocks, int64_t a, int64_t b, int64_t c);
  void on_transport_feedback(const void* feedback);

  // Feedback calls seen, for the statistics of the least form.
  uint64_t feedback_count() const;

 private:
  const NBRSenderSideCongestionControllerSettings settings_;
  std::shared_ptr<NbrClock> clock_;
  mutable std::mutex mutex_;
  uint64_t feedback_count_ = 0;
};

// The receive-side node and its factory live in
// nbr_net_remote_controller_node.h; these names are kept for the pipelines.
using NBRRemoteCongestionControllerSettings = RemoteNodeCreationRecord;
using NBRRemoteCongestionControllerNodeFactory =
    NBRNetRemoteControllerNodeFactory;

class NBRSenderSideCongestionControllerNodeFactory : public NBRNodeFactory {
 public:
  // A node with the settings and a new steady clock.
  std::unique_ptr<NBRNode> create(void* argument) override;
};

}  // namespace nbr

#endif  // MEDIA_ENGINE_CONGESTION_CONTROL_NBR_CONGESTION_CONTROLLER_NODES_H_
