#include "sdk/objc/vexo_rtc_facade_video_frames.h"

#include <chrono>
#include <cstring>

#include "base/engine/engine_log.h"
#include "sdk/objc/vexo_dar_evuro.h"
#include "vexortc/vexo_rtc_darevuro.h"
#include "vexortc/vexo_rtc_engine.h"
#include "vexortc/vexo_rtc_video_frame.h"

namespace vexo {
namespace facade_video_frames {

const char kLogTag[] = "ObjC";

}  // namespace facade_video_frames

int64_t FacadeWallClockMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

nbr::CVPixelBufferRef FacadePixelBufferOfRawFrame(VexoDAREvuroFrame* frame) {
  const int64_t stride = frame.strideInPixels;
  const int64_t height = frame.height;
  NSData* data = frame.dataBuf;
  if (stride <= 0 || height <= 0) {
    VEXO_ENGINE_LOG(kEngineLogError, facade_video_frames::kLogTag)
        << "pushed frame of " << stride << " by " << height << " refused";
    return nullptr;
  }
  const int64_t needed = stride * height + stride * (height / 2);
  if (!data || static_cast<int64_t>([data length]) < needed) {
    VEXO_ENGINE_LOG(kEngineLogError, facade_video_frames::kLogTag)
        << "pushed frame: " << (data ? [data length] : 0) << " octets of data, "
        << needed << " needed";
    return nullptr;
  }
  nbr::CVPixelBufferAttributes attributes;
  attributes.io_surface_backed = true;
  nbr::CVPixelBufferRef buffer = nullptr;
  if (nbr::CVPixelBufferCreate(
          nullptr, static_cast<size_t>(stride), static_cast<size_t>(height),
          nbr::kCVPixelFormatType_420YpCbCr8BiPlanarVideoRange, &attributes,
          &buffer) != nbr::kCVReturnSuccess ||
      !buffer) {
    VEXO_ENGINE_LOG(kEngineLogError, facade_video_frames::kLogTag)
        << "pushed frame: no pixel buffer of " << stride << " by " << height;
    return nullptr;
  }
  nbr::CVPixelBufferLockBaseAddress(buffer, 0);
  const uint8_t* source = static_cast<const uint8_t*>([data bytes]);
  const int64_t rows[2] = {height, height / 2};
  for (size_t plane = 0; plane < 2; ++plane) {
    uint8_t* destination = static_cast<uint8_t*>(
        nbr::CVPixelBufferGetBaseAddressOfPlane(buffer, plane));
    const size_t pitch = nbr::CVPixelBufferGetBytesPerRowOfPlane(buffer, plane);
    const size_t plane_rows = nbr::CVPixelBufferGetHeightOfPlane(buffer, plane);
    for (int64_t row = 0; row < rows[plane]; ++row) {
      if (destination && static_cast<size_t>(row) < plane_rows &&
          static_cast<size_t>(stride) <= pitch)
        memcpy(destination + row * pitch, source, static_cast<size_t>(stride));
      source += stride;
    }
  }
  nbr::CVPixelBufferUnlockBaseAddress(buffer, 0);
  return buffer;
}

template <typename Engine>
BOOL FacadePushExternalVideoFrame(Engine* engine,
                                  nbr::CVPixelBufferRef pixel_buffer,
                                  const CMTime& time,
                                  NSInteger rotation,
                                  NSData* extended_data,
                                  NSData* supplementary_info) {
  if (!engine)
    return NO;
  vexortc::VideoFrameDescription description;
  if (!PushedPixelBufferCodes(pixel_buffer, &description.pixel_format,
                              &description.video_range)) {
    VEXO_ENGINE_LOG(kEngineLogError, facade_video_frames::kLogTag)
        << "pushExternalVideoFrame: pixel buffer format refused";
    return NO;
  }
  if (time.timescale <= 0) {
    VEXO_ENGINE_LOG(kEngineLogWarning, facade_video_frames::kLogTag)
        << "pushExternalVideoFrame: time without timescale, pushed as 0";
  }
  // The engine's record has no colour space: it keeps the range (limited
  // for the video-range codes 1 and 3).
  const int32_t color_space = description.video_range;
  description.video_range = (color_space == 1 || color_space == 3) ? 1 : 0;
  description.frame_type = vexortc::kVideoFrameTypePixelBuffer;
  description.width =
      static_cast<int32_t>(nbr::CVPixelBufferGetWidth(pixel_buffer));
  description.height =
      static_cast<int32_t>(nbr::CVPixelBufferGetHeight(pixel_buffer));
  description.rotation = static_cast<int32_t>(rotation);
  description.pixel_buffer = pixel_buffer;
  description.timestamp_ms = PushedFrameTimeUs(time) / 1000;
  if (extended_data) {
    description.extra_data =
        static_cast<uint8_t*>(const_cast<void*>([extended_data bytes]));
    description.extra_data_size = static_cast<int32_t>([extended_data length]);
  }
  if (supplementary_info) {
    description.supplementary_data =
        static_cast<uint8_t*>(const_cast<void*>([supplementary_info bytes]));
    description.supplementary_data_size =
        static_cast<int32_t>([supplementary_info length]);
  }
  if (vexortc::IVideoFrame* frame = buildVideoFrame(description)) {
    // The engine owns a pushed frame from here on (it releases it once the
    // pixels went to the source): releasing it here as well freed it twice.
    engine->pushExternalVideoFrame(frame);
  }
  return YES;
}

template <typename Engine>
int FacadeSendSEIMessage(Engine* engine,
                         NSInteger stream_index,
                         NSData* message,
                         int repeat_count) {
  if (!engine)
    return 0;
  return engine->sendSEIMessage(stream_index != 0 ? vexortc::kStreamIndexScreen
                                                  : vexortc::kStreamIndexMain,
                                static_cast<const uint8_t*>([message bytes]),
                                static_cast<int>([message length]),
                                repeat_count);
}

// The two engine interfaces the facades hold.
#define VEXO_FACADE_VIDEO_FRAMES_FOR(Engine)                             \
  template BOOL FacadePushExternalVideoFrame<Engine>(                    \
      Engine*, nbr::CVPixelBufferRef, const CMTime&, NSInteger, NSData*, \
      NSData*);                                                          \
  template int FacadeSendSEIMessage<Engine>(Engine*, NSInteger, NSData*, int);
VEXO_FACADE_VIDEO_FRAMES_FOR(vexortc::IRtcEngine)
VEXO_FACADE_VIDEO_FRAMES_FOR(vexortc::IDAREvuro)
#undef VEXO_FACADE_VIDEO_FRAMES_FOR

}  // namespace vexo
