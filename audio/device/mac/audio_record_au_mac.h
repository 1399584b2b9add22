// The platform (AudioUnit, layer 11) capture device.
// There is no platform audio device behind it yet: it reports no devices and
// refuses to start (-8, "device not available"), logging each refused
// operation once.
#ifndef AUDIO_DEVICE_MAC_AUDIO_RECORD_AU_MAC_H_
#define AUDIO_DEVICE_MAC_AUDIO_RECORD_AU_MAC_H_

#include <memory>
#include <string>

#include "audio/device/audio_device_generic.h"
#include "audio/device/mac/audio_device_utils_mac.h"

namespace vexo {

class AudioRecordAUMac : public AudioRecordGeneric {
 public:
  AudioRecordAUMac(AudioDeviceParameters* config,
                   AudioDeviceEventObserver* owner,
                   std::shared_ptr<CoreAudioPropertyAccessor> accessor);

  int32_t active_audio_layer(int32_t* layer) const override;
  int32_t set_device(int32_t direction, const std::string& guid) override;
  std::string current_device_id() const override;
  int32_t check_device(int32_t direction, const std::string& id) override;
  int32_t start(int32_t direction) override;
  int32_t stop(int32_t direction) override;
  bool is_started(int32_t direction) const override;
  int32_t set_value(int32_t key, const VaeDeviceOptionValue& value) override;
  void attach_audio_buffer(AudioDeviceBuffer* buffer) override;

 private:
  std::shared_ptr<CoreAudioPropertyAccessor> accessor_;
};

}  // namespace vexo

#endif  // AUDIO_DEVICE_MAC_AUDIO_RECORD_AU_MAC_H_
