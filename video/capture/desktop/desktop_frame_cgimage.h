// A frame that lives on a window-system image and its pixel data.
#ifndef VIDEO_CAPTURE_DESKTOP_DESKTOP_FRAME_CGIMAGE_H_
#define VIDEO_CAPTURE_DESKTOP_DESKTOP_FRAME_CGIMAGE_H_

#include <memory>

#include "video/capture/desktop/core_graphics_windows.h"
#include "video/capture/desktop/desktop_frame.h"

namespace vexo {

class ImageDesktopFrame : public DesktopFrame {
 public:
  // The image of one window, whole even where covered; null without one.
  static std::unique_ptr<DesktopFrame> FromWindow(CGWindowConnection* windows,
                                                  uint32_t window_id);
  // Null (with an error line) unless the image has 4 octets per pixel.
  static std::unique_ptr<DesktopFrame> FromImage(
      std::unique_ptr<CGImage> image);
  ~ImageDesktopFrame() override;

 private:
  explicit ImageDesktopFrame(std::unique_ptr<CGImage> image);
  std::unique_ptr<CGImage> image_;
};

}  // namespace vexo

#endif  // VIDEO_CAPTURE_DESKTOP_DESKTOP_FRAME_CGIMAGE_H_
