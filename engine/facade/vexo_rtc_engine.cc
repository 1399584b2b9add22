#include "engine/facade/vexo_rtc_engine.h"

#include <mutex>
#include <utility>

#include "base/engine/engine_log.h"
#include "base/engine/message_bus.h"
#include "base/engine/vexo_rtc_engine_properties.h"
#include "base/engine/weak_queue_ref.h"
#include "engine/bus/vexo_rtc_bus_params.h"
#include "engine/callbacks/engine_internal_event_handler.h"
#include "engine/callbacks/vexo_rtc_handler_manager.h"
#include "engine/engine_service_components.h"
#include "engine/facade/vexo_rtc_echo_test_processor.h"
#include "engine/facade/vexo_rtc_engine_startup.h"
#include "engine/factory/vexo_rtc_engine_factory.h"
#include "engine/kit/audio_kit_impl_base.h"
#include "engine/kit/engine_kit_impl_base.h"
#include "engine/kit/rtm_kit_impl_base.h"
#include "engine/kit/video_kit_impl_base.h"
#include "room/manager/room_manager.h"
#include "rtc/util/logsdk/engine_services.h"
#include "stats/traces/api_call_report.h"
#include "stats/traces/callback_names.h"
#include "stats/traces/fail_report_manager.h"
#include "stats/traces/room_stats_log.h"
#include "vexortc/vexo_rtc_version.h"

namespace vexo {
namespace {

constexpr char kSdkVersion[] = "3.45.114";
constexpr char kRtcEngineSourceFile[] = "vexo_rtc_engine";
constexpr int32_t kEchoTestWarning = -2017;

// Creation and destruction of multi-room engines are serialised.
std::mutex& EngineDoorMutex() {
  static std::mutex* mutex = new std::mutex();
  return *mutex;
}

void StopHandlerManager(const std::shared_ptr<EngineContextRef>& engine) {
  if (std::shared_ptr<EventHandlerManager> manager =
          GetEventHandlerManager(*engine))
    manager->Stop();
}

vexortc::IRtcEngine* CreateMultiRoomEngine(
    const char* app_id,
    vexortc::IRtcEngineEventHandler* handler,
    const char* parameters,
    const char* api_name) {
  if (!app_id || !handler)
    return nullptr;
  // The application keeps ownership of its handler.
  std::shared_ptr<vexortc::IRtcEngineEventHandler> holder(
      handler, [](vexortc::IRtcEngineEventHandler*) {});
  VexoRtcEngine* created = nullptr;
  auto install = [holder](const std::shared_ptr<EngineContextRef>& engine) {
    engine->SetComponent(kSlotEventHandlerHolder, holder);
    auto manager = std::make_shared<EventHandlerManager>(*engine);
    manager->SetEngineEventHandler(holder.get());
    manager->Start();
    engine->SetComponent(kSlotEventHandlerManager, manager);
  };
  std::string id(app_id);
  auto factory =
      [&created, id](const std::shared_ptr<EngineContextRef>& engine) -> void* {
    auto rtc_engine = std::make_shared<VexoRtcEngine>(id, engine);
    // Slot 0 is keyed by the interface address the application holds.
    vexortc::IRtcEngine* facade = rtc_engine.get();
    engine->SetComponent(kSlotEngine,
                         std::shared_ptr<void>(rtc_engine, facade));
    rtc_engine->Startup();
    created = rtc_engine.get();
    return facade;
  };
  std::lock_guard<std::mutex> lock(EngineDoorMutex());
  void* result = EngineFactory::CreateEngine(
      app_id, api_name, parameters, install, factory, &StopHandlerManager);
  return result ? created : nullptr;
}

}  // namespace

VexoRtcEngine::VexoRtcEngine(const std::string& app_id,
                             const std::shared_ptr<EngineContextRef>& engine)
    : engine_(engine),
      app_id_(app_id),
      engine_kit_(std::make_unique<EngineKitImplBase>(*engine, app_id)),
      audio_kit_(std::make_unique<AudioKitImplBase>(*engine)),
      video_kit_(std::make_unique<VideoKitImplBase>(*engine)),
      rtm_kit_(std::make_unique<RtmKitImplBase>(*engine)),
      echo_test_(std::make_shared<EchoTestProcessor>(*engine)) {}

VexoRtcEngine::~VexoRtcEngine() {
  Invalidate();
  VEXO_ENGINE_LOG(kEngineLogInfo, "RtcApiCall") << "EngineDestroy";
  echo_test_.reset();
  rtm_kit_.reset();
  video_kit_.reset();
  audio_kit_.reset();
  engine_kit_.reset();
  device_status_observer_.reset();
  network_status_monitor_.reset();
}

void VexoRtcEngine::SetKitsForTesting(
    std::unique_ptr<EngineKitImplBase> engine_kit,
    std::unique_ptr<AudioKitImplBase> audio_kit,
    std::unique_ptr<VideoKitImplBase> video_kit,
    std::unique_ptr<RtmKitImplBase> rtm_kit) {
  engine_kit_ = std::move(engine_kit);
  audio_kit_ = std::move(audio_kit);
  video_kit_ = std::move(video_kit);
  rtm_kit_ = std::move(rtm_kit);
}

void VexoRtcEngine::Startup() {
  PostEngineStartup(
      *this, engine_, SourceLocation(kRtcEngineSourceFile, __LINE__),
      {&network_status_monitor_, &device_status_observer_, &engine_kit_});
}

void VexoRtcEngine::Shutdown() {
  if (checkInEchoTesting())
    echo_test_->StopEchoTest();
  if (std::shared_ptr<RoomStatsLogComponent> stats =
          GetRoomStatsLogComponent(*engine_))
    stats->Clear();
  if (std::shared_ptr<FeedbackClient> feedback =
          GetFeedbackClientComponent(*engine_))
    feedback->ClearRoomInfos();
  GateWriteScope scope(engine_gate_);
  if (default_room_) {
    default_room_->destroy();
    default_room_ = nullptr;
  }
  WeakQueueRef worker(engine_->GetWorkerQueue(),
                      SourceLocation(kRtcEngineSourceFile, __LINE__));
  worker.InvokeSync([this, &worker] {
    if (internal_event_handler_) {
      worker.InvokeSync([this] {
        if (std::shared_ptr<StatsReportController> controller =
                GetStatsReportController(*engine_))
          if (std::shared_ptr<StatsCache> cache =
                  controller->GetStatsCache().lock())
            cache->SetPerformanceObserver(nullptr);
        if (std::shared_ptr<StreamManager> streams = GetStreamManager(*engine_))
          streams->SetEventSink(nullptr);
        internal_event_handler_->SetHandler(nullptr);
        internal_event_handler_->SetStreamObserver(nullptr);
        internal_event_handler_.reset();
      });
    }
    BusMessage end(kBusRoomLifecycle,
                   SourceLocation(kRtcEngineSourceFile, __LINE__));
    end.AddParam("api_name", MakeApiNameParam(1));
    end.Post(*engine_);
    if (std::shared_ptr<RoomManager> rooms = GetRoomManager(*engine_).lock()) {
      if (std::shared_ptr<FailReportManager> reports =
              rooms->GetFailReportManager().lock())
        reports->ReportPendingStreamResults();
    }
    network_status_monitor_.reset();
  });
  VEXO_ENGINE_LOG(kEngineLogInfo, "RtcApiCall") << "EngineShutdown";
}

bool VexoRtcEngine::checkInEchoTesting() {
  if (!echo_test_ || !echo_test_->echo_test_running())
    return false;
  VEXO_ENGINE_LOG(kEngineLogWarning, "RtcApiCall")
      << "there is a room in echo testing.";
  BusMessage warning(kBusEngineCallback,
                     SourceLocation(kRtcEngineSourceFile, __LINE__));
  warning.AddParam("callback_name", MakeCallbackNameParam(kOnWarning));
  warning.AddParam("warn", MakeIntParam(kEchoTestWarning));
  warning.Post(*engine_);
  return true;
}

int VexoRtcEngine::CheckJoinParams(const vexortc::UserInfo& user_info,
                                   const char* room_id) {
  return ::vexo::CheckJoinParams(user_info.uid, room_id);
}

VexoRtcRoom* VexoRtcEngine::CreateRtcRoomProxyInternal(const char* room_id,
                                                       int kind) {
  std::string id = room_id ? room_id : "";
  VexoRtcRoom* room = nullptr;
  if (std::shared_ptr<RoomManager> rooms = GetRoomManager(*engine_).lock()) {
    room = rooms->CreateRoom(*engine_, id, kind, true);
    if (room)
      room->SetEchoTestProcessor(echo_test_);
  }
  VEXO_ENGINE_LOG(kEngineLogInfo, "RtcApiCall")
      << "CreateRtcRoom, roomId: " << id;
  return room;
}

int VexoRtcEngine::joinRoom(const char* token,
                            const char* room_id,
                            const vexortc::UserInfo& user_info,
                            vexortc::RoomProfileType profile) {
  GateWriteScope scope(engine_gate_);
  // Both overloads and the rooms of the multi-room engine check the ids
  // alike, so one misuse gets one answer whichever form is called.
  if (CheckJoinParams(user_info, room_id) != 0) {
    VEXO_ENGINE_LOG(kEngineLogWarning, "RtcApiCall")
        << "joinRoom refused: invalid room id or user id";
    return -1;
  }
  if (CheckJoinToken(token) != 0)
    return -1;
  if (checkInEchoTesting())
    return -2;
  VexoRtcRoom* room = DefaultRoomForJoin(room_id);
  if (!room)
    return -2;
  // A join the room refuses is reported to the caller.
  return room->joinRoom(token, user_info, profile);
}

int VexoRtcEngine::joinRoom(const char* token,
                            const char* room_id,
                            const vexortc::UserInfo& user_info,
                            const vexortc::RoomConfig& config) {
  GateWriteScope scope(engine_gate_);
  if (CheckJoinParams(user_info, room_id) != 0) {
    VEXO_ENGINE_LOG(kEngineLogWarning, "RtcApiCall")
        << "joinRoom refused: invalid room id or user id";
    return -1;
  }
  if (CheckJoinToken(token) != 0)
    return -1;
  if (checkInEchoTesting())
    return -2;
  VexoRtcRoom* room = DefaultRoomForJoin(room_id);
  if (!room)
    return -2;
  return room->joinRoom(token, user_info, config);
}

VexoRtcRoom* VexoRtcEngine::DefaultRoomForJoin(const char* room_id) {
  if (!default_room_) {
    default_room_ = CreateRtcRoomProxyInternal(room_id, 0);
    if (!default_room_)
      return nullptr;
  }
  if (!default_room_->room_id().empty() && default_room_->room_id() != room_id)
    return nullptr;
  std::lock_guard<std::mutex> lock(settings_mutex_);
  default_room_->ApplyEngineSettings(pending_settings_);
  return default_room_;
}

void VexoRtcEngine::leaveRoom() {
  GateWriteScope scope(engine_gate_);
  if (!default_room_)
    return;
  default_room_->leaveRoom();
  default_room_->destroy();
  default_room_ = nullptr;
  std::shared_ptr<EngineProperties> properties = GetEngineProperties(*engine_);
  if (properties && properties->GetDeadAssert())
    VEXO_ENGINE_LOG(kEngineLogWarning, "RtcApiCall")
        << "leaveRoom: default room left (dead-assert mode)";
}

void VexoRtcEngine::destroy() {
  destroyRtcEngine(this);
}

VexoRtcRoom* VexoRtcEngine::default_room() {
  GateReadScope scope(engine_gate_);
  return default_room_;
}

PendingRoomSettings VexoRtcEngine::pending_settings() {
  std::lock_guard<std::mutex> lock(settings_mutex_);
  return pending_settings_;
}

std::string VexoRtcEngine::business_id() {
  return engine_kit_->GetBusinessId();
}

void VexoRtcEngine::emptyOperation() {}

int VexoRtcEngine::setRemoteUserPriority(const char* user_id,
                                         vexortc::RemoteUserPriority priority) {
  return engine_kit_->SetRemoteUserPriority("", user_id, priority);
}

void* VexoRtcEngine::nullManagerGetter1() {
  return nullptr;
}

void* VexoRtcEngine::nullManagerGetter2() {
  return nullptr;
}

void VexoRtcEngine::stopScreenCapture() {
  unpublishScreen();
  video_kit_->StopScreenVideoCapture();
}

int VexoRtcEngine::startEchoTest(const vexortc::EchoTestConfig& config,
                                 unsigned int delay_time) {
  return echo_test_->StartEchoTest(config, delay_time);
}

int VexoRtcEngine::stopEchoTest() {
  return echo_test_->StopEchoTest();
}

void VexoRtcEngine::startCloudProxy(
    const vexortc::CloudProxyConfiguration& cloud_proxies_info) {
  if (cloud_proxies_info.cloud_proxy_count <= 0 ||
      !cloud_proxies_info.cloud_proxies)
    return;
  engine_kit_->StartCloudProxy(cloud_proxies_info, true);
}

void VexoRtcEngine::stopCloudProxy() {
  engine_kit_->StartCloudProxy(vexortc::CloudProxyConfiguration(), false);
}

int VexoRtcEngine::setVideoSourceHWDeviceContext(void* hw_context) {
  return video_kit_->SetVideoSourceHWDeviceContext(hw_context);
}

bool VexoRtcEngine::registerRemoteEncodedAudioFrameObserver(
    vexortc::IRemoteEncodedAudioFrameObserver* observer) {
  return audio_kit_->RegisterRemoteEncodedAudioFrameObserver(observer);
}

bool VexoRtcEngine::registerLocalEncodedAudioFrameObserver(
    vexortc::ILocalEncodedAudioFrameObserver* observer) {
  return audio_kit_->RegisterLocalEncodedAudioFrameObserver(observer);
}

int VexoRtcEngine::pushExternalEncodedAudioFrame(
    vexortc::IEncodedAudioFrame* frame) {
  return audio_kit_->PushExternalEncodedAudioFrame(frame);
}

int VexoRtcEngine::pushExternalEncodedVideoFrame(
    vexortc::IEncodedVideoFrame* frame) {
  return video_kit_->PushExternalEncodedVideoFrameOfMain(frame);
}

int VexoRtcEngine::setupEngineMediaIo(const void* media_io) {
  return engine_kit_->SetupEngineMediaIo(media_io);
}

int VexoRtcEngine::startPushStream(int stream_type, const char* settings) {
  return engine_kit_->StartPushStream(stream_type, settings);
}

void VexoRtcEngine::setEngineInternalEventHandler(
    vexortc::IEngineInternalEventHandler* handler) {
  WeakQueueRef(engine_->GetWorkerQueue(),
               SourceLocation(kRtcEngineSourceFile, __LINE__))
      .InvokeSync([this, handler] {
        if (internal_event_handler_)
          internal_event_handler_->SetHandler(handler);
        else
          internal_event_handler_ =
              std::make_unique<EngineInternalEventHandler>(*engine_, handler);
      });
}

}  // namespace vexo

vexortc::IRtcEngine* createRtcEngine(const char* app_id,
                                     vexortc::IRtcEngineEventHandler* handler,
                                     const char* parameters) {
  return vexo::CreateMultiRoomEngine(app_id, handler, parameters,
                                     "CreateRtcEngine");
}

vexortc::IRtcEngine* createRtcEngineWithPtr(
    const char* app_id,
    vexortc::IRtcEngineEventHandler** handler,
    const char* parameters) {
  vexortc::IRtcEngineEventHandler* taken = nullptr;
  if (handler) {
    taken = *handler;
    *handler = nullptr;
  }
  return vexo::CreateMultiRoomEngine(app_id, taken, parameters,
                                     "CreateRtcEngineWithPtr");
}

void destroyRtcEngine(vexortc::IRtcEngine* engine) {
  if (!engine)
    return;
  std::lock_guard<std::mutex> lock(vexo::EngineDoorMutex());
  vexo::EngineFactory::DestroyEngine(
      static_cast<void*>(engine), "DestroyVexoRtcEngine",
      [](const std::shared_ptr<vexo::EngineContextRef>& context) {
        if (auto rtc_engine =
                context->GetComponentAs<vexortc::IRtcEngine>(vexo::kSlotEngine))
          static_cast<vexo::VexoRtcEngine*>(rtc_engine.get())->Shutdown();
      },
      &vexo::StopHandlerManager);
}

const char* getErrorDescription(int code) {
  switch (code) {
    case -1000:
      return "Token error. Get a new token and join room again.";
    case -1001:
      return "Failed to join room. Receive 5xx error when sending token or "
             "reconnecting.";
    case -1002:
      return "User does not have permission to publish media.";
    case -1003:
      return "User does not have permission to subscribe media.";
    case -1004:
      return "The account has been logged in other places.";
    case -1070:
      return "Over subscribe limit count.";
    case -2000:
      return "Failed to get room information. Received a non-200 error code.";
    case -2001:
      return "Failed to join room. Received a 5xx or 6xx error code three "
             "times when sending token or reconnecting.";
    case -2002:
      return "The user failed to publish local media data. Received a 5xx "
             "error code when sending a token or "
             "reconnecting.";
    case -2003:
      return "Subscribe to media data and received a 404 warning.";
    case -2004:
      return "Subscribe to media data and received a 5xx warning.";
    case -2005:
      return "The function should not be called.";
    case -2007:
      return "Server returned  invalid address. Receive a 414 error code when "
             "sending token or reconnecting.";
    case -2010:
      return "No need to call manual subscription because automatic "
             "subscription has been enabled.";
    case -2011:
      return "The signaling server is not linked or the link is broken. The "
             "custom broadcast message failed to "
             "send.";
    case -5001:
      return "App didn't have access to the camera.";
    case -5002:
      return "App didn't have access to the microphone.";
    case -5003:
      return "Failed to start recording device.";
    case -5004:
      return "Failed to start playout device.";
    // The engine's own returns. Each refusal also writes one engine log
    // line saying which argument or state was refused.
    case -1:
      return "Invalid argument, or the operation has nothing to act on (no "
             "room joined, the feature not enabled, the engine shutting "
             "down). The engine log names the argument.";
    case -2:
      return "Refused in the current state: already in the room, an echo "
             "test running, another user id than the last join, or another "
             "room than the one joined. Leave or stop first.";
    case -3:
      return "The device operation is not supported on this platform or by "
             "this device.";
    case -4:
      return "The file or device could not be opened or started. Check the "
             "path and that the device is present.";
    case -5:
      return "Already loaded or in use: unload or stop it first.";
    case -6:
      return "Not found: no such device, audio mixing or effect id.";
    // Message send results (onRoomMessageSendResult and
    // onUserMessageSendResult).
    case 100:
      return "The message was not sent: the room is not joined (or the "
             "connection is being re-established). Send after "
             "onRoomStateChanged reports the join.";
    case 103:
      return "The message was not sent: it is longer than 65536 bytes.";
    case 104:
      return "The message was not sent: the user id is empty.";
    case 105:
      return "The message was not sent: the engine is not logged in. Call "
             "login and wait for onLoginResult with 0.";
    case 106:
      return "The server message was not sent: no server parameters are "
             "set. Call setServerParams first.";
    // Room errors (onRoomStateChanged, onRoomError, onCreateRoomStateChanged).
    case -1006:
      return "The user was removed from the room by the administrator.";
    case -1007:
      return "Invalid room id: use 1 to 128 characters of A-Z, a-z, 0-9 and "
             "\"-\", \".\", \"@\", \"_\".";
    case -1009:
      return "The token has expired and the room was left. Get a new token "
             "and join again.";
    case -1010:
      return "The service refused the token update and the room was left. "
             "Get a new token and join again.";
    case -1011:
      return "The room was dissolved by the administrator.";
    case -1012:
      return "The service refused the join (code 451): the application or "
             "room is not allowed.";
    case -1013:
      return "A room with this id already exists in the engine: destroy it "
             "before creating another, or use the existing room.";
    case -1080:
      return "The service refused the publication (code 427 or 428) and the "
             "stream was stopped.";
    case -1082:
      return "The service refused the stream's attribute update (code 428).";
    case -1083:
      return "The multi-device sync subscription failed.";
    case -1084:
      return "The connection to the service failed while joining or in the "
             "room, the engine stopped trying and the room was left. The "
             "warning or error before it (-1085 to -1090) tells why; check "
             "the network and the service address, then join again.";
    // Connection causes (onError and onWarning of the engine handler).
    case -1085:
      return "Certificate not trusted: every access host's certificate was "
             "refused (its chain is not trusted, or it does not name the "
             "host) and the engine stopped connecting. Trust the service's "
             "CA (SSL_CERT_FILE or the system store) or use a host name the "
             "certificate names, then join again. As a warning: one of "
             "several hosts was refused so, the engine goes on with the "
             "others.";
    case -1086:
      return "Connection refused by an access host: nothing listens on its "
             "port, or a firewall rejects it. The engine goes on retrying; "
             "check the host and port in access_hosts and that the service "
             "runs there.";
    case -1087:
      return "An access host did not answer in time. The engine goes on "
             "retrying; check the network, a firewall that drops packets, "
             "or the proxy.";
    case -1088:
      return "The name of an access host could not be resolved. The engine "
             "goes on retrying; check the name in access_hosts and the DNS "
             "configuration.";
    case -1089:
      return "The service is gone: nothing came from it for a few seconds "
             "during the connection (the service stopped or the network "
             "path broke). The engine reconnects; remote users leave once "
             "the connection is reported lost (6) and come back after the "
             "reconnection.";
    case -1090:
      return "An access host could not be used: the network or host is "
             "unreachable, the connection was reset, or the host answered "
             "with an error or without server nodes. The engine goes on "
             "retrying; check the service address and the engine log.";
    // Room warnings (onRoomWarning, onRoomStateChanged).
    case -2009:
      return "Publishing needs the host role: call setUserRole with the host "
             "role first.";
    case -2013:
      return "The room does not send user join and leave notices.";
    case -2014:
      return "The local stream is already published in another room: "
             "unpublish it there first.";
    case -2016:
      return "A newer room with the same id replaced this one; it no longer "
             "joins or sends. Destroy it.";
    case -2017:
      return "Refused while an echo test runs: stop the echo test first.";
    // Device warnings and errors (onWarning, onError).
    case -4000:
    case -4003:
      return "The recording device could not be started. Check that a "
             "microphone is present and not disabled.";
    case -4002:
    case -4302:
      return "No permission to record audio.";
    case -4005:
    case -4305:
      return "The audio device is busy: another application holds it.";
    case -4100:
    case -4103:
      return "The playout device could not be started. Check that a speaker "
             "or headset is present.";
    case -4102:
      return "No playout device was found.";
    case -4202:
      return "The audio device stopped delivering data.";
    case -4300:
    case -4303:
      return "The screen audio capture could not be started.";
    case -5005:
      return "The recording device is in use by another application.";
    case -5006:
      return "The playout device is in use by another application.";
    case -5007:
      return "The recording device delivers silence: check that the "
             "microphone is not muted.";
    case -5008:
      return "Capture was refused: the audio source is external, or capture "
             "is not allowed now.";
    case -5009:
    case -5010:
      return "The screen audio source cannot change while screen audio is "
             "being captured: stop the capture first.";
    case -5011:
      return "The pitch is out of range and was not changed.";
    case -5012:
      return "The pushed audio frame has an unsupported format (sample rate "
             "or channel count).";
    case -5013:
      return "Two audio APIs conflict: the call was refused.";
    case -6001:
      return "The video canvas has no view: set a view before rendering.";
    case -6002:
      return "Invalid business id: use 1 to 128 characters of A-Z, a-z, 0-9 "
             "and \"-\", \".\", \"@\", \"_\".";
    // Forwarding of streams to other rooms (onForwardStreamStateChanged).
    case 1201:
      return "Forwarding: invalid argument (no destination rooms).";
    case 1202:
      return "Forwarding: the destination room's token is invalid.";
    case 1203:
      return "Forwarding: the service answered with an error.";
    case 1204:
      return "Forwarding: the user was removed from the destination room.";
    case 1205:
      return "Forwarding: not supported by the service.";
    default:
      return "No description.";
  }
}

const char* getSDKVersion() {
  return vexo::kSdkVersion;
}
