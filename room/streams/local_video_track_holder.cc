#include "room/streams/local_video_track_holder.h"

#include <algorithm>
#include <memory>

#include "pc/api/peer_connection_factory_interface.h"
#include "pc/peer_connection/pc_factory_wrapper.h"

namespace vexo {

LocalVideoTrackSource::LocalVideoTrackSource(bool is_screencast)
    : is_screencast_(is_screencast) {}

LocalVideoTrackSource::~LocalVideoTrackSource() {
  observers_.clear();
}

void LocalVideoTrackSource::RegisterObserver(ObserverInterface* observer) {
  observers_.push_front(observer);
}

void LocalVideoTrackSource::UnregisterObserver(ObserverInterface* observer) {
  auto it = std::find(observers_.begin(), observers_.end(), observer);
  if (it != observers_.end())
    observers_.erase(it);
}

void LocalVideoTrackSource::AddOrUpdateSink(VideoSinkInterface* sink,
                                            const VideoSinkWants& wants) {
  broadcaster()->AddOrUpdateSink(sink, wants);
}

void LocalVideoTrackSource::RemoveSink(VideoSinkInterface* sink) {
  broadcaster()->RemoveSink(sink);
}

LocalVideoTrackHolder::~LocalVideoTrackHolder() {
  Teardown();
}

rtc::scoped_refptr<VideoTrackInterface> LocalVideoTrackHolder::GetOrCreateTrack(
    const EngineContextRef& engine,
    const std::string& track_id) {
  if (track_)
    return track_;
  std::shared_ptr<PCFactoryWrapper> wrapper =
      GetPCFactoryWrapper(engine).lock();
  PeerConnectionFactoryInterface* factory =
      wrapper ? wrapper->GetFactory() : nullptr;
  if (!factory)
    return nullptr;
  source_ = rtc::scoped_refptr<LocalVideoTrackSource>(
      new rtc::RefCountedObject<LocalVideoTrackSource>(false));
  track_ = factory->CreateVideoTrack(
      track_id, rtc::scoped_refptr<VideoTrackSourceInterface>(source_.get()));
  return track_;
}

void LocalVideoTrackHolder::Teardown() {
  enabled_ = false;
  if (track_ && track_->enabled() != enabled_)
    track_->set_enabled(enabled_);
  source_ = nullptr;
  track_ = nullptr;
}

}  // namespace vexo
