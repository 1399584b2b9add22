// The video key table of the server configuration document: the video
// capture values the video source node reads, the member path each stands
// under, its key id and how its JSON value is tested and converted. The
// video configuration dispatcher's key observer (observer id 0) hands the
// table to the configuration store's dispatcher.
#ifndef RTC_UTIL_LOGSDK_VIDEO_CONFIG_KEYS_H_
#define RTC_UTIL_LOGSDK_VIDEO_CONFIG_KEYS_H_

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "base/media/nbr_message_value.h"
#include "media_engine/nbr_config_dispatcher_impl.h"
#include "modules/rtc_media/video_processing/video_effect_interfaces.h"

namespace vexo {

// Key ids of the video table.
enum VideoServerConfigKeys : int32_t {
  kVideoKeyFaceAE = 0,
  kVideoKeyDynamicFps = 1,
  kVideoKeyAutoSimulcast = 2,
  kVideoKeyEncoderConfig0 = 3,
  kVideoKeyEncoderConfig1 = 4,
  kVideoKeyEncoderConfig2 = 5,
  kVideoKeyEncoderConfig3 = 6,
  kVideoKeyDeviceScore = 7,
  kVideoKeyCaptureLimits = 8,
  kVideoKeyPixelRateBudget = 9,
  kVideoKeyCaptureBufferType = 11,
  kVideoKeyScreenScaleFilter = 12,
  // "engine_videoprocess"/"video_high_dynamic_range": the HDR processor's
  // configuration.
  kVideoKeyHdr = 13,
  kVideoKeyCamera2 = 14,
  kVideoKeyMinPublishHeight = 15,
  kVideoKeyQZCamera = 16,
  // "engine_videoprocess"/"video_min_target_framerate": the processor's
  // frame-rate cap and its lowest target.
  kVideoKeyMinTargetFramerate = 17,
  // "engine_VPM"/"screen_resolution_fps_table"/<kind>: one table per kind of
  // screen publishing.
  kVideoKeyScreenShareTable = 18,
  kVideoKeyScreenShareHighFpsTable = 19,
  kVideoKeyScreenP2PTable = 20,
  kVideoKeyScreenP2PHighFpsTable = 21,
  kVideoKeyScreenCastTable = 22,
  kVideoKeyScreenCastHighFpsTable = 23,
};

// "engine_VPM"/"autoSim" (key 2): automatic simulcast of a single camera
// profile. Members missing or of another kind keep their defaults.
struct AutoSimulcastConfig : public nbr::NbrMessageObject {
  bool enable = false;
  double brRatio = 0.33;
  double resRatio = 0.5;
  int32_t minBitrateKbps = 100;
  int32_t minDimension = 144;
};

// One of "engine_videocodec"/"enc_cfg"/"autoSim_0" to "autoSim_3" (keys 3
// to 6); `type` is the number at the end of its name, set by the reader.
struct EncoderConfigEntry : public nbr::NbrMessageObject {
  int32_t type = 0;
  bool enable = false;
  double brRatio = 0.0;
  double resRatio = 0.0;
  double fpsRatio = 0.0;
  int32_t maxQp = 0;
  int32_t minQp = 0;
  // "DyParam" as compact JSON text, copied and never interpreted.
  std::string dyParam;
  int32_t extra = 0;
};

// The dynamic frame-rate setting (key 1): "enable_dynamic_fps" and
// "min_dynamic_fps" of "enableVideoCaptureDynamicFps".
struct VideoDynamicFpsConfig : public nbr::NbrMessageObject {
  VideoDynamicFpsConfig(bool on, int32_t min) : enable(on), min_fps(min) {}
  bool enable = false;
  int32_t min_fps = 0;
};

// "engine_video_capture" (key 8): the camera capture limits. The first
// field is set to 1 by the reader (the video manager keeps its low-score
// flag there); members missing or not integers keep their defaults.
struct VideoCaptureLimits : public nbr::NbrMessageObject {
  int32_t low_score = 1;
  int32_t max_resolution_w = 1080;
  int32_t max_resolution_h = 720;
  int32_t min_resolution_w = 960;
  int32_t min_resolution_h = 540;
  int32_t max_fps = 30;
  int32_t min_fps = 15;
};

// A screen resolution/frame-rate table (keys 18 to 23): the server's rows,
// each a list of integers (width, height, fps, kbps when well formed), in
// the server's order. A value that is not an array of integer arrays is
// refused as a whole.
struct ScreenResolutionFpsRows : public nbr::NbrMessageObject {
  std::vector<std::vector<int32_t>> rows;
};

// Key 13: the HDR configuration. Members missing or of another kind keep
// their defaults; a value with no member accepted is refused.
struct VideoHdrConfigValue : public nbr::NbrMessageObject {
  VideoHdrConfigValue() = default;
  explicit VideoHdrConfigValue(VideoHdrConfig c) : config(std::move(c)) {}
  VideoHdrConfig config;
};

// Key 17: "enable" turns the processor's frame-rate cap on, "target_fps" is
// the lowest target it keeps. Members missing or of another kind keep their
// defaults; a value with no member accepted is refused.
struct MinTargetFramerateConfig : public nbr::NbrMessageObject {
  MinTargetFramerateConfig() = default;
  MinTargetFramerateConfig(bool on, int32_t fps)
      : enable(on), target_fps(fps) {}
  bool enable = false;
  int32_t target_fps = 15;
};

// The rows, built once, never freed.
const std::vector<nbr::NBRConfigEntry>& VideoConfigKeyTable();

// Observer id 0 of the configuration store's dispatcher.
class VideoConfigKeyObserver : public nbr::NBRConfigObserver {
 public:
  int32_t GetId() override { return 0; }
  const std::vector<nbr::NBRConfigEntry>& GetEntries() override {
    return VideoConfigKeyTable();
  }
};

}  // namespace vexo

#endif  // RTC_UTIL_LOGSDK_VIDEO_CONFIG_KEYS_H_
