#include "video/capture/desktop/desktop_frame_cgimage.h"

#include <utility>

#include "base/engine/engine_log.h"

namespace vexo {

ImageDesktopFrame::ImageDesktopFrame(std::unique_ptr<CGImage> image)
    : DesktopFrame(DesktopSize(image->width, image->height),
                   image->bytes_per_row,
                   image->data.data()),
      image_(std::move(image)) {}

ImageDesktopFrame::~ImageDesktopFrame() = default;

std::unique_ptr<DesktopFrame> ImageDesktopFrame::FromWindow(
    CGWindowConnection* windows,
    uint32_t window_id) {
  if (!windows)
    return nullptr;
  std::unique_ptr<CGImage> image = windows->CreateWindowImage(window_id);
  if (!image)
    return nullptr;
  return FromImage(std::move(image));
}

std::unique_ptr<DesktopFrame> ImageDesktopFrame::FromImage(
    std::unique_ptr<CGImage> image) {
  if (!image)
    return nullptr;
  // The rows must hold the pixels the frame claims.
  if (image->bits_per_pixel / 8 != DesktopFrame::kBytesPerPixel ||
      image->bytes_per_row < image->width * 4 ||
      image->data.size() < static_cast<size_t>(image->bytes_per_row) *
                               static_cast<size_t>(image->height)) {
    VEXO_ENGINE_LOG(kEngineLogError, "ScreenCapture")
        << "CGDisplayCreateImage() returned imaged with "
        << image->bits_per_pixel
        << " bits per pixel. Only 32-bit depth is supported.";
    return nullptr;
  }
  return std::unique_ptr<DesktopFrame>(new ImageDesktopFrame(std::move(image)));
}

}  // namespace vexo
