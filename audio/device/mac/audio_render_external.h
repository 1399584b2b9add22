/*
 * The external render device (audio layer 15): the application pulls its
 * playout PCM through the device module. While the device runs, each pull
 * is filled from 10 ms blocks that a fine buffer requests from the device
 * buffer; the device follows the format of the pulled buffers, building a
 * new fine buffer on a change. While stopped, a pull is answered with
 * silence.
 */
#ifndef AUDIO_DEVICE_MAC_AUDIO_RENDER_EXTERNAL_H_
#define AUDIO_DEVICE_MAC_AUDIO_RENDER_EXTERNAL_H_

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "audio/device/audio_device_generic.h"
#include "audio/device/mac/fine_audio_buffer.h"

namespace vexo {

class AudioRenderExternal : public AudioRenderGeneric {
 public:
  AudioRenderExternal(AudioDeviceParameters* config,
                      AudioDeviceEventObserver* owner);
  ~AudioRenderExternal() override;

  int32_t active_audio_layer(int32_t* layer) const override;
  int32_t set_device(int32_t direction, const std::string& guid) override;
  int32_t check_device(int32_t direction, const std::string& id) override;
  // Marks the device buffer's playout start and starts its bookkeeping;
  // event 1200 when the device was not playing. Always 0.
  int32_t start(int32_t direction) override;
  // Stops the device buffer's playout, forgets the format and the cached
  // samples; event 1203 every time. Always 0.
  int32_t stop(int32_t direction) override;
  bool is_started(int32_t direction) const override;
  int32_t playout_delay(uint16_t* delay_ms) const override;
  int32_t set_value(int32_t key, const VaeDeviceOptionValue& value) override;
  void attach_audio_buffer(AudioDeviceBuffer* buffer) override;
  // Fills `length` octets of `payload` with playout PCM at the frame's rate
  // and channels (silence when not playing or when the transport gives no
  // block). `timing` (optional) receives the transport's timing value of
  // the last block requested. 0; -2 without a payload or format, or when
  // `length` is more than the payload's capacity.
  int32_t push_external_audio_buffer(VaeAudioBuffer* frame,
                                     int64_t* timing) override;

 private:
  mutable std::recursive_mutex lock_;
  AudioDeviceBuffer* buffer_ = nullptr;
  std::atomic<int32_t> playing_{0};
  int32_t sample_rate_ = -1;
  int32_t channels_ = -1;
  std::unique_ptr<FineAudioBuffer> fine_buffer_;
  std::vector<int16_t> scratch_;
};

}  // namespace vexo

#endif  // AUDIO_DEVICE_MAC_AUDIO_RENDER_EXTERNAL_H_
