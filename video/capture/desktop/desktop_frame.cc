#include "video/capture/desktop/desktop_frame.h"

#include <string.h>

namespace vexo {

DesktopFrame::DesktopFrame(DesktopSize size, int32_t stride, uint8_t* data)
    : data_(data), size_(size), stride_(stride) {}

DesktopFrame::~DesktopFrame() = default;

float DesktopFrame::scale_factor() const {
  if (dpi_.x != 0 && dpi_.x == dpi_.y)
    return static_cast<float>(dpi_.x) / static_cast<float>(kStandardDPI);
  return 1.0f;
}

DesktopRect DesktopFrame::rect() const {
  const float scale = scale_factor();
  const int32_t w =
      static_cast<int32_t>(static_cast<float>(size_.width) / scale);
  const int32_t h =
      static_cast<int32_t>(static_cast<float>(size_.height) / scale);
  return DesktopRect::MakeXYWH(top_left_.x, top_left_.y, w, h);
}

uint8_t* DesktopFrame::GetFrameDataAtPos(const DesktopVector& pos) const {
  return data_ + static_cast<int64_t>(pos.y) * stride_ +
         static_cast<int64_t>(pos.x) * kBytesPerPixel;
}

void DesktopFrame::CopyPixelsFrom(const uint8_t* src_buffer,
                                  int32_t src_stride,
                                  const DesktopRect& dest_rect) {
  if (dest_rect.width() <= 0)
    return;
  const size_t row_bytes =
      static_cast<size_t>(dest_rect.width()) * kBytesPerPixel;
  for (int32_t y = dest_rect.top; y < dest_rect.bottom; ++y) {
    const uint8_t* src =
        src_buffer + static_cast<int64_t>(y - dest_rect.top) * src_stride;
    uint8_t* dst = GetFrameDataAtPos(DesktopVector(dest_rect.left, y));
    memcpy(dst, src, row_bytes);
  }
}

void DesktopFrame::CopyPixelsFrom(const DesktopFrame& src_frame,
                                  const DesktopVector& src_pos,
                                  const DesktopRect& dest_rect) {
  CopyPixelsFrom(src_frame.GetFrameDataAtPos(src_pos), src_frame.stride(),
                 dest_rect);
}

void DesktopFrame::CopyFrameInfoFrom(const DesktopFrame& other) {
  dpi_ = other.dpi_;
  top_left_ = other.top_left_;
}

void DesktopFrame::MoveFrameInfoFrom(DesktopFrame* other) {
  CopyFrameInfoFrom(*other);
}

HeapDesktopFrame::HeapDesktopFrame(DesktopSize size)
    : DesktopFrame(size, size.width * kBytesPerPixel, AllocatePixels(size)) {}

uint8_t* HeapDesktopFrame::AllocatePixels(DesktopSize size) {
  const size_t w = size.width > 0 ? static_cast<size_t>(size.width) : 0;
  const size_t h = size.height > 0 ? static_cast<size_t>(size.height) : 0;
  // One octet at least, so data() is never null.
  return new uint8_t[w * h * kBytesPerPixel + 1]();
}

HeapDesktopFrame::~HeapDesktopFrame() {
  delete[] data();
}

}  // namespace vexo
