/*
 * The audio engine's device manager as the engine holds it: the device
 * manager (VexoAudioDeviceManager) over a device context that reads the
 * engine's configuration, and the observer through which the manager
 * reports device events and API calls back to the engine.
 *
 * The engine calls the manager from its worker thread and, for the
 * forwarded device operations, from the caller's thread; the manager
 * serialises every device call on its own device thread.
 */
#ifndef AUDIO_ENGINE_VAE_ENGINE_DEVICE_MANAGER_H_
#define AUDIO_ENGINE_VAE_ENGINE_DEVICE_MANAGER_H_

#include <stdint.h>

#include <memory>
#include <string>

#include "audio/device/vae_device_manager.h"
#include "audio/engine/vae_audio_context.h"
#include "audio/engine/vae_engine_configure.h"
#include "audio/engine/vae_engine_impl.h"

namespace vexo {

// What the device manager reads of the engine: the configuration's device,
// preprocess and doctor sections. `refresh` copies them again (the engine
// calls it after each server configuration and before each device
// strategy); the device thread reads the copies.
class VaeEngineDeviceContext : public VaeDeviceManagerContext {
 public:
  VaeEngineDeviceContext(VaeAudioContext* context,
                         VexoAudioEngineConfigure* configure);

  void refresh();
  // Copies the reconfiguration's record and play formats into the
  // pipeline context (capture and playback sides).
  void publish_pipeline_formats() override;
  // Copies the running flags into the mixing part of the pipeline context.
  void publish_running_states() override;

  int32_t play_sample_rate() const override { return play_sample_rate_; }
  int32_t play_channels() const override { return play_channels_; }
  int32_t capture_sample_rate() const override { return capture_sample_rate_; }
  int32_t capture_channels() const override { return capture_channels_; }
  bool doctor_enabled() const override { return doctor_enabled_; }
  int32_t doctor_report_threshold() const override { return doctor_threshold_; }

 private:
  VaeAudioContext* const pipeline_context_;
  VexoAudioEngineConfigure* const configure_;
  int32_t play_sample_rate_ = 48000;
  int32_t play_channels_ = 2;
  int32_t capture_sample_rate_ = 48000;
  int32_t capture_channels_ = 1;
  bool doctor_enabled_ = false;
  int32_t doctor_threshold_ = 0;
};

// The engine's device manager: owns the device context and the manager and
// answers the engine's device calls with the manager's results.
class VaeEngineDeviceManagerImpl : public VaeEngineDeviceManager {
 public:
  VaeEngineDeviceManagerImpl(bool has_real_device,
                             VaeAudioContext* context,
                             VexoAudioEngineConfigure* configure);
  ~VaeEngineDeviceManagerImpl() override;

  VexoAudioDeviceManager* manager() const { return manager_.get(); }
  VaeEngineDeviceContext* device_context() const { return context_.get(); }

  int32_t initialize() override;
  void add_event_observer(AudioDeviceManagerObserver* observer) override;
  void remove_event_observer(AudioDeviceManagerObserver* observer) override;
  AudioDeviceModuleImpl* current_audio_device() override;
  void refresh_configuration() override;
  int32_t remove_enable_audio_route_reference() override;
  int32_t add_enable_audio_route_reference() override;
  int32_t get_route_device_status() override;
  void on_event(int32_t key,
                int32_t value,
                std::unique_ptr<nbr::NBRMessage> message) override;
  int32_t set_mute(int32_t device_type, bool mute) override;
  int32_t get_mute(int32_t device_type, bool* mute) override;
  int32_t set_volume(int32_t device_type, int32_t volume) override;
  int32_t get_volume(int32_t device_type, uint32_t* volume) override;
  int32_t get_audio_route() override;
  int32_t shutdown_current_device() override;
  int32_t start_device(int32_t device_type) override;
  int32_t stop_device(int32_t device_type) override;
  int32_t set_audio_route(int32_t route) override;
  int32_t set_default_audio_route(int32_t route) override;
  int32_t update_audio_device(const std::string& reason,
                              bool need_start_record,
                              bool real_local_capture,
                              bool need_start_playout,
                              int32_t device_mode) override;
  int32_t get_devices_num(int32_t device_type) override;
  int32_t set_device(int32_t device_type, const char* device_id) override;
  void follow_system_playback_device(bool follow) override;
  void follow_system_capture_device(bool follow) override;
  int32_t get_device_by_index(int32_t device_type,
                              int32_t index,
                              char name[kVexoAudioDeviceTextSize],
                              char guid[kVexoAudioDeviceTextSize]) override;
  int32_t get_device_by_option(int32_t device_type,
                               int32_t option,
                               char name[kVexoAudioDeviceTextSize],
                               char guid[kVexoAudioDeviceTextSize]) override;
  int32_t get_device_info(int32_t device_type,
                          const char* device_id,
                          VexoAudioDeviceInfo* info) override;
  int32_t check_device_active(int32_t device_type,
                              const char* device_id) override;
  int32_t set_ios_external_audio_session_configuration(int32_t category,
                                                       int32_t options,
                                                       int32_t mode) override;
  int32_t init_hardware_ear_monitor() override;
  void set_device_value(int32_t device_type,
                        int32_t key,
                        const VaeValue& value) override;
  int32_t set_external_audio_device(int32_t device_type, bool enable) override;
  int32_t push_external_record_frame(VaeAudioBuffer* buffer) override;
  int32_t push_external_playout_frame(VaeAudioBuffer* buffer) override;
  int32_t check_extern_device_format(int32_t sample_rate,
                                     int32_t channels) override;
  void set_screen_device_id(const char* id) override;
  void enable_screen_capture(bool enable) override;
  void fill_device_state(int32_t device_type,
                         VexoAudioDeviceStateInfo* info) override;

 private:
  std::unique_ptr<VaeEngineDeviceContext> context_;
  std::unique_ptr<VexoAudioDeviceManager> manager_;
};

// Forwards the device manager's reports to the engine (texts copied by the
// engine before it posts them to its callback thread).
class VaeEngineDeviceObserver : public AudioDeviceManagerObserver {
 public:
  explicit VaeEngineDeviceObserver(VexoAudioEngineImp* engine)
      : engine_(engine) {}

  void on_api_call_entry(const std::string& api,
                         const std::string& file,
                         int line,
                         const std::string& params) override;
  void on_api_call_error(const std::string& api,
                         const std::string& file,
                         int line,
                         int32_t code,
                         const std::string& params) override;
  void on_event(int32_t key, int32_t value, const std::string& text) override;
  void on_audio_device_state_changed(const std::string& device_id,
                                     int32_t device_type,
                                     int32_t state,
                                     const std::string& text) override;
  void on_default_device_changed(int32_t device_type,
                                 const std::string& text) override;
  void on_volume_changed(int32_t device_type,
                         int32_t volume,
                         bool mute,
                         bool system,
                         const std::string& device_id) override;
  void on_audio_share_device_system_default_changed() override;
  void on_notify_engine_strategy(const std::string& text) override;
  void on_event_info(const VexoAudioDeviceEventInfo& info) override;

 private:
  VexoAudioEngineImp* const engine_;
};

}  // namespace vexo

#endif  // AUDIO_ENGINE_VAE_ENGINE_DEVICE_MANAGER_H_
