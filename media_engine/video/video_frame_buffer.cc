#include "media_engine/video/video_frame_buffer.h"

#include <cstdlib>
#include <cstring>

#include "base/rtc/checks.h"
#include "base/rtc/ref_counted_object.h"
#include "libyuv/convert.h"
#include "libyuv/planar_functions.h"
#include "libyuv/rotate.h"
#include "libyuv/scale.h"

namespace vexo {

namespace video_frame_buffer_impl {
constexpr size_t kBufferAlignment = 64;
}  // namespace video_frame_buffer_impl

rtc::scoped_refptr<I420BufferInterface> I420BufferInterface::ToI420() {
  return rtc::scoped_refptr<I420BufferInterface>(this);
}

void I420Buffer::AlignedFree::operator()(uint8_t* p) const {
  std::free(p);
}

I420Buffer::I420Buffer(int width,
                       int height,
                       int stride_y,
                       int stride_u,
                       int stride_v)
    : width_(width),
      height_(height),
      stride_y_(stride_y),
      stride_u_(stride_u),
      stride_v_(stride_v) {
  RTC_CHECK(width > 0 && height > 0);
  RTC_CHECK(stride_y >= width && stride_u >= (width + 1) / 2 &&
            stride_v >= (width + 1) / 2);
  size_ = static_cast<size_t>(stride_y) * height +
          static_cast<size_t>(stride_u + stride_v) * ((height + 1) / 2);
  const size_t alloc = (size_ + video_frame_buffer_impl::kBufferAlignment - 1) /
                       video_frame_buffer_impl::kBufferAlignment *
                       video_frame_buffer_impl::kBufferAlignment;
  data_.reset(static_cast<uint8_t*>(
      std::aligned_alloc(video_frame_buffer_impl::kBufferAlignment, alloc)));
  RTC_CHECK(data_);
}

I420Buffer::~I420Buffer() = default;

rtc::scoped_refptr<I420Buffer> I420Buffer::Create(int width, int height) {
  return rtc::make_ref_counted<I420Buffer>(width, height, width,
                                           (width + 1) / 2, (width + 1) / 2);
}

rtc::scoped_refptr<I420Buffer> I420Buffer::Create(int width,
                                                  int height,
                                                  int stride_y,
                                                  int stride_u,
                                                  int stride_v) {
  return rtc::make_ref_counted<I420Buffer>(width, height, stride_y, stride_u,
                                           stride_v);
}

rtc::scoped_refptr<I420Buffer> I420Buffer::Copy(int width,
                                                int height,
                                                const uint8_t* data_y,
                                                int stride_y,
                                                const uint8_t* data_u,
                                                int stride_u,
                                                const uint8_t* data_v,
                                                int stride_v) {
  auto buffer = Create(width, height);
  libyuv::I420Copy(data_y, stride_y, data_u, stride_u, data_v, stride_v,
                   buffer->MutableDataY(), buffer->StrideY(),
                   buffer->MutableDataU(), buffer->StrideU(),
                   buffer->MutableDataV(), buffer->StrideV(), width, height);
  return buffer;
}

rtc::scoped_refptr<I420Buffer> I420Buffer::Copy(
    const I420BufferInterface& source) {
  return Copy(source.width(), source.height(), source.DataY(), source.StrideY(),
              source.DataU(), source.StrideU(), source.DataV(),
              source.StrideV());
}

rtc::scoped_refptr<I420Buffer> I420Buffer::Rotate(
    const I420BufferInterface& src,
    VideoRotation rotation) {
  const bool swap =
      rotation == kVideoRotation_90 || rotation == kVideoRotation_270;
  auto buffer = swap ? Create(src.height(), src.width())
                     : Create(src.width(), src.height());
  libyuv::I420Rotate(src.DataY(), src.StrideY(), src.DataU(), src.StrideU(),
                     src.DataV(), src.StrideV(), buffer->MutableDataY(),
                     buffer->StrideY(), buffer->MutableDataU(),
                     buffer->StrideU(), buffer->MutableDataV(),
                     buffer->StrideV(), src.width(), src.height(),
                     static_cast<libyuv::RotationMode>(rotation));
  return buffer;
}

void I420Buffer::SetBlack() {
  libyuv::I420Rect(MutableDataY(), StrideY(), MutableDataU(), StrideU(),
                   MutableDataV(), StrideV(), 0, 0, width(), height(), 0, 128,
                   128);
}

void I420Buffer::CropAndScaleFrom(const I420BufferInterface& src,
                                  int offset_x,
                                  int offset_y,
                                  int crop_width,
                                  int crop_height) {
  RTC_CHECK(offset_x >= 0 && offset_y >= 0 && crop_width > 0 &&
            crop_height > 0 && offset_x + crop_width <= src.width() &&
            offset_y + crop_height <= src.height());
  const int uv_offset_x = offset_x / 2;
  const int uv_offset_y = offset_y / 2;
  offset_x = uv_offset_x * 2;
  offset_y = uv_offset_y * 2;
  const uint8_t* y = src.DataY() + src.StrideY() * offset_y + offset_x;
  const uint8_t* u = src.DataU() + src.StrideU() * uv_offset_y + uv_offset_x;
  const uint8_t* v = src.DataV() + src.StrideV() * uv_offset_y + uv_offset_x;
  libyuv::I420Scale(y, src.StrideY(), u, src.StrideU(), v, src.StrideV(),
                    crop_width, crop_height, MutableDataY(), StrideY(),
                    MutableDataU(), StrideU(), MutableDataV(), StrideV(),
                    width(), height(), libyuv::kFilterBox);
}

void I420Buffer::ScaleFrom(const I420BufferInterface& src) {
  CropAndScaleFrom(src, 0, 0, src.width(), src.height());
}

VideoFrame::Builder::Builder() = default;
VideoFrame::Builder::~Builder() = default;

VideoFrame VideoFrame::Builder::build() {
  VideoFrame frame;
  frame.id_ = id_;
  frame.buffer_ = video_frame_buffer_;
  frame.timestamp_rtp_ = timestamp_rtp_;
  frame.ntp_time_ms_ = ntp_time_ms_;
  frame.timestamp_us_ = timestamp_us_;
  frame.rotation_ = rotation_;
  frame.color_space_ = color_space_;
  frame.attachment_ = attachment_;
  frame.attachment_list_ = attachment_list_;
  frame.list_attachment_ = list_attachment_;
  frame.extra_value_ = extra_value_;
  return frame;
}

VideoFrame::Builder& VideoFrame::Builder::set_video_frame_buffer(
    const rtc::scoped_refptr<VideoFrameBuffer>& buffer) {
  video_frame_buffer_ = buffer;
  return *this;
}
VideoFrame::Builder& VideoFrame::Builder::set_timestamp_us(int64_t t) {
  timestamp_us_ = t;
  return *this;
}
VideoFrame::Builder& VideoFrame::Builder::set_timestamp_rtp(uint32_t t) {
  timestamp_rtp_ = t;
  return *this;
}
VideoFrame::Builder& VideoFrame::Builder::set_ntp_time_ms(int64_t t) {
  ntp_time_ms_ = t;
  return *this;
}
VideoFrame::Builder& VideoFrame::Builder::set_rotation(VideoRotation r) {
  rotation_ = r;
  return *this;
}
VideoFrame::Builder& VideoFrame::Builder::set_color_space(
    const nbr::VideoColorSpace* color_space) {
  if (color_space)
    color_space_ = *color_space;
  else
    color_space_.reset();
  return *this;
}
VideoFrame::Builder& VideoFrame::Builder::set_id(uint16_t id) {
  id_ = id;
  return *this;
}
VideoFrame::Builder& VideoFrame::Builder::set_attachment(
    std::shared_ptr<void> attachment) {
  attachment_ = std::move(attachment);
  return *this;
}
VideoFrame::Builder& VideoFrame::Builder::set_attachment_list(
    std::vector<std::shared_ptr<void>> list) {
  attachment_list_ = std::move(list);
  return *this;
}
VideoFrame::Builder& VideoFrame::Builder::set_list_attachment(
    std::shared_ptr<void> attachment) {
  list_attachment_ = std::move(attachment);
  return *this;
}
VideoFrame::Builder& VideoFrame::Builder::set_extra_value(int32_t value) {
  extra_value_ = value;
  return *this;
}

VideoFrame::VideoFrame(const VideoFrame&) = default;
VideoFrame::VideoFrame(VideoFrame&&) = default;
VideoFrame& VideoFrame::operator=(const VideoFrame&) = default;
VideoFrame& VideoFrame::operator=(VideoFrame&&) = default;
VideoFrame::~VideoFrame() = default;

void NV12Scaler::NV12ToI420Scale(const uint8_t* src_y,
                                 int src_stride_y,
                                 const uint8_t* src_uv,
                                 int src_stride_uv,
                                 int src_width,
                                 int src_height,
                                 uint8_t* dst_y,
                                 int dst_stride_y,
                                 uint8_t* dst_u,
                                 int dst_stride_u,
                                 uint8_t* dst_v,
                                 int dst_stride_v,
                                 int dst_width,
                                 int dst_height) {
  if (src_width == dst_width && src_height == dst_height) {
    libyuv::NV12ToI420(src_y, src_stride_y, src_uv, src_stride_uv, dst_y,
                       dst_stride_y, dst_u, dst_stride_u, dst_v, dst_stride_v,
                       dst_width, dst_height);
    return;
  }
  const int chroma_width = (src_width + 1) / 2;
  const int chroma_height = (src_height + 1) / 2;
  const size_t needed = 2u * chroma_width * chroma_height;
  if (scratch_.size() < needed)
    scratch_.resize(needed);
  uint8_t* u = scratch_.data();
  uint8_t* v = u + static_cast<size_t>(chroma_width) * chroma_height;
  libyuv::SplitUVPlane(src_uv, src_stride_uv, u, chroma_width, v, chroma_width,
                       chroma_width, chroma_height);
  libyuv::I420Scale(src_y, src_stride_y, u, chroma_width, v, chroma_width,
                    src_width, src_height, dst_y, dst_stride_y, dst_u,
                    dst_stride_u, dst_v, dst_stride_v, dst_width, dst_height,
                    libyuv::kFilterBox);
}

void NV12Scale(std::vector<uint8_t>* scratch,
               const uint8_t* src_y,
               int src_stride_y,
               const uint8_t* src_uv,
               int src_stride_uv,
               int src_width,
               int src_height,
               uint8_t* dst_y,
               int dst_stride_y,
               uint8_t* dst_uv,
               int dst_stride_uv,
               int dst_width,
               int dst_height) {
  const int src_cw = (src_width + 1) / 2;
  const int src_ch = (src_height + 1) / 2;
  if (src_width == dst_width && src_height == dst_height) {
    libyuv::CopyPlane(src_y, src_stride_y, dst_y, dst_stride_y, dst_width,
                      dst_height);
    libyuv::CopyPlane(src_uv, src_stride_uv, dst_uv, dst_stride_uv, src_cw * 2,
                      src_ch);
    return;
  }
  const int dst_cw = (dst_width + 1) / 2;
  const int dst_ch = (dst_height + 1) / 2;
  const size_t src_plane = static_cast<size_t>(src_cw) * src_ch;
  const size_t dst_plane = static_cast<size_t>(dst_cw) * dst_ch;
  const size_t needed = 2 * src_plane + 2 * dst_plane;
  if (scratch->size() < needed)
    scratch->resize(needed);
  uint8_t* src_u = scratch->data();
  uint8_t* src_v = src_u + src_plane;
  uint8_t* dst_u = src_v + src_plane;
  uint8_t* dst_v = dst_u + dst_plane;
  libyuv::SplitUVPlane(src_uv, src_stride_uv, src_u, src_cw, src_v, src_cw,
                       src_cw, src_ch);
  libyuv::I420Scale(src_y, src_stride_y, src_u, src_cw, src_v, src_cw,
                    src_width, src_height, dst_y, dst_stride_y, dst_u, dst_cw,
                    dst_v, dst_cw, dst_width, dst_height, libyuv::kFilterBox);
  libyuv::MergeUVPlane(dst_u, dst_cw, dst_v, dst_cw, dst_uv, dst_stride_uv,
                       dst_cw, dst_ch);
}

size_t CropScaleNv12TempSize(int src_width,
                             int src_height,
                             int dst_width,
                             int dst_height) {
  const size_t src = static_cast<size_t>((src_width + 1) / 2) *
                     static_cast<size_t>((src_height + 1) / 2);
  const size_t dst = static_cast<size_t>((dst_width + 1) / 2) *
                     static_cast<size_t>((dst_height + 1) / 2);
  return 2 * (src + dst);
}

void CropScaleNv12(uint8_t* temp,
                   const uint8_t* src_y,
                   int src_stride_y,
                   const uint8_t* src_uv,
                   int src_stride_uv,
                   int src_width,
                   int src_height,
                   uint8_t* dst_y,
                   int dst_stride_y,
                   uint8_t* dst_uv,
                   int dst_stride_uv,
                   int dst_width,
                   int dst_height) {
  const int src_cw = (src_width + 1) / 2;
  const int src_ch = (src_height + 1) / 2;
  if (src_width == dst_width && src_height == dst_height) {
    libyuv::CopyPlane(src_y, src_stride_y, dst_y, dst_stride_y, dst_width,
                      dst_height);
    libyuv::CopyPlane(src_uv, src_stride_uv, dst_uv, dst_stride_uv, src_cw * 2,
                      src_ch);
    return;
  }
  if (!temp)
    return;
  const int dst_cw = (dst_width + 1) / 2;
  const int dst_ch = (dst_height + 1) / 2;
  uint8_t* src_u = temp;
  uint8_t* src_v = src_u + static_cast<size_t>(src_cw) * src_ch;
  uint8_t* dst_u = src_v + static_cast<size_t>(src_cw) * src_ch;
  uint8_t* dst_v = dst_u + static_cast<size_t>(dst_cw) * dst_ch;
  libyuv::SplitUVPlane(src_uv, src_stride_uv, src_u, src_cw, src_v, src_cw,
                       src_cw, src_ch);
  libyuv::ScalePlane(src_y, src_stride_y, src_width, src_height, dst_y,
                     dst_stride_y, dst_width, dst_height, libyuv::kFilterBox);
  libyuv::ScalePlane(src_u, src_cw, src_cw, src_ch, dst_u, dst_cw, dst_cw,
                     dst_ch, libyuv::kFilterBox);
  libyuv::ScalePlane(src_v, src_cw, src_cw, src_ch, dst_v, dst_cw, dst_cw,
                     dst_ch, libyuv::kFilterBox);
  libyuv::MergeUVPlane(dst_u, dst_cw, dst_v, dst_cw, dst_uv, dst_stride_uv,
                       dst_cw, dst_ch);
}

void Nv12I420ScaleHelper::Scale(const uint8_t* src_y,
                                int src_stride_y,
                                const uint8_t* src_uv,
                                int src_stride_uv,
                                int src_width,
                                int src_height,
                                uint8_t* dst_y,
                                int dst_stride_y,
                                uint8_t* dst_u,
                                int dst_stride_u,
                                uint8_t* dst_v,
                                int dst_stride_v,
                                int dst_width,
                                int dst_height) {
  if (src_width == dst_width && src_height == dst_height) {
    std::vector<uint8_t>().swap(temp_);
    libyuv::NV12ToI420(src_y, src_stride_y, src_uv, src_stride_uv, dst_y,
                       dst_stride_y, dst_u, dst_stride_u, dst_v, dst_stride_v,
                       dst_width, dst_height);
    return;
  }
  const int cw = (src_width + 1) / 2;
  const int ch = (src_height + 1) / 2;
  const size_t needed = 2u * static_cast<size_t>(cw) * ch;
  if (temp_.size() < needed)
    temp_.resize(needed);
  uint8_t* u = temp_.data();
  uint8_t* v = u + static_cast<size_t>(cw) * ch;
  libyuv::SplitUVPlane(src_uv, src_stride_uv, u, cw, v, cw, cw, ch);
  libyuv::I420Scale(src_y, src_stride_y, u, cw, v, cw, src_width, src_height,
                    dst_y, dst_stride_y, dst_u, dst_stride_u, dst_v,
                    dst_stride_v, dst_width, dst_height, libyuv::kFilterBox);
}

}  // namespace vexo
