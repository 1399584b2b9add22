#include "audio/vexo_audio_engine_component.h"

#include <atomic>

#include "base/engine/vexo_basic_engine_context.h"

namespace vexo {
namespace {

std::atomic<long>& SharedUsers() {
  static std::atomic<long>* users = new std::atomic<long>(0);
  return *users;
}

}  // namespace

void CreateAudioEngineComponent(const EngineContextRef& engine,
                                bool has_property_store,
                                bool use_shared) {
  if (engine.HasComponent(kSlotAudioEngine) || !has_property_store)
    return;
  if (use_shared) {
    ++SharedUsers();
    engine.SetComponent(kSlotAudioEngine,
                        std::shared_ptr<VexoAudioEngineImp>(
                            vae_get_shared_engine(), [](VexoAudioEngineImp*) {
                              vae_release_shared_engine();
                              --SharedUsers();
                            }));
  } else {
    engine.SetComponent(kSlotAudioEngine,
                        std::shared_ptr<VexoAudioEngineImp>(
                            VexoAudioEngineImp::create_engine(),
                            &VexoAudioEngineImp::destroy_engine));
  }
}

void DestroyAudioEngineComponent(const EngineContextRef& engine) {
  if (engine.HasComponent(kSlotAudioEngine))
    engine.RemoveComponent(kSlotAudioEngine);
}

std::shared_ptr<VexoAudioEngineImp> GetAudioEngineComponent(
    const EngineContextRef& engine) {
  return engine.GetComponentAs<VexoAudioEngineImp>(kSlotAudioEngine);
}

long SharedAudioEngineUsers() {
  return SharedUsers().load();
}

}  // namespace vexo
