/*
 * The fake devices of the device module. MuteAudioPusher feeds the device
 * buffer silent recorded frames every 10 ms from its own thread
 * "VaeMuteThread"; NullAudioPoller pulls 10 ms of playout data every 10 ms
 * through timed messages on the thread that created it.
 */
#ifndef AUDIO_DEVICE_MAC_MUTE_AUDIO_PUSHER_H_
#define AUDIO_DEVICE_MAC_MUTE_AUDIO_PUSHER_H_

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "audio/device/audio_device_parameters.h"
#include "base/rtc/message_queue.h"

namespace rtc {
class Thread;
}

namespace vexo {

class AudioDeviceBuffer;

class MuteAudioPusher {
 public:
  MuteAudioPusher(AudioDeviceBuffer* buffer,
                  const AudioDeviceParameters* config);
  ~MuteAudioPusher();

  MuteAudioPusher(const MuteAudioPusher&) = delete;
  MuteAudioPusher& operator=(const MuteAudioPusher&) = delete;

 private:
  void Run();

  AudioDeviceBuffer* const buffer_;
  const size_t frames_per_10ms_;
  std::vector<int16_t> silence_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool quit_ = false;
  std::thread thread_;
};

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

#endif  // AUDIO_DEVICE_MAC_MUTE_AUDIO_PUSHER_H_
