// The path by which frames of a platform capturer (a DAREvuroCapturer) enter
// a media-base video track source. RTCObjCVideoSourceAdapter is the
// capturer's delegate and hands every captured frame to its
// PlatformVideoTrackSource, which aligns the timestamp, adapts size and
// frame rate, crops and scales (lazily for pixel buffers: only the crop
// rectangle of the pixel-buffer object changes), applies rotation when its
// sinks want it, carries the flip flag and broadcasts the result. Nothing
// in the SDK makes them; platform capture code may.
#ifndef MODULES_RTC_MEDIA_VIDEO_PROCESSING_PLATFORM_VIDEO_TRACK_SOURCE_H_
#define MODULES_RTC_MEDIA_VIDEO_PROCESSING_PLATFORM_VIDEO_TRACK_SOURCE_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "base/rtc/timestamp_aligner.h"
#include "media_engine/video/adapting_track_source.h"
#include "media_engine/video/platform_frame_objects.h"

namespace vexo {

class PlatformVideoTrackSource;

class RTCObjCVideoSourceAdapter : public DAREvuroCapturerDelegate {
 public:
  // Not owned; set by the source that keeps this adapter.
  PlatformVideoTrackSource* objCVideoTrackSource = nullptr;

  void capturerDidCaptureVideoFrame(
      DAREvuroCapturer* capturer,
      const std::shared_ptr<DAREvuroFrame>& frame) override;
};

class PlatformVideoTrackSource : public AdaptingTrackSource {
 public:
  // Microseconds of the monotonic clock the timestamps are aligned to.
  using ClockUs = std::function<int64_t()>;

  // Keeps `adapter` and makes itself its source.
  explicit PlatformVideoTrackSource(
      std::shared_ptr<RTCObjCVideoSourceAdapter> adapter,
      ClockUs clock = nullptr);
  // Without an adapter: output sizes are multiples of 4.
  explicit PlatformVideoTrackSource(ClockUs clock = nullptr);
  ~PlatformVideoTrackSource() override;

  TrackSourceState state() const override { return TrackSourceState::kLive; }
  bool remote() const override { return false; }
  bool is_screencast() const override { return false; }
  std::optional<bool> needs_denoising() const override { return std::nullopt; }

  // The size and rate the sinks get at most; fps 0 means a 100 us interval.
  void OnOutputFormatRequest(int width, int height, int fps);
  void OnCapturedFrame(const std::shared_ptr<DAREvuroFrame>& frame);

  const std::shared_ptr<RTCObjCVideoSourceAdapter>& adapter() const {
    return adapter_;
  }

 private:
  std::shared_ptr<RTCObjCVideoSourceAdapter> adapter_;
  ClockUs clock_;
  rtc::TimestampAligner timestamp_aligner_;
};

}  // namespace vexo

#endif  // MODULES_RTC_MEDIA_VIDEO_PROCESSING_PLATFORM_VIDEO_TRACK_SOURCE_H_
