#include "video/capture/desktop/window_list_utils.h"

#include "base/engine/engine_log.h"
#include "video/capture/desktop/desktop_configuration.h"

namespace vexo {

bool GetScreenSourceList(DesktopCapturer::SourceList* sources) {
  if (!sources)
    return false;
  const DesktopConfiguration config =
      DesktopConfiguration::GetCurrent(DesktopConfiguration::TopLeftOrigin);
  if (config.displays.empty()) {
    EngineLogMessage(kEngineLogError, VEXO_FROM_HERE, "GetScreenSourceList",
                     "ScreenCapture")
        << "get active display list fail, error:" << 1001;
    return false;
  }
  sources->clear();
  for (size_t i = 0; i < config.displays.size(); ++i) {
    DesktopCapturer::Source source;
    source.id = static_cast<int32_t>(config.displays[i].id);
    source.is_primary = i == 0;
    source.rect = config.displays[i].bounds;
    sources->push_back(source);
  }
  return true;
}

}  // namespace vexo
