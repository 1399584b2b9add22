#include "media_engine/video_frame/nbr_video_frame_helper_pixel_buffer.h"

#include <string.h>

#include <algorithm>

#include "libyuv/planar_functions.h"

#include "base/rtc/logging.h"
#include "media_engine/video_frame/nbr_cv_pixel_buffer_memory.h"
#include "media_engine/video_frame/nbr_frame_pool.h"
#include "media_engine/video_frame/nbr_video_frame.h"
#include "media_engine/video_frame/nbr_video_frame_helper_cpu.h"

namespace nbr {

namespace {

CVPixelBufferRef PixelBufferOf(const NBRVideoFrame& frame) {
  std::shared_ptr<NBRMemory> block = frame.first_memory();
  if (!block)
    return nullptr;
  const NBRCVPixelBufferMemory* pb = block->as_pixel_buffer_memory();
  return pb ? pb->pixel_buffer() : nullptr;
}

// Locks on construction, unlocks on every path out.
class ScopedPixelBufferLock {
 public:
  ScopedPixelBufferLock(CVPixelBufferRef buffer, CVOptionFlags flags)
      : buffer_(buffer), flags_(flags) {
    result_ = CVPixelBufferLockBaseAddress(buffer_, flags_);
  }
  ~ScopedPixelBufferLock() {
    if (result_ == kCVReturnSuccess)
      CVPixelBufferUnlockBaseAddress(buffer_, flags_);
  }
  CVReturn result() const { return result_; }

 private:
  CVPixelBufferRef buffer_;
  CVOptionFlags flags_;
  CVReturn result_;
};

uint8_t* PlaneBase(CVPixelBufferRef buffer, size_t plane) {
  if (CVPixelBufferIsPlanar(buffer))
    return static_cast<uint8_t*>(
        CVPixelBufferGetBaseAddressOfPlane(buffer, plane));
  return plane == 0 ? static_cast<uint8_t*>(CVPixelBufferGetBaseAddress(buffer))
                    : nullptr;
}

size_t PlaneRowBytes(CVPixelBufferRef buffer, size_t plane) {
  if (CVPixelBufferIsPlanar(buffer))
    return CVPixelBufferGetBytesPerRowOfPlane(buffer, plane);
  return plane == 0 ? CVPixelBufferGetBytesPerRow(buffer) : 0;
}

size_t PlaneHeight(CVPixelBufferRef buffer, size_t plane) {
  if (CVPixelBufferIsPlanar(buffer))
    return CVPixelBufferGetHeightOfPlane(buffer, plane);
  return plane == 0 ? CVPixelBufferGetHeight(buffer) : 0;
}

}  // namespace

NBRPixelBufferFrameHelper* NBRPixelBufferFrameHelper::Instance() {
  static NBRPixelBufferFrameHelper* const helper =
      new NBRPixelBufferFrameHelper();
  return helper;
}

int NBRPixelBufferFrameHelper::Allocate(NBRVideoFrame* frame,
                                        int32_t /*memory_type*/,
                                        NBRFramePool* pool) {
  if (!frame)
    return kFrameInvalid;
  if (pool && pool->memory_type() == kMemoryTypePixelBuffer) {
    std::shared_ptr<NBRMemory> block = pool->Acquire();
    if (!block)
      return kFrameNoMemory;
    frame->set_memory(block);
    return kFrameOk;
  }
  // A failed creation shows up later as a missing pixel buffer.
  frame->set_memory(std::make_shared<NBRCVPixelBufferMemory>(
      frame->width(), frame->height(), frame->pixel_format(),
      frame->video_range()));
  return kFrameOk;
}

std::unique_ptr<NBRMemory> NBRPixelBufferFrameHelper::CreateMemory(
    int32_t /*memory_type*/,
    int32_t pixel_format,
    int32_t width,
    int32_t height,
    int32_t /*alignment*/,
    void* /*extra*/) {
  return std::make_unique<NBRCVPixelBufferMemory>(width, height, pixel_format,
                                                  0);
}

int NBRPixelBufferFrameHelper::Copy(NBRVideoFrame* dst,
                                    const NBRVideoFrame& src) {
  CVPixelBufferRef s = PixelBufferOf(src);
  CVPixelBufferRef d = dst ? PixelBufferOf(*dst) : nullptr;
  if (!s || !d)
    return kFrameInvalid;
  if (src.pixel_format() != kPixelFormatNV12 &&
      src.pixel_format() != kPixelFormatNV21)
    return kFrameUnsupported;
  ScopedPixelBufferLock src_lock(s, kCVPixelBufferLock_ReadOnly);
  ScopedPixelBufferLock dst_lock(d, 0);
  for (size_t plane = 0; plane < 2; ++plane) {
    uint8_t* sp = PlaneBase(s, plane);
    uint8_t* dp = PlaneBase(d, plane);
    if (!sp || !dp)
      return kFrameInvalid;
    // Row by row over what both buffers hold, so a smaller destination is
    // never overrun.
    const size_t rows = std::min(PlaneHeight(s, plane), PlaneHeight(d, plane));
    const size_t srb = PlaneRowBytes(s, plane);
    const size_t drb = PlaneRowBytes(d, plane);
    const size_t len = std::min(srb, drb);
    for (size_t r = 0; r < rows; ++r)
      memcpy(dp + r * drb, sp + r * srb, len);
  }
  return kFrameOk;
}

int NBRPixelBufferFrameHelper::ConvertFrom(const NBRVideoFrame&,
                                           NBRVideoFrame*) {
  return kFrameUnsupported;
}

int NBRPixelBufferFrameHelper::Convert(NBRVideoFrame* dst,
                                       const NBRVideoFrame& src) {
  if (!dst || dst->memory_type() != kMemoryTypeCpu ||
      dst->pixel_format() != kPixelFormatI420)
    return kFrameUnsupported;
  CVPixelBufferRef s = PixelBufferOf(src);
  if (!s)
    return kFrameInvalid;
  const int w = dst->width();
  const int h = dst->height();
  if (w <= 0 || h <= 0 || !dst->plane_data(0) || !dst->plane_data(1) ||
      !dst->plane_data(2))
    return kFrameInvalid;
  if (static_cast<size_t>(w) > CVPixelBufferGetWidth(s) ||
      static_cast<size_t>(h) > CVPixelBufferGetHeight(s))
    return kFrameInvalid;  // Would read beyond the pixel buffer.
  ScopedPixelBufferLock lock(s, kCVPixelBufferLock_ReadOnly);
  // The buffer's rows may be padded, so every layout is read with its real
  // row length (also "2vuy", which a width-derived stride would misread).
  int32_t format;
  switch (CVPixelBufferGetPixelFormatType(s)) {
    case kCVPixelFormatType_32ARGB:
      format = kPixelFormatARGB;
      break;
    case kCVPixelFormatType_32BGRA:
      format = kPixelFormatBGRA;
      break;
    case kCVPixelFormatType_422YpCbCr8:
      format = kPixelFormatUYVY;
      break;
    case kCVPixelFormatType_420YpCbCr8BiPlanarFullRange:
    case kCVPixelFormatType_420YpCbCr8BiPlanarVideoRange:
      format = kPixelFormatNV12;
      break;
    case kCVPixelFormatType_420YpCbCr8PlanarFullRange:
    case kCVPixelFormatType_420YpCbCr8Planar:
      format = kPixelFormatI420;
      break;
    default:
      RTC_LOG(LS_ERROR) << "Unsupported pixel format.";
      return kFrameUnsupported;
  }
  const uint8_t* planes[3];
  int strides[3];
  for (size_t i = 0; i < 3; ++i) {
    planes[i] = PlaneBase(s, i);
    strides[i] = static_cast<int>(PlaneRowBytes(s, i));
  }
  return NBRCpuFrameHelper::PlanesToI420(format, planes, strides, dst);
}

std::unique_ptr<NBRVideoFrame> NBRPixelBufferFrameHelper::MakeView(
    const NBRVideoFrame& frame,
    CVPixelBufferRef buffer) {
  const OSType type = CVPixelBufferGetPixelFormatType(buffer);
  auto view = std::make_unique<NBRVideoFrame>(
      NBRCVPixelBufferMemory::PixelFormatOfType(type));
  view->set_timestamp_ns(frame.timestamp_ns());
  view->set_width(frame.width());
  view->set_height(frame.height());
  view->set_video_range(
      type == kCVPixelFormatType_420YpCbCr8BiPlanarVideoRange ||
              type == kCVPixelFormatType_420YpCbCr8Planar
          ? 1
          : 0);
  const int planes = view->plane_count();
  for (int i = 0; i < planes; ++i) {
    view->set_plane_data(i, PlaneBase(buffer, i));
    view->set_stride(i, static_cast<int32_t>(PlaneRowBytes(buffer, i)));
  }
  return view;
}

int NBRPixelBufferFrameHelper::CropAndScale(NBRVideoFrame* dst,
                                            const NBRVideoFrame& src,
                                            int32_t mode,
                                            int32_t filter) {
  CVPixelBufferRef s = PixelBufferOf(src);
  CVPixelBufferRef d = dst ? PixelBufferOf(*dst) : nullptr;
  if (!s || !d) {
    RTC_LOG(LS_ERROR) << "pixelbuffer is null!!!";
    return kFrameInvalid;
  }
  // The views must not claim more pixels than the buffers hold.
  if (static_cast<size_t>(src.width()) > CVPixelBufferGetWidth(s) ||
      static_cast<size_t>(src.height()) > CVPixelBufferGetHeight(s) ||
      static_cast<size_t>(dst->width()) > CVPixelBufferGetWidth(d) ||
      static_cast<size_t>(dst->height()) > CVPixelBufferGetHeight(d))
    return kFrameInvalid;
  ScopedPixelBufferLock src_lock(s, kCVPixelBufferLock_ReadOnly);
  ScopedPixelBufferLock dst_lock(d, 0);
  std::unique_ptr<NBRVideoFrame> src_view = MakeView(src, s);
  std::unique_ptr<NBRVideoFrame> dst_view = MakeView(*dst, d);
  return NBRCpuFrameHelper::Instance()->CropAndScale(dst_view.get(), *src_view,
                                                     mode, filter);
}

void NBRPixelBufferFrameHelper::SetBlack(NBRVideoFrame* frame) {
  CVPixelBufferRef buffer = frame ? PixelBufferOf(*frame) : nullptr;
  if (!buffer)
    return;
  CVReturn lr = CVPixelBufferLockBaseAddress(buffer, 0);
  if (lr != kCVReturnSuccess) {
    RTC_LOG(LS_ERROR) << "Failed to lock base address: " << lr
                      << ", frame from source node is empty";
    return;
  }
  const size_t height = CVPixelBufferGetHeight(buffer);
  const size_t width = CVPixelBufferGetWidth(buffer);
  switch (frame->pixel_format()) {
    case kPixelFormatNV12:
    case kPixelFormatNV21: {
      uint8_t* y = PlaneBase(buffer, 0);
      uint8_t* uv = PlaneBase(buffer, 1);
      const size_t ry = PlaneRowBytes(buffer, 0);
      const size_t ruv = PlaneRowBytes(buffer, 1);
      if (y)
        for (size_t r = 0; r < height; ++r)
          memset(y + r * ry, 0, ry);
      if (uv)
        for (size_t r = 0; r < (height + 1) / 2; ++r)
          memset(uv + r * ruv, 128, ruv);
      break;
    }
    case kPixelFormatBGRA: {
      uint8_t* p = PlaneBase(buffer, 0);
      const size_t rb = PlaneRowBytes(buffer, 0);
      if (p)
        libyuv::ARGBRect(p, static_cast<int>(rb), 0, 0, static_cast<int>(width),
                         static_cast<int>(height), 0xFF000000u);
      break;
    }
    case kPixelFormatI420: {
      uint8_t* y = PlaneBase(buffer, 0);
      uint8_t* u = PlaneBase(buffer, 1);
      uint8_t* v = PlaneBase(buffer, 2);
      if (y && u && v)
        libyuv::I420Rect(y, static_cast<int>(PlaneRowBytes(buffer, 0)), u,
                         static_cast<int>(PlaneRowBytes(buffer, 1)), v,
                         static_cast<int>(PlaneRowBytes(buffer, 2)), 0, 0,
                         static_cast<int>(width), static_cast<int>(height), 0,
                         128, 128);
      break;
    }
    default:
      RTC_LOG(LS_ERROR) << "unsupported pixel format in set_black()";
      break;
  }
  CVPixelBufferUnlockBaseAddress(buffer, 0);
}

}  // namespace nbr
