#include "media_engine/video_frame/nbr_video_frame_helper_cpu.h"

#include <string.h>

#include <algorithm>
#include <limits>
#include <vector>

extern "C" {
#include <libswscale/swscale.h>
}
#include "libyuv/convert.h"
#include "libyuv/convert_from.h"
#include "libyuv/planar_functions.h"
#include "libyuv/scale.h"
#include "libyuv/scale_argb.h"

#include "base/rtc/logging.h"
#include "media_engine/framework/nbr_memory.h"
#include "media_engine/video_frame/nbr_frame_pool.h"
#include "media_engine/video_frame/nbr_video_frame.h"

namespace nbr {

namespace {

constexpr int32_t kDefaultAlignment = 64;

int64_t AlignUp(int64_t x, int64_t a) {
  return (x + a - 1) / a * a;
}

bool IsFourOctetFormat(int32_t f) {
  return f == kPixelFormatARGB || f == kPixelFormatBGRA ||
         f == kPixelFormatRGBA;
}

// True when every plane of the frame's format has data and a stride.
bool HasPlanes(const NBRVideoFrame& frame) {
  if (frame.width() <= 0 || frame.height() <= 0)
    return false;
  int n = frame.plane_count();
  if (n <= 0)
    return false;
  for (int i = 0; i < n; ++i) {
    if (!frame.plane_data(i) || frame.stride(i) == 0)
      return false;
  }
  return true;
}

libyuv::FilterMode ToLibyuvFilter(int32_t filter) {
  switch (filter) {
    case kScaleFilterLinear:
      return libyuv::kFilterLinear;
    case kScaleFilterBilinear:
      return libyuv::kFilterBilinear;
    case kScaleFilterBox:
      return libyuv::kFilterBox;
    default:
      return libyuv::kFilterNone;
  }
}

int SwsFlags(int32_t filter) {
  switch (filter) {
    case kScaleFilterSwsFastBilinear:
      return SWS_FAST_BILINEAR;
    case kScaleFilterSwsBilinear:
      return SWS_BILINEAR;
    case kScaleFilterSwsBicubic:
      return SWS_BICUBIC;
    case kScaleFilterSwsGauss:
      return SWS_GAUSS;
    case kScaleFilterSwsLanczos:
      return SWS_LANCZOS;
    default:
      return 0;
  }
}

AVPixelFormat SwsFormat(int32_t pixel_format) {
  switch (pixel_format) {
    case kPixelFormatI420:
      return AV_PIX_FMT_YUV420P;
    case kPixelFormatNV12:
      return AV_PIX_FMT_NV12;
    case kPixelFormatARGB:
      return AV_PIX_FMT_ARGB;
    case kPixelFormatBGRA:
      return AV_PIX_FMT_BGRA;
    case kPixelFormatRGBA:
      return AV_PIX_FMT_RGBA;
    default:
      return AV_PIX_FMT_NONE;
  }
}

// A source rectangle: plane pointers already moved to its corner.
struct SourceRect {
  const uint8_t* plane[3] = {nullptr, nullptr, nullptr};
  int stride[3] = {0, 0, 0};
  int width = 0;
  int height = 0;
};

int ScaleWithSws(const SourceRect& src,
                 int32_t format,
                 NBRVideoFrame* dst,
                 uint8_t* const dst_planes[3],
                 int dst_width,
                 int dst_height,
                 int32_t filter) {
  AVPixelFormat av_format = SwsFormat(format);
  if (av_format == AV_PIX_FMT_NONE)
    return kFrameUnsupported;
  SwsContext* ctx =
      sws_getContext(src.width, src.height, av_format, dst_width, dst_height,
                     av_format, SwsFlags(filter), nullptr, nullptr, nullptr);
  if (!ctx)
    return kFrameLibraryError;
  const uint8_t* src_data[4] = {src.plane[0], src.plane[1], src.plane[2],
                                nullptr};
  int src_stride[4] = {src.stride[0], src.stride[1], src.stride[2], 0};
  uint8_t* dst_data[4] = {dst_planes[0], dst_planes[1], dst_planes[2], nullptr};
  int dst_stride[4] = {dst->stride(0), dst->stride(1), dst->stride(2), 0};
  int r =
      sws_scale(ctx, src_data, src_stride, 0, src.height, dst_data, dst_stride);
  sws_freeContext(ctx);
  return r < 0 ? kFrameLibraryError : kFrameOk;
}

// Scales `src` into the destination planes (already offset for the target
// rectangle) of size dst_width x dst_height.
int ScaleRect(const SourceRect& src,
              int32_t format,
              NBRVideoFrame* dst,
              uint8_t* const dst_planes[3],
              int dst_width,
              int dst_height,
              int32_t filter) {
  if (filter >= kScaleFilterSwsFastBilinear && filter <= kScaleFilterSwsLanczos)
    return ScaleWithSws(src, format, dst, dst_planes, dst_width, dst_height,
                        filter);
  if (filter < kScaleFilterNone || filter > kScaleFilterBox)
    return kFrameUnsupported;
  libyuv::FilterMode mode = ToLibyuvFilter(filter);
  int r;
  if (IsFourOctetFormat(format)) {
    r = libyuv::ARGBScale(src.plane[0], src.stride[0], src.width, src.height,
                          dst_planes[0], dst->stride(0), dst_width, dst_height,
                          mode);
  } else if (format == kPixelFormatI420) {
    r = libyuv::I420Scale(src.plane[0], src.stride[0], src.plane[1],
                          src.stride[1], src.plane[2], src.stride[2], src.width,
                          src.height, dst_planes[0], dst->stride(0),
                          dst_planes[1], dst->stride(1), dst_planes[2],
                          dst->stride(2), dst_width, dst_height, mode);
  } else if (format == kPixelFormatNV12) {
    // Split the chroma plane, scale as I420, merge back.
    const int src_cw = (src.width + 1) / 2;
    const int src_ch = (src.height + 1) / 2;
    const int dst_cw = (dst_width + 1) / 2;
    const int dst_ch = (dst_height + 1) / 2;
    thread_local std::vector<uint8_t> scratch;
    const size_t need = 2 * static_cast<size_t>(src_cw) * src_ch +
                        2 * static_cast<size_t>(dst_cw) * dst_ch;
    if (scratch.size() < need)
      scratch.resize(need);
    uint8_t* su = scratch.data();
    uint8_t* sv = su + static_cast<size_t>(src_cw) * src_ch;
    uint8_t* du = sv + static_cast<size_t>(src_cw) * src_ch;
    uint8_t* dv = du + static_cast<size_t>(dst_cw) * dst_ch;
    libyuv::SplitUVPlane(src.plane[1], src.stride[1], su, src_cw, sv, src_cw,
                         src_cw, src_ch);
    r = libyuv::I420Scale(src.plane[0], src.stride[0], su, src_cw, sv, src_cw,
                          src.width, src.height, dst_planes[0], dst->stride(0),
                          du, dst_cw, dv, dst_cw, dst_width, dst_height, mode);
    if (r == 0) {
      libyuv::MergeUVPlane(du, dst_cw, dv, dst_cw, dst_planes[1],
                           dst->stride(1), dst_cw, dst_ch);
    }
  } else {
    return kFrameUnsupported;
  }
  return r < 0 ? kFrameLibraryError : kFrameOk;
}

}  // namespace

NBRCpuFrameHelper* NBRCpuFrameHelper::Instance() {
  static NBRCpuFrameHelper* const helper = new NBRCpuFrameHelper();
  return helper;
}

namespace {

// The CPU layout of a format: plane count, octets per row and rows per plane.
struct CpuLayout {
  int planes = 0;
  int64_t stride[3] = {0, 0, 0};
  int64_t rows[3] = {0, 0, 0};
};

// False for formats without a CPU layout, non-positive sizes, and sizes
// whose strides do not fit the frame's 32-bit stride fields.
bool GetCpuLayout(int32_t format,
                  int64_t w,
                  int64_t h,
                  int64_t a,
                  CpuLayout* out) {
  if (w <= 0 || h <= 0)
    return false;
  CpuLayout l;
  const int64_t ch = (h + 1) / 2;
  switch (format) {
    case kPixelFormatARGB:
    case kPixelFormatBGRA:
    case kPixelFormatRGBA:
      l.planes = 1;
      l.stride[0] = AlignUp(4 * w, a);
      l.rows[0] = h;
      break;
    case kPixelFormatI420:
      l.planes = 3;
      l.stride[0] = AlignUp(w, 2 * a);
      l.stride[1] = l.stride[2] = AlignUp((w + 1) / 2, a);
      l.rows[0] = h;
      l.rows[1] = l.rows[2] = ch;
      break;
    case kPixelFormatNV12:
    case kPixelFormatNV21:
      l.planes = 2;
      l.stride[0] = l.stride[1] = AlignUp(w, a);
      l.rows[0] = h;
      l.rows[1] = ch;
      break;
    case kPixelFormatRGB24:
      l.planes = 1;
      l.stride[0] = AlignUp(3 * w, a);
      l.rows[0] = h;
      break;
    case kPixelFormatUYVY:
      l.planes = 1;
      l.stride[0] = AlignUp(2 * w, a);
      l.rows[0] = h;
      break;
    default:
      return false;
  }
  for (int i = 0; i < l.planes; ++i) {
    if (l.stride[i] > std::numeric_limits<int32_t>::max())
      return false;
  }
  *out = l;
  return true;
}

bool HasCpuLayout(int32_t format) {
  CpuLayout unused;
  return GetCpuLayout(format, 1, 1, kDefaultAlignment, &unused);
}

int64_t EffectiveAlignment(int32_t alignment) {
  return alignment > 0 ? alignment : kDefaultAlignment;
}

}  // namespace

uint64_t NBRCpuFrameHelper::MemorySize(int32_t pixel_format,
                                       int32_t width,
                                       int32_t height,
                                       int32_t alignment) {
  const int64_t a = EffectiveAlignment(alignment);
  CpuLayout layout;
  if (!GetCpuLayout(pixel_format, width, height, a, &layout))
    return 0;
  // Strides fit 31 bits and rows 31 bits, so every product and the sum fit.
  uint64_t size = static_cast<uint64_t>(a - 1);
  for (int i = 0; i < layout.planes; ++i)
    size += static_cast<uint64_t>(layout.stride[i] * layout.rows[i]);
  return size;
}

void NBRCpuFrameHelper::LayoutPlanes(NBRVideoFrame* frame, int32_t alignment) {
  const int64_t a = EffectiveAlignment(alignment);
  uint8_t* base = nullptr;
  std::shared_ptr<NBRMemory> block = frame->first_memory();
  if (block && block->as_cpu_memory()) {
    uintptr_t p =
        reinterpret_cast<uintptr_t>(block->as_cpu_memory()->mutable_data());
    if (p)
      base = reinterpret_cast<uint8_t*>((p + a - 1) / a * a);
  }
  CpuLayout layout;
  if (!GetCpuLayout(frame->pixel_format(), frame->width(), frame->height(), a,
                    &layout)) {
    layout = CpuLayout();
  }
  // Planes the layout does not have are cleared, so that no pointer copied
  // from another frame survives into this frame's memory.
  uint8_t* plane = base;
  for (int i = 0; i < 3; ++i) {
    const bool used = i < layout.planes && base;
    frame->set_plane_data(i, used ? plane : nullptr);
    frame->set_stride(
        i, i < layout.planes ? static_cast<int32_t>(layout.stride[i]) : 0);
    if (used)
      plane += layout.stride[i] * layout.rows[i];
  }
}

int NBRCpuFrameHelper::Allocate(NBRVideoFrame* frame,
                                int32_t memory_type,
                                NBRFramePool* pool) {
  if (!frame)
    return kFrameInvalid;
  if (frame->width() <= 0 || frame->height() <= 0)
    return kFrameInvalid;
  const int32_t alignment =
      pool && pool->alignment() != 0 ? pool->alignment() : kDefaultAlignment;
  // A layout format whose strides overflow has no usable layout.
  CpuLayout layout;
  if (HasCpuLayout(frame->pixel_format()) &&
      !GetCpuLayout(frame->pixel_format(), frame->width(), frame->height(),
                    EffectiveAlignment(alignment), &layout)) {
    RTC_LOG(LS_ERROR) << "unsupported frame size " << frame->width() << "x"
                      << frame->height();
    return kFrameInvalid;
  }
  std::shared_ptr<NBRMemory> block;
  if (pool) {
    block = pool->Acquire();
    // A pooled block sized for another layout would be overrun.
    if (block && block->as_cpu_memory() &&
        block->as_cpu_memory()->capacity() <
            MemorySize(frame->pixel_format(), frame->width(), frame->height(),
                       alignment)) {
      RTC_LOG(LS_ERROR) << "frame pool block too small for " << frame->width()
                        << "x" << frame->height();
      return kFrameNoMemory;
    }
  } else {
    block = std::shared_ptr<NBRMemory>(
        CreateMemory(memory_type, frame->pixel_format(), frame->width(),
                     frame->height(), kDefaultAlignment, nullptr));
  }
  if (!block)
    return kFrameNoMemory;
  frame->set_memory(block);
  LayoutPlanes(frame, alignment);
  return kFrameOk;
}

std::unique_ptr<NBRMemory> NBRCpuFrameHelper::CreateMemory(int32_t /*type*/,
                                                           int32_t pixel_format,
                                                           int32_t width,
                                                           int32_t height,
                                                           int32_t alignment,
                                                           void* /*extra*/) {
  uint64_t size = MemorySize(pixel_format, width, height, alignment);
  auto block = std::make_unique<NBRCpuMemory>(size);
  if (size != 0 && !block->mutable_data()) {
    RTC_LOG(LS_ERROR) << "new NBRVexoMemory error!";
    return nullptr;
  }
  block->set_size(size);
  return block;
}

int NBRCpuFrameHelper::Copy(NBRVideoFrame* dst, const NBRVideoFrame& src) {
  if (!dst || !HasPlanes(*dst) || !HasPlanes(src))
    return kFrameInvalid;
  const int w = dst->width();
  const int h = dst->height();
  if (w > src.width() || h > src.height())
    return kFrameInvalid;  // Would read beyond the source.
  switch (src.pixel_format()) {
    case kPixelFormatARGB:
    case kPixelFormatBGRA:
    case kPixelFormatRGBA:
      libyuv::CopyPlane(src.plane_data(0), src.stride(0), dst->plane_data(0),
                        dst->stride(0), 4 * w, h);
      return kFrameOk;
    case kPixelFormatI420:
      libyuv::I420Copy(src.plane_data(0), src.stride(0), src.plane_data(1),
                       src.stride(1), src.plane_data(2), src.stride(2),
                       dst->plane_data(0), dst->stride(0), dst->plane_data(1),
                       dst->stride(1), dst->plane_data(2), dst->stride(2), w,
                       h);
      return kFrameOk;
    case kPixelFormatNV12:
    case kPixelFormatNV21:
      libyuv::CopyPlane(src.plane_data(0), src.stride(0), dst->plane_data(0),
                        dst->stride(0), w, h);
      // A chroma row holds (w + 1) / 2 pairs, one octet more than w for odd
      // widths.
      libyuv::CopyPlane(src.plane_data(1), src.stride(1), dst->plane_data(1),
                        dst->stride(1), 2 * ((w + 1) / 2), (h + 1) / 2);
      return kFrameOk;
    case kPixelFormatRGB24:
      libyuv::CopyPlane(src.plane_data(0), src.stride(0), dst->plane_data(0),
                        dst->stride(0), 3 * w, h);
      return kFrameOk;
    default:
      return kFrameUnsupported;
  }
}

int NBRCpuFrameHelper::ConvertFrom(const NBRVideoFrame& src,
                                   NBRVideoFrame* dst) {
  return Convert(dst, src);
}

int NBRCpuFrameHelper::PlanesToI420(int32_t format,
                                    const uint8_t* const planes[3],
                                    const int strides[3],
                                    NBRVideoFrame* dst) {
  uint8_t* y = dst->plane_data(0);
  uint8_t* u = dst->plane_data(1);
  uint8_t* v = dst->plane_data(2);
  const int sy = dst->stride(0), su = dst->stride(1), sv = dst->stride(2);
  const int w = dst->width();
  const int h = dst->height();
  const uint8_t* s0 = planes[0];
  const int ss0 = strides[0];
  int r;
  // libyuv names packed formats by their little-endian word order, so the
  // octet order A,R,G,B is its "BGRA", B,G,R,A its "ARGB", R,G,B,A its
  // "ABGR" and R,G,B its "RAW".
  switch (format) {
    case kPixelFormatARGB:
      r = libyuv::BGRAToI420(s0, ss0, y, sy, u, su, v, sv, w, h);
      break;
    case kPixelFormatBGRA:
      r = libyuv::ARGBToI420(s0, ss0, y, sy, u, su, v, sv, w, h);
      break;
    case kPixelFormatRGBA:
      r = libyuv::ABGRToI420(s0, ss0, y, sy, u, su, v, sv, w, h);
      break;
    case kPixelFormatI420:
      r = libyuv::I420Copy(s0, ss0, planes[1], strides[1], planes[2],
                           strides[2], y, sy, u, su, v, sv, w, h);
      break;
    case kPixelFormatNV12:
      r = libyuv::NV12ToI420(s0, ss0, planes[1], strides[1], y, sy, u, su, v,
                             sv, w, h);
      break;
    case kPixelFormatNV21:
      r = libyuv::NV21ToI420(s0, ss0, planes[1], strides[1], y, sy, u, su, v,
                             sv, w, h);
      break;
    case kPixelFormatRGB24:
      r = libyuv::RAWToI420(s0, ss0, y, sy, u, su, v, sv, w, h);
      break;
    case kPixelFormatUYVY:
      r = libyuv::UYVYToI420(s0, ss0, y, sy, u, su, v, sv, w, h);
      break;
    default:
      return kFrameUnsupported;
  }
  return r != 0 ? kFrameLibraryError : kFrameOk;
}

int NBRCpuFrameHelper::Convert(NBRVideoFrame* dst, const NBRVideoFrame& src) {
  if (!dst || src.memory_type() != kMemoryTypeCpu)
    return kFrameUnsupported;
  const int32_t sf = src.pixel_format();
  const int32_t df = dst->pixel_format();
  // Same layout: the destination shows the source's pixels.
  if (sf == df && (df == kPixelFormatI420 || df == kPixelFormatNV12)) {
    dst->set_memory(src.first_memory());
    for (int i = 0; i < src.plane_count(); ++i) {
      dst->set_plane_data(i, src.plane_data(i));
      dst->set_stride(i, src.stride(i));
    }
    return kFrameOk;
  }
  if (df == kPixelFormatI420) {
    switch (sf) {
      case kPixelFormatARGB:
      case kPixelFormatBGRA:
      case kPixelFormatRGBA:
      case kPixelFormatNV12:
      case kPixelFormatNV21:
      case kPixelFormatRGB24:
      case kPixelFormatUYVY:
        break;
      default:
        return kFrameUnsupported;
    }
  } else if (df != kPixelFormatNV12 || sf != kPixelFormatI420) {
    return kFrameUnsupported;
  }
  if (!HasPlanes(*dst) || !HasPlanes(src))
    return kFrameInvalid;
  if (dst->width() > src.width() || dst->height() > src.height())
    return kFrameInvalid;  // Would read beyond the source.
  if (df == kPixelFormatI420) {
    const uint8_t* planes[3] = {src.plane_data(0), src.plane_data(1),
                                src.plane_data(2)};
    const int strides[3] = {src.stride(0), src.stride(1), src.stride(2)};
    return PlanesToI420(sf, planes, strides, dst);
  }
  int r = libyuv::I420ToNV12(
      src.plane_data(0), src.stride(0), src.plane_data(1), src.stride(1),
      src.plane_data(2), src.stride(2), dst->plane_data(0), dst->stride(0),
      dst->plane_data(1), dst->stride(1), dst->width(), dst->height());
  return r != 0 ? kFrameLibraryError : kFrameOk;
}

int NBRCpuFrameHelper::CropAndScale(NBRVideoFrame* dst,
                                    const NBRVideoFrame& src,
                                    int32_t mode,
                                    int32_t filter) {
  if (!dst || !HasPlanes(*dst))
    return kFrameInvalid;
  if (!HasPlanes(src))
    return kFrameInvalid;
  const int32_t format = src.pixel_format();
  // Both frames must share one layout; scaling never converts.
  if (dst->pixel_format() != format)
    return kFrameUnsupported;
  if (filter < kScaleFilterNone || filter > kScaleFilterSwsLanczos)
    return kFrameUnsupported;
  const uint64_t sw = static_cast<uint64_t>(src.width());
  const uint64_t sh = static_cast<uint64_t>(src.height());
  const uint64_t dw = static_cast<uint64_t>(dst->width());
  const uint64_t dh = static_cast<uint64_t>(dst->height());

  SourceRect whole;
  whole.width = static_cast<int>(sw);
  whole.height = static_cast<int>(sh);
  for (int i = 0; i < 3; ++i) {
    whole.plane[i] = src.plane_data(i);
    whole.stride[i] = src.stride(i);
  }

  if (format == kPixelFormatI420 && mode == kScaleModeFit) {
    uint64_t d = std::min(sw * dh / sh, dw);
    uint64_t l = std::min(dw * sh / sw, dh);
    if (d == 0 || l == 0)
      return kFrameInvalid;
    if (d != dw || l != dh)
      dst->set_black();
    uint8_t* planes[3] = {dst->plane_data(0), dst->plane_data(1),
                          dst->plane_data(2)};
    if (d < dw) {
      planes[0] += (dw - d) / 2;
      planes[1] += (dw - d) / 4;
      planes[2] += (dw - d) / 4;
    } else {
      planes[0] += static_cast<int64_t>((dh - l) / 2) * dst->stride(0);
      planes[1] += static_cast<int64_t>((dh - l) / 4) * dst->stride(1);
      planes[2] += static_cast<int64_t>((dh - l) / 4) * dst->stride(2);
    }
    return ScaleRect(whole, format, dst, planes, static_cast<int>(d),
                     static_cast<int>(l), filter);
  }

  uint8_t* planes[3] = {dst->plane_data(0), dst->plane_data(1),
                        dst->plane_data(2)};
  if (format == kPixelFormatI420 && mode != kScaleModeCropFill &&
      mode != kScaleModeCropFill2) {
    return ScaleRect(whole, format, dst, planes, static_cast<int>(dw),
                     static_cast<int>(dh), filter);
  }

  // Crop to fill: the centred source rectangle with the destination's aspect.
  const uint64_t c = std::min(dw * sh / dh, sw);
  const uint64_t h = std::min(dh * sw / dw, sh);
  if (c == 0 || h == 0)
    return kFrameInvalid;
  const uint64_t y_off = (sh - h) / 2;
  // A quarter of the difference times two keeps chroma offsets whole.
  const uint64_t x_off = (sw - c) / 4 * 2;
  SourceRect rect;
  rect.width = static_cast<int>(c);
  rect.height = static_cast<int>(h);
  for (int i = 0; i < 3; ++i)
    rect.stride[i] = src.stride(i);
  if (IsFourOctetFormat(format)) {
    rect.plane[0] = src.plane_data(0) + y_off * src.stride(0) + x_off * 4;
  } else if (format == kPixelFormatNV12) {
    rect.plane[0] = src.plane_data(0) + y_off * src.stride(0) + x_off;
    rect.plane[1] = src.plane_data(1) + (y_off / 2) * src.stride(1) + x_off;
  } else if (format == kPixelFormatI420) {
    rect.plane[0] = src.plane_data(0) + y_off * src.stride(0) + x_off;
    rect.plane[1] = src.plane_data(1) + (y_off / 2) * src.stride(1) + x_off / 2;
    rect.plane[2] = src.plane_data(2) + (y_off / 2) * src.stride(2) + x_off / 2;
  } else {
    return kFrameUnsupported;
  }
  return ScaleRect(rect, format, dst, planes, static_cast<int>(dw),
                   static_cast<int>(dh), filter);
}

void NBRCpuFrameHelper::SetBlack(NBRVideoFrame* /*frame*/) {
  // CPU frames are painted by NBRVideoFrame::set_black itself.
}

}  // namespace nbr
