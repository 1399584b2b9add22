#include "pc/media_stream/media_stream.h"

#include <algorithm>

namespace vexo {

namespace media_stream_impl {

template <class T>
bool HasTrackWithId(const std::vector<rtc::scoped_refptr<T>>& list,
                    const std::string& id) {
  for (const auto& t : list) {
    if (t->id() == id)
      return true;
  }
  return false;
}

}  // namespace media_stream_impl

rtc::scoped_refptr<MediaStream> MediaStream::Create(const std::string& id) {
  return rtc::scoped_refptr<MediaStream>(new MediaStream(id));
}

void MediaStream::AddRef() const {
  ref_count_.fetch_add(1, std::memory_order_relaxed);
}

rtc::RefCountReleaseStatus MediaStream::Release() const {
  if (ref_count_.fetch_sub(1, std::memory_order_acq_rel) == 1) {
    delete this;
    return rtc::RefCountReleaseStatus::kDroppedLastRef;
  }
  return rtc::RefCountReleaseStatus::kOtherRefsRemained;
}

MediaStream::MediaStream(const std::string& id) : id_(id) {}

MediaStream::~MediaStream() {
  for (auto& t : audio_tracks_)
    t->SetFirstPacketReceived(nullptr);
  for (auto& t : video_tracks_)
    t->SetFirstPacketReceived(nullptr);
}

rtc::scoped_refptr<AudioTrack> MediaStream::FindAudioTrack(
    const std::string& id) const {
  for (const auto& t : audio_tracks_) {
    if (t->id() == id)
      return t;
  }
  return nullptr;
}

rtc::scoped_refptr<VideoTrack> MediaStream::FindVideoTrack(
    const std::string& id) const {
  for (const auto& t : video_tracks_) {
    if (t->id() == id)
      return t;
  }
  return nullptr;
}

template <class T>
bool MediaStream::AddTrackTo(std::vector<rtc::scoped_refptr<T>>* list,
                             T* track) {
  if (!track)
    return false;
  track->SetFirstPacketReceived(this);
  if (media_stream_impl::HasTrackWithId(*list, track->id()))
    return false;
  list->push_back(rtc::scoped_refptr<T>(track));
  FireOnChanged();
  return true;
}

template <class T>
bool MediaStream::RemoveTrackFrom(std::vector<rtc::scoped_refptr<T>>* list,
                                  T* track) {
  if (!track)
    return false;
  track->SetFirstPacketReceived(nullptr);
  for (auto it = list->begin(); it != list->end(); ++it) {
    if ((*it)->id() == track->id()) {
      list->erase(it);
      FireOnChanged();
      return true;
    }
  }
  return false;
}

bool MediaStream::AddTrack(AudioTrack* track) {
  return AddTrackTo(&audio_tracks_, track);
}
bool MediaStream::AddTrack(VideoTrack* track) {
  return AddTrackTo(&video_tracks_, track);
}
bool MediaStream::RemoveTrack(AudioTrack* track) {
  return RemoveTrackFrom(&audio_tracks_, track);
}
bool MediaStream::RemoveTrack(VideoTrack* track) {
  return RemoveTrackFrom(&video_tracks_, track);
}

void MediaStream::RegisterObserver(ObserverInterface* observer) {
  observers_.push_back(observer);
}

void MediaStream::UnregisterObserver(ObserverInterface* observer) {
  auto it = std::find(observers_.begin(), observers_.end(), observer);
  if (it != observers_.end())
    observers_.erase(it);
}

void MediaStream::FireOnChanged() {
  // A copy, so an observer that unregisters during the walk is harmless.
  std::vector<ObserverInterface*> observers = observers_;
  for (ObserverInterface* o : observers)
    o->OnChanged();
}

void MediaStream::OnFirstPacketArrived(const std::string& track_id,
                                       const std::string& kind,
                                       int64_t value) {
  if (first_packet_observer_)
    first_packet_observer_->OnFirstPacketArrived(id_, track_id, kind, value);
}

MediaStreamObserver::MediaStreamObserver(rtc::scoped_refptr<MediaStream> stream,
                                         AudioCallback audio_track_added,
                                         AudioCallback audio_track_removed,
                                         VideoCallback video_track_added,
                                         VideoCallback video_track_removed)
    : stream_(std::move(stream)),
      cached_audio_tracks_(stream_->GetAudioTracks()),
      cached_video_tracks_(stream_->GetVideoTracks()),
      audio_track_added_(std::move(audio_track_added)),
      audio_track_removed_(std::move(audio_track_removed)),
      video_track_added_(std::move(video_track_added)),
      video_track_removed_(std::move(video_track_removed)) {
  stream_->RegisterObserver(this);
}

MediaStreamObserver::~MediaStreamObserver() {
  stream_->UnregisterObserver(this);
}

void MediaStreamObserver::OnChanged() {
  using media_stream_impl::HasTrackWithId;
  AudioTrackVector audio = stream_->GetAudioTracks();
  VideoTrackVector video = stream_->GetVideoTracks();
  for (const auto& t : cached_audio_tracks_) {
    if (!HasTrackWithId(audio, t->id()))
      audio_track_removed_(t.get(), stream_.get());
  }
  for (const auto& t : audio) {
    if (!HasTrackWithId(cached_audio_tracks_, t->id()))
      audio_track_added_(t.get(), stream_.get());
  }
  for (const auto& t : cached_video_tracks_) {
    if (!HasTrackWithId(video, t->id()))
      video_track_removed_(t.get(), stream_.get());
  }
  for (const auto& t : video) {
    if (!HasTrackWithId(cached_video_tracks_, t->id()))
      video_track_added_(t.get(), stream_.get());
  }
  cached_audio_tracks_ = std::move(audio);
  cached_video_tracks_ = std::move(video);
}

}  // namespace vexo
