// The event handler manager (context slot 3): the single road by which engine
// events reach the application. It subscribes to the callback message types
// of the engine's bus, copies each record onto its own queue
// "rtc_callback_queue" and there dispatches it, by callback id, to the
// application's handlers. Every handler call therefore runs on that one
// thread, in publication order. Handlers are held without ownership.
#ifndef ENGINE_CALLBACKS_VEXO_RTC_HANDLER_MANAGER_H_
#define ENGINE_CALLBACKS_VEXO_RTC_HANDLER_MANAGER_H_

#include <atomic>
#include <map>
#include <memory>
#include <string>

#include "base/engine/lifetime_guard.h"
#include "base/engine/message_bus.h"
#include "base/engine/reader_writer_gate.h"
#include "base/engine/vexo_basic_engine_context.h"
#include "vexortc/vexo_rtc_engine_event_handler.h"
#include "vexortc/vexo_rtc_event_handler.h"

namespace vexo {

class TaskQueue;

// Start and Stop as the engine's component handling sees them.
class EngineComponent {
 public:
  virtual void Start() = 0;
  virtual void Stop() = 0;
  virtual ~EngineComponent() = default;
};

class EventHandlerManager : public LifetimeGuard, public EngineComponent {
 public:
  static constexpr char kSubscriberName[] = "EventHandlerManager";

  explicit EventHandlerManager(const EngineContextRef& engine);
  ~EventHandlerManager() override;

  // Starts the callback queue, clears the echo-test flag and subscribes.
  void Start() override;
  // Unsubscribes, clears every handler and stops the callback queue; returns
  // when no handler call runs any more (unless called from inside one).
  void Stop() override;

  // Install (or remove, with null) the DAREvuro or the engine handler.
  void SetDAREvuroEventHandler(vexortc::IDAREvuroEventHandler* handler);
  void SetEngineEventHandler(vexortc::IRtcEngineEventHandler* handler);
  // Drops `handler` wherever this manager holds it (engine, DAREvuro or room
  // handler). From another thread it returns once no call on the handler
  // runs; on the callback thread (a handler destroyed inside a call) the
  // clearing runs right after the current call, ahead of every queued one.
  void DetachHandler(const void* handler);
  // Applies a handler update record ("room_id" text, "handler" pointer).
  void UpdateRoomHandler(const BusMessage& message, bool take_gate);

  bool echo_test_active() const { return echo_test_active_.load(); }
  void set_echo_test_active(bool active) { echo_test_active_.store(active); }
  std::shared_ptr<TaskQueue> callback_queue() const { return callback_queue_; }
  const EngineContextRef& engine() const { return engine_; }

 private:
  friend void DispatchEngineCallback(EventHandlerManager* manager,
                                     const BusMessage& message);
  friend void DispatchRoomCallback(EventHandlerManager* manager,
                                   const BusMessage& message);
  friend void DispatchEngineDataCallback(EventHandlerManager* manager,
                                         const BusMessage& message);
  friend void DispatchRoomDataCallback(EventHandlerManager* manager,
                                       const BusMessage& message);

  using RoomHandlerHolder = std::shared_ptr<vexortc::IRTCRoomEventHandler>;

  void Subscribe(int32_t type,
                 void (EventHandlerManager::*handler)(const BusMessage&));
  void OnRoomCallback(const BusMessage& message);
  void OnEngineCallback(const BusMessage& message);
  void OnLogReport(const BusMessage& message);
  void OnHandlerUpdate(const BusMessage& message);
  void OnRoomDataCallback(const BusMessage& message);
  void OnEngineDataCallback(const BusMessage& message);
  void OnCallbackTask(const BusMessage& message);
  void PostCallback(const BusMessage& message,
                    void (*dispatch)(EventHandlerManager*, const BusMessage&));
  void DispatchLogReport(const BusMessage& message);
  void RunCallbackTask(const BusMessage& message);
  void ApplyRoomHandler(const std::string& room_id,
                        vexortc::IRTCRoomEventHandler* handler);
  void ClearHandlersLocked();
  // DetachHandler's clearing; the caller holds none of the gates.
  void DetachHandlerNow(const void* handler);
  // The room's handler holder, or empty. Room handler gate held by caller.
  RoomHandlerHolder FindRoomHandlerLocked(const std::string& room_id) const;

  ReaderWriterGate room_gate_;
  std::map<std::string, RoomHandlerHolder> room_handlers_;
  ReaderWriterGate darevuro_gate_;
  vexortc::IDAREvuroEventHandler* darevuro_handler_ = nullptr;
  std::shared_ptr<vexortc::IDAREvuroEventHandler> darevuro_holder_;
  ReaderWriterGate engine_gate_;
  vexortc::IRtcEngineEventHandler* engine_handler_ = nullptr;
  std::shared_ptr<vexortc::IRtcEngineEventHandler> engine_holder_;
  std::atomic<bool> echo_test_active_{false};
  std::shared_ptr<TaskQueue> callback_queue_;
  EngineContextRef engine_;
};

// Dispatchers, run on the callback queue with a copied record.
void DispatchEngineCallback(EventHandlerManager* manager,
                            const BusMessage& message);
void DispatchRoomCallback(EventHandlerManager* manager,
                          const BusMessage& message);
void DispatchEngineDataCallback(EventHandlerManager* manager,
                                const BusMessage& message);
void DispatchRoomDataCallback(EventHandlerManager* manager,
                              const BusMessage& message);

// Drops `handler` from every live event handler manager of the process; the
// destructors of the public handler interfaces call it, so that a handler
// the application destroys (at the latest when main returns) is never called
// again.
void DetachEventHandlerEverywhere(const void* handler);

// The manager of context slot 3, or empty.
std::shared_ptr<EventHandlerManager> GetEventHandlerManager(
    const EngineContextRef& engine);

}  // namespace vexo

#endif  // ENGINE_CALLBACKS_VEXO_RTC_HANDLER_MANAGER_H_
