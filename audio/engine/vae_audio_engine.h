/*
 * IVexoAudioEngine: the audio engine as its callers (the peer connection
 * factory, the audio manager and the public audio engine classes) use it,
 * in the order of its operations. VexoAudioEngineImp
 * (audio/engine/vae_engine_impl.h) implements it; the device operations
 * behave as those of IVexoAudioEngineDevice.
 */
#ifndef AUDIO_ENGINE_VAE_AUDIO_ENGINE_H_
#define AUDIO_ENGINE_VAE_AUDIO_ENGINE_H_

#include <stdint.h>

#include <memory>
#include <string>

#include "audio/engine/vae_audio_dump_config.h"
#include "audio/engine/vae_audio_sample_impl.h"
#include "audio/engine/vae_aux_stream_impl.h"
#include "audio/engine/vae_engine_device.h"
#include "audio/engine/vae_event_handler.h"
#include "base/media/vae_audio_types.h"
#include "media_engine/framework/nbr_message.h"

namespace vexo {

// The state of the capture or the playout device as
// get_capture_device_info and get_playout_device_info give it.
struct VexoAudioDeviceStateInfo {
  // The audio layer's name ("unknown" for none).
  char audio_layer[128] = {0};
  int32_t level_value_a = 0;
  int32_t level_value_b = 0;
  double peak_level = 0;
  double statistics_a = 0;
  double statistics_b = 0;
  // 0..100, -1 until the device reports one; the mute flag reported with it.
  int32_t system_volume = -1;
  bool volume_flag = false;
  char device_name[128] = {0};
  char device_id[128] = {0};
  // Delivered data per second over the counter's window.
  double data_rate = 0;
  bool running = false;
  // Capture side: screen capture runs on the platform screen device.
  bool screen_on_platform_device = false;
};

class IVexoAudioEngine {
 public:
  virtual IVexoAudioEngineDevice* device_interface() = 0;
  virtual int32_t set_server_configure(const char* json) = 0;
  virtual int32_t add_event_handler(IVexoAudioEventHandler* handler) = 0;
  virtual int32_t remove_event_handler(IVexoAudioEventHandler* handler) = 0;
  virtual VexoAudioInputStream* create_input_stream(const char* name) = 0;
  virtual void destroy_input_stream(VexoAudioInputStream* stream) = 0;
  virtual VexoAudioOutputStream* create_output_stream(const char* name) = 0;
  virtual void destroy_output_stream(VexoAudioOutputStream* stream) = 0;
  virtual ::VexoAudioAuxStream* create_aux_stream(const char* name) = 0;
  virtual void destroy_aux_stream(::VexoAudioAuxStream* stream) = 0;
  virtual int32_t set_screen_device_id(const char* device_id) = 0;
  virtual int32_t enable_screen_capture(bool enable,
                                        bool is_external_source) = 0;
  virtual int32_t push_external_screen_buffer(VaeAudioBuffer* buffer) = 0;
  // An echo reference the application pushes in place of the playout
  // signal, one source per priority, and the end of that source. The engine
  // has no external reference input: both answer -1 (logged once through the
  // "not available" helper).
  virtual int32_t pushExternalReferenceBuffer(::VexoAudioStreamBuffer* buffer,
                                              uint32_t priority) = 0;
  virtual int32_t stopPushExternalReferenceBuffer(uint32_t priority) = 0;
  // Positions: 1 the capture side's front list, 2 its list, 3 the playout
  // side's list, 4 its second list. The filter is the application's object
  // that the processing nodes call.
  virtual void register_audio_filter(int32_t position, void* filter) = 0;
  virtual void unregister_audio_filter(int32_t position, void* filter) = 0;
  virtual int32_t set_audio_mode_strategy(int32_t strategy) = 0;
  virtual VexoAudioDeviceStateInfo get_capture_device_info() = 0;
  virtual VexoAudioDeviceStateInfo get_playout_device_info() = 0;
  virtual int32_t set_value(int32_t key, const VaeValue& value) = 0;
  virtual int32_t get_value(int32_t key, VaeValue* value) = 0;
  virtual int32_t get_value_size(int32_t key, int32_t* size) = 0;
  virtual int32_t remove_loopback_source(int32_t source_id) = 0;
  virtual int32_t push_loopback_audio(int32_t source_id,
                                      const VaeAudioFrame& frame,
                                      int64_t timestamp) = 0;
  virtual void set_audio_sample_params(
      void* context,
      VexoAudioSampleImpl::ResultCallback callback) = 0;
  virtual int32_t start_audio_sample(const char* path) = 0;
  virtual int32_t stop_audio_sample() = 0;
  // The audio manager's dump: the notification for the dump's results
  // ((null, null) removes it) and a start with the points to record.
  virtual void set_audio_sample_callback(void* user_data,
                                         AudioSampleNotification notify) = 0;
  virtual int32_t start_audio_sample(const char* path,
                                     const AudioDumpConfig& switches) = 0;
  virtual void enable_ear_monitor(bool enable) = 0;
  virtual int32_t adjust_headset_monitor_volume(uint32_t volume) = 0;
  virtual ~IVexoAudioEngine() = default;

  // The device operations (the answers of the device manager).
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
  virtual int32_t get_audio_route() = 0;
  virtual int32_t add_enable_audio_route_reference() = 0;
  virtual int32_t remove_enable_audio_route_reference() = 0;
  virtual int32_t set_ios_external_audio_session_configuration(
      int32_t category,
      int32_t options,
      int32_t mode) = 0;
  virtual int32_t set_device_value(int32_t device_type,
                                   int32_t key,
                                   const VaeValue& value) = 0;
  virtual int32_t init_hardware_ear_monitor() = 0;
  virtual int32_t set_external_audio_device(int32_t device_type,
                                            bool enable) = 0;
  virtual int32_t push_external_record_frame(VaeAudioBuffer* buffer) = 0;
  virtual int32_t push_external_playout_frame(VaeAudioBuffer* buffer) = 0;

  // What the device manager and the pipelines report to the engine.
  virtual void on_event(int32_t key, int32_t value, const char* message) = 0;
  virtual void on_event_info(const VexoAudioDeviceEventInfo& info) = 0;
  virtual void on_audio_device_state_changed(const char* device_id,
                                             int32_t type,
                                             int32_t state,
                                             const char* info) = 0;
  virtual void on_default_device_changed(int32_t type,
                                         const char* device_id) = 0;
  virtual void on_volume_changed(int32_t type,
                                 int32_t volume,
                                 bool muted,
                                 bool system,
                                 const char* device_id) = 0;
  virtual void on_audio_share_device_system_default_changed() = 0;
  virtual void on_audio_share_device_captured_state_changed(
      int32_t captured) = 0;
  virtual void on_notify_engine_strategy(const char* reason) = 0;
  virtual int32_t on_message(std::unique_ptr<nbr::NBRMessage> message) = 0;
  // The audio-sample hooks of the nodes (float and 16-bit samples).
  virtual int on_audio_frame(int32_t type,
                             const float* samples,
                             int32_t samples_per_channel,
                             int32_t sample_rate,
                             int32_t channels,
                             const char* text) = 0;
  virtual int on_audio_frame(int32_t type,
                             const int16_t* samples,
                             int32_t samples_per_channel,
                             int32_t sample_rate,
                             int32_t channels,
                             const char* text) = 0;
  virtual void audio_device_process_strategy(const std::string& reason) = 0;
  virtual void restart_screen_capture() = 0;
  virtual void on_api_call_entry(const char* name,
                                 const char* file,
                                 int32_t line,
                                 const char* parameters) = 0;
  virtual void on_api_call_error(const char* name,
                                 const char* file,
                                 int32_t line,
                                 int32_t error,
                                 const char* parameters) = 0;
  virtual void OnLogMessage(const char* text) = 0;
};

}  // namespace vexo

#endif  // AUDIO_ENGINE_VAE_AUDIO_ENGINE_H_
