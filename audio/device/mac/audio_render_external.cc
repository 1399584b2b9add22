#include "audio/device/mac/audio_render_external.h"

#include <string.h>

#include "audio/device/audio_device_buffer.h"
#include "audio/device/audio_device_event_observer.h"
#include "base/media/nbr_latency_probe.h"
#include "base/rtc/logging.h"
#include "media_engine/framework/nbr_message.h"

namespace vexo {

namespace audio_render_external_internal {

constexpr int32_t kPlayoutDelayMs = 30;

void SendEvent(AudioDeviceEventObserver* sink, int32_t code) {
  if (sink == nullptr)
    return;
  std::unique_ptr<nbr::NBRMessage> none;
  sink->on_event(code, 0, none);
}

}  // namespace audio_render_external_internal

AudioRenderExternal::AudioRenderExternal(AudioDeviceParameters* config,
                                         AudioDeviceEventObserver* owner)
    : AudioRenderGeneric(config, owner) {
  RTC_LOG(LS_WARNING) << "created";
}

AudioRenderExternal::~AudioRenderExternal() {
  std::lock_guard<std::recursive_mutex> lock(lock_);
  if (buffer_ != nullptr)
    buffer_->StopPlayout();
  RTC_LOG(LS_WARNING) << "destroyed";
  fine_buffer_.reset();
}

int32_t AudioRenderExternal::active_audio_layer(int32_t* layer) const {
  if (layer != nullptr)
    *layer = kPlatformExternalAudio;
  return 0;
}

int32_t AudioRenderExternal::set_device(int32_t, const std::string&) {
  return -5;
}

int32_t AudioRenderExternal::check_device(int32_t, const std::string&) {
  return -5;
}

int32_t AudioRenderExternal::start(int32_t) {
  RTC_LOG(LS_WARNING) << "start, playing_:" << playing_.load();
  {
    std::lock_guard<std::recursive_mutex> lock(lock_);
    if (playing_.load() != 0)
      return 0;
    if (buffer_ != nullptr) {
      buffer_->MarkPlayoutStart();
      buffer_->StartPlayout();
    }
    playing_ = 1;
  }
  audio_render_external_internal::SendEvent(owner(), 1200);
  return 0;
}

int32_t AudioRenderExternal::stop(int32_t) {
  RTC_LOG(LS_WARNING) << "stop, playing_:" << playing_.load();
  {
    std::lock_guard<std::recursive_mutex> lock(lock_);
    playing_ = 0;
    if (buffer_ != nullptr)
      buffer_->StopPlayout();
    sample_rate_ = -1;
    channels_ = -1;
    fine_buffer_.reset();
  }
  audio_render_external_internal::SendEvent(owner(), 1203);
  return 0;
}

bool AudioRenderExternal::is_started(int32_t) const {
  return playing_.load() != 0;
}

int32_t AudioRenderExternal::playout_delay(uint16_t* delay_ms) const {
  if (delay_ms != nullptr)
    *delay_ms = audio_render_external_internal::kPlayoutDelayMs;
  return 0;
}

int32_t AudioRenderExternal::set_value(int32_t, const VaeDeviceOptionValue&) {
  return 0;
}

void AudioRenderExternal::attach_audio_buffer(AudioDeviceBuffer* buffer) {
  std::lock_guard<std::recursive_mutex> lock(lock_);
  buffer_ = buffer;
}

int32_t AudioRenderExternal::push_external_audio_buffer(VaeAudioBuffer* frame,
                                                        int64_t* timing) {
  if (frame == nullptr)
    return -2;
  const int32_t rate = frame->format.sample_rate;
  const int32_t channels = frame->format.channel_num;
  // Never more than the payload holds. A pull need not be whole sample
  // frames: the samples run on across pulls.
  if (channels <= 0 || rate <= 0 ||
      (frame->length != 0 && frame->payload == nullptr) ||
      (frame->capacity != 0 && frame->capacity < frame->length))
    return -2;
  std::lock_guard<std::recursive_mutex> lock(lock_);
  if (playing_.load() == 0 || buffer_ == nullptr) {
    if (frame->length != 0)
      memset(frame->payload, 0, frame->length);
    return 0;
  }
  if (rate != sample_rate_ || channels != channels_) {
    RTC_LOG(LS_WARNING) << "push_external_audio_buffer format_changed new:["
                        << static_cast<uint32_t>(rate) << ","
                        << static_cast<uint32_t>(channels) << "] old:["
                        << static_cast<uint32_t>(sample_rate_) << ","
                        << static_cast<uint32_t>(channels_) << "]";
    sample_rate_ = rate;
    channels_ = channels;
    buffer_->SetPlayoutSampleRate(rate);
    buffer_->SetPlayoutChannels(static_cast<size_t>(channels));
    fine_buffer_.reset();
  }
  if (!fine_buffer_)
    fine_buffer_ = std::make_unique<FineAudioBuffer>(buffer_);
  const size_t samples = frame->length / 2;
  if (samples == 0)
    return 0;
  // The payload need not be aligned for 16-bit writes.
  if (scratch_.size() < samples)
    scratch_.resize(samples);
  fine_buffer_->PullPlayoutSamples(
      scratch_.data(), samples, audio_render_external_internal::kPlayoutDelayMs,
      timing);
  memcpy(frame->payload, scratch_.data(), samples * 2);
  nbr::latency_probe::NoteBlock(nbr::latency_probe::Stage::kPlayout,
                                scratch_.data(), samples);
  return 0;
}

}  // namespace vexo
