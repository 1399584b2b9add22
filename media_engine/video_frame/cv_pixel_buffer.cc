#include "media_engine/video_frame/cv_pixel_buffer.h"

#include <stdlib.h>
#include <string.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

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

// What a pool shares with its buffers: buffers outlive the pool handle and
// find out at their last release whether it still takes them back.
struct CVPixelBufferPoolShared {
  static constexpr size_t kMaxFree = 8;
  std::mutex mutex;
  bool open = true;
  std::vector<CVPixelBufferImpl*> free_buffers;
};

struct CVPixelBufferPoolImpl {
  std::atomic<int> ref_count{1};
  CVPixelBufferPoolBufferAttributes attributes;
  std::shared_ptr<CVPixelBufferPoolShared> shared;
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
  CVAttachmentValue ycbcr_matrix = nullptr;
  std::shared_ptr<CVPixelBufferPoolShared> pool;
};

const char kCVImageBufferYCbCrMatrixKey[] = "CVImageBufferYCbCrMatrix";
const char kCVImageBufferYCbCrMatrix_ITU_R_709_2[] = "ITU_R_709_2";
const char kCVImageBufferYCbCrMatrix_ITU_R_601_4[] = "ITU_R_601_4";

namespace {

void PixelBufferFree(CVPixelBufferImpl* buffer) {
  free(buffer->storage);
  delete buffer;
}

// Back into its pool's free list when the pool is open and not full.
bool PixelBufferReturnToPool(CVPixelBufferImpl* buffer) {
  std::shared_ptr<CVPixelBufferPoolShared> pool = std::move(buffer->pool);
  if (!pool)
    return false;
  std::lock_guard<std::mutex> lock(pool->mutex);
  if (!pool->open ||
      pool->free_buffers.size() >= CVPixelBufferPoolShared::kMaxFree)
    return false;
  buffer->ycbcr_matrix = nullptr;
  buffer->lock_count.store(0);
  pool->free_buffers.push_back(buffer);
  return true;
}

}  // namespace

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
    if (!PixelBufferReturnToPool(buffer))
      PixelBufferFree(buffer);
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

void CVBufferSetAttachment(CVBufferRef buffer,
                           CVAttachmentKey key,
                           CVAttachmentValue value) {
  if (buffer && key == kCVImageBufferYCbCrMatrixKey)
    buffer->ycbcr_matrix = value;
}

CVAttachmentValue CVBufferGetAttachment(CVBufferRef buffer,
                                        CVAttachmentKey key) {
  if (!buffer || key != kCVImageBufferYCbCrMatrixKey)
    return nullptr;
  return buffer->ycbcr_matrix;
}

CVReturn CVPixelBufferPoolCreate(
    const void* /*allocator*/,
    const void* /*pool_attributes*/,
    const CVPixelBufferPoolBufferAttributes* buffer_attributes,
    CVPixelBufferPoolRef* pool_out) {
  if (!pool_out)
    return kCVReturnInvalidArgument;
  *pool_out = nullptr;
  if (!buffer_attributes)
    return kCVReturnInvalidArgument;
  // Refuse what buffers could never be made of, at once.
  CVPixelBufferRef probe = nullptr;
  CVPixelBufferAttributes attributes;
  attributes.io_surface_backed = buffer_attributes->io_surface_backed;
  const CVReturn made = CVPixelBufferCreate(
      nullptr, buffer_attributes->width, buffer_attributes->height,
      buffer_attributes->pixel_format_type, &attributes, &probe);
  if (made != kCVReturnSuccess)
    return made;
  auto* pool = new (std::nothrow) CVPixelBufferPoolImpl();
  if (!pool) {
    CVPixelBufferRelease(probe);
    return kCVReturnAllocationFailed;
  }
  pool->attributes = *buffer_attributes;
  pool->shared = std::make_shared<CVPixelBufferPoolShared>();
  pool->shared->free_buffers.push_back(probe);
  *pool_out = pool;
  return kCVReturnSuccess;
}

CVPixelBufferPoolRef CVPixelBufferPoolRetain(CVPixelBufferPoolRef pool) {
  if (pool)
    pool->ref_count.fetch_add(1, std::memory_order_relaxed);
  return pool;
}

void CVPixelBufferPoolRelease(CVPixelBufferPoolRef pool) {
  if (!pool || pool->ref_count.fetch_sub(1, std::memory_order_acq_rel) != 1)
    return;
  std::vector<CVPixelBufferImpl*> free_buffers;
  {
    std::lock_guard<std::mutex> lock(pool->shared->mutex);
    pool->shared->open = false;
    free_buffers.swap(pool->shared->free_buffers);
  }
  for (CVPixelBufferImpl* buffer : free_buffers) {
    buffer->pool.reset();
    PixelBufferFree(buffer);
  }
  delete pool;
}

CVReturn CVPixelBufferPoolCreatePixelBuffer(const void* /*allocator*/,
                                            CVPixelBufferPoolRef pool,
                                            CVPixelBufferRef* out) {
  if (!out)
    return kCVReturnInvalidArgument;
  *out = nullptr;
  if (!pool)
    return kCVReturnInvalidArgument;
  CVPixelBufferImpl* buffer = nullptr;
  {
    std::lock_guard<std::mutex> lock(pool->shared->mutex);
    if (!pool->shared->free_buffers.empty()) {
      buffer = pool->shared->free_buffers.back();
      pool->shared->free_buffers.pop_back();
    }
  }
  if (!buffer) {
    CVPixelBufferAttributes attributes;
    attributes.io_surface_backed = pool->attributes.io_surface_backed;
    const CVReturn made = CVPixelBufferCreate(
        nullptr, pool->attributes.width, pool->attributes.height,
        pool->attributes.pixel_format_type, &attributes, &buffer);
    if (made != kCVReturnSuccess)
      return made;
  }
  buffer->ref_count.store(1);
  buffer->pool = pool->shared;
  *out = buffer;
  return kCVReturnSuccess;
}

size_t CVPixelBufferPoolGetFreeCountForTesting(CVPixelBufferPoolRef pool) {
  if (!pool)
    return 0;
  std::lock_guard<std::mutex> lock(pool->shared->mutex);
  return pool->shared->free_buffers.size();
}

}  // namespace nbr
