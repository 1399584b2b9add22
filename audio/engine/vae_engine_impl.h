/*
 * VexoAudioEngineImp: the audio engine. One shared instance serves the
 * process (vae_get_shared_engine / vae_release_shared_engine, reference
 * counted by its users and by its streams); private instances come from
 * create_engine and go with destroy_engine.
 *
 * Work on the engine's own objects runs on its worker thread
 * "VaeWorkerThread" (callers wait through invoke_sync); deliveries to the
 * event handlers (the application's IVexoAudioEventHandler and the media
 * engine's VaeEngineEventHandler alike) run on its callback thread
 * "VaeCBThread". When the worker
 * thread cannot run, the synchronous operations answer -1 (null for
 * streams) instead of waiting; when the callback thread cannot run,
 * deliveries are logged and dropped.
 *
 * An engine must not be destroyed from one of its own threads.
 */
#ifndef AUDIO_ENGINE_VAE_ENGINE_IMPL_H_
#define AUDIO_ENGINE_VAE_ENGINE_IMPL_H_

#include <stdint.h>

#include <array>
#include <atomic>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "audio/device/vae_device_manager.h"
#include "audio/engine/vae_audio_context.h"
#include "audio/engine/vae_audio_engine.h"
#include "audio/engine/vae_audio_sample_impl.h"
#include "audio/engine/vae_engine_configure.h"
#include "audio/engine/vae_engine_device.h"
#include "audio/engine/vae_engine_options.h"
#include "audio/engine/vae_event_handler.h"
#include "audio/engine/vae_pipeline_manager.h"
#include "audio/engine/vae_thread.h"
#include "audio/vexo_audio_streams.h"
#include "base/engine/not_available.h"
#include "media_engine/engine/vae_engine_event_handler.h"
#include "media_engine/framework/nbr_message.h"

namespace vexo {

// What the engine needs of its device manager. VaeEngineDeviceManagerImpl
// (vae_engine_device_manager.h) is the real one, over
// VexoAudioDeviceManager; tests install doubles through the factory. The
// operations a double does not give answer "not available" (-1).
class VaeEngineDeviceManager {
 public:
  virtual ~VaeEngineDeviceManager() = default;
  virtual int32_t initialize() = 0;
  virtual void add_event_observer(AudioDeviceManagerObserver* observer) {
    (void)observer;
  }
  virtual void remove_event_observer(AudioDeviceManagerObserver* observer) {
    (void)observer;
  }
  // The device module the pipelines attach their transports to; null when
  // there is none.
  virtual AudioDeviceModuleImpl* current_audio_device() { return nullptr; }
  // Reads the engine's configuration again (after a server configuration).
  virtual void refresh_configuration() {}
  // Takes back one claim on audio routing.
  virtual int32_t remove_enable_audio_route_reference() = 0;
  virtual int32_t add_enable_audio_route_reference() {
    return Missing("add_enable_audio_route_reference");
  }
  // Connected route devices: 16 USB headset, 8 Bluetooth, 4 wired.
  virtual int32_t get_route_device_status() = 0;
  // A device event (5200: an event report) with the message handed over.
  virtual void on_event(int32_t key,
                        int32_t value,
                        std::unique_ptr<nbr::NBRMessage> message) = 0;
  virtual int32_t set_mute(int32_t device_type, bool mute) = 0;
  virtual int32_t get_mute(int32_t device_type, bool* mute) {
    (void)device_type;
    (void)mute;
    return Missing("get_mute");
  }
  virtual int32_t set_volume(int32_t device_type, int32_t volume) = 0;
  virtual int32_t get_volume(int32_t device_type, uint32_t* volume) {
    (void)device_type;
    (void)volume;
    return Missing("get_volume");
  }
  // The current route (-1 default on this platform).
  virtual int32_t get_audio_route() = 0;
  virtual int32_t shutdown_current_device() = 0;
  virtual int32_t start_device(int32_t device_type) {
    (void)device_type;
    return Missing("start_device");
  }
  virtual int32_t stop_device(int32_t device_type) = 0;
  virtual int32_t set_audio_route(int32_t route) = 0;
  virtual int32_t set_default_audio_route(int32_t route) {
    (void)route;
    return Missing("set_default_audio_route");
  }
  // Brings the devices into the wanted state (on the device thread).
  virtual int32_t update_audio_device(const std::string& reason,
                                      bool need_start_record,
                                      bool real_local_capture,
                                      bool need_start_playout,
                                      int32_t device_mode) = 0;
  // Enumeration and selection.
  virtual int32_t get_devices_num(int32_t device_type) {
    (void)device_type;
    return Missing("get_devices_num");
  }
  virtual int32_t set_device(int32_t device_type, const char* device_id) {
    (void)device_type;
    (void)device_id;
    return Missing("set_device");
  }
  virtual void follow_system_playback_device(bool follow) {
    (void)follow;
    Missing("follow_system_playback_device");
  }
  virtual void follow_system_capture_device(bool follow) {
    (void)follow;
    Missing("follow_system_capture_device");
  }
  virtual int32_t get_device_by_index(int32_t device_type,
                                      int32_t index,
                                      char name[kVexoAudioDeviceTextSize],
                                      char guid[kVexoAudioDeviceTextSize]) {
    (void)device_type;
    (void)index;
    (void)name;
    (void)guid;
    return Missing("get_device_by_index");
  }
  virtual int32_t get_device_by_option(int32_t device_type,
                                       int32_t option,
                                       char name[kVexoAudioDeviceTextSize],
                                       char guid[kVexoAudioDeviceTextSize]) {
    (void)device_type;
    (void)option;
    (void)name;
    (void)guid;
    return Missing("get_device_by_option");
  }
  virtual int32_t get_device_info(int32_t device_type,
                                  const char* device_id,
                                  VexoAudioDeviceInfo* info) {
    (void)device_type;
    (void)device_id;
    (void)info;
    return Missing("get_device_info");
  }
  virtual int32_t check_device_active(int32_t device_type,
                                      const char* device_id) {
    (void)device_type;
    (void)device_id;
    return Missing("check_device_active");
  }
  virtual int32_t set_ios_external_audio_session_configuration(int32_t category,
                                                               int32_t options,
                                                               int32_t mode) {
    (void)category;
    (void)options;
    (void)mode;
    return Missing("set_ios_external_audio_session_configuration");
  }
  virtual int32_t init_hardware_ear_monitor() {
    return Missing("init_hardware_ear_monitor");
  }
  virtual void set_device_value(int32_t device_type,
                                int32_t key,
                                const VaeValue& value) {
    (void)device_type;
    (void)key;
    (void)value;
    Missing("set_device_value");
  }
  // External devices fed and drained by the application.
  virtual int32_t set_external_audio_device(int32_t device_type, bool enable) {
    (void)device_type;
    (void)enable;
    return Missing("set_external_audio_device");
  }
  virtual int32_t push_external_record_frame(VaeAudioBuffer* buffer) {
    (void)buffer;
    return Missing("push_external_record_frame");
  }
  virtual int32_t push_external_playout_frame(VaeAudioBuffer* buffer) {
    (void)buffer;
    return Missing("push_external_playout_frame");
  }
  // 0 for 8000/16000/32000/44100/48000 Hz with 1 or 2 channels, else -2.
  virtual int32_t check_extern_device_format(int32_t sample_rate,
                                             int32_t channels) {
    (void)sample_rate;
    (void)channels;
    return Missing("check_extern_device_format");
  }
  virtual void set_screen_device_id(const char* id) {
    (void)id;
    Missing("set_screen_device_id");
  }
  virtual void enable_screen_capture(bool enable) {
    (void)enable;
    Missing("enable_screen_capture");
  }
  // Adds what the manager knows of the capture (1) or playout (0) device:
  // running, system volume and mute, audio layer, device id. A double
  // leaves the record as the engine filled it.
  virtual void fill_device_state(int32_t device_type,
                                 VexoAudioDeviceStateInfo* info) {
    (void)device_type;
    (void)info;
  }

 private:
  static int32_t Missing(const char* operation) {
    return NotAvailable<int32_t>("audio device manager", operation);
  }
};

using VaeDeviceManagerFactory =
    std::function<std::unique_ptr<VaeEngineDeviceManager>(
        bool has_real_device,
        VaeAudioContext* context,
        VexoAudioEngineConfigure* configure)>;

// Stream kinds: 0 input, 1 aux, 2 output.
enum VaeStreamKind : int32_t {
  kVaeInputStream = 0,
  kVaeAuxStream = 1,
  kVaeOutputStream = 2
};

// The flags of the engine-information report.
struct VaeEngineInfoFlags {
  bool all_aux_force_media_mode = false;
  bool need_start_record = false;
  bool need_start_play = false;
  int32_t current_routing = 0;
  bool expected_scenario_mode = false;
  bool device_mode = false;
};

// The engine's level figures of the local capture, as the audio-properties
// report reads them.
struct VaeEngineLevelStats {
  // The capture pipeline's level on the 16-bit sample scale; the pushed
  // (external recording device) audio runs through the same pipeline.
  double capture_level = 0;
  double pushed_capture_level = 0;
  // Not measured by this engine: 0.
  double screen_capture_level = 0;
  bool has_spectrum = false;
  std::array<float, 257> spectrum{};
  // -1 not measured, 0 no voice, 1 voice.
  int32_t vad = -1;
};

// The engine is also the media engine's audio engine (::VaeEngine): the
// media pipelines create and destroy its streams, read its codec tables and
// set its options through that interface.
class VexoAudioEngineImp : public IVexoAudioEngine,
                           public IVexoAudioEngineDevice,
                           public ::VaeEngine {
 public:
  explicit VexoAudioEngineImp(bool has_real_device);
  ~VexoAudioEngineImp() override;

  VexoAudioEngineImp(const VexoAudioEngineImp&) = delete;
  VexoAudioEngineImp& operator=(const VexoAudioEngineImp&) = delete;

  // The shared engine with one more reference; never null.
  static VexoAudioEngineImp* get_shared_engine();
  // Drops one reference; the release that takes the count to 0 or below
  // deletes the engine. The count after the release, 0 without an engine.
  static int32_t release_shared_engine();
  static VexoAudioEngineImp* create_engine();
  static void destroy_engine(VexoAudioEngineImp* engine);
  // Tears the device manager and pipelines down on the worker thread and
  // stops the worker and callback threads; the destructor's first step, and
  // destroy_engine's before it deletes. Once only.
  void StopThreads();
  // The factory every later init_engine makes its device manager with
  // (none: the real device manager, VaeEngineDeviceManagerImpl).
  static void set_device_manager_factory(VaeDeviceManagerFactory factory);

  void init_engine();
  // On the worker thread (inline when it cannot run); the new count.
  int32_t add_engine_reference();
  int32_t release_engine_reference();
  int32_t reference_count() const { return ref_count_.load(); }
  bool has_real_device() const { return has_real_device_; }

  // 0; a handler already registered is kept once, null is not added.
  // Both kinds of handler may be added or removed from any thread, also from
  // inside one of their callbacks. A removal from another thread waits for
  // a delivery in progress, so once it returns the handler is not called
  // again; a handler removed from inside a callback gets none of the
  // calls still left in that delivery, and one added there gets the next.
  int32_t add_event_handler(IVexoAudioEventHandler* handler) override;
  int32_t remove_event_handler(IVexoAudioEventHandler* handler) override;

  // ::VaeEngine: registers the media engine's handler kind, which receives
  // every event (decoded first frames with key 4000 among them), device
  // operation, device state, default device and volume change on the
  // callback thread "VaeCBThread", like the application's handlers. 0; a
  // handler already registered is kept once, null is not added (0 too).
  int32_t add_event_handler(::VaeEngineEventHandler* handler) override;
  // 0, also for a handler that was never added (logged).
  int32_t remove_event_handler(::VaeEngineEventHandler* handler) override;

  // ::VaeEngine: the streams by name, the codec tables (parameters 100 to
  // 102, 36-octet records) and text options. A stream this engine did not
  // make is reported and left alone.
  VexoAudioInputStream* create_input_stream(const std::string& name) override {
    return create_input_stream(name.c_str());
  }
  void destroy_input_stream(VexoAudioInputStream* stream) override;
  VexoAudioOutputStream* create_output_stream(
      const std::string& name) override {
    return create_output_stream(name.c_str());
  }
  void destroy_output_stream(VexoAudioOutputStream* stream) override;
  size_t get_parameter_size(int32_t parameter) override;
  int32_t get_parameter(int32_t parameter, void* data, size_t size) override;
  int32_t get_value_size(int32_t key, size_t* size) override;
  int32_t set_text_value(int32_t key, const std::string& text) override;

  // Null only when the worker thread cannot run.
  VexoAudioInputStreamImpl* create_input_stream(const char* name) override;
  void destroy_input_stream(VexoAudioInputStreamImpl* stream);
  VexoAudioOutputStreamImpl* create_output_stream(const char* name) override;
  void destroy_output_stream(VexoAudioOutputStreamImpl* stream);
  VexoAudioAuxStreamImpl* create_aux_stream(const char* name) override;
  void destroy_aux_stream(VexoAudioAuxStreamImpl* stream);
  // A stream this engine did not make is reported and left alone.
  void destroy_aux_stream(::VexoAudioAuxStream* stream) override;
  int32_t generate_stream_id() { return ++stream_id_counter_; }

  // What the streams tell their engine. The state update runs on the worker
  // thread (the caller waits); the others on the calling thread. Ids
  // without an entry and kinds a call does not handle change nothing.
  void on_stream_update_state(int32_t stream_id,
                              const std::string& name,
                              int32_t kind,
                              const VaeAudioFormat& format,
                              bool start);
  void on_stream_update_gain(int32_t stream_id,
                             int32_t kind,
                             int32_t volume,
                             int32_t fade_interval);
  void update_output_stream_volume(VexoAudioOutputStreamImpl* stream);
  void update_stream_spatial_position(int32_t stream_id,
                                      int32_t kind,
                                      const float position[4]);
  void set_effect_type(int32_t value);
  // The input stream's options, mute and gain into its encode pipeline
  // (caller's thread).
  void update_input_stream_options(VexoAudioInputStreamImpl* stream);
  // A format changed while the stream runs (caller's thread); `stream`
  // gives its codec flag (option 10007).
  void update_input_stream_context(int32_t stream_id,
                                   const VaeAudioFormat& format,
                                   const VexoAudioInputStreamImpl* stream);
  // Whether the stream's current frame carries sync text.
  void update_input_stream_sync_mark(int32_t stream_id, bool mark);
  // Re-arms the encoder's first-frame report (worker thread, waits).
  void reset_first_event(int32_t stream_id);
  // Runs the device strategy with `reason` (worker thread, waits).
  void update_audio_device_strategy(const std::string& reason);
  // The formats input and output streams accept: the encoder's first and
  // the decoder's capability tables.
  std::vector<VaeCodecCapabilityEntry> supported_input_formats() const;
  std::vector<VaeCodecCapabilityEntry> supported_output_formats() const;

  // Screen audio pushed by the application: -2 for no data, a rate other
  // than 8000/16000/32000/44100/48000 Hz, other than 1 or 2 channels or a
  // codec other than pcm16; -1 while no screen pipeline takes it.
  int32_t push_external_screen_buffer(VaeAudioBuffer* buffer) override;
  int32_t pushExternalReferenceBuffer(::VexoAudioStreamBuffer* buffer,
                                      uint32_t priority) override;
  int32_t stopPushExternalReferenceBuffer(uint32_t priority) override;
  // On the worker thread: the device manager's and then the screen
  // pipeline's device id; the pipeline's result.
  int32_t set_screen_device_id(const char* device_id) override;
  // Screen capture on the platform device (or, with `is_external_source`,
  // on the pushed buffers): the pipeline manager's result.
  int32_t enable_screen_capture(bool enable, bool is_external_source) override;
  // Restarts the platform screen device while screen capture is active.
  void restart_screen_capture() override;
  bool screen_capture_active() const { return screen_capture_active_; }
  // Application filters by position (1..4, see IVexoAudioEngine); a null
  // filter is reported as an error -2 "invalid filter".
  void register_audio_filter(int32_t position, void* filter) override;
  void unregister_audio_filter(int32_t position, void* filter) override;
  // The capture and playout device states.
  VexoAudioDeviceStateInfo get_capture_device_info() override;
  VexoAudioDeviceStateInfo get_playout_device_info() override;
  // The pipeline manager's loopback source calls (caller's thread).
  int32_t remove_loopback_source(int32_t source_id) override;
  int32_t push_loopback_audio(int32_t source_id,
                              const VaeAudioFrame& frame,
                              int64_t timestamp) override;
  // 0, or -2 (logged) for a rate or channel count external sources cannot
  // have.
  int32_t check_external_source_format(int32_t sample_rate, int32_t channels);

  // -5: the audio-mode strategy is not implemented here.
  int32_t set_audio_mode_strategy(int32_t strategy) override;
  // The capture figures, read on the worker thread (the caller waits).
  // Without a capture pipeline the figures are silence. False only when the
  // worker thread cannot run.
  bool get_engine_stats(VaeEngineLevelStats* out);

  // Builds, logs and delivers the engine-information text.
  void report_current_engine_info(const std::vector<int32_t>& input_ids,
                                  const std::vector<int32_t>& output_ids,
                                  const std::vector<int32_t>& aux_ids,
                                  const VaeEngineInfoFlags& flags);
  std::string engine_info_text(const std::vector<int32_t>& input_ids,
                               const std::vector<int32_t>& output_ids,
                               const std::vector<int32_t>& aux_ids,
                               const VaeEngineInfoFlags& flags) const;

  // Records an API call: "_inst" joins the parameters and the name gets the
  // "[va_engine] " prefix; with an error, "err_msg" and "elapse" too. The
  // handlers receive it on the callback thread.
  void report_api(const std::string& name,
                  std::vector<std::pair<std::string, std::string>> parameters,
                  int32_t error,
                  int64_t elapsed_ms,
                  const std::string& message);

  // Device event observer: each copies its arguments and posts the
  // delivery to the callback thread (null texts read as "").
  void on_event(int32_t key, int32_t value, const char* message) override;
  void on_default_device_changed(int32_t type, const char* device_id) override;
  void on_audio_device_state_changed(const char* device_id,
                                     int32_t type,
                                     int32_t state,
                                     const char* info) override;
  void on_volume_changed(int32_t type,
                         int32_t volume,
                         bool muted,
                         bool system,
                         const char* device_id) override;
  // These run the device strategy (or restart the screen capture) on the
  // worker thread unless the engine is being destroyed.
  void on_audio_share_device_system_default_changed() override;
  void on_audio_share_device_captured_state_changed(int32_t captured) override;
  void on_notify_engine_strategy(const char* reason) override;
  // The API-call records of the streams and the device manager.
  void on_api_call_entry(const char* name,
                         const char* file,
                         int32_t line,
                         const char* parameters) override;
  void on_api_call_error(const char* name,
                         const char* file,
                         int32_t line,
                         int32_t error,
                         const char* parameters) override;
  // The first registered handler only.
  void OnLogMessage(const char* text) override;
  // Media-engine messages of the pipelines: 1 when the type is handled.
  // A message that lacks a field its type always carries is logged and
  // dropped (answered 1, no event).
  int32_t on_message(std::unique_ptr<nbr::NBRMessage> message) override;
  void on_event_info(const VexoAudioDeviceEventInfo& info) override;

  // The engine as its device interface.
  IVexoAudioEngineDevice* device_interface() override { return this; }
  // The device calls forwarded to the device manager on the caller's
  // thread, its answers unchanged; "not available" (-1) without one.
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
  int32_t start_device(int32_t device_type) override;
  int32_t stop_device(int32_t device_type) override;
  int32_t set_volume(int32_t device_type, int32_t volume) override;
  int32_t get_volume(int32_t device_type, uint32_t* volume) override;
  int32_t set_mute(int32_t device_type, bool mute) override;
  int32_t get_mute(int32_t device_type, bool* mute) override;
  int32_t set_default_audio_route(int32_t route) override;
  int32_t set_external_audio_device(int32_t device_type, bool enable) override;
  int32_t push_external_record_frame(VaeAudioBuffer* buffer) override;
  int32_t push_external_playout_frame(VaeAudioBuffer* buffer) override;
  int32_t get_audio_route() override;
  int32_t add_enable_audio_route_reference() override;
  int32_t remove_enable_audio_route_reference() override;
  int32_t set_ios_external_audio_session_configuration(int32_t category,
                                                       int32_t options,
                                                       int32_t mode) override;
  int32_t init_hardware_ear_monitor() override;
  int32_t set_device_value(int32_t device_type,
                           int32_t key,
                           const VaeValue& value) override;
  // The device manager the engine made (null before init_engine and after
  // teardown).
  VaeEngineDeviceManager* device_manager() const {
    return device_manager_.get();
  }

  // Options: checked here, applied in order on the worker thread. 0 when
  // queued, -2 when the check fails, -1 when the worker cannot run.
  int32_t set_value(int32_t key, const VaeValue& value) override;
  // Keys 2, 14, 26 and 100-102; 0, or -1.
  int32_t get_value(int32_t key, VaeValue* value) override;
  // Keys 100-102: the octets of the capability records. -2 for a null out.
  int32_t get_value_size(int32_t key, int32_t* size) override;
  // Applies the service's configuration text; 0, or -1.
  int32_t set_server_configure(const char* json) override;
  // Never start or stop the dumper: each answers why (-1 not enabled, -3
  // no dumper or wrong state, -5 not implemented) and records it.
  int32_t start_audio_sample(const char* path) override;
  // A dump started through the switch form below is stopped here (the
  // dumper's answer); otherwise as above.
  int32_t stop_audio_sample() override;
  // The switch form starts the dumper (made when the engine has none) with
  // switch i as sample type i: the dumper's answer, -1 also for a null
  // path. Frames reach the dumper while such a dump runs.
  void set_audio_sample_callback(void* user_data,
                                 AudioSampleNotification notify) override;
  int32_t start_audio_sample(const char* path,
                             const AudioDumpConfig& switches) override;
  // The audio-sample observer: frames go to the dumper while dumping is
  // enabled and the dumper is started. Both return 0.
  int on_audio_frame(int32_t type,
                     const int16_t* samples,
                     int32_t samples_per_channel,
                     int32_t sample_rate,
                     int32_t channels,
                     const char* text) override;
  int on_audio_frame(int32_t type,
                     const float* samples,
                     int32_t samples_per_channel,
                     int32_t sample_rate,
                     int32_t channels,
                     const char* text) override;
  void set_audio_sample_params(
      void* context,
      VexoAudioSampleImpl::ResultCallback callback) override;
  // The dumper a server configuration made, or null.
  VexoAudioSampleImpl* audio_sample() const { return audio_sample_ptr_; }

  // The device strategy, on the worker thread: from the started streams and
  // the monitor and screen switches it decides whether capture (real or
  // silent) and playout are needed and asks the device manager for that.
  void audio_device_process_strategy(const std::string& reason) override;
  // Engine-side controls.
  void enable_ear_monitor(bool enable) override;
  // 0, or -2 for a volume above 400.
  int32_t adjust_headset_monitor_volume(uint32_t volume) override;
  // -300 unless the audio-mode strategy is voice everywhere; then the device
  // manager's answer.
  int32_t set_audio_route(int32_t route) override;
  void set_spatializer_enable(bool enable);
  // A switch the configuration set wins over these calls.
  void set_loudnorm_enable(bool enable);
  void set_playback_ducking_enable(bool enable);
  const VaeLoudnormConfig& loudnorm_settings() const { return loudnorm_; }
  const VaeDuckingConfig& ducking_settings() const { return ducking_; }
  // The last decision, for the engine's reports.
  int32_t expected_mode() const { return expected_mode_; }
  const std::string& last_strategy_reason() const {
    return last_strategy_reason_;
  }
  int32_t strategy_runs() const { return strategy_runs_; }
  int32_t superior_local_capture_enabled() const {
    return superior_local_capture_enabled_;
  }
  bool ear_monitor() const { return ear_monitor_; }
  bool handsfree_ear_monitor() const { return handsfree_ear_monitor_; }
  // Waits until every option queued before has been applied; false when
  // the worker cannot run.
  bool sync_worker();

  bool in_out_pipelines_in() const { return in_out_pipelines_in_; }
  VexoAudioPipelineManager* pipeline_manager() const {
    return pipeline_manager_.get();
  }
  VaeAudioContext* audio_context() const { return context_.get(); }
  VexoAudioEngineConfigure* configure() const { return configure_.get(); }
  bool route_reference_released() const { return route_reference_released_; }

 private:
  void apply_option(int32_t key,
                    const VaeValue& value,
                    const std::string& text);
  void report_option(int32_t key,
                     const VaeValue& value,
                     const std::string& value_from);
  void update_ear_back_volume();
  int32_t change_reference(int32_t delta, const char* operation);
  void init_in_out_pipelines();
  void uninit_in_out_pipelines();
  // Posts a delivery to every handler on the callback thread.
  void deliver(const rtc::Location& location,
               std::function<void(IVexoAudioEventHandler*)> call);
  std::string prefix(const char* operation) const;
  template <typename Stream>
  void destroy_stream(Stream* stream,
                      std::list<std::unique_ptr<Stream>>* streams,
                      const char* operation,
                      const char* released_message,
                      VaeStreamKind kind);

  const char* const class_tag_ = "VexoAudioEngineImp";
  bool in_out_pipelines_in_ = false;
  const bool has_real_device_;
  // Recursive: a handler may add or remove handlers from inside a delivery,
  // which holds the lock on the callback thread.
  std::recursive_mutex handler_mutex_;
  std::list<std::unique_ptr<VexoAudioInputStreamImpl>> input_streams_;
  std::list<std::unique_ptr<VexoAudioOutputStreamImpl>> output_streams_;
  std::list<std::unique_ptr<VexoAudioAuxStreamImpl>> aux_streams_;
  std::unique_ptr<VaeAudioContext> context_;
  std::unique_ptr<VexoAudioPipelineManager> pipeline_manager_;
  std::unique_ptr<VaeEngineDeviceManager> device_manager_;
  // Registered with the device manager while it exists.
  std::unique_ptr<AudioDeviceManagerObserver> device_observer_;
  std::unique_ptr<VaeThread> worker_thread_;
  std::unique_ptr<VaeThread> callback_thread_;
  bool ear_monitor_ = false;
  bool handsfree_ear_monitor_ = false;
  // One registered handler: `handler` is what the deliveries call; for a
  // media engine handler it is `adapter`, which carries the calls over to
  // `registered`.
  struct HandlerEntry {
    IVexoAudioEventHandler* handler = nullptr;
    const void* registered = nullptr;
    std::shared_ptr<IVexoAudioEventHandler> adapter;
  };
  // Whether `handler` is still registered (the lock held).
  bool handler_registered(const IVexoAudioEventHandler* handler) const;
  // In order of registration, under handler_mutex_.
  std::vector<HandlerEntry> event_handlers_;
  std::unique_ptr<VexoAudioEngineConfigure> configure_;
  int32_t superior_local_capture_enabled_ = -1;
  int32_t stream_id_counter_ = 0;
  std::atomic<uint32_t> update_context_log_count_{0};
  // First-five log counters of the screen-buffer push.
  std::atomic<int32_t> screen_null_logs_{0};
  std::atomic<int32_t> screen_codec_logs_{0};
  std::atomic<int32_t> screen_error_logs_{0};
  // Guards the insertion and removal of the context's per-stream encode
  // records against the encode threads that write their sync mark.
  std::mutex entry_mutex_;
  bool screen_need_playback_ = false;
  // True from a successful enable_screen_capture(true) until the next
  // enable_screen_capture (worker thread).
  bool screen_capture_active_ = false;
  bool route_reference_released_ = false;
  std::atomic<bool> destroying_{false};
  std::atomic<int32_t> ref_count_{0};
  std::unique_ptr<VexoAudioSampleImpl> audio_sample_;
  std::atomic<VexoAudioSampleImpl*> audio_sample_ptr_{nullptr};
  // A dump started through the switch form is running.
  std::atomic<bool> requested_dump_{false};
  // The dump notification of set_audio_sample_callback, handed to a dumper
  // made later too.
  std::mutex sample_notify_mutex_;
  void* sample_notify_user_ = nullptr;
  AudioSampleNotification sample_notify_ = nullptr;
  int32_t expected_mode_ = -1;
  VaeLoudnormConfig loudnorm_;
  bool loudnorm_set_by_configuration_ = false;
  VaeDuckingConfig ducking_;
  bool real_local_capture_ = false;
  std::string last_strategy_reason_;
  int32_t strategy_runs_ = 0;
};

VexoAudioEngineImp* vae_get_shared_engine();
int32_t vae_release_shared_engine();

}  // namespace vexo

#endif  // AUDIO_ENGINE_VAE_ENGINE_IMPL_H_
