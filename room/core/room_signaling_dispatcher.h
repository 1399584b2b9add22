// Delivers the acknowledgements (bus type 0x1000d) and pushed events
// (0x1000f) that belong to one room to the room's handlers on the worker
// queue. An acknowledgement belongs to the room and session of the request it
// answers; an event names its room and session itself. Anything for another
// room or another session of this room is dropped.
//
// The bus handlers run on the publishing thread and only copy the message
// into a task; the tasks run under the dispatcher's life guard, so a task
// queued when the dispatcher goes does nothing.
#ifndef ROOM_CORE_ROOM_SIGNALING_DISPATCHER_H_
#define ROOM_CORE_ROOM_SIGNALING_DISPATCHER_H_

#include <functional>
#include <string>

#include "base/engine/vexo_basic_engine_context.h"
#include "room/shared_observer.h"

namespace vexo {

class BusMessage;
class RTCRoom;

class RoomSignalingDispatcher {
 public:
  RoomSignalingDispatcher(const EngineContextRef& engine,
                          RTCRoom* room,
                          const std::string& room_id);
  ~RoomSignalingDispatcher();
  RoomSignalingDispatcher(const RoomSignalingDispatcher&) = delete;
  RoomSignalingDispatcher& operator=(const RoomSignalingDispatcher&) = delete;

  // Whether (room id, session id) names this room's current session.
  bool MatchesRoomSession(const std::string& room_id,
                          const std::string& session_id) const;

 private:
  void OnAckMessage(const BusMessage& message);
  void OnPushMessage(const BusMessage& message);
  void PostToWorker(std::function<void()> task);

  SharedObserver guard_;
  EngineContextRef engine_;
  std::string subscriber_name_;
  RTCRoom* room_ = nullptr;
  std::string room_id_;
};

}  // namespace vexo

#endif  // ROOM_CORE_ROOM_SIGNALING_DISPATCHER_H_
