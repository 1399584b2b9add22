/*
 * The external render device (audio layer 15): the application pulls
 * playout PCM out through the device module; the device takes it from the
 * device buffer under its own lock, re-setting the buffer's playout format
 * when a frame's format changes.
 */
#ifndef AUDIO_DEVICE_MAC_AUDIO_RENDER_EXTERNAL_H_
#define AUDIO_DEVICE_MAC_AUDIO_RENDER_EXTERNAL_H_

#include <mutex>
#include <vector>

#include "audio/device/audio_device_generic.h"

namespace vexo {

class AudioRenderExternal : public AudioRenderGeneric {
 public:
  AudioRenderExternal(AudioDeviceParameters* config,
                      AudioDeviceEventObserver* owner);

  int32_t active_audio_layer(int32_t* layer) const override;
  int32_t set_device(int32_t direction, const std::string& guid) override;
  int32_t check_device(int32_t direction, const std::string& id) override;
  int32_t start(int32_t direction) override;
  int32_t stop(int32_t direction) override;
  bool is_started(int32_t direction) const override;
  int32_t playout_delay(uint16_t* delay_ms) const override;
  int32_t set_value(int32_t key, const VaeDeviceOptionValue& value) override;
  void attach_audio_buffer(AudioDeviceBuffer* buffer) override;
  // Fills `length` octets of `payload` with playout PCM at the frame's
  // rate and channels; `result` (optional) receives the octets filled.
  int32_t push_external_audio_buffer(VaeAudioBuffer* frame,
                                     int64_t* result) override;

 private:
  mutable std::mutex lock_;
  AudioDeviceBuffer* buffer_ = nullptr;
  bool started_ = false;
  std::vector<int16_t> scratch_;
};

}  // namespace vexo

#endif  // AUDIO_DEVICE_MAC_AUDIO_RENDER_EXTERNAL_H_
