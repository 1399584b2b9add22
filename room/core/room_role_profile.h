// The user's client role and the room profile, kept by the room as one pair,
// with the channel-profile code that the join request carries. (The video
// manager makes its video device manager itself, over the camera list of
// its track factory: CreateVideoDeviceManager,
// engine/video_manager/video_device_manager.h.)
#ifndef ROOM_CORE_ROOM_ROLE_PROFILE_H_
#define ROOM_CORE_ROOM_ROLE_PROFILE_H_

#include <cstdint>
#include <memory>

#include "base/engine/vexo_basic_engine_context.h"

namespace vexo {

class RoomRoleProfile {
 public:
  int32_t GetClientRole() const { return client_role_; }
  void SetClientRole(int32_t role) { client_role_ = role; }
  int32_t GetRoomProfile() const { return room_profile_; }
  void SetRoomProfile(int32_t profile) { room_profile_ = profile; }

 private:
  // 2 is the silent role.
  int32_t client_role_ = 1;
  int32_t room_profile_ = 0;
};

// The channel-profile code of the pair's room profile: the table's code for
// profiles 1 to 17, 0 for any other.
int32_t ChannelProfileCode(const RoomRoleProfile& pair);

}  // namespace vexo

#endif  // ROOM_CORE_ROOM_ROLE_PROFILE_H_
