/*
 * The quality configuration the quality-side analyses read from the engine
 * configuration ("VideoQuality" for camera content, "ScreenVideoQuality" for
 * screen content), named by its role here, and the quality modes.
 */
#ifndef MEDIA_ENGINE_VIDEO_QUALITY_NBR_VIDEO_QUALITY_CONFIG_H_
#define MEDIA_ENGINE_VIDEO_QUALITY_NBR_VIDEO_QUALITY_CONFIG_H_

#include <stdint.h>

#include "media_engine/config/vexortc_engine_configure_tables.h"

namespace nbr {

// Every member optional: "mode", the "balance", "clear" and "smooth"
// preferences and "vc1_birate_ratio".
using VideoQualityConfig = QualityModeConfig;
// "bitrate_table", "content_table", "min_qp", "max_qp", "min_pixels",
// "min_framerate", "scaler_min_qp", "scaler_max_qp".
using QualityModePreference = QpControlConfig;
// Rows of "bitrate_table": key pixels, first frame rate, second kbps.
using BitrateTableEntry = QpTableRow;
// Rows of "content_table": key pixels, first minimum and second maximum
// frame rate.
using ContentTableEntry = QpTableRow;

enum QualityMode : int32_t {
  kQualityModeBalance = 0,
  kQualityModeMaintainResolution = 1,  // "clear"
  kQualityModeMaintainFramerate = 2,   // "smooth"
  kQualityModeDisabled = 4,
};

// "balance", "maintain_resolution", "maintain_framerate", else "disabled".
const char* QualityModeName(int32_t mode);
// The quality controller's names: "balance", "clear", "smooth", "disabled".
const char* QualityControllerModeName(int32_t mode);
// The preference of a mode: "balance" for 0, "clear" for 1, "smooth" for
// every other mode.
const QualityModePreference& PreferenceOfMode(const VideoQualityConfig& config,
                                              int32_t mode);
QualityModePreference* MutablePreferenceOfMode(VideoQualityConfig* config,
                                               int32_t mode);

}  // namespace nbr

#endif  // MEDIA_ENGINE_VIDEO_QUALITY_NBR_VIDEO_QUALITY_CONFIG_H_
