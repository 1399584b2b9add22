#include "engine/media_manager/typed_config_lookups.h"

#include <sstream>

#include "base/engine/engine_log.h"

namespace vexo {
namespace typed_config_lookups {

void WarnOtherType(int32_t key) {
  VEXO_ENGINE_LOG(kEngineLogWarning, "Media")
      << "video server config key " << key
      << " has an unexpected type, read as absent";
}

}  // namespace typed_config_lookups

std::optional<VideoCaptureLimits> GetCaptureLimits(
    const nbr::NBRMessageFieldMap& config,
    int32_t key) {
  const nbr::NbrMessageValue* value = config.find(key);
  if (!value)
    return std::nullopt;
  const auto* limits =
      dynamic_cast<const VideoCaptureLimits*>(value->object().get());
  if (!limits || value->type() != nbr::NbrMessageValue::kObject) {
    typed_config_lookups::WarnOtherType(key);
    return std::nullopt;
  }
  return *limits;
}

std::optional<std::string> GetConfigText(const nbr::NBRMessageFieldMap& config,
                                         int32_t key) {
  if (!config.contains(key))
    return std::nullopt;
  std::optional<std::string> text = config.get_string(key);
  if (!text)
    typed_config_lookups::WarnOtherType(key);
  return text;
}

std::optional<float> GetConfigFloat(const nbr::NBRMessageFieldMap& config,
                                    int32_t key) {
  if (!config.contains(key))
    return std::nullopt;
  std::optional<float> value = config.get_float(key);
  if (!value)
    typed_config_lookups::WarnOtherType(key);
  return value;
}

std::string VideoSolutionText(const VideoEncodeProfile& p) {
  std::ostringstream text;
  text << "{width: " << p.width << ", height: " << p.height
       << ", fps: " << p.fps << ", maxSendKbps: " << p.max_send_kbps
       << ", scaleMode: " << p.scale_mode
       << ", encodePreference: " << p.encode_preference
       << ", codec_name: " << p.codec_name << ", codec_mode: " << p.codec_mode
       << "}";
  return text.str();
}

std::string JoinVideoSolutions(
    std::vector<VideoEncodeProfile>::const_iterator first,
    std::vector<VideoEncodeProfile>::const_iterator last,
    const char* separator) {
  std::string text;
  for (auto it = first; it != last; ++it) {
    if (it != first && separator)
      text += separator;
    text += VideoSolutionText(*it);
  }
  return text;
}

std::string VideoSolutionListText(
    const std::vector<VideoEncodeProfile>& profiles) {
  return "{" + JoinVideoSolutions(profiles.begin(), profiles.end(), ",") + "}";
}

std::shared_ptr<BusParam> MakeVideoSolutionListValue(
    const std::vector<VideoEncodeProfile>& profiles) {
  return std::make_shared<BusParam>(
      std::make_shared<std::vector<VideoEncodeProfile>>(profiles),
      std::make_shared<std::string>(VideoSolutionListText(profiles)));
}

bool VideoSolutionListEquals(const std::vector<VideoEncodeProfile>& a,
                             const std::vector<VideoEncodeProfile>& b) {
  return a == b;
}

}  // namespace vexo
