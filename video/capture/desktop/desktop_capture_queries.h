// What the video manager asks of desktop capture without capturing: the
// list of displays and windows, a thumbnail of one and the icon of a
// window's application. The screen capture library implements it and
// installs its maker, which the engine's video manager calls; without one the
// queries answer none through the "not available" helper.
#ifndef VIDEO_CAPTURE_DESKTOP_DESKTOP_CAPTURE_QUERIES_H_
#define VIDEO_CAPTURE_DESKTOP_DESKTOP_CAPTURE_QUERIES_H_

#include <cstdint>
#include <functional>
#include <memory>

#include "vexortc/vexo_rtc_screen_capture_source_list.h"
#include "vexortc/vexo_rtc_video_frame.h"

namespace vexo {

class DesktopCaptureQueries {
 public:
  virtual ~DesktopCaptureQueries() = default;
  // Results are the caller's, freed with their release.
  virtual vexortc::IScreenCaptureSourceList* GetScreenCaptureSourceList() = 0;
  virtual vexortc::IVideoFrame* GetThumbnail(int32_t source_type,
                                             int64_t source_id,
                                             int32_t max_width,
                                             int32_t max_height) = 0;
  virtual vexortc::IVideoFrame* GetWindowAppIcon(int64_t source_id,
                                                 int32_t width,
                                                 int32_t height) = 0;
};

using DesktopCaptureQueriesFactory =
    std::function<std::unique_ptr<DesktopCaptureQueries>()>;

// The process's maker; an empty one removes it.
void SetDesktopCaptureQueriesFactory(DesktopCaptureQueriesFactory factory);
// Null when no maker is installed.
std::unique_ptr<DesktopCaptureQueries> CreateDesktopCaptureQueries();

}  // namespace vexo

#endif  // VIDEO_CAPTURE_DESKTOP_DESKTOP_CAPTURE_QUERIES_H_
