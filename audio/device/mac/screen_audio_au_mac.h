/*
 * The screen audio devices: the platform one records the virtual loopback
 * device's input side; the external one takes screen audio the application
 * pushes. Both deliver 10 ms PCM blocks to the audio transport the screen
 * input node registers and report to a message sink.
 *
 * VexoAudioScreenDeviceMac records the virtual loopback device (selected by
 * its UID) through a HAL output unit as 16-bit stereo at the device's rate,
 * in 10 ms callbacks, with a fade-in over the first 150 callbacks of a run.
 */
#ifndef AUDIO_DEVICE_MAC_SCREEN_AUDIO_AU_MAC_H_
#define AUDIO_DEVICE_MAC_SCREEN_AUDIO_AU_MAC_H_

#include <stdint.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "audio/device/audio_device_buffer.h"
#include "audio/device/audio_device_event_observer.h"
#include "audio/device/mac/core_audio_types.h"
#include "base/media/vae_audio_types.h"

namespace vexo {

// Receives the screen device's reports (message types 2106 and 2109).
class AudioScreenMessageSink {
 public:
  virtual ~AudioScreenMessageSink() = default;
  virtual void on_screen_device_message(
      std::unique_ptr<nbr::NBRMessage> message) = 0;
};

class VexoAudioScreenDevice {
 public:
  virtual ~VexoAudioScreenDevice() = default;
  virtual void set_audio_transport(AudioInputTransport* transport) = 0;
  virtual void clear_audio_transport() = 0;
  virtual int32_t StartCapture() = 0;
  virtual int32_t StopCapture() = 0;
  virtual bool IsCapturing() const = 0;
  virtual bool IsExternalSource() const = 0;
  virtual int32_t push_external_screen_buffer(VaeAudioBuffer* buffer) = 0;
  virtual void SetEventSink(AudioScreenMessageSink* sink) = 0;
  // Keeps its own copy of the text.
  virtual int32_t SetDeviceGuid(const char* guid) = 0;
  virtual int32_t isVSoundCardExist(const std::string& uid) = 0;
  virtual void SetVirtualDeviceAcquired(bool acquired) = 0;
  virtual void setSysDefaultSpeaker(const std::string& uid) = 0;
  virtual std::string getDefaultPlayDeviceGuid() = 0;
};

class CAudioEventListenerProxy;

class VexoAudioScreenDeviceMac : public VexoAudioScreenDevice,
                                 public AudioDeviceEventObserver {
 public:
  VexoAudioScreenDeviceMac();
  ~VexoAudioScreenDeviceMac() override;

  void set_audio_transport(AudioInputTransport* transport) override;
  void clear_audio_transport() override;
  // 0, or -1 (setup or unit start failed).
  int32_t StartCapture() override;
  // Always 0.
  int32_t StopCapture() override;
  bool IsCapturing() const override { return _recording.load(); }
  bool IsExternalSource() const override { return false; }
  int32_t push_external_screen_buffer(VaeAudioBuffer*) override { return 0; }
  void SetEventSink(AudioScreenMessageSink* sink) override;
  int32_t SetDeviceGuid(const char* guid) override;
  // 0 a virtual device, -8 not available, -12 not virtual.
  int32_t isVSoundCardExist(const std::string& uid) override;
  void SetVirtualDeviceAcquired(bool acquired) override;
  void setSysDefaultSpeaker(const std::string& uid) override;
  std::string getDefaultPlayDeviceGuid() override;
  // Forwards volume and mute changes (5110/5111) of the selected playout
  // device to the message sink.
  void on_event(int32_t event_key,
                int32_t value,
                std::unique_ptr<nbr::NBRMessage>& message) override;

  // The device event proxy whose volume notifications this device follows
  // while it captures; none by default.
  void set_event_proxy(std::shared_ptr<CAudioEventListenerProxy> proxy);

  std::string device_guid() const;
  int32_t initialize();
  int32_t terminate();
  int32_t getAllRecordDevices(std::vector<AudioDeviceID>* ids,
                              std::vector<std::string>* uids);
  AudioDeviceID getAudioDeviceID(const std::string& uid);
  std::string getAudioDeviceUID(AudioDeviceID id);
  AudioUnit createAudioUnit(AudioDeviceID id);
  OSStatus initAudioUnit(AudioUnit unit);
  static OSStatus captureDataIsAvailable(void* context,
                                         AudioUnitRenderActionFlags* flags,
                                         const AudioTimeStamp* time_stamp,
                                         UInt32 bus_number,
                                         UInt32 frames,
                                         AudioBufferList* data);
  int32_t HandleStreamFormatChange(AudioObjectID object_id,
                                   const AudioObjectPropertyAddress& address);
  static OSStatus stream_format_listener_proc(
      AudioObjectID object_id,
      UInt32 count,
      const AudioObjectPropertyAddress* addresses,
      void* client);

  uint32_t input_buffer_frame_size() const { return _inputBufferFrameSize; }

 private:
  void Report(int line,
              int32_t status,
              int32_t step,
              int32_t code,
              const std::string& api,
              const std::string& detail,
              int64_t start_ms);
  OSStatus OnCapture(AudioUnitRenderActionFlags* flags,
                     const AudioTimeStamp* time_stamp,
                     UInt32 bus_number,
                     UInt32 frames);

  mutable std::recursive_mutex mutex_;
  std::atomic<AudioDeviceID> inputDeviceID_{kAudioObjectUnknown};
  AudioUnit capture_unit_ = nullptr;
  // Its own copy: the pipeline may rewrite its text while callbacks read.
  std::string device_guid_;
  bool initialized_ = false;
  std::atomic<bool> _recording{false};
  AudioStreamBasicDescription capture_format_ = {};
  std::atomic<double> capture_rate_{0};
  uint32_t _inputBufferFrameSize = 0;
  uint64_t captureCallbackCount_ = 0;
  uint64_t render_failure_count_ = 0;
  float fade_gain_ = 0;
  uint32_t fade_steps_ = 0;
  std::vector<int16_t> capture_buffer_;
  std::atomic<AudioInputTransport*> transport_{nullptr};
  std::atomic<AudioScreenMessageSink*> sink_{nullptr};
  std::shared_ptr<CAudioEventListenerProxy> proxy_;
  bool format_listening_ = false;
};

// Screen audio pushed by the application (external_screen_audio_device.cc):
// pushed 16-bit interleaved PCM is cut into 10 ms blocks for the transport
// while capturing; a remainder waits for the next push. The format may change
// from push to push; a buffer whose 10 ms block would be empty (rate below
// 100 Hz or no channels) is refused.
class VexoAudioScreenDeviceExternal : public VexoAudioScreenDevice {
 public:
  VexoAudioScreenDeviceExternal();
  ~VexoAudioScreenDeviceExternal() override;

  void set_audio_transport(AudioInputTransport* transport) override;
  void clear_audio_transport() override;
  int32_t StartCapture() override;
  int32_t StopCapture() override;
  bool IsCapturing() const override;
  bool IsExternalSource() const override { return true; }
  // 0, or -1 (not started, no buffer, or a format without a 10 ms block).
  int32_t push_external_screen_buffer(VaeAudioBuffer* buffer) override;
  void SetEventSink(AudioScreenMessageSink* sink) override;
  int32_t SetDeviceGuid(const char*) override { return -1; }
  int32_t isVSoundCardExist(const std::string&) override { return 0; }
  void SetVirtualDeviceAcquired(bool) override {}
  void setSysDefaultSpeaker(const std::string&) override {}
  std::string getDefaultPlayDeviceGuid() override { return "external_screen"; }

  uint64_t total_pushed_bytes() const;

 private:
  mutable std::mutex mutex_;
  AudioInputTransport* transport_ = nullptr;
  AudioScreenMessageSink* sink_ = nullptr;
  std::atomic<bool> capturing_{false};
  uint32_t push_count_ = 0;
  uint64_t total_screen_audio_capture_bytes_ = 0;
  std::vector<int16_t> record_cache_;
  std::vector<int16_t> deliver_buffer_;
};

}  // namespace vexo

#endif  // AUDIO_DEVICE_MAC_SCREEN_AUDIO_AU_MAC_H_
