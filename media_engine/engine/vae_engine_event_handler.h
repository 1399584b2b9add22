/*
 * The audio engine's event handler interface: the audio engine calls these
 * operations on every registered handler from its own threads. The defaults
 * do nothing, so a handler overrides only what it uses.
 */
#ifndef MEDIA_ENGINE_ENGINE_VAE_ENGINE_EVENT_HANDLER_H_
#define MEDIA_ENGINE_ENGINE_VAE_ENGINE_EVENT_HANDLER_H_

#include <stdint.h>

// What the audio engine reports about one device or stream operation. Texts
// may be null.
struct VaeDeviceOperationInfo {
  int32_t direction = 0;  // 0 playback, 1 capture
  int32_t code = 0;
  // 2 device changed, 3 and 4 start, 5 stop, 100 stream error.
  int32_t type = 0;
  int32_t system_error = 0;
  const char* system_api = nullptr;
  const char* call_parameters = nullptr;
  const char* verbose = nullptr;
  const char* location = nullptr;
  const char* device_id = nullptr;
  const char* device_name = nullptr;
  const char* media_mode = nullptr;
  const char* scenario = nullptr;
  const char* event_session_id = nullptr;
  const char* device_vendor_id = nullptr;
  const char* device_product_id = nullptr;
};

class VaeEngineEventHandler {
 public:
  virtual ~VaeEngineEventHandler() = default;
  virtual void on_event(int32_t key, int32_t code, const char* message) {
    (void)key;
    (void)code;
    (void)message;
  }
  virtual void on_device_operation(const VaeDeviceOperationInfo& info) {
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
                                         const char* text) {
    (void)device_type;
    (void)text;
  }
  virtual void on_volume_changed(uint32_t direction,
                                 int32_t volume,
                                 bool muted,
                                 bool system,
                                 const char* message) {
    (void)direction;
    (void)volume;
    (void)muted;
    (void)system;
    (void)message;
  }
};

#endif  // MEDIA_ENGINE_ENGINE_VAE_ENGINE_EVENT_HANDLER_H_
