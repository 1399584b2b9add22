// What the media manager asks of screen capture without starting one: the
// list of displays and windows, thumbnails and application icons. Each call
// builds and destroys capturers of its own, so calls may run concurrently.
#ifndef VIDEO_CAPTURE_DESKTOP_DESKTOP_CAPTURER_INTERFACE_H_
#define VIDEO_CAPTURE_DESKTOP_DESKTOP_CAPTURER_INTERFACE_H_

#include <stdint.h>

#include <functional>
#include <memory>

#include "vexortc/vexo_rtc_screen_capture_source_list.h"
#include "vexortc/vexo_rtc_video_frame.h"
#include "video/capture/desktop/desktop_capture_queries.h"
#include "video/capture/desktop/desktop_capturer.h"

namespace vexo {

// The displays, then the windows, as the public list.
class ScreenCaptureSourceList : public vexortc::IScreenCaptureSourceList {
 public:
  ScreenCaptureSourceList(DesktopCapturer::SourceList screens,
                          DesktopCapturer::SourceList windows);
  ~ScreenCaptureSourceList() override;

  int getSourceCount() override;
  vexortc::ScreenCaptureSourceInfo getSourceInfo(int index) override;
  void release() override;

 private:
  DesktopCapturer::SourceList screens_;
  DesktopCapturer::SourceList windows_;
};

// The size a frame of `width` x `height` gets when fitted into the maximum
// keeping its aspect ratio, both sides rounded down to even; {0, 0} when the
// frame is empty.
DesktopSize FitThumbnailSize(int32_t width,
                             int32_t height,
                             int32_t max_width,
                             int32_t max_height);

class DesktopCapturerInterface : public DesktopCaptureQueries {
 public:
  using CapturerFactory = std::function<std::unique_ptr<DesktopCapturer>()>;
  using IconSource = std::function<
      vexortc::IVideoFrame*(int64_t source_id, int32_t width, int32_t height)>;

  DesktopCapturerInterface();
  // For tests: where the screen and window capturers and icons come from.
  DesktopCapturerInterface(CapturerFactory screen_factory,
                           CapturerFactory window_factory,
                           IconSource icon_source);

  // Never null; the caller releases it.
  vexortc::IScreenCaptureSourceList* GetScreenCaptureSourceList() override;
  // A 32-bit BGRA thumbnail of the window (type 1) or screen (any other
  // type) fitted into the maximum, or null.
  vexortc::IVideoFrame* GetThumbnail(int32_t source_type,
                                     int64_t source_id,
                                     int32_t max_width,
                                     int32_t max_height) override;
  vexortc::IVideoFrame* GetWindowAppIcon(int64_t source_id,
                                         int32_t width,
                                         int32_t height) override;

 private:
  CapturerFactory screen_factory_;
  CapturerFactory window_factory_;
  IconSource icon_source_;
};

// Makes the video manager's desktop queries this library's object. Runs
// when the library is loaded; callers may run it again (it only replaces
// the maker).
void InstallDesktopCapturerInterface();

}  // namespace vexo

#endif  // VIDEO_CAPTURE_DESKTOP_DESKTOP_CAPTURER_INTERFACE_H_
