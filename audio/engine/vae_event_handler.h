/*
 * IVexoAudioEventHandler: what the audio engine tells the application. Every
 * call comes on the engine's callback thread "VaeCBThread", under the
 * engine's handler lock; a handler may add or remove handlers from inside a
 * callback (the lock lets the callback thread in again). The defaults do
 * nothing.
 */
#ifndef AUDIO_ENGINE_VAE_EVENT_HANDLER_H_
#define AUDIO_ENGINE_VAE_EVENT_HANDLER_H_

#include <stdint.h>

namespace vexo {

struct VexoAudioDeviceEventInfo;

class IVexoAudioEventHandler {
 public:
  virtual ~IVexoAudioEventHandler() = default;
  virtual void on_event(int32_t key, int32_t value, const char* message) {
    (void)key;
    (void)value;
    (void)message;
  }
  virtual void on_event_info(const VexoAudioDeviceEventInfo& info) {
    (void)info;
  }
  virtual void on_audio_device_state_changed(const char* device_id,
                                             int32_t device_type,
                                             int32_t device_state,
                                             const char* device_info) {
    (void)device_id;
    (void)device_type;
    (void)device_state;
    (void)device_info;
  }
  virtual void on_default_device_changed(int32_t device_type,
                                         const char* device_id) {
    (void)device_type;
    (void)device_id;
  }
  virtual void on_volume_changed(int32_t device_type,
                                 int32_t volume,
                                 bool muted,
                                 bool system,
                                 const char* device_id) {
    (void)device_type;
    (void)volume;
    (void)muted;
    (void)system;
    (void)device_id;
  }
  virtual void OnLogMessage(const char* text) { (void)text; }
  virtual void on_api_call_entry(const char* name, const char* parameters) {
    (void)name;
    (void)parameters;
  }
  virtual void on_api_call_error(const char* name,
                                 int32_t error,
                                 const char* parameters) {
    (void)name;
    (void)error;
    (void)parameters;
  }
  // The engine-information text (a compact JSON array).
  virtual void on_engine_info(const char* info) { (void)info; }
};

}  // namespace vexo

#endif  // AUDIO_ENGINE_VAE_EVENT_HANDLER_H_
