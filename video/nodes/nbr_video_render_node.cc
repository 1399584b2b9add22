#include "video/nodes/nbr_video_render_node.h"

#include <algorithm>
#include <utility>

#include "base/media/nbr_metrics.h"
#include "base/rtc/logging.h"
#include "media_engine/context/nbr_global_context.h"
#include "media_engine/context/nbr_video_recv_subpipeline.h"
#include "media_engine/framework/nbr_node_settings.h"
#include "media_engine/framework/nbr_pipeline.h"
#include "media_engine/video/nbr_video_sink_holder.h"
#include "media_engine/video_frame/nbr_video_frame.h"

namespace nbr {

NBRVideoRenderNode::NBRVideoRenderNode(
    NBRNodeFactory* factory,
    const NBRVideoRenderNodeSettings& settings)
    : NBRNode(factory),
      pipeline_id_(settings.pipeline_id),
      sink_(static_cast<NBRVideoSinkHolder*>(settings.render_target)),
      now_ms_([] { return NbrSteadyNowMs(); }) {}

NBRVideoRenderNode::~NBRVideoRenderNode() {
  cache_.clear();
}

int32_t NBRVideoRenderNode::on_state_change(int32_t /*from*/, int32_t to) {
  if (to == kReady) {
    if (NBRPipeline* owner = pipeline())
      pipeline_id_ = static_cast<uint32_t>(owner->pipeline_id());
    global_context_ = NodePipelineContext(this);
    if (global_context_) {
      const auto id = static_cast<int32_t>(pipeline_id_);
      statistics_ =
          global_context_->find_video_receive_track_statistics_group(id);
      receive_context_ =
          global_context_->find_video_recv_subpipeline_context(id);
    }
  }
  return 0;
}

bool NBRVideoRenderNode::TimestampBefore(uint32_t a, uint32_t b) {
  const uint32_t diff = b - a;
  if (diff == 0x80000000u)
    return a < b;
  return static_cast<int32_t>(diff) > 0;
}

void NBRVideoRenderNode::CountFrame() {
  if (!statistics_ || !receive_context_ || !global_context_)
    return;
  statistics_->render_rate.Update(1);
  statistics_->rendered_frames.fetch_add(1, std::memory_order_relaxed);
  for (NbrStallCounter& counter : statistics_->render_stalls)
    counter.OnFrame();
  statistics_->render_stall_threshold.SetThreshold(
      receive_context_->screen_content.load(std::memory_order_relaxed)
          ? kScreenStallMs
          : global_context_->current_stall_threshold_ms.load(
                std::memory_order_relaxed));
  statistics_->render_stall_threshold.OnFrame();
}

int32_t NBRVideoRenderNode::on_push(NBRInputPort* /*port*/,
                                    std::unique_ptr<NBRBuffer>& buffer) {
  auto* frame = buffer && buffer->kind() == kRawVideo
                    ? dynamic_cast<NBRVideoFrame*>(buffer.get())
                    : nullptr;
  if (!frame) {
    RTC_LOG_M(LM_VIDEO, LS_ERROR) << "not a VideoFrame buffer";
    return 0;
  }
  if (state() != kPlaying) {
    RTC_LOG_M(LM_VIDEO, LS_WARNING) << "not on playing state";
    return kTransferNotCarried;
  }
  CountFrame();
  if (frame->pixel_format() == 0)
    return 0;
  if (frame->frame_type() == 1) {
    key_frame_timestamp_ = static_cast<uint32_t>(frame->rtp_timestamp());
    key_frame_offset_ms_ = frame->composition_offset_ms();
    depth_known_ = false;
  }
  const int64_t now_ms = now_ms_();
  uint64_t decoded_ns = 0;
  if (frame->find_side_data(vDEC, &decoded_ns)) {
    const int64_t delay = now_ms - static_cast<int64_t>(decoded_ns / 1000000);
    if (statistics_ && delay >= 0)
      statistics_->decode_to_render_delay.Add(static_cast<int32_t>(delay));
  }
  if (frame->reorder_mode() == 2) {
    buffer.release();
    ReorderAndOutput(std::unique_ptr<NBRVideoFrame>(frame), now_ms);
    return 0;
  }
  if (!sink_)
    return 0;
  buffer.release();
  sink_->OnFrame(std::unique_ptr<NBRVideoFrame>(frame));
  return 0;
}

void NBRVideoRenderNode::DeriveDepth(const NBRVideoFrame& frame) {
  const auto timestamp = static_cast<uint32_t>(frame.rtp_timestamp());
  // The distance is taken in 32-bit wrap-around arithmetic: it is only used
  // for a frame at or after the key frame, and stays right across the wrap
  // of the RTP timestamp.
  const uint32_t interval = (timestamp - key_frame_timestamp_) / 90;
  const auto key_minus_frame =
      static_cast<int32_t>(key_frame_timestamp_ - timestamp);
  const bool at_or_after =
      key_minus_frame <= 0 &&
      (key_minus_frame != INT32_MIN || key_frame_timestamp_ <= timestamp);
  if (interval != 0 && key_frame_offset_ms_ >= 1 &&
      key_frame_offset_ms_ <= 400 && at_or_after) {
    const uint32_t d = std::min<uint32_t>(interval, 200);
    const uint32_t offset = static_cast<uint32_t>(key_frame_offset_ms_);
    cache_depth_ = offset + d / 2 < d ? 1 : (offset + d / 2) / d;
  } else {
    cache_depth_ = kFallbackDepth;
    RTC_LOG_M(LM_VIDEO, LS_WARNING)
        << "get wrong rtp timestamp " << timestamp
        << ", latest_iframe_timestamp: " << key_frame_timestamp_
        << ", keyframe cts: " << key_frame_offset_ms_;
  }
  depth_known_ = true;
}

bool NBRVideoRenderNode::ReorderAndOutput(std::unique_ptr<NBRVideoFrame> frame,
                                          int64_t now_ms) {
  if (frame->frame_type() != 1 && !depth_known_)
    DeriveDepth(*frame);
  if (has_output_ && now_ms - last_output_time_ms_ > kFlushAfterMs) {
    cache_.clear();
    has_output_ = false;
  }
  // The cache is kept sorted, so the new frame goes in at its place: the
  // same order a full sort gives, without relying on the wrap-around order
  // being transitive over the whole cache.
  const auto pts = static_cast<uint32_t>(frame->presentation_rtp_timestamp());
  auto at = cache_.end();
  while (at != cache_.begin()) {
    auto before = std::prev(at);
    if (!TimestampBefore(pts, static_cast<uint32_t>(
                                  (*before)->presentation_rtp_timestamp())))
      break;
    at = before;
  }
  cache_.insert(at, std::move(frame));
  while (has_output_ && !cache_.empty() &&
         TimestampBefore(static_cast<uint32_t>(
                             cache_.front()->presentation_rtp_timestamp()),
                         last_output_timestamp_)) {
    cache_.pop_front();
  }
  const bool beyond_depth = cache_.size() > cache_depth_;
  while (cache_.size() > cache_depth_) {
    std::unique_ptr<NBRVideoFrame> first = std::move(cache_.front());
    cache_.pop_front();
    if (sink_) {
      last_output_timestamp_ =
          static_cast<uint32_t>(first->presentation_rtp_timestamp());
      has_output_ = true;
      last_output_time_ms_ = now_ms;
      sink_->OnFrame(std::move(first));
    }
  }
  return beyond_depth;
}

std::unique_ptr<NBRNode> NBRVideoRenderNodeFactory::create(void* argument) {
  const auto* settings = NBRSettingsAs<NBRVideoRenderNodeSettings>(argument);
  NBRVideoRenderNodeSettings defaults;
  return std::make_unique<NBRVideoRenderNode>(this,
                                              settings ? *settings : defaults);
}

}  // namespace nbr
