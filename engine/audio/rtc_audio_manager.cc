#include "engine/audio/rtc_audio_manager.h"

#include <cstring>
#include <iterator>
#include <map>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

#include "audio/engine/vae_engine_impl.h"
#include "audio/vexo_audio_engine_component.h"
#include "base/engine/bus_param.h"
#include "base/engine/engine_log.h"
#include "base/engine/message_bus.h"
#include "base/engine/not_available.h"
#include "base/engine/persistent_cache.h"
#include "base/engine/vexo_rtc_engine_properties.h"
#include "base/rtc/time_utils.h"
#include "engine/audio/nbr_audio_configure_manager.h"
#include "engine/audio_mixing/audio_effect_player.h"
#include "engine/audio_mixing/audio_mixing_aux_streams.h"
#include "engine/audio_mixing/audio_mixing_manager.h"
#include "engine/bus/engine_message_values.h"
#include "engine/bus/vexo_rtc_bus_params.h"
#include "engine/engine_service_components.h"
#include "engine/frames/rtc_frame_data_observer.h"
#include "room/session_mux/pc_session_mux.h"
#include "stats/traces/callback_names.h"
#include "stats/traces/room_telemetry.h"

namespace vexo {
namespace rtc_audio_manager {

constexpr int32_t kInternalNotifyType = 0x10012;
constexpr int kInternalNotifyPlaybackVolume = 13;
constexpr int kWarnCaptureRefused = -5008;
constexpr int kWarnBadFrameFormat = -5012;
constexpr int kWarnScreenSourceTypeWhileCapturing = -5009;
constexpr int kWarnScreenStreamIndexWhileCapturing = -5010;
constexpr int kNoStreamOfIndex = -7;

bool FrameFormatSupported(const vexortc::AudioFormat& format) {
  switch (static_cast<int>(format.sample_rate)) {
    case 8000:
    case 16000:
    case 32000:
    case 44100:
    case 48000:
      break;
    default:
      return false;
  }
  int channels = static_cast<int>(format.channel);
  return channels == 1 || channels == 2;
}

// The audio engine may be shared by every RTC engine of the process, so
// several managers can hold one flow of its device on the external device.
// Each holder is recorded per device and flow; a flow goes back to the real
// device only when no other manager holds it.
struct SharedExternalDeviceHolds {
  std::mutex mutex;
  std::map<std::pair<const void*, int32_t>, std::set<const void*>> holders;
};

SharedExternalDeviceHolds& ExternalDeviceHolds() {
  static SharedExternalDeviceHolds* holds = new SharedExternalDeviceHolds();
  return *holds;
}

// The manager whose operation last changed what the shared devices must do
// (only compared, never followed); null while none is noted.
std::atomic<const void*> g_last_device_cause{nullptr};

// Switches `flow` of `device` to the external device (`enable`) or back for
// `owner`. Switching back while another owner holds the flow only gives
// this owner's hold back and answers 0. `leaving` drops the hold even when
// the device refuses the switch.
int32_t SwitchSharedExternalDevice(IVexoAudioEngineDevice* device,
                                   int32_t flow,
                                   const void* owner,
                                   bool enable,
                                   bool leaving) {
  SharedExternalDeviceHolds& holds = ExternalDeviceHolds();
  std::lock_guard<std::mutex> lock(holds.mutex);
  const auto key = std::make_pair(static_cast<const void*>(device), flow);
  std::set<const void*>& owners = holds.holders[key];
  int32_t result = 0;
  if (enable) {
    result = device->set_external_audio_device(flow, true);
    if (result == 0)
      owners.insert(owner);
  } else {
    const bool others = owners.size() > owners.count(owner);
    if (!others)
      result = device->set_external_audio_device(flow, false);
    if (result == 0 || leaving)
      owners.erase(owner);
  }
  if (owners.empty())
    holds.holders.erase(key);
  return result;
}

// Drops every hold of `owner` without switching any device.
void ForgetSharedExternalDeviceHolds(const void* owner) {
  SharedExternalDeviceHolds& holds = ExternalDeviceHolds();
  std::lock_guard<std::mutex> lock(holds.mutex);
  for (auto it = holds.holders.begin(); it != holds.holders.end();) {
    it->second.erase(owner);
    it = it->second.empty() ? holds.holders.erase(it) : std::next(it);
  }
}

}  // namespace rtc_audio_manager

std::shared_ptr<AudioEffectPlayer> CreateAudioEffectPlayer(
    const EngineContextRef& engine,
    const std::shared_ptr<MixingAuxStreamFactory>& streams) {
  return std::make_shared<AudioEffectPlayer>(engine, streams);
}

std::unique_ptr<AudioMixingManager> CreateAudioMixingManager(
    const EngineContextRef& engine,
    MixingAuxStreamFactory* streams) {
  return std::make_unique<AudioMixingManager>(engine, streams);
}

std::unique_ptr<AudioDeviceManagerImpl> CreateAudioDeviceManager(
    const EngineContextRef& engine,
    RtcAudioManager* manager,
    const std::shared_ptr<MixingAuxStreamFactory>& streams) {
  // The audio engine is held only while the device manager is made.
  std::shared_ptr<VexoAudioEngineImp> audio_engine =
      engine.GetComponentAs<VexoAudioEngineImp>(13);
  return std::make_unique<AudioDeviceManagerImpl>(
      engine, manager,
      audio_engine ? audio_engine->device_interface() : nullptr,
      MakeAudioDeviceTestEngine(engine, streams));
}

std::shared_ptr<void> CreateAudioExtraPart(const EngineContextRef& engine) {
  (void)engine;
  return nullptr;
}

void AsrHandlerHolder::Set(vexortc::IRTCASREngineEventHandler* handler) {
  std::lock_guard<std::mutex> lock(mutex_);
  handler_ = handler;
}

vexortc::IRTCASREngineEventHandler* AsrHandlerHolder::Get() {
  std::lock_guard<std::mutex> lock(mutex_);
  return handler_;
}

RtcAudioManager::RtcAudioManager(const EngineContextRef& engine)
    : RtcAudioManager(engine, std::make_shared<AudioPlatformHooks>()) {}

RtcAudioManager::RtcAudioManager(
    const EngineContextRef& engine,
    std::shared_ptr<AudioPlatformHooks> platform_hooks)
    : engine_(engine),
      mixing_aux_streams_(std::make_shared<MixingAuxStreamFactory>(
          engine.GetComponentAs<VexoAudioEngineImp>(13))),
      effect_player_(CreateAudioEffectPlayer(engine, mixing_aux_streams_)),
      audio_mixing_manager_(
          CreateAudioMixingManager(engine, mixing_aux_streams_.get())),
      audio_engine_(engine.GetComponentAs<VexoAudioEngineImp>(13)),
      audio_device_manager_(
          CreateAudioDeviceManager(engine, this, mixing_aux_streams_)),
      capture_observer_stream_(
          std::make_unique<AudioObserverStream>(engine,
                                                "capture_observer_stream",
                                                kAudioObserverCapture,
                                                0)),
      playback_observer_stream_(
          std::make_unique<AudioObserverStream>(engine,
                                                "playback_observer_stream",
                                                kAudioObserverPlayback,
                                                0)),
      mixed_observer_stream_(
          std::make_unique<AudioObserverStream>(engine,
                                                "mixed_observer_stream",
                                                kAudioObserverMixed,
                                                0)),
      screen_capture_observer_stream_(std::make_unique<AudioObserverStream>(
          engine,
          "screen_capture_observer_stream",
          kAudioObserverScreenCapture,
          0)),
      platform_hooks_(std::move(platform_hooks)) {
  // The fourth creation hook gives nothing on this platform, so nothing is
  // built over it.
  CreateAudioExtraPart(engine);
  // The configure manager hands its composed texts to the audio engine.
  std::weak_ptr<VexoAudioEngineImp> audio = audio_engine_;
  audio_configuration_ = std::make_unique<NbrAudioConfigureManager>(
      engine, [audio](const std::string& json) {
        if (std::shared_ptr<VexoAudioEngineImp> engine = audio.lock())
          engine->set_server_configure(json.c_str());
      });
  // This platform's device hook factory yields none: the device hook and
  // its observer stay empty.
}

void RtcAudioManager::Startup() {
  if (!platform_hooks_ || started_.exchange(true))
    return;
  VEXO_ENGINE_LOG(kEngineLogInfo, "Media") << "RtcAudioManager::Startup";
  CreateLocalAudioTrack(vexortc::kStreamIndexMain);
  CreateLocalAudioTrack(vexortc::kStreamIndexScreen);
  if (audio_engine_)
    audio_engine_->add_event_handler(this);
  vendor_id_ = GetCachedVendorID();
  OnVendorIDUpdated(vendor_id_.load(), true);
  // Observer streams dropped by an earlier shutdown are made again.
  auto make_stream = [this](std::unique_ptr<AudioObserverStream>* field,
                            const char* name, int type) {
    if (*field)
      return;
    *field = std::make_unique<AudioObserverStream>(engine_, name, type, 0);
    (*field)->SetFrameObserver(audio_frame_observer_);
  };
  make_stream(&capture_observer_stream_, "capture_observer_stream",
              kAudioObserverCapture);
  make_stream(&playback_observer_stream_, "playback_observer_stream",
              kAudioObserverPlayback);
  make_stream(&mixed_observer_stream_, "mixed_observer_stream",
              kAudioObserverMixed);
  make_stream(&screen_capture_observer_stream_,
              "screen_capture_observer_stream", kAudioObserverScreenCapture);
  InitDeviceLists();
  platform_audio_hook_ =
      platform_hooks_->MakeAudioHook(engine_, audio_engine_.get());
  if (platform_audio_hook_) {
    platform_audio_hook_->Start();
    platform_audio_hook_->OnAudioRouteChanged(GetAudioRoute());
  }
  audio_configuration_->init();
}

void RtcAudioManager::Shutdown() {
  VEXO_ENGINE_LOG(kEngineLogInfo, "Media") << "RtcAudioManager::Shutdown";
  if (audio_engine_)
    audio_engine_->remove_event_handler(this);
  StopEchoTest();
  capture_observer_stream_.reset();
  playback_observer_stream_.reset();
  mixed_observer_stream_.reset();
  {
    std::lock_guard<std::recursive_mutex> lock(tracks_mutex_);
    local_audio_tracks_.clear();
    remote_audio_tracks_.clear();
  }
  screen_capture_observer_stream_.reset();
  IVexoAudioEngineDevice* device = DeviceControl();
  // The shared audio engine's devices, volumes and external device switches
  // are those of every engine that holds it: while another engine still
  // does, they stay as they are, so that its audio keeps flowing.
  const bool devices_in_use_elsewhere = SharesDevicesWithAnotherEngine();
  if (device && !devices_in_use_elsewhere) {
    device->stop_device(static_cast<int32_t>(AudioDeviceFlow::Capture));
    device->stop_device(static_cast<int32_t>(AudioDeviceFlow::Render));
  }
  if (audio_engine_ && !devices_in_use_elsewhere) {
    audio_engine_->set_value(kEngineOptPlaybackVolume, VaeValue(int32_t{100}));
    audio_engine_->set_value(kEngineOptRecordVolume, VaeValue(int32_t{100}));
    audio_engine_->set_value(kEngineOptScreenVolume, VaeValue(int32_t{100}));
  }
  StopScreenAudioCapture();
  StopTranscodeAudioMixing();
  if (audio_engine_)
    audio_engine_->enable_screen_capture(false, false);
  if (device) {
    // Another RTC engine sharing the audio engine may still use the
    // external devices: the switch back waits for their last holder.
    rtc_audio_manager::SwitchSharedExternalDevice(
        device, static_cast<int32_t>(AudioDeviceFlow::Capture), this, false,
        true);
    rtc_audio_manager::SwitchSharedExternalDevice(
        device, static_cast<int32_t>(AudioDeviceFlow::Render), this, false,
        true);
    if (route_reference_count_.load() > 0) {
      device->remove_enable_audio_route_reference();
      --route_reference_count_;
    }
  }
  is_capture_external_audio_device_ = false;
  is_render_external_audio_device_ = false;
  screen_share_external_ = false;
  {
    std::lock_guard<std::mutex> lock(playout_volume_observers_mutex_);
    playout_volume_observers_.clear();
  }
  {
    std::lock_guard<std::mutex> lock(capture_volume_observers_mutex_);
    capture_volume_observers_.clear();
  }
  if (platform_device_hook_)
    platform_device_hook_->Stop();
  if (platform_audio_hook_) {
    platform_audio_hook_->Stop();
    platform_audio_hook_.reset();
  }
  push_watchdog_timer_.Stop();
}

IVexoAudioEngineDevice* RtcAudioManager::DeviceControl() const {
  return audio_engine_ ? audio_engine_->device_interface() : nullptr;
}

bool RtcAudioManager::SharesDevicesWithAnotherEngine() const {
  // Only the process-wide engine has real devices; private ones have none.
  std::shared_ptr<VexoAudioEngineImp> audio = AudioEngine();
  return audio && audio->has_real_device() && SharedAudioEngineUsers() > 1;
}

std::weak_ptr<PlatformDeviceHook> RtcAudioManager::GetPlatformDeviceHook() {
  return platform_device_hook_;
}

std::weak_ptr<PlatformDeviceHookObserver>
RtcAudioManager::GetPlatformDeviceHookObserver() {
  return platform_device_hook_observer_;
}

RtcAudioManager::~RtcAudioManager() {
  // No engine event is delivered once this returns (deliveries hold the
  // engine's handler lock).
  if (audio_engine_)
    audio_engine_->remove_event_handler(this);
  rtc_audio_manager::ForgetSharedExternalDeviceHolds(this);
  ForgetDeviceCause();
  push_watchdog_timer_.Stop();
  audio_properties_timer_.Stop();
  // A pending automatic stop no longer runs; a running dump is stopped by
  // the stop task, which the queue's stop waits for.
  lifetime_guard_.Close();
  {
    std::lock_guard<std::mutex> lock(device_list_mutex_);
    device_list_observer_ = nullptr;
    capture_devices_.clear();
    playout_devices_.clear();
  }
  StopEchoTest();
  if (audio_dump_start_.load())
    StopAudioDump();
  {
    std::lock_guard<std::mutex> lock(dump_queue_mutex_);
    if (dump_queue_)
      dump_queue_->Stop();
  }
  StopPcmCapture();
  StopTranscodeAudioMixing();
  {
    std::unique_ptr<ScreenAudioCapturer> capturer;
    {
      std::lock_guard<std::mutex> lock(screen_capturer_mutex_);
      capturer = std::move(screen_audio_capturer_);
    }
    if (capturer)
      capturer->Stop();
  }
  // The tracks use the audio engine and the mixing manager.
  {
    std::lock_guard<std::recursive_mutex> lock(tracks_mutex_);
    local_audio_tracks_.clear();
    remote_audio_tracks_.clear();
  }
  // Their input streams go back to the audio engine first.
  capture_observer_stream_.reset();
  playback_observer_stream_.reset();
  mixed_observer_stream_.reset();
  screen_capture_observer_stream_.reset();
  // The device tests and mixings stop before the streams' maker goes.
  audio_device_manager_.reset();
  audio_mixing_manager_.reset();
}

namespace rtc_audio_manager {

constexpr int32_t kSlotAudioEngine = 13;

// The tap's input streams come from the engine's audio engine (slot 13),
// looked up at each use so the tap never keeps the engine alive.
PcmCaptureStreams PcmCaptureStreamsOf(const EngineContextRef& engine) {
  PcmCaptureStreams streams;
  streams.create = [engine](const char* name) -> VexoAudioInputStream* {
    std::shared_ptr<VexoAudioEngineImp> audio =
        engine.GetComponentAs<VexoAudioEngineImp>(kSlotAudioEngine);
    return audio ? audio->create_input_stream(name) : nullptr;
  };
  streams.destroy = [engine](VexoAudioInputStream* stream) {
    std::shared_ptr<VexoAudioEngineImp> audio =
        engine.GetComponentAs<VexoAudioEngineImp>(kSlotAudioEngine);
    if (audio)
      audio->destroy_input_stream(
          static_cast<VexoAudioInputStreamImpl*>(stream));
  };
  return streams;
}

}  // namespace rtc_audio_manager

int RtcAudioManager::StartPcmCapture(const PcmCaptureConfig& config,
                                     VexoAudioInputStreamSink* sink) {
  std::lock_guard<std::mutex> lock(pcm_capture_mutex_);
  if (pcm_observer_capture_) {
    pcm_observer_capture_->UpdateConfig(config);
    return 0;
  }
  pcm_observer_capture_ = std::make_unique<PcmCaptureTap>(
      rtc_audio_manager::PcmCaptureStreamsOf(engine_),
      [] { return rtc::TimeMicros(); });
  pcm_observer_capture_->Configure(sink, config.stream_name);
  pcm_observer_capture_->Start(config);
  return 0;
}

int RtcAudioManager::StopPcmCapture() {
  std::lock_guard<std::mutex> lock(pcm_capture_mutex_);
  if (pcm_observer_capture_) {
    pcm_observer_capture_->Stop();
    pcm_observer_capture_->Clear();
    pcm_observer_capture_.reset();
  }
  return 0;
}

int RtcAudioManager::UpdatePcmCapture(const PcmCaptureConfig& config) {
  std::lock_guard<std::mutex> lock(pcm_capture_mutex_);
  if (pcm_observer_capture_)
    pcm_observer_capture_->UpdateConfig(config);
  return 0;
}

void RtcAudioManager::GetPcmCaptureStats(PcmCaptureStats* stats) {
  std::lock_guard<std::mutex> lock(pcm_capture_mutex_);
  if (pcm_observer_capture_)
    pcm_observer_capture_->FillStats(stats);
}

int RtcAudioManager::StartTranscodeAudioMixing(const AudioMixingParam& param,
                                               MixedAudioStreamSink* sink) {
  std::lock_guard<std::mutex> lock(transcode_mutex_);
  if (transcode_mixer_)
    return 0;
  transcode_mixer_ = std::make_unique<PcmCaptureTap>(
      rtc_audio_manager::PcmCaptureStreamsOf(engine_),
      [] { return rtc::TimeMicros(); });
  transcode_mixer_->Configure(sink, param.stream_name);
  transcode_mixer_->Start(param);
  return 0;
}

int RtcAudioManager::UpdateTranscodeAudioMixing(const AudioMixingParam& param) {
  std::lock_guard<std::mutex> lock(transcode_mutex_);
  if (transcode_mixer_)
    transcode_mixer_->UpdateConfig(param);
  return 0;
}

int RtcAudioManager::StopTranscodeAudioMixing() {
  std::unique_ptr<PcmCaptureTap> mixer;
  {
    std::lock_guard<std::mutex> lock(transcode_mutex_);
    mixer = std::move(transcode_mixer_);
  }
  if (mixer) {
    mixer->Stop();
    mixer->Clear();
  }
  return 0;
}

bool RtcAudioManager::transcode_audio_mixing() {
  std::lock_guard<std::mutex> lock(transcode_mutex_);
  return transcode_mixer_ != nullptr;
}

void RtcAudioManager::GetTranscodeAudioMixingStats(PcmCaptureStats* stats) {
  std::lock_guard<std::mutex> lock(transcode_mutex_);
  if (transcode_mixer_)
    transcode_mixer_->FillStats(stats);
}

void RtcAudioManager::NoteDeviceCause() {
  rtc_audio_manager::g_last_device_cause.store(this);
}

void RtcAudioManager::ForgetDeviceCause() {
  const void* self = this;
  rtc_audio_manager::g_last_device_cause.compare_exchange_strong(self, nullptr);
}

bool RtcAudioManager::CausedDeviceEvents() const {
  const void* cause = rtc_audio_manager::g_last_device_cause.load();
  return cause == nullptr || cause == this;
}

void RtcAudioManager::PublishDeviceWarning(int warn) {
  if (CausedDeviceEvents())
    PublishWarning(warn);
}

void RtcAudioManager::PublishWarning(int warn) {
  BusMessage message(kBusEngineCallback, VEXO_FROM_HERE);
  message.AddParam("callback_name", MakeCallbackNameParam(kOnWarning));
  message.AddParam("warn", MakeIntParam(warn));
  message.Post(engine_);
}

bool RtcAudioManager::ExternalCaptureAndRender() {
  return !state_.source_internal && state_.render_type == 0;
}

void RtcAudioManager::SetRecordingVolume(int volume) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    state_.capture_gain[vexortc::kStreamIndexMain] = volume;
  }
  if (auto track = GetLocalAudioTrack(vexortc::kStreamIndexMain))
    track->SetCaptureVolume(volume);
}

void RtcAudioManager::SetPlaybackVolume(int volume) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    state_.playback_volume = volume;
    state_.options[kAudioOptionPlaybackVolume] = volume;
  }
  playback_volume_ = volume;
  if (audio_engine_)
    audio_engine_->set_value(kEngineOptPlaybackVolume,
                             VaeValue(int32_t{volume}));
  BusMessage notice(rtc_audio_manager::kInternalNotifyType, VEXO_FROM_HERE);
  notice.AddParam(
      "internal_notify",
      MakeIntParam(rtc_audio_manager::kInternalNotifyPlaybackVolume));
  notice.AddParam("volume", MakeIntParam(volume));
  notice.Post(engine_);
}

void RtcAudioManager::SetCaptureVolume(int volume, int stream_index) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    state_.capture_gain[stream_index] = volume;
  }
  if (auto track = GetLocalAudioTrack(stream_index))
    track->SetCaptureVolume(volume);
}

void RtcAudioManager::StartAudioCapture() {
  bool refused;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    refused = !state_.source_internal;
    if (!refused)
      state_.capturing = true;
  }
  if (refused) {
    PublishWarning(rtc_audio_manager::kWarnCaptureRefused);
    SendMediaDeviceWarning("", 1, 1);
    return;
  }
  NoteDeviceCause();
  if (auto track = GetLocalAudioTrack(vexortc::kStreamIndexMain))
    track->StartCapture();
  if (platform_audio_hook_)
    platform_audio_hook_->OnCaptureStarting();
}

void RtcAudioManager::StopAudioCapture() {
  bool refused;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    refused = !state_.source_internal;
    if (!refused)
      state_.capturing = false;
  }
  if (refused) {
    PublishWarning(rtc_audio_manager::kWarnCaptureRefused);
    SendMediaDeviceWarning("", 1, 1);
    return;
  }
  NoteDeviceCause();
  if (auto track = GetLocalAudioTrack(vexortc::kStreamIndexMain))
    track->StopCapture();
}

int32_t AudioScenarioStrategy(int scenario) {
  // Six flags, flag i in bit i.
  switch (scenario) {
    case 0:
      return 0x01;
    case 1:
      return 0x01 | 0x10 | 0x20;
    case 2:
      return 0x3f;
    case 4:
      return 0x10 | 0x20;
    default:
      return 0;
  }
}

void RtcAudioManager::SetAudioScenario(int scenario) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    state_.scenario = scenario;
  }
  audio_scenario_ = scenario;
  if (audio_engine_)
    audio_engine_->set_audio_mode_strategy(AudioScenarioStrategy(scenario));
}

void RtcAudioManager::SetAudioProfile(int profile) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    state_.profile = profile;
  }
  audio_configuration_->setAudioProfile(profile);
}

void RtcAudioManager::SetVoiceChangerType(int type) {
  const int32_t value = (type >= 1 && type <= 5) ? type : 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    state_.options[kAudioOptionVoiceChanger] = value;
  }
  if (audio_engine_)
    audio_engine_->set_value(kEngineOptVoiceChangerType, VaeValue(value));
}

void RtcAudioManager::SetVoiceReverbType(int type) {
  const int32_t value = 100 + ((type >= 1 && type <= 5) ? type : 0);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    state_.options[kAudioOptionVoiceReverb] = value;
  }
  if (audio_engine_)
    audio_engine_->set_value(kEngineOptVoiceReverbType, VaeValue(value));
}

void RtcAudioManager::SetLocalVoicePitch(int pitch) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    state_.capture_pitch[vexortc::kStreamIndexMain] = pitch;
  }
  if (auto track = GetLocalAudioTrack(vexortc::kStreamIndexMain))
    track->SetVoicePitch(pitch);
}

void RtcAudioManager::SetAudioOption(int option, int value) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (option == kAudioOptionMutePlayback) {
    // Unmuting gives full volume, not the last playback volume.
    state_.options[kAudioOptionPlaybackVolume] = value != 0 ? 0 : 100;
    return;
  }
  state_.options[option] = value;
}

void RtcAudioManager::EnableVocalInstrumentBalance(bool enable) {
  SetAudioOption(kAudioOptionVocalInstrumentBalance, enable ? 1 : 0);
  if (audio_engine_)
    audio_engine_->set_value(kEngineOptEnableLoudnorm, VaeValue(enable));
}

void RtcAudioManager::EnablePlaybackDucking(bool enable) {
  SetAudioOption(kAudioOptionPlaybackDucking, enable ? 1 : 0);
  if (audio_engine_)
    audio_engine_->set_value(kEngineOptEnablePlaybackDucking, VaeValue(enable));
}

void RtcAudioManager::MuteLocalAudio(bool mute, bool is_screen) {
  if (is_screen) {
    if (auto screen = GetLocalAudioTrack(vexortc::kStreamIndexScreen))
      screen->SetEnabled(!mute);
    return;
  }
  if (std::shared_ptr<MediaControlConfiger> configer =
          GetMediaControlConfigerComponent(engine_))
    configer->SetFlag0(mute);
  if (auto main = GetLocalAudioTrack(vexortc::kStreamIndexMain))
    main->SetEnabled(!mute);
}

void RtcAudioManager::EnableSpatialAudio(bool enable) {
  if (audio_engine_)
    audio_engine_->set_value(kEngineOptEnableSpatializer, VaeValue(enable));
}

void RtcAudioManager::EnableVolumeAdjust(bool enable) {
  ApplyPlaybackVolume(enable);
  if (auto track = GetLocalAudioTrack(vexortc::kStreamIndexMain))
    track->ApplyCaptureVolume(enable);
}

void RtcAudioManager::ApplyPlaybackVolume(bool enable) {
  const int32_t volume = playback_volume_.load();
  if (enable && volume != INT32_MAX) {
    if (audio_engine_)
      audio_engine_->set_value(kEngineOptPlaybackVolume, VaeValue(volume));
    BusMessage notice(rtc_audio_manager::kInternalNotifyType, VEXO_FROM_HERE);
    notice.AddParam(
        "internal_notify",
        MakeIntParam(rtc_audio_manager::kInternalNotifyPlaybackVolume));
    notice.AddParam("volume", MakeIntParam(volume));
    notice.Post(engine_);
  } else if (!enable && audio_engine_) {
    audio_engine_->set_value(kEngineOptPlaybackVolume, VaeValue(int32_t{100}));
  }
}

void RtcAudioManager::SetLocalAudioFrameObserver(
    vexortc::IAudioProcessor* observer,
    vexortc::AudioFormat format) {
  if (auto track = GetLocalAudioTrack(vexortc::kStreamIndexMain))
    track->SetAudioFrameObserver(observer, format);
}

void RtcAudioManager::SetLocalAudioProcessor(
    vexortc::IAudioFrameProcessor* processor) {
  if (auto track = GetLocalAudioTrack(vexortc::kStreamIndexMain))
    track->SetAudioProcessor(processor);
}

void RtcAudioManager::EnableLocalAudioProcessor(int32_t kind,
                                                vexortc::AudioFormat format) {
  if (auto track = GetLocalAudioTrack(vexortc::kStreamIndexMain))
    track->EnableAudioProcessor(kind, format);
}

void RtcAudioManager::DisableLocalAudioProcessor(int32_t kind) {
  if (auto track = GetLocalAudioTrack(vexortc::kStreamIndexMain))
    track->DisableAudioProcessor(kind);
}

void RtcAudioManager::SetEarMonitorMode(int mode) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (ExternalCaptureAndRender())
      return;
    state_.ear_monitor_mode = mode;
  }
  if (mode == 1 && !ear_monitor_)
    CreateDefaultEarMonitor();
  if (ear_monitor_)
    ear_monitor_->Enable(mode);
}

void RtcAudioManager::SetEarMonitorVolume(int volume) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (static_cast<unsigned>(volume) > 100u || ExternalCaptureAndRender())
      return;
    state_.ear_monitor_volume = volume;
  }
  if (ear_monitor_)
    ear_monitor_->SetVolume(volume);
}

void RtcAudioManager::ReportEarMonitorType(const std::string& status) {
  std::shared_ptr<EngineProperties> properties = GetEngineProperties(engine_);
  ReportRtcInvokeStatus(engine_,
                        properties ? properties->GetRoomKey() : std::string(),
                        status, 0, "EarMonitorType", "", 0);
}

void RtcAudioManager::CreateDefaultEarMonitor() {
  if (!audio_engine_)
    return;
  ReportEarMonitorType("{support_hw: false, open_list: false}");
  ear_monitor_ = std::make_unique<SoftwareEarMonitor>(audio_engine_.get());
}

bool RtcAudioManager::IsHardwareEarMonitorInOpenList() {
  std::shared_ptr<EngineProperties> properties = GetEngineProperties(engine_);
  if (!properties)
    return false;
  return persistentcache_get_value(
             HardwareEarMonitorOpenListKey(properties->GetAppId())) == "1";
}

void RtcAudioManager::OnHardwareEarMonitorSupport(bool supported) {
  ReportEarMonitorType(
      std::string("{support_hw: ") +
      (supported ? "true, open_list: " : "false, open_list: ") +
      (IsHardwareEarMonitorInOpenList() ? "true}" : "false}"));
  IVexoAudioEngine* engine = audio_engine_.get();
  if (supported && IsHardwareEarMonitorInOpenList())
    ear_monitor_ = std::make_unique<HardwareEarMonitor>(engine);
  else
    ear_monitor_ = std::make_unique<SoftwareEarMonitor>(engine);
  int mode = 0;
  int volume = -1;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    mode = state_.ear_monitor_mode;
    volume = state_.ear_monitor_volume;
  }
  if (mode == 1) {
    ear_monitor_->Enable(1);
    if (volume > 0)
      ear_monitor_->SetVolume(volume);
  }
}

std::shared_ptr<audio_tracks::LocalAudioTrack>
RtcAudioManager::CreateLocalAudioTrack(int32_t stream_index) {
  auto track = std::make_shared<audio_tracks::LocalAudioTrack>(
      engine_, stream_index, audio_engine_.get(), nullptr,
      stream_index == 0 ? audio_mixing_manager_.get() : nullptr);
  track->SetStatisticsSource(audio_frame_observer_);
  // Both sources read their audio properties from the audio engine's
  // capture figures; the engine is held weakly, so a report after it has
  // gone finds no figures.
  AudioSourceStatsReader reader = MakeAudioPropertiesReader(audio_engine_);
  if (AudioSource* source = track->internal_source())
    source->SetStatsReader(reader);
  if (AudioSource* source = track->external_source())
    source->SetStatsReader(reader);
  std::lock_guard<std::recursive_mutex> lock(tracks_mutex_);
  local_audio_tracks_[stream_index] = track;
  return track;
}

std::shared_ptr<audio_tracks::LocalAudioTrack>
RtcAudioManager::GetLocalAudioTrack(int32_t stream_index) {
  std::lock_guard<std::recursive_mutex> lock(tracks_mutex_);
  auto found = local_audio_tracks_.find(stream_index);
  return found == local_audio_tracks_.end() ? nullptr : found->second;
}

std::shared_ptr<audio_tracks::RemoteAudioTrack>
RtcAudioManager::CreateRemoteAudioTrack(const std::string& stream_id) {
  auto track =
      std::make_shared<audio_tracks::RemoteAudioTrack>(engine_, stream_id);
  track->SetStatisticsSource(audio_frame_observer_);
  std::lock_guard<std::recursive_mutex> lock(tracks_mutex_);
  remote_audio_tracks_[stream_id] = track;
  return track;
}

std::shared_ptr<audio_tracks::RemoteAudioTrack>
RtcAudioManager::GetRemoteAudioTrack(const std::string& stream_id) {
  std::lock_guard<std::recursive_mutex> lock(tracks_mutex_);
  auto found = remote_audio_tracks_.find(stream_id);
  return found == remote_audio_tracks_.end() ? nullptr : found->second;
}

void RtcAudioManager::RemoveRemoteAudioTrack(const std::string& stream_id) {
  std::lock_guard<std::recursive_mutex> lock(tracks_mutex_);
  remote_audio_tracks_.erase(stream_id);
}

int RtcAudioManager::PassAudioManagerRequest(int request,
                                             int arg1,
                                             int arg2,
                                             void* arg3,
                                             void* arg4) {
  (void)arg3;
  (void)arg4;
  if (request == kAudioManagerRequestEngineOption)
    return SetEngineOption(arg1, arg2);
  VEXO_ENGINE_LOG(kEngineLogWarning, "Media")
      << "PassAudioManagerRequest, unknown request: " << request;
  return -1;
}

int32_t RtcAudioManager::SetEngineOption(int32_t kind, int32_t value) {
  IVexoAudioEngine* engine = audio_engine_.get();
  if (!engine || kind < 1 || kind > 12)
    return -1;
  switch (kind) {
    case 1:
      engine->set_value(kEngineOptUIAecOption, VaeValue(value));
      break;
    case 2:
      engine->set_value(kEngineOptEnableRnnNoise, VaeValue(value != 0));
      break;
    case 3:
      engine->set_value(kEngineOptUINsOption, VaeValue(value));
      break;
    case 5:
      engine->set_value(kEngineOptEnableMicAagc, VaeValue(value != 0));
      break;
    case 9:
      engine->set_value(kEngineOptPlaybackVolume,
                        VaeValue(int32_t{value != 0 ? 0 : 100}));
      break;
    case 10:
      // The device manager keeps it as its driver install state.
      if (value >= 0)
        engine->set_device_value(2, 1002, VaeValue(value != 0));
      break;
    case 11:
      OnVendorIDUpdated(value, false);
      break;
    case 12:
      engine->set_value(kEngineOptPreprocessSubthread, VaeValue(value != 0));
      break;
    default:
      break;
  }
  return 0;
}

void RtcAudioManager::OnEarMonitorRelease(int32_t value) {
  if (value == 1)
    ear_monitor_.reset();
}

void RtcAudioManager::EnableAudioPropertiesReport(
    const vexortc::AudioPropertiesConfig* config) {
  if (!config)
    return;
  IVexoAudioEngine* audio = audio_engine_.get();
  if (config->interval < 1) {
    audio_properties_interval_ = -1;
    audio_properties_timer_.Stop();
    if (audio) {
      audio->set_value(kEngineOptEnableVadIndication, VaeValue(false));
      audio->set_value(kEngineOptEnableSpectrumIndication, VaeValue(false));
    }
  } else {
    const int32_t period = config->interval > 100 ? config->interval : 100;
    if (audio) {
      audio->set_value(kEngineOptSpectrumSmoothingFactor,
                       VaeValue(static_cast<float>(10.0 / period)));
      audio->set_value(kEngineOptEnableVadIndication,
                       VaeValue(config->enable_vad));
      audio->set_value(kEngineOptEnableSpectrumIndication,
                       VaeValue(config->enable_spectrum));
    }
    audio_properties_interval_ = period;
    if (!audio_properties_paused_) {
      if (audio_properties_timer_.IsRunning()) {
        audio_properties_timer_.SetInterval(period);
      } else {
        audio_properties_timer_.SetTaskQueue(engine_.GetWorkerQueue().lock());
        audio_properties_timer_.Start([this] { RunAudioPropertiesReport(); },
                                      period, false);
      }
    }
  }
  int interval = config->interval;
  if (interval < 0)
    interval = 0;
  else if (interval > 0 && interval < 100)
    interval = 100;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    state_.report_interval = interval;
  }
  if (std::shared_ptr<PCSessionMux> mux = GetPCSessionMux(engine_))
    mux->SetAudioPropertiesInterval(interval);
}

void RtcAudioManager::PauseAudioPropertiesReport() {
  audio_properties_paused_ = true;
  if (audio_properties_interval_ > 0 && audio_properties_timer_.IsRunning())
    audio_properties_timer_.Stop();
}

void RtcAudioManager::ResumeAudioPropertiesReport() {
  audio_properties_paused_ = false;
  if (audio_properties_interval_ <= 0)
    return;
  audio_properties_timer_.Stop();
  audio_properties_timer_.SetTaskQueue(engine_.GetWorkerQueue().lock());
  audio_properties_timer_.Start([this] { RunAudioPropertiesReport(); },
                                audio_properties_interval_, false);
}

std::shared_ptr<TaskQueue> RtcAudioManager::DumpQueue() {
  std::lock_guard<std::mutex> lock(dump_queue_mutex_);
  if (!dump_queue_) {
    dump_queue_ = std::make_shared<TaskQueue>(-1, "audio_manager_dump_queue");
    dump_queue_->Start();
  }
  return dump_queue_;
}

bool RtcAudioManager::CanAudioPlayoutWork() {
  const bool playout = audio_voip_playout_enabled_.load();
  const bool listen = audio_volume_listen_enabled_.load();
  const bool external = audio_extern_playout_enabled_.load();
  VEXO_ENGINE_LOG(2, "Media")
      << "audio_voip_playout_enabled_ : " << (playout ? 1 : 0)
      << " audio_volume_listen_enabled_ : " << (listen ? 1 : 0)
      << " audio_extern_playout_enabled_ : " << (external ? 1 : 0);
  return playout || listen || external;
}

int32_t RtcAudioManager::EnableVoipRecord() {
  audio_voip_record_enabled_ = true;
  return 0;
}

int32_t RtcAudioManager::DisableVoipRecord() {
  audio_voip_record_enabled_ = false;
  return 0;
}

int32_t RtcAudioManager::EnableVoipPlayout() {
  audio_voip_playout_enabled_ = true;
  if (CanAudioPlayoutWork()) {
    std::shared_ptr<VexoAudioEngineImp> audio = audio_engine_;
    DumpQueue()->PostTask(VEXO_FROM_HERE, [audio] {
      if (audio)
        audio->device_interface()->start_device(kDeviceTypePlayout);
    });
  }
  return 0;
}

int32_t RtcAudioManager::DisableVoipPlayout() {
  audio_voip_playout_enabled_ = false;
  if (!CanAudioPlayoutWork()) {
    std::shared_ptr<VexoAudioEngineImp> audio = audio_engine_;
    DumpQueue()->PostTaskAndWait(VEXO_FROM_HERE, [audio] {
      if (audio)
        audio->device_interface()->stop_device(kDeviceTypePlayout);
    });
  }
  return 0;
}

void RtcAudioManager::FlushDumpQueueForTesting() {
  DumpQueue()->PostTaskAndWait(VEXO_FROM_HERE, [] {});
}

void RtcAudioManager::RunAudioPropertiesReport() {
  std::vector<LocalAudioPropertiesInfo> infos;
  for (int32_t index = 0; index < 2; ++index) {
    std::shared_ptr<audio_tracks::LocalAudioTrack> track =
        GetLocalAudioTrack(index);
    // A new entry: spectrum zero, voice activity not measured; the track
    // fills what its source measures.
    AudioSourceProperties properties;
    properties.vad = -1;
    if (!track || !track->GetAudioProperties(&properties))
      continue;
    LocalAudioPropertiesInfo info;
    info.stream_index = properties.kind;
    info.linear_volume = properties.linear_volume;
    info.nonlinear_volume = properties.volume_db;
    static_assert(sizeof(properties.spectrum) == sizeof(info.spectrum),
                  "the spectrum block holds 257 floats");
    memcpy(info.spectrum.data(), properties.spectrum,
           sizeof(properties.spectrum));
    info.vad = properties.vad;
    infos.push_back(info);
  }
  if (infos.empty())
    return;
  BusMessage record(kBusEngineDataCallback, VEXO_FROM_HERE);
  record.AddParam("callback_name",
                  MakeCallbackNameParam(kOnLocalAudioPropertiesReport));
  record.AddParam("audio_properties_infos",
                  MakeLocalAudioPropertiesListMessageValue(infos));
  record.Post(engine_);
}

void RtcAudioManager::SetRoomAudioProfile(int profile) {
  std::lock_guard<std::mutex> lock(mutex_);
  state_.room_profile = profile;
}

vexortc::IAudioDeviceManager* RtcAudioManager::GetAudioDeviceManager() {
  return audio_device_manager_.get();
}

void RtcAudioManager::OnRecordTestStart() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    state_.audio_properties_paused = true;
  }
  PauseAudioPropertiesReport();
}

void RtcAudioManager::OnRecordTestStop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    state_.audio_properties_paused = false;
  }
  ResumeAudioPropertiesReport();
}

vexortc::IAudioMixingManager* RtcAudioManager::GetAudioMixingManager() {
  return audio_mixing_manager_.get();
}

std::weak_ptr<AudioEffectPlayer> RtcAudioManager::GetAudioEffectPlayer() {
  std::lock_guard<std::mutex> lock(mutex_);
  return effect_player_;
}

std::weak_ptr<AsrEngine> RtcAudioManager::GetAsrEngine() {
  std::lock_guard<std::mutex> lock(mutex_);
  return asr_engine_;
}

std::weak_ptr<AsrHandlerHolder> RtcAudioManager::GetAsrHandlerHolder() {
  std::lock_guard<std::mutex> lock(mutex_);
  return asr_handler_holder_;
}

void RtcAudioManager::SetAsrEngine(std::shared_ptr<AsrEngine> engine) {
  std::lock_guard<std::mutex> lock(mutex_);
  asr_engine_ = std::move(engine);
  asr_handler_holder_ =
      asr_engine_ ? std::make_shared<AsrHandlerHolder>() : nullptr;
}

namespace rtc_audio_manager {

// The engine's audio buffer record of an application frame: 16-bit PCM of
// the frame's rate and channels over the frame's own samples (a pull writes
// into them).
VaeAudioBuffer PcmBufferOfFrame(vexortc::IAudioFrame* frame) {
  VaeAudioBuffer buffer;
  buffer.payload = frame->data();
  buffer.length = frame->dataSize() > 0 ? frame->dataSize() : 0;
  buffer.capacity = buffer.length;
  buffer.format.sample_rate = frame->sampleRate();
  buffer.format.channel_num = frame->channel();
  buffer.format.codec_type = 10000;
  buffer.format.bitrate_bps = 64000;
  buffer.format.alloc_bitrate_bps = frame->sampleRate() * frame->channel() * 2;
  buffer.format.frame_duration_ms = 20;
  buffer.format.aac_trans_type = 0;
  buffer.format.aac_aot = 0;
  return buffer;
}

}  // namespace rtc_audio_manager

std::shared_ptr<VexoAudioEngineImp> RtcAudioManager::AudioEngine() const {
  return engine_.GetComponentAs<VexoAudioEngineImp>(
      rtc_audio_manager::kSlotAudioEngine);
}

int RtcAudioManager::SetAudioSourceType(bool internal) {
  // The engine's capture device follows the source: pushed frames feed its
  // external recording device. An engine that refuses the switch (one
  // without real devices cannot leave the external device) keeps the
  // source as it was.
  if (std::shared_ptr<VexoAudioEngineImp> audio = AudioEngine()) {
    if (rtc_audio_manager::SwitchSharedExternalDevice(audio->device_interface(),
                                                      kDeviceTypeRecord, this,
                                                      !internal, false) != 0)
      return -1;
  }
  is_capture_external_audio_device_ = !internal;
  NoteDeviceCause();
  if (!internal)
    last_push_time_ms_ = 0;
  else
    push_watchdog_timer_.Stop();
  // The main track's source kind follows the device: the push notices reach
  // it only while it takes pushed frames.
  if (auto track = GetLocalAudioTrack(vexortc::kStreamIndexMain))
    track->SetSourceExternal(!internal);
  // Pushed audio is watched while it is the source: its starts and stalls
  // are the track's push state.
  EnablePushWatchdog(!internal);
  std::lock_guard<std::mutex> lock(mutex_);
  state_.source_internal = internal;
  return 0;
}

int RtcAudioManager::SetAudioRenderType(int type) {
  if (type != 0 && type != 1)
    return -1;
  if (std::shared_ptr<VexoAudioEngineImp> audio = AudioEngine()) {
    if (rtc_audio_manager::SwitchSharedExternalDevice(audio->device_interface(),
                                                      kDeviceTypePlayout, this,
                                                      type == 0, false) != 0)
      return -1;
  }
  is_render_external_audio_device_ = type == 0;
  NoteDeviceCause();
  std::lock_guard<std::mutex> lock(mutex_);
  state_.render_type = type;
  return 0;
}

bool RtcAudioManager::PushExternalAudioFrame(vexortc::IAudioFrame* frame) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!frame || state_.source_internal)
      return false;
  }
  std::shared_ptr<VexoAudioEngineImp> audio = AudioEngine();
  if (!audio)
    return NotAvailable<bool>("audio engine", "PushExternalAudioFrame");
  // The engine's external recording device takes the samples on this
  // thread; its input streams encode them for their sinks.
  VaeAudioBuffer buffer = rtc_audio_manager::PcmBufferOfFrame(frame);
  if (audio->device_interface()->push_external_record_frame(&buffer) != 0)
    return false;
  if (push_watchdog_enabled_.load())
    NotePush();
  std::lock_guard<std::mutex> lock(mutex_);
  state_.pushed_octets += frame->dataSize();
  return true;
}

bool RtcAudioManager::PullExternalAudioFrame(vexortc::IAudioFrame* frame) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!frame || state_.render_type != 0)
      return false;
  }
  std::shared_ptr<VexoAudioEngineImp> audio = AudioEngine();
  if (!audio)
    return NotAvailable<bool>("audio engine", "PullExternalAudioFrame");
  // The engine's external playout device fills the frame's samples with
  // the mix of its playing output streams.
  VaeAudioBuffer buffer = rtc_audio_manager::PcmBufferOfFrame(frame);
  return audio->device_interface()->push_external_playout_frame(&buffer) == 0;
}

AudioObserverStream* RtcAudioManager::ObserverStreamOf(int method) {
  switch (method) {
    case vexortc::kAudioFrameCallbackRecord:
      return capture_observer_stream_.get();
    case vexortc::kAudioFrameCallbackPlayback:
      return playback_observer_stream_.get();
    case vexortc::kAudioFrameCallbackMixed:
      return mixed_observer_stream_.get();
    case kAudioFrameCallbackRecordScreenMethod:
      return screen_capture_observer_stream_.get();
    default:
      return nullptr;
  }
}

void RtcAudioManager::SetAudioFrameObserver(IAudioFrameTap* observer) {
  audio_frame_observer_ = observer;
  for (AudioObserverStream* stream :
       {capture_observer_stream_.get(), playback_observer_stream_.get(),
        mixed_observer_stream_.get(), screen_capture_observer_stream_.get()}) {
    if (stream)
      stream->SetFrameObserver(observer);
  }
}

void RtcAudioManager::EnableAudioFrameCallback(int method,
                                               vexortc::AudioFormat format) {
  if (method == vexortc::kAudioFrameCallbackRemoteUser) {
    // The remote-user path takes the format unchecked.
    {
      std::lock_guard<std::mutex> lock(mutex_);
      state_.frame_callbacks.insert(method);
      state_.callback_formats[method] = format;
    }
    // The registry hands each remote user's decoded audio to the
    // application's audio frame observer while the flag is set.
    if (std::shared_ptr<FrameDataObserver> registry =
            GetFrameDataObserverOf(engine_))
      registry->EnableRemoteUserAudioFrameCallback();
    return;
  }
  AudioObserverStream* stream = ObserverStreamOf(method);
  if (!stream)
    return;
  if (!rtc_audio_manager::FrameFormatSupported(format)) {
    PublishWarning(rtc_audio_manager::kWarnBadFrameFormat);
    return;
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    state_.frame_callbacks.insert(method);
    state_.callback_formats[method] = format;
  }
  stream->SetFormat(format.sample_rate, format.channel);
  stream->Start();
}

void RtcAudioManager::DisableAudioFrameCallback(int method) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    state_.frame_callbacks.erase(method);
  }
  if (method == vexortc::kAudioFrameCallbackRemoteUser) {
    if (std::shared_ptr<FrameDataObserver> registry =
            GetFrameDataObserverOf(engine_))
      registry->DisableRemoteUserAudioFrameCallback();
    return;
  }
  if (AudioObserverStream* stream = ObserverStreamOf(method))
    stream->Stop();
}

void RtcAudioManager::RegisterLocalAudioProcessor(
    vexortc::IAudioProcessor* processor,
    vexortc::AudioFormat format) {
  (void)format;
  std::lock_guard<std::mutex> lock(mutex_);
  state_.local_processor = processor;
}

void RtcAudioManager::RegisterAudioProcessor(
    vexortc::IAudioFrameProcessor* processor) {
  std::lock_guard<std::mutex> lock(mutex_);
  state_.processor = processor;
}

void RtcAudioManager::EnableAudioProcessor(int method,
                                           vexortc::AudioFormat format) {
  (void)format;
  std::lock_guard<std::mutex> lock(mutex_);
  state_.processors.insert(method);
}

void RtcAudioManager::DisableAudioProcessor(int method) {
  std::lock_guard<std::mutex> lock(mutex_);
  state_.processors.erase(method);
}

void RtcAudioManager::SetAudioPlaybackDevice(bool speakerphone) {
  std::lock_guard<std::mutex> lock(mutex_);
  state_.route = speakerphone ? vexortc::kAudioRouteSpeakerphone
                              : vexortc::kAudioRouteEarpiece;
}

void RtcAudioManager::SetAudioRoute(int route) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    state_.route = route;
  }
  if (IVexoAudioEngineDevice* device = DeviceControl())
    device->set_audio_route(route);
}

int RtcAudioManager::GetAudioRoute() {
  std::lock_guard<std::mutex> lock(mutex_);
  return state_.route;
}

void RtcAudioManager::EnableExternalSoundCard(bool enable) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    state_.external_sound_card = enable;
  }
  if (audio_engine_)
    audio_engine_->set_value(kEngineOptEnableExternalSoundCard,
                             VaeValue(enable));
}

void RtcAudioManager::SetDefaultAudioRoute(int route) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    state_.default_route = route;
  }
  if (IVexoAudioEngineDevice* device = DeviceControl())
    device->set_default_audio_route(route | 2);
}

void RtcAudioManager::ApplyDefaultAudioRoute(int route) {
  if (IVexoAudioEngineDevice* device = DeviceControl())
    device->set_default_audio_route(route);
}

void RtcAudioManager::StartMixScreenAudioToMainStream() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    state_.mix_screen_to_main = true;
  }
  screen_share_index_ = 0;
  screen_share_external_ = true;
  if (auto main = GetLocalAudioTrack(vexortc::kStreamIndexMain))
    main->ApplyScreenAudioStreamIndex(0);
  if (auto screen = GetLocalAudioTrack(vexortc::kStreamIndexScreen)) {
    screen->EnableScreenAudioCapture(true, false);
    screen->SetScreenAudioSeparate(false);
  }
}

void RtcAudioManager::StopMixScreenAudioToMainStream() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    state_.mix_screen_to_main = false;
  }
  if (auto main = GetLocalAudioTrack(vexortc::kStreamIndexMain))
    main->ApplyScreenAudioStreamIndex(1);
  if (auto screen = GetLocalAudioTrack(vexortc::kStreamIndexScreen)) {
    screen->EnableScreenAudioCapture(false, false);
    screen->SetScreenAudioSeparate(true);
  }
}

void RtcAudioManager::SetScreenAudioSourceType(int type) {
  if (auto screen = GetLocalAudioTrack(vexortc::kStreamIndexScreen)) {
    if (screen->IsStarted()) {
      PublishWarning(rtc_audio_manager::kWarnScreenSourceTypeWhileCapturing);
      return;
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      state_.screen_source_type = type;
    }
    if (type == 0 && screen->EnableScreenAudioCapture(true, true) == 0) {
      if (auto main = GetLocalAudioTrack(vexortc::kStreamIndexMain))
        main->ApplyScreenAudioStreamIndex(
            screen_share_external_.load() && screen_share_index_.load() == 0
                ? 0
                : 1);
    }
    screen->SetScreenAudioSourceType(type);
    return;
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!state_.screen_capturing) {
      state_.screen_source_type = type;
      return;
    }
  }
  PublishWarning(rtc_audio_manager::kWarnScreenSourceTypeWhileCapturing);
}

void RtcAudioManager::SetScreenAudioStreamIndex(int index) {
  // The chosen index is kept also when the change is refused.
  screen_share_index_ = index;
  screen_share_external_ = true;
  if (auto screen = GetLocalAudioTrack(vexortc::kStreamIndexScreen)) {
    if (screen->IsStarted()) {
      PublishWarning(rtc_audio_manager::kWarnScreenStreamIndexWhileCapturing);
      return;
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      state_.screen_stream_index = index;
    }
    if (auto main = GetLocalAudioTrack(vexortc::kStreamIndexMain))
      main->ApplyScreenAudioStreamIndex(index);
    screen->SetScreenAudioSeparate(index == 1);
    return;
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!state_.screen_capturing) {
      state_.screen_stream_index = index;
      return;
    }
  }
  PublishWarning(rtc_audio_manager::kWarnScreenStreamIndexWhileCapturing);
}

int RtcAudioManager::SetScreenAudioDevice(const std::string& device_id) {
  if (device_id.empty())
    return -1;
  std::lock_guard<std::mutex> lock(mutex_);
  state_.screen_device = device_id;
  return 0;
}

namespace rtc_audio_manager {

std::mutex& ScreenAudioCapturerMakerMutex() {
  static std::mutex* mutex = new std::mutex();
  return *mutex;
}

RtcAudioManager::ScreenAudioCapturerMaker& ScreenAudioCapturerMakerSlot() {
  static auto* maker = new RtcAudioManager::ScreenAudioCapturerMaker();
  return *maker;
}

std::unique_ptr<ScreenAudioCapturer> MakeScreenAudioCapturer(
    const std::shared_ptr<void>& source) {
  RtcAudioManager::ScreenAudioCapturerMaker maker;
  {
    std::lock_guard<std::mutex> lock(ScreenAudioCapturerMakerMutex());
    maker = ScreenAudioCapturerMakerSlot();
  }
  return maker ? maker(source) : CreatePlatformScreenAudioCapturer(source);
}

}  // namespace rtc_audio_manager

void RtcAudioManager::SetScreenAudioCapturerMakerForTesting(
    ScreenAudioCapturerMaker maker) {
  std::lock_guard<std::mutex> lock(
      rtc_audio_manager::ScreenAudioCapturerMakerMutex());
  rtc_audio_manager::ScreenAudioCapturerMakerSlot() = std::move(maker);
}

// The configer's key 29 says whether the media manager's screen capture
// hands the screen audio over (external); it sets the key right before this
// call and clears it right after the stop.
void RtcAudioManager::StartScreenAudioCapture(
    const std::shared_ptr<void>& source) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    state_.screen_capturing = true;
  }
  std::shared_ptr<MediaControlConfiger> configer =
      GetMediaControlConfigerComponent(engine_);
  if (auto screen = GetLocalAudioTrack(vexortc::kStreamIndexScreen)) {
    if (configer)
      screen->EnableScreenAudioCapture(true, configer->GetFlag29());
  }
  std::lock_guard<std::mutex> lock(screen_capturer_mutex_);
  if (screen_audio_capturer_) {
    screen_audio_capturer_->Start(this);
    return;
  }
  if (!source)
    return;
  std::unique_ptr<ScreenAudioCapturer> capturer =
      rtc_audio_manager::MakeScreenAudioCapturer(source);
  if (!capturer)
    return;
  screen_audio_capturer_ = std::move(capturer);
  screen_audio_capturer_->Start(this);
}

void RtcAudioManager::StopScreenAudioCapture() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    state_.screen_capturing = false;
  }
  std::shared_ptr<MediaControlConfiger> configer =
      GetMediaControlConfigerComponent(engine_);
  if (auto screen = GetLocalAudioTrack(vexortc::kStreamIndexScreen)) {
    if (configer)
      screen->EnableScreenAudioCapture(false, configer->GetFlag29());
  }
  std::unique_ptr<ScreenAudioCapturer> capturer;
  {
    std::lock_guard<std::mutex> lock(screen_capturer_mutex_);
    capturer = std::move(screen_audio_capturer_);
  }
  // Stopped outside the lock: a capturer may report its stop from there.
  if (capturer)
    capturer->Stop();
}

bool RtcAudioManager::has_screen_audio_capturer() {
  std::lock_guard<std::mutex> lock(screen_capturer_mutex_);
  return screen_audio_capturer_ != nullptr;
}

int RtcAudioManager::PushScreenAudioFrame(vexortc::IAudioFrame* frame) {
  {
    std::lock_guard<std::recursive_mutex> lock(tracks_mutex_);
    if (auto screen = GetLocalAudioTrack(vexortc::kStreamIndexScreen)) {
      const int32_t result = frame ? screen->PushScreenAudioFrame(frame) : -1;
      if (result == 0) {
        std::lock_guard<std::mutex> state_lock(mutex_);
        state_.screen_pushed_octets += frame->dataSize();
      }
      return result;
    }
  }
  std::lock_guard<std::mutex> lock(mutex_);
  if (!frame || !state_.screen_capturing || state_.screen_source_type != 0)
    return -1;
  state_.screen_pushed_octets += frame->dataSize();
  return 0;
}

int RtcAudioManager::SendStreamSyncInfo(
    const uint8_t* data,
    int length,
    const vexortc::StreamSycnInfoConfig* info) {
  if (!data || length <= 0 || !info)
    return -1;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    bool has_stream = info->stream_index == vexortc::kStreamIndexMain
                          ? state_.capturing
                          : state_.screen_capturing;
    if (!has_stream)
      return rtc_audio_manager::kNoStreamOfIndex;
  }
  return NotAvailable<int>("audio engine", "SendStreamSyncInfo");
}

void RtcAudioManager::ForwardToScreenStream(const int16_t* data,
                                            int samples_per_channel,
                                            int unused,
                                            int channels,
                                            int sample_rate) {
  (void)unused, (void)sample_rate;
  if (!data || samples_per_channel <= 0 || channels <= 0)
    return;
  std::lock_guard<std::mutex> lock(mutex_);
  state_.forwarded_samples +=
      static_cast<int64_t>(samples_per_channel) * channels;
}

RtcAudioManager::State RtcAudioManager::GetState() {
  std::lock_guard<std::mutex> lock(mutex_);
  return state_;
}

}  // namespace vexo
