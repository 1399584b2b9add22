#include "media_engine/video/route_state.h"

#include <gtest/gtest.h>

namespace nbr {
namespace route_state_test {

TEST(RouteStateTest, NamesAndUnknown) {
  EXPECT_EQ(0, RouteStateFromName("kInitState"));
  EXPECT_EQ(8, RouteStateFromName("kOtherToMute"));
  EXPECT_EQ(10, RouteStateFromName("kMainToS2"));
  EXPECT_EQ(14, RouteStateFromName("kMainToMute"));
  EXPECT_EQ(15, RouteStateFromName("kmaintos2"));
  EXPECT_EQ(15, RouteStateFromName(""));
}

}  // namespace route_state_test
}  // namespace nbr
