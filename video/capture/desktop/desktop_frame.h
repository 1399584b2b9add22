// The captured image of a display or window: 32-bit BGRA pixels in rows of
// `stride` octets, with its desktop position (points) and pixel density.
#ifndef VIDEO_CAPTURE_DESKTOP_DESKTOP_FRAME_H_
#define VIDEO_CAPTURE_DESKTOP_DESKTOP_FRAME_H_

#include <stdint.h>

#include <memory>

#include "video/capture/desktop/desktop_geometry.h"

namespace vexo {

class DesktopFrame {
 public:
  static constexpr int kBytesPerPixel = 4;
  static constexpr int kStandardDPI = 96;

  virtual ~DesktopFrame();

  DesktopFrame(const DesktopFrame&) = delete;
  DesktopFrame& operator=(const DesktopFrame&) = delete;

  uint8_t* data() const { return data_; }
  const DesktopSize& size() const { return size_; }
  int32_t stride() const { return stride_; }
  const DesktopVector& top_left() const { return top_left_; }
  void set_top_left(const DesktopVector& top_left) { top_left_ = top_left; }
  const DesktopVector& dpi() const { return dpi_; }
  void set_dpi(const DesktopVector& dpi) { dpi_ = dpi; }

  // dpi.x / 96 when dpi is known and square, else 1.0.
  float scale_factor() const;
  // The frame in desktop coordinates: top_left plus the size in points.
  DesktopRect rect() const;
  // Start of the pixel at `pos`.
  uint8_t* GetFrameDataAtPos(const DesktopVector& pos) const;

  // Copies rows from `src_buffer` (rows of `src_stride` octets) into
  // `dest_rect` of this frame. The caller keeps `dest_rect` inside this frame
  // and the source area inside the source.
  void CopyPixelsFrom(const uint8_t* src_buffer,
                      int32_t src_stride,
                      const DesktopRect& dest_rect);
  // The same from `src_frame`, starting at `src_pos` there.
  void CopyPixelsFrom(const DesktopFrame& src_frame,
                      const DesktopVector& src_pos,
                      const DesktopRect& dest_rect);
  // Takes the other frame's dpi and top_left.
  void CopyFrameInfoFrom(const DesktopFrame& other);
  void MoveFrameInfoFrom(DesktopFrame* other);

 protected:
  DesktopFrame(DesktopSize size, int32_t stride, uint8_t* data);

 private:
  uint8_t* const data_;
  const DesktopSize size_;
  const int32_t stride_;
  DesktopVector top_left_;
  DesktopVector dpi_;
};

// A frame that owns its zero-filled pixels (stride = width * 4).
class HeapDesktopFrame : public DesktopFrame {
 public:
  explicit HeapDesktopFrame(DesktopSize size);
  ~HeapDesktopFrame() override;

 private:
  // width * height * 4 zero octets; a negative side counts as 0.
  static uint8_t* AllocatePixels(DesktopSize size);
};

}  // namespace vexo

#endif  // VIDEO_CAPTURE_DESKTOP_DESKTOP_FRAME_H_
