#include "media_engine/video/platform_frame_objects.h"

#include <utility>

#include "base/rtc/ref_counted_object.h"

namespace vexo {

namespace {

bool PositiveSize(int width, int height) {
  return width > 0 && height > 0;
}

}  // namespace

std::shared_ptr<RTCI420Buffer> RTCI420Buffer::initWithWidth(int width,
                                                            int height) {
  if (!PositiveSize(width, height))
    return nullptr;
  return std::shared_ptr<RTCI420Buffer>(
      new RTCI420Buffer(I420Buffer::Create(width, height)));
}

std::shared_ptr<RTCI420Buffer> RTCI420Buffer::initWithWidth(int width,
                                                            int height,
                                                            int stride_y,
                                                            int stride_u,
                                                            int stride_v) {
  if (!PositiveSize(width, height) || stride_y < width ||
      stride_u < (width + 1) / 2 || stride_v < (width + 1) / 2) {
    return nullptr;
  }
  return std::shared_ptr<RTCI420Buffer>(new RTCI420Buffer(
      I420Buffer::Create(width, height, stride_y, stride_u, stride_v)));
}

std::shared_ptr<RTCI420Buffer> RTCI420Buffer::initWithWidth(
    int width,
    int height,
    const uint8_t* data_y,
    const uint8_t* data_u,
    const uint8_t* data_v) {
  if (!PositiveSize(width, height) || !data_y || !data_u || !data_v)
    return nullptr;
  const int chroma = (width + 1) / 2;
  return std::shared_ptr<RTCI420Buffer>(new RTCI420Buffer(I420Buffer::Copy(
      width, height, data_y, width, data_u, chroma, data_v, chroma)));
}

std::shared_ptr<RTCI420Buffer> RTCI420Buffer::initWithFrameBuffer(
    rtc::scoped_refptr<I420BufferInterface> buffer) {
  if (!buffer)
    return nullptr;
  return std::shared_ptr<RTCI420Buffer>(new RTCI420Buffer(std::move(buffer)));
}

std::shared_ptr<RTCI420Buffer> RTCI420Buffer::toI420() {
  return std::static_pointer_cast<RTCI420Buffer>(shared_from_this());
}

uint8_t* RTCI420Buffer::mutableDataY() {
  return const_cast<uint8_t*>(i420_buffer_->DataY());
}

uint8_t* RTCI420Buffer::mutableDataU() {
  return const_cast<uint8_t*>(i420_buffer_->DataU());
}

uint8_t* RTCI420Buffer::mutableDataV() {
  return const_cast<uint8_t*>(i420_buffer_->DataV());
}

std::shared_ptr<RTCMutableI420Buffer> RTCMutableI420Buffer::initWithWidth(
    int width,
    int height) {
  if (!PositiveSize(width, height))
    return nullptr;
  return std::shared_ptr<RTCMutableI420Buffer>(
      new RTCMutableI420Buffer(I420Buffer::Create(width, height)));
}

std::shared_ptr<RTCMutableI420Buffer> RTCMutableI420Buffer::initWithWidth(
    int width,
    int height,
    int stride_y,
    int stride_u,
    int stride_v) {
  if (!PositiveSize(width, height) || stride_y < width ||
      stride_u < (width + 1) / 2 || stride_v < (width + 1) / 2) {
    return nullptr;
  }
  return std::shared_ptr<RTCMutableI420Buffer>(new RTCMutableI420Buffer(
      I420Buffer::Create(width, height, stride_y, stride_u, stride_v)));
}

std::shared_ptr<DAREvuroFrame> DAREvuroFrame::initWithBuffer(
    std::shared_ptr<DAREvuroFrameBuffer> buffer,
    DAREvuroRotation rotation,
    int64_t time_stamp_ns,
    std::shared_ptr<std::vector<uint8_t>> extended_data,
    int64_t extended_data_len) {
  if (!buffer)
    return nullptr;
  std::shared_ptr<DAREvuroFrame> frame(new DAREvuroFrame());
  frame->buffer_ = std::move(buffer);
  frame->rotation_ = rotation;
  frame->time_stamp_ns_ = time_stamp_ns;
  frame->extended_data_ = std::move(extended_data);
  frame->extended_data_len_ = extended_data_len;
  return frame;
}

std::shared_ptr<DAREvuroFrame> DAREvuroFrame::initWithBuffer(
    std::shared_ptr<DAREvuroFrameBuffer> buffer,
    DAREvuroRotation rotation,
    int64_t time_stamp_ns) {
  return initWithBuffer(std::move(buffer), rotation, time_stamp_ns, nullptr, 0);
}

std::shared_ptr<DAREvuroFrame> DAREvuroFrame::initWithPixelBuffer(
    void* pixel_buffer,
    DAREvuroRotation rotation,
    int64_t time_stamp_ns) {
  (void)pixel_buffer;
  (void)rotation;
  (void)time_stamp_ns;
  return nullptr;
}

std::shared_ptr<DAREvuroFrame> DAREvuroFrame::initWithPixelBuffer(
    void* pixel_buffer,
    int scaled_width,
    int scaled_height,
    int crop_width,
    int crop_height,
    int crop_x,
    int crop_y,
    DAREvuroRotation rotation,
    int64_t time_stamp_ns) {
  (void)scaled_width;
  (void)scaled_height;
  (void)crop_width;
  (void)crop_height;
  (void)crop_x;
  (void)crop_y;
  return initWithPixelBuffer(pixel_buffer, rotation, time_stamp_ns);
}

std::shared_ptr<DAREvuroFrame> DAREvuroFrame::newI420VideoFrame() const {
  std::shared_ptr<RTCI420Buffer> i420 = buffer_->toI420();
  return initWithBuffer(std::move(i420), rotation_, time_stamp_ns_,
                        extended_data_, extended_data_len_);
}

std::shared_ptr<DAREvuroCapturer> DAREvuroCapturer::initWithDelegate(
    const std::shared_ptr<DAREvuroCapturerDelegate>& delegate) {
  std::shared_ptr<DAREvuroCapturer> capturer(new DAREvuroCapturer());
  capturer->delegate_ = delegate;
  return capturer;
}

PlatformFrameBuffer::PlatformFrameBuffer(
    std::shared_ptr<DAREvuroFrameBuffer> object)
    : object_(std::move(object)),
      width_(object_ ? object_->width() : 0),
      height_(object_ ? object_->height() : 0) {}

rtc::scoped_refptr<I420BufferInterface> PlatformFrameBuffer::ToI420() {
  if (!object_)
    return nullptr;
  std::shared_ptr<RTCI420Buffer> i420 = object_->toI420();
  if (!i420)
    return nullptr;
  return rtc::make_ref_counted<PlatformI420FrameBuffer>(std::move(i420));
}

PlatformI420FrameBuffer::PlatformI420FrameBuffer(
    std::shared_ptr<RTCI420Buffer> object)
    : object_(std::move(object)),
      width_(object_->width()),
      height_(object_->height()) {}

std::shared_ptr<DAREvuroFrameBuffer> ToPlatformFrameBuffer(
    const rtc::scoped_refptr<VideoFrameBuffer>& buffer) {
  if (!buffer)
    return nullptr;
  if (buffer->type() == VideoFrameBuffer::Type::kNative) {
    if (const auto* native =
            dynamic_cast<const PlatformFrameBuffer*>(buffer.get())) {
      return native->object();
    }
  }
  return RTCI420Buffer::initWithFrameBuffer(buffer->ToI420());
}

}  // namespace vexo
