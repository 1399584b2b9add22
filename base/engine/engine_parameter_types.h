// Value records of engine parameters: stored, as one shared value each, in the
// process-wide parameter table and in every engine's property store.
#ifndef BASE_ENGINE_ENGINE_PARAMETER_TYPES_H_
#define BASE_ENGINE_ENGINE_PARAMETER_TYPES_H_

#include <cstdint>
#include <string>
#include <vector>

namespace vexo {

// "rtc.post_processing_info".
struct PostProcessingInfo {
  std::string role;
  std::string room_id;
  std::string user_id;
};

// "rtc.proxy_info" entries; proxy_type 3 http, 1 https, 2 socks5.
struct ParameterProxyInfo {
  int32_t proxy_type = 0;
  std::string ip;
  uint16_t port = 0;
  std::string reserved_text1;
  uint8_t reserved_flag1 = 0;
  std::string reserved_text2;
  std::string username;
  std::string password;
  std::string reserved_text3;
  uint8_t reserved_flag2 = 0;
  bool enable_dual_proxy = false;
};

// "rtc.nat64".
struct Nat64Config {
  bool enable = false;
  std::string prefix;
  std::string suffix;
};

// "rtc.iceconnection_localportrange".
struct PortRange {
  uint16_t start_port = 0;
  uint16_t end_port = 0;
};

// "rtc.persistent_cache_config".
struct PersistentCacheConfig {
  bool enable_file_cache = false;
  std::string file_path;
};

// "rtc.video_encode_config"; bitrate_mode 0 AUTO, 1 VBR, 2 CBR.
struct VideoEncodeConfig {
  int32_t max_qp = 0;
  int32_t min_qp = 0;
  int32_t bitrate_mode = 0;
};

// "rtc.iceconnection_p2sportrange".
struct P2sPortRange {
  uint16_t start_port = 0;
  uint16_t end_port = 0;
  std::string ip;
};

// One element of "rtc.video_decoder": codec 0 auto, 1 h264, 2 vexovc1;
// mode 0 auto, 1 hardware, 2 software.
struct VideoDecoderPreference {
  int32_t codec = 0;
  int32_t mode = 0;
};

using TextList = std::vector<std::string>;
using IntList = std::vector<int32_t>;
using VideoDecoderPreferenceList = std::vector<VideoDecoderPreference>;

// Number of entries of the parameter table and of every property store.
constexpr int kEngineParameterCount = 67;

}  // namespace vexo

#endif  // BASE_ENGINE_ENGINE_PARAMETER_TYPES_H_
