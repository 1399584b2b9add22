#include "engine/factory/vexo_rtc_engine_factory.h"

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "base/engine/engine_clock.h"
#include "base/engine/engine_log.h"
#include "base/engine/persistent_cache.h"
#include "base/engine/process_parameter_table.h"
#include "base/engine/vexo_basic_engine_context.h"
#include "base/engine/vexo_basic_task_queue.h"
#include "base/engine/vexo_rtc_engine_properties.h"
#include "engine/components/vexo_rtc_component_manager.h"
#include "engine/factory/engine_log_forwarding.h"
#include "engine/factory/engine_parameters.h"
#include "engine/factory/ffmpeg_log_route.h"
#include "engine/media_manager/video_manager_tracks.h"
#include "engine/permissions/audio_recorder_permission.h"
#include "engine/permissions/media_permission.h"
#include "engine/room_bridge/room_engine_readers.h"
#include "media_engine/net/encryption/nbr_net_encryption_node.h"
#include "media_engine/net/fec/nbr_net_fec_generator_node.h"
#include "rtc/util/logsdk/async_http_client.h"
#include "rtc/util/logsdk/engine_services.h"
#include "rtc/util/logsdk/log_report.h"
#include "stats/traces/api_call_report.h"
#include "stats/traces/task_thread_component.h"

namespace vexo {
namespace {

constexpr char kFactorySourceFile[] = "vexo_rtc_engine_factory";
constexpr char kShowFileNameKey[] = "rtc_log_show_filename";
constexpr char kLogLevelKey[] = "rtc_log_level";
constexpr char kQueuePrioritySuffix[] = "worker_queue_priority";
constexpr std::chrono::seconds kPendingReleaseWait(5);

struct PendingReleases {
  std::mutex mutex;
  std::condition_variable cond;
  int count = 0;
};

PendingReleases& Releases() {
  static auto* releases = new PendingReleases();
  return *releases;
}

// The leading decimal integer of `text`; false when there is none.
bool LeadingInt(const std::string& text, int32_t* out) {
  if (text.empty())
    return false;
  char* end = nullptr;
  long value = std::strtol(text.c_str(), &end, 10);
  if (end == text.c_str())
    return false;
  *out = static_cast<int32_t>(value);
  return true;
}

void ApplyPersistentLogOptions() {
  std::string show = persistentcache_get_value(kShowFileNameKey);
  if (show == "1")
    SetEngineLogShowFileName(true);
  else if (show == "0")
    SetEngineLogShowFileName(false);
  int32_t level = 0;
  if (LeadingInt(persistentcache_get_value(kLogLevelKey), &level))
    SetEngineLogMinSeverity(level);
}

// The end of every teardown: the destroy pass, the property store, the
// caller's final step, the runtime and the task thread of slot 24.
void DestroyComponentsAndRuntime(
    const std::shared_ptr<EngineContextRef>& engine,
    const EngineFactory::Step& final_step) {
  ComponentManager::DestroyComponents(engine);
  DestroyEngineProperties(*engine);
  if (final_step)
    final_step(engine);
  engine->ShutdownRuntime();
  DestroyWorkerThreadComponent(*engine);
}

// Releases what a creation made, in the order of a teardown.
void ReleaseFailedCreation(const std::shared_ptr<EngineContextRef>& engine,
                           const EngineFactory::Step& final_step) {
  ComponentManager::StopComponents(engine);
  DestroyComponentsAndRuntime(engine, final_step);
  EngineContextRegistry::Destroy(engine->engine_id());
}

}  // namespace

void* EngineFactory::CreateEngine(const char* app_id,
                                  const char* api_name,
                                  const char* parameters,
                                  const Step& install_step,
                                  const FactoryStep& factory_step,
                                  const Step& final_step) {
  if (!app_id || !api_name || !install_step || !factory_step)
    return nullptr;
  // Outside texts over their bounds are refused before anything is made,
  // so that none of them reaches the engine's state or the persistent cache.
  if (strnlen(app_id, kMaxAppIdLength + 1) > kMaxAppIdLength) {
    VEXO_ENGINE_LOG(kEngineLogError, "RtcApiCall")
        << api_name << " refused: the app id is longer than " << kMaxAppIdLength
        << " characters";
    return nullptr;
  }
  if (const char* broken = EngineParameters::BrokenBound(parameters)) {
    VEXO_ENGINE_LOG(kEngineLogError, "RtcApiCall")
        << api_name << " refused: " << broken;
    return nullptr;
  }
  WaitForPendingReleasesBeforeNewState();
  // The video manager's local tracks: installed here, where every engine
  // starts, rather than by a static initialiser a plain link of the static
  // libraries would drop.
  InstallDefaultVideoTrackFactory();
  // Decoders, encoders and the recorder of every engine use FFmpeg.
  RouteFfmpegLogToEngineLog();
  // The engine log reaches the application's onLogReport, unless the
  // process installed a log sink of its own.
  ForwardEngineLogToApplication();
  // The microphone and camera checks ask the platform's capture
  // authorization (registering the same checker again changes nothing).
  SetMediaPermissionChecker(kMediaPermissionAudio, MicrophonePermissionChecker);
  SetMediaPermissionChecker(kMediaPermissionVideo, CameraPermissionChecker);
  const int64_t create_time_ms = WallClockNowMs();
  std::shared_ptr<EngineContextRef> engine;
  try {
    engine = std::make_shared<EngineContextRef>();
    engine->InitRuntime();
  } catch (const std::exception& e) {
    VEXO_ENGINE_LOG(kEngineLogError, "RtcApiCall")
        << "CreateEngine: no runtime: " << e.what();
    if (engine) {
      engine->ShutdownRuntime();
      EngineContextRegistry::Destroy(engine->engine_id());
    }
    return nullptr;
  }
  engine->SetAppId(app_id);
  ApplyPersistentLogOptions();
  CreateEngineProperties(*engine);
  std::shared_ptr<EngineProperties> properties = GetEngineProperties(*engine);
  if (parameters)
    EngineParameters::Instance().SetParameters(parameters, properties);
  if (properties) {
    properties->SetAppId(app_id);
    properties->SetCreateTime(create_time_ms);
  }
  InstallRoomEngineReaders();
  // The FEC and payload encryption nodes come from libraries above the media
  // engine: their factories are installed before a media engine is made.
  nbr::InstallFecNodeFactories();
  nbr::InstallEncryptionNodeFactories();
  install_step(engine);
  ComponentManager::CreateComponents(engine);
  ComponentManager::StartComponents(engine);

  int32_t priority = 0;
  if (LeadingInt(
          persistentcache_get_value(std::string(app_id) + kQueuePrioritySuffix),
          &priority)) {
    if (std::shared_ptr<TaskQueue> queue = engine->GetWorkerQueue().lock())
      queue->SetPriority(priority);
  }

  void* created = nullptr;
  try {
    created = factory_step(engine);
  } catch (const std::exception& e) {
    VEXO_ENGINE_LOG(kEngineLogError, "RtcApiCall")
        << "CreateEngine: factory step failed: " << e.what();
    created = nullptr;
  }
  if (!created) {
    // Nothing of a failed creation stays registered or running.
    engine->RemoveComponent(kSlotEngine);
    ReleaseFailedCreation(engine, final_step);
    return nullptr;
  }

  ReportRtcSdkApiCall(*engine,
                      properties ? properties->GetRoomKey() : std::string(),
                      api_name, 0, std::string());
  if (std::shared_ptr<TaskQueue> queue = engine->GetWorkerQueue().lock()) {
    queue->PostTask(SourceLocation(kFactorySourceFile, 113),
                    [engine, create_time_ms] {
                      EngineStartupTask(engine, create_time_ms);
                    });
  }
  return created;
}

void EngineFactory::EngineStartupTask(
    const std::shared_ptr<EngineContextRef>& engine,
    int64_t create_time_ms) {
  const int64_t count = EngineContextRegistry::Count();
  ReportSdkInitEngine(*engine, create_time_ms, 1, count);
  VEXO_ENGINE_LOG(kEngineLogInfo, "RtcApiCall")
      << "EngineStartup, timestamp: " << create_time_ms
      << ", engine_count: " << count;
}

void EngineFactory::DestroyEngine(void* engine_object,
                                  const char* api_name,
                                  const Step& shutdown_step,
                                  const Step& final_step) {
  if (!engine_object)
    return;
  std::shared_ptr<EngineContext> context =
      EngineContextRegistry::FindByComponent(kSlotEngine, engine_object);
  if (!context)
    return;
  const int64_t engine_id = context->engine_id();
  context.reset();
  auto engine = std::make_shared<EngineContextRef>(engine_id);

  if (shutdown_step)
    shutdown_step(engine);
  engine->RemoveComponent(kSlotEngine);
  ComponentManager::StopComponents(engine);
  ReportRtcSdkApiCall(*engine, std::string(), api_name ? api_name : "", 0,
                      std::string());
  FlushLogSdk();
  ClearCloudProxyList();
  DestroyComponentsAndRuntime(engine, final_step);
  engine.reset();

  {
    std::lock_guard<std::mutex> lock(Releases().mutex);
    ++Releases().count;
  }
  std::thread([engine_id] {
    EngineContextRegistry::Destroy(engine_id);
    if (EngineContextRegistry::Count() == 0)
      ProcessParameterTable::Clear();
    PendingReleases& releases = Releases();
    std::lock_guard<std::mutex> lock(releases.mutex);
    --releases.count;
    releases.cond.notify_all();
  }).detach();
}

void EngineFactory::WaitForPendingReleasesBeforeNewState() {
  if (!WaitForPendingReleases(kPendingReleaseWait)) {
    VEXO_ENGINE_LOG(kEngineLogWarning, "RtcApiCall")
        << "an earlier engine's release is still pending";
  }
}

bool EngineFactory::WaitForPendingReleases(std::chrono::milliseconds timeout) {
  PendingReleases& releases = Releases();
  std::unique_lock<std::mutex> lock(releases.mutex);
  return releases.cond.wait_for(lock, timeout,
                                [&releases] { return releases.count == 0; });
}

}  // namespace vexo
