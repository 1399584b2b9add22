#include "media_engine/video_quality/nbr_video_quality_config.h"

namespace nbr {

const char* QualityModeName(int32_t mode) {
  switch (mode) {
    case kQualityModeBalance:
      return "balance";
    case kQualityModeMaintainResolution:
      return "maintain_resolution";
    case kQualityModeMaintainFramerate:
      return "maintain_framerate";
    default:
      return "disabled";
  }
}

const char* QualityControllerModeName(int32_t mode) {
  switch (mode) {
    case kQualityModeBalance:
      return "balance";
    case kQualityModeMaintainResolution:
      return "clear";
    case kQualityModeMaintainFramerate:
      return "smooth";
    default:
      return "disabled";
  }
}

const QualityModePreference& PreferenceOfMode(const VideoQualityConfig& config,
                                              int32_t mode) {
  if (mode == kQualityModeBalance)
    return config.balance;
  if (mode == kQualityModeMaintainResolution)
    return config.clear;
  return config.smooth;
}

QualityModePreference* MutablePreferenceOfMode(VideoQualityConfig* config,
                                               int32_t mode) {
  return const_cast<QualityModePreference*>(&PreferenceOfMode(*config, mode));
}

}  // namespace nbr
