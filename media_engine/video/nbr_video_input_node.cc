#include "media_engine/video/nbr_video_input_node.h"

#include <utility>

#include "base/rtc/logging.h"
#include "libyuv/compare.h"
#include "media_engine/context/nbr_global_context.h"
#include "media_engine/framework/nbr_message.h"
#include "media_engine/framework/nbr_message_filter.h"
#include "media_engine/framework/nbr_pipeline.h"
#include "media_engine/video/nbr_video_frame_check.h"
#include "media_engine/video/nbr_video_input_node_factory.h"

namespace nbr {

namespace {

constexpr int64_t kFrameRateCheckPeriod = 150;
constexpr int64_t kFrameRateWindowMs = 5000;
constexpr int32_t kScreenStallThresholdMs = 1500;
constexpr int32_t kChannelProfileWithoutTimestamping = 5;

rtc::Clock* ClockOrReal(rtc::Clock* clock) {
  return clock ? clock : rtc::GetRealTimeClock();
}

}  // namespace

NBRVideoInputNode::NBRVideoInputNode(NBRNodeFactory* factory,
                                     const VideoInputNodeParams& params,
                                     vexo::VideoCaptureSource* source,
                                     rtc::Clock* clock)
    : NBRNode(factory),
      input_factory_(dynamic_cast<NBRVideoInputNodeFactory*>(factory)),
      clock_(ClockOrReal(clock)),
      frame_rate_stats_(std::make_unique<NbrRateStatistics>(100, 50)),
      source_kind_(params.source_kind),
      source_(source),
      params_(params),
      ntp_offset_ms_(clock_->CurrentNtpInMilliseconds() -
                     clock_->TimeInMilliseconds()) {
  if (source_)
    source_->register_source_callback(this);
}

NBRVideoInputNode::~NBRVideoInputNode() {
  if (input_factory_)
    input_factory_->OnNodeDestroyed(this);
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (source_) {
    source_->deregister_source_callback(this);
    source_ = nullptr;
  }
  frame_pool_.reset();
  reference_frame_.reset();
}

int64_t NBRVideoInputNode::NowNs() const {
  return clock_->TimeInMicroseconds() * 1000;
}

vexo::VideoCaptureSource* NBRVideoInputNode::source() const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return source_;
}

uint16_t NBRVideoInputNode::route_tag() const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return route_tag_.load();
}

bool NBRVideoInputNode::rate_mismatch() const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return rate_mismatch_;
}

int64_t NBRVideoInputNode::frame_count() const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return frame_count_;
}

void NBRVideoInputNode::on_frame(std::unique_ptr<NBRVideoFrame>* frame) {
  if (frame)
    OnFrame(std::move(*frame));
}

bool NBRVideoInputNode::ContextReady() const {
  return context_ && input_settings_ && send_context_ && statistics_ &&
         statistics_->rate && statistics_->stall_counter;
}

void NBRVideoInputNode::CheckFrameRate(const NBRVideoFrame& frame) {
  const int64_t t_ms = frame.timestamp_ns() / 1000000;
  frame_rate_stats_->UpdateAt(1, t_ms);
  if (frame_count_ > 0 && frame_count_ % kFrameRateCheckPeriod == 0) {
    const double declared = frame_rate_stats_->RateAt(kFrameRateWindowMs, t_ms);
    const double observed = statistics_->rate->Rate(kFrameRateWindowMs);
    const double ratio = declared / observed;
    if (ratio < 0.9 || ratio > 1.11) {
      RTC_LOG(LS_WARNING) << "observed framerate(" << observed
                          << ") diff from declared capture framerate ("
                          << declared << ")";
      rate_mismatch_ = true;
    }
  }
  ++frame_count_;
}

void NBRVideoInputNode::CountFrame(int64_t width, int64_t height) {
  statistics_->rate->Update(1);
  statistics_->input_width.store(static_cast<int32_t>(width));
  statistics_->input_height.store(static_cast<int32_t>(height));
  statistics_->input_frame_count.fetch_add(1);
  for (auto& counter : statistics_->stall_counters) {
    if (counter)
      counter->OnFrame();
  }
  if (send_context_->internal_content_type == 1) {
    statistics_->stall_counter->SetThreshold(kScreenStallThresholdMs);
  } else {
    const int32_t threshold = input_settings_->camera_stall_threshold_ms.load();
    input_settings_->applied_stall_threshold_ms.store(threshold);
    statistics_->stall_counter->SetThreshold(threshold);
  }
  statistics_->stall_counter->OnFrame();
}

bool NBRVideoInputNode::IsCloseFrame(const NBRVideoFrame& frame) {
  const int64_t c_us = frame.timestamp_ns() / 1000;
  if (last_capture_timestamp_us_ != -1 &&
      c_us - last_capture_timestamp_us_ <= 999) {
    RTC_LOG(LS_INFO) << "delta(capture timestamp) less than 1 ms, drop it. "
                        "last_capture_timestamp_us: "
                     << last_capture_timestamp_us_
                     << ", current_capture_timestamp_us: " << c_us;
    return true;
  }
  last_capture_timestamp_us_ = c_us;
  return false;
}

bool NBRVideoInputNode::IsDuplicateScreenFrame(const NBRVideoFrame& frame,
                                               int64_t now_ns) {
  if (!input_settings_->enable_drop_duplicate ||
      send_context_->internal_content_type != 1) {
    return false;
  }
  if (context_->p2p_connected()) {
    const auto& p2p_option = input_settings_->p2p_enable_drop_duplicate;
    if (!p2p_option.has_value() || !*p2p_option)
      return false;
  }
  const int32_t fps = input_settings_->drop_duplicate_fps;
  const int32_t memory_type = frame.memory_type();
  if (fps <= 0 || (memory_type != 1 && memory_type != 2))
    return false;

  if (!frame_pool_ || frame_pool_->width() != frame.width() ||
      frame_pool_->height() != frame.height()) {
    frame_pool_ = std::make_unique<NBRFramePool>(
        1, 5, 1, kPixelFormatI420, frame.width(), frame.height(), 0, nullptr);
  }
  std::unique_ptr<NBRVideoFrame> converted;
  const NBRVideoFrame* candidate = &frame;
  if (frame.pixel_format() != kPixelFormatI420) {
    converted = frame.ToI420(frame_pool_.get());
    if (check_input_video_frame("input_node", converted.get(), true) != 0) {
      RTC_LOG(LS_ERROR) << "fail to convert frame to i420";
      // The caller drops the frame.
      return true;
    }
    candidate = converted.get();
  }

  const int64_t now_ms = now_ns / 1000000;
  if (reference_frame_ && reference_frame_->width() == candidate->width() &&
      reference_frame_->height() == candidate->height() &&
      1000.0f / static_cast<float>(fps) >
          static_cast<float>(now_ms - last_kept_ms_) &&
      libyuv::ComputeSumSquareErrorPlane(
          reference_frame_->plane_data(0), reference_frame_->stride(0),
          candidate->plane_data(0), candidate->stride(0), candidate->width(),
          candidate->height()) == 0) {
    const int64_t total = statistics_->duplicate_frame_count.fetch_add(1) + 1;
    RTC_LOG(LS_DEBUG) << "duplicate screen frame detected, drop this frame "
                         "(total dropped: "
                      << total << ", include this one)";
    return true;
  }
  if (converted) {
    reference_frame_ = std::move(converted);
  } else {
    reference_frame_ = frame.DeepCopy(frame_pool_.get());
  }
  last_kept_ms_ = now_ms;
  return false;
}

void NBRVideoInputNode::StampTimestamps(NBRVideoFrame* frame) {
  const int64_t now_ns = NowNs();
  if (frame->timestamp_ns() > now_ns)
    frame->set_timestamp_ns(now_ns);
  if (source_kind_ != kVideoInputExternal) {
    uint64_t capture_ns = 0;
    frame->find_side_data(vcap, &capture_ns);
    const int64_t aligned_us = aligner_.TranslateTimestamp(
        static_cast<int64_t>(capture_ns) / 1000, now_ns / 1000);
    frame->set_timestamp_ns(aligned_us * 1000);
  }
  // The preset capture time of the frame (render_time_ms) wins over the
  // frame's own timestamp, and so does the current time for a timestamp that
  // is not a plausible steady-clock reading.
  int64_t ms;
  if (frame->render_time_ms() > 0 || frame->timestamp_ns() < 1000000)
    ms = now_ns / 1000000;
  else
    ms = frame->timestamp_ns() / 1000000;
  const uint32_t rtp =
      static_cast<uint32_t>(static_cast<uint64_t>(ms + ntp_offset_ms_)) * 90u;
  frame->set_rtp_timestamp(static_cast<int64_t>(rtp));
}

void NBRVideoInputNode::OnFrame(std::unique_ptr<NBRVideoFrame> frame) {
  std::unique_lock<std::recursive_mutex> lock(mutex_, std::try_to_lock);
  if (!lock.owns_lock())
    return;
  if (current_state_ != kPlaying) {
    RTC_LOG(LS_ERROR) << "current input node is not on playing state";
    return;
  }
  if (check_input_video_frame("Input", frame.get(), false) != 0)
    return;
  if (!ContextReady()) {
    RTC_LOG(LS_ERROR) << "context is not initialized";
    return;
  }
  CheckFrameRate(*frame);
  const int64_t now_ns = NowNs();
  frame->set_side_data(vinr, static_cast<uint64_t>(now_ns));
  CountFrame(frame->width(), frame->height());

  NBROutputPort* port = first_output_port();
  if (!port) {
    RTC_LOG(LS_ERROR) << "no output port!";
    return;
  }
  if (IsCloseFrame(*frame))
    return;
  if (IsDuplicateScreenFrame(*frame, now_ns))
    return;
  if (context_->channel_profile() != kChannelProfileWithoutTimestamping)
    StampTimestamps(frame.get());

  const int64_t rtp = frame->rtp_timestamp();
  if (last_rtp_timestamp_ >= rtp) {
    RTC_LOG(LS_WARNING) << "rtp timestamp shall increase monotonically!";
    RTC_LOG(LS_WARNING) << "last rtp timestamp: " << last_rtp_timestamp_
                        << "; current rtp timestamp: " << rtp;
  }
  last_rtp_timestamp_ = rtp;

  frame->set_route_tag(route_tag_.load());
  frame->set_side_data(vINR, static_cast<uint64_t>(NowNs()));
  std::unique_ptr<NBRBuffer> buffer = std::move(frame);
  port->push(buffer);
}

int32_t NBRVideoInputNode::on_state_change(int32_t from, int32_t to) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (from == kNull && to == kReady) {
    context_ = NodePipelineContext(this);
    pipeline_id_ = pipeline() ? pipeline()->pipeline_id() : 0;
    if (context_) {
      input_settings_ = &context_->video_settings();
      send_context_ =
          context_->find_video_send_subpipeline_context(pipeline_id_);
      statistics_ = context_->find_sub_pipeline_statistics(pipeline_id_);
    }
    if (source_)
      source_->init(nullptr);
    NBRMessageFilter filter(kVideoInputRouteTagMessage);
    filter.add(kFieldPipelineId, NbrMessageValue::FromUint32(
                                     static_cast<uint32_t>(pipeline_id_)));
    const int32_t result = subscribe(filter);
    if (result != 0) {
      RTC_LOG(LS_ERROR) << "handler(" << name()
                        << ") message_filter subscribe error, msg_type:"
                        << kVideoInputRouteTagMessage << ", ret:" << result;
    }
  } else if (to == kPlaying && (from == kReady || from == kPaused)) {
    if (source_) {
      vexo::NBRVideoCaptureCapability capability;
      capability.width = params_.width;
      capability.height = params_.height;
      capability.max_fps = params_.max_fps;
      capability.format = static_cast<uint32_t>(params_.pixel_format);
      capability.rotate = static_cast<uint32_t>(params_.rotation);
      source_->start(&capability);
    }
  } else if ((from == kPlaying && to == kPaused) || to == kNull) {
    if (source_)
      source_->stop();
  }
  current_state_ = to;
  return 0;
}

int32_t NBRVideoInputNode::on_message(const NBRMessage& message) {
  if (message.type() != kVideoInputRouteTagMessage)
    return 0;
  const NbrMessageValue* value = message.find_value(kVideoInputRouteTagKey);
  if (!value) {
    RTC_LOG(LS_ERROR) << "no publish_event_session_id in the message!";
    return 0;
  }
  // No node lock here: the node holds its lock while it subscribes to the
  // message manager, which holds its own while it dispatches.
  route_tag_.store(value->AsUint16());
  return 1;
}

bool NBRVideoInputNode::SwitchSource(vexo::VideoCaptureSource* source) {
  if (!source) {
    RTC_LOG(LS_ERROR) << "switch target video source is null!!!";
    return false;
  }
  const int32_t state = this->state();
  if (state != kNull)
    set_state(kNull);
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // The node stays the sink of exactly the source it runs on: the old
    // source must not keep a pointer to it, and the new one must deliver.
    if (source_ != source) {
      if (source_)
        source_->deregister_source_callback(this);
      source->register_source_callback(this);
    }
    source_ = source;
  }
  if (state != kNull) {
    set_state(kReady);
    // kPaused is reached through kPlaying.
    if (state == kPaused)
      set_state(kPlaying);
    set_state(state);
  }
  return true;
}

}  // namespace nbr
