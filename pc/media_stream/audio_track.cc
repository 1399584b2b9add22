#include "pc/media_stream/audio_track.h"

#include "base/rtc/ref_counted_object.h"

namespace vexo {

rtc::scoped_refptr<AudioTrack> AudioTrack::Create(const std::string& id) {
  return Create(id, nullptr);
}

rtc::scoped_refptr<AudioTrack> AudioTrack::Create(
    const std::string& id,
    const rtc::scoped_refptr<AudioSourceInterface>& source) {
  return rtc::make_ref_counted<AudioTrack>(id, source);
}

AudioTrack::AudioTrack(const std::string& id,
                       const rtc::scoped_refptr<AudioSourceInterface>& source)
    : id_(id), source_(source) {
  if (source_) {
    source_->RegisterObserver(this);
    OnChanged();
  }
}

AudioTrack::~AudioTrack() {
  if (state_ != TrackState::kEnded) {
    state_ = TrackState::kEnded;
    NotifyObservers();
  }
  if (source_)
    source_->UnregisterObserver(this);
}

bool AudioTrack::set_enabled(bool enable) {
  if (enabled_ == enable)
    return false;
  enabled_ = enable;
  NotifyObservers();
  return true;
}

void AudioTrack::AddSink(AudioTrackSinkInterface* sink) {
  if (source_)
    source_->AddSink(sink);
}

void AudioTrack::RemoveSink(AudioTrackSinkInterface* sink) {
  if (source_)
    source_->RemoveSink(sink);
}

void AudioTrack::OnFristPacketReceived(int64_t value) {
  if (first_packet_receiver_)
    first_packet_receiver_->OnFirstPacketArrived(id_, "audio", value);
}

bool AudioTrack::GetSignalLevel(int* level) {
  (void)level;
  return false;
}

void AudioTrack::OnChanged() {
  if (!source_)
    return;
  TrackState next = source_->state() == SourceState::kEnded ? TrackState::kEnded
                                                            : TrackState::kLive;
  if (next == state_)
    return;
  state_ = next;
  NotifyObservers();
}

}  // namespace vexo
