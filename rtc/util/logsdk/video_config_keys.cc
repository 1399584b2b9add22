#include "rtc/util/logsdk/video_config_keys.h"

#include <json/json.h>

#include <memory>
#include <string>
#include <utility>

namespace vexo {
namespace video_config_keys {

using nbr::NbrMessageValue;

bool ParseVideoBool(const Json::Value& value, NbrMessageValue* out) {
  if (!value.isBool())
    return false;
  *out = NbrMessageValue::FromBool(value.asBool());
  return true;
}

bool ParseVideoInt32(const Json::Value& value, NbrMessageValue* out) {
  if (!value.isInt())
    return false;
  *out = NbrMessageValue::FromInt32(value.asInt());
  return true;
}

// An object with a bool "enable_dynamic_fps" and an int "min_dynamic_fps";
// either missing or of another kind refuses the whole value.
bool ParseDynamicFps(const Json::Value& value, NbrMessageValue* out) {
  if (!value.isObject())
    return false;
  const Json::Value& enable = value["enable_dynamic_fps"];
  const Json::Value& min_fps = value["min_dynamic_fps"];
  if (!enable.isBool() || !min_fps.isInt())
    return false;
  *out = NbrMessageValue::FromObject(
      std::make_shared<VideoDynamicFpsConfig>(enable.asBool(), min_fps.asInt()),
      sizeof(VideoDynamicFpsConfig));
  return true;
}

double MemberDouble(const Json::Value& object,
                    const char* name,
                    double fallback) {
  const Json::Value& v = object[name];
  return v.isNumeric() ? v.asDouble() : fallback;
}

int32_t MemberInt(const Json::Value& object,
                  const char* name,
                  int32_t fallback) {
  const Json::Value& v = object[name];
  return v.isInt() ? v.asInt() : fallback;
}

bool MemberBool(const Json::Value& object, const char* name, bool fallback) {
  const Json::Value& v = object[name];
  return v.isBool() ? v.asBool() : fallback;
}

bool ParseAutoSimulcast(const Json::Value& value, NbrMessageValue* out) {
  if (!value.isObject())
    return false;
  auto config = std::make_shared<AutoSimulcastConfig>();
  config->enable = MemberBool(value, "enable", config->enable);
  config->brRatio = MemberDouble(value, "brRatio", config->brRatio);
  config->resRatio = MemberDouble(value, "resRatio", config->resRatio);
  config->minBitrateKbps =
      MemberInt(value, "minBitrateKbps", config->minBitrateKbps);
  config->minDimension = MemberInt(value, "minDimension", config->minDimension);
  *out = NbrMessageValue::FromObject(config, sizeof(AutoSimulcastConfig));
  return true;
}

bool ParseEncoderConfigEntry(const Json::Value& value, NbrMessageValue* out) {
  if (!value.isObject())
    return false;
  auto entry = std::make_shared<EncoderConfigEntry>();
  entry->enable = MemberBool(value, "enable", false);
  entry->brRatio = MemberDouble(value, "brRatio", 0.0);
  entry->resRatio = MemberDouble(value, "resRatio", 0.0);
  entry->fpsRatio = MemberDouble(value, "fpsRatio", 0.0);
  entry->maxQp = MemberInt(value, "maxQp", 0);
  entry->minQp = MemberInt(value, "minQp", 0);
  if (value.isMember("DyParam")) {
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    entry->dyParam = Json::writeString(builder, value["DyParam"]);
  }
  *out = NbrMessageValue::FromObject(entry, sizeof(EncoderConfigEntry));
  return true;
}

bool ParseVideoFloat(const Json::Value& value, NbrMessageValue* out) {
  if (!value.isNumeric())
    return false;
  *out = NbrMessageValue::FromFloat(value.asFloat());
  return true;
}

bool ParseVideoText(const Json::Value& value, NbrMessageValue* out) {
  if (!value.isString())
    return false;
  std::string text = value.asString();
  const size_t size = text.size();
  *out = NbrMessageValue::FromObject(
      std::make_shared<nbr::NbrStringMessageObject>(std::move(text)), size);
  return true;
}

bool ParseCaptureLimits(const Json::Value& value, NbrMessageValue* out) {
  if (!value.isObject())
    return false;
  auto limits = std::make_shared<VideoCaptureLimits>();
  limits->low_score = 1;
  limits->max_resolution_w =
      MemberInt(value, "max_resolution_w", limits->max_resolution_w);
  limits->max_resolution_h =
      MemberInt(value, "max_resolution_h", limits->max_resolution_h);
  limits->min_resolution_w =
      MemberInt(value, "min_resolution_w", limits->min_resolution_w);
  limits->min_resolution_h =
      MemberInt(value, "min_resolution_h", limits->min_resolution_h);
  limits->max_fps = MemberInt(value, "max_fps", limits->max_fps);
  limits->min_fps = MemberInt(value, "min_fps", limits->min_fps);
  *out = NbrMessageValue::FromObject(limits, sizeof(VideoCaptureLimits));
  return true;
}

// Reads one member of a record when its kind matches, counting the members
// taken.
class MemberReader {
 public:
  explicit MemberReader(const Json::Value& object) : object_(object) {}
  void Bool(const char* name, bool* field) {
    const Json::Value& v = object_[name];
    if (v.isBool())
      *field = v.asBool(), ++taken_;
  }
  void Int(const char* name, int32_t* field) {
    const Json::Value& v = object_[name];
    if (v.isInt())
      *field = v.asInt(), ++taken_;
  }
  void Float(const char* name, float* field) {
    const Json::Value& v = object_[name];
    if (v.isNumeric())
      *field = static_cast<float>(v.asDouble()), ++taken_;
  }
  void Text(const char* name, std::string* field) {
    const Json::Value& v = object_[name];
    if (v.isString())
      *field = v.asString(), ++taken_;
  }
  // Taken only when every element is an int32.
  void IntList(const char* name, std::vector<int32_t>* field) {
    const Json::Value& v = object_[name];
    if (!v.isArray())
      return;
    std::vector<int32_t> values;
    for (const Json::Value& element : v) {
      if (!element.isInt())
        return;
      values.push_back(element.asInt());
    }
    *field = std::move(values);
    ++taken_;
  }
  int taken() const { return taken_; }

 private:
  const Json::Value& object_;
  int taken_ = 0;
};

bool ParseHdrConfig(const Json::Value& value, NbrMessageValue* out) {
  if (!value.isObject())
    return false;
  auto hdr = std::make_shared<VideoHdrConfigValue>();
  VideoHdrConfig& c = hdr->config;
  MemberReader r(value);
  r.Bool("enabled", &c.enabled);
  r.Bool("speedup", &c.speedup);
  r.Bool("luma_collect", &c.luma_collect);
  r.Bool("debugmode", &c.debugmode);
  r.Text("domain_name", &c.domain_name);
  r.Text("model_name", &c.model_name);
  r.Int("model_time_out", &c.model_time_out);
  r.IntList("alg_type", &c.alg_type);
  r.Int("max_queue_size", &c.max_queue_size);
  r.Int("statistical_duration_ms", &c.statistical_duration_ms);
  r.Int("max_node_cost_ms", &c.max_node_cost_ms);
  r.Int("start_calc_index", &c.start_calc_index);
  r.Int("vexonn_inference_platform", &c.vexonn_inference_platform);
  r.Float("luma_thresh_low", &c.luma_thresh_low);
  r.Float("luma_thresh_mid", &c.luma_thresh_mid);
  r.Int("max_pipeline_count", &c.max_pipeline_count);
  if (r.taken() == 0)
    return false;
  *out = NbrMessageValue::FromObject(hdr, sizeof(VideoHdrConfigValue));
  return true;
}

bool ParseMinTargetFramerate(const Json::Value& value, NbrMessageValue* out) {
  if (!value.isObject())
    return false;
  auto config = std::make_shared<MinTargetFramerateConfig>();
  MemberReader r(value);
  r.Bool("enable", &config->enable);
  r.Int("target_fps", &config->target_fps);
  if (r.taken() == 0)
    return false;
  *out = NbrMessageValue::FromObject(config, sizeof(MinTargetFramerateConfig));
  return true;
}

bool ParseScreenTable(const Json::Value& value, NbrMessageValue* out) {
  if (!value.isArray())
    return false;
  auto table = std::make_shared<ScreenResolutionFpsRows>();
  for (const Json::Value& row : value) {
    if (!row.isArray())
      return false;
    std::vector<int32_t> numbers;
    for (const Json::Value& number : row) {
      if (!number.isInt())
        return false;
      numbers.push_back(number.asInt());
    }
    table->rows.push_back(std::move(numbers));
  }
  *out = NbrMessageValue::FromObject(table, sizeof(ScreenResolutionFpsRows));
  return true;
}

}  // namespace video_config_keys

const std::vector<nbr::NBRConfigEntry>& VideoConfigKeyTable() {
  namespace k = video_config_keys;
  static const auto* table = new std::vector<nbr::NBRConfigEntry>{
      {{"videoCaptureEnableFaceAE"}, kVideoKeyFaceAE, &k::ParseVideoBool},
      {{"enableVideoCaptureDynamicFps"},
       kVideoKeyDynamicFps,
       &k::ParseDynamicFps},
      {{"engine_VPM", "autoSim"},
       kVideoKeyAutoSimulcast,
       &k::ParseAutoSimulcast},
      {{"engine_videocodec", "enc_cfg", "autoSim_0"},
       kVideoKeyEncoderConfig0,
       &k::ParseEncoderConfigEntry},
      {{"engine_videocodec", "enc_cfg", "autoSim_1"},
       kVideoKeyEncoderConfig1,
       &k::ParseEncoderConfigEntry},
      {{"engine_videocodec", "enc_cfg", "autoSim_2"},
       kVideoKeyEncoderConfig2,
       &k::ParseEncoderConfigEntry},
      {{"engine_videocodec", "enc_cfg", "autoSim_3"},
       kVideoKeyEncoderConfig3,
       &k::ParseEncoderConfigEntry},
      {{"deviceScore"}, kVideoKeyDeviceScore, &k::ParseVideoFloat},
      {{"engine_video_capture"},
       kVideoKeyCaptureLimits,
       &k::ParseCaptureLimits},
      {{"engine_VPM", "screen_scale_filter"},
       kVideoKeyScreenScaleFilter,
       &k::ParseVideoText},
      {{"engine_videoprocess", "video_high_dynamic_range"},
       kVideoKeyHdr,
       &k::ParseHdrConfig},
      {{"engine_videoprocess", "video_min_target_framerate"},
       kVideoKeyMinTargetFramerate,
       &k::ParseMinTargetFramerate},
      {{"performance_table", "video_mbps"},
       kVideoKeyPixelRateBudget,
       &k::ParseVideoInt32},
      {{"min_publish_limition", "height"},
       kVideoKeyMinPublishHeight,
       &k::ParseVideoInt32},
      {{"engine_common_in_sdk", "capture_buffer_type"},
       kVideoKeyCaptureBufferType,
       &k::ParseVideoInt32},
      {{"videoCaptureEnableCamera2"}, kVideoKeyCamera2, &k::ParseVideoBool},
      {{"videoCaptureEnableQZCamera"}, kVideoKeyQZCamera, &k::ParseVideoBool},
      {{"engine_VPM", "screen_resolution_fps_table", "share"},
       kVideoKeyScreenShareTable,
       &k::ParseScreenTable},
      {{"engine_VPM", "screen_resolution_fps_table", "high_fps_share"},
       kVideoKeyScreenShareHighFpsTable,
       &k::ParseScreenTable},
      {{"engine_VPM", "screen_resolution_fps_table", "p2p"},
       kVideoKeyScreenP2PTable,
       &k::ParseScreenTable},
      {{"engine_VPM", "screen_resolution_fps_table", "high_fps_p2p"},
       kVideoKeyScreenP2PHighFpsTable,
       &k::ParseScreenTable},
      {{"engine_VPM", "screen_resolution_fps_table", "cast"},
       kVideoKeyScreenCastTable,
       &k::ParseScreenTable},
      {{"engine_VPM", "screen_resolution_fps_table", "high_fps_cast"},
       kVideoKeyScreenCastHighFpsTable,
       &k::ParseScreenTable},
  };
  return *table;
}

}  // namespace vexo
