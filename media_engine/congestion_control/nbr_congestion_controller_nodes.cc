#include "media_engine/congestion_control/nbr_congestion_controller_nodes.h"

#include <utility>

namespace nbr {

NBRSenderSideCongestionControllerNode::NBRSenderSideCongestionControllerNode(
    NBRNodeFactory* factory,
    const NBRSenderSideCongestionControllerSettings& settings,
    std::shared_ptr<NbrClock> clock)
    : NBRForwardingNode(factory),
      settings_(settings),
      clock_(clock ? std::move(clock) : std::make_shared<NbrSteadyClock>()) {}

void NBRSenderSideCongestionControllerNode::on_packet_sent(
    uint16_t /*value*/,
    const NBRSentPacketInfo& /*info*/) {
  std::lock_guard<std::mutex> lock(mutex_);
  ++feedback_count_;
}

int32_t NBRSenderSideCongestionControllerNode::on_sender_qos_feedback(
    const uint8_t* /*record*/,
    size_t /*size*/) {
  std::lock_guard<std::mutex> lock(mutex_);
  ++feedback_count_;
  return 0;
}

void NBRSenderSideCongestionControllerNode::on_nack_request(
    int32_t /*a*/,
    int32_t /*b*/,
    const std::vector<uint16_t>& /*sequence_numbers*/) {
  std::lock_guard<std::mutex> lock(mutex_);
  ++feedback_count_;
}

void NBRSenderSideCongestionControllerNode::on_remb(uint32_t /*bitrate*/,
                                                    uint64_t /*ssrcs*/) {
  std::lock_guard<std::mutex> lock(mutex_);
  ++feedback_count_;
}

void NBRSenderSideCongestionControllerNode::on_packet_loss(uint8_t /*a*/,
                                                           uint8_t /*b*/,
                                                           uint8_t /*c*/,
                                                           const void* /*data*/,
                                                           uint32_t /*value*/) {
  std::lock_guard<std::mutex> lock(mutex_);
  ++feedback_count_;
}

void NBRSenderSideCongestionControllerNode::on_report_blocks(
    const void* /*blocks*/,
    int64_t /*a*/,
    int64_t /*b*/,
    int64_t /*c*/) {
  std::lock_guard<std::mutex> lock(mutex_);
  ++feedback_count_;
}

void NBRSenderSideCongestionControllerNode::on_transport_feedback(
    const void* /*feedback*/) {
  std::lock_guard<std::mutex> lock(mutex_);
  ++feedback_count_;
}

uint64_t NBRSenderSideCongestionControllerNode::feedback_count() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return feedback_count_;
}

std::unique_ptr<NBRNode> NBRSenderSideCongestionControllerNodeFactory::create(
    void* argument) {
  const auto* settings =
      NBRSettingsAs<NBRSenderSideCongestionControllerSettings>(argument);
  NBRSenderSideCongestionControllerSettings defaults;
  return std::make_unique<NBRSenderSideCongestionControllerNode>(
      this, settings ? *settings : defaults,
      std::make_shared<NbrSteadyClock>());
}

}  // namespace nbr
