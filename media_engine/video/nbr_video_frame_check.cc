#include "media_engine/video/nbr_video_frame_check.h"

#include <algorithm>
#include <utility>

#include "base/rtc/logging.h"
#include "libyuv/compare.h"
#include "media_engine/framework/nbr_buffer.h"
#include "media_engine/video_frame/nbr_video_frame.h"

namespace nbr {

int check_input_video_frame(const std::string& tag,
                            const NBRVideoFrame* frame,
                            bool require_i420) {
  if (frame == nullptr) {
    RTC_LOG_M(LM_VIDEO, LS_ERROR) << "[" << tag << "] input frame is null";
    return kVideoFrameMissing;
  }
  if (frame->kind() != 1) {
    RTC_LOG_M(LM_VIDEO, LS_ERROR)
        << "[" << tag << "] input frame is not a video frame";
    return kVideoFrameInvalid;
  }
  if (frame->raw_video_info() == nullptr) {
    RTC_LOG_M(LM_VIDEO, LS_ERROR)
        << "[" << tag << "] meta of input frame is null";
    return kVideoFrameMissing;
  }
  if (!frame->first_memory()) {
    RTC_LOG_M(LM_VIDEO, LS_ERROR)
        << "[" << tag << "] memory of input frame is null";
    return kVideoFrameMissing;
  }
  if (frame->width() == 0 || frame->height() == 0) {
    RTC_LOG_M(LM_VIDEO, LS_ERROR)
        << "[" << tag
        << "] resolution of input frame is invalid - width: " << frame->width()
        << ", height: " << frame->height();
    return kVideoFrameInvalid;
  }
  const bool cpu = frame->memory_type() == 1;
  if (cpu) {
    for (int i = 0; i < frame->plane_count(); i++) {
      if (frame->plane_data(i) == nullptr) {
        RTC_LOG_M(LM_VIDEO, LS_ERROR)
            << "[" << tag << "] data(" << i << ") of input frame is null";
        return kVideoFrameMissing;
      }
      if (frame->stride(i) == 0) {
        RTC_LOG_M(LM_VIDEO, LS_ERROR)
            << "[" << tag << "] stride(" << i << ") of input frame is invalid";
        return kVideoFrameInvalid;
      }
      // Touch the end of the plane before any consumer does (planes of a
      // negative stride run backwards from their pointer: not touched).
      int last = 0;
      const int64_t stride = frame->stride(i);
      const int32_t format = frame->pixel_format();
      if (stride < 0) {
        last = 0;
      } else if (i == 0) {
        last = frame->plane_data(0)[int64_t{frame->height()} * stride - 1];
      } else if (format >= kPixelFormatI420 && format <= kPixelFormatNV21) {
        last = frame->plane_data(
            i)[((int64_t{frame->height()} + 1) / 2) * stride - 1];
      }
      RTC_LOG_M(LM_VIDEO, LS_VERBOSE)
          << "[" << tag << "] last octet of plane " << i << ": " << last;
    }
  }
  if (require_i420 && !(cpu && frame->pixel_format() == kPixelFormatI420)) {
    RTC_LOG_M(LM_VIDEO, LS_ERROR) << "[" << tag << "] not I420 buffer";
    return kVideoFrameInvalid;
  }
  return kVideoFrameCheckOk;
}

std::unique_ptr<NBRBuffer> ShallowCopyEncodedUnit(const NBRBuffer& unit) {
  const NBREncodedVideoInfo* info =
      unit.kind() == kEncodedVideo ? unit.encoded_video_info() : nullptr;
  if (info == nullptr)
    return nullptr;
  auto copy = NBRBuffer::Create(kEncodedVideo);
  // The shared attachment is shared by the copied pointer, not cloned.
  *copy->encoded_video_info() = *info;
  copy->set_timestamp_ns(unit.timestamp_ns());
  copy->set_route_tag(unit.route_tag());
  copy->set_route_subtag(unit.route_subtag());
  for (const std::shared_ptr<NBRMemory>& memory : unit.memories())
    copy->append_shared_memory(memory);
  return copy;
}

bool GetFrameSize(const NBRBuffer& buffer, int32_t* width, int32_t* height) {
  if (buffer.info() == nullptr)
    return false;
  if (buffer.kind() == kEncodedVideo) {
    *width = buffer.encoded_video_info()->width;
    *height = buffer.encoded_video_info()->height;
    return true;
  }
  if (buffer.kind() == kRawVideo) {
    *width = buffer.raw_video_info()->width;
    *height = buffer.raw_video_info()->height;
    return true;
  }
  return false;
}

double FramePsnr(const NBRVideoFrame& reference,
                 const NBRVideoFrame& frame,
                 FramePsnrValues* values) {
  const NBRVideoFrame* frames[2] = {&reference, &frame};
  for (const NBRVideoFrame* f : frames) {
    if (f->kind() != kRawVideo || f->info() == nullptr ||
        f->pixel_format() != kPixelFormatI420 || f->memory_type() != 1) {
      return -1;
    }
    for (int i = 0; i < 3; ++i) {
      if (f->plane_data(i) == nullptr || f->stride(i) <= 0)
        return -1;
    }
  }
  const int w = reference.width();
  const int h = reference.height();
  if (w <= 0 || h <= 0 || frame.width() != w || frame.height() != h)
    return -1;
  const int cw = (w + 1) / 2;
  const int ch = (h + 1) / 2;
  // libyuv answers at most 128 for identical planes.
  auto plane = [&](int i, int pw, int ph) {
    return std::min(99.9, libyuv::CalcFramePsnr(
                              reference.plane_data(i), reference.stride(i),
                              frame.plane_data(i), frame.stride(i), pw, ph));
  };
  FramePsnrValues out;
  out.y = plane(0, w, h);
  out.u = plane(1, cw, ch);
  out.v = plane(2, cw, ch);
  if (values != nullptr)
    *values = out;
  return 2 * out.y / 3 + out.u / 6 + out.v / 6;
}

}  // namespace nbr
