// Engine components of the engine layer itself: the media manager (slot 19),
// the media control configurator (11), the server-configuration manager (21),
// the stats report controller (22) and the event bus observer (28), with the
// steps the component manager runs.
#ifndef ENGINE_ENGINE_SERVICE_COMPONENTS_H_
#define ENGINE_ENGINE_SERVICE_COMPONENTS_H_

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/engine/vexo_basic_engine_context.h"
#include "engine/components/vexo_rtc_stats_report_controller.h"
#include "engine/media_manager/media_control_configer.h"
#include "engine/media_manager/rtc_media_manager.h"
#include "room/manager/rtc_media_bridge.h"

namespace nbr {
class NBRAudioFrameReceiver;
}  // namespace nbr

namespace vexo {

class EngineInternalEventHandler;
class RoomRemoteStreamTable;

void CreateMediaManagerComponent(const EngineContextRef& engine);
// The engine's frame and data observer registry, or empty.
std::shared_ptr<FrameDataObserver> GetFrameDataObserverOf(
    const EngineContextRef& engine);
// The receiver of a remote audio stream's decoded audio: it hands every
// block to the engine's registry under the stream id. Null when the engine
// has no media manager.
std::shared_ptr<nbr::NBRAudioFrameReceiver> MakeRemoteAudioFrameReceiver(
    const EngineContextRef& engine,
    const std::string& stream_id,
    bool screen);
// The room layer's view of the engine's stream table, or empty.
std::shared_ptr<RoomRemoteStreamTable> FindRoomRemoteStreamTable(
    const EngineContextRef& engine);
std::shared_ptr<RtcMediaManager> GetMediaManagerComponent(
    const EngineContextRef& engine);
std::shared_ptr<MediaControlConfiger> GetMediaControlConfigerComponent(
    const EngineContextRef& engine);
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
