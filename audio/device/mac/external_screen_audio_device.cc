#include <string.h>

#include "audio/device/mac/screen_audio_au_mac.h"
#include "base/rtc/logging.h"

namespace vexo {

namespace external_screen_audio_internal {

constexpr uint32_t kLogPeriod = 1000;

}  // namespace external_screen_audio_internal

VexoAudioScreenDeviceExternal::VexoAudioScreenDeviceExternal() {
  RTC_LOG(LS_INFO) << "this=" << this
                   << " [VAEShareCapture]::VexoAudioScreenDeviceExternal ";
}

VexoAudioScreenDeviceExternal::~VexoAudioScreenDeviceExternal() {
  RTC_LOG(LS_INFO) << "this=" << this
                   << " [VAEShareCapture]::~VexoAudioScreenDeviceExternal ";
}

void VexoAudioScreenDeviceExternal::set_audio_transport(
    AudioInputTransport* transport) {
  std::lock_guard<std::mutex> lock(mutex_);
  transport_ = transport;
}

void VexoAudioScreenDeviceExternal::clear_audio_transport() {
  std::lock_guard<std::mutex> lock(mutex_);
  transport_ = nullptr;
}

int32_t VexoAudioScreenDeviceExternal::StartCapture() {
  std::lock_guard<std::mutex> lock(mutex_);
  capturing_ = true;
  record_cache_.clear();
  deliver_buffer_.clear();
  return 0;
}

int32_t VexoAudioScreenDeviceExternal::StopCapture() {
  std::lock_guard<std::mutex> lock(mutex_);
  capturing_ = false;
  push_count_ = 0;
  return 0;
}

bool VexoAudioScreenDeviceExternal::IsCapturing() const {
  return capturing_.load();
}

void VexoAudioScreenDeviceExternal::SetEventSink(AudioScreenMessageSink* sink) {
  std::lock_guard<std::mutex> lock(mutex_);
  sink_ = sink;
}

uint64_t VexoAudioScreenDeviceExternal::total_pushed_bytes() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return total_screen_audio_capture_bytes_;
}

int32_t VexoAudioScreenDeviceExternal::push_external_screen_buffer(
    VaeAudioBuffer* buffer) {
  namespace es = external_screen_audio_internal;
  std::lock_guard<std::mutex> lock(mutex_);
  ++push_count_;
  if (!capturing_) {
    if (push_count_ % es::kLogPeriod == 1) {
      RTC_LOG(LS_ERROR) << "this=" << this
                        << " [VAEShareCapture]::push_external_screen_buffer "
                           "Need to use StartCapture() First!, push_count: "
                        << push_count_;
    }
    return -1;
  }
  if (buffer == nullptr || buffer->payload == nullptr)
    return -1;
  const uint64_t rate = buffer->format.sample_rate > 0
                            ? static_cast<uint64_t>(buffer->format.sample_rate)
                            : 0;
  const uint64_t channels =
      buffer->format.channel_num > 0
          ? static_cast<uint64_t>(buffer->format.channel_num)
          : 0;
  const uint64_t block = channels * rate * 10 / 1000;
  // An empty block could never be delivered (and would never leave the
  // cutting loop): such a format is refused.
  if (block == 0 || rate < 100)
    return -1;
  if (push_count_ % es::kLogPeriod == 1) {
    RTC_LOG(LS_WARNING) << "this=" << this
                        << " [VAEShareCapture]::push_external_screen_buffer "
                           "Push 10 second audio frame, sample_rate = "
                        << rate << ", number_of_channels = " << channels
                        << ", total_screen_audio_capture_bytes_ = "
                        << total_screen_audio_capture_bytes_;
  }
  total_screen_audio_capture_bytes_ += buffer->length;
  size_t samples = buffer->length / 2;
  samples -= samples % channels;
  const auto* pcm = reinterpret_cast<const int16_t*>(buffer->payload);
  record_cache_.insert(record_cache_.end(), pcm, pcm + samples);
  size_t offset = 0;
  while (record_cache_.size() - offset >= block) {
    if (deliver_buffer_.size() != block) {
      deliver_buffer_.resize(block);
      RTC_LOG(LS_WARNING) << " [VAEShareCapture] Size of deliver buffer: "
                          << block;
    }
    memcpy(deliver_buffer_.data(), record_cache_.data() + offset,
           block * sizeof(int16_t));
    if (transport_ != nullptr) {
      uint32_t level = 0;
      transport_->RecordedDataIsAvailable(
          deliver_buffer_.data(), block / channels, channels * 2, channels,
          static_cast<uint32_t>(rate), 0, 0, 0, false, level, false);
    }
    offset += block;
  }
  record_cache_.erase(record_cache_.begin(), record_cache_.begin() + offset);
  return 0;
}

}  // namespace vexo
