/*
 * A memory block that retains a pixel buffer (memory type 2).
 */
#ifndef MEDIA_ENGINE_VIDEO_FRAME_NBR_CV_PIXEL_BUFFER_MEMORY_H_
#define MEDIA_ENGINE_VIDEO_FRAME_NBR_CV_PIXEL_BUFFER_MEMORY_H_

#include <stdint.h>

#include "media_engine/framework/nbr_memory.h"
#include "media_engine/video_frame/cv_pixel_buffer.h"

namespace nbr {

class NBRCVPixelBufferMemory : public NBRMemory {
 public:
  // Retains `pixel_buffer` (null allowed).
  explicit NBRCVPixelBufferMemory(CVPixelBufferRef pixel_buffer);
  // Creates a pixel buffer for the frame layout; on an unsupported size or
  // format an error is logged and pixel_buffer() stays null.
  NBRCVPixelBufferMemory(int32_t width,
                         int32_t height,
                         int32_t pixel_format,
                         int32_t color_space);
  ~NBRCVPixelBufferMemory() override;

  int32_t memory_type() const override { return kMemoryTypePixelBuffer; }
  NBRCVPixelBufferMemory* as_pixel_buffer_memory() override { return this; }
  const NBRCVPixelBufferMemory* as_pixel_buffer_memory() const override {
    return this;
  }

  CVPixelBufferRef pixel_buffer() const { return pixel_buffer_; }
  // Frame pixel format code of the buffer's type: 1 ARGB, 2 BGRA, 4 I420,
  // 5 NV12, otherwise 0.
  int32_t pixel_format() const;

  static int32_t PixelFormatOfType(OSType type);

 private:
  CVPixelBufferRef pixel_buffer_ = nullptr;
};

}  // namespace nbr

#endif  // MEDIA_ENGINE_VIDEO_FRAME_NBR_CV_PIXEL_BUFFER_MEMORY_H_
