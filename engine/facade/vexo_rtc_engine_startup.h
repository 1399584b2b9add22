// The start-up task both engine objects (VexoRtcEngine, DAREvuroImpl) post
// to their worker queue: it starts the network reachability monitor and
// the device status observer and then the room manager's fail reports,
// logging each phase's time.
#ifndef ENGINE_FACADE_VEXO_RTC_ENGINE_STARTUP_H_
#define ENGINE_FACADE_VEXO_RTC_ENGINE_STARTUP_H_

#include <memory>

#include "base/engine/lifetime_guard.h"
#include "base/engine/source_location.h"
#include "base/engine/vexo_basic_engine_context.h"

namespace vexo {

class DeviceStatusMonitor;
class EngineKitImplBase;
class NetworkStatusMonitor;

// The engine object's members the start-up task fills and uses. They belong
// to the `owner` given with them and live as long as it does.
struct EngineStartupMembers {
  // Set to the started network reachability monitor; its network types go
  // to `*engine_kit` as it is when they arrive.
  std::unique_ptr<NetworkStatusMonitor>* network_status_monitor = nullptr;
  // Set to the started device status observer; its states go to the
  // engine's telemetry identity.
  std::unique_ptr<DeviceStatusMonitor>* device_status_observer = nullptr;
  std::unique_ptr<EngineKitImplBase>* engine_kit = nullptr;
};

// Posts the start-up task with `location` to the worker queue of `engine`;
// the task and the monitors' callbacks run only while `owner` lives. Does
// nothing when the engine has no worker queue (any more). Any thread.
void PostEngineStartup(const LifetimeGuard& owner,
                       const std::shared_ptr<EngineContextRef>& engine,
                       const SourceLocation& location,
                       const EngineStartupMembers& members);

}  // namespace vexo

#endif  // ENGINE_FACADE_VEXO_RTC_ENGINE_STARTUP_H_
