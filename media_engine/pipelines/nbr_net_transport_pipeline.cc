#include "media_engine/pipelines/nbr_net_transport_pipeline.h"

#include <utility>

#include "base/media/nbr_clock.h"
#include "base/rtc/location.h"
#include "base/rtc/logging.h"
#include "base/rtc/thread.h"
#include "media_engine/congestion_control/nbr_congestion_controller_nodes.h"
#include "media_engine/context/nbr_global_context.h"
#include "media_engine/framework/nbr_node_interfaces.h"
#include "media_engine/pipelines/nbr_pipeline_node_settings.h"
#include "media_engine/rtp_rtcp/nbr_net_rtcp_recv_node.h"
#include "media_engine/transport/nbr_net_reliable_message_node.h"
#include "media_engine/transport/nbr_net_transport_node.h"

namespace nbr {

namespace {

NBRPortParams TransportRoleParams(int32_t role) {
  NBRPortParams params;
  params[kPortKeyTransportRole] = NbrMessageValue::FromInt32(role);
  return params;
}

std::shared_ptr<NBRTaskQueue> QueueOn(rtc::Thread* thread) {
  if (!thread)
    return nullptr;
  return std::shared_ptr<NBRTaskQueue>(CreateNbrTaskQueueOnRtcThread(thread));
}

NBRNetSendSideCongestionControllerNode* AsController(NBRNode* node) {
  return dynamic_cast<NBRNetSendSideCongestionControllerNode*>(node);
}

// The report blocks of the RTCP receive node as the controller takes them.
std::vector<ReportBlock> ReportBlocksFrom(
    const std::vector<RtcpReportBlockInfo>& infos) {
  std::vector<ReportBlock> blocks;
  blocks.reserve(infos.size());
  for (const RtcpReportBlockInfo& info : infos) {
    ReportBlock block;
    block.SetMediaSsrc(info.source_ssrc);
    block.SetFractionLost(info.fraction_lost);
    block.SetCumulativeLost(info.packets_lost);
    block.SetExtHighestSeqNum(info.extended_highest_sequence_number);
    block.SetJitter(info.jitter);
    block.SetLastSr(info.last_sr);
    block.SetDelayLastSr(info.delay_since_last_sr);
    blocks.push_back(block);
  }
  return blocks;
}

// The sender QoS feedback as the report record of fourteen fields.
NetworkReportRecord NetworkReportRecordFromQos(const NBRSenderQosRecord& qos) {
  NetworkReportRecord record;
  record.source_ssrc = qos.info.sender_ssrc;
  record.media_ssrc = qos.info.media_ssrc;
  record.reported_rate_kbps =
      static_cast<uint32_t>(qos.info.media_bitrate_kbps);
  record.value4 = static_cast<uint32_t>(qos.info.code_high);
  record.value5 = static_cast<uint32_t>(qos.info.rate_a);
  record.value6 = static_cast<uint32_t>(qos.info.rate_b);
  record.value7 = static_cast<uint32_t>(qos.info.values[0]);
  record.value8 = static_cast<uint32_t>(qos.info.values[1]);
  record.value9 = static_cast<uint32_t>(qos.info.values[2]);
  record.value10 = static_cast<uint32_t>(qos.info.values[3]);
  record.target_bitrate_kbps = qos.info.media_target_bitrate_kbps;
  return record;
}

}  // namespace

NBRNetTransportPipeline::NBRNetTransportPipeline(
    NBRNodeFactoryRegistry* registry,
    NBRGlobalContext* context,
    const std::string& name,
    NBRMessageManager* message_manager,
    rtc::Thread* network_thread,
    rtc::Thread* worker_thread,
    rtc::Thread* reliable_message_thread,
    std::unique_ptr<NBRNetTransportStartSettings> start_settings)
    : NBRPipeline(registry, context, name, message_manager, nullptr),
      network_thread_(network_thread),
      worker_thread_(worker_thread),
      reliable_message_thread_(reliable_message_thread
                                   ? reliable_message_thread
                                   : rtc::Thread::Current()) {
  NBRPipelineDescription description;
  description.pipeline_id = 0;
  description.pipeline_type = kPipelineTypeNetTransport;
  set_description(description);

  {
    SendSideCcNodeOptions settings;
    settings.pacer_enabled = 1;
    settings.pacer_interval_cap_ms = 5;
    settings.pacer_task_allowed = 1;
    // The network-probe pipeline caps the probe rate (kbit/s).
    settings.probe_rate_cap_kbps = start_settings && start_settings->present
                                       ? start_settings->start_value
                                       : 0;
    settings.worker_queue = QueueOn(worker_thread_);
    sscc_ = create_node("SSCC", "sender_side_congestion_controller", &settings);
  }
  {
    NBRNetTransportNodeSettings settings;
    settings.network_thread = network_thread_;
    ntra_ = create_node("NTra", "transport", &settings);
    if (auto* transport = dynamic_cast<NBRNetTransportNode*>(ntra_)) {
      transport->set_send_over_callback(
          [this](uint16_t sent, const NBRSentPacketInfo& info) {
            // The first value is the sent flag; the packet id is the
            // transport-wide sequence number the controller gave the packet.
            auto* controller = AsController(sscc_);
            if (controller && sent)
              controller->OnTransportSentPacket(
                  static_cast<uint16_t>(info.packet_id), info.send_time_ms);
          });
    }
  }
  {
    NBRRtcpSendNodeSettings settings;
    settings.task_queue = QueueOn(worker_thread_);
    nrts_ = create_node("NRtS", "rtcp_send", &settings);
  }
  {
    NBRRtcpRecvNodeSettings settings;
    settings.task_queue = QueueOn(worker_thread_);
    nrtr_ = create_node("NRtR", "rtcp_recv", &settings);
    InstallCallbacks();
  }
  {
    NBRNetReliableMessageNodeSettings settings;
    settings.thread = reliable_message_thread_;
    nrm_ = create_node("NRM", "reliable_message", &settings);
  }
  if (sscc_ && ntra_) {
    NBRNode::connect(sscc_, {}, ntra_,
                     TransportRoleParams(kTransportFromSendSideController),
                     kLinkPush);
  }
  if (nrts_ && ntra_) {
    NBRNode::connect(nrts_, {}, ntra_,
                     TransportRoleParams(kTransportFromRtcpSend), kLinkPush);
  }
  if (ntra_ && nrtr_) {
    NBRNode::connect(ntra_, TransportRoleParams(kTransportToRtcpReceive), nrtr_,
                     {}, kLinkPush);
  }
  set_pipeline(this);

  post_thread_ = rtc::Thread::Create();
  post_thread_->SetName("NBRNetPostPacket", nullptr);
  post_thread_->Start();
}

NBRNetTransportPipeline::~NBRNetTransportPipeline() {
  for (auto& entry : controllers_)
    remove_node(entry.second);
  controllers_.clear();
  sscc_ = ntra_ = nrts_ = nrtr_ = nrm_ = nullptr;
  // The children stop before the thread their task queues run on goes.
  StopAndClearChildren();
  post_thread_.reset();
}

void NBRNetTransportPipeline::InstallCallbacks() {
  auto* receive = dynamic_cast<NBRRtcpReceiveNodeOps*>(nrtr_);
  if (!receive)
    return;
  receive->set_sender_qos_callback([this](const uint8_t* record, size_t size) {
    auto* controller = AsController(sscc_);
    if (!controller || !record || size != sizeof(NBRSenderQosRecord))
      return;
    const auto* qos = reinterpret_cast<const NBRSenderQosRecord*>(record);
    controller->OnNetworkReportRecord(NetworkReportRecordFromQos(*qos));
  });
  receive->set_nack_callback([this](int32_t pipeline_id, int32_t ssrc,
                                    const std::vector<uint16_t>& list) {
    if (auto* controller = AsController(sscc_)) {
      controller->OnNackList(static_cast<uint32_t>(pipeline_id),
                             static_cast<uint32_t>(ssrc), list);
    }
  });
  receive->set_remb_callback([this](uint32_t bitrate, uint64_t /*ssrcs*/) {
    if (auto* controller = AsController(sscc_))
      controller->OnReceiverBitrateLimit(bitrate, SteadyNowNs() / 1000000);
  });
  receive->set_packet_loss_callback([this](uint8_t a, uint8_t b, uint8_t c,
                                           const void* data, uint32_t value) {
    auto* controller = AsController(sscc_);
    if (!controller)
      return;
    const int64_t now_ms =
        data ? *static_cast<const int64_t*>(data) : SteadyNowNs() / 1000000;
    controller->OnRemoteLossReport(a, b, c, now_ms, value);
  });
  receive->set_report_blocks_callback([this](const void* blocks, int64_t rtt_ms,
                                             int64_t now_ms, int64_t value) {
    auto* controller = AsController(sscc_);
    if (!controller || !blocks)
      return;
    const auto& infos =
        *static_cast<const std::vector<RtcpReportBlockInfo>*>(blocks);
    controller->OnReportBlocks(ReportBlocksFrom(infos), rtt_ms, now_ms,
                               static_cast<uint32_t>(value));
  });
  receive->set_transport_feedback_callback([this](const void* feedback) {
    auto* controller = AsController(sscc_);
    if (!controller || !feedback)
      return;
    const auto* octets =
        static_cast<const NBRTransportFeedbackOctets*>(feedback);
    if (!octets->octets)
      return;
    controller->OnTransportFeedbackPacket(
        octets->octets->data(), octets->octets->size(), octets->arrival_ms);
  });
  receive->set_extended_report_callback(
      [this](int32_t value, const void* record) {
        if (auto* send = dynamic_cast<NBRRtcpSendNodeOps*>(nrts_))
          send->on_extended_report(value, record);
      });
}

NBRNode* NBRNetTransportPipeline::remote_controller(
    uint32_t pipeline_id) const {
  auto it = controllers_.find(pipeline_id);
  return it == controllers_.end() ? nullptr : it->second;
}

void NBRNetTransportPipeline::register_pipeline_id(
    void* rtp_transport,
    std::shared_ptr<NBRReliableMessageObserver> observer,
    uint32_t pipeline_id) {
  if (auto* receive = dynamic_cast<NBRRtcpReceiveNodeOps*>(nrtr_))
    receive->register_pipeline_id(pipeline_id);
  if (auto* transport = dynamic_cast<NBRNetTransportNode*>(ntra_))
    transport->link_rtp_transport(
        static_cast<vexo::RtpTransport*>(rtp_transport), pipeline_id);
  if (auto* reliable = dynamic_cast<NBRNetReliableMessageNode*>(nrm_))
    reliable->link_reliable_message_observer(std::move(observer), pipeline_id);
  if (auto* send = dynamic_cast<NBRRtcpSendNodeOps*>(nrts_))
    send->register_pipeline_id(pipeline_id);
}

void NBRNetTransportPipeline::UnregisterPipelineId(uint32_t pipeline_id) {
  if (auto* send = dynamic_cast<NBRRtcpSendNodeOps*>(nrts_))
    send->remove_pipeline_id(pipeline_id, true);
  if (auto* transport = dynamic_cast<NBRNetTransportNode*>(ntra_))
    transport->unlink_rtp_transport(pipeline_id);
  if (auto* reliable = dynamic_cast<NBRNetReliableMessageNode*>(nrm_))
    reliable->unlink_reliable_message_observer(pipeline_id);
  if (auto* receive = dynamic_cast<NBRRtcpReceiveNodeOps*>(nrtr_))
    receive->remove_pipeline_id(pipeline_id);
}

NBRInputPort* NBRNetTransportPipeline::add_send_stream(
    const NBRPipelineConfig& config) {
  const uint32_t id = config.id();
  bool screen = false;
  if (const auto* audio =
          dynamic_cast<const NBRAudioSendPipelineConfig*>(&config)) {
    screen = audio->screen;
  }
  NBRPortParams params = NBRPipelineIdParams(id);
  params[kPortKeyScreen] = NbrMessageValue::FromBool(screen);
  NBRInputPort* port = NBRCreateInputPort(sscc_, params, kLinkPush);
  register_pipeline_id(config.rtp_transport, config.observer, id);
  return port;
}

std::vector<NBRInputPort*> NBRNetTransportPipeline::add_send_layers(
    const NBRVideoEncodePipelineConfig& config) {
  const uint32_t id = config.id();
  std::vector<NBRInputPort*> ports;
  if (sscc_) {
    for (int32_t i = 0; i < config.stream_count; ++i) {
      NBRPortParams params = NBRPipelineIdParams(id);
      params[kPortKeyStreamIndex] =
          NbrMessageValue::FromUint32(static_cast<uint32_t>(i));
      params[kPortKeyScreen] = NbrMessageValue::FromBool(config.screen);
      ports.push_back(NBRCreateInputPort(sscc_, params, kLinkPush));
    }
  }
  register_pipeline_id(config.rtp_transport, config.observer, id);
  return ports;
}

void NBRNetTransportPipeline::remove_send_stream(uint32_t pipeline_id) {
  NBRReleaseAllInputPorts(sscc_, pipeline_id);
  UnregisterPipelineId(pipeline_id);
}

void NBRNetTransportPipeline::remove_send_layers(uint32_t pipeline_id) {
  UnregisterPipelineId(pipeline_id);
  NBRReleaseAllInputPorts(sscc_, pipeline_id);
}

NBROutputPort* NBRNetTransportPipeline::add_receive_stream(
    const NBRPipelineConfig& config) {
  if (config.pipeline_type != kPipelineTypeVideoDecode &&
      config.pipeline_type != kPipelineTypeAudioReceive) {
    return nullptr;
  }
  const uint32_t id = config.id();
  NBRNode* controller = remote_controller(id);
  if (!controller) {
    NBRRemoteCongestionControllerSettings settings;
    settings.rtp_transport = config.rtp_transport;
    settings.pipeline_id = id;
    settings.task_queue = QueueOn(post_thread_.get());
    controller = create_node(NBRNodeName("NRCC", id),
                             "remote_congestion_controller", &settings);
    if (!controller)
      return nullptr;
    controller->set_pipeline(this);
    controllers_[id] = controller;
  }
  controller->set_state(kReady);
  controller->set_state(kPlaying);
  if (ntra_) {
    NBRPortParams to_controller = NBRPipelineIdParams(id);
    to_controller[kPortKeyTransportRole] =
        NbrMessageValue::FromInt32(kTransportToRemoteController);
    NBRNode::connect(ntra_, to_controller, controller, {}, kLinkPush);
  }
  NBRPortParams out_params = NBRPipelineIdParams(id);
  out_params[kPortKeyTransportRole] =
      NbrMessageValue::FromInt32(kTransportToRemoteController);
  NBROutputPort* out = NBRCreateOutputPort(controller, out_params, kLinkPush);
  if (out)
    out->set_active(false);
  register_pipeline_id(config.rtp_transport, config.observer, id);
  return out;
}

void NBRNetTransportPipeline::remove_receive_stream(uint32_t pipeline_id) {
  NBRNode* controller = remote_controller(pipeline_id);
  if (controller)
    controller->set_state(kNull);
  UnregisterPipelineId(pipeline_id);
  NBRReleaseAllOutputPorts(ntra_, pipeline_id);
  if (controller) {
    controllers_.erase(pipeline_id);
    remove_node(controller);
  }
}

bool NBRNetTransportPipeline::link(NBRPipeline* other) {
  if (!other)
    return false;
  const int32_t type = other->pipeline_type();
  if (type != kPipelineTypeVideoDecode && type != kPipelineTypeAudioReceive)
    return false;
  auto* endpoint = dynamic_cast<NBRReceivePipelineEndpoint*>(other);
  if (!endpoint)
    return false;
  NBRInputPort* in = endpoint->create_receive_input_port();
  NBROutputPort* out = add_receive_stream(endpoint->receive_config());
  if (!in || !out) {
    RTC_LOG(LS_ERROR) << "net transport link failed, pipeline id: "
                      << other->pipeline_id();
    return false;
  }
  NBRPort::link(out, in);
  return true;
}

void NBRNetTransportPipeline::unlink(NBRPipeline* other) {
  if (!other)
    return;
  const uint32_t id = static_cast<uint32_t>(other->pipeline_id());
  set_receive_active(id, kNull);
  const int32_t type = other->pipeline_type();
  if (type != kPipelineTypeVideoDecode && type != kPipelineTypeAudioReceive)
    return;
  remove_receive_stream(id);
  other->release_input_port_by_pipeline_id(id);
}

int32_t NBRNetTransportPipeline::set_receive_active(uint32_t pipeline_id,
                                                    int32_t state) {
  NBRNode* controller = remote_controller(pipeline_id);
  if (!controller)
    return 1;
  for (auto& port : controller->output_ports()) {
    if (NBRPortPipelineId(port.get()) == static_cast<int64_t>(pipeline_id)) {
      port->set_active(state == kPlaying);
      break;
    }
  }
  return 0;
}

void NBRNetTransportPipeline::update_send_side_params() {
  NBRGlobalContext* global = context();
  if (!global)
    return;
  const int32_t priority = global->config().transport_thread_priority;
  if (priority == last_priority_)
    return;
  rtc::Thread* thread = post_thread_.get();
  thread->Invoke<void>(RTC_FROM_HERE, [this, thread, priority] {
    ++priority_tasks_;
    if (priority != -100)
      thread->SetPriority(priority);
  });
  last_priority_ = priority;
}

void NBRNetTransportPipeline::update_rtp_transport(uint32_t pipeline_id,
                                                   void* rtp_transport) {
  auto* transport = dynamic_cast<NBRNetTransportNode*>(ntra_);
  if (!transport ||
      !transport->update_rtp_transport(
          static_cast<vexo::RtpTransport*>(rtp_transport), pipeline_id)) {
    RTC_LOG(LS_ERROR)
        << "fatal error, update rtp transport in transport_node_ failed.";
  }
}

}  // namespace nbr
