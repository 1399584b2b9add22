#include "room/room_base.h"

#include <utility>

#include "base/engine/vexo_basic_task_queue.h"
#include "base/engine/weak_queue_ref.h"
#include "room/room_manager.h"
#include "room/room_message_module.h"
#include "room/signaling_manager.h"
#include "room/vexo_rtc_post_process_manager.h"
#include "room/vexo_rtc_room_event_sender.h"

namespace vexo {
namespace room_base {

constexpr char kSourceFile[] = "vexo_rtc_room";

}  // namespace room_base

RoomBase::RoomBase(const EngineContextRef& engine, const std::string& room_id)
    : guard_(this), engine_(engine), room_id_(room_id) {
  room_manager_ = GetRoomManager(engine_);
  std::shared_ptr<RoomManager> manager = room_manager_.lock();
  int32_t signaling_state = 0;
  if (std::shared_ptr<SignalingManager> signaling =
          GetSignalingManager(engine_))
    signaling_state = signaling->connection_state();
  room_core_ = std::make_shared<RTCRoom>(
      engine_, room_id_, engine_.app_id(), signaling_state,
      manager ? manager->GetFailReportManager()
              : std::weak_ptr<FailReportManager>(),
      manager ? manager->GetLocalStreamOwner()
              : std::weak_ptr<LocalStreamOwner>());
  room_core_->Init();
  sender_ = std::make_shared<RTCRoomEventSender>(engine_, room_id_, "");
  room_core_->SetRoomEventSender(sender_);
  room_core_->AddRoomStateObserver(this);
  message_module_ =
      std::make_shared<RoomMessageModule>(engine_, room_core_, sender_);
}

RoomBase::~RoomBase() {
  InvokeOnWorker(__LINE__, [this] { TearDownRoomCore(); });
  // The worker queue is gone: the core is released here.
  TearDownRoomCore();
  guard_.Reset();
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
  module.reset();
  if (core) {
    core->RemoveRoomStateObserver(this);
    core->Destroy();
  }
  // The core goes before the sender it reports through.
  core.reset();
  sender.reset();
}

void RoomBase::Disable() {
  InvokeOnWorker(__LINE__, [this] { TearDownRoomCore(); });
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

}  // namespace vexo
