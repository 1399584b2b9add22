#include "pc/media_stream/remote_audio_source.h"

#include <algorithm>

#include "base/rtc/pc_log.h"

namespace vexo {

rtc::scoped_refptr<RemoteAudioSource> RemoteAudioSource::Create(
    rtc::Thread* worker_thread) {
  return rtc::scoped_refptr<RemoteAudioSource>(
      new RemoteAudioSource(worker_thread));
}

RemoteAudioSource::RemoteAudioSource(rtc::Thread* worker_thread)
    : main_thread_(rtc::Thread::Current()), worker_thread_(worker_thread) {}

RemoteAudioSource::~RemoteAudioSource() {
  {
    rtc::CritScope lock(&sink_lock_);
    sinks_.clear();
  }
  audio_observers_.clear();
  // The MessageHandler part drops this source's pending messages.
  observers_.clear();
}

void RemoteAudioSource::AddRef() const {
  ref_count_.fetch_add(1, std::memory_order_relaxed);
}

rtc::RefCountReleaseStatus RemoteAudioSource::Release() const {
  if (ref_count_.fetch_sub(1, std::memory_order_acq_rel) == 1) {
    delete this;
    return rtc::RefCountReleaseStatus::kDroppedLastRef;
  }
  return rtc::RefCountReleaseStatus::kOtherRefsRemained;
}

void RemoteAudioSource::SetVolume(double volume) {
  for (AudioObserver* observer : audio_observers_)
    observer->OnSetVolume(volume);
}

void RemoteAudioSource::SetOutputDirection(float x1,
                                           float y1,
                                           float x2,
                                           float y2) {
  for (AudioObserver* observer : audio_observers_)
    observer->SetOutputDirection(x1, y1, x2, y2);
}

void RemoteAudioSource::RegisterAudioObserver(AudioObserver* observer) {
  audio_observers_.push_back(observer);
}

void RemoteAudioSource::UnregisterAudioObserver(AudioObserver* observer) {
  audio_observers_.erase(
      std::remove(audio_observers_.begin(), audio_observers_.end(), observer),
      audio_observers_.end());
}

void RemoteAudioSource::AddSink(AudioTrackSinkInterface* sink) {
  if (state() != SourceState::kLive) {
    PC_LOG("remote_audio_source", LS_ERROR)
        << "Can't register sink as the source isn't live.";
    return;
  }
  rtc::CritScope lock(&sink_lock_);
  sinks_.push_back(sink);
}

void RemoteAudioSource::RemoveSink(AudioTrackSinkInterface* sink) {
  rtc::CritScope lock(&sink_lock_);
  sinks_.erase(std::remove(sinks_.begin(), sinks_.end(), sink), sinks_.end());
}

void RemoteAudioSource::RegisterObserver(ObserverInterface* observer) {
  observers_.push_back(observer);
}

void RemoteAudioSource::UnregisterObserver(ObserverInterface* observer) {
  auto it = std::find(observers_.begin(), observers_.end(), observer);
  if (it != observers_.end())
    observers_.erase(it);
}

void RemoteAudioSource::OnData(const AudioSinkData& data) {
  rtc::CritScope lock(&sink_lock_);
  for (AudioTrackSink* sink : sinks_) {
    sink->OnData(data.samples, 16, data.sample_rate,
                 static_cast<size_t>(data.channels),
                 static_cast<size_t>(data.samples_per_channel));
    sink->OnDataRecord(data);
  }
}

void RemoteAudioSource::OnAudioChannelGone() {
  if (!main_thread_)
    return;
  // The message data holds a reference: the source lives until the message
  // has been handled, or dropped by a quitting main thread.
  main_thread_->Post(
      rtc::Location("OnAudioChannelGone", "remote_audio_source", __LINE__),
      this, 0,
      new rtc::TypedMessageData<rtc::scoped_refptr<RemoteAudioSource>>(
          rtc::scoped_refptr<RemoteAudioSource>(this)));
}

void RemoteAudioSource::OnMessage(rtc::Message* message) {
  {
    rtc::CritScope lock(&sink_lock_);
    sinks_.clear();
  }
  state_.store(static_cast<int32_t>(SourceState::kEnded));
  std::vector<ObserverInterface*> copy = observers_;
  for (ObserverInterface* observer : copy)
    observer->OnChanged();
  // Releasing the reference may destroy this source: nothing after it.
  if (message) {
    delete message->pdata;
    message->pdata = nullptr;
  }
}

}  // namespace vexo
