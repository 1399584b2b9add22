#include "modules/rtc_media/video_processing/platform_video_track_source.h"

#include <utility>

#include "base/rtc/ref_counted_object.h"
#include "base/rtc/time_utils.h"
#include "media_engine/video/rtc_cv_pixel_buffer.h"

namespace vexo {

void RTCObjCVideoSourceAdapter::capturerDidCaptureVideoFrame(
    DAREvuroCapturer* capturer,
    const std::shared_ptr<DAREvuroFrame>& frame) {
  (void)capturer;
  if (objCVideoTrackSource)
    objCVideoTrackSource->OnCapturedFrame(frame);
}

PlatformVideoTrackSource::PlatformVideoTrackSource(
    std::shared_ptr<RTCObjCVideoSourceAdapter> adapter,
    ClockUs clock)
    : adapter_(std::move(adapter)),
      clock_(clock ? std::move(clock) : ClockUs(&rtc::TimeMicros)) {
  if (adapter_)
    adapter_->objCVideoTrackSource = this;
}

PlatformVideoTrackSource::PlatformVideoTrackSource(ClockUs clock)
    : AdaptingTrackSource(4),
      clock_(clock ? std::move(clock) : ClockUs(&rtc::TimeMicros)) {}

PlatformVideoTrackSource::~PlatformVideoTrackSource() {
  if (adapter_ && adapter_->objCVideoTrackSource == this)
    adapter_->objCVideoTrackSource = nullptr;
}

void PlatformVideoTrackSource::OnOutputFormatRequest(int width,
                                                     int height,
                                                     int fps) {
  VideoOutputFormat format;
  format.width = width;
  format.height = height;
  format.interval_ns = fps > 0 ? 1000000000LL / fps : 100000;
  video_adapter()->SetOutputFormat(format);
}

void PlatformVideoTrackSource::OnCapturedFrame(
    const std::shared_ptr<DAREvuroFrame>& frame) {
  if (!frame || !frame->buffer())
    return;
  const int64_t capture_us = frame->timeStampNs() / 1000;
  const int64_t translated_us =
      timestamp_aligner_.TranslateTimestamp(capture_us, clock_());
  const int width = frame->width();
  const int height = frame->height();
  int adapted_width = 0;
  int adapted_height = 0;
  int crop_width = 0;
  int crop_height = 0;
  int crop_x = 0;
  int crop_y = 0;
  if (!AdaptFrame(width, height, capture_us, &adapted_width, &adapted_height,
                  &crop_width, &crop_height, &crop_x, &crop_y)) {
    return;
  }

  rtc::scoped_refptr<VideoFrameBuffer> buffer;
  const auto* pixels = dynamic_cast<RTCCVPixelBuffer*>(frame->buffer().get());
  if (adapted_width == width && adapted_height == height) {
    buffer = rtc::make_ref_counted<PlatformFrameBuffer>(frame->buffer());
  } else if (pixels) {
    // Only the crop rectangle changes; the pixels are touched when someone
    // asks for them.
    std::shared_ptr<RTCCVPixelBuffer> scaled =
        RTCCVPixelBuffer::initWithPixelBuffer(
            pixels->pixelBuffer(), adapted_width, adapted_height, crop_width,
            crop_height, crop_x + pixels->cropX(), crop_y + pixels->cropY());
    if (!scaled)
      return;
    buffer = rtc::make_ref_counted<PlatformFrameBuffer>(std::move(scaled));
  } else {
    rtc::scoped_refptr<VideoFrameBuffer> source =
        rtc::make_ref_counted<PlatformFrameBuffer>(frame->buffer());
    rtc::scoped_refptr<I420BufferInterface> i420 = source->ToI420();
    if (!i420)
      return;
    rtc::scoped_refptr<I420Buffer> cropped =
        I420Buffer::Create(adapted_width, adapted_height);
    cropped->CropAndScaleFrom(*i420, crop_x, crop_y, crop_width, crop_height);
    buffer = cropped;
  }

  // Only right angles turn a picture; anything else is taken as none.
  const int32_t degrees = frame->rotation();
  VideoRotation rotation = degrees == 90 || degrees == 180 || degrees == 270
                               ? static_cast<VideoRotation>(degrees)
                               : kVideoRotation_0;
  if (rotation != kVideoRotation_0 && apply_rotation()) {
    rtc::scoped_refptr<I420BufferInterface> i420 = buffer->ToI420();
    if (!i420)
      return;
    buffer = I420Buffer::Rotate(*i420, rotation);
    rotation = kVideoRotation_0;
  }
  buffer->set_flip(frame->flip());
  OnFrame(VideoFrame::Builder()
              .set_video_frame_buffer(buffer)
              .set_rotation(rotation)
              .set_timestamp_us(translated_us)
              .build());
}

}  // namespace vexo
