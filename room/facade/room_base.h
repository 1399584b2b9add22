// What a room facade shares with the game room: the life guard of its tasks,
// the room core, the room event sender and the room message module. It
// registers with the room manager as a connection observer (through a member
// relay, see `connection_relay_`) and forwards every connection event to its
// room core, hands a new room core the room-wide settings the room manager
// has stored, and follows the room core's state and session id. The room core
// is destroyed on the worker queue (Disable or the destructor), so every
// room-core operation stays on that queue.
//
// Life guard: tasks posted for the room carry the guard's gate and alive
// flag and run only while the flag is set; InvalidateGuard (and the
// destructor) take the writer side, so they wait for a running task and every
// later task does nothing.
#ifndef ROOM_FACADE_ROOM_BASE_H_
#define ROOM_FACADE_ROOM_BASE_H_

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "base/engine/source_location.h"
#include "base/engine/vexo_basic_engine_context.h"
#include "room/core/rtc_room.h"
#include "room/manager/room_connection_observer.h"
#include "room/shared_observer.h"

namespace vexo {

class RoomManager;
class RoomMessageModule;
class RTCRoomEventSender;

class RoomBase : public RoomStateObserver, public RoomConnectionObserver {
 public:
  RoomBase(const EngineContextRef& engine, const std::string& room_id);
  ~RoomBase() override;
  RoomBase(const RoomBase&) = delete;
  RoomBase& operator=(const RoomBase&) = delete;

  // Tears the room core down on the worker queue and waits (at once when
  // already on it); afterwards the core, the sender and the message module
  // are empty. Disable is the room facade's name of the same step.
  void Detach() { DestroyRoomCore(); }
  void Disable() { DestroyRoomCore(); }

  // Posts `task` to the worker queue under the life guard; dropped when the
  // queue is gone. False when it was not posted.
  bool PostToWorker(int line, std::function<void()> task);
  // Runs `task` on the worker queue and waits; false when it did not run.
  bool InvokeOnWorker(int line, std::function<void()> task);

  // Copies taken under the base's mutex: the tasks read them on the worker
  // queue, a few checks on the caller's thread.
  std::shared_ptr<RTCRoom> room_core() const {
    std::lock_guard<std::mutex> lock(core_mutex_);
    return room_core_;
  }
  std::shared_ptr<RTCRoomEventSender> event_sender() const {
    std::lock_guard<std::mutex> lock(core_mutex_);
    return sender_;
  }
  std::shared_ptr<RoomMessageModule> message_module() const {
    std::lock_guard<std::mutex> lock(core_mutex_);
    return message_module_;
  }
  int32_t last_room_state() const { return last_room_state_.load(); }
  bool room_disabled() const { return room_disabled_.load(); }

  const std::string& GetRoomId() const { return room_id_; }
  std::string session_id() const {
    std::lock_guard<std::mutex> lock(core_mutex_);
    return session_id_;
  }

  // RoomStateObserver.
  void OnStateChanged(const std::string& room_id,
                      const std::string& user_id,
                      int32_t state) override;
  void OnSessionChanged(const std::string& room_id,
                        const std::string& session_id) override;

  // RoomConnectionObserver: each does nothing without a room core. States
  // outside 0 to 5 are ignored.
  void OnConnectionStateChanged(int32_t state,
                                const std::string& connection_id) override;
  void OnIceConnectionChange(int32_t state, int32_t detail) override;
  void OnIceInterrupted(bool interrupted) override;
  void SetSdpOfferStatus(int32_t status, const std::string& sdp) override;
  void OnSdpOfferCreateInAdvance(int32_t status,
                                 const std::string& sdp,
                                 const std::string& connection_id) override;
  void OnAudioVolumeInfo(const RoomVolumeReport& report) override;

  // The room-wide settings as a new room core takes them: the room's own
  // priorities (else those stored for every room), the room's own game
  // information, the default remote video of a named user, and the rest.
  static void ApplyRoomSettings(const RoomSettings& settings,
                                const std::string& room_id,
                                RTCRoom* core);

 protected:
  void InvalidateGuard() { guard_.Reset(); }
  // Creates the room core from the room manager's signaling state, failure
  // report manager and publish-room arbiter and the engine's message
  // statistics (which the message module then counts through), releasing an
  // earlier one.
  virtual void CreateRoomCore();
  // Runs TearDownRoomCore on the worker queue and waits; nothing runs when
  // the queue is gone.
  void DestroyRoomCore();
  void TearDownRoomCore();
  void set_room_disabled() { room_disabled_.store(true); }

  SharedObserver guard_;
  EngineContextRef engine_;
  std::string room_id_;
  std::atomic<bool> room_disabled_{false};
  mutable std::mutex core_mutex_;
  std::shared_ptr<RTCRoomEventSender> sender_;
  std::shared_ptr<RTCRoom> room_core_;
  std::shared_ptr<RoomMessageModule> message_module_;
  std::atomic<int32_t> last_room_state_{0};
  std::weak_ptr<RoomManager> room_manager_;
  std::string session_id_;

 private:
  // Takes the relay out of the room manager's connection observers; a
  // broadcast in progress is waited for.
  void StopConnectionEvents();

  // What the room manager holds in place of the room: the manager calls it
  // from its own threads at any time, and a relay is a complete object from
  // before the room registers until after it unregisters, while the room's
  // own vtable is rewritten while the room (or a class derived from it) is
  // being made or destroyed. It calls the room's handlers not virtually.
  class ConnectionRelay : public RoomConnectionObserver {
   public:
    explicit ConnectionRelay(RoomBase* room) : room_(room) {}
    void OnConnectionStateChanged(int32_t state,
                                  const std::string& connection_id) override;
    void OnIceConnectionChange(int32_t state, int32_t detail) override;
    void OnIceInterrupted(bool interrupted) override;
    void SetSdpOfferStatus(int32_t status, const std::string& sdp) override;
    void OnSdpOfferCreateInAdvance(int32_t status,
                                   const std::string& sdp,
                                   const std::string& connection_id) override;
    void OnAudioVolumeInfo(const RoomVolumeReport& report) override;

   private:
    RoomBase* const room_;
  };
  ConnectionRelay connection_relay_{this};
};

}  // namespace vexo

#endif  // ROOM_FACADE_ROOM_BASE_H_
