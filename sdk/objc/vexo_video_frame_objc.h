// Video frames between the engine (vexortc::IVideoFrame) and Objective-C
// (VexoDAREvuroFrame, whose pixels always live in a pixel buffer), and the
// pool of output buffers the conversion to Objective-C draws from.
//
// Pixel formats: the engine's codes (VideoPixelFormat) and the Objective-C
// API's codes differ; the tables below map them. Objective-C codes: 0
// original, 1 I420, 2 BGRA, 7 ARGB, 8 NV12 (3 to 6 have no pool layout).
#ifndef SDK_OBJC_VEXO_VIDEO_FRAME_OBJC_H_
#define SDK_OBJC_VEXO_VIDEO_FRAME_OBJC_H_

#include <cstdint>

#include "media_engine/video_frame/cv_pixel_buffer.h"
#include "vexortc/vexo_rtc_video_frame.h"

#ifdef __OBJC__
@class VexoDAREvuroFrame;
#endif

namespace vexo {

// Engine code 1..7 to Objective-C code (1, 8, 3, 0, 4, 7, 2); else 0.
int32_t EngineToObjcPixelFormat(int32_t engine_format);
// Objective-C code 1..8 to engine code (1, 7, 3, 5, 0, 0, 6, 2); else 0.
int32_t ObjcToEnginePixelFormat(int32_t objc_format);
// A pixel buffer's format as Objective-C code: 32ARGB 7, '420f' and '420v'
// 8, 'BGRA' 2, 'f420' 1; else 0.
int32_t PixelBufferFormatToObjc(nbr::OSType pixel_buffer_format);
// The pool's buffer format for target codes 0 to 8 ('y420' for all but 2
// 'BGRA' and 8 '420v'); 0 for other codes.
nbr::OSType PoolPixelFormatFor(int32_t objc_format);
// Colour space of a 4:2:0 pixel buffer: 1 BT.601 video range, 2 BT.601
// full range, 3 BT.709 video range, 4 BT.709 full range ('f420' and '420f'
// are full range; BT.709 only when the YCbCr matrix attachment is the
// BT.709 constant); 0 for RGB formats and null.
int32_t PixelBufferColorSpace(nbr::CVPixelBufferRef buffer);

// One pool of output buffers for one target layout (an Objective-C code
// fixed at construction). Not locked: each cache serves one bridge, whose
// uses of it never overlap.
class PixelBufferPoolCache {
 public:
  explicit PixelBufferPoolCache(int32_t target_format);
  ~PixelBufferPoolCache();
  PixelBufferPoolCache(const PixelBufferPoolCache&) = delete;
  PixelBufferPoolCache& operator=(const PixelBufferPoolCache&) = delete;

  // Frees the pool; width and height read 0 afterwards.
  void Release();

  int32_t target_format() const { return target_format_; }
  nbr::CVPixelBufferPoolRef pool() const { return pool_; }
  int32_t width() const { return width_; }
  int32_t height() const { return height_; }

 private:
  friend bool EnsurePixelBufferPool(PixelBufferPoolCache* cache,
                                    int32_t format,
                                    int32_t width,
                                    int32_t height);

  const int32_t target_format_;
  int32_t format_;
  nbr::CVPixelBufferPoolRef pool_ = nullptr;
  int32_t width_ = 0;
  int32_t height_ = 0;
};

// Makes sure the cache's pool makes buffers of `format` (an Objective-C
// code: 0, 1, 2 or 8) and that size, making a new pool when any of them
// changed; false when no pool exists afterwards (other formats, sizes the
// buffers refuse).
bool EnsurePixelBufferPool(PixelBufferPoolCache* cache,
                           int32_t format,
                           int32_t width,
                           int32_t height);

#ifdef __OBJC__
// The engine frame (borrowed, not released) as an autoreleased
// VexoDAREvuroFrame: a pixel-buffer frame already in the cache's layout (any
// pixel-buffer frame for target 0) passes through with one extra reference;
// anything else is converted into a buffer of the cache's pool. The
// object's textureBuf holds one reference its receiver releases once. Nil,
// with one log line, for a null frame or cache, a layout without pool, a
// frame without readable I420 planes, or strides below the width.
VexoDAREvuroFrame* VideoFrameToObjC(PixelBufferPoolCache* cache,
                                    vexortc::IVideoFrame* frame);

// An engine frame wrapping the object's pixel buffer (formats 'BGRA',
// 32ARGB, 'f420', 'y420', '420f', '420v'), owned by the caller. The
// reference held in textureBuf is consumed (released once) whether or not
// a frame could be built. Null, with one log line, for nil, a frame
// without pixel buffer or another format. A time scale of 0 gives
// timestamp 0 with a warning.
vexortc::IVideoFrame* VideoFrameFromObjC(VexoDAREvuroFrame* object);
#endif  // __OBJC__

}  // namespace vexo

#endif  // SDK_OBJC_VEXO_VIDEO_FRAME_OBJC_H_
