#include "room/core/room_role_profile.h"

#include <gtest/gtest.h>

namespace vexo {

TEST(RoomRoleProfileTest, DefaultsAndChannelProfileCodes) {
  RoomRoleProfile pair;
  EXPECT_EQ(pair.GetClientRole(), 1);
  EXPECT_EQ(pair.GetRoomProfile(), 0);
  const int32_t kCodes[] = {0, 1, 2, 3, 4, 0, 1, 0, 2, 1,
                            1, 1, 1, 4, 4, 4, 5, 6, 0};
  for (int32_t profile = 0; profile <= 18; ++profile) {
    pair.SetRoomProfile(profile);
    EXPECT_EQ(ChannelProfileCode(pair), kCodes[profile]) << profile;
  }
  pair.SetRoomProfile(-1);
  EXPECT_EQ(ChannelProfileCode(pair), 0);
}

}  // namespace vexo
