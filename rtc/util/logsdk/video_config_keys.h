// The video key table of the server configuration document: the video
// capture values the video source node reads, the member path each stands
// under, its key id and how its JSON value is tested and converted. The
// video configuration dispatcher's key observer (observer id 0) hands the
// table to the configuration store's dispatcher.
#ifndef RTC_UTIL_LOGSDK_VIDEO_CONFIG_KEYS_H_
#define RTC_UTIL_LOGSDK_VIDEO_CONFIG_KEYS_H_

#include <cstdint>
#include <vector>

#include "base/media/nbr_message_value.h"
#include "media_engine/nbr_config_dispatcher_impl.h"

namespace vexo {

// Key ids of the video table.
enum VideoServerConfigKeys : int32_t {
  kVideoKeyFaceAE = 0,
  kVideoKeyDynamicFps = 1,
  kVideoKeyCaptureBufferType = 11,
  kVideoKeyCamera2 = 14,
  kVideoKeyQZCamera = 16,
};

// The dynamic frame-rate setting (key 1): "enable_dynamic_fps" and
// "min_dynamic_fps" of "enableVideoCaptureDynamicFps".
struct VideoDynamicFpsConfig : public nbr::NbrMessageObject {
  VideoDynamicFpsConfig(bool on, int32_t min) : enable(on), min_fps(min) {}
  bool enable = false;
  int32_t min_fps = 0;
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
