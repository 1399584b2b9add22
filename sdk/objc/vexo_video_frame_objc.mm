#include "sdk/objc/vexo_video_frame_objc.h"

#include <cstring>

#include "base/engine/engine_log.h"
#include "engine/media_manager/pixel_buffer_helpers.h"
#include "sdk/objc/vexo_rtc_objc_values.h"

namespace vexo {
namespace {

// The planes a conversion reads, from memory or from a locked buffer.
struct VideoSourcePlanes {
  I420Planes planes;
  nbr::CVPixelBufferRef locked = nullptr;
};

bool VideoPlanesUsable(const I420Planes& p) {
  const int32_t chroma_width = (p.width + 1) / 2;
  return p.width > 0 && p.height > 0 && p.y && p.u && p.v &&
         p.stride_y >= p.width && p.stride_u >= chroma_width &&
         p.stride_v >= chroma_width;
}

// Fills the pooled buffer by the target layout; true on success.
bool FillPooledBuffer(int32_t target_format,
                      const I420Planes& source,
                      nbr::CVPixelBufferRef out) {
  nbr::CVPixelBufferLockBaseAddress(out, 0);
  int result = -1;
  switch (target_format) {
    case 0:
    case 1:
      result = I420CopyToPixelBuffer(source, out);
      break;
    case 2:
      result = I420ToArgbPixelBuffer(source, out);
      break;
    case 8:
      result = I420ToNv12PixelBuffer(source, out);
      break;
    default:
      break;
  }
  nbr::CVPixelBufferUnlockBaseAddress(out, 0);
  return result == 0;
}

// Microseconds of value / timescale, without overflowing the product.
int64_t TimeToMicroseconds(const CMTime& time) {
  const int64_t scale = time.timescale;
  return (time.value / scale) * 1000000 +
         (time.value % scale) * 1000000 / scale;
}

}  // namespace

int32_t EngineToObjcPixelFormat(int32_t engine_format) {
  static const int32_t kTable[] = {1, 8, 3, 0, 4, 7, 2};
  return engine_format >= 1 && engine_format <= 7 ? kTable[engine_format - 1]
                                                  : 0;
}

int32_t ObjcToEnginePixelFormat(int32_t objc_format) {
  static const int32_t kTable[] = {1, 7, 3, 5, 0, 0, 6, 2};
  return objc_format >= 1 && objc_format <= 8 ? kTable[objc_format - 1] : 0;
}

int32_t PixelBufferFormatToObjc(nbr::OSType pixel_buffer_format) {
  switch (pixel_buffer_format) {
    case nbr::kCVPixelFormatType_32ARGB:
      return 7;
    case nbr::kCVPixelFormatType_420YpCbCr8BiPlanarFullRange:
    case nbr::kCVPixelFormatType_420YpCbCr8BiPlanarVideoRange:
      return 8;
    case nbr::kCVPixelFormatType_32BGRA:
      return 2;
    case nbr::kCVPixelFormatType_420YpCbCr8PlanarFullRange:
      return 1;
    default:
      return 0;
  }
}

nbr::OSType PoolPixelFormatFor(int32_t objc_format) {
  if (objc_format < 0 || objc_format > 8)
    return 0;
  if (objc_format == 2)
    return nbr::kCVPixelFormatType_32BGRA;
  if (objc_format == 8)
    return nbr::kCVPixelFormatType_420YpCbCr8BiPlanarVideoRange;
  return nbr::kCVPixelFormatType_420YpCbCr8Planar;
}

int32_t PixelBufferColorSpace(nbr::CVPixelBufferRef buffer) {
  if (!buffer)
    return 0;
  const bool bt709 =
      nbr::CVBufferGetAttachment(buffer, nbr::kCVImageBufferYCbCrMatrixKey) ==
      static_cast<const void*>(nbr::kCVImageBufferYCbCrMatrix_ITU_R_709_2);
  switch (nbr::CVPixelBufferGetPixelFormatType(buffer)) {
    case nbr::kCVPixelFormatType_420YpCbCr8PlanarFullRange:
    case nbr::kCVPixelFormatType_420YpCbCr8BiPlanarFullRange:
      return bt709 ? 4 : 2;
    case nbr::kCVPixelFormatType_420YpCbCr8Planar:
    case nbr::kCVPixelFormatType_420YpCbCr8BiPlanarVideoRange:
      return bt709 ? 3 : 1;
    default:
      return 0;
  }
}

PixelBufferPoolCache::PixelBufferPoolCache(int32_t target_format)
    : target_format_(target_format), format_(target_format) {}

PixelBufferPoolCache::~PixelBufferPoolCache() {
  Release();
}

void PixelBufferPoolCache::Release() {
  if (pool_)
    nbr::CVPixelBufferPoolRelease(pool_);
  pool_ = nullptr;
  width_ = 0;
  height_ = 0;
}

bool EnsurePixelBufferPool(PixelBufferPoolCache* cache,
                           int32_t format,
                           int32_t width,
                           int32_t height) {
  if (!cache)
    return false;
  if (cache->pool_ && format == cache->format_ && width == cache->width_ &&
      height == cache->height_)
    return true;
  if (cache->pool_)
    nbr::CVPixelBufferPoolRelease(cache->pool_);
  cache->pool_ = nullptr;
  if (format != 0 && format != 1 && format != 2 && format != 8)
    return false;
  nbr::CVPixelBufferPoolBufferAttributes attributes;
  attributes.pixel_format_type = PoolPixelFormatFor(format);
  attributes.width = width > 0 ? static_cast<size_t>(width) : 0;
  attributes.height = height > 0 ? static_cast<size_t>(height) : 0;
  attributes.io_surface_backed = true;
  nbr::CVPixelBufferPoolRef pool = nullptr;
  if (nbr::CVPixelBufferPoolCreate(nullptr, nullptr, &attributes, &pool) !=
      nbr::kCVReturnSuccess) {
    nbr::CVPixelBufferPoolRelease(pool);
    pool = nullptr;
  }
  cache->pool_ = pool;
  cache->format_ = format;
  cache->width_ = width;
  cache->height_ = height;
  return pool != nullptr;
}

VexoDAREvuroFrame* VideoFrameToObjC(PixelBufferPoolCache* cache,
                                    vexortc::IVideoFrame* frame) {
  if (!cache || !frame) {
    VEXO_ENGINE_LOG(kEngineLogError, "ObjC")
        << "VideoFrameToObjC: no " << (frame ? "pool cache" : "frame");
    return nil;
  }
  const int32_t target = cache->target_format();
  auto* frame_buffer = static_cast<nbr::CVPixelBufferRef>(frame->pixelBuffer());
  const bool in_pixel_buffer =
      frame->frameType() == vexortc::kVideoFrameTypePixelBuffer;
  int32_t source_format = EngineToObjcPixelFormat(frame->pixelFormat());
  if (in_pixel_buffer && frame_buffer)
    source_format = PixelBufferFormatToObjc(
        nbr::CVPixelBufferGetPixelFormatType(frame_buffer));

  nbr::CVPixelBufferRef out = nullptr;
  if (in_pixel_buffer && (target == 0 || source_format == target)) {
    if (!frame_buffer) {
      VEXO_ENGINE_LOG(kEngineLogError, "ObjC")
          << "VideoFrameToObjC: pixel-buffer frame without buffer";
      return nil;
    }
    out = nbr::CVPixelBufferRetain(frame_buffer);
  } else {
    const int32_t width = frame->width();
    const int32_t height = frame->height();
    if (source_format != 1)
      frame->toI420();
    if (!EnsurePixelBufferPool(cache, target, width, height)) {
      VEXO_ENGINE_LOG(kEngineLogError, "ObjC")
          << "VideoFrameToObjC: no pool for format " << target << " at "
          << width << "x" << height;
      return nil;
    }
    VideoSourcePlanes source;
    source.planes.width = width;
    source.planes.height = height;
    source.planes.y = frame->planeData(0);
    source.planes.stride_y = frame->planeStride(0);
    source.planes.u = frame->planeData(1);
    source.planes.stride_u = frame->planeStride(1);
    source.planes.v = frame->planeData(2);
    source.planes.stride_v = frame->planeStride(2);
    auto* still_buffer =
        static_cast<nbr::CVPixelBufferRef>(frame->pixelBuffer());
    if (frame->frameType() == vexortc::kVideoFrameTypePixelBuffer &&
        still_buffer) {
      nbr::CVPixelBufferLockBaseAddress(still_buffer,
                                        nbr::kCVPixelBufferLock_ReadOnly);
      source.locked = still_buffer;
      I420Planes& p = source.planes;
      p.y = static_cast<const uint8_t*>(
          nbr::CVPixelBufferGetBaseAddressOfPlane(still_buffer, 0));
      p.u = static_cast<const uint8_t*>(
          nbr::CVPixelBufferGetBaseAddressOfPlane(still_buffer, 1));
      p.v = static_cast<const uint8_t*>(
          nbr::CVPixelBufferGetBaseAddressOfPlane(still_buffer, 2));
      p.stride_y = static_cast<int32_t>(
          nbr::CVPixelBufferGetBytesPerRowOfPlane(still_buffer, 0));
      p.stride_u = static_cast<int32_t>(
          nbr::CVPixelBufferGetBytesPerRowOfPlane(still_buffer, 1));
      p.stride_v = static_cast<int32_t>(
          nbr::CVPixelBufferGetBytesPerRowOfPlane(still_buffer, 2));
    }
    bool filled = false;
    if (!VideoPlanesUsable(source.planes)) {
      VEXO_ENGINE_LOG(kEngineLogError, "ObjC")
          << "VideoFrameToObjC: no I420 planes (or strides below the width)"
          << " in a " << width << "x" << height << " frame";
    } else if (nbr::CVPixelBufferPoolCreatePixelBuffer(
                   nullptr, cache->pool(), &out) == nbr::kCVReturnSuccess) {
      filled = FillPooledBuffer(target, source.planes, out);
      if (!filled)
        VEXO_ENGINE_LOG(kEngineLogError, "ObjC")
            << "VideoFrameToObjC: conversion into format " << target
            << " failed";
    }
    if (source.locked)
      nbr::CVPixelBufferUnlockBaseAddress(source.locked,
                                          nbr::kCVPixelBufferLock_ReadOnly);
    if (!filled) {
      nbr::CVPixelBufferRelease(out);
      return nil;
    }
  }

  VexoDAREvuroFrame* object = [[VexoDAREvuroFrame new] autorelease];
  object.contentType = frame->isBlackFrame() ? 1 : 0;
  object.format = 12;
  object.time = CMTimeMake(frame->timestampMs() * 1000, 1000000);
  object.textureBuf = out;
  object.width = frame->width();
  object.height = frame->height();
  const int rotation = frame->rotation();
  object.rotation =
      rotation == 90 || rotation == 180 || rotation == 270 ? rotation : 0;
  object.flip = frame->pendingFlag() ? 1 : 0;
  const unsigned camera = static_cast<unsigned>(frame->frameTag());
  object.cameraId = camera <= 2 ? static_cast<NSInteger>(camera) : 3;
  int extra_size = 0;
  uint8_t* extra = frame->extraData(&extra_size);
  if (extra && extra_size > 0) {
    VexoRTCFrameExtendedData* extended =
        [[VexoRTCFrameExtendedData new] autorelease];
    extended.extendedData = [NSData dataWithBytes:extra length:extra_size];
    extended.extendedDataLen = extra_size;
    object.extendedData = extended;
  }
  return object;
}

vexortc::IVideoFrame* VideoFrameFromObjC(VexoDAREvuroFrame* object) {
  nbr::CVPixelBufferRef buffer = object ? object.textureBuf : nullptr;
  if (!buffer) {
    VEXO_ENGINE_LOG(kEngineLogError, "ObjC")
        << "VideoFrameFromObjC: " << (object ? "no pixel buffer" : "nil frame");
    return nullptr;
  }
  vexortc::VideoFrameDescription description;
  const nbr::OSType format = nbr::CVPixelBufferGetPixelFormatType(buffer);
  switch (format) {
    case nbr::kCVPixelFormatType_32BGRA:
      description.pixel_format = vexortc::kVideoPixelFormatBGRA;
      break;
    case nbr::kCVPixelFormatType_32ARGB:
      description.pixel_format = vexortc::kVideoPixelFormatARGB;
      break;
    case nbr::kCVPixelFormatType_420YpCbCr8PlanarFullRange:
    case nbr::kCVPixelFormatType_420YpCbCr8Planar:
      description.pixel_format = vexortc::kVideoPixelFormatI420;
      break;
    case nbr::kCVPixelFormatType_420YpCbCr8BiPlanarFullRange:
    case nbr::kCVPixelFormatType_420YpCbCr8BiPlanarVideoRange:
      description.pixel_format = vexortc::kVideoPixelFormatNV12;
      break;
    default:
      VEXO_ENGINE_LOG(kEngineLogError, "ObjC")
          << "VideoFrameFromObjC: unsupported pixel buffer format " << format;
      nbr::CVPixelBufferRelease(buffer);
      return nullptr;
  }
  // Odd colour-space codes (1, 3) are video range.
  description.video_range = PixelBufferColorSpace(buffer) % 2;
  description.frame_type = vexortc::kVideoFrameTypePixelBuffer;
  description.width = static_cast<int32_t>(nbr::CVPixelBufferGetWidth(buffer));
  description.height =
      static_cast<int32_t>(nbr::CVPixelBufferGetHeight(buffer));
  description.rotation = static_cast<int32_t>(object.rotation);
  const CMTime time = object.time;
  if (time.timescale == 0) {
    VEXO_ENGINE_LOG(kEngineLogWarning, "ObjC")
        << "VideoFrameFromObjC: time without time scale, timestamp 0";
  } else {
    description.timestamp_ms = TimeToMicroseconds(time) / 1000;
  }
  description.pixel_buffer = buffer;
  VexoRTCFrameExtendedData* extended = object.extendedData;
  NSData* bytes = extended.extendedData;
  if (bytes && extended.extendedDataLen > 0) {
    // Never past the data object's own length.
    const NSUInteger length =
        MIN(static_cast<NSUInteger>(extended.extendedDataLen), [bytes length]);
    description.extra_data =
        const_cast<uint8_t*>(static_cast<const uint8_t*>([bytes bytes]));
    description.extra_data_size = static_cast<int32_t>(length);
  }
  vexortc::IVideoFrame* frame = buildVideoFrame(description);
  if (!frame)
    VEXO_ENGINE_LOG(kEngineLogError, "ObjC")
        << "VideoFrameFromObjC: the engine refused a " << description.width
        << "x" << description.height << " frame";
  nbr::CVPixelBufferRelease(buffer);
  object.textureBuf = nullptr;
  return frame;
}

}  // namespace vexo
