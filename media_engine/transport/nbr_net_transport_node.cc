#include "media_engine/transport/nbr_net_transport_node.h"

#include <utility>

#include "base/engine/not_available.h"
#include "base/rtc/location.h"
#include "base/rtc/thread.h"

namespace nbr {

NBRNetTransportNode::NBRNetTransportNode(
    NBRNodeFactory* factory,
    const NBRNetTransportNodeSettings& settings)
    : NBRForwardingNode(factory),
      network_thread_(settings.network_thread),
      clock_(settings.clock ? settings.clock
                            : std::make_shared<NbrSteadyClock>()) {}

template <typename Fn>
void NBRNetTransportNode::OnNetworkThread(Fn fn) {
  if (network_thread_ && !network_thread_->IsCurrent())
    network_thread_->Invoke<void>(RTC_FROM_HERE, fn);
  else
    fn();
}

void NBRNetTransportNode::set_send_over_callback(SendOverCallback callback) {
  std::lock_guard<std::mutex> lock(mutex_);
  send_over_ = std::move(callback);
}

void NBRNetTransportNode::link_rtp_transport(void* rtp_transport,
                                             uint32_t pipeline_id) {
  OnNetworkThread([&] {
    std::lock_guard<std::mutex> lock(mutex_);
    transports_[pipeline_id] = rtp_transport;
  });
}

void NBRNetTransportNode::unlink_rtp_transport(uint32_t pipeline_id) {
  OnNetworkThread([&] {
    std::lock_guard<std::mutex> lock(mutex_);
    transports_.erase(pipeline_id);
  });
}

bool NBRNetTransportNode::update_rtp_transport(void* rtp_transport,
                                               uint32_t pipeline_id) {
  bool updated = false;
  OnNetworkThread([&] {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = transports_.find(pipeline_id);
    if (it == transports_.end())
      return;
    it->second = rtp_transport;
    updated = true;
  });
  return updated;
}

void* NBRNetTransportNode::rtp_transport(uint32_t pipeline_id) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = transports_.find(pipeline_id);
  return it == transports_.end() ? nullptr : it->second;
}

size_t NBRNetTransportNode::rtp_transport_count() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return transports_.size();
}

bool NBRNetTransportNode::has_send_over_callback() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return static_cast<bool>(send_over_);
}

int32_t NBRNetTransportNode::on_push(NBRInputPort* /*port*/,
                                     std::unique_ptr<NBRBuffer>& buffer) {
  // Nothing sends yet: the packet is dropped and never reported as sent.
  buffer.reset();
  if (!send_reported_.exchange(true))
    vexo::NotAvailableVoid("transport", "send rtp packet");
  return kTransferNotHandled;
}

}  // namespace nbr
