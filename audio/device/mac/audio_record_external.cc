#include "audio/device/mac/audio_record_external.h"

#include <string.h>

#include "audio/device/audio_device_buffer.h"
#include "base/rtc/logging.h"

namespace vexo {
namespace {

// The frame's samples per channel, or 0 when the frame cannot be split into
// whole 16-bit frames.
size_t RecordExternalSamplesPerChannel(const VaeAudioBuffer& frame) {
  if (frame.payload == nullptr || frame.format.channel_num <= 0 ||
      frame.format.sample_rate <= 0)
    return 0;
  const size_t frame_bytes = 2 * static_cast<size_t>(frame.format.channel_num);
  if (frame.length == 0 || frame.length % frame_bytes != 0)
    return 0;
  return frame.length / frame_bytes;
}

}  // namespace

AudioRecordExternal::AudioRecordExternal(AudioDeviceParameters* config,
                                         AudioDeviceEventObserver* owner)
    : AudioRecordGeneric(config, owner) {}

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
  std::lock_guard<std::mutex> lock(lock_);
  started_ = true;
  return 0;
}

int32_t AudioRecordExternal::stop(int32_t) {
  std::lock_guard<std::mutex> lock(lock_);
  started_ = false;
  return 0;
}

bool AudioRecordExternal::is_started(int32_t) const {
  std::lock_guard<std::mutex> lock(lock_);
  return started_;
}

int32_t AudioRecordExternal::set_value(int32_t, const VaeDeviceOptionValue&) {
  return 0;
}

void AudioRecordExternal::attach_audio_buffer(AudioDeviceBuffer* buffer) {
  std::lock_guard<std::mutex> lock(lock_);
  buffer_ = buffer;
}

int32_t AudioRecordExternal::push_external_audio_buffer(VaeAudioBuffer* frame,
                                                        int64_t* result) {
  if (frame == nullptr)
    return -2;
  const size_t samples_per_channel = RecordExternalSamplesPerChannel(*frame);
  if (samples_per_channel == 0)
    return -2;
  std::lock_guard<std::mutex> lock(lock_);
  if (buffer_ == nullptr)
    return -3;
  const int32_t rate = frame->format.sample_rate;
  const size_t channels = static_cast<size_t>(frame->format.channel_num);
  if (buffer_->RecordingSampleRate() != rate ||
      buffer_->RecordingChannels() != channels) {
    RTC_LOG(LS_INFO) << "push_external_audio_buffer format_changed new:["
                     << rate << "," << channels << "] old:["
                     << buffer_->RecordingSampleRate() << ","
                     << buffer_->RecordingChannels() << "]";
    buffer_->SetRecordingSampleRate(rate);
    buffer_->SetRecordingChannels(channels);
  }
  // The payload need not be aligned for 16-bit reads.
  scratch_.resize(samples_per_channel * channels);
  memcpy(scratch_.data(), frame->payload, frame->length);
  buffer_->StoreRecordedSamples(scratch_.data(), samples_per_channel);
  buffer_->PushRecordedData(true);
  if (result != nullptr)
    *result = static_cast<int64_t>(frame->length);
  return 0;
}

}  // namespace vexo
