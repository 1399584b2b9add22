#include "pc/media_stream/local_audio_source.h"

#include <algorithm>

#include "base/rtc/pc_log.h"

namespace vexo {

rtc::scoped_refptr<LocalAudioSource> LocalAudioSource::Create(
    const AudioOptions& options) {
  return rtc::scoped_refptr<LocalAudioSource>(new LocalAudioSource(options));
}

LocalAudioSource::LocalAudioSource(const AudioOptions& options)
    : options_(options) {}

LocalAudioSource::~LocalAudioSource() {
  state_.store(static_cast<int32_t>(SourceState::kEnded));
  {
    std::lock_guard<std::mutex> lock(sink_mutex_);
    sinks_.clear();
  }
  observers_.clear();
}

void LocalAudioSource::AddRef() const {
  ref_count_.fetch_add(1, std::memory_order_relaxed);
}

rtc::RefCountReleaseStatus LocalAudioSource::Release() const {
  if (ref_count_.fetch_sub(1, std::memory_order_acq_rel) == 1) {
    delete this;
    return rtc::RefCountReleaseStatus::kDroppedLastRef;
  }
  return rtc::RefCountReleaseStatus::kOtherRefsRemained;
}

void LocalAudioSource::AddSink(AudioTrackSinkInterface* sink) {
  if (state_.load() != static_cast<int32_t>(SourceState::kLive)) {
    PC_LOG("local_audio_source", LS_ERROR)
        << "Can't register sink as the source isn't live.";
    return;
  }
  std::lock_guard<std::mutex> lock(sink_mutex_);
  sinks_.push_back(sink);
}

void LocalAudioSource::RemoveSink(AudioTrackSinkInterface* sink) {
  std::lock_guard<std::mutex> lock(sink_mutex_);
  sinks_.erase(std::remove(sinks_.begin(), sinks_.end(), sink), sinks_.end());
}

void LocalAudioSource::RegisterObserver(ObserverInterface* observer) {
  observers_.push_back(observer);
}

void LocalAudioSource::UnregisterObserver(ObserverInterface* observer) {
  auto it = std::find(observers_.begin(), observers_.end(), observer);
  if (it != observers_.end())
    observers_.erase(it);
}

void LocalAudioSource::DeliverAudio(const void* audio_data,
                                    int bits_per_sample,
                                    int sample_rate,
                                    size_t number_of_channels,
                                    size_t number_of_frames) {
  std::lock_guard<std::mutex> lock(sink_mutex_);
  for (AudioTrackSinkInterface* sink : sinks_)
    sink->OnData(audio_data, bits_per_sample, sample_rate, number_of_channels,
                 number_of_frames);
}

}  // namespace vexo
