#include "room/core/room_role_profile.h"

namespace vexo {

int32_t ChannelProfileCode(const RoomRoleProfile& pair) {
  static constexpr int32_t kCodes[] = {1, 2, 3, 4, 0, 1, 0, 2, 1,
                                       1, 1, 1, 4, 4, 4, 5, 6};
  const int32_t profile = pair.GetRoomProfile();
  if (profile < 1 || profile > 17)
    return 0;
  return kCodes[profile - 1];
}

}  // namespace vexo
