#include "media_engine/video/route_state.h"

namespace nbr {

int32_t RouteStateFromName(const std::string& name) {
  static const char* const kRouteStateNames[] = {
      "kInitState", "kOtherToT1", "kMainToT1",  "kOtherToS1",   "kOtherToS2",
      "kOtherToS3", "kOtherToS4", "kOtherToT0", "kOtherToMute", "kMainToS1",
      "kMainToS2",  "kMainToS3",  "kMainToS4",  "kMainToT0",    "kMainToMute"};
  for (int32_t i = 0; i < 15; ++i) {
    if (name == kRouteStateNames[i])
      return i;
  }
  return 15;
}

}  // namespace nbr
