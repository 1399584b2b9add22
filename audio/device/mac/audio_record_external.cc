#include "audio/device/mac/audio_record_external.h"

#include <string.h>

#include "audio/device/audio_device_buffer.h"
#include "audio/device/audio_device_event_observer.h"
#include "base/media/nbr_latency_probe.h"
#include "base/rtc/logging.h"
#include "media_engine/framework/nbr_message.h"

namespace vexo {

namespace audio_record_external_internal {

constexpr int32_t kRecordDelayMs = 30;

void SendEvent(AudioDeviceEventObserver* sink, int32_t code) {
  if (sink == nullptr)
    return;
  std::unique_ptr<nbr::NBRMessage> none;
  sink->on_event(code, 0, none);
}

}  // namespace audio_record_external_internal

AudioRecordExternal::AudioRecordExternal(AudioDeviceParameters* config,
                                         AudioDeviceEventObserver* owner)
    : AudioRecordGeneric(config, owner) {
  RTC_LOG(LS_WARNING) << "created";
}

AudioRecordExternal::~AudioRecordExternal() {
  std::lock_guard<std::recursive_mutex> lock(lock_);
  if (buffer_ != nullptr)
    buffer_->StopRecording();
  RTC_LOG(LS_WARNING) << "destroyed";
  fine_buffer_.reset();
}

int32_t AudioRecordExternal::active_audio_layer(int32_t* layer) const {
  if (layer != nullptr)
    *layer = kPlatformExternalAudio;
  return 0;
}

int32_t AudioRecordExternal::set_device(int32_t, const std::string&) {
  return -5;
}

int32_t AudioRecordExternal::check_device(int32_t, const std::string&) {
  return -5;
}

int32_t AudioRecordExternal::start(int32_t) {
  RTC_LOG(LS_WARNING) << "start, recording_:" << recording_.load();
  {
    std::lock_guard<std::recursive_mutex> lock(lock_);
    if (recording_.load() != 0)
      return 0;
    if (buffer_ != nullptr) {
      buffer_->MarkRecordingStart();
      buffer_->StartRecording();
    }
    recording_ = 1;
  }
  audio_record_external_internal::SendEvent(owner(), 1100);
  return 0;
}

int32_t AudioRecordExternal::stop(int32_t) {
  RTC_LOG(LS_WARNING) << "stop, recording_:" << recording_.load();
  {
    std::lock_guard<std::recursive_mutex> lock(lock_);
    recording_ = 0;
    if (buffer_ != nullptr)
      buffer_->StopRecording();
    sample_rate_ = -1;
    channels_ = -1;
    fine_buffer_.reset();
  }
  audio_record_external_internal::SendEvent(owner(), 1103);
  return 0;
}

bool AudioRecordExternal::is_started(int32_t) const {
  return recording_.load() != 0;
}

int32_t AudioRecordExternal::set_value(int32_t, const VaeDeviceOptionValue&) {
  return 0;
}

void AudioRecordExternal::attach_audio_buffer(AudioDeviceBuffer* buffer) {
  std::lock_guard<std::recursive_mutex> lock(lock_);
  buffer_ = buffer;
}

int32_t AudioRecordExternal::push_external_audio_buffer(VaeAudioBuffer* frame,
                                                        int64_t*) {
  if (frame == nullptr)
    return -2;
  std::lock_guard<std::recursive_mutex> lock(lock_);
  if (recording_.load() == 0 || buffer_ == nullptr)
    return -3;
  const int32_t rate = frame->format.sample_rate;
  const int32_t channels = frame->format.channel_num;
  // A push need not be whole sample frames: the samples run on across
  // pushes (an odd last octet is not a sample and is ignored).
  if (channels <= 0 || rate <= 0 ||
      (frame->length != 0 && frame->payload == nullptr))
    return -2;
  if (rate != sample_rate_ || channels != channels_) {
    RTC_LOG(LS_WARNING) << "push_external_audio_buffer format_changed new:["
                        << static_cast<uint32_t>(rate) << ","
                        << static_cast<uint32_t>(channels) << "] old:["
                        << static_cast<uint32_t>(sample_rate_) << ","
                        << static_cast<uint32_t>(channels_) << "]";
    sample_rate_ = rate;
    channels_ = channels;
    buffer_->SetRecordingSampleRate(rate);
    buffer_->SetRecordingChannels(static_cast<size_t>(channels));
    fine_buffer_.reset();
  }
  if (!fine_buffer_)
    fine_buffer_ = std::make_unique<FineAudioBuffer>(buffer_);
  const size_t samples = frame->length / 2;
  if (samples == 0)
    return 0;
  // The payload need not be aligned for 16-bit reads.
  if (scratch_.size() < samples)
    scratch_.resize(samples);
  memcpy(scratch_.data(), frame->payload, samples * 2);
  nbr::latency_probe::NoteBlock(nbr::latency_probe::Stage::kCapture,
                                scratch_.data(), samples);
  fine_buffer_->PushRecordedSamples(
      scratch_.data(), samples, audio_record_external_internal::kRecordDelayMs);
  return 0;
}

}  // namespace vexo
