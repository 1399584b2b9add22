// Names of the route states of the subscriber-side performance policy.
#ifndef VIDEO_ROUTE_STATE_H_
#define VIDEO_ROUTE_STATE_H_

#include <stdint.h>

#include <string>

namespace nbr {

// "kInitState" 0, "kOtherToT1" 1, "kMainToT1" 2, "kOtherToS1" 3 ...
// "kMainToMute" 14; any other text 15.
int32_t RouteStateFromName(const std::string& name);

}  // namespace nbr

#endif  // VIDEO_ROUTE_STATE_H_
