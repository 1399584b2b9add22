/*
 * Built-in tables of the video send path, used where the engine
 * configuration supplies none: the target bitrate table by resolution and
 * frame rate and the balance grade maps per stream type. Each is built once
 * on first use (concurrent first callers build it once) and read without
 * locks afterwards. Also names the configuration records the quality
 * control reads by their roles.
 */
#ifndef MEDIA_ENGINE_CONFIG_NBR_VIDEO_SEND_TABLES_H_
#define MEDIA_ENGINE_CONFIG_NBR_VIDEO_SEND_TABLES_H_

#include <stdint.h>

#include <map>
#include <vector>

#include "media_engine/config/vexortc_engine_configure.h"
#include "media_engine/config/vexortc_engine_configure_tables.h"

namespace nbr {

struct TargetBitrateEntry {
  int32_t framerate = 0;
  int32_t bitrate_bps = 0;
};

using TargetBitrateTable = std::map<int32_t, std::vector<TargetBitrateEntry>>;

// A balance grade configuration: pixel and frame-rate step factors and
// rows of (pixels, upgrade frame-rate cap, downgrade frame-rate floor).
using GradeConfig = AdaptionModeConfig;
using GradeRow = ConfigRow3;
// Grade mode (0 "clear_mode", 1 "smooth_mode") to its configuration.
using GradeMap = GradeModeMap;

// Rows of "codec_resoluion_qp" and
// "codec_resolution_bitrate_compression_ratio".
using CodecQpRow = CodecResolutionQp;
using CompressionRatioRow = CodecCompressionRatio;

const TargetBitrateTable& DefaultTargetBitrateTable();

// Stream type 0 (camera), the simulcast analysis, stream types 1 (screen
// share), 2 (screen cast) and 3 (screen cast to a peer). Never freed.
const GradeMap* DefaultCameraGradeMap();
const GradeMap* DefaultSimulcastGradeMap();
const GradeMap* DefaultScreenShareGradeMap();
const GradeMap* DefaultScreenCastGradeMap();
const GradeMap* DefaultScreenCastP2pGradeMap();

}  // namespace nbr

#endif  // MEDIA_ENGINE_CONFIG_NBR_VIDEO_SEND_TABLES_H_
