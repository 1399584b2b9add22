#include "media_engine/transport/nbr_net_transport_node.h"

#include <utility>

#include "base/engine/not_available.h"
#include "base/rtc/location.h"
#include "base/rtc/logging.h"
#include "base/rtc/thread.h"
#include "media_engine/nbr_global_context.h"
#include "media_engine/nbr_network_context.h"
#include "media_engine/nbr_pipeline.h"
#include "media_engine/nbr_pipeline_common.h"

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

namespace nbr_net_transport_node {

int32_t TransportPortRole(const NBRPortParams& params) {
  auto it = params.find(kPortKeyTransportRole);
  return it == params.end() ? -1 : it->second.GetInt32(-1);
}

uint32_t TransportPortPipelineId(const NBRPortParams& params) {
  auto it = params.find(0);
  return it == params.end() ? 0 : it->second.GetUint32(0);
}

}  // namespace nbr_net_transport_node

NBRInputPort* NBRNetTransportNode::create_input_port(
    const NBRPortParams& params) {
  const int32_t role = nbr_net_transport_node::TransportPortRole(params);
  if (role == kTransportFromRtcpSend) {
    rtcp_send_port_ = NBRNode::create_input_port(params);
    return rtcp_send_port_;
  }
  if (role == kTransportFromSendSideController) {
    rtp_send_port_ = NBRNode::create_input_port(params);
    return rtp_send_port_;
  }
  return nullptr;
}

void NBRNetTransportNode::remove_input_port(NBRInputPort* port) {
  if (port && port == rtcp_send_port_) {
    erase_input_port(port);
    rtcp_send_port_ = nullptr;
  } else if (port && port == rtp_send_port_) {
    erase_input_port(port);
    rtp_send_port_ = nullptr;
  } else {
    RTC_LOG(LS_WARNING) << "put unknow input port to release";
  }
}

NBROutputPort* NBRNetTransportNode::create_output_port(
    const NBRPortParams& params) {
  const int32_t role = nbr_net_transport_node::TransportPortRole(params);
  if (role == kTransportToRtcpReceive) {
    rtcp_receive_port_ = NBRNode::create_output_port(params);
    return rtcp_receive_port_;
  }
  if (role != kTransportToRemoteController)
    return nullptr;
  const uint32_t pipeline_id =
      nbr_net_transport_node::TransportPortPipelineId(params);
  NBROutputPort* port = nullptr;
  OnNetworkThread([&] {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = receive_ports_.find(pipeline_id);
    // An unlinked pipeline keeps the port it has; a linked one gets a new
    // port in place of the old one.
    if (it != receive_ports_.end() &&
        transports_.find(pipeline_id) == transports_.end()) {
      port = it->second;
      return;
    }
    port = NBRNode::create_output_port(params);
    receive_ports_[pipeline_id] = port;
  });
  return port;
}

void NBRNetTransportNode::remove_output_port(NBROutputPort* port) {
  // Any port may go: the receive-port table must not keep a freed port.
  NBRNode::remove_output_port(port);
  if (port && port == rtcp_receive_port_)
    rtcp_receive_port_ = nullptr;
  PruneReceivePorts();
}

void NBRNetTransportNode::release_output_port_by_pipeline_id(
    uint32_t pipeline_id) {
  OnNetworkThread([&] {
    NBROutputPort* port = nullptr;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      auto it = receive_ports_.find(pipeline_id);
      if (it != receive_ports_.end()) {
        port = it->second;
        receive_ports_.erase(it);
      }
    }
    if (port)
      erase_output_port(port);
    else
      NBRNode::release_output_port_by_pipeline_id(pipeline_id);
    if (rtcp_receive_port_) {
      bool present = false;
      for (const auto& owned : output_ports())
        present = present || owned.get() == rtcp_receive_port_;
      if (!present)
        rtcp_receive_port_ = nullptr;
    }
    PruneReceivePorts();
  });
}

void NBRNetTransportNode::PruneReceivePorts() {
  std::lock_guard<std::mutex> lock(mutex_);
  for (auto it = receive_ports_.begin(); it != receive_ports_.end();) {
    bool present = false;
    for (const auto& owned : output_ports())
      present = present || owned.get() == it->second;
    it = present ? std::next(it) : receive_ports_.erase(it);
  }
}

NBROutputPort* NBRNetTransportNode::receive_port(uint32_t pipeline_id) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = receive_ports_.find(pipeline_id);
  return it == receive_ports_.end() ? nullptr : it->second;
}

int32_t NBRNetTransportNode::on_state_change(int32_t /*from*/, int32_t to) {
  if (to != kPlaying)
    return 0;
  int32_t result = 0;
  const char* kPrefix = "<NBRNetTransportNode::onPlaying> : ";
  if (!rtcp_send_port_) {
    RTC_LOG(LS_ERROR) << kPrefix << "no set port for rtcp sender ";
    result = 1;
  }
  if (!rtp_send_port_) {
    RTC_LOG(LS_ERROR) << kPrefix << "no set port for rtp sender ";
    result = 1;
  }
  if (!rtcp_receive_port_) {
    RTC_LOG(LS_ERROR) << kPrefix << "no set port for rtcp receive ";
    result = 1;
  }
  if (!has_send_over_callback()) {
    RTC_LOG(LS_ERROR) << kPrefix << "no set send over callback";
    result = 1;
  }
  return result;
}

void NBRNetTransportNode::ReceiveRtpPacket(uint32_t pipeline_id,
                                           NBRNetRtpPacket packet) {
  if (state() != kPlaying && state() != kPaused) {
    RTC_LOG(LS_WARNING) << "get rtp when NBRState is not playing or paused";
    return;
  }
  if (!packet.valid()) {
    RTC_LOG(LS_WARNING) << "get rtp packet empty, drop it";
    return;
  }
  const int64_t now_ns = clock_->NowNs();
  NBRRtpPacketInfo* info = packet.info();
  info->arrival_time_ns = now_ns;
  NBROutputPort* port = receive_port(pipeline_id);
  if (!port) {
    RTC_LOG(LS_WARNING) << "receive for pipeline id " << pipeline_id
                        << " before port set";
    return;
  }
  NBRGlobalContext* context = NodePipelineContext(this);
  NBRNetworkContext* network =
      context ? context->find_network_context(pipeline_id) : nullptr;
  if (!network) {
    RTC_LOG(LS_WARNING) << "receive packet for pipeline " << pipeline_id
                        << " when pipline removed";
    return;
  }
  const uint32_t ssrc = packet.Ssrc();
  bool protection = false;
  for (uint32_t listed : network->ssrc_list)
    protection = protection || listed == ssrc;
  if (protection) {
    info->packet_type = 1;
  } else {
    info->packet_type = 4;
    packet.buffer()->set_side_data(nenr, static_cast<uint64_t>(now_ns));
  }
  info->extension_map.clear();
  for (const auto& entry : network->extension_map) {
    if (entry.first <= 0 || entry.first >= kRtpExtensionNone ||
        entry.second <= 0 || entry.second > 255)
      continue;
    info->extension_map.emplace_back(static_cast<RtpExtensionType>(entry.first),
                                     static_cast<uint8_t>(entry.second));
  }
  info->media_kind = static_cast<uint32_t>(network->media_kind);
  info->pipeline_id = pipeline_id;
  std::unique_ptr<NBRBuffer> buffer = packet.Release();
  port->push(buffer);
}

void NBRNetTransportNode::ReceiveRtcpPacket(
    const uint8_t* data,
    size_t size,
    int64_t receive_time_us,
    const std::unordered_set<uint32_t>& pipeline_ids) {
  if (state() != kPlaying) {
    RTC_LOG(LS_WARNING) << "get rtcp packet before playing, drop it";
    return;
  }
  if (!data || size == 0 || !rtcp_receive_port_)
    return;
  auto memory = std::make_unique<NBRCpuMemory>(size + 2);
  if (!memory->mutable_data()) {
    if (NBRGlobalContext* context = NodePipelineContext(this))
      context->failed_packet_allocations.fetch_add(1);
    return;
  }
  memory->append(data, size);
  std::unique_ptr<NBRBuffer> buffer = NBRBuffer::Create(kNetworkPacket);
  buffer->append_memory(std::move(memory));
  NBRNetworkPacketInfo* info = buffer->network_info();
  info->receive_time = receive_time_us;
  info->pipeline_ids.insert(pipeline_ids.begin(), pipeline_ids.end());
  rtcp_receive_port_->push(buffer);
}

void NBRNetTransportNode::OnPacketSent(int64_t packet_id) {
  if (packet_id < 1)
    return;
  SendOverCallback callback;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    callback = send_over_;
  }
  if (!callback)
    return;
  NBRSentPacketInfo info;
  info.packet_id = packet_id;
  info.send_time_ms = clock_->NowNs() / 1000000;
  callback(1, info);
}

int32_t NBRNetTransportNode::on_push(NBRInputPort* /*port*/,
                                     std::unique_ptr<NBRBuffer>& buffer) {
  // Not playing: the buffer stays with the caller.
  if (state() != kPlaying)
    return kTransferNotCarried;
  // Nothing sends yet: the packet is dropped and never reported as sent.
  buffer.reset();
  if (!send_reported_.exchange(true))
    vexo::NotAvailableVoid("transport", "send rtp packet");
  return kTransferNotHandled;
}

}  // namespace nbr
