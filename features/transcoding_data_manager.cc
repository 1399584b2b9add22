#include "features/transcoding_data_manager.h"

#include <memory>

#include "base/engine/vexo_basic_engine_context.h"

namespace vexo {

void CreateTranscodingDataManagerComponent(const EngineContextRef& engine) {
  if (!engine.HasComponent(kSlotTranscodingDataManager))
    engine.SetComponent(kSlotTranscodingDataManager,
                        std::make_shared<TranscodingDataManager>());
}

void DestroyTranscodingDataManagerComponent(const EngineContextRef& engine) {
  if (engine.HasComponent(kSlotTranscodingDataManager))
    engine.RemoveComponent(kSlotTranscodingDataManager);
}

void CreateLocalControlMessagerComponent(const EngineContextRef& engine) {
  if (!engine.HasComponent(kSlotLocalControlMessager))
    engine.SetComponent(kSlotLocalControlMessager,
                        std::make_shared<LocalControlMessager>());
}

void StopLocalControlMessagerComponent(const EngineContextRef& engine) {
  if (auto messager = engine.GetComponentAs<LocalControlMessager>(
          kSlotLocalControlMessager))
    messager->Stop();
}

void DestroyLocalControlMessagerComponent(const EngineContextRef& engine) {
  if (engine.HasComponent(kSlotLocalControlMessager))
    engine.RemoveComponent(kSlotLocalControlMessager);
}

}  // namespace vexo
