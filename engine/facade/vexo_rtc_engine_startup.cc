#include "engine/facade/vexo_rtc_engine_startup.h"

#include "base/engine/stop_watch.h"
#include "base/engine/vexo_basic_task_queue.h"
#include "engine/engine_service_components.h"
#include "engine/kit/engine_kit_impl_base.h"
#include "room/manager/room_manager.h"
#include "rtc/util/logsdk/device_status_monitor.h"
#include "rtc/util/logsdk/network_status_monitor.h"
#include "stats/traces/api_call_report.h"
#include "stats/traces/fail_report_manager.h"

namespace vexo {

void PostEngineStartup(const LifetimeGuard& owner,
                       const std::shared_ptr<EngineContextRef>& engine,
                       const SourceLocation& location,
                       const EngineStartupMembers& members) {
  std::shared_ptr<TaskQueue> queue = engine->GetWorkerQueue().lock();
  if (!queue)
    return;
  queue->PostTask(location, owner.Wrap([&owner, engine, members] {
    StopWatch watch;
    *members.network_status_monitor = CreateNetworkStatusMonitor();
    std::unique_ptr<EngineKitImplBase>* engine_kit = members.engine_kit;
    (*members.network_status_monitor)
        ->Start(owner.Wrap([engine_kit](vexortc::NetworkType network_type,
                                        const char* debug_info) {
          (*engine_kit)->SetNetworkType(network_type, debug_info);
        }));
    watch.LogSinceLastPhase("init net reachability");
    *members.device_status_observer = CreateDeviceStatusObserver();
    EngineContextRef ref = *engine;
    (*members.device_status_observer)->Start(owner.Wrap([ref](int status) {
      SetTelemetryDeviceStatus(ref, status);
    }));
    watch.LogSinceLastPhase("init device status monitor");
    watch.LogSinceLastPhase("room manager startup");
    if (std::shared_ptr<RoomManager> rooms = GetRoomManager(*engine).lock()) {
      if (std::shared_ptr<FailReportManager> reports =
              rooms->GetFailReportManager().lock())
        reports->Start(*engine);
    }
  }));
}

}  // namespace vexo
