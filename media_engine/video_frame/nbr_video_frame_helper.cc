#include "media_engine/video_frame/nbr_video_frame_helper.h"

#include "media_engine/framework/nbr_memory.h"
#include "media_engine/video_frame/nbr_video_frame_helper_cpu.h"
#include "media_engine/video_frame/nbr_video_frame_helper_pixel_buffer.h"

namespace nbr {

NBRVideoFrameHelper* GetNBRFrameHelper(int32_t memory_type) {
  if (memory_type == kMemoryTypeHandle)
    return nullptr;
  if (memory_type == kMemoryTypePixelBuffer)
    return NBRPixelBufferFrameHelper::Instance();
  return NBRCpuFrameHelper::Instance();
}

}  // namespace nbr
