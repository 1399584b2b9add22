// The game voice engine's road to the application (context slot 3): it
// subscribes to five message types of the engine's bus (room callbacks
// 0x10005, engine callbacks 0x10002, room statistics 0x10007, game room
// events 0x120001, log reports 0x1), copies each message into a task on its
// own queue "rtc_callback_queue" and there calls the application's
// IGameRTCEventHandler, bringing codes into the ranges the game API names.
// Records the game handler has no operation for are dropped with a line
// "Unhandled callback" on standard error.
//
// Threads: publishers only copy and post; every handler call runs on the
// callback queue, one at a time in publication order, under the recursive
// dispatch lock (so a handler may call back into the engine on that thread).
// Stop never blocks on the dispatch lock: it unsubscribes, clears the handler
// with an urgent task (and at once when the lock is free), then stops the
// queue, which lets a running handler call finish and starts no other. The
// destructor waits for a running guarded task before the members go. The
// handler is never owned.
#ifndef ENGINE_GAME_GAME_RTC_EVENT_HANDLER_MANAGER_H_
#define ENGINE_GAME_GAME_RTC_EVENT_HANDLER_MANAGER_H_

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "base/engine/lifetime_guard.h"
#include "base/engine/message_bus.h"
#include "base/engine/reader_writer_gate.h"
#include "base/engine/vexo_basic_engine_context.h"
#include "vexortc/vexo_rtc_game_voice_engine.h"

namespace vexo {

class TaskQueue;

class GameRTCEventHandlerManager : public LifetimeGuard {
 public:
  static constexpr char kSubscriberName[] = "GameRTCEventHandlerManager";

  // Makes the callback queue (not started yet), tagged with the engine id.
  explicit GameRTCEventHandlerManager(const EngineContextRef& engine);
  ~GameRTCEventHandlerManager() override;

  // Installs the handler (null removes it); called before Start.
  void SetHandler(vexortc::IGameRTCEventHandler* handler);
  // Starts the callback queue and subscribes the five message types.
  void Start();
  // Unsubscribes, clears the handler and stops the callback queue; when it
  // returns no handler call runs or starts any more (unless called from
  // inside one, which then finishes first).
  void Stop();

  std::shared_ptr<TaskQueue> callback_queue() const { return callback_queue_; }
  // The room-to-local-user map, for tests and diagnostics.
  std::map<std::string, std::string> room_users();

 private:
  void Subscribe(
      int32_t type,
      void (GameRTCEventHandlerManager::*dispatch)(const BusMessage&));
  void DispatchRoom(const BusMessage& message);
  void DispatchEngine(const BusMessage& message);
  void DispatchStatistics(const BusMessage& message);
  void DispatchGameRoom(const BusMessage& message);
  void DispatchLog(const BusMessage& message);
  void ClearHandlerLocked();

  std::recursive_mutex dispatch_mutex_;
  std::map<std::string, std::string> room_users_;
  std::shared_ptr<TaskQueue> callback_queue_;
  EngineContextRef engine_;
  ReaderWriterGate handler_gate_;
  vexortc::IGameRTCEventHandler* handler_ = nullptr;
  std::shared_ptr<vexortc::IGameRTCEventHandler> holder_;
};

// The manager of context slot 3 of a game voice engine, or empty.
std::shared_ptr<GameRTCEventHandlerManager> GetGameRTCEventHandlerManager(
    const EngineContextRef& engine);

// The conversions of the game handler's codes (values outside the lists
// become 0 for room states and -1 for the others).
int32_t GameRoomState(int32_t state);
int32_t GameStreamState(int32_t state);
int32_t GameRoomWarning(int32_t warning);
int32_t GameRoomError(int32_t error);
int32_t GameLeaveReason(int32_t reason);
int32_t GameEngineWarning(int32_t warning);
int32_t GameQuality(int32_t quality);

}  // namespace vexo

#endif  // ENGINE_GAME_GAME_RTC_EVENT_HANDLER_MANAGER_H_
