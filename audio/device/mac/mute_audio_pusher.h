/*
 * The fake recording device: feeds the device buffer silent recorded frames
 * every 10 ms from its own thread "VaeMuteThread".
 */
#ifndef AUDIO_DEVICE_MAC_MUTE_AUDIO_PUSHER_H_
#define AUDIO_DEVICE_MAC_MUTE_AUDIO_PUSHER_H_

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "audio/device/audio_device_parameters.h"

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

}  // namespace vexo

#endif  // AUDIO_DEVICE_MAC_MUTE_AUDIO_PUSHER_H_
