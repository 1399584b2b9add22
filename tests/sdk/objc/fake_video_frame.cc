#include "tests/sdk/objc/fake_video_frame.h"

#include "libyuv/convert.h"

namespace vexo {

FakeVideoFrame::FakeVideoFrame(int width,
                               int height,
                               int stride_y,
                               int stride_uv,
                               int seed)
    : width_(width), height_(height) {
  AllocateI420(stride_y, stride_uv);
  for (int p = 0; p < 3; ++p) {
    for (size_t i = 0; i < planes_[p].size(); ++i)
      planes_[p][i] = static_cast<uint8_t>((i * 7 + p * 31 + seed * 13) & 0xff);
  }
}

FakeVideoFrame::FakeVideoFrame(nbr::CVPixelBufferRef buffer)
    : frame_type_(vexortc::kVideoFrameTypePixelBuffer),
      width_(static_cast<int>(nbr::CVPixelBufferGetWidth(buffer))),
      height_(static_cast<int>(nbr::CVPixelBufferGetHeight(buffer))),
      buffer_(nbr::CVPixelBufferRetain(buffer)) {
  switch (nbr::CVPixelBufferGetPixelFormatType(buffer)) {
    case nbr::kCVPixelFormatType_32BGRA:
      pixel_format_ = vexortc::kVideoPixelFormatBGRA;
      break;
    case nbr::kCVPixelFormatType_32ARGB:
      pixel_format_ = vexortc::kVideoPixelFormatARGB;
      break;
    case nbr::kCVPixelFormatType_420YpCbCr8BiPlanarVideoRange:
    case nbr::kCVPixelFormatType_420YpCbCr8BiPlanarFullRange:
      pixel_format_ = vexortc::kVideoPixelFormatNV12;
      break;
    default:
      pixel_format_ = vexortc::kVideoPixelFormatI420;
      break;
  }
}

FakeVideoFrame::~FakeVideoFrame() {
  nbr::CVPixelBufferRelease(buffer_);
}

void FakeVideoFrame::AllocateI420(int stride_y, int stride_uv) {
  const int cw = (width_ + 1) / 2;
  const int ch = (height_ + 1) / 2;
  strides_[0] = stride_y > 0 ? stride_y : width_;
  strides_[1] = strides_[2] = stride_uv > 0 ? stride_uv : cw;
  planes_[0].assign(static_cast<size_t>(strides_[0]) * height_, 0);
  planes_[1].assign(static_cast<size_t>(strides_[1]) * ch, 0);
  planes_[2].assign(static_cast<size_t>(strides_[2]) * ch, 0);
}

uint8_t* FakeVideoFrame::planeData(int plane) const {
  if (drop_planes_ || plane < 0 || plane > 2 || planes_[plane].empty())
    return nullptr;
  return const_cast<uint8_t*>(planes_[plane].data());
}

int FakeVideoFrame::planeStride(int plane) const {
  return plane >= 0 && plane <= 2 && !planes_[plane].empty() ? strides_[plane]
                                                             : 0;
}

uint8_t* FakeVideoFrame::extraData(int* size) const {
  const int length = extra_size_override_ >= 0
                         ? extra_size_override_
                         : static_cast<int>(extra_.size());
  if (size)
    *size = length;
  return extra_.empty() ? nullptr : const_cast<uint8_t*>(extra_.data());
}

uint8_t* FakeVideoFrame::supplementaryData(int* size) const {
  if (size)
    *size = 0;
  return nullptr;
}

void FakeVideoFrame::toI420() {
  ++to_i420_calls_;
  if (frame_type_ != vexortc::kVideoFrameTypePixelBuffer || !buffer_)
    return;
  const nbr::OSType format = nbr::CVPixelBufferGetPixelFormatType(buffer_);
  AllocateI420(0, 0);
  int result = -1;
  if (format == nbr::kCVPixelFormatType_420YpCbCr8BiPlanarVideoRange ||
      format == nbr::kCVPixelFormatType_420YpCbCr8BiPlanarFullRange) {
    result = libyuv::NV12ToI420(
        static_cast<uint8_t*>(
            nbr::CVPixelBufferGetBaseAddressOfPlane(buffer_, 0)),
        static_cast<int>(nbr::CVPixelBufferGetBytesPerRowOfPlane(buffer_, 0)),
        static_cast<uint8_t*>(
            nbr::CVPixelBufferGetBaseAddressOfPlane(buffer_, 1)),
        static_cast<int>(nbr::CVPixelBufferGetBytesPerRowOfPlane(buffer_, 1)),
        planes_[0].data(), strides_[0], planes_[1].data(), strides_[1],
        planes_[2].data(), strides_[2], width_, height_);
  } else if (format == nbr::kCVPixelFormatType_32BGRA) {
    result = libyuv::ARGBToI420(
        static_cast<uint8_t*>(nbr::CVPixelBufferGetBaseAddress(buffer_)),
        static_cast<int>(nbr::CVPixelBufferGetBytesPerRow(buffer_)),
        planes_[0].data(), strides_[0], planes_[1].data(), strides_[1],
        planes_[2].data(), strides_[2], width_, height_);
  }
  if (result != 0) {
    for (std::vector<uint8_t>& plane : planes_)
      plane.clear();
    return;
  }
  nbr::CVPixelBufferRelease(buffer_);
  buffer_ = nullptr;
  frame_type_ = vexortc::kVideoFrameTypeRawMemory;
  pixel_format_ = vexortc::kVideoPixelFormatI420;
}

nbr::CVPixelBufferRef MakePatternPixelBuffer(nbr::OSType format,
                                             int width,
                                             int height,
                                             int seed) {
  nbr::CVPixelBufferRef buffer = nullptr;
  if (nbr::CVPixelBufferCreate(nullptr, width, height, format, nullptr,
                               &buffer) != nbr::kCVReturnSuccess)
    return nullptr;
  const size_t planes = nbr::CVPixelBufferIsPlanar(buffer)
                            ? nbr::CVPixelBufferGetPlaneCount(buffer)
                            : 1;
  for (size_t p = 0; p < planes; ++p) {
    uint8_t* base = static_cast<uint8_t*>(
        nbr::CVPixelBufferIsPlanar(buffer)
            ? nbr::CVPixelBufferGetBaseAddressOfPlane(buffer, p)
            : nbr::CVPixelBufferGetBaseAddress(buffer));
    const size_t stride =
        nbr::CVPixelBufferIsPlanar(buffer)
            ? nbr::CVPixelBufferGetBytesPerRowOfPlane(buffer, p)
            : nbr::CVPixelBufferGetBytesPerRow(buffer);
    const size_t rows = nbr::CVPixelBufferIsPlanar(buffer)
                            ? nbr::CVPixelBufferGetHeightOfPlane(buffer, p)
                            : static_cast<size_t>(height);
    for (size_t i = 0; i < stride * rows; ++i)
      base[i] = static_cast<uint8_t>((i * 5 + p * 17 + seed) & 0xff);
  }
  return buffer;
}

}  // namespace vexo
