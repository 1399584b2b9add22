/*
 * The screen audio devices: the platform one records the virtual loopback
 * device's input side; the external one takes screen audio the application
 * pushes. Both deliver 10 ms PCM blocks to the audio transport the screen
 * input node registers and report to a message sink.
 *
 * There is no platform audio device behind VexoAudioScreenDeviceMac yet: it
 * finds no virtual sound card and its capture does not start (-1), logging
 * each refused operation once.
 */
#ifndef AUDIO_DEVICE_MAC_SCREEN_AUDIO_AU_MAC_H_
#define AUDIO_DEVICE_MAC_SCREEN_AUDIO_AU_MAC_H_

#include <stdint.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "audio/device/audio_device_buffer.h"
#include "audio/device/audio_device_event_observer.h"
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

class VexoAudioScreenDeviceMac : public VexoAudioScreenDevice,
                                 public AudioDeviceEventObserver {
 public:
  void set_audio_transport(AudioInputTransport* transport) override;
  void clear_audio_transport() override;
  int32_t StartCapture() override;
  int32_t StopCapture() override;
  bool IsCapturing() const override { return false; }
  bool IsExternalSource() const override { return false; }
  int32_t push_external_screen_buffer(VaeAudioBuffer*) override { return 0; }
  void SetEventSink(AudioScreenMessageSink* sink) override;
  int32_t SetDeviceGuid(const char* guid) override;
  int32_t isVSoundCardExist(const std::string& uid) override;
  void SetVirtualDeviceAcquired(bool acquired) override;
  void setSysDefaultSpeaker(const std::string& uid) override;
  std::string getDefaultPlayDeviceGuid() override;
  void on_event(int32_t event_key,
                int32_t value,
                std::unique_ptr<nbr::NBRMessage>& message) override;

  std::string device_guid() const;

 private:
  mutable std::mutex mutex_;
  AudioInputTransport* transport_ = nullptr;
  AudioScreenMessageSink* sink_ = nullptr;
  std::string device_guid_;
};

// Screen audio pushed by the application: each pushed 16-bit PCM buffer
// goes to the transport while capturing.
class VexoAudioScreenDeviceExternal : public VexoAudioScreenDevice {
 public:
  void set_audio_transport(AudioInputTransport* transport) override;
  void clear_audio_transport() override;
  int32_t StartCapture() override;
  int32_t StopCapture() override;
  bool IsCapturing() const override;
  bool IsExternalSource() const override { return true; }
  int32_t push_external_screen_buffer(VaeAudioBuffer* buffer) override;
  void SetEventSink(AudioScreenMessageSink* sink) override;
  int32_t SetDeviceGuid(const char*) override { return 0; }
  int32_t isVSoundCardExist(const std::string&) override { return -8; }
  void SetVirtualDeviceAcquired(bool) override {}
  void setSysDefaultSpeaker(const std::string&) override {}
  std::string getDefaultPlayDeviceGuid() override { return std::string(); }

 private:
  mutable std::mutex mutex_;
  AudioInputTransport* transport_ = nullptr;
  AudioScreenMessageSink* sink_ = nullptr;
  bool capturing_ = false;
  std::vector<int16_t> scratch_;
};

}  // namespace vexo

#endif  // AUDIO_DEVICE_MAC_SCREEN_AUDIO_AU_MAC_H_
