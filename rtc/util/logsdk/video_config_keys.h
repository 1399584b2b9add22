// The video key table of the server configuration document (observer id
// 0): every video value the system reads, the member path it stands under,
// its key id, how its JSON value is tested and converted, and the records
// structured values are parsed into with their defaults. The video
// configuration dispatcher's key observer hands the table to the
// configuration store's dispatcher.
//
// Record parsers start from a record holding the defaults below and store
// each member that exists and has its field's kind (booleans must be JSON
// booleans, int32 fields take integers or numbers without fraction in
// range, double and float fields any number). A record is delivered only
// when at least one field (nested fields included) was stored; a value that
// is not an object stores nothing.
#ifndef RTC_UTIL_LOGSDK_VIDEO_CONFIG_KEYS_H_
#define RTC_UTIL_LOGSDK_VIDEO_CONFIG_KEYS_H_

#include <json/json.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/engine/vexo_basic_engine_context.h"
#include "base/media/nbr_message_value.h"
#include "media_engine/config/nbr_config_dispatcher_impl.h"
#include "modules/rtc_media/video_processing/video_effect_interfaces.h"

namespace vexo {

// Key ids of the video table, with their kinds and readers.
enum VideoServerConfigKeys : int32_t {
  kVideoKeyFaceAE = 0,              // bool: video source node
  kVideoKeyDynamicFps = 1,          // DynamicFpsConfig: video source node
  kVideoKeyAutoSimulcast = 2,       // AutoSimConfig: media control configurator
  kVideoKeyEncoderConfig0 = 3,      // EncoderSimConfig "autoSim_0"
  kVideoKeyEncoderConfig1 = 4,      // EncoderSimConfig "autoSim_1"
  kVideoKeyEncoderConfig2 = 5,      // EncoderSimConfig "autoSim_2"
  kVideoKeyEncoderConfig3 = 6,      // EncoderSimConfig "autoSim_3"
  kVideoKeyDeviceScore = 7,         // float: video manager
  kVideoKeyCaptureLimits = 8,       // VideoCaptureLimits: video manager
  kVideoKeyPixelRateBudget = 9,     // int32 "video_mbps": configurator
  kVideoKeyDynamicLayout = 10,      // DynamicLayoutConfig: no reader
  kVideoKeyCaptureBufferType = 11,  // int32: video source node
  // string: video manager ("FFMPegLanczos" and "LibYUVBox" pick the scaler).
  kVideoKeyScreenScaleFilter = 12,
  // "engine_videoprocess"/"video_high_dynamic_range": VideoHdrConfigValue,
  // the HDR processor's configuration.
  kVideoKeyHdr = 13,
  kVideoKeyCamera2 = 14,           // bool "videoCaptureEnableCamera2"
  kVideoKeyMinPublishHeight = 15,  // int32: configurator
  kVideoKeyQZCamera = 16,          // bool "videoCaptureEnableQZCamera"
  // "engine_videoprocess"/"video_min_target_framerate":
  // MinTargetFramerateConfig, the processor's frame-rate cap.
  kVideoKeyMinTargetFramerate = 17,
  // "engine_VPM"/"screen_resolution_fps_table"/<situation>: one
  // ScreenResolutionFpsTable per screen-sharing situation.
  kVideoKeyScreenShareTable = 18,
  kVideoKeyScreenShareHighFpsTable = 19,
  kVideoKeyScreenP2PTable = 20,
  kVideoKeyScreenP2PHighFpsTable = 21,
  kVideoKeyScreenCastTable = 22,
  kVideoKeyScreenCastHighFpsTable = 23,
};

// "enableVideoCaptureDynamicFps" (key 1).
struct DynamicFpsConfig : public nbr::NbrMessageObject {
  DynamicFpsConfig() = default;
  DynamicFpsConfig(bool on, int32_t min) : enable(on), min_fps(min) {}
  bool enable = false;  // "enable_dynamic_fps"
  int32_t min_fps = 0;  // "min_dynamic_fps"
};

// "engine_VPM"/"autoSim" (key 2): automatic simulcast of a single camera
// profile.
struct AutoSimConfig : public nbr::NbrMessageObject {
  bool enable = false;
  double brRatio = 0.33;
  double resRatio = 0.5;
  int32_t minBitrateKbps = 100;
  int32_t minDimension = 144;
};

// "DyParam" of an encoder simulcast entry. "name" is a number, not a text.
struct EncoderSimDyParam {
  int32_t envalue = 0;
  int32_t name = 0;
  bool hwflag = false;
};

// One of "engine_videocodec"/"enc_cfg"/"autoSim_0" to "autoSim_3" (keys 3
// to 6).
struct EncoderSimConfig : public nbr::NbrMessageObject {
  // The number at the end of the entry's name; never read from the
  // document: the media control configurator sets it when it takes the
  // entry.
  int32_t type = 0;
  bool enable = false;
  double brRatio = 0.8;
  double resRatio = 1.0;
  double fpsRatio = 1.0;
  int32_t maxQp = 51;
  int32_t minQp = 0;
  EncoderSimDyParam dyParam;
};

// "engine_video_capture" (key 8): the camera capture limits.
struct VideoCaptureLimits : public nbr::NbrMessageObject {
  // The forced flag: 1, never read from the document; the video manager
  // overwrites it (with its low-score flag) when it takes the record.
  int32_t low_score = 1;
  int32_t max_resolution_w = 1080;
  int32_t max_resolution_h = 720;
  int32_t min_resolution_w = 960;
  int32_t min_resolution_h = 540;
  int32_t max_fps = 30;
  int32_t min_fps = 15;
};

// "dynamic_layout" (key 10), all int32.
struct DynamicLayoutConfig : public nbr::NbrMessageObject {
  int32_t dynamic_audio_width_interval = 2;
  int32_t outside_threshold = 1;
  int32_t background_value_y = 208;
  int32_t background_value_u = 130;
  int32_t background_value_v = 127;
  int32_t sepline_background_value_y = 225;
  int32_t sepline_background_value_u = 128;
  int32_t sepline_background_value_v = 127;
  int32_t avatar_width = 120;
  int32_t avatar_height = 120;
};

// A screen resolution/frame-rate table (keys 18 to 23): the server's rows,
// each a list of int32 (width, height, fps, kbps when well formed), in the
// server's order. An empty table and empty rows are valid.
struct ScreenResolutionFpsTable : public nbr::NbrMessageObject {
  std::vector<std::vector<int32_t>> rows;
};

// Key 13: the HDR processor's configuration (`VideoHdrConfig` holds the
// fields and their defaults).
struct VideoHdrConfigValue : public nbr::NbrMessageObject {
  VideoHdrConfigValue() = default;
  explicit VideoHdrConfigValue(VideoHdrConfig c) : config(std::move(c)) {}
  VideoHdrConfig config;
};

// Key 17: "enable" turns the processor's frame-rate cap on, "target_fps" is
// the lowest target it keeps.
struct MinTargetFramerateConfig : public nbr::NbrMessageObject {
  MinTargetFramerateConfig() = default;
  MinTargetFramerateConfig(bool on, int32_t fps)
      : enable(on), target_fps(fps) {}
  bool enable = false;
  int32_t target_fps = 15;
};

// Earlier names of the records, kept for their readers.
using VideoDynamicFpsConfig = DynamicFpsConfig;
using AutoSimulcastConfig = AutoSimConfig;
using EncoderConfigEntry = EncoderSimConfig;
using ScreenResolutionFpsRows = ScreenResolutionFpsTable;

// Record and table parsers: the typed value (an owned object, type 11), or
// nothing when no field was stored (records) or the value breaks the table
// rule: an array of arrays whose elements are all int32 values.
std::optional<nbr::NbrMessageValue> ParseDynamicFpsConfig(
    const Json::Value& value);
std::optional<nbr::NbrMessageValue> ParseAutoSimConfig(
    const Json::Value& value);
std::optional<nbr::NbrMessageValue> ParseEncoderSimConfig(
    const Json::Value& value);
std::optional<nbr::NbrMessageValue> ParseVideoCaptureLimits(
    const Json::Value& value);
std::optional<nbr::NbrMessageValue> ParseDynamicLayoutConfig(
    const Json::Value& value);
std::optional<nbr::NbrMessageValue> ParseVideoHdrConfig(
    const Json::Value& value);
std::optional<nbr::NbrMessageValue> ParseMinTargetFramerateConfig(
    const Json::Value& value);
std::optional<nbr::NbrMessageValue> ParseScreenResolutionFpsTable(
    const Json::Value& value);

// The 24 rows in table order, built on first use (thread-safe) and shared by
// every engine of the process; never freed.
const std::vector<nbr::NBRConfigEntry>& VideoConfigKeyTable();

// The key observer of the video table (observer id 0), registered with the
// configuration store's dispatcher by the video configuration dispatcher.
// Keeps its engine's reference, which none of its operations reads.
class VideoConfigKeyObserver : public nbr::NBRConfigObserver {
 public:
  static constexpr int32_t kObserverId = 0;

  VideoConfigKeyObserver() = default;
  explicit VideoConfigKeyObserver(const EngineContextRef& engine)
      : engine_(engine) {}

  // 0.
  virtual int32_t GetObserverId() { return kObserverId; }
  // The process-wide video table.
  virtual const std::vector<nbr::NBRConfigEntry>& GetKeyTable() {
    return VideoConfigKeyTable();
  }

  // NBRConfigObserver: what the configuration dispatcher asks.
  int32_t GetId() final { return GetObserverId(); }
  const std::vector<nbr::NBRConfigEntry>& GetEntries() final {
    return GetKeyTable();
  }

  const EngineContextRef& engine() const { return engine_; }

 private:
  // -1: no engine (a reference that finds nothing and registers nothing).
  EngineContextRef engine_{-1};
};

}  // namespace vexo

#endif  // RTC_UTIL_LOGSDK_VIDEO_CONFIG_KEYS_H_
