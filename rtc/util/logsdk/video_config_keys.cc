#include "rtc/util/logsdk/video_config_keys.h"

#include <memory>
#include <string>
#include <utility>

#include "rtc/util/logsdk/vpaas_config_value_parsers.h"

namespace vexo {
namespace video_config_keys {

// Counts the fields a record parser stored.
class RecordFieldReader {
 public:
  explicit RecordFieldReader(const Json::Value& object) : object_(object) {}
  template <typename T>
  void Read(const char* name, T* field) {
    if (ReadConfigField(object_, name, field))
      ++stored_;
  }
  int stored() const { return stored_; }

 private:
  const Json::Value& object_;
  int stored_ = 0;
};

template <typename Record>
nbr::NbrMessageValue OwnedRecord(std::shared_ptr<Record> record) {
  return nbr::NbrMessageValue::FromObject(std::move(record), sizeof(Record));
}

}  // namespace video_config_keys

std::optional<nbr::NbrMessageValue> ParseDynamicFpsConfig(
    const Json::Value& value) {
  auto config = std::make_shared<DynamicFpsConfig>();
  video_config_keys::RecordFieldReader r(value);
  r.Read("enable_dynamic_fps", &config->enable);
  r.Read("min_dynamic_fps", &config->min_fps);
  if (r.stored() == 0)
    return std::nullopt;
  return video_config_keys::OwnedRecord(std::move(config));
}

std::optional<nbr::NbrMessageValue> ParseAutoSimConfig(
    const Json::Value& value) {
  auto config = std::make_shared<AutoSimConfig>();
  video_config_keys::RecordFieldReader r(value);
  r.Read("enable", &config->enable);
  r.Read("brRatio", &config->brRatio);
  r.Read("resRatio", &config->resRatio);
  r.Read("minBitrateKbps", &config->minBitrateKbps);
  r.Read("minDimension", &config->minDimension);
  if (r.stored() == 0)
    return std::nullopt;
  return video_config_keys::OwnedRecord(std::move(config));
}

std::optional<nbr::NbrMessageValue> ParseEncoderSimConfig(
    const Json::Value& value) {
  auto config = std::make_shared<EncoderSimConfig>();
  video_config_keys::RecordFieldReader r(value);
  r.Read("enable", &config->enable);
  r.Read("brRatio", &config->brRatio);
  r.Read("resRatio", &config->resRatio);
  r.Read("fpsRatio", &config->fpsRatio);
  r.Read("maxQp", &config->maxQp);
  r.Read("minQp", &config->minQp);
  int stored = r.stored();
  // The nested record follows the same rule: its fields count when it is an
  // object holding members of their kinds.
  if (value.isObject()) {
    if (const Json::Value* dy = value.find("DyParam", "DyParam" + 7)) {
      video_config_keys::RecordFieldReader nested(*dy);
      nested.Read("envalue", &config->dyParam.envalue);
      nested.Read("name", &config->dyParam.name);
      nested.Read("hwflag", &config->dyParam.hwflag);
      stored += nested.stored();
    }
  }
  if (stored == 0)
    return std::nullopt;
  return video_config_keys::OwnedRecord(std::move(config));
}

std::optional<nbr::NbrMessageValue> ParseVideoCaptureLimits(
    const Json::Value& value) {
  auto limits = std::make_shared<VideoCaptureLimits>();
  video_config_keys::RecordFieldReader r(value);
  r.Read("max_resolution_w", &limits->max_resolution_w);
  r.Read("max_resolution_h", &limits->max_resolution_h);
  r.Read("min_resolution_w", &limits->min_resolution_w);
  r.Read("min_resolution_h", &limits->min_resolution_h);
  r.Read("max_fps", &limits->max_fps);
  r.Read("min_fps", &limits->min_fps);
  if (r.stored() == 0)
    return std::nullopt;
  return video_config_keys::OwnedRecord(std::move(limits));
}

std::optional<nbr::NbrMessageValue> ParseDynamicLayoutConfig(
    const Json::Value& value) {
  auto layout = std::make_shared<DynamicLayoutConfig>();
  video_config_keys::RecordFieldReader r(value);
  r.Read("dynamic_audio_width_interval", &layout->dynamic_audio_width_interval);
  r.Read("outside_threshold", &layout->outside_threshold);
  r.Read("background_value_y", &layout->background_value_y);
  r.Read("background_value_u", &layout->background_value_u);
  r.Read("background_value_v", &layout->background_value_v);
  r.Read("sepline_background_value_y", &layout->sepline_background_value_y);
  r.Read("sepline_background_value_u", &layout->sepline_background_value_u);
  r.Read("sepline_background_value_v", &layout->sepline_background_value_v);
  r.Read("avatar_width", &layout->avatar_width);
  r.Read("avatar_height", &layout->avatar_height);
  if (r.stored() == 0)
    return std::nullopt;
  return video_config_keys::OwnedRecord(std::move(layout));
}

std::optional<nbr::NbrMessageValue> ParseVideoHdrConfig(
    const Json::Value& value) {
  auto hdr = std::make_shared<VideoHdrConfigValue>();
  VideoHdrConfig& c = hdr->config;
  video_config_keys::RecordFieldReader r(value);
  r.Read("enabled", &c.enabled);
  r.Read("speedup", &c.speedup);
  r.Read("luma_collect", &c.luma_collect);
  r.Read("debugmode", &c.debugmode);
  r.Read("domain_name", &c.domain_name);
  r.Read("model_name", &c.model_name);
  r.Read("model_time_out", &c.model_time_out);
  r.Read("alg_type", &c.alg_type);
  r.Read("max_queue_size", &c.max_queue_size);
  r.Read("statistical_duration_ms", &c.statistical_duration_ms);
  r.Read("max_node_cost_ms", &c.max_node_cost_ms);
  r.Read("start_calc_index", &c.start_calc_index);
  r.Read("vexonn_inference_platform", &c.vexonn_inference_platform);
  r.Read("luma_thresh_low", &c.luma_thresh_low);
  r.Read("luma_thresh_mid", &c.luma_thresh_mid);
  r.Read("max_pipeline_count", &c.max_pipeline_count);
  if (r.stored() == 0)
    return std::nullopt;
  return video_config_keys::OwnedRecord(std::move(hdr));
}

std::optional<nbr::NbrMessageValue> ParseMinTargetFramerateConfig(
    const Json::Value& value) {
  auto config = std::make_shared<MinTargetFramerateConfig>();
  video_config_keys::RecordFieldReader r(value);
  r.Read("enable", &config->enable);
  r.Read("target_fps", &config->target_fps);
  if (r.stored() == 0)
    return std::nullopt;
  return video_config_keys::OwnedRecord(std::move(config));
}

std::optional<nbr::NbrMessageValue> ParseScreenResolutionFpsTable(
    const Json::Value& value) {
  if (!value.isArray())
    return std::nullopt;
  auto table = std::make_shared<ScreenResolutionFpsTable>();
  table->rows.reserve(value.size());
  for (const Json::Value& row : value) {
    if (!row.isArray())
      return std::nullopt;
    std::vector<int32_t> numbers;
    numbers.reserve(row.size());
    for (const Json::Value& number : row) {
      if (!number.isInt())
        return std::nullopt;
      numbers.push_back(number.asInt());
    }
    table->rows.push_back(std::move(numbers));
  }
  return video_config_keys::OwnedRecord(std::move(table));
}

const std::vector<nbr::NBRConfigEntry>& VideoConfigKeyTable() {
  constexpr auto kBool = &ConvertConfigValue<&ParseConfigBool>;
  constexpr auto kInt32 = &ConvertConfigValue<&ParseConfigInt32>;
  constexpr auto kFloat = &ConvertConfigValue<&ParseConfigFloat>;
  constexpr auto kString = &ConvertConfigValue<&ParseConfigString>;
  constexpr auto kEncoderSim = &ConvertConfigValue<&ParseEncoderSimConfig>;
  constexpr auto kTable = &ConvertConfigValue<&ParseScreenResolutionFpsTable>;
  // Built once; later calls return the same rows.
  static const auto* table = new std::vector<nbr::NBRConfigEntry>{
      {{"videoCaptureEnableFaceAE"}, kVideoKeyFaceAE, kBool},
      {{"enableVideoCaptureDynamicFps"},
       kVideoKeyDynamicFps,
       &ConvertConfigValue<&ParseDynamicFpsConfig>},
      {{"engine_VPM", "autoSim"},
       kVideoKeyAutoSimulcast,
       &ConvertConfigValue<&ParseAutoSimConfig>},
      {{"engine_videocodec", "enc_cfg", "autoSim_0"},
       kVideoKeyEncoderConfig0,
       kEncoderSim},
      {{"engine_videocodec", "enc_cfg", "autoSim_1"},
       kVideoKeyEncoderConfig1,
       kEncoderSim},
      {{"engine_videocodec", "enc_cfg", "autoSim_2"},
       kVideoKeyEncoderConfig2,
       kEncoderSim},
      {{"engine_videocodec", "enc_cfg", "autoSim_3"},
       kVideoKeyEncoderConfig3,
       kEncoderSim},
      {{"deviceScore"}, kVideoKeyDeviceScore, kFloat},
      {{"engine_video_capture"},
       kVideoKeyCaptureLimits,
       &ConvertConfigValue<&ParseVideoCaptureLimits>},
      {{"performance_table", "video_mbps"}, kVideoKeyPixelRateBudget, kInt32},
      {{"dynamic_layout"},
       kVideoKeyDynamicLayout,
       &ConvertConfigValue<&ParseDynamicLayoutConfig>},
      {{"engine_common_in_sdk", "capture_buffer_type"},
       kVideoKeyCaptureBufferType,
       kInt32},
      {{"engine_VPM", "screen_scale_filter"},
       kVideoKeyScreenScaleFilter,
       kString},
      {{"engine_videoprocess", "video_high_dynamic_range"},
       kVideoKeyHdr,
       &ConvertConfigValue<&ParseVideoHdrConfig>},
      {{"engine_videoprocess", "video_min_target_framerate"},
       kVideoKeyMinTargetFramerate,
       &ConvertConfigValue<&ParseMinTargetFramerateConfig>},
      {{"videoCaptureEnableQZCamera"}, kVideoKeyQZCamera, kBool},
      {{"videoCaptureEnableCamera2"}, kVideoKeyCamera2, kBool},
      {{"min_publish_limition", "height"}, kVideoKeyMinPublishHeight, kInt32},
      {{"engine_VPM", "screen_resolution_fps_table", "share"},
       kVideoKeyScreenShareTable,
       kTable},
      {{"engine_VPM", "screen_resolution_fps_table", "high_fps_share"},
       kVideoKeyScreenShareHighFpsTable,
       kTable},
      {{"engine_VPM", "screen_resolution_fps_table", "cast"},
       kVideoKeyScreenCastTable,
       kTable},
      {{"engine_VPM", "screen_resolution_fps_table", "high_fps_cast"},
       kVideoKeyScreenCastHighFpsTable,
       kTable},
      {{"engine_VPM", "screen_resolution_fps_table", "p2p"},
       kVideoKeyScreenP2PTable,
       kTable},
      {{"engine_VPM", "screen_resolution_fps_table", "high_fps_p2p"},
       kVideoKeyScreenP2PHighFpsTable,
       kTable},
  };
  return *table;
}

}  // namespace vexo
