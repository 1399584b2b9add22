// Names of the CPU degradation transitions of the video encoding subsystem.
#ifndef MEDIA_ENGINE_VIDEO_DEGRADE_TRANSITION_H_
#define MEDIA_ENGINE_VIDEO_DEGRADE_TRANSITION_H_

#include <stdint.h>

#include <string>

namespace nbr {

enum DegradeTransition : int32_t {
  kInitState = 0,
  kOtherToT1 = 1,
  kMainToT1 = 2,
  kOtherToS1 = 3,
  kOtherToS2 = 4,
  kOtherToS3 = 5,
  kOtherToS4 = 6,
  kOtherToT0 = 7,
  kOtherToMute = 8,
  kMainToS1 = 9,
  kMainToS2 = 10,
  kMainToS3 = 11,
  kMainToS4 = 12,
  kMainToT0 = 13,
  kMainToMute = 14,
  kDegradeTransitionUnknown = 15,
};

// The value's name; 15 and any other value give an empty text.
std::string DegradeTransitionToString(int32_t value);
// Exact, case-sensitive match of a name; anything else gives 15.
int32_t DegradeTransitionFromString(const std::string& text);

}  // namespace nbr

#endif  // MEDIA_ENGINE_VIDEO_DEGRADE_TRANSITION_H_
