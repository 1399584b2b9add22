#include "media_engine/video/degrade_transition.h"

namespace nbr {

namespace {

const char* const kDegradeTransitionNames[] = {
    "kInitState", "kOtherToT1", "kMainToT1",  "kOtherToS1",   "kOtherToS2",
    "kOtherToS3", "kOtherToS4", "kOtherToT0", "kOtherToMute", "kMainToS1",
    "kMainToS2",  "kMainToS3",  "kMainToS4",  "kMainToT0",    "kMainToMute",
};

constexpr int32_t kDegradeTransitionNameCount = static_cast<int32_t>(
    sizeof(kDegradeTransitionNames) / sizeof(kDegradeTransitionNames[0]));

}  // namespace

std::string DegradeTransitionToString(int32_t value) {
  if (value < 0 || value >= kDegradeTransitionNameCount)
    return std::string();
  return kDegradeTransitionNames[value];
}

int32_t DegradeTransitionFromString(const std::string& text) {
  for (int32_t i = 0; i < kDegradeTransitionNameCount; ++i) {
    if (text == kDegradeTransitionNames[i])
      return i;
  }
  return kDegradeTransitionUnknown;
}

}  // namespace nbr
