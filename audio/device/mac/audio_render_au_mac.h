// The platform (AudioUnit, layer 11) playout device: plays the module's
// playout signal as 16-bit mono PCM at the output device's nominal rate
// through a HAL output unit; the render callback pulls 10 ms blocks from the
// module's device buffer through a fine buffer. It watches the device's
// stream format and asks for a restart (a -23 report) when the sample rate
// changes while it plays.
#ifndef AUDIO_DEVICE_MAC_AUDIO_RENDER_AU_MAC_H_
#define AUDIO_DEVICE_MAC_AUDIO_RENDER_AU_MAC_H_

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "audio/device/audio_device_generic.h"
#include "audio/device/mac/audio_device_utils_mac.h"
#include "audio/device/mac/core_audio_api.h"
#include "audio/device/mac/fine_audio_buffer.h"
#include "base/rtc/location.h"

namespace vexo {

class AudioRenderAUMac : public AudioRenderGeneric {
 public:
  AudioRenderAUMac(AudioDeviceParameters* config,
                   AudioDeviceEventObserver* owner,
                   std::shared_ptr<CoreAudioPropertyAccessor> accessor);
  // Switches off the boxes of the virtual loopback devices that exist.
  AudioRenderAUMac(AudioDeviceParameters* config,
                   AudioDeviceEventObserver* owner,
                   std::shared_ptr<CoreAudioApi> core_audio_api);
  ~AudioRenderAUMac() override;

  int32_t active_audio_layer(int32_t* layer) const override;
  // `guid` is the decimal AudioDeviceID. 0, -2 (empty), -12 (playing, or no
  // such device).
  int32_t set_device(int32_t direction, const std::string& guid) override;
  std::string current_device_id() const override;
  int32_t check_device(int32_t direction, const std::string& id) override;
  // 0 (also when already playing), -9 unsupported format, -13 unit setup
  // failed, -14 unit start failed.
  int32_t start(int32_t direction) override;
  int32_t stop(int32_t direction) override;
  bool is_started(int32_t direction) const override;
  bool is_playing() const { return playing_; }
  int32_t playout_delay(uint16_t* delay_ms) const override;
  int32_t set_value(int32_t key, const VaeDeviceOptionValue& value) override;
  void attach_audio_buffer(AudioDeviceBuffer* buffer) override;
  // Logs the speaker volume and mute; changes nothing.
  int32_t check_speaker_volume();

  int32_t get_number_devices(AudioObjectPropertyScope scope,
                             AudioDeviceID* ids,
                             uint32_t max_count);
  int32_t get_device_name_id(AudioObjectPropertyScope scope,
                             uint16_t index,
                             char* name,
                             std::string* uid);

  // The Core Audio calls of this device.
  CoreAudioApi* core_audio_api() const { return core_audio_api_.get(); }
  uint32_t output_buffer_frame_size() const { return outputBufferFrameSize_; }
  int32_t playout_sample_rate() const { return playoutSampleRate_; }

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
  static OSStatus render_callback(void* client,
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
  OSStatus render_data_is_available(UInt32 frames, AudioBufferList* data);
  void handle_stream_format_change(AudioObjectID object_id,
                                   const AudioObjectPropertyAddress& address);

 private:
  int32_t init_playout();
  OSStatus set_desired_playout_format();
  AudioUnit create_audio_unit(AudioDeviceID id, bool enable_input);
  bool initialize_render_audio_unit();

  std::shared_ptr<CoreAudioPropertyAccessor> accessor_;
  std::shared_ptr<CoreAudioApi> core_audio_api_;
  CoreAudioApiReporter reporter_;
  std::recursive_mutex mutex_;
  AudioUnit unit_ = nullptr;
  AudioDeviceBuffer* device_buffer_ = nullptr;
  std::unique_ptr<FineAudioBuffer> fine_buffer_;
  std::atomic<AudioDeviceID> outputDeviceID_{kAudioObjectUnknown};
  std::string playoutDeviceGuid_;
  std::string playoutDeviceName_;
  AudioStreamBasicDescription outStreamFormat_ = {};
  uint8_t playChannels_ = 1;
  std::atomic<int32_t> playoutSampleRate_{48000};
  uint32_t outputBufferFrameSize_ = 0;
  int32_t renderCallbackCount_ = 0;
  std::atomic<bool> playing_{false};
  bool playIsInitialized_ = false;
  AudioDeviceID listened_device_id_ = kAudioObjectUnknown;
};

}  // namespace vexo

#endif  // AUDIO_DEVICE_MAC_AUDIO_RENDER_AU_MAC_H_
