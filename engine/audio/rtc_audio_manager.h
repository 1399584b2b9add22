// The engine's audio manager, owned by the media manager. It keeps the
// audio settings that the audio kit hands it (volumes, options of the audio
// engine, routes, external source and render types, frame callbacks,
// processors, screen audio) and raises the warnings of the checks it owns.
// The audio engine and devices behind it are not available on this
// platform: operations that would need them say so once on the engine log.
#ifndef ENGINE_AUDIO_RTC_AUDIO_MANAGER_H_
#define ENGINE_AUDIO_RTC_AUDIO_MANAGER_H_

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "audio/engine/vae_audio_dump_config.h"
#include "audio/engine/vae_event_handler.h"
#include "base/engine/lifetime_guard.h"
#include "base/engine/vexo_basic_engine_context.h"
#include "base/engine/vexo_basic_task_queue.h"
#include "base/engine/vexo_basic_timer.h"
#include "engine/audio/audio_device_manager.h"
#include "engine/audio/local_audio_track.h"
#include "engine/audio/remote_audio_track.h"
#include "engine/audio/rtc_audio_manager_devices.h"
#include "engine/audio/rtc_audio_manager_ear_monitor.h"
#include "engine/audio/rtc_audio_manager_frame_taps.h"
#include "engine/audio/rtc_audio_manager_pcm_capture.h"
#include "engine/audio/screen_audio_capturer.h"
#include "room/manager/rtc_media_bridge.h"
#include "vexortc/vexo_rtc_audio_frame.h"
#include "vexortc/vexo_rtc_engine.h"

namespace vexo {

class AudioEffectPlayer;
class AudioMixingManager;
class VexoAudioEngineImp;
class VexoAudioAuxStreamImpl;
class VexoAudioInputStreamImpl;
class MixingAuxStreamFactory;
class NbrAudioConfigureManager;

// Speech recognition engine: an outside service; this system creates none.
class AsrEngine {
 public:
  virtual ~AsrEngine() = default;
  // Starts recognition with a copy of the settings; 0 when started.
  virtual int Start(const vexortc::RTCASRConfig& config) = 0;
  virtual int Stop() = 0;
};

// Holder of the application's recognition handler, replaced as a whole.
class AsrHandlerHolder {
 public:
  void Set(vexortc::IRTCASREngineEventHandler* handler);
  vexortc::IRTCASREngineEventHandler* Get();

 private:
  std::mutex mutex_;
  vexortc::IRTCASREngineEventHandler* handler_ = nullptr;
};

// Numbered options of the audio engine that the manager sets.
enum RtcAudioOption : int32_t {
  kAudioOptionMutePlayback = 9,
  kAudioOptionPlaybackVolume = 32,
  kAudioOptionScreenVolumeBeforeMixing = 33,
  kAudioOptionVoiceChanger = 36,
  kAudioOptionVoiceReverb = 37,
  kAudioOptionVocalInstrumentBalance = 38,
  kAudioOptionPlaybackDucking = 39,
};

// The audio engine's mode strategy for a scenario: six flags, flag i in bit
// i (0: the first; 1: the first, fifth and sixth; 2: all; 4: the fifth and
// sixth; others none).
int32_t AudioScenarioStrategy(int scenario);

// The callback method of screen audio (beside vexortc's 0 to 3).
constexpr int kAudioFrameCallbackRecordScreenMethod = 4;

// What client-side transcoding asks of the audio side is a capture tap's
// configuration: the mixed stream's option selector (0 local and remote
// audio, 1 without the far-end audio, 2 far-end audio only), its format and
// the audio engine stream's name ("mix_" and the room id).
using AudioMixingParam = PcmCaptureConfig;
// Where the transcoding mixer's audio goes: the client mixing sink is the
// audio engine's stream sink, called on the engine's threads.
using MixedAudioStreamSink = VexoAudioInputStreamSink;

class RtcAudioManager : public IRecordTestHooks,
                        public IVexoAudioEventHandler,
                        public ScreenAudioCaptureObserver,
                        public MediaBridgeAudio {
 public:
  // What the manager holds; a copy for readers.
  struct State {
    std::map<int, int> options;       // audio engine options by number
    std::map<int, int> capture_gain;  // by stream index
    std::map<int, int> capture_pitch;
    int playback_volume = 100;
    bool capturing = false;
    int scenario = 0;
    int profile = 0;
    int room_profile = -1;
    int ear_monitor_mode = 0;
    int ear_monitor_volume = -1;  // 0..100 once one was accepted
    int report_interval = 0;      // as handed to the session mux
    // The record device test holds the properties report.
    bool audio_properties_paused = false;
    bool source_internal = true;
    int render_type = 1;
    std::set<int> frame_callbacks;  // enabled methods
    std::map<int, vexortc::AudioFormat> callback_formats;
    std::set<int> processors;  // enabled processor methods
    vexortc::IAudioProcessor* local_processor = nullptr;
    vexortc::IAudioFrameProcessor* processor = nullptr;
    int route = -1;
    int default_route = -1;
    bool external_sound_card = false;
    bool mix_screen_to_main = false;
    int screen_source_type = 1;
    int screen_stream_index = 1;
    bool screen_capturing = false;
    std::string screen_device;
    int64_t pushed_octets = 0;
    int64_t screen_pushed_octets = 0;
    int64_t forwarded_samples = 0;
  };

  // With this platform's hook provider (whose hooks do nothing).
  explicit RtcAudioManager(const EngineContextRef& engine);
  // With the provider the audio manager factory hands over; without one
  // `Startup` does nothing.
  RtcAudioManager(const EngineContextRef& engine,
                  std::shared_ptr<AudioPlatformHooks> platform_hooks);
  ~RtcAudioManager() override;

  // Registers the manager as the audio engine's event handler, makes the
  // main and screen tracks and any missing observer stream, applies the
  // cached vendor id, reads the device lists, starts the platform audio hook
  // and the audio configuration. Nothing without a platform hook provider.
  void Startup();
  // Leaves the audio engine, stops the echo test, the devices and screen
  // audio, drops the tracks and observer streams, resets the engine's
  // volumes and external devices and gives back a route reference.
  void Shutdown();
  bool started() const { return started_.load(); }

  // The device lists and current devices read at start-up and kept up to
  // date by the engine's device events.
  std::vector<AudioDeviceRecord> GetCaptureDevices();
  std::vector<AudioDeviceRecord> GetPlayoutDevices();
  AudioDeviceRecord GetCurrentCaptureDevice();
  AudioDeviceRecord GetCurrentPlayoutDevice();
  // Appends one record per device of the flow (0 Render, 1 Capture); no
  // capture device writes a telemetry event. Neither clears nor locks.
  void EnumerateAudioDevices(int32_t flow,
                             std::vector<AudioDeviceRecord>* list);
  // Each answers 0. A non-null volume observer replaces every entry; null
  // removes the device's entry.
  int32_t SetPlayoutVolumeObserver(const std::string& device_id,
                                   AudioDeviceVolumeObserver* observer);
  int32_t SetCaptureVolumeObserver(const std::string& device_id,
                                   AudioDeviceVolumeObserver* observer);
  int32_t SetDeviceListObserver(AudioDeviceListObserver* observer);
  // The engine's device list, default-device and volume events.
  void on_audio_device_state_changed(const char* device_id,
                                     int32_t flow,
                                     int32_t change,
                                     const char* text) override;
  void on_default_device_changed(int32_t flow, const char* device_id) override;
  void on_volume_changed(int32_t flow,
                         int32_t volume,
                         bool muted,
                         bool system,
                         const char* device_id) override;
  // Telemetry of the audio engine's API calls and engine information; the
  // route errors of an API call become device warnings.
  void on_api_call_entry(const char* api, const char* params) override;
  void on_api_call_error(const char* api,
                         int32_t error,
                         const char* text) override;
  void on_engine_info(const char* text) override;

  // The vendor id, cached per application id ("<app id>audio_render_id").
  int32_t GetCachedVendorID();
  void SetCachedVendorID(int32_t id);
  // Ids 1 and 2 (meeting-room hardware) set engine option 6 and give back a
  // route reference; any other id clears the option and takes one.
  void OnVendorIDUpdated(int32_t id, bool force);
  int32_t vendor_id() const { return vendor_id_.load(); }
  int32_t route_reference_count() const {
    return route_reference_count_.load();
  }

  // Audio device tests through the device manager; results are dropped.
  void StartAudioPlaybackDeviceTest(const char* path, int32_t interval);
  void StopAudioPlaybackDeviceTest();
  void StartAudioDeviceRecordTest(int32_t interval);
  void StopAudioDeviceRecordAndPlayTest();
  void StopAudioDevicePlayTest();
  // The device face's capture value 1004; its answer.
  int32_t SetCaptureDeviceOption(bool enable);
  // Engine option 23; the engine's answer.
  int32_t SetMobileMicStrategy(int32_t strategy);
  // The audio configuration's configure manager.
  void UpdateChannelProfile(int32_t room_profile,
                            const std::string& channel_profile);
  void UpdateSceneConfig() override;
  void ApplyRuntimeScene(const std::string& scene);
  NbrAudioConfigureManager* audio_configuration() {
    return audio_configuration_.get();
  }
  // Device control's default route (the route unchanged).
  void ApplyDefaultAudioRoute(int route);
  // The screen track, or the main track with the configer's mute flag (key
  // 0); the track soft-mutes the engine and tells the application.
  void MuteLocalAudio(bool mute, bool is_screen);
  // Engine option 35.
  void EnableSpatialAudio(bool enable);
  // Option 32 from the last playback volume (or 100 when off), then the
  // main track's capture volume.
  void EnableVolumeAdjust(bool enable);
  // The main track's observer and processors.
  void SetLocalAudioFrameObserver(vexortc::IAudioProcessor* observer,
                                  vexortc::AudioFormat format);
  void SetLocalAudioProcessor(vexortc::IAudioFrameProcessor* processor);
  void EnableLocalAudioProcessor(int32_t kind, vexortc::AudioFormat format);
  void DisableLocalAudioProcessor(int32_t kind);
  // Empty here: this platform makes no device hook.
  std::weak_ptr<PlatformDeviceHook> GetPlatformDeviceHook();
  std::weak_ptr<PlatformDeviceHookObserver> GetPlatformDeviceHookObserver();

  void SetRecordingVolume(int volume);
  void SetPlaybackVolume(int volume);
  void SetCaptureVolume(int volume, int stream_index);
  void StartAudioCapture();
  void StopAudioCapture();
  void SetAudioScenario(int scenario);
  void SetAudioProfile(int profile);
  void SetVoiceChangerType(int type);
  void SetVoiceReverbType(int type);
  void SetLocalVoicePitch(int pitch);
  void SetAudioOption(int option, int value);
  void EnableVocalInstrumentBalance(bool enable);
  void EnablePlaybackDucking(bool enable);
  // Mode 1 turns ear monitoring on (a software monitor is made when there
  // is none), any other value off; nothing while capture and render are both
  // external.
  void SetEarMonitorMode(int mode);
  // 0..100; other values and both-external change nothing.
  void SetEarMonitorVolume(int volume);
  // The audio engine's hardware ear-monitor notice (event 5201, value 1 for
  // support): the hardware monitor when also the application is in the
  // server's open list, else the software one; mode 1 is applied again.
  void OnHardwareEarMonitorSupport(bool supported);
  // The engine's ear-monitor release (event 5203): value 1 drops the
  // monitor.
  void OnEarMonitorRelease(int32_t value);
  EarMonitor* ear_monitor() const { return ear_monitor_.get(); }

  // The track registry: one local track per stream index (the main one
  // reads the mixing statistics), one remote track per remote stream id. A
  // new track replaces the entry; the old one lives on while others hold
  // it.
  std::shared_ptr<audio_tracks::LocalAudioTrack> CreateLocalAudioTrack(
      int32_t stream_index);
  std::shared_ptr<audio_tracks::LocalAudioTrack> GetLocalAudioTrack(
      int32_t stream_index);
  std::shared_ptr<audio_tracks::RemoteAudioTrack> CreateRemoteAudioTrack(
      const std::string& stream_id);
  std::shared_ptr<audio_tracks::RemoteAudioTrack> GetRemoteAudioTrack(
      const std::string& stream_id);
  void RemoveRemoteAudioTrack(const std::string& stream_id);
  // Kinds 1 to 12 of the engine option table (11: the vendor id); -1
  // without an audio engine or for another kind.
  int32_t SetEngineOption(int32_t kind, int32_t value);
  // The application's pass-through request. Request 1 sets an engine option
  // (kind `arg1`, value `arg2`: SetEngineOption's result); the pointers are
  // reserved. Any other request is refused with -1 and a warning.
  static constexpr int kAudioManagerRequestEngineOption = 1;
  int PassAudioManagerRequest(int request,
                              int arg1,
                              int arg2,
                              void* arg3,
                              void* arg4);
  // An interval of 1 or more (at least 100 ms) reports the local tracks'
  // audio properties every interval and sets the engine's level analysis;
  // 0 or less turns both off. The session mux gets 0, 100 or the interval.
  void EnableAudioPropertiesReport(
      const vexortc::AudioPropertiesConfig* config);
  // Pausing keeps the interval; a resume restarts the report with it.
  void PauseAudioPropertiesReport();
  void ResumeAudioPropertiesReport();
  // One report: an entry per local track (main, screen) that has
  // properties, published as "OnLocalAudioPropertiesReport" when any has.
  void RunAudioPropertiesReport();
  // VoIP gating: whether the call wants the microphone and the loudspeaker.
  // Playout on posts a start of the render device to the dump queue
  // (without waiting) while playout may work; playout off stops it there and
  // waits, unless another reason keeps playout running. Each answers 0.
  int32_t EnableVoipRecord();
  int32_t DisableVoipRecord();
  int32_t EnableVoipPlayout();
  int32_t DisableVoipPlayout();
  // Logs the three playout reasons; true when any is set.
  bool CanAudioPlayoutWork();
  // Waits until the tasks posted to the dump queue so far have run.
  void FlushDumpQueueForTesting();

  // The audio dump: the audio engine records the switched-on points of its
  // voice chain under `path`. Allowed by the server's dump switch (no time
  // limit) or its global switch for API dumps (stops by itself after the
  // dump length); 0 when accepted, -1 when refused (already running, or
  // neither switch set). The engine is told on the dump queue.
  int32_t StartAudioDump(const AudioDumpConfig& switches, const char* path);
  // 0 when a running dump was stopped, -1 when refused.
  int32_t StopAudioDump();
  // The server's engine configuration: the device white list goes to the
  // audio engine; "engine_APM_dump_api_global_switch" and "engine_APM_dump"
  // set the dump permissions (a dump the server asks for starts at once,
  // every point, empty path).
  void SetServerConfig(const std::string& text);
  // The audio engine's events (its callback thread "VaeCBThread"): routes,
  // capture and playout device notices, the white-list verdict, the ear
  // monitor and the dump state (5202, record 146 with its "state").
  void on_event(int32_t type, int32_t value, const char* text) override;
  // Device error and test notices, then the device state callback.
  void on_event_info(const VexoAudioDeviceEventInfo& info) override;
  // "OnMediaDeviceStateChanged"; a busy capture device also fails the
  // main track's capture state (3, 3).
  void PublishMediaDeviceState(const std::string& id,
                               int32_t type,
                               int32_t state,
                               int32_t error);
  // "OnMediaDeviceWarning" with "id", "type", "warn".
  void SendMediaDeviceWarning(const std::string& id,
                              int32_t type,
                              int32_t warning);
  // The main local track's capture state, set on the worker queue.
  void PostLocalAudioCaptureState(int32_t state, int32_t error);
  // Watches that pushed audio keeps coming while capture is external:
  // "push" true at the first push, false after `SetPushTimeout` ms without
  // one. Answers the previous setting when enabling.
  bool EnablePushWatchdog(bool enable);
  void SetPushTimeout(int32_t ms);
  int32_t push_timeout_ms() const { return push_timeout_ms_.load(); }
  // Stops the periodic check; a running episode ends with its stop notice
  // and the next push starts the check again.
  void StopPushWatchdogTimer();
  // The watchdog's periodic check (run by its timer on the worker queue).
  void RunPushWatchdog();
  bool push_watchdog_running() const {
    return push_watchdog_timer_.IsRunning();
  }
  // The echo test: plays the file through the loudspeaker with an aux
  // stream, records the microphone and switches on the engine's echo
  // detection; its notices (device stage 200) give the progress and the
  // verdict, and at 100 % the test stops.
  void StartEchoTest(const char* test_file_path);
  void StopEchoTest();
  void HandleEchoNotice(const VexoAudioDeviceEventInfo& info);
  bool echo_test_running();
  // Screen audio through the screen track (stream index 1): -1 without it.
  int32_t StartAudioLocalShare();
  int32_t EnableScreenAudioShare();
  int32_t SetAudioShareDevice(const char* device_id);
  void PushScreenAudioPcm(const int16_t* data,
                          int32_t samples_per_channel,
                          int32_t ignored,
                          int32_t channels,
                          int32_t sample_rate);
  // ScreenAudioCaptureObserver: a platform capturer's frames go to the
  // screen track, its state to "OnMediaDeviceStateChanged".
  void OnScreenAudioFrame(vexortc::IAudioFrame* frame) override;
  void OnScreenAudioPcm(const int16_t* data,
                        int32_t samples_per_channel,
                        int32_t ignored,
                        int32_t channels,
                        int32_t sample_rate) override;
  void OnScreenAudioCaptureStarted() override;
  void OnScreenAudioCaptureStopped() override;
  void OnScreenAudioCaptureError(int32_t error) override;
  // The route of the last route event, -1 when unknown.
  int32_t audio_route() const { return audio_route_.load(); }
  // Milliseconds of the watchdog's clock (steady by default).
  void SetClockForTesting(std::function<int64_t()> clock);
  bool audio_dump_running() const { return audio_dump_start_.load(); }
  // The saved request: path and switches of the last accepted start.
  bool SavedAudioDump(std::string* path, AudioDumpConfig* switches);
  bool audio_properties_timer_running() const {
    return audio_properties_timer_.IsRunning();
  }
  uint32_t audio_properties_timer_interval() const {
    return audio_properties_timer_.interval_ms();
  }
  void SetRoomAudioProfile(int profile);
  vexortc::IAudioDeviceManager* GetAudioDeviceManager();
  vexortc::IAudioMixingManager* GetAudioMixingManager();

  std::weak_ptr<AudioEffectPlayer> GetAudioEffectPlayer();
  std::weak_ptr<AsrEngine> GetAsrEngine();
  std::weak_ptr<AsrHandlerHolder> GetAsrHandlerHolder();
  // The manager never creates a recognition engine; tests and outside
  // services hand one in (with a new handler holder), or null to drop it.
  void SetAsrEngine(std::shared_ptr<AsrEngine> engine);

  // true selects the internal (device) capture source; false switches the
  // engine's audio engine to its external recording device. -1 when the
  // audio engine refuses the switch (the source stays as it was).
  int SetAudioSourceType(bool internal);
  // 0 the external playout device, 1 the internal one; -1 for other types
  // or when the audio engine refuses the switch.
  int SetAudioRenderType(int type);
  // A frame of 16-bit PCM (8, 16, 32, 44.1 or 48 kHz, 1 or 2 channels)
  // into the audio engine's external recording device, while the source
  // is external; false when refused or without an audio engine.
  bool PushExternalAudioFrame(vexortc::IAudioFrame* frame);
  // Fills the frame with the audio engine's playout (its format taken from
  // the frame), while the render type is external.
  bool PullExternalAudioFrame(vexortc::IAudioFrame* frame);

  // Methods 0 (recorded), 1 (played), 2 (mixed) and 4 (screen) start the
  // observer stream of that audio in the format (warning -5012 for a format
  // no stream takes); 3 (remote users) is only recorded.
  void EnableAudioFrameCallback(int method, vexortc::AudioFormat format);
  void DisableAudioFrameCallback(int method);
  // The engine's frame data observer that the observer streams hand their
  // frames to; null stops them handing any.
  void SetAudioFrameObserver(IAudioFrameTap* observer);
  // The observer stream of a callback method (0, 1, 2, 4), else null.
  AudioObserverStream* ObserverStreamOf(int method);
  void RegisterLocalAudioProcessor(vexortc::IAudioProcessor* processor,
                                   vexortc::AudioFormat format);
  void RegisterAudioProcessor(vexortc::IAudioFrameProcessor* processor);
  void EnableAudioProcessor(int method, vexortc::AudioFormat format);
  void DisableAudioProcessor(int method);

  void SetAudioPlaybackDevice(bool speakerphone);
  void SetAudioRoute(int route);
  int GetAudioRoute();
  void EnableExternalSoundCard(bool enable);
  void SetDefaultAudioRoute(int route);
  void StartMixScreenAudioToMainStream();
  void StopMixScreenAudioToMainStream();
  void SetScreenAudioSourceType(int type);
  void SetScreenAudioStreamIndex(int index);
  // 0 when the id names a device (not empty), -1 otherwise.
  int SetScreenAudioDevice(const std::string& device_id);
  // Screen audio: the screen track's capture, external (pushed or handed
  // over by the media manager's screen capture) when the configer's key 29
  // is set; then a platform capturer made from `source` (none here).
  void StartScreenAudioCapture(const std::shared_ptr<void>& source);
  void StartScreenAudioCapture() { StartScreenAudioCapture(nullptr); }
  void StopScreenAudioCapture();
  bool has_screen_audio_capturer();
  // Replaces the platform's capturer maker (tests); empty restores it.
  using ScreenAudioCapturerMaker =
      std::function<std::unique_ptr<ScreenAudioCapturer>(
          const std::shared_ptr<void>& source)>;
  static void SetScreenAudioCapturerMakerForTesting(
      ScreenAudioCapturerMaker maker);
  int PushScreenAudioFrame(vexortc::IAudioFrame* frame);
  int SendStreamSyncInfo(const uint8_t* data,
                         int length,
                         const vexortc::StreamSycnInfoConfig* info);
  void ForwardToScreenStream(const int16_t* data,
                             int samples_per_channel,
                             int unused,
                             int channels,
                             int sample_rate);

  // Raw capture PCM for `sink` through a tap with its own input stream of
  // the engine's audio engine. A running tap only takes the new config.
  int StartPcmCapture(const PcmCaptureConfig& config,
                      VexoAudioInputStreamSink* sink);
  int StopPcmCapture();
  int UpdatePcmCapture(const PcmCaptureConfig& config);
  // Unchanged when no tap runs.
  void GetPcmCaptureStats(PcmCaptureStats* stats);

  State GetState();

  // Game voice's settings (internal notifications 8 and 9). The audio
  // engine of this system has no game-audio parameter: the manager keeps
  // them for its users, logs each change and says once that the audio
  // engine cannot take them.
  void EnableGameAudio(bool enable);
  void SetGameAudioStrategy(uint32_t strategy);
  bool game_audio_enabled() const { return game_audio_enabled_.load(); }
  uint32_t game_audio_strategy() const { return game_audio_strategy_.load(); }

  // Client-side transcoding's audio mixer (media calls 7 to 9), a capture
  // tap of its own: the first start makes it, keeping the sink and the
  // stream name, and applies the parameter (with a format of at least 1 Hz
  // and 1 channel and a sink, an input stream of the audio engine under the
  // stream name delivers the mix to the sink). While it exists a further
  // start or an update applies no new parameter. Stop closes the stream and
  // frees it. Each returns 0.
  int StartTranscodeAudioMixing(const AudioMixingParam& param,
                                MixedAudioStreamSink* sink);
  int UpdateTranscodeAudioMixing(const AudioMixingParam& param);
  int StopTranscodeAudioMixing();
  // Whether the holder exists and whether it has an engine stream.
  bool transcode_audio_mixing();
  // Unchanged when no mixer exists.
  void GetTranscodeAudioMixingStats(PcmCaptureStats* stats);

  // MediaBridgeAudio: the room's moments. The internal volume notification
  // is the playback volume adjustment (on: the stored playback volume goes
  // to the audio engine with internal notification 13; off: 100). Out of
  // every room the push watchdog stops; the join record's audio value is
  // the push timeout. The configuration is the channel profile's (reset:
  // no room).
  void EnableInternalVolumeNotify(bool enable) override;
  // On: a playback volume stored before goes to the audio engine (option
  // 32) with internal notification 13; off: option 32 := 100. Capture
  // volumes stay.
  void ApplyPlaybackVolume(bool enable);
  void OnJoinStarting() override;
  void SetInRoom(bool in_room) override;
  bool in_room() const { return in_room_.load(); }
  void SetJoinValue(int32_t value) override;
  int32_t join_value() const { return join_value_.load(); }
  void ApplyConfig(int32_t value, const std::string& config) override;
  void ApplyWhitelistConfig(const std::string& config) override;
  void ResetConfig() override;

  // IRecordTestHooks: the record device test pauses the properties report
  // while it runs.
  void OnRecordTestStart() override;
  void OnRecordTestStop() override;

 private:
  void PublishWarning(int warn);
  // Engines that share the process-wide audio engine all receive its device
  // events. The device warnings are published only by the engine whose
  // operation (joining or leaving a room, starting or stopping capture,
  // switching to or from an external device) last changed what the shared
  // devices must do, or by every engine while none is noted.
  void NoteDeviceCause();
  void ForgetDeviceCause();
  bool CausedDeviceEvents() const;
  void PublishDeviceWarning(int warn);
  void CreateDefaultEarMonitor();
  bool IsHardwareEarMonitorInOpenList();
  void ReportEarMonitorType(const std::string& status);
  bool ExternalCaptureAndRender();
  // The engine's audio engine (slot 13), looked up at each use so that the
  // manager never keeps it alive; empty when the engine has none.
  std::shared_ptr<VexoAudioEngineImp> AudioEngine() const;

  EngineContextRef engine_;
  std::mutex mutex_;
  State state_;
  // The aux streams of the effect player, the mixing manager and the device
  // test: the audio engine's own (slot 13), so that a stream played outside
  // a room starts the playout device; self-driven when the engine has no
  // audio engine. Made before and gone after all three.
  std::shared_ptr<MixingAuxStreamFactory> mixing_aux_streams_;
  std::shared_ptr<AudioEffectPlayer> effect_player_;
  std::unique_ptr<AudioMixingManager> audio_mixing_manager_;
  // The audio engine of context slot 13 (null without one), kept while the
  // device manager uses its device face.
  std::shared_ptr<VexoAudioEngineImp> audio_engine_;
  std::unique_ptr<AudioDeviceManagerImpl> audio_device_manager_;
  std::shared_ptr<AsrEngine> asr_engine_;
  std::shared_ptr<AsrHandlerHolder> asr_handler_holder_;
  // The capture, playback, mixed and screen-capture observer streams.
  std::unique_ptr<AudioObserverStream> capture_observer_stream_;
  std::unique_ptr<AudioObserverStream> playback_observer_stream_;
  std::unique_ptr<AudioObserverStream> mixed_observer_stream_;
  std::unique_ptr<AudioObserverStream> screen_capture_observer_stream_;
  IAudioFrameTap* audio_frame_observer_ = nullptr;
  // Touched on the worker queue only.
  std::unique_ptr<EarMonitor> ear_monitor_;
  RepeatingTimer audio_properties_timer_;
  std::atomic<bool> audio_voip_record_enabled_{true};
  std::atomic<bool> audio_voip_playout_enabled_{true};
  // Further reasons to keep playout running; nothing sets them yet.
  std::atomic<bool> audio_volume_listen_enabled_{false};
  std::atomic<bool> audio_extern_playout_enabled_{false};
  // "audio_manager_dump_queue", made and started at its first use.
  std::shared_ptr<TaskQueue> DumpQueue();
  std::mutex dump_queue_mutex_;
  std::shared_ptr<TaskQueue> dump_queue_;
  // The dump queue's automatic stop; tasks for the manager run only while
  // it lives.
  static void OnAudioSampleNotification(void* user_data,
                                        int32_t code,
                                        const char* text);
  void ScheduleDumpStop(const std::shared_ptr<TaskQueue>& queue);
  void HandleAudioDeviceStateChanged(const VexoAudioDeviceEventInfo& info);
  // Telemetry of a device event and, for stages other than 200, the device
  // start report.
  void ReportDeviceEventTelemetry(const VexoAudioDeviceEventInfo& info);
  void InitDeviceLists();
  // The system default device of the flow; false when none can be read.
  bool ReadDefaultDevice(int32_t flow, AudioDeviceRecord* record);
  void RecomputeCurrentFlags();
  IVexoAudioEngineDevice* DeviceControl() const;
  // True while this manager's audio engine is the shared one and another
  // engine holds it too.
  bool SharesDevicesWithAnotherEngine() const;
  void NotePush();
  int64_t NowMs();
  // Tasks for the manager (the automatic dump stop, capture states, the
  // push watchdog) run only while it lives.
  LifetimeGuard lifetime_guard_;
  std::atomic<int32_t> audio_route_{-1};
  std::atomic<bool> is_capture_external_audio_device_{false};
  std::atomic<bool> is_render_external_audio_device_{false};
  std::atomic<int64_t> last_push_time_ms_{0};
  // Orders the push watchdog's start and stop notices (and its timer).
  std::mutex push_notice_mutex_;
  std::atomic<bool> push_watchdog_enabled_{false};
  std::atomic<int32_t> push_timeout_ms_{5000};
  int32_t push_watchdog_interval_ms_ = 1000;
  RepeatingTimer push_watchdog_timer_;
  std::mutex echo_test_mutex_;
  VexoAudioAuxStreamImpl* echo_test_playback_stream_ = nullptr;
  VexoAudioInputStreamImpl* echo_test_recording_stream_ = nullptr;
  std::mutex clock_mutex_;
  std::function<int64_t()> clock_;
  std::atomic<bool> enable_audio_dump_{false};
  std::atomic<bool> global_audio_dump_switch_{false};
  std::atomic<int32_t> audio_dump_length_{600000};
  std::atomic<bool> audio_dump_start_{false};
  std::mutex dump_mutex_;  // the saved request and the stop task id
  std::string audio_dump_path_;
  int32_t dump_config_state_ = -1;
  AudioDumpConfig dump_switches_;
  int64_t dump_stop_task_id_ = -1;
  int32_t audio_properties_interval_ = -1;
  bool audio_properties_paused_ = false;
  std::recursive_mutex tracks_mutex_;
  std::map<int32_t, std::shared_ptr<audio_tracks::LocalAudioTrack>>
      local_audio_tracks_;
  std::map<std::string, std::shared_ptr<audio_tracks::RemoteAudioTrack>>
      remote_audio_tracks_;
  std::mutex pcm_capture_mutex_;
  std::unique_ptr<PcmCaptureTap> pcm_observer_capture_;

  std::shared_ptr<AudioPlatformHooks> platform_hooks_;
  std::shared_ptr<PlatformAudioHook> platform_audio_hook_;
  std::shared_ptr<PlatformDeviceHook> platform_device_hook_;
  std::shared_ptr<PlatformDeviceHookObserver> platform_device_hook_observer_;
  std::unique_ptr<NbrAudioConfigureManager> audio_configuration_;
  std::mutex screen_capturer_mutex_;
  std::unique_ptr<ScreenAudioCapturer> screen_audio_capturer_;
  std::atomic<bool> game_audio_enabled_{false};
  std::atomic<uint32_t> game_audio_strategy_{0};
  std::atomic<bool> in_room_{false};
  std::atomic<int32_t> join_value_{0};
  std::mutex transcode_mutex_;
  std::unique_ptr<PcmCaptureTap> transcode_mixer_;
  std::atomic<bool> started_{false};
  // Whether the application chose the screen audio's stream, and which.
  std::atomic<bool> screen_share_external_{false};
  std::atomic<int32_t> screen_share_index_{1};
  std::atomic<int32_t> vendor_id_{0};
  std::atomic<int32_t> route_reference_count_{0};
  std::atomic<int32_t> audio_scenario_{0};
  std::atomic<int32_t> playback_volume_{INT32_MAX};
  std::mutex playout_volume_observers_mutex_;
  std::map<std::string, AudioDeviceVolumeObserver*> playout_volume_observers_;
  std::mutex capture_volume_observers_mutex_;
  std::map<std::string, AudioDeviceVolumeObserver*> capture_volume_observers_;
  std::mutex device_list_mutex_;
  AudioDeviceListObserver* device_list_observer_ = nullptr;
  std::vector<AudioDeviceRecord> capture_devices_;
  std::vector<AudioDeviceRecord> playout_devices_;
  AudioDeviceRecord current_capture_device_;
  AudioDeviceRecord current_playout_device_;
};

// The audio manager's creation hooks, called by its constructor: the parts
// a platform may make in its own way. The effect player and the mixing
// manager share the manager's auxiliary stream factory.
std::shared_ptr<AudioEffectPlayer> CreateAudioEffectPlayer(
    const EngineContextRef& engine,
    const std::shared_ptr<MixingAuxStreamFactory>& streams);
std::unique_ptr<AudioMixingManager> CreateAudioMixingManager(
    const EngineContextRef& engine,
    MixingAuxStreamFactory* streams);
// Over the engine's audio engine (slot 13) when it has one.
std::unique_ptr<AudioDeviceManagerImpl> CreateAudioDeviceManager(
    const EngineContextRef& engine,
    RtcAudioManager* manager,
    const std::shared_ptr<MixingAuxStreamFactory>& streams);
// The fourth part, which this platform does not have: always null.
std::shared_ptr<void> CreateAudioExtraPart(const EngineContextRef& engine);

}  // namespace vexo

#endif  // ENGINE_AUDIO_RTC_AUDIO_MANAGER_H_
