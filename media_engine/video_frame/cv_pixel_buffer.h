/*
 * Pixel buffers of our own in aligned process memory, standing in for the
 * platform's CoreVideo pixel buffers. They offer the subset of the CoreVideo
 * calls the media engine uses (creation, retain/release, base-address
 * locking, planes, strides and pixel format types) under the same names, so
 * that code written for platform buffers runs unchanged.
 *
 * Pools hand out buffers of one format and size and take a buffer back for
 * reuse when its last reference goes (CVPixelBufferPool*). Buffers carry one
 * attachment, the YCbCr matrix (kCVImageBufferYCbCrMatrixKey), whose values
 * are the matrix constants below, compared by identity as on the platform.
 *
 * Every plane starts on a 64-octet boundary and every row length is a
 * multiple of 64 octets. The reference count is atomic; the pixels are not
 * synchronised (lock, write, unlock on one thread at a time).
 */
#ifndef MEDIA_ENGINE_VIDEO_FRAME_CV_PIXEL_BUFFER_H_
#define MEDIA_ENGINE_VIDEO_FRAME_CV_PIXEL_BUFFER_H_

#include <stddef.h>
#include <stdint.h>

namespace nbr {

using OSType = uint32_t;
using CVReturn = int32_t;
using CVOptionFlags = uint64_t;

constexpr OSType CVFourCC(char a, char b, char c, char d) {
  return (static_cast<OSType>(static_cast<uint8_t>(a)) << 24) |
         (static_cast<OSType>(static_cast<uint8_t>(b)) << 16) |
         (static_cast<OSType>(static_cast<uint8_t>(c)) << 8) |
         static_cast<OSType>(static_cast<uint8_t>(d));
}

constexpr OSType kCVPixelFormatType_24RGB = 24;
constexpr OSType kCVPixelFormatType_32ARGB = 32;
constexpr OSType kCVPixelFormatType_32BGRA = CVFourCC('B', 'G', 'R', 'A');
constexpr OSType kCVPixelFormatType_422YpCbCr8 = CVFourCC('2', 'v', 'u', 'y');
constexpr OSType kCVPixelFormatType_420YpCbCr8Planar =
    CVFourCC('y', '4', '2', '0');
constexpr OSType kCVPixelFormatType_420YpCbCr8PlanarFullRange =
    CVFourCC('f', '4', '2', '0');
constexpr OSType kCVPixelFormatType_420YpCbCr8BiPlanarVideoRange =
    CVFourCC('4', '2', '0', 'v');
constexpr OSType kCVPixelFormatType_420YpCbCr8BiPlanarFullRange =
    CVFourCC('4', '2', '0', 'f');

constexpr CVReturn kCVReturnSuccess = 0;
constexpr CVReturn kCVReturnError = -6660;
constexpr CVReturn kCVReturnInvalidArgument = -6661;
constexpr CVReturn kCVReturnAllocationFailed = -6662;
constexpr CVReturn kCVReturnInvalidPixelFormat = -6680;

constexpr CVOptionFlags kCVPixelBufferLock_ReadOnly = 0x00000001;

// Creation attributes. `io_surface_backed` mirrors the platform's
// kCVPixelBufferIOSurfacePropertiesKey; it is recorded and changes nothing.
struct CVPixelBufferAttributes {
  bool io_surface_backed = false;
};

struct CVPixelBufferImpl;
using CVPixelBufferRef = CVPixelBufferImpl*;
using CVBufferRef = CVPixelBufferImpl*;

// Creates a buffer with reference count 1. Supported types: 24RGB, 32ARGB,
// 32BGRA, 2vuy, y420, f420, 420v, 420f. `allocator` is ignored.
CVReturn CVPixelBufferCreate(const void* allocator,
                             size_t width,
                             size_t height,
                             OSType pixel_format_type,
                             const CVPixelBufferAttributes* attributes,
                             CVPixelBufferRef* pixel_buffer_out);

CVPixelBufferRef CVPixelBufferRetain(CVPixelBufferRef buffer);
CVBufferRef CVBufferRetain(CVBufferRef buffer);
void CVPixelBufferRelease(CVPixelBufferRef buffer);
void CVBufferRelease(CVBufferRef buffer);
// For tests and diagnostics; 0 for null.
int CVPixelBufferGetRetainCount(CVPixelBufferRef buffer);

CVReturn CVPixelBufferLockBaseAddress(CVPixelBufferRef buffer,
                                      CVOptionFlags lock_flags);
CVReturn CVPixelBufferUnlockBaseAddress(CVPixelBufferRef buffer,
                                        CVOptionFlags unlock_flags);
// Number of outstanding locks; for tests.
int CVPixelBufferGetLockCount(CVPixelBufferRef buffer);

size_t CVPixelBufferGetWidth(CVPixelBufferRef buffer);
size_t CVPixelBufferGetHeight(CVPixelBufferRef buffer);
OSType CVPixelBufferGetPixelFormatType(CVPixelBufferRef buffer);
bool CVPixelBufferIsPlanar(CVPixelBufferRef buffer);
// 0 for non-planar formats, as on the platform.
size_t CVPixelBufferGetPlaneCount(CVPixelBufferRef buffer);
void* CVPixelBufferGetBaseAddress(CVPixelBufferRef buffer);
size_t CVPixelBufferGetBytesPerRow(CVPixelBufferRef buffer);
size_t CVPixelBufferGetDataSize(CVPixelBufferRef buffer);
void* CVPixelBufferGetBaseAddressOfPlane(CVPixelBufferRef buffer, size_t plane);
size_t CVPixelBufferGetBytesPerRowOfPlane(CVPixelBufferRef buffer,
                                          size_t plane);
size_t CVPixelBufferGetWidthOfPlane(CVPixelBufferRef buffer, size_t plane);
size_t CVPixelBufferGetHeightOfPlane(CVPixelBufferRef buffer, size_t plane);

// Attachments. Keys and values are constants compared by address; the
// only key a buffer keeps is kCVImageBufferYCbCrMatrixKey.
using CVAttachmentKey = const char*;
using CVAttachmentValue = const void*;
extern const char kCVImageBufferYCbCrMatrixKey[];
extern const char kCVImageBufferYCbCrMatrix_ITU_R_709_2[];
extern const char kCVImageBufferYCbCrMatrix_ITU_R_601_4[];
// Sets (null removes) the attachment; other keys are ignored. Not
// synchronised with readers: set it before the buffer is shared.
void CVBufferSetAttachment(CVBufferRef buffer,
                           CVAttachmentKey key,
                           CVAttachmentValue value);
// The attachment's value, null when absent or for another key.
CVAttachmentValue CVBufferGetAttachment(CVBufferRef buffer,
                                        CVAttachmentKey key);

// Pools of buffers of one format and size. A buffer made by a pool goes back
// to it (up to a few kept ones) when its last reference goes while the pool
// lives; otherwise it is freed. Thread-safe.
struct CVPixelBufferPoolImpl;
using CVPixelBufferPoolRef = CVPixelBufferPoolImpl*;

// What the pool's buffers are.
struct CVPixelBufferPoolBufferAttributes {
  OSType pixel_format_type = 0;
  size_t width = 0;
  size_t height = 0;
  bool io_surface_backed = false;
};

// Creates a pool with reference count 1; `allocator` and `pool_attributes`
// are ignored (the platform's pool attributes are optional). Fails with
// kCVReturnInvalidArgument for a missing output or buffer attributes, and
// like CVPixelBufferCreate for a size or format it refuses.
CVReturn CVPixelBufferPoolCreate(
    const void* allocator,
    const void* pool_attributes,
    const CVPixelBufferPoolBufferAttributes* buffer_attributes,
    CVPixelBufferPoolRef* pool_out);
CVPixelBufferPoolRef CVPixelBufferPoolRetain(CVPixelBufferPoolRef pool);
void CVPixelBufferPoolRelease(CVPixelBufferPoolRef pool);
// A buffer with reference count 1: a returned one when the pool holds any
// (its attachment cleared), else a new one.
CVReturn CVPixelBufferPoolCreatePixelBuffer(const void* allocator,
                                            CVPixelBufferPoolRef pool,
                                            CVPixelBufferRef* pixel_buffer_out);
// Buffers the pool keeps for reuse; for tests.
size_t CVPixelBufferPoolGetFreeCountForTesting(CVPixelBufferPoolRef pool);

}  // namespace nbr

#endif  // MEDIA_ENGINE_VIDEO_FRAME_CV_PIXEL_BUFFER_H_
