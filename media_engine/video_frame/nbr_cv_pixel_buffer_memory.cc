#include "media_engine/video_frame/nbr_cv_pixel_buffer_memory.h"

#include "base/rtc/logging.h"

namespace nbr {

NBRCVPixelBufferMemory::NBRCVPixelBufferMemory(CVPixelBufferRef pixel_buffer)
    : NBRMemory(true, nullptr) {
  pixel_buffer_ = pixel_buffer ? CVBufferRetain(pixel_buffer) : nullptr;
}

NBRCVPixelBufferMemory::NBRCVPixelBufferMemory(int32_t width,
                                               int32_t height,
                                               int32_t pixel_format,
                                               int32_t color_space)
    : NBRMemory(true, nullptr) {
  // Negative sizes are refused like zero ones.
  if (width <= 0 || height <= 0) {
    RTC_LOG(LS_ERROR) << "unsupported resolution[" << width << " * " << height
                      << "]";
    return;
  }
  OSType type;
  switch (pixel_format) {
    case 1:
      type = kCVPixelFormatType_32ARGB;
      break;
    case 2:
      type = kCVPixelFormatType_32BGRA;
      break;
    case 4:
      type = color_space == 4 ? kCVPixelFormatType_420YpCbCr8PlanarFullRange
                              : kCVPixelFormatType_420YpCbCr8Planar;
      break;
    case 5:
      type = color_space == 4 ? kCVPixelFormatType_420YpCbCr8BiPlanarFullRange
                              : kCVPixelFormatType_420YpCbCr8BiPlanarVideoRange;
      break;
    default:
      RTC_LOG(LS_ERROR) << "unsupported pixel format!";
      return;
  }
  CVPixelBufferAttributes attributes;
  attributes.io_surface_backed = true;
  // A failed creation leaves the reference null; users check for it.
  CVPixelBufferCreate(nullptr, static_cast<size_t>(width),
                      static_cast<size_t>(height), type, &attributes,
                      &pixel_buffer_);
}

NBRCVPixelBufferMemory::~NBRCVPixelBufferMemory() {
  if (pixel_buffer_)
    CVPixelBufferRelease(pixel_buffer_);
}

int32_t NBRCVPixelBufferMemory::PixelFormatOfType(OSType type) {
  switch (type) {
    case kCVPixelFormatType_32ARGB:
      return 1;
    case kCVPixelFormatType_32BGRA:
      return 2;
    case kCVPixelFormatType_420YpCbCr8PlanarFullRange:
    case kCVPixelFormatType_420YpCbCr8Planar:
      return 4;
    case kCVPixelFormatType_420YpCbCr8BiPlanarFullRange:
    case kCVPixelFormatType_420YpCbCr8BiPlanarVideoRange:
      return 5;
    default:
      return 0;
  }
}

int32_t NBRCVPixelBufferMemory::pixel_format() const {
  if (!pixel_buffer_)
    return 0;
  return PixelFormatOfType(CVPixelBufferGetPixelFormatType(pixel_buffer_));
}

}  // namespace nbr
