#include "pc/media_stream/video_track.h"

#include <algorithm>

#include "base/rtc/location.h"
#include "base/rtc/pc_log.h"
#include "base/rtc/ref_counted_object.h"

namespace vexo {

void VideoTrackSource::AddOrUpdateSink(VideoSinkInterface* sink,
                                       const VideoSinkWants& wants) {
  if (VideoSourceBase* concrete = source())
    concrete->AddOrUpdateSink(sink, wants);
}

void VideoTrackSource::RemoveSink(VideoSinkInterface* sink) {
  if (VideoSourceBase* concrete = source())
    concrete->RemoveSink(sink);
}

void VideoTrackSource::SetState(SourceState new_state) {
  if (state_ == new_state)
    return;
  state_ = new_state;
  NotifyObservers();
}

rtc::scoped_refptr<VideoTrack> VideoTrack::Create(const std::string& id) {
  return rtc::make_ref_counted<VideoTrack>(id, nullptr, nullptr);
}

rtc::scoped_refptr<VideoTrack> VideoTrack::Create(
    const std::string& id,
    const rtc::scoped_refptr<VideoTrackSourceInterface>& source,
    rtc::Thread* worker_thread) {
  if (!source) {
    PC_LOG("video_track", LS_ERROR)
        << "VideoTrack::Create: a video track needs a source, id:" << id;
    return nullptr;
  }
  return rtc::make_ref_counted<VideoTrack>(id, source, worker_thread);
}

VideoTrack::VideoTrack(
    const std::string& id,
    const rtc::scoped_refptr<VideoTrackSourceInterface>& source,
    rtc::Thread* worker_thread)
    : id_(id), worker_thread_(worker_thread), source_(source) {
  if (source_)
    source_->RegisterObserver(this);
}

VideoTrack::~VideoTrack() {
  if (source_)
    source_->UnregisterObserver(this);
}

void VideoSourceSinkList::AddOrUpdateSink(VideoSinkInterface* sink,
                                          const VideoSinkWants& wants) {
  for (SinkPair& pair : sink_pairs_) {
    if (pair.sink == sink) {
      pair.wants = wants;
      return;
    }
  }
  sink_pairs_.push_back(SinkPair{sink, wants});
}

void VideoSourceSinkList::RemoveSink(VideoSinkInterface* sink) {
  sink_pairs_.erase(std::remove_if(sink_pairs_.begin(), sink_pairs_.end(),
                                   [sink](const SinkPair& pair) {
                                     return pair.sink == sink;
                                   }),
                    sink_pairs_.end());
}

void VideoTrack::AddOrUpdateSink(VideoSinkInterface* sink,
                                 const VideoSinkWants& wants) {
  // The own list keeps the wishes as the sink gave them.
  VideoSourceSinkList::AddOrUpdateSink(sink, wants);
  if (!source_)
    return;
  VideoSinkWants modified = wants;
  modified.black_frames = !enabled();
  source_->AddOrUpdateSink(sink, modified);
}

void VideoTrack::RemoveSink(VideoSinkInterface* sink) {
  VideoSourceSinkList::RemoveSink(sink);
  if (source_)
    source_->RemoveSink(sink);
}

void VideoTrack::RegisterAllSinks(bool enabled) {
  if (!source_)
    return;
  for (const SinkPair& entry : sink_pairs()) {
    VideoSinkWants modified = entry.wants;
    modified.black_frames = !enabled;
    source_->AddOrUpdateSink(entry.sink, modified);
  }
}

bool VideoTrack::set_enabled(bool enable) {
  if (worker_thread_) {
    worker_thread_->Invoke<void>(
        rtc::Location("set_enabled", "video_track", __LINE__),
        [this, enable] { RegisterAllSinks(enable); });
  } else {
    RegisterAllSinks(enable);
  }
  if (enabled_ == enable)
    return false;
  enabled_ = enable;
  NotifyChanged();
  return true;
}

void VideoTrack::OnFristPacketReceived(int64_t value) {
  if (first_packet_receiver_)
    first_packet_receiver_->OnFirstPacketArrived(id_, "video", value);
}

void VideoTrack::set_content_hint(ContentHint hint) {
  if (content_hint_ == hint)
    return;
  content_hint_ = hint;
  NotifyChanged();
}

void VideoTrack::OnChanged() {
  if (!source_)
    return;
  TrackState next = source_->state() == SourceState::kEnded ? TrackState::kEnded
                                                            : TrackState::kLive;
  if (next == state_)
    return;
  state_ = next;
  NotifyChanged();
}

}  // namespace vexo
