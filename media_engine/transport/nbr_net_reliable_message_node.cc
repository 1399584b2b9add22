#include "media_engine/transport/nbr_net_reliable_message_node.h"

#include <utility>

namespace nbr {

NBRNetReliableMessageNode::NBRNetReliableMessageNode(
    NBRNodeFactory* factory,
    const NBRNetReliableMessageNodeSettings& settings)
    : NBRNode(factory), thread_(settings.thread) {}

void NBRNetReliableMessageNode::link_reliable_message_observer(
    std::shared_ptr<NBRReliableMessageObserver> observer,
    uint32_t pipeline_id) {
  std::lock_guard<std::mutex> lock(mutex_);
  observers_[pipeline_id] = std::move(observer);
}

void NBRNetReliableMessageNode::unlink_reliable_message_observer(
    uint32_t pipeline_id) {
  std::lock_guard<std::mutex> lock(mutex_);
  observers_.erase(pipeline_id);
}

bool NBRNetReliableMessageNode::has_observer_entry(uint32_t pipeline_id) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return observers_.count(pipeline_id) != 0;
}

std::shared_ptr<NBRReliableMessageObserver> NBRNetReliableMessageNode::observer(
    uint32_t pipeline_id) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = observers_.find(pipeline_id);
  return it == observers_.end() ? nullptr : it->second;
}

}  // namespace nbr
