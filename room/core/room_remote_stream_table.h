// The engine's table of remote streams as the room layer feeds it: each
// subscription the room makes is entered with its room and user, and taken
// out when the subscription ends, so that the engine can name the room and
// user of the decoded media it hands to the application. The table lives
// with the media manager, above the room layer; the engine installs a lookup
// that finds it for an engine context. Without a lookup, or when the media
// manager is gone, nothing is entered.
#ifndef ROOM_CORE_ROOM_REMOTE_STREAM_TABLE_H_
#define ROOM_CORE_ROOM_REMOTE_STREAM_TABLE_H_

#include <functional>
#include <memory>
#include <string>

#include "base/engine/vexo_basic_engine_context.h"

namespace vexo {

struct RoomRemoteStreamEntry {
  std::string stream_id;
  std::string room_id;
  std::string user_id;
  bool is_screen = false;
};

class RoomRemoteStreamTable {
 public:
  virtual ~RoomRemoteStreamTable() = default;
  // A stream id entered again takes the new entry.
  virtual void AddRemoteStream(const RoomRemoteStreamEntry& entry) = 0;
  virtual void RemoveRemoteStream(const std::string& stream_id) = 0;
  // The room's own publications: each publisher the room makes is entered
  // (so that what the engine records or hands out of it names its room and
  // stream) and taken out when the room destroys it. `session_id` is the
  // room session the stream was published in.
  virtual void AddLocalStream(const RoomRemoteStreamEntry& entry,
                              const std::string& session_id) {
    (void)entry, (void)session_id;
  }
  virtual void RemoveLocalStream(const std::string& stream_id) {
    (void)stream_id;
  }
};

using RoomRemoteStreamTableLookup =
    std::function<std::shared_ptr<RoomRemoteStreamTable>(
        const EngineContextRef&)>;

// Installs the process's lookup (an empty one removes it).
void SetRoomRemoteStreamTableLookup(RoomRemoteStreamTableLookup lookup);
// The engine's table, or empty.
std::shared_ptr<RoomRemoteStreamTable> GetRoomRemoteStreamTable(
    const EngineContextRef& engine);

}  // namespace vexo

#endif  // ROOM_CORE_ROOM_REMOTE_STREAM_TABLE_H_
