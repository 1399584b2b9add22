/*
 * The frame helper for frames held in pixel buffers (memory type 2). Pixel
 * buffers are locked only for one operation; scaling is delegated to the CPU
 * helper on temporary views of the locked planes.
 */
#ifndef MEDIA_ENGINE_VIDEO_FRAME_NBR_VIDEO_FRAME_HELPER_PIXEL_BUFFER_H_
#define MEDIA_ENGINE_VIDEO_FRAME_NBR_VIDEO_FRAME_HELPER_PIXEL_BUFFER_H_

#include <stdint.h>

#include <memory>

#include "media_engine/video_frame/cv_pixel_buffer.h"
#include "media_engine/video_frame/nbr_video_frame_helper.h"

namespace nbr {

class NBRPixelBufferFrameHelper : public NBRVideoFrameHelper {
 public:
  static NBRPixelBufferFrameHelper* Instance();

  int Allocate(NBRVideoFrame* frame,
               int32_t memory_type,
               NBRFramePool* pool) override;
  std::unique_ptr<NBRMemory> CreateMemory(int32_t memory_type,
                                          int32_t pixel_format,
                                          int32_t width,
                                          int32_t height,
                                          int32_t alignment,
                                          void* extra) override;
  int Copy(NBRVideoFrame* dst, const NBRVideoFrame& src) override;
  int ConvertFrom(const NBRVideoFrame& src, NBRVideoFrame* dst) override;
  int Convert(NBRVideoFrame* dst, const NBRVideoFrame& src) override;
  int CropAndScale(NBRVideoFrame* dst,
                   const NBRVideoFrame& src,
                   int32_t mode,
                   int32_t filter) override;
  void SetBlack(NBRVideoFrame* frame) override;

  // A frame without memory whose planes point into the (locked) buffer.
  static std::unique_ptr<NBRVideoFrame> MakeView(const NBRVideoFrame& frame,
                                                 CVPixelBufferRef buffer);

 private:
  NBRPixelBufferFrameHelper() = default;
  ~NBRPixelBufferFrameHelper() = default;
};

}  // namespace nbr

#endif  // MEDIA_ENGINE_VIDEO_FRAME_NBR_VIDEO_FRAME_HELPER_PIXEL_BUFFER_H_
