#include "engine/engine_service_components.h"

#include <json/json.h>

#include "base/rtc/net_event_sink.h"
#include "engine/dar_evuro_manager.h"
#include "engine/event_bus_observer_impl.h"
#include "engine/rtc_audio_manager.h"
#include "engine/vexo_rtc_vpaas_manager.h"

namespace vexo {
namespace {

template <typename T>
void CreateInSlot(const EngineContextRef& engine, int32_t slot) {
  if (!engine.HasComponent(slot))
    engine.SetComponent(slot, std::make_shared<T>());
}

void RemoveSlot(const EngineContextRef& engine, int32_t slot) {
  if (engine.HasComponent(slot))
    engine.RemoveComponent(slot);
}

}  // namespace

RtcMediaManager::~RtcMediaManager() = default;

void RtcMediaManager::Startup() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!audio_manager_)
    audio_manager_ = std::make_shared<RtcAudioManager>(engine_);
  if (!video_manager_)
    video_manager_ = std::make_shared<DarEvuroManager>(engine_);
  running_ = true;
}

std::weak_ptr<RtcAudioManager> RtcMediaManager::GetAudioManager() {
  std::lock_guard<std::mutex> lock(mutex_);
  return audio_manager_;
}

std::weak_ptr<DarEvuroManager> RtcMediaManager::GetVideoManager() {
  std::lock_guard<std::mutex> lock(mutex_);
  return video_manager_;
}

MediaProfileLimit MediaControlConfiger::GetProfile(MediaProfileKind kind) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = profile_limits_.find(kind);
  return it == profile_limits_.end() ? MediaProfileLimit() : it->second;
}

void MediaControlConfiger::SetProfile(MediaProfileKind kind,
                                      const MediaProfileLimit& limit) {
  std::lock_guard<std::mutex> lock(mutex_);
  profile_limits_[kind] = limit;
}

std::map<std::string, bool> MediaControlConfiger::GetRoomPublishFlags() {
  std::lock_guard<std::mutex> lock(mutex_);
  return room_publish_flags_;
}

void MediaControlConfiger::SetRoomPublishFlags(
    const std::map<std::string, bool>& flags) {
  std::lock_guard<std::mutex> lock(mutex_);
  room_publish_flags_ = flags;
}

void MediaControlConfiger::SetAudioPropertiesReportEnabled(bool enabled) {
  std::lock_guard<std::mutex> lock(mutex_);
  audio_properties_report_enabled_ = enabled;
}

bool MediaControlConfiger::IsAudioPropertiesReportEnabled() {
  std::lock_guard<std::mutex> lock(mutex_);
  return audio_properties_report_enabled_;
}

void MediaControlConfiger::SetVolumeReportEnabled(bool enabled) {
  std::lock_guard<std::mutex> lock(mutex_);
  volume_report_enabled_ = enabled;
}

bool MediaControlConfiger::IsVolumeReportEnabled() {
  std::lock_guard<std::mutex> lock(mutex_);
  return volume_report_enabled_;
}

void MediaControlConfiger::SetSimulcastMode(bool enabled) {
  std::lock_guard<std::mutex> lock(mutex_);
  simulcast_ = enabled;
}

bool MediaControlConfiger::IsSimulcastMode() {
  std::lock_guard<std::mutex> lock(mutex_);
  return simulcast_;
}

void MediaControlConfiger::SetScreenVideoProfile(
    const VideoEncodeProfile& profile) {
  std::lock_guard<std::mutex> lock(mutex_);
  screen_profile_ = profile;
  screen_profile_set_ = true;
}

VideoEncodeProfile MediaControlConfiger::GetScreenVideoProfile() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (screen_profile_set_)
    return screen_profile_;
  VideoEncodeProfile profile;
  profile.width = 1920;
  profile.height = 1080;
  profile.fps = 15;
  return profile;
}

void MediaControlConfiger::SetVideoEncodeProfiles(
    const std::vector<VideoEncodeProfile>& profiles,
    bool version_v2) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (version_v2) {
    v2_profiles_ = profiles;
    v2_profiles_set_ = true;
  } else {
    v1_profiles_ = profiles;
  }
}

std::vector<VideoEncodeProfile> MediaControlConfiger::GetVideoEncodeProfiles(
    std::string* api_version) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (api_version)
    *api_version = v2_profiles_set_ ? "v2" : "v1";
  return v2_profiles_set_ ? v2_profiles_ : v1_profiles_;
}

void MediaControlConfiger::SetVideoCaptureConfig(
    const VideoCaptureSettings& config) {
  std::lock_guard<std::mutex> lock(mutex_);
  capture_config_ = config;
}

VideoCaptureSettings MediaControlConfiger::GetVideoCaptureConfig() {
  std::lock_guard<std::mutex> lock(mutex_);
  return capture_config_;
}

void MediaControlConfiger::SetBackgroundMode(int32_t mode) {
  std::lock_guard<std::mutex> lock(mutex_);
  background_mode_ = mode;
}

void MediaControlConfiger::SetBackgroundDivideModel(int32_t model) {
  std::lock_guard<std::mutex> lock(mutex_);
  background_divide_model_ = model;
}

void MediaControlConfiger::SetLocalVideoMirrorType(int32_t type) {
  std::lock_guard<std::mutex> lock(mutex_);
  local_mirror_type_ = type;
}

int32_t MediaControlConfiger::GetBackgroundMode() {
  std::lock_guard<std::mutex> lock(mutex_);
  return background_mode_;
}

int32_t MediaControlConfiger::GetBackgroundDivideModel() {
  std::lock_guard<std::mutex> lock(mutex_);
  return background_divide_model_;
}

int32_t MediaControlConfiger::GetLocalVideoMirrorType() {
  std::lock_guard<std::mutex> lock(mutex_);
  return local_mirror_type_;
}

namespace engine_service_components {

Json::Value ProfileJson(const VideoEncodeProfile& p) {
  Json::Value value(Json::objectValue);
  value["width"] = p.width;
  value["height"] = p.height;
  value["fps"] = p.fps;
  value["maxSendKbps"] = p.max_send_kbps;
  value["scaleMode"] = p.scale_mode;
  value["codecName"] = p.codec_name;
  value["codecMode"] = p.codec_mode;
  value["encodePreference"] = p.encode_preference;
  return value;
}

std::string JsonText(const Json::Value& value) {
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "";
  return Json::writeString(builder, value);
}

}  // namespace engine_service_components

std::string MediaControlConfiger::VideoEncodeProfileToJson(
    const VideoEncodeProfile& p) {
  return engine_service_components::JsonText(
      engine_service_components::ProfileJson(p));
}

std::string MediaControlConfiger::VideoEncodeProfilesToJson(
    const std::vector<VideoEncodeProfile>& profiles) {
  Json::Value list(Json::arrayValue);
  for (const VideoEncodeProfile& p : profiles)
    list.append(engine_service_components::ProfileJson(p));
  return engine_service_components::JsonText(list);
}

void CreateMediaManagerComponent(const EngineContextRef& engine) {
  if (!engine.HasComponent(kSlotMediaManager))
    engine.SetComponent(kSlotMediaManager,
                        std::make_shared<RtcMediaManager>(engine));
}

std::shared_ptr<RtcMediaManager> GetMediaManagerComponent(
    const EngineContextRef& engine) {
  return engine.GetComponentAs<RtcMediaManager>(kSlotMediaManager);
}

std::shared_ptr<MediaControlConfiger> GetMediaControlConfigerComponent(
    const EngineContextRef& engine) {
  return engine.GetComponentAs<MediaControlConfiger>(kSlotMediaControlConfig);
}

void StartMediaManagerComponent(const EngineContextRef& engine) {
  if (auto manager = engine.GetComponentAs<RtcMediaManager>(kSlotMediaManager))
    manager->Startup();
}

void StopMediaManagerComponent(const EngineContextRef& engine) {
  if (auto manager = engine.GetComponentAs<RtcMediaManager>(kSlotMediaManager))
    manager->Shutdown();
}

void DestroyMediaManagerComponent(const EngineContextRef& engine) {
  RemoveSlot(engine, kSlotMediaManager);
}

void CreateMediaControlConfigerComponent(const EngineContextRef& engine) {
  CreateInSlot<MediaControlConfiger>(engine, kSlotMediaControlConfig);
}

void DestroyMediaControlConfigerComponent(const EngineContextRef& engine) {
  RemoveSlot(engine, kSlotMediaControlConfig);
}

void CreateServerConfigManagerComponent(const EngineContextRef& engine) {
  VpaasManager::CreateComponent(engine);
}

void StartServerConfigManagerComponent(const EngineContextRef& engine) {
  VpaasManager::StartComponent(engine);
}

void StopServerConfigManagerComponent(const EngineContextRef& engine) {
  VpaasManager::StopComponent(engine);
}

void DestroyServerConfigManagerComponent(const EngineContextRef& engine) {
  VpaasManager::DestroyComponent(engine);
}

void CreateStatsReportControllerComponent(const EngineContextRef& engine) {
  StatsReportController::CreateComponent(engine);
}

void StartStatsReportControllerComponent(const EngineContextRef& engine) {
  StatsReportController::StartComponent(engine);
}

void StopStatsReportControllerComponent(const EngineContextRef& engine) {
  StatsReportController::StopComponent(engine);
}

void DestroyStatsReportControllerComponent(const EngineContextRef& engine) {
  StatsReportController::DestroyComponent(engine);
}

std::shared_ptr<StatsReportController> GetStatsReportController(
    const EngineContextRef& engine) {
  return engine.GetComponentAs<StatsReportController>(
      kSlotStatsReportController);
}

void CreateEventBusObserverComponent(const EngineContextRef& engine) {
  CreateEventBusObserver(engine);
}

void DestroyEventBusObserverComponent(const EngineContextRef& engine) {
  DestroyEventBusObserver(engine);
}

bool NetworkEventSinkInstalled() {
  return rtc::NetEventSink::Current() != nullptr &&
         InstalledEventBusObserverForTesting() != nullptr;
}

}  // namespace vexo
