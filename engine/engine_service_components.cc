#include "engine/engine_service_components.h"

#include "base/rtc/net_event_sink.h"
#include "engine/dar_evuro_manager.h"
#include "engine/event_bus_observer_impl.h"
#include "engine/rtc_audio_manager.h"
#include "engine/vexo_rtc_vpaas_manager.h"

namespace vexo {
namespace {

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
  if (!engine.HasComponent(kSlotMediaControlConfig))
    engine.SetComponent(kSlotMediaControlConfig,
                        std::make_shared<MediaControlConfiger>(engine));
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
