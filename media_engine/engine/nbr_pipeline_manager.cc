#include "media_engine/engine/nbr_pipeline_manager.h"

#include <string>
#include <utility>

#include "base/media/nbr_clock.h"
#include "base/rtc/logging.h"
#include "base/rtc/thread.h"
#include "media_engine/engine/nbr_engine_event_hub.h"
#include "media_engine/framework/nbr_message_filter.h"
#include "media_engine/framework/nbr_node.h"
#include "media_engine/pipelines/nbr_audio_receive_pipeline.h"
#include "media_engine/pipelines/nbr_audio_send_pipeline.h"
#include "media_engine/pipelines/nbr_builtin_node_factories.h"
#include "media_engine/pipelines/nbr_net_transport_pipeline.h"
#include "media_engine/pipelines/nbr_pipeline_config.h"
#include "media_engine/pipelines/nbr_probe_pipeline_impl.h"
#include "media_engine/pipelines/nbr_video_decode_pipeline.h"
#include "media_engine/pipelines/nbr_video_encode_pipeline.h"
#include "media_engine/pipelines/nbr_video_input_pipeline.h"
#include "media_engine/pipelines/nbr_video_output_pipeline.h"

namespace nbr {

const int32_t kNBRPipelineManagerForwardedTypes[27] = {
    1009, 3005, 3003, 3004, 3008, 3010, 3012, 3007, 3011,
    3001, 3000, 1011, 3002, 2003, 2000, 2001, 2002, 1008,
    1006, 3006, 3009, 1015, 1014, 12,   1017, 1016, 3202};

namespace nbr_pipeline_manager {

class DecodeTickTask : public NBRQueuedTask {
 public:
  explicit DecodeTickTask(NBRPipelineManager* manager) : manager_(manager) {}
  bool Run() override {
    manager_->decode_tick();
    return true;
  }

 private:
  NBRPipelineManager* const manager_;
};

// Builds the pipeline of `Kind` when the configuration record is of the
// kind's own type.
template <typename Kind, typename Config>
NBRPipeline* BuildPipeline(NBRNodeFactoryRegistry* registry,
                           NBRGlobalContext* context,
                           const std::string& name,
                           NBRMessageManager* manager,
                           const std::shared_ptr<NBRPipelineConfig>& config) {
  auto typed = std::dynamic_pointer_cast<Config>(config);
  if (!typed)
    return nullptr;
  return new Kind(registry, context, name, manager, std::move(typed));
}

}  // namespace nbr_pipeline_manager

NBRPipelineManager::NBRPipelineManager(NBRGlobalContext* context,
                                       rtc::Thread* network_thread,
                                       rtc::Thread* worker_thread)
    : context_(context),
      network_thread_(network_thread),
      worker_thread_(worker_thread) {
  RegisterBuiltinNodeFactories(&registry_);
  network_worker_ = rtc::Thread::Create();
  network_worker_->SetName("NBRNetWorker", nullptr);
  network_worker_->Start();
  net_transport_pipeline_ = std::make_shared<NBRNetTransportPipeline>(
      &registry_, context_, "net_transport_pipeline", this, network_thread_,
      network_worker_.get(), worker_thread_, nullptr);
  set_handler_name("nbr_pipeline_manager");
  for (int32_t type : kNBRPipelineManagerForwardedTypes) {
    forwarded_types_.insert(type);
    const int32_t result = subscribe(this, NBRMessageFilter(type));
    if (result != 0) {
      RTC_LOG_M(LM_ENGINE, LS_WARNING)
          << "handler(" << handler_name()
          << ") message_filter subscribe error, msg_type:" << type
          << ", ret:" << result;
    }
  }
  task_queue_ = CreateNbrTaskQueueOnRtcThread(network_worker_.get());
}

NBRPipelineManager::~NBRPipelineManager() {
  if (net_transport_pipeline_)
    net_transport_pipeline_->set_state(kNull);
  net_transport_pipeline_.reset();
  probe_message_manager_.reset();
  unsubscribe_all(this);
  task_queue_.reset();
  network_worker_->Stop();
  network_worker_.reset();
}

std::shared_ptr<NBRPipeline> NBRPipelineManager::create_pipeline(
    std::shared_ptr<NBRPipelineConfig> config) {
  if (!config)
    return nullptr;
  const int32_t type = config->pipeline_type;
  const char* prefix = nullptr;
  switch (type) {
    case kPipelineTypeAudioSend:
      prefix = "audio_send_pipeline";
      break;
    case kPipelineTypeAudioReceive:
      prefix = "audio_recv_pipeline";
      break;
    case kPipelineTypeVideoInput:
      prefix = "video_input_pipeline";
      break;
    case kPipelineTypeVideoEncode:
      prefix = "video_encode_pipeline";
      break;
    case kPipelineTypeVideoDecode:
      prefix = "video_decode_pipeline";
      break;
    case kPipelineTypeVideoOutput:
      prefix = "video_output_pipeline";
      break;
    default:
      return nullptr;
  }
  const std::string name =
      std::string(prefix) + "_" + std::to_string(config->id());
  using nbr_pipeline_manager::BuildPipeline;
  NBRPipeline* pipeline = nullptr;
  switch (type) {
    case kPipelineTypeAudioSend:
      pipeline =
          BuildPipeline<NBRAudioSendPipeline, NBRAudioSendPipelineConfig>(
              &registry_, context_, name, this, config);
      break;
    case kPipelineTypeAudioReceive:
      pipeline =
          BuildPipeline<NBRAudioReceivePipeline, NBRAudioReceivePipelineConfig>(
              &registry_, context_, name, this, config);
      break;
    case kPipelineTypeVideoInput:
      pipeline =
          BuildPipeline<NBRVideoInputPipeline, NBRVideoInputPipelineConfig>(
              &registry_, context_, name, this, config);
      break;
    case kPipelineTypeVideoEncode:
      pipeline =
          BuildPipeline<NBRVideoEncodePipeline, NBRVideoEncodePipelineConfig>(
              &registry_, context_, name, this, config);
      break;
    case kPipelineTypeVideoDecode:
      pipeline =
          BuildPipeline<NBRVideoDecodePipeline, NBRVideoDecodePipelineConfig>(
              &registry_, context_, name, this, config);
      break;
    case kPipelineTypeVideoOutput:
      pipeline =
          BuildPipeline<NBRVideoOutputPipeline, NBRVideoOutputPipelineConfig>(
              &registry_, context_, name, this, config);
      break;
  }
  if (!pipeline) {
    RTC_LOG_M(LM_ENGINE, LS_ERROR)
        << "pipeline configuration of " << name << " does not match its type";
    return nullptr;
  }
  // A pipeline without one of its nodes carries no media (a receive
  // pipeline without its first node takes no packet at all): it is refused
  // rather than handed out half built.
  if (!pipeline->complete()) {
    RTC_LOG_M(LM_ENGINE, LS_ERROR)
        << "pipeline " << name << " cannot be built, missing node factory: "
        << pipeline->missing_nodes_text();
    delete pipeline;
    return nullptr;
  }
  std::shared_ptr<NBRPipeline> result(
      pipeline, [this](NBRPipeline* doomed) { ReleasePipeline(doomed); });
  if (type == kPipelineTypeVideoDecode && ++video_decode_count_ == 1)
    PostDecodeTick();
  return result;
}

void NBRPipelineManager::ReleasePipeline(NBRPipeline* pipeline) {
  const int32_t type = pipeline->pipeline_type();
  if (type == kPipelineTypeAudioReceive) {
    NBRMessage message(2);
    message.fields().set(kFieldPipelineId,
                         NbrMessageValue::FromUint32(
                             static_cast<uint32_t>(pipeline->pipeline_id())));
    message.fields().set(9, NbrMessageValue::FromUint32(5));
    dispatch(message);
  } else if (type == kPipelineTypeVideoDecode) {
    --video_decode_count_;
  }
  delete pipeline;
}

void NBRPipelineManager::PostDecodeTick() {
  if (task_queue_) {
    task_queue_->post_delayed_task(
        std::make_unique<nbr_pipeline_manager::DecodeTickTask>(this),
        kNBRDecodeTickIntervalMs);
  }
}

void NBRPipelineManager::decode_tick() {
  dispatch(NBRMessage(1018));
  if (video_decode_count_.load() > 0)
    PostDecodeTick();
}

std::unique_ptr<NBRProbePipelineImpl> NBRPipelineManager::create_probe_pipeline(
    const NBRProbeConfig& config) {
  if (!probe_message_manager_)
    probe_message_manager_ = std::make_unique<NBRMessageManager>();
  return std::make_unique<NBRProbePipelineImpl>(
      &registry_, context_, "probe_pipeline", probe_message_manager_.get(),
      network_thread_, network_worker_.get(), worker_thread_, config);
}

void NBRPipelineManager::update_rtp_transport(uint32_t pipeline_id,
                                              void* rtp_transport) {
  if (!net_transport_pipeline_) {
    RTC_LOG_M(LM_ENGINE, LS_ERROR)
        << "net_transport_pipeline_ is not ready when update rtp_transport.";
    return;
  }
  net_transport_pipeline_->update_rtp_transport(pipeline_id, rtp_transport);
  auto notify = [this, pipeline_id] {
    NBRMessage message(1016);
    message.fields().set(kFieldPipelineId,
                         NbrMessageValue::FromUint32(pipeline_id));
    message.fields().set(5, NbrMessageValue::FromInt64(SteadyNowNs() / 1000));
    on_message(message);
  };
  if (worker_thread_ && !worker_thread_->IsCurrent())
    worker_thread_->Invoke<void>(RTC_FROM_HERE, notify);
  else
    notify();
}

int32_t NBRPipelineManager::set_net_transport_state(int32_t state) {
  // The pipeline id is not printed: the shared pipeline has none of its own.
  RTC_LOG_M(LM_ENGINE, LS_INFO)
      << "NBRPipelineManager set_net_transport_state id:"
      << " state:" << NBRStateName(state);
  return net_transport_pipeline_ ? net_transport_pipeline_->set_state(state)
                                 : 1;
}

int32_t NBRPipelineManager::set_net_transport_track_state(uint32_t pipeline_id,
                                                          int32_t state) {
  return net_transport_pipeline_
             ? net_transport_pipeline_->set_receive_active(pipeline_id, state)
             : 1;
}

void NBRPipelineManager::set_event_hub(NBREngineEventHub* hub) {
  std::lock_guard<std::mutex> lock(hub_mutex_);
  event_hub_ = hub;
}

NBREngineEventHub* NBRPipelineManager::event_hub() const {
  std::lock_guard<std::mutex> lock(hub_mutex_);
  return event_hub_;
}

int32_t NBRPipelineManager::on_message(const NBRMessage& message) {
  if (forwarded_types_.count(message.type()) == 0)
    return 0;
  // The hub pointer is read under its mutex so that the engine can detach
  // the hub while nodes on other threads still send messages.
  std::lock_guard<std::mutex> lock(hub_mutex_);
  if (!event_hub_)
    return 0;
  NBRMessage copy(message);
  return event_hub_->on_message(copy) ? 0 : 1;
}

}  // namespace nbr
