#include "media_engine/video_jitter_buffer/nbr_net_video_jitter_buffer_node.h"

#include <utility>

namespace nbr {

NBRNetVideoJitterBufferNode::NBRNetVideoJitterBufferNode(
    NBRNodeFactory* factory,
    const NBRNetVideoJitterBufferSettings& settings,
    std::shared_ptr<NbrClock> clock)
    : NBRNode(factory), settings_(settings), clock_(std::move(clock)) {}

void NBRNetVideoJitterBufferNode::register_payload_type(
    uint8_t payload_type,
    int32_t codec_type,
    const std::map<std::string, std::string>& params) {
  std::lock_guard<std::mutex> lock(mutex_);
  NBRVideoPayloadRegistration& entry = payload_types_[payload_type];
  entry.codec_type = codec_type;
  entry.parameters = params;
}

std::map<uint8_t, NBRVideoPayloadRegistration>
NBRNetVideoJitterBufferNode::payload_types() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return payload_types_;
}

int32_t NBRNetVideoJitterBufferNode::on_push(
    NBRInputPort* /*port*/,
    std::unique_ptr<NBRBuffer>& buffer) {
  if (!buffer)
    return kTransferNotCarried;
  std::lock_guard<std::mutex> lock(mutex_);
  if (queue_.size() >= kMaxQueued)
    queue_.pop_front();
  queue_.push_back(std::move(buffer));
  return kTransferOk;
}

int32_t NBRNetVideoJitterBufferNode::on_pull(
    NBROutputPort* /*port*/,
    std::unique_ptr<NBRBuffer>& out,
    const NBRPullRequest& /*request*/) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (queue_.empty())
    return kTransferNotHandled;
  out = std::move(queue_.front());
  queue_.pop_front();
  return kTransferOk;
}

std::unique_ptr<NBRNode> NBRNetVideoJitterBufferNodeFactory::create(
    void* argument) {
  const auto* settings =
      NBRSettingsAs<NBRNetVideoJitterBufferSettings>(argument);
  NBRNetVideoJitterBufferSettings defaults;
  return std::make_unique<NBRNetVideoJitterBufferNode>(
      this, settings ? *settings : defaults,
      std::make_shared<NbrSteadyClock>());
}

}  // namespace nbr
