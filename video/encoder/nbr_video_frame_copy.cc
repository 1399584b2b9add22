#include "video/encoder/nbr_video_frame_copy.h"

#include <string.h>

#include "base/rtc/logging.h"
#include "libyuv/convert.h"
#include "libyuv/convert_argb.h"
#include "libyuv/convert_from.h"
#include "libyuv/planar_functions.h"
#include "media_engine/video_frame/nbr_video_frame.h"

namespace nbr {

namespace frame_copy_internal {

enum class SourceKind { kUnsupported, kI420, kNV12 };

SourceKind KindOf(const NBRVideoFrame* frame) {
  if (frame == nullptr || frame->memory_type() != 1)
    return SourceKind::kUnsupported;
  if (frame->pixel_format() == kPixelFormatI420)
    return SourceKind::kI420;
  if (frame->pixel_format() == kPixelFormatNV12)
    return SourceKind::kNV12;
  return SourceKind::kUnsupported;
}

bool Lock(CVPixelBufferRef buffer) {
  const CVReturn status = CVPixelBufferLockBaseAddress(buffer, 0);
  if (status != kCVReturnSuccess) {
    RTC_LOG_M(LM_VIDEO, LS_ERROR) << "Failed to lock base address: " << status;
    return false;
  }
  return true;
}

int Finish(CVPixelBufferRef buffer, int convert_result) {
  CVPixelBufferUnlockBaseAddress(buffer, 0);
  if (convert_result != 0) {
    RTC_LOG_M(LM_VIDEO, LS_ERROR)
        << " convert VideoFrame failed :" << convert_result;
    return kFrameCopyConvertFailed;
  }
  return kFrameCopyDone;
}

uint8_t* Plane(CVPixelBufferRef buffer, size_t i) {
  return static_cast<uint8_t*>(CVPixelBufferGetBaseAddressOfPlane(buffer, i));
}

int Stride(CVPixelBufferRef buffer, size_t i) {
  return static_cast<int>(CVPixelBufferGetBytesPerRowOfPlane(buffer, i));
}

}  // namespace frame_copy_internal

int copy_frame_to_y420_buffer(const NBRVideoFrame* frame,
                              CVPixelBufferRef buffer) {
  using namespace frame_copy_internal;  // NOLINT
  if (!Lock(buffer))
    return kFrameCopyY420LockFailed;
  const SourceKind kind = KindOf(frame);
  if (kind == SourceKind::kUnsupported) {
    CVPixelBufferUnlockBaseAddress(buffer, 0);
    return kFrameCopyUnsupportedFrame;
  }
  int result = 0;
  if (kind == SourceKind::kI420) {
    result = libyuv::I420Copy(
        frame->plane_data(0), frame->stride(0), frame->plane_data(1),
        frame->stride(1), frame->plane_data(2), frame->stride(2),
        Plane(buffer, 0), Stride(buffer, 0), Plane(buffer, 1),
        Stride(buffer, 1), Plane(buffer, 2), Stride(buffer, 2), frame->width(),
        frame->height());
  } else {
    result = libyuv::NV12ToI420(
        frame->plane_data(0), frame->stride(0), frame->plane_data(1),
        frame->stride(1), Plane(buffer, 0), Stride(buffer, 0), Plane(buffer, 1),
        Stride(buffer, 1), Plane(buffer, 2), Stride(buffer, 2), frame->width(),
        frame->height());
  }
  return Finish(buffer, result);
}

int copy_frame_to_420v_buffer(const NBRVideoFrame* frame,
                              CVPixelBufferRef buffer) {
  using namespace frame_copy_internal;  // NOLINT
  if (!Lock(buffer))
    return kFrameCopy420vLockFailed;
  const SourceKind kind = KindOf(frame);
  if (kind == SourceKind::kUnsupported) {
    CVPixelBufferUnlockBaseAddress(buffer, 0);
    return kFrameCopyUnsupportedFrame;
  }
  if (kind == SourceKind::kI420) {
    const int result = libyuv::I420ToNV12(
        frame->plane_data(0), frame->stride(0), frame->plane_data(1),
        frame->stride(1), frame->plane_data(2), frame->stride(2),
        Plane(buffer, 0), Stride(buffer, 0), Plane(buffer, 1),
        Stride(buffer, 1), frame->width(), frame->height());
    return Finish(buffer, result);
  }
  // NV12 to bi-planar: a plain row copy of both planes. A chroma row holds
  // (width + 1) / 2 interleaved U and V pairs, which for an odd width is one
  // octet more than the width: the whole pair row is copied so that the last
  // V sample is not lost.
  const int width = frame->width();
  const int height = frame->height();
  const size_t chroma_row = 2 * static_cast<size_t>((width + 1) / 2);
  for (int r = 0; r < height; ++r) {
    memcpy(Plane(buffer, 0) + static_cast<size_t>(r) * Stride(buffer, 0),
           frame->plane_data(0) + static_cast<size_t>(r) * frame->stride(0),
           width);
  }
  for (int r = 0; r < (height + 1) / 2; ++r) {
    memcpy(Plane(buffer, 1) + static_cast<size_t>(r) * Stride(buffer, 1),
           frame->plane_data(1) + static_cast<size_t>(r) * frame->stride(1),
           chroma_row);
  }
  CVPixelBufferUnlockBaseAddress(buffer, 0);
  return kFrameCopyDone;
}

int copy_frame_to_bgra_buffer(const NBRVideoFrame* frame,
                              CVPixelBufferRef buffer) {
  using namespace frame_copy_internal;  // NOLINT
  if (!Lock(buffer))
    return kFrameCopyBgraLockFailed;
  const SourceKind kind = KindOf(frame);
  if (kind == SourceKind::kUnsupported) {
    CVPixelBufferUnlockBaseAddress(buffer, 0);
    return kFrameCopyUnsupportedFrame;
  }
  uint8_t* dst = static_cast<uint8_t*>(CVPixelBufferGetBaseAddress(buffer));
  const int dst_stride = static_cast<int>(CVPixelBufferGetBytesPerRow(buffer));
  int result = 0;
  if (kind == SourceKind::kI420) {
    result = libyuv::I420ToARGB(frame->plane_data(0), frame->stride(0),
                                frame->plane_data(1), frame->stride(1),
                                frame->plane_data(2), frame->stride(2), dst,
                                dst_stride, frame->width(), frame->height());
  } else {
    result = libyuv::NV12ToARGB(frame->plane_data(0), frame->stride(0),
                                frame->plane_data(1), frame->stride(1), dst,
                                dst_stride, frame->width(), frame->height());
  }
  return Finish(buffer, result);
}

}  // namespace nbr
