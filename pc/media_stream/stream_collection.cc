#include "pc/media_stream/stream_collection.h"

namespace vexo {

rtc::scoped_refptr<StreamCollection> StreamCollection::Create() {
  return rtc::scoped_refptr<StreamCollection>(new StreamCollection());
}

void StreamCollection::AddRef() const {
  ref_count_.fetch_add(1, std::memory_order_relaxed);
}

rtc::RefCountReleaseStatus StreamCollection::Release() const {
  if (ref_count_.fetch_sub(1, std::memory_order_acq_rel) == 1) {
    delete this;
    return rtc::RefCountReleaseStatus::kDroppedLastRef;
  }
  return rtc::RefCountReleaseStatus::kOtherRefsRemained;
}

MediaStreamInterface* StreamCollection::find(const std::string& id) {
  for (const auto& stream : streams_) {
    if (stream->id() == id)
      return stream.get();
  }
  return nullptr;
}

AudioTrack* StreamCollection::FindAudioTrack(const std::string& id) {
  for (const auto& stream : streams_) {
    // The stream keeps the track alive; the counted answer is dropped here.
    rtc::scoped_refptr<AudioTrack> track = stream->FindAudioTrack(id);
    if (track)
      return track.get();
  }
  return nullptr;
}

VideoTrack* StreamCollection::FindVideoTrack(const std::string& id) {
  for (const auto& stream : streams_) {
    rtc::scoped_refptr<VideoTrack> track = stream->FindVideoTrack(id);
    if (track)
      return track.get();
  }
  return nullptr;
}

void StreamCollection::AddStream(MediaStreamInterface* stream) {
  if (!stream)
    return;
  const std::string id = stream->id();
  for (const auto& held : streams_) {
    if (held->id() == id)
      return;
  }
  streams_.emplace_back(stream);
}

void StreamCollection::RemoveStream(MediaStreamInterface* stream) {
  if (!stream)
    return;
  const std::string id = stream->id();
  for (auto it = streams_.begin(); it != streams_.end(); ++it) {
    if ((*it)->id() == id) {
      streams_.erase(it);
      return;
    }
  }
}

}  // namespace vexo
