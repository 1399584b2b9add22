/*
 * The fake playout device: pulls 10 ms of playout data from the device
 * buffer every 10 ms through timed messages on the thread that created it.
 */
#ifndef AUDIO_DEVICE_MAC_NULL_AUDIO_POLLER_H_
#define AUDIO_DEVICE_MAC_NULL_AUDIO_POLLER_H_

#include "audio/device/audio_device_parameters.h"
#include "base/rtc/message_queue.h"

namespace rtc {
class Thread;
}

namespace vexo {

class AudioDeviceBuffer;

class NullAudioPoller : public rtc::MessageHandler {
 public:
  static constexpr int64_t kPollIntervalMs = 10;

  NullAudioPoller(AudioDeviceBuffer* buffer,
                  const AudioDeviceParameters* config);
  ~NullAudioPoller() override;

  void OnMessage(rtc::Message* msg) override;

 private:
  AudioDeviceBuffer* const buffer_;
  const size_t frames_per_10ms_;
  rtc::Thread* const thread_;
};

}  // namespace vexo

#endif  // AUDIO_DEVICE_MAC_NULL_AUDIO_POLLER_H_
