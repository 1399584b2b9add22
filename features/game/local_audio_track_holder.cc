#include "features/game/local_audio_track_holder.h"

#include <memory>

#include "pc/api/peer_connection_factory_interface.h"
#include "pc/media_stream/audio_options.h"
#include "pc/peer_connection/pc_factory_wrapper.h"

namespace vexo {

LocalAudioTrackHolder::LocalAudioTrackHolder()
    : sink_(new rtc::RefCountedObject<NullAudioTrackSink>()) {}

LocalAudioTrackHolder::~LocalAudioTrackHolder() {
  if (sink_) {
    if (track_)
      track_->RemoveSink(sink_.get());
    sink_ = nullptr;
  }
  track_ = nullptr;
}

rtc::scoped_refptr<AudioTrackInterface> LocalAudioTrackHolder::GetOrCreateTrack(
    const EngineContextRef& engine,
    const std::string& track_id) {
  std::shared_ptr<PCFactoryWrapper> wrapper =
      GetPCFactoryWrapper(engine).lock();
  if (!wrapper)
    return nullptr;
  if (track_)
    return track_;
  PeerConnectionFactoryInterface* factory = wrapper->GetFactory();
  if (!factory)
    return nullptr;
  {
    rtc::scoped_refptr<AudioSourceInterface> source =
        factory->CreateAudioSource(AudioOptions());
    track_ = factory->CreateAudioTrack(track_id, source);
  }
  if (track_) {
    track_->AddSink(sink_.get());
    if (track_->enabled() != enabled_)
      track_->set_enabled(enabled_);
  }
  return track_;
}

}  // namespace vexo
