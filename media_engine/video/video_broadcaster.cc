#include "media_engine/video/video_broadcaster.h"

#include <algorithm>

#include "base/rtc/pc_log.h"
#include "base/rtc/time_utils.h"

namespace vexo {

namespace video_broadcaster_impl {
constexpr int64_t kFreezeGapMs = 200;
}  // namespace video_broadcaster_impl

VideoSourceBase::~VideoSourceBase() = default;

void VideoSourceBase::AddOrUpdateSink(VideoSinkInterface* sink,
                                      const VideoSinkWants& wants) {
  for (SinkPair& pair : sinks_) {
    if (pair.sink == sink) {
      pair.wants = wants;
      return;
    }
  }
  sinks_.push_back({sink, wants});
}

void VideoSourceBase::RemoveSink(VideoSinkInterface* sink) {
  sinks_.erase(
      std::remove_if(sinks_.begin(), sinks_.end(),
                     [sink](const SinkPair& p) { return p.sink == sink; }),
      sinks_.end());
}

VideoBroadcaster::VideoBroadcaster() = default;
VideoBroadcaster::~VideoBroadcaster() = default;

void VideoBroadcaster::AddOrUpdateSink(VideoSinkInterface* sink,
                                       const VideoSinkWants& wants) {
  rtc::CritScope cs(&lock_);
  VideoSourceBase::AddOrUpdateSink(sink, wants);
  UpdateWants();
}

void VideoBroadcaster::RemoveSink(VideoSinkInterface* sink) {
  rtc::CritScope cs(&lock_);
  VideoSourceBase::RemoveSink(sink);
  UpdateWants();
}

bool VideoBroadcaster::frame_wanted() const {
  rtc::CritScope cs(&lock_);
  return !sinks_.empty();
}

VideoSinkWants VideoBroadcaster::wants() const {
  rtc::CritScope cs(&lock_);
  return current_wants_;
}

void VideoBroadcaster::UpdateWants() {
  VideoSinkWants wants;
  for (const SinkPair& pair : sinks_) {
    if (pair.wants.rotation_applied)
      wants.rotation_applied = true;
    wants.max_pixel_count =
        std::min(wants.max_pixel_count, pair.wants.max_pixel_count);
    wants.max_framerate_fps =
        std::min(wants.max_framerate_fps, pair.wants.max_framerate_fps);
    if (pair.wants.target_pixel_count &&
        (!wants.target_pixel_count ||
         *pair.wants.target_pixel_count < *wants.target_pixel_count)) {
      wants.target_pixel_count = pair.wants.target_pixel_count;
    }
  }
  if (wants.target_pixel_count &&
      *wants.target_pixel_count >= wants.max_pixel_count) {
    wants.target_pixel_count = wants.max_pixel_count;
  }
  current_wants_ = wants;
}

void VideoBroadcaster::OnFrame(const VideoFrame& frame) {
  rtc::CritScope cs(&lock_);
  for (const SinkPair& pair : sinks_) {
    if (pair.wants.rotation_applied && frame.rotation() != kVideoRotation_0) {
      PC_LOG("video_broadcaster", LS_DEBUG)
          << "Discarding frame with unexpected rotation.";
      ++rotation_discards_;
      continue;
    }
    if (pair.wants.black_frames) {
      if (!black_frame_buffer_ ||
          black_frame_buffer_->width() != frame.width() ||
          black_frame_buffer_->height() != frame.height()) {
        black_frame_buffer_ = I420Buffer::Create(frame.width(), frame.height());
        black_frame_buffer_->SetBlack();
      }
      VideoFrame black = VideoFrame::Builder()
                             .set_video_frame_buffer(black_frame_buffer_)
                             .set_rotation(frame.rotation())
                             .set_timestamp_us(frame.timestamp_us())
                             .set_id(frame.id())
                             .build();
      pair.sink->OnFrame(black);
    } else {
      pair.sink->OnFrame(frame);
    }
  }
}

void VideoBroadcaster::OnDiscardedFrame() {
  // Under the lock like every other walk of the sink list: a sink removed
  // on another thread must not be called afterwards.
  rtc::CritScope cs(&lock_);
  for (const SinkPair& pair : sinks_)
    pair.sink->OnDiscardedFrame();
}

void VideoBroadcaster::ForwardToSinks(
    std::unique_ptr<void, void (*)(void*)> object) {
  rtc::CritScope cs(&lock_);
  bool first = true;
  for (const SinkPair& pair : sinks_) {
    if (first) {
      pair.sink->OnForwarded(&object);
      first = false;
    } else {
      std::unique_ptr<void, void (*)(void*)> empty(nullptr,
                                                   object.get_deleter());
      pair.sink->OnForwarded(&empty);
    }
  }
  // An object the first sink did not keep is released here.
}

int VideoBroadcaster::TakeRotationDiscards() {
  rtc::CritScope cs(&lock_);
  const int discards = rotation_discards_;
  rotation_discards_ = 0;
  return discards;
}

AdaptedVideoTrackSource::AdaptedVideoTrackSource(int required_alignment)
    : video_adapter_(required_alignment), input_rate_(1000, false, 1000.0f) {}

AdaptedVideoTrackSource::~AdaptedVideoTrackSource() = default;

void AdaptedVideoTrackSource::CountInputFrame(int width, int height) {
  rtc::CritScope cs(&stats_lock_);
  const int64_t now_ms = rtc::TimeMillis();
  valid_ = true;
  input_width_ = width;
  input_height_ = height;
  input_rate_.Update(1, now_ms);
  if (previous_frame_ms_ != 0 &&
      now_ms - previous_frame_ms_ > video_broadcaster_impl::kFreezeGapMs) {
    ++freeze_count_;
    freeze_total_ms_ += now_ms - previous_frame_ms_;
  }
  previous_frame_ms_ = now_ms;
}

bool AdaptedVideoTrackSource::AdaptFrame(int width,
                                         int height,
                                         int64_t time_us,
                                         int* out_width,
                                         int* out_height,
                                         int* crop_width,
                                         int* crop_height,
                                         int* crop_x,
                                         int* crop_y) {
  CountInputFrame(width, height);
  if (!broadcaster_.frame_wanted()) {
    rtc::CritScope cs(&stats_lock_);
    ++no_sink_drops_;
    return false;
  }
  if (!video_adapter_.AdaptFrame(width, height, time_us * 1000, crop_width,
                                 crop_height, out_width, out_height)) {
    broadcaster_.OnDiscardedFrame();
    return false;
  }
  *crop_x = (width - *crop_width) / 2;
  *crop_y = (height - *crop_height) / 2;
  return true;
}

void AdaptedVideoTrackSource::OnFrame(const VideoFrame& frame) {
  CountInputFrame(frame.width(), frame.height());
  rtc::scoped_refptr<VideoFrameBuffer> buffer = frame.video_frame_buffer();
  if (apply_rotation() && frame.rotation() != kVideoRotation_0 && buffer &&
      buffer->type() == VideoFrameBuffer::Type::kI420) {
    auto rotated = I420Buffer::Rotate(*buffer->ToI420(), frame.rotation());
    broadcaster_.OnFrame(VideoFrame::Builder()
                             .set_video_frame_buffer(rotated)
                             .set_rotation(kVideoRotation_0)
                             .set_timestamp_us(frame.timestamp_us())
                             .set_id(frame.id())
                             .build());
    return;
  }
  broadcaster_.OnFrame(frame);
}

void AdaptedVideoTrackSource::AddOrUpdateSink(VideoSinkInterface* sink,
                                              const VideoSinkWants& wants) {
  broadcaster_.AddOrUpdateSink(sink, wants);
  OnSinkWantsChanged();
}

void AdaptedVideoTrackSource::RemoveSink(VideoSinkInterface* sink) {
  broadcaster_.RemoveSink(sink);
  OnSinkWantsChanged();
}

void AdaptedVideoTrackSource::OnSinkWantsChanged() {
  const VideoSinkWants wants = broadcaster_.wants();
  video_adapter_.SetResolutionRequest(
      wants.target_pixel_count, wants.max_pixel_count, wants.max_framerate_fps);
}

bool AdaptedVideoTrackSource::GetStats(AdaptedSourceStats* stats) {
  rtc::CritScope cs(&stats_lock_);
  if (!valid_)
    return false;
  stats->input_width = input_width_;
  stats->input_height = input_height_;
  stats->input_frame_rate =
      static_cast<int>(input_rate_.Rate(rtc::TimeMillis()).value_or(0));
  stats->freeze_count = freeze_count_;
  stats->freeze_total_ms = freeze_total_ms_;
  stats->no_sink_drops = no_sink_drops_;
  stats->rate_drops = video_adapter_.TakeRateDropCount();
  stats->rotation_discards = broadcaster_.TakeRotationDiscards();
  freeze_count_ = 0;
  freeze_total_ms_ = 0;
  no_sink_drops_ = 0;
  return true;
}

}  // namespace vexo
