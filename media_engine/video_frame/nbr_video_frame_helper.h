/*
 * Frame helpers: every pixel operation on an NBRVideoFrame that depends on
 * where the pixels live. Helpers are stateless process-wide singletons chosen
 * by the memory type of the frame's first block.
 *
 * Status codes: 0 success, 1 invalid frame (zero size, missing planes or
 * pixel buffer), 2 the pixel library or scaler failed, 3 unsupported format,
 * memory type, mode or filter, 4 no memory could be obtained.
 */
#ifndef MEDIA_ENGINE_VIDEO_FRAME_NBR_VIDEO_FRAME_HELPER_H_
#define MEDIA_ENGINE_VIDEO_FRAME_NBR_VIDEO_FRAME_HELPER_H_

#include <stdint.h>

#include <memory>

namespace nbr {

class NBRFramePool;
class NBRMemory;
class NBRVideoFrame;

enum NBRFrameStatus : int {
  kFrameOk = 0,
  kFrameInvalid = 1,
  kFrameLibraryError = 2,
  kFrameUnsupported = 3,
  kFrameNoMemory = 4,
};

class NBRVideoFrameHelper {
 public:
  // Gives the frame one block laid out for its format, width and height.
  virtual int Allocate(NBRVideoFrame* frame,
                       int32_t memory_type,
                       NBRFramePool* pool) = 0;
  virtual std::unique_ptr<NBRMemory> CreateMemory(int32_t memory_type,
                                                  int32_t pixel_format,
                                                  int32_t width,
                                                  int32_t height,
                                                  int32_t alignment,
                                                  void* extra) = 0;
  virtual int Copy(NBRVideoFrame* dst, const NBRVideoFrame& src) = 0;
  virtual int ConvertFrom(const NBRVideoFrame& src, NBRVideoFrame* dst) = 0;
  virtual int Convert(NBRVideoFrame* dst, const NBRVideoFrame& src) = 0;
  virtual int CropAndScale(NBRVideoFrame* dst,
                           const NBRVideoFrame& src,
                           int32_t mode,
                           int32_t filter) = 0;
  virtual void SetBlack(NBRVideoFrame* frame) = 0;

 protected:
  // Helpers are never destroyed through this interface.
  ~NBRVideoFrameHelper() = default;
};

using NBRFrameHelper = NBRVideoFrameHelper;

// Null for memory type 3, the pixel-buffer helper for 2, the CPU helper for
// every other value.
NBRVideoFrameHelper* GetNBRFrameHelper(int32_t memory_type);

}  // namespace nbr

#endif  // MEDIA_ENGINE_VIDEO_FRAME_NBR_VIDEO_FRAME_HELPER_H_
