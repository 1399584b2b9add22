// Engine components of live transcoding: the transcoding data manager
// (slot 39) and the client-side mixing's local control messager (slot 31).
#ifndef FEATURES_TRANSCODING_DATA_MANAGER_H_
#define FEATURES_TRANSCODING_DATA_MANAGER_H_

#include <atomic>

namespace vexo {

class EngineContextRef;

class TranscodingDataManager {};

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
