#include "rtc/util/logsdk/vpaas_config_dispatcher.h"

#include <algorithm>
#include <utility>

#include "base/engine/source_location.h"
#include "base/engine/vexo_basic_task_queue.h"
#include "rtc/util/logsdk/engine_config_keys.h"
#include "rtc/util/logsdk/video_config_keys.h"

namespace vexo {

VpaasConfigDispatcher::VpaasConfigDispatcher(
    const EngineContextRef& engine,
    int32_t observer_id,
    const char* source_file,
    std::shared_ptr<nbr::NBRConfigObserver> key_observer)
    : engine_(engine),
      observer_id_(observer_id),
      source_file_(source_file),
      key_observer_(std::move(key_observer)) {
  // A dispatcher made while the engine has no store stays silent.
  if (std::shared_ptr<NBRVpaasConfig> store = GetEngineVpaasConfig(engine_))
    store->AddKeyObserver(key_observer_);
}

VpaasConfigDispatcher::~VpaasConfigDispatcher() {
  Invalidate();
  if (std::shared_ptr<NBRVpaasConfig> store = GetEngineVpaasConfig(engine_)) {
    store->RemoveListener(observer_id_, this);
    store->RemoveKeyObserver(key_observer_);
  }
  key_observer_.reset();
  GateWriteScope scope(gate_);
  observers_.clear();
}

void VpaasConfigDispatcher::AddObserver(VpaasConfigObserver* observer) {
  if (!observer)
    return;
  GateWriteScope scope(gate_);
  if (std::find(observers_.begin(), observers_.end(), observer) ==
      observers_.end())
    observers_.push_back(observer);
}

void VpaasConfigDispatcher::RemoveObserver(VpaasConfigObserver* observer) {
  GateWriteScope scope(gate_);
  observers_.erase(std::remove(observers_.begin(), observers_.end(), observer),
                   observers_.end());
}

size_t VpaasConfigDispatcher::observer_count() {
  GateReadScope scope(gate_);
  return observers_.size();
}

void VpaasConfigDispatcher::OnConfigUpdated(
    const nbr::NBRMessageFieldMap& config) {
  // Runs inside the store's apply, under its mutex: one at a time.
  std::shared_ptr<TaskQueue> queue = engine_.GetWorkerQueue().lock();
  if (!queue)
    return;
  queue->PostTask(SourceLocation(source_file_, __LINE__),
                  Wrap([this, config] { Deliver(config); }));
}

void VpaasConfigDispatcher::Deliver(const nbr::NBRMessageFieldMap& config) {
  GateReadScope scope(gate_);
  for (VpaasConfigObserver* observer : observers_)
    observer->OnConfigUpdated(config);
}

nbr::NBRMessageFieldMap VpaasConfigDispatcher::CurrentConfig() {
  if (std::shared_ptr<NBRVpaasConfig> store = GetEngineVpaasConfig(engine_))
    return store->GetParsedConfig(observer_id_);
  return nbr::NBRMessageFieldMap();
}

VideoVpaasDispatcher::VideoVpaasDispatcher(const EngineContextRef& engine)
    : VpaasConfigDispatcher(engine,
                            VideoConfigKeyObserver::kObserverId,
                            "nbr_video_vpaas_config_dispatcher",
                            std::make_shared<VideoConfigKeyObserver>(engine)) {}

EngineVpaasDispatcher::EngineVpaasDispatcher(const EngineContextRef& engine)
    : VpaasConfigDispatcher(engine,
                            EngineConfigKeyObserver::kObserverId,
                            "nbr_engine_vpaas_config_dispatcher",
                            std::make_shared<EngineConfigKeyObserver>(engine)) {
}

namespace vpaas_config_dispatcher {

template <typename Dispatcher>
void CreateDispatcherInSlot(const EngineContextRef& engine, int32_t slot) {
  if (engine.HasComponent(slot))
    return;
  auto dispatcher = std::make_shared<Dispatcher>(engine);
  if (std::shared_ptr<NBRVpaasConfig> store = GetEngineVpaasConfig(engine))
    store->AddListener(dispatcher->observer_id(), dispatcher.get());
  engine.SetComponent(slot, dispatcher);
}

void RemoveDispatcherSlot(const EngineContextRef& engine, int32_t slot) {
  if (engine.HasComponent(slot))
    engine.RemoveComponent(slot);
}

}  // namespace vpaas_config_dispatcher

void CreateVideoVpaasDispatcher(const EngineContextRef& engine) {
  vpaas_config_dispatcher::CreateDispatcherInSlot<VideoVpaasDispatcher>(
      engine, kSlotVideoConfigDispatcher);
}

void CreateEngineVpaasDispatcher(const EngineContextRef& engine) {
  vpaas_config_dispatcher::CreateDispatcherInSlot<EngineVpaasDispatcher>(
      engine, kSlotEngineConfigDispatcher);
}

void DestroyVideoVpaasDispatcher(const EngineContextRef& engine) {
  vpaas_config_dispatcher::RemoveDispatcherSlot(engine,
                                                kSlotVideoConfigDispatcher);
}

void DestroyEngineVpaasDispatcher(const EngineContextRef& engine) {
  vpaas_config_dispatcher::RemoveDispatcherSlot(engine,
                                                kSlotEngineConfigDispatcher);
}

std::weak_ptr<EngineVpaasDispatcher> GetEngineVpaasDispatcher(
    const EngineContextRef& engine) {
  return engine.GetComponentAs<EngineVpaasDispatcher>(
      kSlotEngineConfigDispatcher);
}

std::weak_ptr<VideoVpaasDispatcher> GetVideoVpaasDispatcher(
    const EngineContextRef& engine) {
  return engine.GetComponentAs<VideoVpaasDispatcher>(
      kSlotVideoConfigDispatcher);
}

}  // namespace vexo
