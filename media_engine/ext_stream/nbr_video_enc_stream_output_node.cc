#include "media_engine/ext_stream/nbr_video_enc_stream_output_node.h"

#include <utility>

#include "base/rtc/logging.h"
#include "media_engine/context/nbr_global_context.h"
#include "media_engine/context/nbr_video_send_subpipeline.h"
#include "media_engine/ext_stream/encoded_sink_adaptor.h"

namespace nbr {

NBRVideoEncStreamOutputNode::NBRVideoEncStreamOutputNode(
    NBRNodeFactory* factory,
    const NBRVideoEncStreamOutputSettings& settings)
    : NBRNode(factory),
      proxy_(static_cast<NBRMediaTransportInternalProxy*>(
          settings.media_transport_proxy)),
      pipeline_id_(settings.pipeline_id),
      global_context_(settings.global_context),
      layer_index_(settings.stream_index) {
  if (proxy_ == nullptr)
    RTC_LOG_M(LM_ENGINE, LS_ERROR) << "media transport internal proxy is null!";
  if (global_context_ == nullptr) {
    RTC_LOG_M(LM_ENGINE, LS_ERROR) << "global_context_ is null!";
    return;
  }
  statistics_ = global_context_->find_sub_pipeline_statistics(
      static_cast<int32_t>(pipeline_id_));
  if (statistics_ == nullptr) {
    RTC_LOG_M(LM_ENGINE, LS_ERROR)
        << "sub_pipeline_statis is null, pipeline_id: " << pipeline_id_;
  }
}

NBRVideoEncStreamOutputNode::~NBRVideoEncStreamOutputNode() = default;

int32_t NBRVideoEncStreamOutputNode::on_state_change(int32_t from, int32_t to) {
  if (from == kNull && to == kReady)
    stopped_.store(false);
  else if (to == kNull)
    stopped_.store(true);
  return 0;
}

int32_t NBRVideoEncStreamOutputNode::on_push(
    NBRInputPort* port,
    std::unique_ptr<NBRBuffer>& buffer) {
  if (port == nullptr || !buffer) {
    RTC_LOG_M(LM_ENGINE, LS_ERROR) << "input_port is null!";
    return 1004;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  if (state() != kPlaying) {
    RTC_LOG_M(LM_ENGINE, LS_ERROR) << "state is error!";
    return 1001;
  }
  if (statistics_ == nullptr || global_context_ == nullptr) {
    RTC_LOG_M(LM_ENGINE, LS_ERROR) << "statis is null!";
    return 1001;
  }
  const size_t layer = layer_index_ < NBRSubPipelineStatistics::kExtLayers
                           ? layer_index_
                           : NBRSubPipelineStatistics::kExtLayers - 1;
  NBRSubPipelineStatistics::EncodedOutputCounters& counters =
      statistics_->encoded_output[layer];
  counters.received.fetch_add(1);
  NBRVideoSendSubpipelineContext* send =
      global_context_->find_video_send_subpipeline_context(
          static_cast<int32_t>(pipeline_id_));
  if (send == nullptr || !send->encoded_callback.load()) {
    key_frame_seen_ = false;
    return 0;
  }
  std::unique_ptr<NBRBuffer> copy = NbrPrivateCopy(*buffer);
  if (!copy)
    return 0;
  counters.copied.fetch_add(1);
  if (proxy_ != nullptr && layer_index_ == 0) {
    if (copy->kind() == kEncodedVideo &&
        copy->encoded_video_info()->picture_type == 1) {
      key_frame_seen_ = true;
    }
    if (key_frame_seen_) {
      proxy_->deliver_encoded_video(std::move(copy));
      counters.delivered.fetch_add(1);
    }
  }
  counters.finished.fetch_add(1);
  return 0;
}

}  // namespace nbr
