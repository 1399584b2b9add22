#include "rtc/util/logsdk/video_config_keys.h"

#include <json/json.h>

#include <memory>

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

}  // namespace video_config_keys

const std::vector<nbr::NBRConfigEntry>& VideoConfigKeyTable() {
  namespace k = video_config_keys;
  static const auto* table = new std::vector<nbr::NBRConfigEntry>{
      {{"videoCaptureEnableFaceAE"}, kVideoKeyFaceAE, &k::ParseVideoBool},
      {{"enableVideoCaptureDynamicFps"},
       kVideoKeyDynamicFps,
       &k::ParseDynamicFps},
      {{"engine_common_in_sdk", "capture_buffer_type"},
       kVideoKeyCaptureBufferType,
       &k::ParseVideoInt32},
      {{"videoCaptureEnableCamera2"}, kVideoKeyCamera2, &k::ParseVideoBool},
      {{"videoCaptureEnableQZCamera"}, kVideoKeyQZCamera, &k::ParseVideoBool},
  };
  return *table;
}

}  // namespace vexo
