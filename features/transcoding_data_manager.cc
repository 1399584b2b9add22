#include "features/transcoding_data_manager.h"

#include <memory>

#include "base/engine/vexo_basic_engine_context.h"

namespace vexo {

void TranscodingDataManager::BeginLayoutUpdate(const char* task_id) {
  if (!task_id)
    return;
  std::lock_guard<std::mutex> lock(lock_);
  if (updating_)
    return;
  updating_ = true;
  layout_uids_[task_id].clear();
}

void TranscodingDataManager::AddLayoutRegion(
    int32_t type,
    const char* task_id,
    const char* uid,
    const uint8_t* data,
    const vexortc::TranscoderLayoutRegionDataParam& size) {
  (void)type, (void)data, (void)size;
  if (!task_id || !uid)
    return;
  std::lock_guard<std::mutex> lock(lock_);
  auto it = layout_uids_.find(task_id);
  if (it != layout_uids_.end())
    it->second.insert(uid);
}

void TranscodingDataManager::EndLayoutUpdate(const char* task_id) {
  if (!task_id)
    return;
  std::lock_guard<std::mutex> lock(lock_);
  updating_ = false;
}

std::set<std::string> TranscodingDataManager::LayoutUids(
    const std::string& task_id) {
  std::lock_guard<std::mutex> lock(lock_);
  auto it = layout_uids_.find(task_id);
  return it == layout_uids_.end() ? std::set<std::string>() : it->second;
}

std::weak_ptr<TranscodingDataManager> GetTranscodingDataManager(
    const EngineContextRef& engine) {
  return engine.GetComponentAs<TranscodingDataManager>(
      kSlotTranscodingDataManager);
}

void RegisterLayoutImages(const EngineContextRef& engine,
                          const char* task_id,
                          vexortc::ITranscoderParam* param) {
  std::shared_ptr<TranscodingDataManager> manager =
      GetTranscodingDataManager(engine).lock();
  if (!manager || !param)
    return;
  manager->BeginLayoutUpdate(task_id);
  int32_t count = param->getRegionCount();
  for (int32_t i = 0; i < count; ++i) {
    vexortc::TranscoderLayoutRegion region = param->getRegion(i);
    manager->AddLayoutRegion(region.type, task_id, region.uid, region.data,
                             region.dataParam);
  }
  manager->EndLayoutUpdate(task_id);
}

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
