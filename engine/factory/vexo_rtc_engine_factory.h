// The one place where engines come into being and go away. Every engine kind
// calls CreateEngine with its install and factory steps and later
// DestroyEngine with its shutdown and final steps; the factory fixes the
// order of everything around them (context and runtime, log options,
// property store and parameters, component passes, start-up task).
#ifndef ENGINE_FACTORY_VEXO_RTC_ENGINE_FACTORY_H_
#define ENGINE_FACTORY_VEXO_RTC_ENGINE_FACTORY_H_

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

namespace vexo {

class EngineContextRef;

class EngineFactory {
 public:
  // The longest app id an engine takes, in characters.
  static constexpr size_t kMaxAppIdLength = 128;

  using Step = std::function<void(const std::shared_ptr<EngineContextRef>&)>;
  // Builds the engine object, stores it in slot 0, starts it and returns the
  // address stored there (null on failure).
  using FactoryStep =
      std::function<void*(const std::shared_ptr<EngineContextRef>&)>;

  // Returns the engine object's address, or null. Null ids or names, an app
  // id over kMaxAppIdLength, parameters over EngineParameters' bounds (one
  // log line names the bound), missing steps, and a factory step that fails
  // create nothing that stays: what was
  // made is released again (`final_step` runs then, when given, after the
  // components are destroyed). Waits first (bounded) for the detached
  // releases of earlier engines, so that a new engine always starts from
  // the process-wide parameters as they are after those releases.
  static void* CreateEngine(const char* app_id,
                            const char* api_name,
                            const char* parameters,
                            const Step& install_step,
                            const FactoryStep& factory_step,
                            const Step& final_step = Step());

  // Tears down the engine whose slot 0 holds `engine`; nothing for any other
  // address. Returns when the components are destroyed and the worker queue
  // has stopped; the context is removed on a detached thread.
  static void DestroyEngine(void* engine,
                            const char* api_name,
                            const Step& shutdown_step,
                            const Step& final_step);

  // Waits until every detached removal started so far has finished; false
  // when `timeout` passed first.
  static bool WaitForPendingReleases(std::chrono::milliseconds timeout);
  // The same with the factory's own bound, logging when it passes. A removal
  // that finds no engine left clears the process-wide parameters, so
  // parameters given (and engines created) right after a teardown wait for
  // it rather than be wiped by it.
  static void WaitForPendingReleasesBeforeNewState();

  // The start-up task posted at the end of a creation.
  static void EngineStartupTask(const std::shared_ptr<EngineContextRef>& engine,
                                int64_t create_time_ms);
};

}  // namespace vexo

#endif  // ENGINE_FACTORY_VEXO_RTC_ENGINE_FACTORY_H_
