// The video manager's part in the room's moments: the media bridge's video
// face.
#include "base/engine/engine_log.h"
#include "engine/video_manager/dar_evuro_manager.h"

namespace vexo {

void DarEvuroManager::SetInRoom(bool in_room) {
  in_room_ = in_room;
}

void DarEvuroManager::SetMainStreamValue(int32_t value) {
  main_stream_value_ = value;
}

void DarEvuroManager::SetMainStreamPublishFlag(bool publish) {
  main_stream_publish_flag_ = publish;
  VEXO_ENGINE_LOG(kEngineLogInfo, "Talv")
      << "SetMainStreamPublishFlag: " << (publish ? 1 : 0);
}

void DarEvuroManager::SetStreamParams(int32_t index,
                                      int32_t a,
                                      int32_t b,
                                      int32_t c,
                                      int32_t d) {
  std::lock_guard<std::mutex> lock(settings_mutex_);
  stream_params_[index] = StreamParams{a, b, c, d};
}

DarEvuroManager::StreamParams DarEvuroManager::GetStreamParams(int32_t index) {
  std::lock_guard<std::mutex> lock(settings_mutex_);
  auto it = stream_params_.find(index);
  return it == stream_params_.end() ? StreamParams() : it->second;
}

}  // namespace vexo
