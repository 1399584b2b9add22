#include "video/nbr_video_screen_auto_analysis.h"

#include <math.h>
#include <stdlib.h>

#include <algorithm>
#include <utility>

#include "base/rtc/logging.h"
#include "media_engine/context/nbr_global_context.h"
#include "media_engine/framework/nbr_memory.h"
#include "media_engine/video_frame/nbr_video_frame.h"
#include "video/nbr_video_pre_analysis_node.h"

namespace nbr {

namespace nbr_video_screen_auto_analysis {

const ScreenAutoPresetTable kP2p1610 = {{{2560, 1600, 5},
                                         {2560, 1600, 10},
                                         {2560, 1600, 15},
                                         {1920, 1200, 24},
                                         {1920, 1200, 30}}};
const ScreenAutoPresetTable kP2p169 = {{{2560, 1440, 5},
                                        {2560, 1440, 10},
                                        {2560, 1440, 15},
                                        {1920, 1080, 24},
                                        {1920, 1080, 30}}};
const ScreenAutoPresetTable kServer1610 = {{{1920, 1200, 8},
                                            {1920, 1200, 10},
                                            {1920, 1200, 15},
                                            {1600, 1000, 24},
                                            {1280, 800, 30}}};
const ScreenAutoPresetTable kServer169 = {{{1920, 1080, 8},
                                           {1920, 1080, 10},
                                           {1920, 1080, 15},
                                           {1600, 900, 24},
                                           {1280, 720, 30}}};

constexpr int32_t kLastPreset = 4;

// Rounded up to an even number.
int32_t EvenCeil(double value) {
  const int32_t up = static_cast<int32_t>(ceil(value));
  return (up + 1) & ~1;
}

}  // namespace nbr_video_screen_auto_analysis

namespace vsaa = nbr_video_screen_auto_analysis;

const ScreenAutoPresetTable& NBRVideoScreenAutoAnalysis::PresetTable(
    bool peer_to_peer,
    bool aspect_16_10) {
  if (peer_to_peer)
    return aspect_16_10 ? vsaa::kP2p1610 : vsaa::kP2p169;
  return aspect_16_10 ? vsaa::kServer1610 : vsaa::kServer169;
}

NBRVideoScreenAutoAnalysis::NBRVideoScreenAutoAnalysis(
    NBRVideoPreAnalysisNode* node)
    : node_(node), table_(&vsaa::kServer169) {}

NBRVideoScreenAutoAnalysis::~NBRVideoScreenAutoAnalysis() = default;

bool NBRVideoScreenAutoAnalysis::Init() {
  if (!BindVideoAnalysis(node_, "screen auto analysis", &binding_))
    return false;
  binding_.statistics->screen_auto.store(true);
  binding_.send_context->screen_auto_mode = true;
  const NBRVideoSettings& config = *binding_.config;
  interval_ms_ = config.screen_auto_interval_ms;
  screen_threshold_fps_ = config.screen_auto_screen_threshold_fps;
  video_threshold_fps_ = config.screen_auto_video_threshold_fps;
  server_min_encode_fps_ = config.screen_auto_min_enc_fps;
  p2p_min_encode_fps_ = config.screen_auto_p2p_min_enc_fps;
  SetPeerToPeer(binding_.context->p2p_connected());
  screen_cast_ = binding_.send_context->screen_cast;
  return true;
}

void NBRVideoScreenAutoAnalysis::SetPeerToPeer(bool peer_to_peer) {
  const ScreenAutoPresetTable* table =
      &PresetTable(peer_to_peer, aspect_16_10_);
  p2p_ = peer_to_peer;
  min_encode_fps_ = peer_to_peer ? p2p_min_encode_fps_ : server_min_encode_fps_;
  step_ = peer_to_peer ? 4 : 2;
  if (table != table_) {
    RTC_LOG(LS_INFO) << "resolution preset changed! is_p2p: " << peer_to_peer;
    table_ = table;
  }
}

void NBRVideoScreenAutoAnalysis::ResetTargetFramerate(int32_t fps) {
  RTC_LOG(LS_VERBOSE) << "reset target enc fps: " << fps;
  for (VideoSendLayerState& state : binding_.send_context->layer_configs)
    state.frame_rate = fps;
}

void NBRVideoScreenAutoAnalysis::OnSourceAnalysis(bool valid,
                                                  bool has_video_content) {
  SetPeerToPeer(binding_.context->p2p_connected());
  {
    const NBRVideoSettings& config = *binding_.config;
    resolution_adaption_ = screen_cast_
                               ? config.screen_auto_cast_resolution_adaption
                               : config.screen_auto_share_resolution_adaption;
    framerate_callback_ = screen_cast_ ? config.screen_auto_cast_fps_callback
                                       : config.screen_auto_share_fps_callback;
  }
  const ScreenAutoPresetTable& table = *table_;
  if (valid) {
    analysis_valid_ = true;
    if (has_video_content) {
      if (index_ < vsaa::kLastPreset) {
        const int32_t raised = framerate_ + step_;
        if (raised >= table[index_ + 1].framerate)
          ++index_;
        framerate_ = std::min(raised, max_framerate_);
      } else {
        framerate_ = std::min(framerate_ + step_, table[index_].framerate);
      }
    } else {
      const int32_t lowered = framerate_ - step_;
      if (index_ == 0) {
        framerate_ = std::max(lowered, table[0].framerate);
      } else {
        if (table[index_ - 1].framerate >= lowered)
          --index_;
        framerate_ = std::max(lowered, min_framerate_);
      }
    }
  } else {
    framerate_ = 30;
    index_ = vsaa::kLastPreset;
    analysis_valid_ = false;
  }
  if (framerate_ == last_reported_fps_ && p2p_ == last_p2p_)
    return;
  last_reported_fps_ = framerate_;
  last_p2p_ = p2p_;
  target_framerate_ =
      std::max(min_encode_fps_, std::min(max_encode_fps_, framerate_));

  NBRVideoSendSubpipelineContext* send = binding_.send_context;
  const int32_t content_before = send->internal_content_type;
  if (framerate_ > video_threshold_fps_)
    send->internal_content_type = 0;
  else if (framerate_ < screen_threshold_fps_)
    send->internal_content_type = 1;

  // The switches change what is reported, not the target the node and the
  // screen quality analysis read.
  const int32_t reported_fps = framerate_callback_ ? target_framerate_ : 0;
  const int32_t width = resolution_adaption_ ? table[index_].width : 0;
  const int32_t height = resolution_adaption_ ? table[index_].height : 0;
  if (!screen_cast_) {
    node_->OnUnifiedCallback(width, height, reported_fps, 2,
                             kWishFromScreenAuto);
  } else if (width != last_requested_width_ ||
             height != last_requested_height_) {
    node_->OnUnifiedCallback(width, height, 30, 2, kWishFromScreenAuto);
    last_requested_width_ = width;
    last_requested_height_ = height;
    last_requested_fps_ = 30;
  }
  if (send->internal_content_type != content_before) {
    RTC_LOG(LS_INFO) << "after src_analysis,change internal video type to: "
                     << send->internal_content_type
                     << "has_video_content_in_screen: " << has_video_content;
  }
}

std::unique_ptr<NBRBuffer> NBRVideoScreenAutoAnalysis::Process(
    std::unique_ptr<NBRBuffer> buffer) {
  if (!buffer || !binding_.bound() || buffer->kind() != kRawVideo)
    return buffer;
  NBRVideoFrame* frame = static_cast<NBRVideoFrame*>(buffer.get());
  if (frame->memory_type() == kMemoryTypeNone)
    return buffer;
  const int32_t w = frame->width();
  const int32_t h = frame->height();
  const int64_t frame_ms = frame->timestamp_us() / 1000;
  if (frame_ms - last_analysis_ms_ >= interval_ms_) {
    if (w > 0 && h > 0) {
      const double aspect = static_cast<double>(w) / h;
      aspect_16_10_ = fabs(aspect - 16.0 / 9.0) > fabs(aspect - 1.6);
    } else {
      aspect_16_10_ = false;
    }
    const NBRRawVideoInfo* info = frame->raw_video_info();
    OnSourceAnalysis(info->source_analysis_valid, info->has_video_content);
    last_analysis_ms_ = frame_ms;
  }
  if (screen_cast_)
    ResetTargetFramerate(target_framerate_);
  const ScreenAutoPreset& current = (*table_)[index_];
  const int64_t preset_pixels =
      static_cast<int64_t>(current.width) * current.height;
  if (frame->memory_type() == kMemoryTypeCpu && frame->plane_data(0) &&
      resolution_adaption_ && w > 0 && h > 0) {
    const double ratio =
        static_cast<double>(preset_pixels) / (static_cast<double>(w) * h);
    if (ratio < 1.0) {
      const double scale = sqrt(ratio);
      std::unique_ptr<NBRVideoFrame> scaled = frame->CropAndScale(
          vsaa::EvenCeil(w * scale), vsaa::EvenCeil(h * scale),
          kScaleModeStretch, nullptr, binding_.config->video_scale_filter);
      if (scaled)
        buffer = std::move(scaled);
    }
  }
  NBRSubPipelineStatistics* statistics = binding_.statistics;
  statistics->screen_auto_fps.store(framerate_);
  statistics->screen_auto_pixels.store(preset_pixels);
  statistics->screen_auto_content_is_screen.store(
      binding_.send_context->internal_content_type == 1);
  return buffer;
}

bool NBRVideoScreenAutoAnalysis::enabled() const {
  return resolution_adaption_;
}

bool NBRVideoScreenAutoAnalysis::is_on() const {
  return analysis_valid_;
}

bool NBRVideoScreenAutoAnalysis::has_value() const {
  return screen_cast_;
}

int32_t NBRVideoScreenAutoAnalysis::value() const {
  return target_framerate_;
}

}  // namespace nbr
