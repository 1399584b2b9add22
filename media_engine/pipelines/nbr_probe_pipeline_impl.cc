#include "media_engine/pipelines/nbr_probe_pipeline_impl.h"

#include <utility>

#include "base/rtc/location.h"
#include "base/rtc/logging.h"
#include "base/rtc/thread.h"
#include "media_engine/context/nbr_global_context.h"
#include "media_engine/pipelines/nbr_net_transport_pipeline.h"
#include "media_engine/pipelines/nbr_pipeline_config.h"

namespace nbr {

namespace {

constexpr int32_t kProbeResultMessage = 1021;

void FillProbeSendIdentity(NBRNetworkContext* network) {
  if (!network)
    return;
  network->ssrc_list = {1638};
  network->rtx_ssrcs = {{1638, 1640}};
  network->payload_type_list = {111};
  network->associated_payload_types = {{114, 111}};
  network->extension_map = {{5, 5}};
  network->probe_stream = true;
}

void FillProbeReceiveIdentity(NBRNetworkContext* network) {
  if (!network)
    return;
  network->ssrc_list = {2182, 2183};
  network->remote_ssrc = 2182;
  network->rtx_ssrcs = {{2182, 2184}};
  network->payload_type_list = {111};
  network->associated_payload_types = {{114, 111}};
  network->extension_map = {{5, 5}};
  network->probe_stream = true;
}

}  // namespace

template <typename Fn>
void NBRProbePipelineImpl::OnThread(rtc::Thread* thread, Fn fn) {
  if (thread && !thread->IsCurrent())
    thread->Invoke<void>(RTC_FROM_HERE, fn);
  else
    fn();
}

NBRProbePipelineImpl::NBRProbePipelineImpl(NBRNodeFactoryRegistry* registry,
                                           NBRGlobalContext* context,
                                           const std::string& name,
                                           NBRMessageManager* message_manager,
                                           rtc::Thread* network_thread,
                                           rtc::Thread* worker_thread,
                                           rtc::Thread* engine_thread,
                                           const NBRProbeConfig& config)
    : NBRPipeline(registry, context, name, message_manager, nullptr),
      config_(config),
      network_thread_(network_thread),
      worker_thread_(worker_thread),
      engine_thread_(engine_thread),
      factory_(config.transport_factory) {
  OnThread(engine_thread_, [this] {
    set_handler_name("NBRProbePipelineImpl");
    auto start = std::make_unique<NBRNetTransportStartSettings>();
    start->enabled = config_.transport_flag;
    start->present = config_.uplink_probe;
    start->start_value = config_.uplink_start_rate;
    start->second_enabled = config_.downlink_probe;
    start->second_value = config_.downlink_value;
    transport_pipeline_ = std::make_unique<NBRNetTransportPipeline>(
        this->registry(), this->context(), "probe_net_transport_pipeline",
        this->message_manager(), network_thread_, worker_thread_,
        engine_thread_, std::move(start));
  });
}

NBRProbePipelineImpl::~NBRProbePipelineImpl() {
  stop_probe();
  OnThread(engine_thread_, [this] { transport_pipeline_.reset(); });
  ids_.clear();
  {
    std::lock_guard<std::mutex> lock(callback_mutex_);
    callback_ = nullptr;
  }
  factory_.reset();
}

std::vector<uint32_t> NBRProbePipelineImpl::registered_ids() const {
  return ids_;
}

int32_t NBRProbePipelineImpl::start_probe(NBRProbeResultCallback callback) {
  if (transport_) {
    RTC_LOG(LS_WARNING) << "There is already a probe task running here ";
    return kProbeRefused;
  }
  if (!factory_) {
    RTC_LOG(LS_WARNING) << "pipeline_probe:start refused, the probe pipeline "
                           "has no transport factory (one task per pipeline)";
    return kProbeRefused;
  }
  OnThread(network_thread_, [this] {
    if (!transport_)
      transport_ =
          factory_->create(config_.transport_parameter, config_.transport_flag);
  });
  if (!transport_) {
    RTC_LOG(LS_ERROR) << "pipeline_probe:start refused, no transport made";
    return kProbeRefused;
  }
  {
    std::lock_guard<std::mutex> lock(callback_mutex_);
    callback_ = std::move(callback);
  }
  OnThread(engine_thread_, [this] { StartTask(); });
  return 0;
}

void NBRProbePipelineImpl::StartTask() {
  subscribe(NBRMessageFilter::Create(kProbeResultMessage));
  NBRGlobalContext* global = context();
  if (config_.uplink_probe && global && transport_pipeline_) {
    global->add_audio_send_pipeline(kProbeAudioSendPipelineId);
    FillProbeSendIdentity(
        global->find_network_context(kProbeAudioSendPipelineId));
    NBRAudioSendPipelineConfig send(kProbeAudioSendPipelineId);
    send.rtp_transport = transport_->rtp_transport();
    transport_pipeline_->add_send_stream(send);
    ids_.push_back(kProbeAudioSendPipelineId);
  }
  if (config_.downlink_probe && global && transport_pipeline_) {
    global->add_audio_recv_pipeline(kProbeAudioRecvPipelineId);
    FillProbeReceiveIdentity(
        global->find_network_context(kProbeAudioRecvPipelineId));
    global->probe_value = 100;
    NBRAudioReceivePipelineConfig receive(kProbeAudioRecvPipelineId);
    receive.rtp_transport = transport_->rtp_transport();
    transport_pipeline_->add_receive_stream(receive);
    ids_.push_back(kProbeAudioRecvPipelineId);
  }
  if (transport_pipeline_) {
    transport_pipeline_->set_state(kReady);
    transport_pipeline_->set_state(kPlaying);
    for (uint32_t id : ids_) {
      transport_pipeline_->set_receive_active(id, kReady);
      transport_pipeline_->set_receive_active(id, kPlaying);
    }
  }
}

int32_t NBRProbePipelineImpl::stop_probe() {
  if (!transport_) {
    RTC_LOG(LS_WARNING)
        << "pipeline_probe:stop There is no probe task running here!";
    return kProbeRefused;
  }
  OnThread(engine_thread_, [this] { StopTask(); });
  OnThread(network_thread_, [this] {
    transport_.reset();
    // A probe pipeline serves one task.
    factory_.reset();
  });
  std::lock_guard<std::mutex> lock(callback_mutex_);
  callback_ = nullptr;
  return 0;
}

void NBRProbePipelineImpl::StopTask() {
  unsubscribe(NBRMessageFilter::Create(kProbeResultMessage));
  NBRGlobalContext* global = context();
  if (transport_pipeline_) {
    for (uint32_t id : ids_) {
      transport_pipeline_->set_receive_active(id, kPaused);
      transport_pipeline_->set_receive_active(id, kNull);
    }
    transport_pipeline_->set_state(kPaused);
    transport_pipeline_->set_state(kNull);
  }
  if (config_.uplink_probe && transport_pipeline_) {
    transport_pipeline_->remove_send_stream(kProbeAudioSendPipelineId);
    if (global)
      global->remove_pipeline(kPipelineAudioSend, kProbeAudioSendPipelineId);
  }
  if (config_.downlink_probe && transport_pipeline_) {
    transport_pipeline_->remove_receive_stream(kProbeAudioRecvPipelineId);
    if (global)
      global->remove_pipeline(kPipelineAudioRecv, kProbeAudioRecvPipelineId);
  }
  ids_.clear();
}

int32_t NBRProbePipelineImpl::on_message(const NBRMessage& message) {
  return message_handler(message) ? 1 : 0;
}

bool NBRProbePipelineImpl::message_handler(const NBRMessage& message) {
  if (message.type() != kProbeResultMessage)
    return false;
  const NbrMessageValue* id_value = message.find_value(kFieldPipelineId);
  if (!id_value) {
    RTC_LOG(LS_WARNING) << "audio_pipeline_id not set.";
    return false;
  }
  NBRGlobalContext* global = context();
  NBRNetworkStatistics* statistics =
      global ? global->find_network_statistics(id_value->AsUint32()) : nullptr;
  if (!statistics)
    return true;
  const int32_t rtt = statistics->uplink_rtt_ms.load();
  const int32_t jitter = statistics->uplink_jitter_ms.load();
  const double loss = statistics->uplink_tcc_loss_rate.load();
  const int32_t bandwidth = global->estimated_send_bandwidth.load();
  const int32_t score = global->network_score.load();
  RTC_LOG(LS_INFO) << "pipeline_probe:result ---callback , network_score:"
                   << score << ",up_rtt:" << rtt
                   << ",uplink_tcc_lostrate:" << loss
                   << ",estimate_send_bandwidth:" << bandwidth
                   << ",up_net_jitter:" << jitter;
  NBRProbeResultCallback callback;
  {
    std::lock_guard<std::mutex> lock(callback_mutex_);
    callback = callback_;
  }
  if (callback)
    callback(0, score, rtt, loss, jitter, bandwidth);
  return true;
}

}  // namespace nbr
