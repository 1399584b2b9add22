/*
 * The frame helper for frames in CPU memory (and the memory types without a
 * helper of their own). Conversions and scaling with filters 0 to 3 go
 * through libyuv; filters 4 to 8 through libswscale.
 */
#ifndef MEDIA_ENGINE_VIDEO_FRAME_NBR_VIDEO_FRAME_HELPER_CPU_H_
#define MEDIA_ENGINE_VIDEO_FRAME_NBR_VIDEO_FRAME_HELPER_CPU_H_

#include <stdint.h>

#include <memory>

#include "media_engine/video_frame/nbr_video_frame_helper.h"

namespace nbr {

class NBRCpuFrameHelper : public NBRVideoFrameHelper {
 public:
  static NBRCpuFrameHelper* Instance();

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

  // Octets a CPU block needs for the layout (alignment 0 means 64); 0 for
  // formats without a CPU layout or non-positive sizes.
  static uint64_t MemorySize(int32_t pixel_format,
                             int32_t width,
                             int32_t height,
                             int32_t alignment);
  // Sets plane pointers and strides of a frame in CPU memory.
  static void LayoutPlanes(NBRVideoFrame* frame, int32_t alignment);
  // Converts the planes of a picture in `format` (1 to 7 or 10) into the
  // I420 planes of `dst` over dst's width and height, with the libyuv
  // routine for that layout. The caller checks that the planes exist and
  // hold at least dst's size. 0, 2 on a library failure, 3 for a format
  // without a routine.
  static int PlanesToI420(int32_t format,
                          const uint8_t* const planes[3],
                          const int strides[3],
                          NBRVideoFrame* dst);

 private:
  NBRCpuFrameHelper() = default;
  ~NBRCpuFrameHelper() = default;
};

}  // namespace nbr

#endif  // MEDIA_ENGINE_VIDEO_FRAME_NBR_VIDEO_FRAME_HELPER_CPU_H_
