// The creation parameters of the screen capture driver.
#ifndef VIDEO_CAPTURE_DESKTOP_SCREEN_CAPTURE_PARAMS_H_
#define VIDEO_CAPTURE_DESKTOP_SCREEN_CAPTURE_PARAMS_H_

#include <cstdint>
#include <vector>

#include "vexortc/vexo_rtc_media_defines.h"

namespace vexo {

struct ScreenCaptureRegion {
  int32_t x = 0;
  int32_t y = 0;
  int32_t width = 0;
  int32_t height = 0;
};

struct ScreenCaptureParams {
  int32_t width = 0;
  int32_t height = 0;
  int32_t fps = 0;
  bool capture_cursor = false;
  std::vector<uint64_t> excluded_windows;
  vexortc::HighlightConfig highlight;
  // All zero: the whole source.
  ScreenCaptureRegion region_rect;
  // 0 the display-image capturer, other values the screen-input capturer.
  int32_t screen_capturer_kind = 0;
};

}  // namespace vexo

#endif  // VIDEO_CAPTURE_DESKTOP_SCREEN_CAPTURE_PARAMS_H_
