#include "engine/components/stream_info_registry.h"

#include "room/manager/room_manager.h"

namespace vexo {

void StreamInfoRegistry::AddProvider(StreamInfoProvider* provider) {
  if (!provider)
    return;
  GateWriteScope scope(gate_);
  providers_.insert(provider);
}

void StreamInfoRegistry::RemoveProvider(StreamInfoProvider* provider) {
  GateWriteScope scope(gate_);
  providers_.erase(provider);
}

void StreamInfoRegistry::CollectStreamStats(
    std::map<std::string, StreamStatsEntry>* stats) {
  GateReadScope scope(gate_);
  for (StreamInfoProvider* provider : providers_)
    provider->CollectStreamStats(stats);
  if (std::shared_ptr<StreamManager> manager = stream_manager_.lock())
    manager->CollectStreamStats(stats);
}

void StreamInfoRegistry::CollectRemoteStreamIdentities(
    std::map<std::string, RemoteStreamIdentity>* identities) {
  GateReadScope scope(gate_);
  for (StreamInfoProvider* provider : providers_)
    provider->CollectRemoteStreamIdentities(identities);
}

void StreamInfoRegistry::SetStreamManager(
    std::weak_ptr<StreamManager> manager) {
  GateWriteScope scope(gate_);
  stream_manager_ = std::move(manager);
}

bool StreamInfoRegistry::has_stream_manager() {
  GateReadScope scope(gate_);
  return !stream_manager_.expired();
}

size_t StreamInfoRegistry::provider_count() {
  GateReadScope scope(gate_);
  return providers_.size();
}

void CreateStreamInfoRegistryComponent(const EngineContextRef& engine) {
  if (!engine.HasComponent(kSlotStreamInfoRegistry))
    engine.SetComponent(kSlotStreamInfoRegistry,
                        std::make_shared<StreamInfoRegistry>(engine));
}

void StartStreamInfoRegistryComponent(const EngineContextRef& engine) {
  if (auto registry = GetStreamInfoRegistry(engine).lock())
    registry->SetStreamManager(GetStreamManager(engine));
}

void StopStreamInfoRegistryComponent(const EngineContextRef& engine) {
  if (auto registry = GetStreamInfoRegistry(engine).lock())
    registry->SetStreamManager(std::weak_ptr<StreamManager>());
}

void DestroyStreamInfoRegistryComponent(const EngineContextRef& engine) {
  if (engine.HasComponent(kSlotStreamInfoRegistry))
    engine.RemoveComponent(kSlotStreamInfoRegistry);
}

std::weak_ptr<StreamInfoRegistry> GetStreamInfoRegistry(
    const EngineContextRef& engine) {
  return engine.GetComponentAs<StreamInfoRegistry>(kSlotStreamInfoRegistry);
}

}  // namespace vexo
