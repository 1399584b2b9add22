#include "engine/callbacks/vexo_rtc_handler_manager.h"

#include <algorithm>
#include <iostream>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "base/engine/event_handler_detach.h"
#include "base/engine/sync_event.h"
#include "base/engine/vexo_basic_task_queue.h"
#include "base/engine/vexo_rtc_engine_properties.h"
#include "engine/bus/vexo_rtc_bus_params.h"

namespace vexo {
namespace {

constexpr char kMonitorLogType[] = "live_webrtc_monitor_log";
constexpr int kStopTryLockAttempts = 20;

template <typename T>
std::shared_ptr<T> NonOwningHolder(T* pointer) {
  return pointer ? std::shared_ptr<T>(pointer, [](T*) {}) : nullptr;
}

void WriteHandlerDiagnostic(const char* text) {
  std::cerr << text << std::endl;
}

// Every live manager of the process, for DetachEventHandlerEverywhere. The
// list is never freed: handlers of static storage are destroyed during exit,
// after the function-local statics that were made after them.
struct LiveManager {
  EventHandlerManager* manager;
  GuardedRef ref;
};
struct LiveManagers {
  std::mutex mutex;
  std::vector<LiveManager> list;
};
LiveManagers& Managers() {
  static auto* managers = new LiveManagers();
  return *managers;
}

// The manager whose handler call runs on this thread, if any: its dispatch
// holds the manager's lifetime guard and the gates of the call.
thread_local EventHandlerManager* t_dispatching_manager = nullptr;

class DispatchingScope {
 public:
  explicit DispatchingScope(EventHandlerManager* manager)
      : previous_(t_dispatching_manager) {
    t_dispatching_manager = manager;
  }
  ~DispatchingScope() { t_dispatching_manager = previous_; }
  DispatchingScope(const DispatchingScope&) = delete;
  DispatchingScope& operator=(const DispatchingScope&) = delete;

 private:
  EventHandlerManager* previous_;
};

}  // namespace

void DetachEventHandlerEverywhere(const void* handler) {
  if (!handler)
    return;
  std::vector<LiveManager> managers;
  {
    LiveManagers& live = Managers();
    std::lock_guard<std::mutex> lock(live.mutex);
    managers = live.list;
  }
  for (const LiveManager& entry : managers) {
    if (entry.manager == t_dispatching_manager) {
      // Alive: its dispatch up this stack holds the guard.
      entry.manager->DetachHandler(handler);
      continue;
    }
    GuardedRef::Access access = entry.ref.Lock();
    if (access)
      entry.manager->DetachHandler(handler);
  }
}

constexpr char EventHandlerManager::kSubscriberName[];

EventHandlerManager::EventHandlerManager(const EngineContextRef& engine)
    : callback_queue_(std::make_shared<TaskQueue>(-1, "rtc_callback_queue")),
      engine_(engine) {
  callback_queue_->SetEngineId(engine.engine_id());
  SetEventHandlerDetachHook(&DetachEventHandlerEverywhere);
  LiveManagers& live = Managers();
  std::lock_guard<std::mutex> lock(live.mutex);
  live.list.push_back({this, GetGuardedRef()});
}

EventHandlerManager::~EventHandlerManager() {
  {
    LiveManagers& live = Managers();
    std::lock_guard<std::mutex> lock(live.mutex);
    live.list.erase(std::remove_if(live.list.begin(), live.list.end(),
                                   [this](const LiveManager& entry) {
                                     return entry.manager == this;
                                   }),
                    live.list.end());
  }
  Invalidate();
}

void EventHandlerManager::Start() {
  callback_queue_->Start();
  echo_test_active_.store(false);
  Subscribe(kBusRoomCallback, &EventHandlerManager::OnRoomCallback);
  Subscribe(kBusEngineCallback, &EventHandlerManager::OnEngineCallback);
  Subscribe(kBusLogReport, &EventHandlerManager::OnLogReport);
  Subscribe(kBusHandlerUpdate, &EventHandlerManager::OnHandlerUpdate);
  Subscribe(kBusRoomDataCallback, &EventHandlerManager::OnRoomDataCallback);
  Subscribe(kBusEngineDataCallback, &EventHandlerManager::OnEngineDataCallback);
  Subscribe(kBusCallbackTask, &EventHandlerManager::OnCallbackTask);
}

void EventHandlerManager::Subscribe(
    int32_t type,
    void (EventHandlerManager::*handler)(const BusMessage&)) {
  MessageBus::Subscribe(type, Wrap([this, handler](const BusMessage& message) {
                          (this->*handler)(message);
                        }),
                        kSubscriberName, engine_);
}

void EventHandlerManager::Stop() {
  for (int32_t type :
       {kBusRoomCallback, kBusEngineCallback, kBusLogReport, kBusHandlerUpdate,
        kBusRoomDataCallback, kBusEngineDataCallback, kBusCallbackTask}) {
    MessageBus::Unsubscribe(type, kSubscriberName, engine_);
  }
  // The clearing task runs ahead of every queued callback.
  callback_queue_->PostUrgentTask(VEXO_FROM_HERE, Wrap([this] {
                                    GateWriteScope room(room_gate_);
                                    GateWriteScope engine(engine_gate_);
                                    ClearHandlersLocked();
                                  }));
  // Clear at once unless a handler call holds the gates right now.
  for (int attempt = 0; attempt < kStopTryLockAttempts; ++attempt) {
    if (room_gate_.TryLockWrite()) {
      if (engine_gate_.TryLockWrite()) {
        ClearHandlersLocked();
        engine_gate_.UnlockWrite();
        room_gate_.UnlockWrite();
        break;
      }
      room_gate_.UnlockWrite();
    }
    std::this_thread::yield();
  }
  callback_queue_->Quit();
  callback_queue_->Stop(false);
}

void EventHandlerManager::ClearHandlersLocked() {
  // The DAREvuro handler has a gate of its own; it comes after the others.
  std::shared_ptr<vexortc::IDAREvuroEventHandler> darevuro;
  {
    GateWriteScope scope(darevuro_gate_);
    darevuro = std::move(darevuro_holder_);
    darevuro_handler_ = nullptr;
  }
  engine_holder_.reset();
  engine_handler_ = nullptr;
  room_handlers_.clear();
}

void EventHandlerManager::DetachHandler(const void* handler) {
  if (callback_queue_->IsCurrent()) {
    // The call in progress holds read sides of the gates; the clearing
    // task runs ahead of every queued callback.
    callback_queue_->PostUrgentTask(
        VEXO_FROM_HERE, Wrap([this, handler] { DetachHandlerNow(handler); }));
    return;
  }
  DetachHandlerNow(handler);
}

void EventHandlerManager::DetachHandlerNow(const void* handler) {
  // One gate at a time, as the setters take them.
  {
    GateWriteScope scope(engine_gate_);
    if (engine_handler_ &&
        static_cast<const void*>(engine_handler_) == handler) {
      engine_holder_.reset();
      engine_handler_ = nullptr;
    }
  }
  {
    GateWriteScope scope(darevuro_gate_);
    if (darevuro_handler_ &&
        static_cast<const void*>(darevuro_handler_) == handler) {
      darevuro_holder_.reset();
      darevuro_handler_ = nullptr;
    }
  }
  GateWriteScope scope(room_gate_);
  for (auto it = room_handlers_.begin(); it != room_handlers_.end();) {
    if (static_cast<const void*>(it->second.get()) == handler)
      it = room_handlers_.erase(it);
    else
      ++it;
  }
}

void EventHandlerManager::SetDAREvuroEventHandler(
    vexortc::IDAREvuroEventHandler* handler) {
  GateWriteScope scope(darevuro_gate_);
  darevuro_handler_ = handler;
  darevuro_holder_ = NonOwningHolder(handler);
}

void EventHandlerManager::SetEngineEventHandler(
    vexortc::IRtcEngineEventHandler* handler) {
  GateWriteScope scope(engine_gate_);
  engine_handler_ = handler;
  engine_holder_ = NonOwningHolder(handler);
}

void EventHandlerManager::OnRoomCallback(const BusMessage& message) {
  if (message.params().size() < 2) {
    WriteHandlerDiagnostic("Missing Callback event name");
    return;
  }
  PostCallback(message, &DispatchRoomCallback);
}

void EventHandlerManager::OnEngineCallback(const BusMessage& message) {
  if (message.params().empty()) {
    WriteHandlerDiagnostic("Missing Callback event name");
    return;
  }
  PostCallback(message, &DispatchEngineCallback);
}

void EventHandlerManager::OnLogReport(const BusMessage& message) {
  if (message.params().size() < 2 ||
      !BusMessage::GetParam(message, "log_type") ||
      !BusMessage::GetParam(message, "log_content")) {
    WriteHandlerDiagnostic("Invalidate Message for LogReport");
    return;
  }
  PostCallback(message,
               [](EventHandlerManager* manager, const BusMessage& record) {
                 manager->DispatchLogReport(record);
               });
}

void EventHandlerManager::OnRoomDataCallback(const BusMessage& message) {
  if (message.params().size() < 3) {
    WriteHandlerDiagnostic("Missing Callback event name");
    return;
  }
  PostCallback(message, &DispatchRoomDataCallback);
}

void EventHandlerManager::OnEngineDataCallback(const BusMessage& message) {
  if (message.params().empty()) {
    WriteHandlerDiagnostic("Missing Callback event name");
    return;
  }
  PostCallback(message, &DispatchEngineDataCallback);
}

void EventHandlerManager::OnCallbackTask(const BusMessage& message) {
  if (message.params().size() != 1) {
    WriteHandlerDiagnostic("This message can only contain one parameter.");
    return;
  }
  PostCallback(message,
               [](EventHandlerManager* manager, const BusMessage& record) {
                 manager->RunCallbackTask(record);
               });
}

void EventHandlerManager::PostCallback(const BusMessage& message,
                                       void (*dispatch)(EventHandlerManager*,
                                                        const BusMessage&)) {
  std::weak_ptr<TaskQueue> weak_queue = callback_queue_;
  std::shared_ptr<TaskQueue> queue = weak_queue.lock();
  if (!queue)
    return;
  // The copy shares the parameter values with the publisher's record.
  auto record = std::make_shared<BusMessage>(message);
  queue->PostTask(VEXO_FROM_HERE, Wrap([this, record, dispatch] {
                    DispatchingScope scope(this);
                    dispatch(this, *record);
                  }));
}

void EventHandlerManager::OnHandlerUpdate(const BusMessage& message) {
  if (message.params().size() != 2) {
    std::cerr << "Invalidate Handler Update Message" << std::flush;
    return;
  }
  if (callback_queue_->IsCurrent()) {
    // Published from inside a handler call: the dispatcher up this stack
    // holds the read side of the room handler gate.
    UpdateRoomHandler(message, false);
    return;
  }
  std::shared_ptr<SyncEvent> done = SyncEvent::Create();
  auto guard = std::make_shared<SyncEventGuard>(done);
  auto record = std::make_shared<BusMessage>(message);
  // This thread holds the read side of the lifetime guard until the update
  // has run or was dropped, so the task needs no guard of its own.
  callback_queue_->PostUrgentTask(VEXO_FROM_HERE, [this, record, guard] {
    UpdateRoomHandler(*record, true);
  });
  guard.reset();
  uint8_t result = 0;
  SyncEvent::Wait(done, &result);
}

void EventHandlerManager::UpdateRoomHandler(const BusMessage& message,
                                            bool take_gate) {
  const std::string* room_id = BusParamAt<std::string>(message, 1);
  vexortc::IRTCRoomEventHandler* const* handler =
      BusParamAt<vexortc::IRTCRoomEventHandler*>(message, 2);
  if (!room_id)
    return;
  vexortc::IRTCRoomEventHandler* new_handler = handler ? *handler : nullptr;
  if (take_gate) {
    GateWriteScope scope(room_gate_);
    ApplyRoomHandler(*room_id, new_handler);
  } else {
    ApplyRoomHandler(*room_id, new_handler);
  }
}

void EventHandlerManager::ApplyRoomHandler(
    const std::string& room_id,
    vexortc::IRTCRoomEventHandler* handler) {
  if (handler)
    room_handlers_[room_id] = NonOwningHolder(handler);
  else
    room_handlers_.erase(room_id);
}

EventHandlerManager::RoomHandlerHolder
EventHandlerManager::FindRoomHandlerLocked(const std::string& room_id) const {
  auto it = room_handlers_.find(room_id);
  return it == room_handlers_.end() ? nullptr : it->second;
}

void EventHandlerManager::DispatchLogReport(const BusMessage& message) {
  bool trace_active = false;
  if (std::shared_ptr<EngineProperties> properties =
          GetEngineProperties(engine_))
    trace_active = properties->GetLogReportTraceActive();
  GateReadScope engine_scope(engine_gate_);
  GateReadScope darevuro_scope(darevuro_gate_);
  if (!engine_handler_ && !darevuro_handler_)
    return;
  const std::string* log_type =
      BusParamByName<std::string>(message, "log_type");
  const std::string* log_content =
      BusParamByName<std::string>(message, "log_content");
  if (!log_type || !log_content)
    return;
  if (trace_active && *log_type == kMonitorLogType)
    return;
  if (auto holder = engine_holder_)
    holder->onLogReport(log_type->c_str(), log_content->c_str());
  else if (auto darevuro = darevuro_holder_)
    darevuro->onLogReport(log_type->c_str(), log_content->c_str());
}

void EventHandlerManager::RunCallbackTask(const BusMessage& message) {
  GateReadScope scope(engine_gate_);
  if (!engine_handler_)
    return;
  if (const auto* task = BusParamAt<std::function<void()>>(message, 1)) {
    if (*task)
      (*task)();
  }
}

std::shared_ptr<EventHandlerManager> GetEventHandlerManager(
    const EngineContextRef& engine) {
  return engine.GetComponentAs<EventHandlerManager>(kSlotEventHandlerManager);
}

}  // namespace vexo
