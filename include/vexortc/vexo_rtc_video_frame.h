// Raw video frames of the public API.
#ifndef VEXORTC_VEXO_RTC_VIDEO_FRAME_H_
#define VEXORTC_VEXO_RTC_VIDEO_FRAME_H_

#include <stdint.h>

#include "vexortc/vexo_rtc_export.h"

namespace vexortc {

// Frame types: 0 raw memory, 1 platform pixel buffer, 2 OpenGL texture.
enum VideoFrameType {
  kVideoFrameTypeRawMemory = 0,
  kVideoFrameTypePixelBuffer = 1,
  kVideoFrameTypeGLTexture = 2,
};

// Pixel formats of the public API; the two texture targets are OpenGL's.
enum VideoPixelFormat {
  kVideoPixelFormatUnknown = 0,
  kVideoPixelFormatI420 = 1,
  kVideoPixelFormatNV12 = 2,
  kVideoPixelFormatNV21 = 3,
  kVideoPixelFormatRGBA = 5,
  kVideoPixelFormatARGB = 6,
  kVideoPixelFormatBGRA = 7,
  kVideoPixelFormatTexture2D = 3553,
  kVideoPixelFormatTextureExternal = 36197,
};

struct VideoFrameDescription;
// Called once, when the engine no longer uses the memory the description
// points to, with the engine's own copy of the description.
typedef void (*VideoFrameReleaseCallback)(VideoFrameDescription* description);

// What buildVideoFrame makes a frame from. Width and height are rounded down
// to even numbers. A raw-memory description without a release callback is
// copied into engine memory (as I420), so its planes may be reused at once;
// with a release callback the planes are used in place until the callback.
struct VideoFrameDescription {
  int32_t frame_type = kVideoFrameTypeRawMemory;
  int32_t pixel_format = kVideoPixelFormatUnknown;
  int32_t video_range = 0;  // Non-zero: limited range.
  uint8_t* plane_data[4] = {nullptr, nullptr, nullptr, nullptr};
  int32_t plane_stride[4] = {0, 0, 0, 0};
  uint8_t* extra_data = nullptr;
  int32_t extra_data_size = 0;
  uint8_t* supplementary_data = nullptr;
  int32_t supplementary_data_size = 0;
  int32_t width = 0;
  int32_t height = 0;
  int32_t rotation = 0;
  bool pending_flag = false;
  void* pixel_buffer = nullptr;
  void* reserved = nullptr;
  int64_t timestamp_ms = 0;
  void* texture_context = nullptr;
  float texture_matrix[16] = {};
  int32_t texture_id = 0;
  VideoFrameReleaseCallback release_callback = nullptr;
};

// Operations keep their order. Accessors of a frame without pixels answer 0,
// null or false (planeCount 3, frameTag 3).
class IVideoFrame {
 public:
  // A VideoFrameType value.
  virtual int frameType() const = 0;
  // A VideoPixelFormat value.
  virtual int pixelFormat() const = 0;
  // True for a 16x16 frame whose I420 form is all Y 0 and U, V 128.
  virtual bool isBlackFrame() const = 0;
  // The capture or build time in milliseconds.
  virtual int64_t timestampMs() const = 0;
  // The size in pixels (even numbers).
  virtual int width() const = 0;
  virtual int height() const = 0;
  // The rotation in degrees to apply when showing (a VideoRotation value).
  virtual int rotation() const = 0;
  // The description's pending_flag, carried unchanged.
  virtual bool pendingFlag() const = 0;
  // Non-zero for limited (video) range, 0 for full range.
  virtual int videoRange() const = 0;
  // The number of planes of the pixel format (3 for I420).
  virtual int planeCount() const = 0;
  // Plane 0 to 2 and its row length in octets; null / 0 for another plane
  // or a frame without memory planes.
  virtual uint8_t* planeData(int plane) const = 0;
  virtual int planeStride(int plane) const = 0;
  // The frame's extra octets (the description's extra_data) and their
  // length in `size` (may be null); null and 0 when there are none.
  virtual uint8_t* extraData(int* size) const = 0;
  // The same for the supplementary data (analysis results).
  virtual uint8_t* supplementaryData(int* size) const = 0;
  // The platform pixel buffer of a kVideoFrameTypePixelBuffer frame; null
  // otherwise.
  virtual void* pixelBuffer() const = 0;
  // The OpenGL context, transform matrix (16 floats) and texture id of
  // a texture frame; null, an untouched matrix and 0 otherwise.
  virtual void* textureContext() const = 0;
  virtual void textureMatrix(float matrix[16]) const = 0;
  virtual int textureId() const = 0;
  // A new frame with its own copy of the pixels; the caller releases it.
  virtual IVideoFrame* copy() const = 0;
  // Frees a frame the caller owns (buildVideoFrame, copy()); a frame lent
  // to an observer or sink must not be released.
  virtual void release() = 0;
  // Converts the frame to I420 memory in place; a frame that cannot be
  // converted stays as it is.
  virtual void toI420() = 0;
  // The engine's tag of the frame (3 when it has none).
  virtual int frameTag() const = 0;

 protected:
  virtual ~IVideoFrame() {}
};

}  // namespace vexortc

// A frame built from `description`, owned by the caller (release()); null
// when the description cannot make one. A raw-memory description needs a
// width and height of 2 to 8192, a memory pixel format (I420, NV12, NV21,
// RGBA, ARGB, BGRA) and every plane of that format with a stride of at least
// one row of the picture (I420: width, width / 2, width / 2; NV12 and NV21:
// width, width; the RGB formats: 4 * width); each plane must hold `height`
// rows of its stride (half as many for chroma), which the engine cannot
// check. extra_data_size and supplementary_data_size are 0 to 1048576. A
// refused description is logged with its reason.
VEXO_RTC_EXTERN_C VEXO_RTC_API vexortc::IVideoFrame* buildVideoFrame(
    const vexortc::VideoFrameDescription& description);

#endif  // VEXORTC_VEXO_RTC_VIDEO_FRAME_H_
