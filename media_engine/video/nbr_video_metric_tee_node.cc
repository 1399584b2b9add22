#include "media_engine/video/nbr_video_metric_tee_node.h"

#include <limits>
#include <utility>

#include "base/media/nbr_metrics.h"
#include "base/rtc/logging.h"
#include "media_engine/context/nbr_global_context.h"
#include "media_engine/framework/nbr_memory.h"
#include "media_engine/framework/nbr_pipeline.h"
#include "media_engine/video/nbr_video_frame_check.h"
#include "media_engine/video_frame/nbr_video_frame.h"

namespace nbr {

NBRVideoMetricTeeNode::NBRVideoMetricTeeNode(uint32_t pipeline_id,
                                             uint32_t layer_index)
    : pipeline_id_(pipeline_id),
      layer_index_(layer_index),
      now_ms_([] { return NbrSteadyNowMs(); }) {}

NBRVideoMetricTeeNode::~NBRVideoMetricTeeNode() {
  conversion_pool_.reset();
}

bool NBRVideoMetricTeeNode::LayerIn(uint32_t bits) const {
  return layer_index_ < 32 && ((bits >> layer_index_) & 1u) != 0;
}

int32_t NBRVideoMetricTeeNode::on_state_change(int32_t from, int32_t to) {
  if (from == kNull && to == kReady) {
    RTC_LOG_M(LM_VIDEO, LS_INFO) << "nbr_metric_tee_node: state from "
                                 << "kNull"
                                 << " to "
                                 << "kReady"
                                 << " \r\n";
    global_context_ = NodePipelineContext(this);
    if (global_context_ != nullptr) {
      video_settings_ = &global_context_->video_settings();
      send_context_ = global_context_->find_video_send_subpipeline_context(
          static_cast<int32_t>(pipeline_id_));
    }
    const bool screen =
        send_context_ != nullptr && send_context_->content_type == 1;
    std::optional<int32_t> max_duration;
    if (video_settings_ != nullptr) {
      max_duration = screen ? video_settings_->screen_psnr.maxDur
                            : video_settings_->psnr.maxDur;
    }
    duration_s_ = max_duration.value_or(10);
    if (duration_s_ < 0)
      duration_s_ = std::numeric_limits<int32_t>::max();
    if (send_context_ != nullptr)
      send_context_->metric_flag = true;
    start_ms_ = now_ms_();
  }
  node_state_ = to;
  return 0;
}

int32_t NBRVideoMetricTeeNode::on_push(NBRInputPort* /*port*/,
                                       std::unique_ptr<NBRBuffer>& buffer) {
  if (node_state_.load() != kPlaying)
    return 1001;
  if (!buffer)
    return 1002;
  bool metric = false;
  if (send_context_ != nullptr) {
    if (send_context_->metric_flag.load() &&
        now_ms_() - start_ms_ > int64_t{duration_s_} * 1000) {
      send_context_->metric_flag = false;
    }
    metric = send_context_->metric_flag.load() &&
             !LayerIn(send_context_->excluded_layers.load());
  }
  auto& ports = output_ports();
  if (!metric) {
    if (!ports.empty())
      ports[0]->push(buffer);
    buffer.reset();
    return 0;
  }
  if (ports.size() < 2)
    return 1002;
  if (buffer->kind() != kRawVideo)
    return 1002;
  auto* frame = static_cast<NBRVideoFrame*>(buffer.get());
  const int32_t memory_type = frame->memory_type();
  if (memory_type == kMemoryTypeHandle ||
      (memory_type == kMemoryTypeNone &&
       frame->pixel_format() == kPixelFormatRGBA)) {
    if (!conversion_pool_ || conversion_pool_->width() != frame->width() ||
        conversion_pool_->height() != frame->height()) {
      conversion_pool_ = std::make_unique<NBRFramePool>(
          1, 5, kMemoryTypeCpu, kPixelFormatI420, frame->width(),
          frame->height(), 0, nullptr);
    }
    std::unique_ptr<NBRVideoFrame> converted =
        frame->ToI420(conversion_pool_.get());
    if (check_input_video_frame("metric_tee_node", converted.get(), true) !=
        kVideoFrameCheckOk) {
      RTC_LOG_M(LM_VIDEO, LS_ERROR) << "fail to convert frame to i420";
      send_context_->metric_conversion_failures.fetch_add(1);
      buffer.reset();
      return 1006;
    }
    if (LayerIn(send_context_->unconverted_input_layers.load())) {
      ports[0]->push(buffer);
      std::unique_ptr<NBRBuffer> copy(converted.release());
      ports[1]->push(copy);
    } else {
      std::unique_ptr<NBRBuffer> copy(converted->ShallowCopy().release());
      std::unique_ptr<NBRBuffer> main(converted.release());
      ports[0]->push(main);
      ports[1]->push(copy);
    }
    buffer.reset();
    return 0;
  }
  std::unique_ptr<NBRBuffer> copy(frame->ShallowCopy().release());
  ports[0]->push(buffer);
  ports[1]->push(copy);
  buffer.reset();
  return 0;
}

}  // namespace nbr
