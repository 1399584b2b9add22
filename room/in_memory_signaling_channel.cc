#include "room/in_memory_signaling_channel.h"

#include <utility>

namespace vexo {

InMemorySignalingChannel::InMemorySignalingChannel(
    std::weak_ptr<InMemorySignalingNode> node,
    std::string connection_id,
    InMemoryChannelSettings settings,
    SignalingChannelEvents events)
    : node_(std::move(node)),
      connection_id_(std::move(connection_id)),
      settings_(std::move(settings)),
      events_(std::move(events)) {}

SignalingChannelEvents InMemorySignalingChannel::events() const {
  std::lock_guard<std::mutex> lock(mutex_);
  if (closed_)
    return SignalingChannelEvents();
  return events_;
}

void InMemorySignalingChannel::Send(std::vector<char> octets,
                                    SendResult on_sent) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (closed_) {
      if (on_sent)
        on_sent(false, 0, 0);
      return;
    }
  }
  if (std::shared_ptr<InMemorySignalingNode> node = node_.lock())
    node->OnClientSend(connection_id_, std::move(octets));
  if (on_sent) {
    on_sent(settings_.send_succeeds, settings_.send_value1,
            settings_.send_value2);
  }
}

void InMemorySignalingChannel::SetMultiLinkConfig(
    const CellularEnhancementConfig& config) {
  std::lock_guard<std::mutex> lock(mutex_);
  multi_link_configs_.push_back(config);
}

void InMemorySignalingChannel::Close() {
  std::lock_guard<std::mutex> lock(mutex_);
  closed_ = true;
  events_ = SignalingChannelEvents();
}

bool InMemorySignalingChannel::closed() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return closed_;
}

void InMemorySignalingChannel::DeliverOpen() {
  if (auto on_open = events().on_open)
    on_open();
}

void InMemorySignalingChannel::DeliverClosed() {
  if (auto on_closed = events().on_closed)
    on_closed();
}

void InMemorySignalingChannel::DeliverNodeChange() {
  if (auto on_node_change = events().on_node_change)
    on_node_change();
}

void InMemorySignalingChannel::DeliverMessage(std::vector<char> octets) {
  if (auto on_message = events().on_message)
    on_message(std::move(octets));
}

std::vector<CellularEnhancementConfig>
InMemorySignalingChannel::multi_link_configs() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return multi_link_configs_;
}

void InMemorySignalingNode::SetChannelSettings(
    const InMemoryChannelSettings& settings) {
  std::lock_guard<std::mutex> lock(mutex_);
  settings_ = settings;
}

void InMemorySignalingNode::SetRefuseOpen(bool refuse) {
  std::lock_guard<std::mutex> lock(mutex_);
  refuse_open_ = refuse;
}

std::shared_ptr<SignalingServerChannel> InMemorySignalingNode::Open(
    SignalingChannelEvents events) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (refuse_open_)
    return nullptr;
  auto channel = std::make_shared<InMemorySignalingChannel>(
      weak_from_this(), "conn-" + std::to_string(next_id_++), settings_,
      std::move(events));
  channels_.push_back(channel);
  return channel;
}

std::vector<std::shared_ptr<InMemorySignalingChannel>>
InMemorySignalingNode::channels() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return channels_;
}

std::shared_ptr<InMemorySignalingChannel> InMemorySignalingNode::last_channel()
    const {
  std::lock_guard<std::mutex> lock(mutex_);
  return channels_.empty() ? nullptr : channels_.back();
}

std::vector<InMemorySignalingNode::SentFrame> InMemorySignalingNode::sent()
    const {
  std::lock_guard<std::mutex> lock(mutex_);
  return sent_;
}

void InMemorySignalingNode::ClearSent() {
  std::lock_guard<std::mutex> lock(mutex_);
  sent_.clear();
}

void InMemorySignalingNode::OnClientSend(const std::string& connection_id,
                                         std::vector<char> octets) {
  std::lock_guard<std::mutex> lock(mutex_);
  sent_.push_back(SentFrame{connection_id, std::move(octets)});
}

}  // namespace vexo
