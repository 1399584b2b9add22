// Engine components of live transcoding: the transcoding data manager
// (slot 39) and the client-side mixing's local control messager (slot 31).
#ifndef FEATURES_TRANSCODING_DATA_MANAGER_H_
#define FEATURES_TRANSCODING_DATA_MANAGER_H_

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "vexortc/vexo_rtc_transcoder_param.h"

namespace vexo {

class EngineContextRef;

// Keeps, per transcoding task, the region uids of the layout last
// registered. The pictures of image regions are not kept yet.
class TranscodingDataManager {
 public:
  // Starts registering a task's layout; a second begin before the end is
  // ignored.
  void BeginLayoutUpdate(const char* task_id);
  void AddLayoutRegion(int32_t type,
                       const char* task_id,
                       const char* uid,
                       const uint8_t* data,
                       const vexortc::TranscoderLayoutRegionDataParam& size);
  void EndLayoutUpdate(const char* task_id);
  // The uids of the task's layout, in uid order.
  std::set<std::string> LayoutUids(const std::string& task_id);

 private:
  std::mutex lock_;
  bool updating_ = false;
  std::map<std::string, std::set<std::string>> layout_uids_;
};

std::weak_ptr<TranscodingDataManager> GetTranscodingDataManager(
    const EngineContextRef& engine);
// Registers the regions of a task's layout with the engine's manager; does
// nothing without a manager or parameter.
void RegisterLayoutImages(const EngineContextRef& engine,
                          const char* task_id,
                          vexortc::ITranscoderParam* param);

class LocalControlMessager {
 public:
  void Stop() { stopped_ = true; }
  bool stopped() const { return stopped_.load(); }

 private:
  std::atomic<bool> stopped_{false};
};

void CreateTranscodingDataManagerComponent(const EngineContextRef& engine);
void DestroyTranscodingDataManagerComponent(const EngineContextRef& engine);
// Slot 31 is made on demand by client-side mixing.
void CreateLocalControlMessagerComponent(const EngineContextRef& engine);
void StopLocalControlMessagerComponent(const EngineContextRef& engine);
void DestroyLocalControlMessagerComponent(const EngineContextRef& engine);

}  // namespace vexo

#endif  // FEATURES_TRANSCODING_DATA_MANAGER_H_
