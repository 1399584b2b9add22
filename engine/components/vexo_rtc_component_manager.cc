#include "engine/components/vexo_rtc_component_manager.h"

#include <string>

#include "audio/vexo_audio_engine_component.h"
#include "base/engine/engine_log.h"
#include "base/engine/process_parameter_table.h"
#include "base/engine/stop_watch.h"
#include "base/engine/task_thread.h"
#include "base/engine/vexo_basic_engine_context.h"
#include "base/engine/vexo_rtc_engine_properties.h"
#include "base/engine/weak_queue_ref.h"
#include "engine/components/remote_audio_properties_sources.h"
#include "engine/components/stream_info_registry.h"
#include "engine/engine_service_components.h"
#include "engine/video_manager/media_control_video_encode_profile_store.h"
#include "features/transcoding/local_control_message.h"
#include "features/transcoding_data_manager.h"
#include "pc/peer_connection/pc_factory_wrapper.h"
#include "room/manager/room_manager.h"
#include "room/session_mux/pc_session_mux.h"
#include "rtc/util/logsdk/engine_services.h"
#include "rtc/util/logsdk/log_report.h"
#include "rtc/util/logsdk/nbr_resource_manager_default.h"
#include "rtc/util/logsdk/webrtc_log_sink.h"
#include "stats/traces/api_call_report.h"
#include "stats/traces/room_stats_log.h"
#include "stats/traces/task_thread_component.h"
#include "vexortc/vexo_rtc_version.h"
#include "video/nodes/nbr_video_nodes.h"

namespace vexo {
namespace {

constexpr char kComponentManagerSourceFile[] = "vexo_rtc_component_manager";

// Runs `pass` on the worker queue and waits; skipped when the queue is gone.
void RunOnWorker(const std::shared_ptr<EngineContextRef>& engine,
                 int32_t line,
                 void (*pass)(const EngineContextRef&)) {
  if (!engine)
    return;
  std::weak_ptr<TaskQueue> queue = engine->GetWorkerQueue();
  EngineContextRef ref = *engine;
  WeakQueueRef(queue, SourceLocation(kComponentManagerSourceFile, line))
      .InvokeSync([ref, pass] { pass(ref); });
}

void CreatePass(const EngineContextRef& engine) {
  StopWatch watch;
  CreateFileSystemComponent(engine);
  CreateEngineVpaasConfigComponent(engine);
  CreateVideoVpaasDispatcherComponent(engine);
  CreateEngineVpaasDispatcherComponent(engine);
  CreateLogReportComponent(engine);
  watch.LogSinceLastPhase("init merribe log");
  std::shared_ptr<EngineProperties> properties = GetEngineProperties(engine);
  ReportSdkInitEngine(engine, properties ? properties->GetCreateTime() : 0, 0,
                      EngineContextRegistry::Count());
  CreateMediaControlConfigerComponent(engine);
  CreateVideoEncodeProfileStore(engine);
  CreateRoomStatsLogComponent(engine);
  CreateFeedbackClientComponent(engine, *GetDefaultDeviceId(), getSDKVersion());
  CreateWebRtcLogSink(
      engine, properties ? properties->GetWebrtcLogLevel() : std::string());
  CreateAudioEngineComponent(
      engine, properties != nullptr,
      properties && properties->GetUseSharedAudioEngine());
  watch.LogSinceLastPhase("create vexo audio engine");
  CreateWorkerThreadComponent(engine);
  CreateNetworkThreadComponent(engine);
  ComponentManager::CreatePcSignalThread(engine);
  CreateSignalingManagerComponent(engine);
  CreateResourceManagerComponent(engine);
  CreateMediaManagerComponent(engine);
  CreateMessagingManagerComponent(engine);
  CreateEventBusObserverComponent(engine);
  // The media engine that the factory wrapper builds fills its node factory
  // registry once; the video library's node makers must be in place before.
  nbr::InstallVideoNodeFactories();
  CreatePCFactoryWrapperComponent(engine);
  CreateStreamInfoRegistryComponent(engine);
  CreateServerConfigManagerComponent(engine);
  CreateSessionMuxComponent(engine);
  CreateRoomManagerComponent(engine);
  CreateStatsReportControllerComponent(engine);
  CreateStreamManagerComponent(engine);
  CreateTranscodingDataManager(engine);
  CreatePostProcessManagerComponent(engine);
}

void StartPass(const EngineContextRef& engine) {
  StartEngineVpaasConfigComponent(engine);
  StopWatch watch;
  StartSignalingManagerComponent(engine);
  watch.LogSinceLastPhase("signaling manager startup");
  std::shared_ptr<EngineProperties> properties = GetEngineProperties(engine);
  StartPCFactoryWrapperComponent(engine,
                                 properties && properties->GetReserved37());
  watch.LogSinceLastPhase("peerconnection factory initialize");
  StartMediaManagerComponent(engine);
  watch.LogSinceLastPhase("media manager startup");
  StartStreamInfoRegistryComponent(engine);
  StartServerConfigManagerComponent(engine);
  StartSessionMuxComponent(engine);
  // The remote audio properties report names its streams through the rooms
  // and follows the application's report switch.
  InstallRemoteAudioPropertiesSources(engine, GetPCSessionMux(engine).get());
  StartRoomManagerComponent(engine);
  StartStatsReportControllerComponent(engine);
  StartStreamManagerComponent(engine);
}

void StopPass(const EngineContextRef& engine) {
  StopStreamManagerComponent(engine);
  StopSignalingManagerComponent(engine);
  StopStreamInfoRegistryComponent(engine);
  StopServerConfigManagerComponent(engine);
  RemoveRemoteAudioPropertiesSources(GetPCSessionMux(engine).get());
  StopSessionMuxComponent(engine);
  StopRoomManagerComponent(engine);
  StopStatsReportControllerComponent(engine);
  StopMediaManagerComponent(engine);
  StopPCFactoryWrapperComponent(engine);
  ShutDownLocalControlMessager(engine);
}

void DestroyPass(const EngineContextRef& engine) {
  DestroyStatsReportControllerComponent(engine);
  DestroySessionMuxComponent(engine);
  DestroyServerConfigManagerComponent(engine);
  DestroyRoomManagerComponent(engine);
  DestroyStreamInfoRegistryComponent(engine);
  DestroyEventBusObserverComponent(engine);
  DestroyMessagingManagerComponent(engine);
  DestroyMediaManagerComponent(engine);
  DestroySignalingManagerComponent(engine);
  ComponentManager::DestroyPcSignalThread(engine);
  DestroyAudioEngineComponent(engine);
  DestroyResourceManagerComponent(engine);
  DestroyFeedbackClientComponent(engine);
  DestroyRoomStatsLogComponent(engine);
  DestroyVideoEncodeProfileStore(engine);
  DestroyMediaControlConfigerComponent(engine);
  DestroyLogReportComponent(engine);
  DestroyEngineVpaasDispatcherComponent(engine);
  DestroyVideoVpaasDispatcherComponent(engine);
  DestroyEngineVpaasConfigComponent(engine);
  DestroyFileSystemComponent(engine);
  DestroyNetworkThreadComponent(engine);
  DestroyLocalControlMessager(engine);
  ReleaseWebRtcLogSink(engine);
  DestroyStreamManagerComponent(engine);
  DestroyTranscodingDataManager(engine);
  DestroyPostProcessManagerComponent(engine);
}

}  // namespace

void ComponentManager::CreateComponents(
    const std::shared_ptr<EngineContextRef>& engine) {
  RunOnWorker(engine, 51, &CreatePass);
}

void ComponentManager::StartComponents(
    const std::shared_ptr<EngineContextRef>& engine) {
  RunOnWorker(engine, 200, &StartPass);
}

void ComponentManager::StopComponents(
    const std::shared_ptr<EngineContextRef>& engine) {
  RunOnWorker(engine, 224, &StopPass);
}

void ComponentManager::DestroyComponents(
    const std::shared_ptr<EngineContextRef>& engine) {
  RunOnWorker(engine, 132, &DestroyPass);
}

void ComponentManager::CreatePcSignalThread(const EngineContextRef& engine) {
  if (engine.HasComponent(kSlotPcSignalThread))
    return;
  auto thread = std::make_shared<TaskThread>();
  thread->SetName("pc_signal_thread", thread.get());
  engine.SetComponent(kSlotPcSignalThread, thread);
}

void ComponentManager::DestroyPcSignalThread(const EngineContextRef& engine) {
  if (engine.HasComponent(kSlotPcSignalThread))
    engine.RemoveComponent(kSlotPcSignalThread);
}

}  // namespace vexo
