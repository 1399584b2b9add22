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
#include "audio/device/mac/core_audio_api.h"
#include "base/rtc/location.h"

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

  // The Core Audio calls of this device: a default instance of its own.
  CoreAudioApi* core_audio_api() const { return core_audio_api_.get(); }

  // Sends an API report of one step (and the start or stop event it implies)
  // with this device's current id and name.
  void report_api_event(const rtc::Location& location,
                        int32_t status,
                        int32_t step,
                        int32_t result,
                        const std::string& api_name,
                        const std::string& detail,
                        int64_t elapsed_ms);
  // Sends the call trace before (`before` true) or after a timed call.
  void trace_api_call(int32_t step,
                      const char* method,
                      const char* system_api,
                      bool before);

 private:
  std::shared_ptr<CoreAudioPropertyAccessor> accessor_;
  std::shared_ptr<CoreAudioApi> core_audio_api_;
  CoreAudioApiReporter reporter_;
  AudioDeviceID device_id_ = kAudioObjectUnknown;
  std::string device_name_;
};

}  // namespace vexo

#endif  // AUDIO_DEVICE_MAC_AUDIO_RECORD_AU_MAC_H_
