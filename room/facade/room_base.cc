#include "room/facade/room_base.h"

#include <utility>

#include "base/engine/vexo_basic_task_queue.h"
#include "base/engine/weak_queue_ref.h"
#include "room/connection/signaling_manager.h"
#include "room/facade/room_message_module.h"
#include "room/manager/room_manager.h"
#include "room/manager/vexo_rtc_post_process_manager.h"
#include "room/vexo_rtc_room_event_sender.h"

namespace vexo {
namespace room_base {

constexpr char kSourceFile[] = "vexo_rtc_room";

}  // namespace room_base

RoomBase::RoomBase(const EngineContextRef& engine, const std::string& room_id)
    : guard_(this), engine_(engine), room_id_(room_id) {
  room_manager_ = GetRoomManager(engine_);
  std::shared_ptr<RoomManager> manager = room_manager_.lock();
  CreateRoomCore();
  room_core_->Init();
  if (manager)
    ApplyRoomSettings(manager->GetRoomSettings(), room_id_, room_core_.get());
  sender_ = std::make_shared<RTCRoomEventSender>(engine_, room_id_, "");
  room_core_->SetRoomEventSender(sender_);
  room_core_->AddRoomStateObserver(this);
  // The module follows the core's user id, state and session id as a
  // second state observer.
  message_module_ = std::make_shared<RoomMessageModule>(
      engine_, room_id_, std::string(), room_core_->room_state(),
      room_core_->session_id(), sender_, room_core_->message_statistics());
  room_core_->AddRoomStateObserver(message_module_.get());
  if (manager)
    manager->AddConnectionObserver(&connection_relay_);
}

void RoomBase::CreateRoomCore() {
  std::shared_ptr<RoomManager> manager = room_manager_.lock();
  int32_t signaling_state = 0;
  if (manager) {
    signaling_state = manager->GetRoomSettings().signaling_state;
  } else if (std::shared_ptr<SignalingManager> signaling =
                 GetSignalingManager(engine_)) {
    signaling_state = signaling->connection_state();
  }
  auto core = std::make_shared<RTCRoom>(
      engine_, room_id_, engine_.app_id(), signaling_state,
      manager ? manager->GetFailReportManager()
              : std::weak_ptr<FailReportManager>(),
      manager ? manager->GetPublishRoomArbiter()
              : std::weak_ptr<PublishRoomArbiter>(),
      MessageStatistics::Of(engine_));
  std::lock_guard<std::mutex> lock(core_mutex_);
  room_core_ = std::move(core);
}

void RoomBase::ApplyRoomSettings(const RoomSettings& settings,
                                 const std::string& room_id,
                                 RTCRoom* core) {
  if (!core)
    return;
  core->OnNetworkTypeChanged(settings.network_type);
  core->SetSdpOfferStatus(settings.sdp_offer_status, settings.sdp);
  core->SetBusinessId(settings.business_id);
  core->SetPublishFallbackOption(settings.publish_fallback_option);
  core->SetSubscribeFallbackOption(settings.subscribe_fallback_option);
  auto priorities = settings.remote_user_priorities.find(room_id);
  if (priorities == settings.remote_user_priorities.end())
    priorities = settings.remote_user_priorities.find("");
  if (priorities != settings.remote_user_priorities.end()) {
    for (const auto& entry : priorities->second)
      core->SetRemoteUserPriority(room_id, entry.first, entry.second);
  }
  auto game = settings.game_info.find(room_id);
  if (game != settings.game_info.end())
    core->SetGameInfo(room_id, game->second.first, game->second.second);
  const RoomRemoteVideoConfig& video = settings.default_remote_video_config;
  if (!settings.default_remote_video_user_id.empty() && video.width > 0 &&
      video.height != 0)
    core->SetRemoteVideoConfig(settings.default_remote_video_user_id, video);
  core->SetFgLabels(settings.fg_labels);
  core->SetSharedSourceUserId(settings.shared_source_user_id);
  core->SetSharedStreamId(settings.shared_stream_id,
                          settings.shared_stream_is_screen);
  core->SetUserWorkerType(settings.user_worker_type);
}

RoomBase::~RoomBase() {
  StopConnectionEvents();
  DestroyRoomCore();
  // The worker queue is gone: the core is released here.
  TearDownRoomCore();
  guard_.Reset();
}

void RoomBase::StopConnectionEvents() {
  if (std::shared_ptr<RoomManager> manager = room_manager_.lock())
    manager->RemoveConnectionObserver(&connection_relay_);
}

void RoomBase::DestroyRoomCore() {
  InvokeOnWorker(__LINE__, [this] { TearDownRoomCore(); });
}

void RoomBase::TearDownRoomCore() {
  std::shared_ptr<RTCRoom> core;
  std::shared_ptr<RTCRoomEventSender> sender;
  std::shared_ptr<RoomMessageModule> module;
  {
    std::lock_guard<std::mutex> lock(core_mutex_);
    core = std::move(room_core_);
    sender = std::move(sender_);
    module = std::move(message_module_);
  }
  if (core) {
    core->RemoveRoomStateObserver(this);
    if (module)
      core->RemoveRoomStateObserver(module.get());
  }
  module.reset();
  if (core)
    core->Destroy();
  // The core goes before the sender it reports through.
  core.reset();
  sender.reset();
}

bool RoomBase::PostToWorker(int line, std::function<void()> task) {
  std::shared_ptr<TaskQueue> queue = engine_.GetWorkerQueue().lock();
  if (!queue || !task)
    return false;
  queue->PostTask(SourceLocation(room_base::kSourceFile, line),
                  guard_.Guard(std::move(task)));
  return true;
}

bool RoomBase::InvokeOnWorker(int line, std::function<void()> task) {
  WeakQueueRef worker(engine_.GetWorkerQueue(),
                      SourceLocation(room_base::kSourceFile, line));
  return worker.InvokeSync(std::move(task));
}

void RoomBase::OnStateChanged(const std::string&,
                              const std::string&,
                              int32_t state) {
  last_room_state_.store(state);
}

void RoomBase::OnSessionChanged(const std::string&,
                                const std::string& session_id) {
  std::lock_guard<std::mutex> lock(core_mutex_);
  session_id_ = session_id;
}

void RoomBase::OnConnectionStateChanged(int32_t state,
                                        const std::string& connection_id) {
  std::shared_ptr<RTCRoom> core = room_core();
  if (!core)
    return;
  switch (state) {
    case 0:
      core->OnDisconnected();
      break;
    case 1:
      core->OnConnecting();
      break;
    case 2:
      core->OnReconnecting();
      break;
    case 3:
      core->OnConnected(connection_id);
      break;
    case 4:
      core->OnReconnected(connection_id);
      break;
    case 5:
      core->OnConnectionFailed();
      break;
    case 6:
      core->OnConnectionLost();
      break;
    default:
      break;
  }
}

void RoomBase::OnIceConnectionChange(int32_t state, int32_t detail) {
  if (std::shared_ptr<RTCRoom> core = room_core())
    core->OnIceConnectionChange(state, detail);
}

void RoomBase::OnIceInterrupted(bool interrupted) {
  if (std::shared_ptr<RTCRoom> core = room_core())
    core->OnIceInterrupted(interrupted);
}

void RoomBase::SetSdpOfferStatus(int32_t status, const std::string& sdp) {
  if (std::shared_ptr<RTCRoom> core = room_core())
    core->SetSdpOfferStatus(status, sdp);
}

void RoomBase::OnSdpOfferCreateInAdvance(int32_t status,
                                         const std::string& sdp,
                                         const std::string& connection_id) {
  if (std::shared_ptr<RTCRoom> core = room_core())
    core->OnSdpOfferCreateInAdvance(status, sdp, connection_id);
}

void RoomBase::OnAudioVolumeInfo(const RoomVolumeReport& report) {
  if (std::shared_ptr<RTCRoom> core = room_core())
    core->OnAudioVolumeInfo(report);
}

// The room's own handlers, named: a virtual call would read the vtable that
// the room's destruction may be rewriting.
void RoomBase::ConnectionRelay::OnConnectionStateChanged(
    int32_t state,
    const std::string& connection_id) {
  room_->RoomBase::OnConnectionStateChanged(state, connection_id);
}

void RoomBase::ConnectionRelay::OnIceConnectionChange(int32_t state,
                                                      int32_t detail) {
  room_->RoomBase::OnIceConnectionChange(state, detail);
}

void RoomBase::ConnectionRelay::OnIceInterrupted(bool interrupted) {
  room_->RoomBase::OnIceInterrupted(interrupted);
}

void RoomBase::ConnectionRelay::SetSdpOfferStatus(int32_t status,
                                                  const std::string& sdp) {
  room_->RoomBase::SetSdpOfferStatus(status, sdp);
}

void RoomBase::ConnectionRelay::OnSdpOfferCreateInAdvance(
    int32_t status,
    const std::string& sdp,
    const std::string& connection_id) {
  room_->RoomBase::OnSdpOfferCreateInAdvance(status, sdp, connection_id);
}

void RoomBase::ConnectionRelay::OnAudioVolumeInfo(
    const RoomVolumeReport& report) {
  room_->RoomBase::OnAudioVolumeInfo(report);
}

}  // namespace vexo
