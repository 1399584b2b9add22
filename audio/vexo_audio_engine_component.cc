#include "audio/vexo_audio_engine_component.h"

#include <mutex>

#include "base/engine/vexo_basic_engine_context.h"

namespace vexo {
namespace {

std::mutex& SharedMutex() {
  static std::mutex* mutex = new std::mutex();
  return *mutex;
}

std::weak_ptr<VexoAudioEngineImp>& SharedEngine() {
  static auto* engine = new std::weak_ptr<VexoAudioEngineImp>();
  return *engine;
}

std::shared_ptr<VexoAudioEngineImp> AcquireSharedEngine() {
  std::lock_guard<std::mutex> lock(SharedMutex());
  std::shared_ptr<VexoAudioEngineImp> engine = SharedEngine().lock();
  if (!engine) {
    engine = std::make_shared<VexoAudioEngineImp>(true);
    SharedEngine() = engine;
  }
  return engine;
}

}  // namespace

void CreateAudioEngineComponent(const EngineContextRef& engine,
                                bool has_property_store,
                                bool use_shared) {
  if (engine.HasComponent(kSlotAudioEngine) || !has_property_store)
    return;
  if (use_shared)
    engine.SetComponent(kSlotAudioEngine, AcquireSharedEngine());
  else
    engine.SetComponent(kSlotAudioEngine,
                        std::make_shared<VexoAudioEngineImp>(false));
}

void DestroyAudioEngineComponent(const EngineContextRef& engine) {
  if (engine.HasComponent(kSlotAudioEngine))
    engine.RemoveComponent(kSlotAudioEngine);
}

long SharedAudioEngineUsers() {
  std::lock_guard<std::mutex> lock(SharedMutex());
  return SharedEngine().use_count();
}

}  // namespace vexo
