// An engine video frame for the Objective-C bridge tests: I420 planes in
// memory (any size, any strides) or a pixel buffer, with the queries the
// conversions read. toI420() turns NV12, BGRA and ARGB pixel buffers into
// I420 memory with libyuv, as the engine's frames do.
#ifndef TESTS_SDK_OBJC_FAKE_VIDEO_FRAME_H_
#define TESTS_SDK_OBJC_FAKE_VIDEO_FRAME_H_

#include <cstdint>
#include <vector>

#include "media_engine/video_frame/cv_pixel_buffer.h"
#include "vexortc/vexo_rtc_video_frame.h"

namespace vexo {

class FakeVideoFrame : public vexortc::IVideoFrame {
 public:
  // I420 in memory with the given strides (0: the plane's width), filled
  // with a pattern that depends on `seed`.
  FakeVideoFrame(int width,
                 int height,
                 int stride_y = 0,
                 int stride_uv = 0,
                 int seed = 1);
  // A frame of the buffer (retained until the frame goes).
  explicit FakeVideoFrame(nbr::CVPixelBufferRef buffer);
  ~FakeVideoFrame() override;

  int frameType() const override { return frame_type_; }
  int pixelFormat() const override { return pixel_format_; }
  bool isBlackFrame() const override { return black_; }
  int64_t timestampMs() const override { return timestamp_ms_; }
  int width() const override { return width_; }
  int height() const override { return height_; }
  int rotation() const override { return rotation_; }
  bool pendingFlag() const override { return flip_; }
  int videoRange() const override { return 0; }
  int planeCount() const override { return 3; }
  uint8_t* planeData(int plane) const override;
  int planeStride(int plane) const override;
  uint8_t* extraData(int* size) const override;
  uint8_t* supplementaryData(int* size) const override;
  void* pixelBuffer() const override { return buffer_; }
  void* textureContext() const override { return nullptr; }
  void textureMatrix(float[16]) const override {}
  int textureId() const override { return 0; }
  vexortc::IVideoFrame* copy() const override { return nullptr; }
  void release() override { delete this; }
  void toI420() override;
  int frameTag() const override { return camera_id_; }

  // Settings of the queries above.
  int64_t timestamp_ms_ = 0;
  int rotation_ = 0;
  bool flip_ = false;
  bool black_ = false;
  int camera_id_ = 3;
  std::vector<uint8_t> extra_;
  int extra_size_override_ = -1;  // >= 0: what extraData reports.
  int to_i420_calls_ = 0;
  // Plane pointers read null (a frame whose memory is missing).
  bool drop_planes_ = false;

 private:
  void AllocateI420(int stride_y, int stride_uv);

  int frame_type_ = vexortc::kVideoFrameTypeRawMemory;
  int pixel_format_ = vexortc::kVideoPixelFormatI420;
  int width_;
  int height_;
  nbr::CVPixelBufferRef buffer_ = nullptr;
  std::vector<uint8_t> planes_[3];
  int strides_[3] = {0, 0, 0};
};

// A pixel buffer of the format filled with a pattern; reference count 1.
nbr::CVPixelBufferRef MakePatternPixelBuffer(nbr::OSType format,
                                             int width,
                                             int height,
                                             int seed = 3);

}  // namespace vexo

#endif  // TESTS_SDK_OBJC_FAKE_VIDEO_FRAME_H_
