/*
 * IVexoAudioEngineDevice: the device operations of the audio engine as an
 * interface of their own, so that the engine can be handed out as a device
 * manager (`device_interface`). Each operation behaves as the engine's
 * operation of the same name: the device manager's answer, unchanged. The
 * engine's lifetime is governed by its own get/release or create/destroy
 * calls, so the interface declares no public destructor.
 */
#ifndef AUDIO_ENGINE_VAE_ENGINE_DEVICE_H_
#define AUDIO_ENGINE_VAE_ENGINE_DEVICE_H_

#include <stdint.h>

#include "audio/device/vexo_audio_device_info.h"
#include "base/media/vae_audio_types.h"

namespace vexo {

class IVexoAudioEngineDevice {
 public:
  virtual int32_t get_devices_num(int32_t device_type) = 0;
  virtual int32_t set_device(int32_t device_type, const char* device_id) = 0;
  virtual void follow_system_playback_device(bool follow) = 0;
  virtual void follow_system_capture_device(bool follow) = 0;
  virtual int32_t get_device_by_index(int32_t device_type,
                                      int32_t index,
                                      char name[kVexoAudioDeviceTextSize],
                                      char guid[kVexoAudioDeviceTextSize]) = 0;
  virtual int32_t get_device_by_option(int32_t device_type,
                                       int32_t option,
                                       char name[kVexoAudioDeviceTextSize],
                                       char guid[kVexoAudioDeviceTextSize]) = 0;
  virtual int32_t get_device_info(int32_t device_type,
                                  const char* device_id,
                                  VexoAudioDeviceInfo* info) = 0;
  virtual int32_t check_device_active(int32_t device_type,
                                      const char* device_id) = 0;
  virtual int32_t start_device(int32_t device_type) = 0;
  virtual int32_t stop_device(int32_t device_type) = 0;
  virtual int32_t set_volume(int32_t device_type, int32_t volume) = 0;
  virtual int32_t get_volume(int32_t device_type, uint32_t* volume) = 0;
  virtual int32_t set_mute(int32_t device_type, bool mute) = 0;
  virtual int32_t get_mute(int32_t device_type, bool* mute) = 0;
  virtual int32_t set_audio_route(int32_t route) = 0;
  virtual int32_t set_default_audio_route(int32_t route) = 0;
  virtual int32_t set_external_audio_device(int32_t device_type,
                                            bool enable) = 0;
  virtual int32_t push_external_record_frame(VaeAudioBuffer* buffer) = 0;
  virtual int32_t push_external_playout_frame(VaeAudioBuffer* buffer) = 0;
  virtual int32_t get_audio_route() = 0;
  virtual int32_t add_enable_audio_route_reference() = 0;
  virtual int32_t remove_enable_audio_route_reference() = 0;
  virtual int32_t set_ios_external_audio_session_configuration(
      int32_t category,
      int32_t options,
      int32_t mode) = 0;
  virtual int32_t init_hardware_ear_monitor() = 0;
  virtual int32_t set_device_value(int32_t device_type,
                                   int32_t key,
                                   const VaeValue& value) = 0;

 protected:
  ~IVexoAudioEngineDevice() = default;
};

}  // namespace vexo

#endif  // AUDIO_ENGINE_VAE_ENGINE_DEVICE_H_
