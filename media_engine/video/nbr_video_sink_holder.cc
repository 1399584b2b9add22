#include "media_engine/video/nbr_video_sink_holder.h"

#include <utility>

#include "media_engine/video/nbr_video_frame_converter.h"
#include "media_engine/video/video_broadcaster.h"
#include "media_engine/video/video_frame_buffer.h"
#include "media_engine/video_frame/nbr_video_frame.h"

namespace nbr {

NBRVideoSinkHolder::NBRVideoSinkHolder(vexo::VideoSinkInterface* sink)
    : raw_sink_(sink) {}

NBRVideoSinkHolder::NBRVideoSinkHolder(std::shared_ptr<NBRVideoRender> sink)
    : shared_sink_(std::move(sink)) {}

NBRVideoSinkHolder::~NBRVideoSinkHolder() = default;

int32_t NBRVideoSinkHolder::OnFrame(std::unique_ptr<NBRVideoFrame> frame) {
  std::unique_lock<std::mutex> lock(mutex_, std::try_to_lock);
  if (!lock.owns_lock())
    return 0;
  if (shared_sink_)
    return shared_sink_->OnFrame(std::move(frame));
  if (raw_sink_ == nullptr || !frame)
    return 0;

  vexo::VideoFrame converted = ConvertToMediaVideoFrame(*frame);
  // A frame whose pixels could not be put into a buffer is not handed to
  // the application.
  if (!converted.video_frame_buffer())
    return 0;
  const int64_t timestamp_us = frame->stream_time() * 1000;
  if (convert_ == 0) {
    converted.set_timestamp_us(timestamp_us);
    raw_sink_->OnFrame(converted);
    return 0;
  }
  rtc::scoped_refptr<vexo::I420BufferInterface> i420 =
      converted.video_frame_buffer()->ToI420();
  if (!i420)
    return 0;
  // The RTP timestamp and the metadata list are not carried over.
  vexo::VideoFrame::Builder builder;
  builder.set_video_frame_buffer(i420)
      .set_id(converted.id())
      .set_rotation(converted.rotation())
      .set_timestamp_us(timestamp_us)
      .set_ntp_time_ms(converted.ntp_time_ms())
      .set_attachment(converted.attachment())
      .set_list_attachment(converted.list_attachment());
  if (converted.color_space())
    builder.set_color_space(&*converted.color_space());
  raw_sink_->OnFrame(builder.build());
  return 0;
}

void NBRVideoSinkHolder::SetSink(vexo::VideoSinkInterface* sink,
                                 int32_t convert) {
  std::shared_ptr<NBRVideoRender> old;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    raw_sink_ = sink;
    convert_ = convert;
    old = std::move(shared_sink_);
    shared_sink_.reset();
  }
  // `old` goes outside the lock: a renderer may do work when it is freed.
}

void NBRVideoSinkHolder::SetSharedSink(std::shared_ptr<NBRVideoRender> sink) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    std::swap(shared_sink_, sink);
    raw_sink_ = nullptr;
  }
  // The previous shared sink (now in `sink`) is released here.
}

// The getters take the mutex too: copying the shared pointer while a setter
// replaces it would be a data race. They run on the engine's threads, never
// on the delivering media thread.
vexo::VideoSinkInterface* NBRVideoSinkHolder::GetRawSink() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return raw_sink_;
}

std::shared_ptr<NBRVideoRender> NBRVideoSinkHolder::GetSharedSink() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return shared_sink_;
}

bool NBRVideoSinkHolder::HasSharedSink() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return shared_sink_ != nullptr;
}

}  // namespace nbr
