#include "media_engine/video/rtc_cv_pixel_buffer.h"

#include <algorithm>
#include <vector>

#include "base/rtc/logging.h"
#include "libyuv/convert.h"
#include "libyuv/scale.h"
#include "libyuv/scale_argb.h"

namespace vexo {

namespace {

using nbr::CVPixelBufferRef;
using nbr::OSType;

constexpr OSType kFormat420f =
    nbr::kCVPixelFormatType_420YpCbCr8BiPlanarFullRange;
constexpr OSType kFormat420v =
    nbr::kCVPixelFormatType_420YpCbCr8BiPlanarVideoRange;
constexpr OSType kFormatBGRA = nbr::kCVPixelFormatType_32BGRA;
constexpr OSType kFormatARGB = nbr::kCVPixelFormatType_32ARGB;

bool IsBiPlanar(OSType format) {
  return format == kFormat420f || format == kFormat420v;
}

bool IsThreePlane(OSType format) {
  return format == nbr::kCVPixelFormatType_420YpCbCr8Planar ||
         format == nbr::kCVPixelFormatType_420YpCbCr8PlanarFullRange;
}

bool IsPacked(OSType format) {
  return format == kFormatBGRA || format == kFormatARGB;
}

int HalfUp(int value) {
  return (value + 1) / 2;
}

}  // namespace

const std::set<OSType>& RTCCVPixelBuffer::supportedPixelFormats() {
  static const std::set<OSType>* const formats =
      new std::set<OSType>{kFormat420f, kFormat420v, kFormatBGRA, kFormatARGB};
  return *formats;
}

std::shared_ptr<RTCCVPixelBuffer> RTCCVPixelBuffer::initWithPixelBuffer(
    CVPixelBufferRef pixel_buffer) {
  if (!pixel_buffer)
    return nullptr;
  const int w = static_cast<int>(nbr::CVPixelBufferGetWidth(pixel_buffer));
  const int h = static_cast<int>(nbr::CVPixelBufferGetHeight(pixel_buffer));
  return initWithPixelBuffer(pixel_buffer, w, h, w, h, 0, 0);
}

std::shared_ptr<RTCCVPixelBuffer> RTCCVPixelBuffer::initWithPixelBuffer(
    CVPixelBufferRef pixel_buffer,
    int adapted_width,
    int adapted_height,
    int crop_width,
    int crop_height,
    int crop_x,
    int crop_y) {
  if (!pixel_buffer)
    return nullptr;
  const int bw = static_cast<int>(nbr::CVPixelBufferGetWidth(pixel_buffer));
  const int bh = static_cast<int>(nbr::CVPixelBufferGetHeight(pixel_buffer));
  // A crop reaching outside the buffer is clipped to it, so no row or
  // column outside the pixels is ever read.
  const int x = std::max(0, crop_x) & ~1;
  const int y = std::max(0, crop_y) & ~1;
  const int cw = std::min(crop_width, bw - x);
  const int ch = std::min(crop_height, bh - y);
  if (adapted_width <= 0 || adapted_height <= 0 || cw <= 0 || ch <= 0) {
    RTC_LOG(LS_ERROR) << "RTCCVPixelBuffer refused: adapted " << adapted_width
                      << "x" << adapted_height << ", crop " << crop_width << "x"
                      << crop_height << " at " << crop_x << "," << crop_y
                      << " of " << bw << "x" << bh;
    return nullptr;
  }
  if (cw != crop_width || ch != crop_height || x != (crop_x & ~1) ||
      y != (crop_y & ~1)) {
    RTC_LOG(LS_WARNING) << "RTCCVPixelBuffer crop " << crop_width << "x"
                        << crop_height << " at " << crop_x << "," << crop_y
                        << " clipped to the " << bw << "x" << bh << " buffer";
  }
  return std::shared_ptr<RTCCVPixelBuffer>(new RTCCVPixelBuffer(
      pixel_buffer, adapted_width, adapted_height, cw, ch, x, y));
}

RTCCVPixelBuffer::RTCCVPixelBuffer(CVPixelBufferRef pixel_buffer,
                                   int adapted_width,
                                   int adapted_height,
                                   int crop_width,
                                   int crop_height,
                                   int crop_x,
                                   int crop_y)
    : pixel_buffer_(nbr::CVPixelBufferRetain(pixel_buffer)),
      width_(adapted_width),
      height_(adapted_height),
      buffer_width_(static_cast<int>(nbr::CVPixelBufferGetWidth(pixel_buffer))),
      buffer_height_(
          static_cast<int>(nbr::CVPixelBufferGetHeight(pixel_buffer))),
      crop_width_(crop_width),
      crop_height_(crop_height),
      crop_x_(crop_x & ~1),
      crop_y_(crop_y & ~1) {}

RTCCVPixelBuffer::~RTCCVPixelBuffer() {
  nbr::CVPixelBufferRelease(pixel_buffer_);
}

bool RTCCVPixelBuffer::requiresCropping() const {
  return crop_width_ != buffer_width_ || crop_height_ != buffer_height_;
}

bool RTCCVPixelBuffer::requiresScalingToWidth(int width, int height) const {
  return width != crop_width_ || height != crop_height_;
}

int RTCCVPixelBuffer::bufferSizeForCroppingAndScalingToWidth(int width,
                                                             int height) const {
  if (!IsBiPlanar(nbr::CVPixelBufferGetPixelFormatType(pixel_buffer_)))
    return 0;
  return 2 * (HalfUp(crop_width_) * HalfUp(crop_height_) +
              HalfUp(width) * HalfUp(height));
}

bool RTCCVPixelBuffer::cropAndScaleTo(CVPixelBufferRef output,
                                      uint8_t* temp) const {
  const OSType format = nbr::CVPixelBufferGetPixelFormatType(pixel_buffer_);
  if (IsPacked(format)) {
    cropAndScaleARGBTo(output);
  } else if (IsBiPlanar(format)) {
    if (nbr::CVPixelBufferGetWidth(output) != 0 &&
        nbr::CVPixelBufferGetHeight(output) != 0) {
      cropAndScaleNV12To(output, temp);
    }
  }
  return true;
}

void RTCCVPixelBuffer::cropAndScaleNV12To(CVPixelBufferRef output,
                                          uint8_t* temp) const {
  const nbr::CVReturn locked = nbr::CVPixelBufferLockBaseAddress(output, 0);
  if (locked != nbr::kCVReturnSuccess)
    RTC_LOG(LS_ERROR) << "Failed to lock base address: " << locked;
  const int dst_width = static_cast<int>(nbr::CVPixelBufferGetWidth(output));
  const int dst_height = static_cast<int>(nbr::CVPixelBufferGetHeight(output));
  auto* dst_y =
      static_cast<uint8_t*>(nbr::CVPixelBufferGetBaseAddressOfPlane(output, 0));
  const int dst_stride_y =
      static_cast<int>(nbr::CVPixelBufferGetBytesPerRowOfPlane(output, 0));
  auto* dst_uv =
      static_cast<uint8_t*>(nbr::CVPixelBufferGetBaseAddressOfPlane(output, 1));
  const int dst_stride_uv =
      static_cast<int>(nbr::CVPixelBufferGetBytesPerRowOfPlane(output, 1));

  nbr::CVPixelBufferLockBaseAddress(pixel_buffer_,
                                    nbr::kCVPixelBufferLock_ReadOnly);
  const auto* src_y = static_cast<const uint8_t*>(
      nbr::CVPixelBufferGetBaseAddressOfPlane(pixel_buffer_, 0));
  const int src_stride_y = static_cast<int>(
      nbr::CVPixelBufferGetBytesPerRowOfPlane(pixel_buffer_, 0));
  const auto* src_uv = static_cast<const uint8_t*>(
      nbr::CVPixelBufferGetBaseAddressOfPlane(pixel_buffer_, 1));
  const int src_stride_uv = static_cast<int>(
      nbr::CVPixelBufferGetBytesPerRowOfPlane(pixel_buffer_, 1));
  if (src_y && src_uv && dst_y && dst_uv) {
    src_y += crop_y_ * src_stride_y + crop_x_;
    src_uv += (crop_y_ / 2) * src_stride_uv + crop_x_;
    // A caller that gave no temporary memory for a scale gets it here, so
    // the scale never writes through a null pointer.
    std::vector<uint8_t> own;
    if (!temp && (dst_width != crop_width_ || dst_height != crop_height_)) {
      own.resize(CropScaleNv12TempSize(crop_width_, crop_height_, dst_width,
                                       dst_height));
      temp = own.data();
    }
    CropScaleNv12(temp, src_y, src_stride_y, src_uv, src_stride_uv, crop_width_,
                  crop_height_, dst_y, dst_stride_y, dst_uv, dst_stride_uv,
                  dst_width, dst_height);
  }
  nbr::CVPixelBufferUnlockBaseAddress(pixel_buffer_,
                                      nbr::kCVPixelBufferLock_ReadOnly);
  nbr::CVPixelBufferUnlockBaseAddress(output, 0);
}

void RTCCVPixelBuffer::cropAndScaleARGBTo(CVPixelBufferRef output) const {
  const nbr::CVReturn locked = nbr::CVPixelBufferLockBaseAddress(output, 0);
  if (locked != nbr::kCVReturnSuccess)
    RTC_LOG(LS_ERROR) << "Failed to lock base address: " << locked;
  const int dst_width = static_cast<int>(nbr::CVPixelBufferGetWidth(output));
  const int dst_height = static_cast<int>(nbr::CVPixelBufferGetHeight(output));
  auto* dst = static_cast<uint8_t*>(nbr::CVPixelBufferGetBaseAddress(output));
  const int dst_stride =
      static_cast<int>(nbr::CVPixelBufferGetBytesPerRow(output));

  nbr::CVPixelBufferLockBaseAddress(pixel_buffer_,
                                    nbr::kCVPixelBufferLock_ReadOnly);
  const auto* src = static_cast<const uint8_t*>(
      nbr::CVPixelBufferGetBaseAddress(pixel_buffer_));
  const int src_stride =
      static_cast<int>(nbr::CVPixelBufferGetBytesPerRow(pixel_buffer_));
  if (src && dst) {
    src += crop_y_ * src_stride + crop_x_ * 4;
    libyuv::ARGBScale(src, src_stride, crop_width_, crop_height_, dst,
                      dst_stride, dst_width, dst_height, libyuv::kFilterBox);
  }
  nbr::CVPixelBufferUnlockBaseAddress(pixel_buffer_,
                                      nbr::kCVPixelBufferLock_ReadOnly);
  nbr::CVPixelBufferUnlockBaseAddress(output, 0);
}

std::shared_ptr<RTCI420Buffer> RTCCVPixelBuffer::toI420() {
  const OSType format = nbr::CVPixelBufferGetPixelFormatType(pixel_buffer_);
  nbr::CVPixelBufferLockBaseAddress(pixel_buffer_,
                                    nbr::kCVPixelBufferLock_ReadOnly);
  std::shared_ptr<RTCMutableI420Buffer> i420 =
      RTCMutableI420Buffer::initWithWidth(width_, height_);
  uint8_t* dst_y = i420->mutableDataY();
  uint8_t* dst_u = i420->mutableDataU();
  uint8_t* dst_v = i420->mutableDataV();
  const int stride_y = i420->strideY();
  const int stride_u = i420->strideU();
  const int stride_v = i420->strideV();
  if (IsPacked(format)) {
    CVPixelBufferRef source = pixel_buffer_;
    CVPixelBufferRef scaled = nullptr;
    if (requiresCropping() || requiresScalingToWidth(width_, height_)) {
      nbr::CVPixelBufferCreate(nullptr, width_, height_, format, nullptr,
                               &scaled);
      if (scaled) {
        cropAndScaleTo(scaled, nullptr);
        nbr::CVPixelBufferLockBaseAddress(scaled,
                                          nbr::kCVPixelBufferLock_ReadOnly);
        source = scaled;
      }
    }
    const auto* src =
        static_cast<const uint8_t*>(nbr::CVPixelBufferGetBaseAddress(source));
    const int src_stride =
        static_cast<int>(nbr::CVPixelBufferGetBytesPerRow(source));
    const int src_width = static_cast<int>(nbr::CVPixelBufferGetWidth(source));
    const int src_height =
        static_cast<int>(nbr::CVPixelBufferGetHeight(source));
    if (src && src_width == width_ && src_height == height_) {
      // Octets A, R, G, B are the pixel library's "BGRA"; B, G, R, A its
      // "ARGB".
      if (format == kFormatARGB) {
        libyuv::BGRAToI420(src, src_stride, dst_y, stride_y, dst_u, stride_u,
                           dst_v, stride_v, width_, height_);
      } else {
        libyuv::ARGBToI420(src, src_stride, dst_y, stride_y, dst_u, stride_u,
                           dst_v, stride_v, width_, height_);
      }
    } else {
      RTC_LOG(LS_ERROR) << "toI420: no " << width_ << "x" << height_
                        << " picture to convert";
      static_cast<I420Buffer*>(i420->nativeI420Buffer().get())->SetBlack();
    }
    if (scaled) {
      nbr::CVPixelBufferUnlockBaseAddress(scaled,
                                          nbr::kCVPixelBufferLock_ReadOnly);
      nbr::CVPixelBufferRelease(scaled);
    }
  } else if (IsBiPlanar(format)) {
    const auto* src_y = static_cast<const uint8_t*>(
        nbr::CVPixelBufferGetBaseAddressOfPlane(pixel_buffer_, 0));
    const int src_stride_y = static_cast<int>(
        nbr::CVPixelBufferGetBytesPerRowOfPlane(pixel_buffer_, 0));
    const auto* src_uv = static_cast<const uint8_t*>(
        nbr::CVPixelBufferGetBaseAddressOfPlane(pixel_buffer_, 1));
    const int src_stride_uv = static_cast<int>(
        nbr::CVPixelBufferGetBytesPerRowOfPlane(pixel_buffer_, 1));
    src_y += crop_y_ * src_stride_y + crop_x_;
    src_uv += (crop_y_ / 2) * src_stride_uv + crop_x_;
    Nv12I420ScaleHelper helper;
    helper.Scale(src_y, src_stride_y, src_uv, src_stride_uv, crop_width_,
                 crop_height_, dst_y, stride_y, dst_u, stride_u, dst_v,
                 stride_v, width_, height_);
  } else if (IsThreePlane(format)) {
    // Three-plane buffers of the media engine's own pixel-buffer frames,
    // which the frame converter carries in these objects too.
    const uint8_t* planes[3];
    int strides[3];
    for (size_t i = 0; i < 3; ++i) {
      planes[i] = static_cast<const uint8_t*>(
          nbr::CVPixelBufferGetBaseAddressOfPlane(pixel_buffer_, i));
      strides[i] = static_cast<int>(
          nbr::CVPixelBufferGetBytesPerRowOfPlane(pixel_buffer_, i));
    }
    planes[0] += crop_y_ * strides[0] + crop_x_;
    planes[1] += (crop_y_ / 2) * strides[1] + crop_x_ / 2;
    planes[2] += (crop_y_ / 2) * strides[2] + crop_x_ / 2;
    libyuv::I420Scale(planes[0], strides[0], planes[1], strides[1], planes[2],
                      strides[2], crop_width_, crop_height_, dst_y, stride_y,
                      dst_u, stride_u, dst_v, stride_v, width_, height_,
                      libyuv::kFilterBox);
  } else {
    // Not a picture: the buffer goes on cleared, not as whatever the
    // allocation held.
    RTC_LOG(LS_ERROR) << "toI420: unsupported pixel format " << format
                      << "; the picture is cleared";
    static_cast<I420Buffer*>(i420->nativeI420Buffer().get())->SetBlack();
  }
  nbr::CVPixelBufferUnlockBaseAddress(pixel_buffer_,
                                      nbr::kCVPixelBufferLock_ReadOnly);
  return i420;
}

}  // namespace vexo
