// Creates, starts, stops and destroys the numbered components of an engine,
// in four passes with fixed orders. Each pass runs on the engine's worker
// queue while the caller waits; a pass whose worker queue is gone is skipped.
#ifndef ENGINE_COMPONENTS_VEXO_RTC_COMPONENT_MANAGER_H_
#define ENGINE_COMPONENTS_VEXO_RTC_COMPONENT_MANAGER_H_

#include <memory>

namespace vexo {

class EngineContextRef;

class ComponentManager {
 public:
  static void CreateComponents(const std::shared_ptr<EngineContextRef>& engine);
  static void StartComponents(const std::shared_ptr<EngineContextRef>& engine);
  static void StopComponents(const std::shared_ptr<EngineContextRef>& engine);
  static void DestroyComponents(
      const std::shared_ptr<EngineContextRef>& engine);

  // Slot 25: the task thread "pc_signal_thread", named, not started.
  static void CreatePcSignalThread(const EngineContextRef& engine);
  static void DestroyPcSignalThread(const EngineContextRef& engine);
};

}  // namespace vexo

#endif  // ENGINE_COMPONENTS_VEXO_RTC_COMPONENT_MANAGER_H_
