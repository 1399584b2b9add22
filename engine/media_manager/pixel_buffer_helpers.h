// Copies and converts I420 pictures into locked platform pixel buffers for
// the frame bridge: three planes (I420), two planes (NV12) or one plane
// (32-bit ARGB). Each returns the pixel library's result (0 on success);
// a null or unlocked-looking buffer (no plane address) gives -1.
#ifndef ENGINE_MEDIA_MANAGER_PIXEL_BUFFER_HELPERS_H_
#define ENGINE_MEDIA_MANAGER_PIXEL_BUFFER_HELPERS_H_

#include <cstdint>

#include "media_engine/video_frame/cv_pixel_buffer.h"

namespace vexo {

// The planes of an I420 source picture.
struct I420Planes {
  const uint8_t* y = nullptr;
  int32_t stride_y = 0;
  const uint8_t* u = nullptr;
  int32_t stride_u = 0;
  const uint8_t* v = nullptr;
  int32_t stride_v = 0;
  int32_t width = 0;
  int32_t height = 0;
};

int I420CopyToPixelBuffer(const I420Planes& src, nbr::CVPixelBufferRef dst);
int I420ToNv12PixelBuffer(const I420Planes& src, nbr::CVPixelBufferRef dst);
int I420ToArgbPixelBuffer(const I420Planes& src, nbr::CVPixelBufferRef dst);

}  // namespace vexo

#endif  // ENGINE_MEDIA_MANAGER_PIXEL_BUFFER_HELPERS_H_
