/*
 * The audio engine's single owner of audio devices. Every operation that
 * touches the device module runs on the device thread "VaeDeviceThread":
 * callers on other threads wait for it (synchronous operations), or queue
 * work and return (posted operations). The manager keeps what the
 * application asked for (the device of each direction, whether to follow
 * the system default, whether capture and playout should run) and what it
 * derived (current ids and names, vendor and product texts, session ids),
 * takes device events from the module, the event proxy and the
 * interruption processor, and reports API calls and device events to its
 * observers.
 *
 * When the device thread is not running, a synchronous operation answers
 * at once with its failure value (-1) instead of waiting for a task that
 * cannot run.
 */
#ifndef AUDIO_DEVICE_VAE_DEVICE_MANAGER_H_
#define AUDIO_DEVICE_VAE_DEVICE_MANAGER_H_

#include <stdint.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include <json/json.h>

#include "audio/device/audio_device_event_observer.h"
#include "audio/device/audio_device_impl.h"
#include "audio/device/audio_device_parameters.h"
#include "audio/device/mac/audio_device_interruption_processor.h"
#include "audio/device/vae_device_option_value.h"
#include "audio/device/vexo_audio_device_info.h"
#include "base/media/vae_audio_types.h"

namespace rtc {
class Thread;
}

namespace vexo {

class CAudioEventListenerProxy;
class VexoAudioDeviceManager;

// The interface through which the device manager reports to the engine.
class AudioDeviceManagerObserver {
 public:
  virtual ~AudioDeviceManagerObserver() = default;
  virtual void on_api_call_entry(const std::string& api,
                                 const std::string& file,
                                 int line,
                                 const std::string& params) = 0;
  virtual void on_api_call_error(const std::string& api,
                                 const std::string& file,
                                 int line,
                                 int32_t code,
                                 const std::string& params) = 0;
  virtual void on_event(int32_t key, int32_t value, const std::string& text) {
    (void)key;
    (void)value;
    (void)text;
  }
  virtual void on_audio_device_state_changed(const std::string& device_id,
                                             int32_t device_type,
                                             int32_t state,
                                             const std::string& text) {
    (void)device_id;
    (void)device_type;
    (void)state;
    (void)text;
  }
  virtual void on_default_device_changed(int32_t device_type,
                                         const std::string& text) {
    (void)device_type;
    (void)text;
  }
  virtual void on_volume_changed(int32_t device_type,
                                 int32_t volume,
                                 bool mute,
                                 bool system,
                                 const std::string& device_id) {
    (void)device_type;
    (void)volume;
    (void)mute;
    (void)system;
    (void)device_id;
  }
  virtual void on_audio_share_device_system_default_changed() {}
  virtual void on_notify_engine_strategy(const std::string& text) {
    (void)text;
  }
  virtual void on_event_info(const VexoAudioDeviceEventInfo& info) {
    (void)info;
  }
};

// Makes the device module once, for the device manager.
class AudioDeviceModuleFactory {
 public:
  virtual ~AudioDeviceModuleFactory() = default;
  virtual std::shared_ptr<AudioDeviceModuleImpl> create_audio_device_module(
      AudioDeviceParameters* config,
      VexoAudioDeviceManager* manager);
};

// The device doctor as the manager drives it.
class VaeDeviceDoctorControl {
 public:
  virtual ~VaeDeviceDoctorControl() = default;
  virtual void init() = 0;
  virtual void set_threshold(int32_t threshold_ms) = 0;
  virtual void start() = 0;
  virtual void stop() = 0;
  virtual void uninit() = 0;
  // An API trace message (event 5500).
  virtual void on_api_trace(std::unique_ptr<nbr::NBRMessage> message) = 0;
};

// A processing setting that may be absent.
struct VaeOptionalBool {
  bool present = false;
  bool value = false;
};
struct VaeOptionalInt {
  bool present = false;
  int32_t value = 0;
};

// The device section of the engine configuration.
struct VaeDeviceAdmConfig {
  int32_t record_sr = 48000;  // media mode
  int32_t record_chn = 1;
  int32_t record_sr_voip = 48000;  // voice mode
  int32_t record_chn_voip = 1;
  int32_t record_framesize_ms = 10;
  int32_t record_mic_select = 0;
  int32_t play_sr = 48000;
  int32_t play_chn = 2;
  int32_t play_mix_nums = 1;
  int32_t play_gain = 100;
  int32_t audio_layer = 11;
};

// The preprocess part of the configuration that the reconfiguration reads.
struct VaeDevicePreprocessConfig {
  bool has_server_update_configuration = false;
  int32_t sr_media = 48000;
  int32_t chn_media = 1;
  int32_t sr_voip = 48000;
  int32_t chn_voip = 1;
  VaeOptionalBool aec_sw;
};

// One device whitelist entry: devices matched by their pid/vid texts get
// the entry's processing settings.
struct VexoAudioDeviceWhitelistEntry {
  std::vector<std::string> pidvids;
  std::vector<std::string> device_models;
  std::vector<std::string> micpids;
  VaeOptionalBool apm_enable;
  VaeOptionalBool aec_enable;
  VaeOptionalInt aec_type;
  VaeOptionalInt aec_level;
  VaeOptionalBool ans_enable;
  VaeOptionalInt ans_type;
  VaeOptionalInt ans_level;
  VaeOptionalBool rnn_enable;
  VaeOptionalInt rnn_type;
  VaeOptionalInt rnn_level;
  VaeOptionalBool agc_enable;
  VaeOptionalBool dfx_mute_enable;

  // Compact JSON: the three sets, then the present settings.
  std::string to_string() const;
};

// What the manager reads and writes of the engine's pipeline context and
// configuration. The plain members are the state itself; the engine keeps
// them in its own records.
class VaeDeviceManagerContext {
 public:
  virtual ~VaeDeviceManagerContext() = default;

  // Formats the device configuration starts from.
  virtual int32_t play_sample_rate() const { return 48000; }
  virtual int32_t play_channels() const { return 2; }
  virtual int32_t capture_sample_rate() const { return 48000; }
  virtual int32_t capture_channels() const { return 1; }

  // Running flags of the capture and playout device states, and the fake
  // capture device flag.
  std::atomic<bool> capture_running{false};
  std::atomic<bool> playout_running{false};
  std::atomic<bool> fake_device{false};

  // Volumes in percent as device events report them.
  std::atomic<int32_t> capture_volume{-1};
  std::atomic<bool> capture_mute{false};
  std::atomic<int32_t> playout_volume{-1};
  std::atomic<int32_t> playout_system_volume{-1};
  std::atomic<bool> playout_mute{false};

  // Configuration read by the reconfiguration and the whitelist. The engine
  // writes it before it asks the manager to reconfigure.
  VaeDeviceAdmConfig adm;
  VaeDevicePreprocessConfig preprocess;
  std::vector<VexoAudioDeviceWhitelistEntry> whitelist;
  std::unordered_map<std::string, std::string> config_text_map_a;
  std::unordered_map<std::string, std::string> config_text_map_b;
  // The configuration's vendor id (meetings-rooms flag); the whitelist
  // applies only with 2.
  int32_t meetings_rooms_flag = 0;

  // Pipeline-context values the device thread writes; readers see them
  // complete once `updated` is set.
  bool spatializer = false;
  int32_t input_record_sample_rate = 0;
  int32_t input_record_channels = 0;
  int32_t input_mic_select = 0;
  int32_t output_play_sample_rate = 0;
  int32_t output_play_channels = 0;
  int32_t output_play_gain = 0;
  int32_t output_mix_nums = 0;
  int32_t active_capture_layer = -1;
  int32_t active_render_layer = -1;
  bool enable_sw_apm = true;
  // Called on the device thread after the running flags above changed: the
  // owner passes them on to its pipelines.
  virtual void publish_running_states() {}
  // Called on the device thread once the reconfiguration wrote the record
  // and play formats above: the owner passes them on to its pipelines.
  virtual void publish_pipeline_formats() {}
  bool whitelist_hit = false;
  VaeOptionalBool aec_sw;
  VaeOptionalInt aec_type;
  VaeOptionalInt aec_level;
  VaeOptionalBool ans_sw;
  VaeOptionalInt ans_type;
  VaeOptionalInt ans_level;
  VaeOptionalBool ans_rnn;
  VaeOptionalInt ainr_type;
  VaeOptionalBool agc_sw;
  VaeOptionalBool dfx_mute;
  std::atomic<bool> updated{false};

  // The configuration's device doctor section.
  virtual bool doctor_enabled() const { return false; }
  virtual int32_t doctor_report_threshold() const { return 0; }
  // The text form of the audio-mode strategy in effect.
  virtual std::string scenario() const { return std::string(); }
  // Made by the manager's constructor; none by default.
  virtual std::unique_ptr<VaeDeviceDoctorControl> create_device_doctor(
      VexoAudioDeviceManager* manager) {
    (void)manager;
    return nullptr;
  }
};

class VexoAudioDeviceManager : public AudioDeviceEventObserver {
 public:
  // Restart reasons.
  static constexpr int32_t kAudioRecordDeviceRestartTask = 2;
  static constexpr int32_t kAudioPlayoutDeviceRestartTask = 3;
  static constexpr int32_t kAudioReceivedRestartTask = 4;
  static constexpr int64_t kRestartDelayMs = 600;

  VexoAudioDeviceManager(bool has_real_device,
                         VaeDeviceManagerContext* context,
                         std::unique_ptr<AudioDeviceModuleFactory> factory);
  ~VexoAudioDeviceManager() override;

  VexoAudioDeviceManager(const VexoAudioDeviceManager&) = delete;
  VexoAudioDeviceManager& operator=(const VexoAudioDeviceManager&) = delete;

  void initialize();
  void add_event_observer(AudioDeviceManagerObserver* observer);
  void remove_event_observer(AudioDeviceManagerObserver* observer);
  AudioDeviceModuleImpl* current_audio_device();

  // Reports an API call (code 0) or its failure to every observer.
  void report_api(Json::Value* params,
                  const char* api,
                  const char* file,
                  int line,
                  int32_t code,
                  int64_t elapsed_ms,
                  const char* message);

  // Enumeration and selection (device thread, caller waits).
  int32_t get_devices_num(int32_t device_type);
  int32_t get_device_by_index(int32_t device_type,
                              int32_t index,
                              char name[kVexoAudioDeviceTextSize],
                              char guid[kVexoAudioDeviceTextSize]);
  int32_t get_device_by_option(int32_t device_type,
                               int32_t option,
                               char name[kVexoAudioDeviceTextSize],
                               char guid[kVexoAudioDeviceTextSize]);
  int32_t get_device_info(int32_t device_type,
                          const char* guid,
                          VexoAudioDeviceInfo* info);
  int32_t check_device_active(int32_t device_type, const char* guid);
  int32_t set_device(int32_t device_type, const char* guid);
  void follow_system_playback_device(bool follow);
  void follow_system_capture_device(bool follow);

  // Running devices, volume and mute.
  int32_t start_device(int32_t device_type);
  int32_t stop_device(int32_t device_type);
  void shutdown_current_device();
  int32_t set_volume(int32_t device_type, uint32_t volume);
  int32_t get_volume(int32_t device_type, uint32_t* volume);
  int32_t set_mute(int32_t device_type, bool mute);
  int32_t get_mute(int32_t device_type, bool* mute);

  // Device options: stored in the device configuration and passed to the
  // module. Text and buffer payloads are copied.
  void set_value(int32_t device_type, int32_t key, const VaeValue& value);
  void set_value(int32_t device_type,
                 int32_t key,
                 const VaeDeviceOptionValue& value);

  // Reconfigures the module for the engine's device strategy (posted).
  void update_audio_device(const std::string& reason,
                           bool need_start_record,
                           bool local_capture_enabled,
                           bool need_start_playout,
                           bool is_media_mode_wanted);
  // Applies the device whitelist again (posted).
  void update_device_whitelist_configure();

  // Posts a task that calls every observer's on_notify_engine_strategy.
  void notify_engine_strategy(const std::string& text);
  // Posts a task that asks observers to restart screen capture.
  void notify_restart_screen_capture();

  // External devices and screen audio.
  int32_t set_external_audio_device(int32_t device_type, bool enable);
  int32_t set_external_audio_apm_enable(bool enable);
  int32_t push_external_record_frame(VaeAudioBuffer* buffer);
  int32_t push_external_playout_frame(VaeAudioBuffer* buffer);
  int32_t check_extern_device_format(int32_t sample_rate, int32_t channels);
  void set_screen_device_id(const char* id);
  void enable_screen_capture(bool enable);

  // Operations not supported on this platform.
  int32_t add_enable_audio_route_reference();
  int32_t remove_enable_audio_route_reference();
  int32_t set_ios_external_audio_session_configuration(int32_t category,
                                                       int32_t options,
                                                       int32_t mode);
  int32_t set_audio_route(int32_t route);
  int32_t set_default_audio_route(int32_t route);
  int32_t get_audio_route();
  int32_t get_route_device_status();
  int32_t init_hardware_ear_monitor();
  int32_t enable_hardware_ear_monitor(bool enable);
  bool is_hardware_ear_monitor_supported();
  int32_t set_ear_monitor_reverb(int32_t value);
  int32_t set_ear_monitor_equalizer(int32_t value);
  int32_t update_ear_monitor_volume();
  int32_t set_record_media_mode_mic_source(int32_t source);
  bool is_ios_screen_captured();

  // AudioDeviceEventObserver.
  void on_event(int32_t event_key,
                int32_t value,
                std::unique_ptr<nbr::NBRMessage>& message) override;
  void stop_current_devices(bool stop_record, bool stop_playout) override;
  void _restart_current_device(int32_t reason,
                               bool restart_record,
                               bool restart_playout) override;
  void broadcast_event_info(const VexoAudioDeviceEventInfo& info) override;
  void on_report_event(int32_t key,
                       int32_t value,
                       const std::string& text) override;
  void get_device_state_snapshot(
      VexoAudioDeviceStateSnapshot* snapshot) override;

  // Runs `task` on the device thread and waits; false (task not run) when
  // the thread is not running. The owner updates what the device thread
  // reads of the context this way.
  bool run_on_device_thread(const std::function<void()>& task) {
    return run_sync("run_on_device_thread", task);
  }

  // Read-only views for the engine and tests (device-thread state copied on
  // the device thread).
  bool device_thread_active() const { return device_thread_active_.load(); }
  std::string current_device_guid(int32_t device_type);
  std::string current_device_name(int32_t device_type);
  std::string session_id(int32_t device_type);
  std::string device_vid_text(int32_t device_type);
  std::string device_pid_text(int32_t device_type);
  AudioDeviceParameters device_config_copy();
  bool external_enabled(int32_t device_type);
  bool follows_system(int32_t device_type);

 private:
  // Run `task` on the device thread (false when it is not running); the
  // posted forms drop the task when the thread stops before it runs.
  bool run_sync(const char* operation, const std::function<void()>& task);
  void post_task(const char* operation, std::function<void()> task);
  void post_delayed_task(const char* operation,
                         int64_t delay_ms,
                         std::function<void()> task);

  void _initialize_task();
  void _remove_audio_device();
  int32_t _set_device(int32_t device_type, const std::string& guid);
  int32_t _set_system_default_device(int32_t device_type,
                                     const std::string& reason);
  int32_t _start_playout();
  int32_t _start_recording();
  int32_t _start_fake_device(int32_t device_type);
  int32_t _stop_fake_device(int32_t device_type);
  void _stop_playout();
  void _stop_recording();
  void _doctor_step();
  void _update_audio_device(const std::string& reason,
                            bool need_start_record,
                            bool local_capture_enabled,
                            bool need_start_playout,
                            bool is_media_mode_wanted);
  void _config_audio_device(bool is_media_mode_wanted,
                            int32_t record_rate,
                            int32_t record_channels,
                            int32_t play_rate,
                            int32_t play_channels);
  std::string _current_pid_vid_text(int32_t device_type);
  int32_t _get_matching_pid_vid_whitelist_config_index(bool log_miss);
  bool _whitelist_enable_sw_apm();
  void _apply_device_whitelist();

  void _audio_device_switch_strategy(int32_t device_type,
                                     int32_t event_key,
                                     const std::string& device_id);
  void _restart_device_on_property_change(int32_t reason);
  void forward_event(int32_t key, int32_t value, const std::string& text);
  void _fill_device_event_info(VexoAudioDeviceEventInfo* info,
                               int32_t device_type);
  void post_device_report(
      int32_t device_type,
      int32_t rtc_error,
      int32_t stage,
      const std::string& system_api,
      const std::string& verbose,
      const std::function<void(AudioDeviceManagerObserver*)>& specific_call);
  void handle_event_report(int32_t value,
                           std::unique_ptr<nbr::NBRMessage> message);
  // A device of `device_type` was added or removed (device thread): its
  // report and the observers' state-change call.
  void handle_device_state_changed(int32_t device_type,
                                   int32_t event_key,
                                   int32_t value,
                                   const std::string& device_id,
                                   const std::string& device_name);
  std::string log_prefix(const char* operation) const;

  const bool has_real_device_;
  VaeDeviceManagerContext* const context_;
  std::mutex observer_lock_;
  std::vector<AudioDeviceManagerObserver*> observers_;
  std::unique_ptr<AudioDeviceModuleFactory> factory_;
  std::shared_ptr<rtc::Thread> device_thread_;
  std::unique_ptr<AudioDeviceParameters> device_config_;
  std::shared_ptr<AudioDeviceModuleImpl> audio_device_;
  std::string current_render_device_guid_;
  std::string current_render_device_name_;
  std::string render_vid_text_;
  std::string render_pid_text_;
  std::string current_capture_device_guid_;
  std::string current_capture_device_name_;
  std::string capture_vid_text_;
  std::string capture_pid_text_;
  std::string share_device_guid_;
  std::string share_device_name_;
  std::string share_vid_text_;
  std::string share_pid_text_;
  std::string system_default_playout_guid_;
  std::string system_default_playout_name_;
  std::string system_default_record_guid_;
  std::string system_default_record_name_;
  bool extern_audio_capture_enable_ = false;
  bool extern_audio_render_enable_ = false;
  bool extern_audio_apm_enable_ = false;
  bool can_record_restart_ = false;
  bool can_playout_restart_ = false;
  // Read on the caller's thread for reports; written on the device thread.
  std::atomic<bool> record_need_started_{false};
  std::atomic<bool> playout_need_started_{false};
  std::atomic<bool> device_thread_active_{false};
  std::unique_ptr<VaeDeviceDoctorControl> doctor_;
  std::string capture_session_id_;
  std::string playout_session_id_;
  // The share-capture id and the screen device name are written on the
  // engine's thread and read on the device thread.
  std::mutex screen_lock_;
  std::string share_capture_session_id_;
  int32_t capture_session_counter_ = 0;
  int32_t playout_session_counter_ = 0;
  int32_t share_capture_session_counter_ = 0;
  bool follow_system_playback_device_ = true;
  bool follow_system_capture_device_ = true;
  AudioDeviceInterruptionProcessor interruption_processor_;
  std::string screen_device_name_;
  std::string last_unmatched_pid_vid_;
  std::unordered_map<std::string, std::string> text_map_a_;
  std::unordered_map<std::string, std::string> text_map_b_;
};

// The process-wide device event proxy, created on first use, never
// destroyed.
std::shared_ptr<CAudioEventListenerProxy> shared_audio_event_listener_proxy();

}  // namespace vexo

#endif  // AUDIO_DEVICE_VAE_DEVICE_MANAGER_H_
