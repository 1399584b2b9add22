#include "engine/media_manager/engine_media_stream.h"

#include <utility>

#include "base/engine/not_available.h"

namespace vexo {
namespace audio_tracks {

std::string EngineMediaStream::StreamName(bool local) const {
  std::string name = local ? "VTX" : "VRX";
  if (description_ && description_->stream_index == 1)
    name += "_SCR";
  name += "_";
  if (description_)
    name += description_->user_id;
  return name;
}

LocalMediaStream::LocalMediaStream(const EngineContextRef& engine,
                                   std::shared_ptr<MediaStreamDescription> d,
                                   std::shared_ptr<LocalAudioTrack> audio,
                                   std::shared_ptr<VideoManagerTrack> video)
    : EngineMediaStream(std::move(d)),
      engine_(engine),
      audio_(std::move(audio)),
      video_(std::move(video)) {}

void LocalMediaStream::StartMediaStream() {
  NotAvailableVoid("LocalMediaStream", "StartMediaStream");
}

void LocalMediaStream::StopMediaStream() {
  NotAvailableVoid("LocalMediaStream", "StopMediaStream");
}

RemoteMediaStream::RemoteMediaStream(
    const EngineContextRef& engine,
    std::shared_ptr<MediaStreamDescription> d,
    std::shared_ptr<RemoteAudioTrack> audio,
    std::shared_ptr<VideoManagerRemoteTrack> video)
    : EngineMediaStream(std::move(d)),
      engine_(engine),
      audio_(std::move(audio)),
      video_(std::move(video)) {}

void RemoteMediaStream::StartMediaStream() {
  NotAvailableVoid("RemoteMediaStream", "StartMediaStream");
}

void RemoteMediaStream::StopMediaStream() {
  NotAvailableVoid("RemoteMediaStream", "StopMediaStream");
}

}  // namespace audio_tracks

void LocalMainStreamHolder::Offer(const Description& d) {
  if (!d || d->stream_index == 1)
    return;
  std::lock_guard<std::mutex> lock(mutex_);
  held_ = d;
}

void LocalMainStreamHolder::ClearIf(const std::string& stream_id) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (held_ && held_->stream_id == stream_id)
    held_.reset();
}

LocalMainStreamHolder::Description LocalMainStreamHolder::Get() {
  std::lock_guard<std::mutex> lock(mutex_);
  return held_;
}

}  // namespace vexo
