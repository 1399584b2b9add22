// The record the room keeps per remote user, built from the user entries of
// the signaling user-added events.
#ifndef ROOM_CORE_ROOM_USER_RECORD_H_
#define ROOM_CORE_ROOM_USER_RECORD_H_

#include <cstdint>
#include <string>

#include "room/signaling/signaling_message.h"

namespace vexo {

// The value of the room's remote-user map, keyed by user id.
struct RoomUserRecord {
  RoomUserRecord() = default;
  // Takes the id, extra info, both enable flags, the role and both server
  // mute values; `presetValue` keeps 100.
  explicit RoomUserRecord(const SignalingUserEntry& entry);
  explicit RoomUserRecord(const SignalingUserRecord& entry);
  // Copies the id, role, both enable flags and both server mute values;
  // `extraInfo` and `presetValue` keep what the record holds.
  RoomUserRecord& operator=(const SignalingUserEntry& entry);

  std::string userId;
  std::string extraInfo;
  bool videoEnabled = false;
  bool audioEnabled = false;
  std::string role;
  // The playback volume set for the user, in percent.
  int32_t presetValue = 100;
  int32_t serverMuteAudio = -1;
  int32_t serverMuteVideo = -1;
};

// The name older callers use.
using RemoteUserRecord = RoomUserRecord;

}  // namespace vexo

#endif  // ROOM_CORE_ROOM_USER_RECORD_H_
