#include "audio/device/mac/null_audio_poller.h"

#include "audio/device/audio_device_buffer.h"
#include "base/rtc/logging.h"
#include "base/rtc/thread.h"

namespace vexo {

NullAudioPoller::NullAudioPoller(AudioDeviceBuffer* buffer,
                                 const AudioDeviceParameters* config)
    : buffer_(buffer),
      frames_per_10ms_(
          config != nullptr && config->playout_sample_rate > 0
              ? static_cast<size_t>(config->playout_sample_rate / 100)
              : 0),
      thread_(rtc::Thread::Current()) {
  if (config != nullptr) {
    buffer_->SetPlayoutSampleRate(config->playout_sample_rate);
    buffer_->SetPlayoutChannels(
        config->playout_channels > 0
            ? static_cast<size_t>(config->playout_channels)
            : 0);
  }
  RTC_LOG(LS_INFO) << "NullAudioPoller Start!";
  if (thread_ != nullptr)
    thread_->PostDelayed(RTC_FROM_HERE, kPollIntervalMs, this, 0);
  else
    RTC_LOG(LS_WARNING) << "NullAudioPoller: no message queue, no polling";
}

NullAudioPoller::~NullAudioPoller() {
  if (thread_ != nullptr)
    thread_->Clear(this);
  RTC_LOG(LS_INFO) << "NullAudioPoller Stopped!";
}

void NullAudioPoller::OnMessage(rtc::Message*) {
  if (frames_per_10ms_ > 0)
    buffer_->PullPlayoutData(frames_per_10ms_, nullptr);
  thread_->PostDelayed(RTC_FROM_HERE, kPollIntervalMs, this, 0);
}

}  // namespace vexo
