// Typed reads of a server configuration map, and the text forms of video
// profile lists that bus messages and API-call records carry. A key that
// holds a value of another type than its reader's reads as absent, with a
// warning that names the key.
#ifndef ENGINE_MEDIA_MANAGER_TYPED_CONFIG_LOOKUPS_H_
#define ENGINE_MEDIA_MANAGER_TYPED_CONFIG_LOOKUPS_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/engine/bus_param.h"
#include "engine/media_manager/media_control_configer.h"
#include "media_engine/framework/nbr_message.h"
#include "rtc/util/logsdk/video_config_keys.h"

namespace vexo {

// The capture limits record of `key`, copied out.
std::optional<VideoCaptureLimits> GetCaptureLimits(
    const nbr::NBRMessageFieldMap& config,
    int32_t key);
// The text of `key`, copied out.
std::optional<std::string> GetConfigText(const nbr::NBRMessageFieldMap& config,
                                         int32_t key);
// The float of `key`.
std::optional<float> GetConfigFloat(const nbr::NBRMessageFieldMap& config,
                                    int32_t key);

// "{width: W, height: H, fps: F, maxSendKbps: K, scaleMode: S,
// encodePreference: E, codec_name: N, codec_mode: M}".
std::string VideoSolutionText(const VideoEncodeProfile& profile);
// The items' texts with the separator between them (null: none).
std::string JoinVideoSolutions(
    std::vector<VideoEncodeProfile>::const_iterator first,
    std::vector<VideoEncodeProfile>::const_iterator last,
    const char* separator);
// "{" the items' texts joined by "," "}".
std::string VideoSolutionListText(
    const std::vector<VideoEncodeProfile>& profiles);
// A bus value holding a copy of the list, its text VideoSolutionListText.
std::shared_ptr<BusParam> MakeVideoSolutionListValue(
    const std::vector<VideoEncodeProfile>& profiles);
// Same length and every record equal in all eight fields.
bool VideoSolutionListEquals(const std::vector<VideoEncodeProfile>& a,
                             const std::vector<VideoEncodeProfile>& b);

}  // namespace vexo

#endif  // ENGINE_MEDIA_MANAGER_TYPED_CONFIG_LOOKUPS_H_
