// Engine components of the engine layer itself: the media manager (slot 19),
// the media control configurator (11), the server-configuration manager (21),
// the stats report controller (22) and the event bus observer (28), with the
// steps the component manager runs.
#ifndef ENGINE_ENGINE_SERVICE_COMPONENTS_H_
#define ENGINE_ENGINE_SERVICE_COMPONENTS_H_

#include <atomic>
#include <memory>
#include <mutex>

#include "base/engine/vexo_basic_engine_context.h"

namespace vexo {

class EngineInternalEventHandler;

class RtcMediaManager {
 public:
  void Startup() { running_ = true; }
  void Shutdown() { running_ = false; }
  bool running() const { return running_.load(); }

 private:
  std::atomic<bool> running_{false};
};

class MediaControlConfiger {};

class StatsReportController {
 public:
  void Start() { running_ = true; }
  void Stop() { running_ = false; }
  bool running() const { return running_.load(); }
  void SetInternalEventHandler(
      std::weak_ptr<EngineInternalEventHandler> handler);
  // Drops the reference to the internal event handler.
  void ClearInternalEventHandler();

 private:
  std::atomic<bool> running_{false};
  std::mutex mutex_;
  std::weak_ptr<EngineInternalEventHandler> internal_handler_;
};

void CreateMediaManagerComponent(const EngineContextRef& engine);
void StartMediaManagerComponent(const EngineContextRef& engine);
void StopMediaManagerComponent(const EngineContextRef& engine);
void DestroyMediaManagerComponent(const EngineContextRef& engine);
void CreateMediaControlConfigerComponent(const EngineContextRef& engine);
void DestroyMediaControlConfigerComponent(const EngineContextRef& engine);
void CreateServerConfigManagerComponent(const EngineContextRef& engine);
void StartServerConfigManagerComponent(const EngineContextRef& engine);
void StopServerConfigManagerComponent(const EngineContextRef& engine);
void DestroyServerConfigManagerComponent(const EngineContextRef& engine);
void CreateStatsReportControllerComponent(const EngineContextRef& engine);
void StartStatsReportControllerComponent(const EngineContextRef& engine);
void StopStatsReportControllerComponent(const EngineContextRef& engine);
void DestroyStatsReportControllerComponent(const EngineContextRef& engine);
std::shared_ptr<StatsReportController> GetStatsReportController(
    const EngineContextRef& engine);
// Also installs (and its destroy step clears) the process-wide network
// event sink.
void CreateEventBusObserverComponent(const EngineContextRef& engine);
void DestroyEventBusObserverComponent(const EngineContextRef& engine);
bool NetworkEventSinkInstalled();

}  // namespace vexo

#endif  // ENGINE_ENGINE_SERVICE_COMPONENTS_H_
