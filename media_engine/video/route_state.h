// Names of the route states of the subscriber-side performance policy.
#ifndef MEDIA_ENGINE_VIDEO_ROUTE_STATE_H_
#define MEDIA_ENGINE_VIDEO_ROUTE_STATE_H_

#include <stdint.h>

#include <string>

namespace nbr {

// "kInitState" 0, "kOtherToT1" 1, "kMainToT1" 2, "kOtherToS1" 3 ...
// "kMainToMute" 14; any other text 15.
int32_t RouteStateFromName(const std::string& name);

}  // namespace nbr

#endif  // MEDIA_ENGINE_VIDEO_ROUTE_STATE_H_
