// Feeds arbitrary text as the video server configuration: the video key
// table's converters read it, and the media control configer takes the
// result (screen resolution/frame-rate tables, layer settings), as does the
// video manager's typed lookups.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "engine/media_manager/media_control_configer.h"
#include "engine/media_manager/typed_config_lookups.h"
#include "media_engine/config/nbr_config_dispatcher_impl.h"
#include "rtc/util/logsdk/video_config_keys.h"

namespace {

class ConfigerListener : public nbr::NBRConfigListener {
 public:
  void OnConfig(const nbr::NBRMessageFieldMap& config) override {
    configer.OnVideoVpaasConfig(config);
    (void)configer.GetScreenShareResolutionFpsTable();
    (void)configer.GetScreenCastHighFpsResolutionFpsTable();
    (void)vexo::GetCaptureLimits(config, vexo::kVideoKeyCaptureLimits);
    (void)vexo::GetConfigText(config, vexo::kVideoKeyScreenScaleFilter);
    (void)vexo::GetConfigFloat(config, vexo::kVideoKeyDeviceScore);
  }
  vexo::MediaControlConfiger configer;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  nbr::NBRConfigDispatcherImpl dispatcher(nullptr);
  ConfigerListener listener;
  dispatcher.AddObserver(std::make_shared<vexo::VideoConfigKeyObserver>());
  dispatcher.AddListener(0, &listener);
  dispatcher.Dispatch(std::string(reinterpret_cast<const char*>(data), size));
  dispatcher.RemoveListener(0, &listener);
  return 0;
}
