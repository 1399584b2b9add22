#include "media_engine/cv_pixel_buffer.h"

#include <stdlib.h>
#include <string.h>

#include <atomic>
#include <new>

namespace nbr {

namespace {

constexpr size_t kAlign = 64;

size_t PixelBufferAlignUp(size_t v) {
  return (v + kAlign - 1) & ~(kAlign - 1);
}

}  // namespace

struct CVPixelBufferPlaneGeometry {
  size_t width;   // in pixels (chroma samples for chroma planes)
  size_t height;  // rows
  size_t row_bytes;
};

struct CVPixelBufferImpl {
  std::atomic<int> ref_count{1};
  std::atomic<int> lock_count{0};
  OSType format = 0;
  size_t width = 0;
  size_t height = 0;
  bool planar = false;
  size_t plane_count = 1;
  CVPixelBufferPlaneGeometry planes[3] = {};
  uint8_t* plane_data[3] = {nullptr, nullptr, nullptr};
  uint8_t* storage = nullptr;
  size_t data_size = 0;
  bool io_surface_backed = false;
};

CVReturn CVPixelBufferCreate(const void* /*allocator*/,
                             size_t width,
                             size_t height,
                             OSType format,
                             const CVPixelBufferAttributes* attributes,
                             CVPixelBufferRef* out) {
  if (!out)
    return kCVReturnInvalidArgument;
  *out = nullptr;
  if (width == 0 || height == 0)
    return kCVReturnInvalidArgument;
  // Guard against sizes whose row arithmetic would overflow.
  if (width > (1u << 16) || height > (1u << 16))
    return kCVReturnInvalidArgument;

  auto* pb = new (std::nothrow) CVPixelBufferImpl();
  if (!pb)
    return kCVReturnAllocationFailed;
  pb->format = format;
  pb->width = width;
  pb->height = height;
  pb->io_surface_backed = attributes && attributes->io_surface_backed;
  const size_t cw = (width + 1) / 2;
  const size_t ch = (height + 1) / 2;
  switch (format) {
    case kCVPixelFormatType_24RGB:
      pb->planes[0] = {width, height, PixelBufferAlignUp(3 * width)};
      break;
    case kCVPixelFormatType_32ARGB:
    case kCVPixelFormatType_32BGRA:
      pb->planes[0] = {width, height, PixelBufferAlignUp(4 * width)};
      break;
    case kCVPixelFormatType_422YpCbCr8:
      pb->planes[0] = {width, height, PixelBufferAlignUp(2 * cw * 2)};
      break;
    case kCVPixelFormatType_420YpCbCr8Planar:
    case kCVPixelFormatType_420YpCbCr8PlanarFullRange:
      pb->planar = true;
      pb->plane_count = 3;
      pb->planes[0] = {width, height, PixelBufferAlignUp(width)};
      pb->planes[1] = {cw, ch, PixelBufferAlignUp(cw)};
      pb->planes[2] = {cw, ch, PixelBufferAlignUp(cw)};
      break;
    case kCVPixelFormatType_420YpCbCr8BiPlanarVideoRange:
    case kCVPixelFormatType_420YpCbCr8BiPlanarFullRange:
      pb->planar = true;
      pb->plane_count = 2;
      pb->planes[0] = {width, height, PixelBufferAlignUp(width)};
      pb->planes[1] = {cw, ch, PixelBufferAlignUp(2 * cw)};
      break;
    default:
      delete pb;
      return kCVReturnInvalidPixelFormat;
  }
  size_t total = 0;
  for (size_t i = 0; i < pb->plane_count; ++i)
    total += pb->planes[i].row_bytes * pb->planes[i].height;
  pb->storage =
      static_cast<uint8_t*>(aligned_alloc(kAlign, PixelBufferAlignUp(total)));
  if (!pb->storage) {
    delete pb;
    return kCVReturnAllocationFailed;
  }
  memset(pb->storage, 0, PixelBufferAlignUp(total));
  pb->data_size = total;
  uint8_t* p = pb->storage;
  for (size_t i = 0; i < pb->plane_count; ++i) {
    pb->plane_data[i] = p;
    p += pb->planes[i].row_bytes * pb->planes[i].height;
  }
  *out = pb;
  return kCVReturnSuccess;
}

CVPixelBufferRef CVPixelBufferRetain(CVPixelBufferRef buffer) {
  if (buffer)
    buffer->ref_count.fetch_add(1, std::memory_order_relaxed);
  return buffer;
}

CVBufferRef CVBufferRetain(CVBufferRef buffer) {
  return CVPixelBufferRetain(buffer);
}

void CVPixelBufferRelease(CVPixelBufferRef buffer) {
  if (!buffer)
    return;
  if (buffer->ref_count.fetch_sub(1, std::memory_order_acq_rel) == 1) {
    free(buffer->storage);
    delete buffer;
  }
}

void CVBufferRelease(CVBufferRef buffer) {
  CVPixelBufferRelease(buffer);
}

int CVPixelBufferGetRetainCount(CVPixelBufferRef buffer) {
  return buffer ? buffer->ref_count.load() : 0;
}

CVReturn CVPixelBufferLockBaseAddress(CVPixelBufferRef buffer, CVOptionFlags) {
  if (!buffer)
    return kCVReturnInvalidArgument;
  buffer->lock_count.fetch_add(1);
  return kCVReturnSuccess;
}

CVReturn CVPixelBufferUnlockBaseAddress(CVPixelBufferRef buffer,
                                        CVOptionFlags) {
  if (!buffer)
    return kCVReturnInvalidArgument;
  int count = buffer->lock_count.load();
  while (count > 0 &&
         !buffer->lock_count.compare_exchange_weak(count, count - 1)) {
  }
  return count > 0 ? kCVReturnSuccess : kCVReturnError;
}

int CVPixelBufferGetLockCount(CVPixelBufferRef buffer) {
  return buffer ? buffer->lock_count.load() : 0;
}

size_t CVPixelBufferGetWidth(CVPixelBufferRef buffer) {
  return buffer ? buffer->width : 0;
}
size_t CVPixelBufferGetHeight(CVPixelBufferRef buffer) {
  return buffer ? buffer->height : 0;
}
OSType CVPixelBufferGetPixelFormatType(CVPixelBufferRef buffer) {
  return buffer ? buffer->format : 0;
}
bool CVPixelBufferIsPlanar(CVPixelBufferRef buffer) {
  return buffer && buffer->planar;
}
size_t CVPixelBufferGetPlaneCount(CVPixelBufferRef buffer) {
  return buffer && buffer->planar ? buffer->plane_count : 0;
}
void* CVPixelBufferGetBaseAddress(CVPixelBufferRef buffer) {
  return buffer ? buffer->plane_data[0] : nullptr;
}
size_t CVPixelBufferGetBytesPerRow(CVPixelBufferRef buffer) {
  return buffer ? buffer->planes[0].row_bytes : 0;
}
size_t CVPixelBufferGetDataSize(CVPixelBufferRef buffer) {
  return buffer ? buffer->data_size : 0;
}
void* CVPixelBufferGetBaseAddressOfPlane(CVPixelBufferRef buffer,
                                         size_t plane) {
  if (!buffer || !buffer->planar || plane >= buffer->plane_count)
    return nullptr;
  return buffer->plane_data[plane];
}
size_t CVPixelBufferGetBytesPerRowOfPlane(CVPixelBufferRef buffer,
                                          size_t plane) {
  if (!buffer || !buffer->planar || plane >= buffer->plane_count)
    return 0;
  return buffer->planes[plane].row_bytes;
}
size_t CVPixelBufferGetWidthOfPlane(CVPixelBufferRef buffer, size_t plane) {
  if (!buffer || !buffer->planar || plane >= buffer->plane_count)
    return 0;
  return buffer->planes[plane].width;
}
size_t CVPixelBufferGetHeightOfPlane(CVPixelBufferRef buffer, size_t plane) {
  if (!buffer || !buffer->planar || plane >= buffer->plane_count)
    return 0;
  return buffer->planes[plane].height;
}

}  // namespace nbr
