#include "media_engine/transport/nbr_net_transport_node.h"

#include <algorithm>
#include <utility>

#include "base/rtc/location.h"
#include "base/rtc/logging.h"
#include "base/rtc/thread.h"
#include "media_engine/context/nbr_global_context.h"
#include "media_engine/context/nbr_network_context.h"
#include "media_engine/framework/nbr_pipeline.h"
#include "media_engine/framework/nbr_pipeline_common.h"
#include "media_engine/rtp_rtcp/media_unit_rtp_packet_size.h"
#include "media_engine/transport/nbr_net_rtp_transport_adapter.h"
#include "media_engine/transport/rtp_transport.h"

namespace nbr {
namespace nbr_net_transport_node {

// The id of the posted send messages.
constexpr uint32_t kSendMessageId = 0;
// The packet flags every send passes to the transport.
constexpr int kSendPacketFlags = 1;
// Packet classes of received RTP.
constexpr uint32_t kProtectionPacket = 1;
constexpr uint32_t kMediaPacket = 4;

int32_t TransportPortRole(const NBRPortParams& params) {
  auto it = params.find(kPortKeyTransportRole);
  return it == params.end() ? -1 : it->second.GetInt32(-1);
}

uint32_t TransportPortPipelineId(const NBRPortParams& params) {
  auto it = params.find(0);
  return it == params.end() ? 0 : it->second.GetUint32(0);
}

// Packets of the stream's FEC SSRCs carry protection (FEC) data.
bool IsProtectionSsrc(const NBRNetworkContext& network, uint32_t ssrc) {
  return std::find(network.fec_ssrcs.begin(), network.fec_ssrcs.end(), ssrc) !=
         network.fec_ssrcs.end();
}

}  // namespace nbr_net_transport_node

namespace tn = nbr_net_transport_node;

NBRNetTransportNode::NBRNetTransportNode(
    NBRNodeFactory* factory,
    const NBRNetTransportNodeSettings& settings)
    : NBRForwardingNode(factory),
      network_thread_(settings.network_thread),
      clock_(settings.clock ? settings.clock
                            : std::make_shared<NbrSteadyClock>()),
      send_buffer_(0, kSendBufferCapacity) {}

NBRNetTransportNode::~NBRNetTransportNode() {
  // Sends still waiting in the thread's queue are dropped with their
  // buffers.
  if (network_thread_)
    network_thread_->Clear(this);
  OnNetworkThread("~NBRNetTransportNode", [this] {
    std::vector<uint32_t> linked;
    for (const auto& entry : adapters_)
      linked.push_back(entry.first);
    for (uint32_t pipeline_id : linked) {
      UnlinkOnThread(pipeline_id);
      NBROutputPort* port = receive_port(pipeline_id);
      {
        std::lock_guard<std::mutex> lock(mutex_);
        receive_ports_.erase(pipeline_id);
      }
      if (port)
        erase_output_port(port);
    }
  });
}

template <typename Fn>
void NBRNetTransportNode::OnNetworkThread(const char* location, Fn fn) {
  if (network_thread_ && !network_thread_->IsCurrent())
    network_thread_->Invoke<void>(RTC_FROM_HERE_WITH_FUNCTION(location), fn);
  else
    fn();
}

void NBRNetTransportNode::set_send_over_callback(SendOverCallback callback) {
  // The mutex orders it with the network thread's reads.
  std::lock_guard<std::mutex> lock(mutex_);
  send_over_callback_ = std::move(callback);
}

NBRNetTransportNode::AdapterPtr NBRNetTransportNode::AdapterFor(
    vexo::RtpTransport* rtp_transport) {
  for (const auto& entry : adapters_) {
    if (entry.second && entry.second->rtp_transport() == rtp_transport)
      return entry.second;
  }
  auto adapter = std::make_shared<NBRNetRtpTransportAdapter>(rtp_transport,
                                                             network_thread_);
  adapter->set_rtcp_received_callback(
      [this](rtc::CopyOnWriteBuffer* packet, int64_t receive_time_us,
             std::shared_ptr<NBRNetRtpTransportAdapter::PipelineIdSet> ids) {
        if (packet && ids)
          ReceiveRtcpPacket(packet->cdata(), packet->size(), receive_time_us,
                            *ids);
      });
  adapter->set_packet_sent_callback(
      [this](const rtc::SentPacket& sent) { OnPacketSent(sent.packet_id); });
  adapter->set_rtcp_unprotect_failures_callback([this](int count) {
    if (NBRGlobalContext* context = NodePipelineContext(this))
      context->rtcp_unprotect_failures.store(count);
  });
  adapter->set_rtp_unprotect_failures_callback([this](int count) {
    if (NBRGlobalContext* context = NodePipelineContext(this))
      context->rtp_unprotect_failures.store(count);
  });
  return adapter;
}

bool NBRNetTransportNode::link_rtp_transport(vexo::RtpTransport* rtp_transport,
                                             uint32_t pipeline_id) {
  NBRGlobalContext* context = NodePipelineContext(this);
  NBRNetworkContext* network =
      context ? context->find_network_context(pipeline_id) : nullptr;
  bool linked = false;
  OnNetworkThread("link_rtp_transport", [&] {
    if (!network) {
      RTC_LOG(LS_ERROR) << "link pipeline " << pipeline_id
                        << " without network context";
      return;
    }
    if (!rtp_transport) {
      RTC_LOG(LS_ERROR) << "link pipeline " << pipeline_id
                        << " to a null rtp transport";
      return;
    }
    rtp_transport->RegisterPipeline(network->registered_ssrc);
    linked = LinkOnThread(AdapterFor(rtp_transport), network, pipeline_id);
  });
  return linked;
}

bool NBRNetTransportNode::LinkOnThread(const AdapterPtr& adapter,
                                       NBRNetworkContext* network,
                                       uint32_t pipeline_id) {
  RTC_LOG(LS_INFO) << "link pipeline " << pipeline_id;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (adapters_.count(pipeline_id)) {
      RTC_LOG(LS_ERROR) << "duplicate sub pipeline id " << pipeline_id;
      return false;
    }
    adapters_[pipeline_id] = adapter;
    network_contexts_[pipeline_id] = network;
  }
  adapter->AddPipeline(pipeline_id);
  if (network->no_demux_sink)
    return true;
  auto sink = std::make_unique<NBRNetRtpPacketSink>(
      [this, pipeline_id](NBRNetRtpPacket packet) {
        ReceiveRtpPacket(pipeline_id, std::move(packet));
      },
      [this, pipeline_id] { return IsReceivePortActive(pipeline_id); });
  const bool registered = adapter->RegisterSink(CriteriaOf(pipeline_id),
                                                std::move(sink), pipeline_id);
  if (registered) {
    std::lock_guard<std::mutex> lock(mutex_);
    sink_pipelines_.insert(pipeline_id);
  }
  return registered;
}

RtpDemuxerCriteria NBRNetTransportNode::CriteriaOf(uint32_t pipeline_id) const {
  RtpDemuxerCriteria criteria;
  NBRNetworkContext* network = LinkedContext(pipeline_id);
  if (!network) {
    RTC_LOG(LS_WARNING) << "no find pipeline id in global ctx " << pipeline_id;
    return criteria;
  }
  criteria.mid = network->mid;
  criteria.rsid = network->rsid;
  // Every SSRC of the stream: media, FEC and retransmission. SSRC 0 is
  // an unset field, never a stream.
  auto add = [&criteria](uint32_t ssrc) {
    if (ssrc != 0)
      criteria.ssrcs.insert(ssrc);
  };
  add(network->ssrc);
  add(network->remote_ssrc);
  for (uint32_t ssrc : network->ssrc_list)
    add(ssrc);
  for (uint32_t ssrc : network->fec_ssrcs)
    add(ssrc);
  for (const auto& entry : network->rtx_ssrcs)
    add(entry.second);
  for (uint32_t ssrc : network->ssrc_set)
    add(ssrc);
  for (int32_t payload_type : network->payload_type_list) {
    if (payload_type >= 0 && payload_type < 128)
      criteria.payload_types.insert(static_cast<uint8_t>(payload_type));
  }
  criteria.payload_types.insert(network->payload_type_set.begin(),
                                network->payload_type_set.end());
  return criteria;
}

NBRNetworkContext* NBRNetTransportNode::LinkedContext(
    uint32_t pipeline_id) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = network_contexts_.find(pipeline_id);
  return it == network_contexts_.end() ? nullptr : it->second;
}

bool NBRNetTransportNode::unlink_rtp_transport(uint32_t pipeline_id) {
  bool unlinked = false;
  OnNetworkThread("unlink_rtp_transport",
                  [&] { unlinked = UnlinkOnThread(pipeline_id); });
  return unlinked;
}

bool NBRNetTransportNode::UnlinkOnThread(uint32_t pipeline_id) {
  RTC_LOG(LS_INFO) << "Unlink rtp transport for pipeline " << pipeline_id;
  AdapterPtr adapter;
  bool has_sink = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = adapters_.find(pipeline_id);
    if (it == adapters_.end())
      return false;
    adapter = it->second;
    // The pipeline's network context may already be gone with its pipeline
    // (the engine removes pipelines before the node unlinks them), so what
    // the link registered is remembered here rather than read from it.
    has_sink = sink_pipelines_.erase(pipeline_id) > 0;
  }
  if (adapter && has_sink)
    adapter->UnregisterSink(pipeline_id);
  if (adapter)
    adapter->RemovePipeline(pipeline_id);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    adapters_.erase(pipeline_id);
    RTC_LOG(LS_INFO) << "remove successed " << pipeline_id;
    network_contexts_.erase(pipeline_id);
  }
  // The last pipeline of a transport releases its adapter here.
  adapter.reset();
  return true;
}

bool NBRNetTransportNode::update_rtp_transport(
    vexo::RtpTransport* rtp_transport,
    uint32_t pipeline_id) {
  RTC_LOG(LS_INFO) << "update rtp transport " << pipeline_id;
  NBRGlobalContext* context = NodePipelineContext(this);
  NBRNetworkContext* network =
      context ? context->find_network_context(pipeline_id) : nullptr;
  bool updated = false;
  OnNetworkThread("update_rtp_transport", [&] {
    if (!rtp_transport || !network)
      return;
    AdapterPtr adapter = AdapterFor(rtp_transport);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      auto it = adapters_.find(pipeline_id);
      if (it != adapters_.end() && it->second == adapter) {
        updated = true;
        return;
      }
    }
    UnlinkOnThread(pipeline_id);
    rtp_transport->RegisterPipeline(network->registered_ssrc);
    updated = LinkOnThread(adapter, network, pipeline_id);
  });
  return updated;
}

vexo::RtpTransport* NBRNetTransportNode::rtp_transport(
    uint32_t pipeline_id) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = adapters_.find(pipeline_id);
  return it == adapters_.end() || !it->second ? nullptr
                                              : it->second->rtp_transport();
}

size_t NBRNetTransportNode::rtp_transport_count() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return adapters_.size();
}

size_t NBRNetTransportNode::adapter_count() const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<const NBRNetRtpTransportAdapter*> distinct;
  for (const auto& entry : adapters_) {
    if (std::find(distinct.begin(), distinct.end(), entry.second.get()) ==
        distinct.end())
      distinct.push_back(entry.second.get());
  }
  return distinct.size();
}

bool NBRNetTransportNode::has_send_over_callback() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return static_cast<bool>(send_over_callback_);
}

NBRInputPort* NBRNetTransportNode::create_input_port(
    const NBRPortParams& params) {
  const int32_t role = tn::TransportPortRole(params);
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
  const int32_t role = tn::TransportPortRole(params);
  if (role == kTransportToRtcpReceive) {
    rtcp_receive_port_ = NBRNode::create_output_port(params);
    return rtcp_receive_port_;
  }
  if (role != kTransportToRemoteController)
    return nullptr;
  const uint32_t pipeline_id = tn::TransportPortPipelineId(params);
  NBROutputPort* port = nullptr;
  OnNetworkThread("request_new_output_port", [&] {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      auto it = receive_ports_.find(pipeline_id);
      // An unlinked pipeline keeps the port it has; a linked one gets a new
      // port in place of the old one.
      if (it != receive_ports_.end() &&
          adapters_.find(pipeline_id) == adapters_.end()) {
        port = it->second;
        return;
      }
    }
    port = NBRNode::create_output_port(params);
    std::lock_guard<std::mutex> lock(mutex_);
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
  OnNetworkThread("release_output_port_by_pipeline_id", [&] {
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

bool NBRNetTransportNode::IsReceivePortActive(uint32_t pipeline_id) const {
  NBROutputPort* port = receive_port(pipeline_id);
  return port && port->active();
}

int32_t NBRNetTransportNode::on_state_change(int32_t /*from*/, int32_t to) {
  if (to != kPlaying)
    return 0;
  // The fixed ports are made on the caller's thread and the callback is
  // read under the mutex: the check needs no hop to the network thread.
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
  NBRNetworkContext* network = LinkedContext(pipeline_id);
  if (!network) {
    RTC_LOG(LS_WARNING) << "receive packet for pipeline " << pipeline_id
                        << " when pipline removed";
    return;
  }
  if (tn::IsProtectionSsrc(*network, packet.Ssrc())) {
    info->packet_type = tn::kProtectionPacket;
  } else {
    info->packet_type = tn::kMediaPacket;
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
  info->mode = network->media_kind;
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
  if (!data || size == 0)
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
  if (rtcp_receive_port_)
    rtcp_receive_port_->push(buffer);
}

void NBRNetTransportNode::OnPacketSent(int64_t packet_id) {
  if (packet_id < 1)
    return;
  SendOverCallback callback;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    callback = send_over_callback_;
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
  if (!buffer)
    return kTransferOk;
  // The pushing node never waits for the network: the send is posted, also
  // from the network thread itself, so that a sent-packet report never
  // reaches the pusher while it is still inside its push.
  if (network_thread_) {
    network_thread_->Post(
        RTC_FROM_HERE_WITH_FUNCTION("on_push_buffer"), this, tn::kSendMessageId,
        new rtc::ScopedMessageData<NBRBuffer>(std::move(buffer)));
    return kTransferOk;
  }
  SendBuffer(std::move(buffer));
  return kTransferOk;
}

void NBRNetTransportNode::OnMessage(rtc::Message* message) {
  if (!message || message->message_id != tn::kSendMessageId)
    return;
  std::unique_ptr<rtc::MessageData> data(message->pdata);
  message->pdata = nullptr;
  auto* scoped = static_cast<rtc::ScopedMessageData<NBRBuffer>*>(data.get());
  if (scoped)
    SendBuffer(std::move(scoped->data()));
}

void NBRNetTransportNode::SendBuffer(std::unique_ptr<NBRBuffer> buffer) {
  if (!buffer)
    return;
  if (buffer->kind() == kRtpPacket)
    SendRtp(std::move(buffer));
  else if (buffer->kind() == kNetworkPacket)
    SendRtcp(std::move(buffer));
  // Other kinds are freed here.
}

void NBRNetTransportNode::SendRtp(std::unique_ptr<NBRBuffer> buffer) {
  NBRNetRtpPacket packet(std::move(buffer));
  if (!packet.valid())
    return;
  const NBRRtpPacketInfo* info = packet.info();
  rtc::PacketOptions options;
  options.packet_id = info->transport_packet_id;
  const uint32_t pipeline_id = info->pipeline_id;
  const uint32_t packet_type = info->packet_type;
  packet.buffer()->set_side_data(nENS, static_cast<uint64_t>(clock_->NowNs()));
  const size_t size = MediaUnitRtpPacketSize(packet);
  if (size == 0)
    return;
  // The one send buffer is reused; it is copied first only while the
  // transport still holds the previous datagram.
  send_buffer_.SetSize(size);
  packet.CopyTo(send_buffer_.MutableData());
  if (packet_type == tn::kMediaPacket) {
    if (NBRNetworkContext* network = LinkedContext(pipeline_id)) {
      if (network->media_kind == 2)
        options.packet_kind = 2 * network->send_priority + 1;
      else if (network->media_kind == 1)
        options.packet_kind = 2 * network->send_priority;
    }
  }
  SendThroughAdapter(pipeline_id, options, false);
}

void NBRNetTransportNode::SendRtcp(std::unique_ptr<NBRBuffer> buffer) {
  const NBRNetworkPacketInfo* info = buffer->network_info();
  if (!info || info->pipeline_ids.empty() || buffer->memories().empty())
    return;
  const NBRMemory* memory = buffer->memory(0);
  const NBRCpuMemory* block = memory ? memory->as_cpu_memory() : nullptr;
  if (!block || !block->data() || block->size() == 0)
    return;
  const uint32_t pipeline_id = *info->pipeline_ids.begin();
  send_buffer_.SetData(block->data(), block->size());
  SendThroughAdapter(pipeline_id, rtc::PacketOptions(), true);
}

void NBRNetTransportNode::SendThroughAdapter(uint32_t pipeline_id,
                                             const rtc::PacketOptions& options,
                                             bool rtcp) {
  AdapterPtr adapter;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = adapters_.find(pipeline_id);
    if (it != adapters_.end())
      adapter = it->second;
  }
  if (!adapter || !adapter->rtp_transport()) {
    RTC_LOG(LS_WARNING) << "pipeline " << pipeline_id
                        << " send data before set rtp transport";
    return;
  }
  // A transport that cannot write yet drops the datagram silently.
  if (!adapter->rtp_transport()->IsWritable(rtcp))
    return;
  if (rtcp)
    adapter->SendRtcpPacket(&send_buffer_, options, tn::kSendPacketFlags);
  else
    adapter->SendRtpPacket(&send_buffer_, options, tn::kSendPacketFlags);
}

}  // namespace nbr
