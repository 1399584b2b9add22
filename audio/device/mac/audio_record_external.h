/*
 * The external record device (audio layer 15): the application pushes its
 * capture PCM in through the device module. While the device runs, each
 * pushed buffer is cut into 10 ms blocks by a fine buffer and delivered to
 * the device buffer as if a microphone had recorded it; the device follows
 * the format of the pushed buffers, building a new fine buffer on a change.
 */
#ifndef AUDIO_DEVICE_MAC_AUDIO_RECORD_EXTERNAL_H_
#define AUDIO_DEVICE_MAC_AUDIO_RECORD_EXTERNAL_H_

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "audio/device/audio_device_generic.h"
#include "audio/device/mac/fine_audio_buffer.h"

namespace vexo {

class AudioRecordExternal : public AudioRecordGeneric {
 public:
  AudioRecordExternal(AudioDeviceParameters* config,
                      AudioDeviceEventObserver* owner);
  ~AudioRecordExternal() override;

  int32_t active_audio_layer(int32_t* layer) const override;
  int32_t set_device(int32_t direction, const std::string& guid) override;
  int32_t check_device(int32_t direction, const std::string& id) override;
  // Marks the device buffer's recording start and starts its bookkeeping;
  // event 1100 when the device was not running. Always 0.
  int32_t start(int32_t direction) override;
  // Stops the device buffer's recording, forgets the format and the cached
  // samples; event 1103 every time. Always 0.
  int32_t stop(int32_t direction) override;
  bool is_started(int32_t direction) const override;
  int32_t set_value(int32_t key, const VaeDeviceOptionValue& value) override;
  void attach_audio_buffer(AudioDeviceBuffer* buffer) override;
  // 16-bit interleaved PCM: `length` octets of `payload` at the frame's
  // rate and channels. 0; -3 when not recording (the samples are dropped);
  // -2 without a payload or format. `result` is not used.
  int32_t push_external_audio_buffer(VaeAudioBuffer* frame,
                                     int64_t* result) override;

 private:
  mutable std::recursive_mutex lock_;
  AudioDeviceBuffer* buffer_ = nullptr;
  std::atomic<int32_t> recording_{0};
  int32_t sample_rate_ = -1;
  int32_t channels_ = -1;
  std::unique_ptr<FineAudioBuffer> fine_buffer_;
  std::vector<int16_t> scratch_;
};

}  // namespace vexo

#endif  // AUDIO_DEVICE_MAC_AUDIO_RECORD_EXTERNAL_H_
