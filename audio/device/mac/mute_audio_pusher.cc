#include "audio/device/mac/mute_audio_pusher.h"

#include <pthread.h>

#include <chrono>

#include "audio/device/audio_device_buffer.h"
#include "base/rtc/logging.h"

namespace vexo {

MuteAudioPusher::MuteAudioPusher(AudioDeviceBuffer* buffer,
                                 const AudioDeviceParameters* config)
    : buffer_(buffer),
      frames_per_10ms_(
          config != nullptr && config->record_sample_rate > 0
              ? static_cast<size_t>(config->record_sample_rate / 100)
              : 0) {
  const size_t channels = config != nullptr && config->record_channels > 0
                              ? static_cast<size_t>(config->record_channels)
                              : 0;
  if (config != nullptr) {
    buffer_->SetRecordingSampleRate(config->record_sample_rate);
    buffer_->SetRecordingChannels(channels);
  }
  silence_.assign(frames_per_10ms_ * channels, 0);
  RTC_LOG(LS_INFO) << "MuteAudioPusher Start! begin, this: "
                   << static_cast<const void*>(this);
  thread_ = std::thread([this] { Run(); });
}

MuteAudioPusher::~MuteAudioPusher() {
  RTC_LOG(LS_INFO) << "MuteAudioPusher Stopped! begin, this: "
                   << static_cast<const void*>(this);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    quit_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable())
    thread_.join();
}

void MuteAudioPusher::Run() {
  pthread_setname_np(pthread_self(), "VaeMuteThread");
  auto next = std::chrono::steady_clock::now();
  std::unique_lock<std::mutex> lock(mutex_);
  while (!quit_) {
    next += std::chrono::milliseconds(10);
    if (wake_.wait_until(lock, next, [this] { return quit_; }))
      break;
    if (frames_per_10ms_ == 0 || silence_.empty())
      continue;
    buffer_->StoreRecordedSamples(silence_.data(), frames_per_10ms_);
    buffer_->PushRecordedData(false);
  }
}

}  // namespace vexo
