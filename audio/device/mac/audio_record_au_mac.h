// The platform (AudioUnit, layer 11) capture device: records one Core Audio
// input device through a HAL output unit with input enabled, as 16-bit
// interleaved PCM at the device's own rate and channel count, and hands
// complete 10 ms blocks to the module's device buffer through a fine buffer.
// It watches the device's stream format and asks for a restart (a -23
// report) when the sample rate changes while it records.
#ifndef AUDIO_DEVICE_MAC_AUDIO_RECORD_AU_MAC_H_
#define AUDIO_DEVICE_MAC_AUDIO_RECORD_AU_MAC_H_

#include <stdint.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "audio/device/audio_device_generic.h"
#include "audio/device/mac/audio_device_utils_mac.h"
#include "audio/device/mac/core_audio_api.h"
#include "audio/device/mac/fine_audio_buffer.h"
#include "base/rtc/location.h"

namespace vexo {

// The most channels a device may have.
constexpr uint32_t N_DEVICE_CHANNELS = 64;

class AudioRecordAUMac : public AudioRecordGeneric {
 public:
  AudioRecordAUMac(AudioDeviceParameters* config,
                   AudioDeviceEventObserver* owner,
                   std::shared_ptr<CoreAudioPropertyAccessor> accessor);
  AudioRecordAUMac(AudioDeviceParameters* config,
                   AudioDeviceEventObserver* owner,
                   std::shared_ptr<CoreAudioApi> core_audio_api);
  ~AudioRecordAUMac() override;

  int32_t active_audio_layer(int32_t* layer) const override;
  // `guid` is the decimal AudioDeviceID. 0, -2 (empty), -12 (recording, or
  // no such device).
  int32_t set_device(int32_t direction, const std::string& guid) override;
  std::string current_device_id() const override;
  int32_t check_device(int32_t direction, const std::string& id) override;
  // 0 (also when already recording), -6 no microphone permission, -9
  // unsupported format, -13 unit setup failed, -14 unit start failed.
  int32_t start(int32_t direction) override;
  int32_t stop(int32_t direction) override;
  bool is_started(int32_t direction) const override;
  bool is_recording() const { return recording_; }
  int32_t set_value(int32_t key, const VaeDeviceOptionValue& value) override;
  void attach_audio_buffer(AudioDeviceBuffer* buffer) override;
  // Logs the microphone volume and unmutes it when it can be unmuted.
  int32_t check_microphone_volume();

  // Lists the devices with a stream format in `scope`, the default first;
  // returns the count written.
  int32_t get_number_devices(AudioObjectPropertyScope scope,
                             AudioDeviceID* ids,
                             uint32_t max_count);
  // Names the device at `index` of that list (0: "default (<name>)").
  int32_t get_device_name_id(AudioObjectPropertyScope scope,
                             uint16_t index,
                             char* name,
                             std::string* uid);

  // The Core Audio calls of this device.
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

  // The Core Audio callbacks.
  static OSStatus capture_callback(void* client,
                                   AudioUnitRenderActionFlags* flags,
                                   const AudioTimeStamp* time_stamp,
                                   UInt32 bus_number,
                                   UInt32 frames,
                                   AudioBufferList* data);
  static OSStatus impl_object_listener_proc(
      AudioObjectID object_id,
      UInt32 count,
      const AudioObjectPropertyAddress* addresses,
      void* client);

  OSStatus on_record_data(AudioUnitRenderActionFlags* flags,
                          const AudioTimeStamp* time_stamp,
                          UInt32 bus_number,
                          UInt32 frames);
  void handle_stream_format_change(AudioObjectID object_id,
                                   const AudioObjectPropertyAddress& address);

 private:
  int32_t init_recording();
  int32_t check_device_supported(int64_t start_ms);
  AudioUnit create_audio_unit(AudioDeviceID id, bool enable_input);
  bool initialize_capture_audio_unit(int64_t start_ms);
  std::string FormatDetail() const;

  std::shared_ptr<CoreAudioPropertyAccessor> accessor_;
  std::shared_ptr<CoreAudioApi> core_audio_api_;
  CoreAudioApiReporter reporter_;
  std::recursive_mutex mutex_;
  AudioUnit unit_ = nullptr;
  AudioDeviceBuffer* device_buffer_ = nullptr;
  std::atomic<AudioDeviceID> inputDeviceID_{kAudioObjectUnknown};
  std::string recordingDeviceGuid_;
  std::string recordingDeviceName_;
  AudioStreamBasicDescription inStreamFormat_ = {};
  std::vector<int16_t> capture_buffer_;
  std::unique_ptr<FineAudioBuffer> fine_buffer_;
  int32_t captureCallbackCount_ = 0;
  int32_t capture_error_count_ = 0;
  std::atomic<bool> recording_{false};
  // The rate of inStreamFormat_, for the notification thread.
  std::atomic<double> record_sample_rate_{0};
  bool recIsInitialized_ = false;
  AudioDeviceID listened_device_id_ = kAudioObjectUnknown;
};

}  // namespace vexo

#endif  // AUDIO_DEVICE_MAC_AUDIO_RECORD_AU_MAC_H_
