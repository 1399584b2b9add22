#include "engine/engine_service_components.h"

#include "base/rtc/net_event_sink.h"
#include "engine/event_bus_observer_impl.h"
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

void StatsReportController::SetInternalEventHandler(
    std::weak_ptr<EngineInternalEventHandler> handler) {
  std::lock_guard<std::mutex> lock(mutex_);
  internal_handler_ = std::move(handler);
}

void StatsReportController::ClearInternalEventHandler() {
  std::lock_guard<std::mutex> lock(mutex_);
  internal_handler_.reset();
}

void CreateMediaManagerComponent(const EngineContextRef& engine) {
  CreateInSlot<RtcMediaManager>(engine, kSlotMediaManager);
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
