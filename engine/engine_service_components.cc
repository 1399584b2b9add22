#include "engine/engine_service_components.h"

#include "engine/rtc_audio_manager.h"

namespace vexo {
namespace {

std::atomic<const void*> g_network_event_sink{nullptr};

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

void StatsReportController::SetInternalEventHandler(
    std::weak_ptr<EngineInternalEventHandler> handler) {
  std::lock_guard<std::mutex> lock(mutex_);
  internal_handler_ = std::move(handler);
}

void StatsReportController::ClearInternalEventHandler() {
  std::lock_guard<std::mutex> lock(mutex_);
  internal_handler_.reset();
}

RtcMediaManager::~RtcMediaManager() = default;

void RtcMediaManager::Startup() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!audio_manager_)
    audio_manager_ = std::make_shared<RtcAudioManager>(engine_);
  running_ = true;
}

std::weak_ptr<RtcAudioManager> RtcMediaManager::GetAudioManager() {
  std::lock_guard<std::mutex> lock(mutex_);
  return audio_manager_;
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
  CreateInSlot<ServerConfigManager>(engine, kSlotServerConfigManager);
}

void StartServerConfigManagerComponent(const EngineContextRef& engine) {
  if (auto manager =
          engine.GetComponentAs<ServerConfigManager>(kSlotServerConfigManager))
    manager->Start();
}

void StopServerConfigManagerComponent(const EngineContextRef& engine) {
  if (auto manager =
          engine.GetComponentAs<ServerConfigManager>(kSlotServerConfigManager))
    manager->Stop();
}

void DestroyServerConfigManagerComponent(const EngineContextRef& engine) {
  RemoveSlot(engine, kSlotServerConfigManager);
}

void CreateStatsReportControllerComponent(const EngineContextRef& engine) {
  CreateInSlot<StatsReportController>(engine, kSlotStatsReportController);
}

void StartStatsReportControllerComponent(const EngineContextRef& engine) {
  if (auto controller = GetStatsReportController(engine))
    controller->Start();
}

void StopStatsReportControllerComponent(const EngineContextRef& engine) {
  if (auto controller = GetStatsReportController(engine))
    controller->Stop();
}

void DestroyStatsReportControllerComponent(const EngineContextRef& engine) {
  RemoveSlot(engine, kSlotStatsReportController);
}

std::shared_ptr<StatsReportController> GetStatsReportController(
    const EngineContextRef& engine) {
  return engine.GetComponentAs<StatsReportController>(
      kSlotStatsReportController);
}

void CreateEventBusObserverComponent(const EngineContextRef& engine) {
  if (engine.HasComponent(kSlotEventBusObserver))
    return;
  auto observer = std::make_shared<EventBusObserver>();
  engine.SetComponent(kSlotEventBusObserver, observer);
  g_network_event_sink.store(observer.get());
}

void DestroyEventBusObserverComponent(const EngineContextRef& engine) {
  RemoveSlot(engine, kSlotEventBusObserver);
  g_network_event_sink.store(nullptr);
}

bool NetworkEventSinkInstalled() {
  return g_network_event_sink.load() != nullptr;
}

}  // namespace vexo
