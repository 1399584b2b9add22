// The engine's IVideoFrame: a public frame object over an owned internal raw
// video frame. Built from an application's VideoFrameDescription
// (buildVideoFrame) or wrapped around an engine frame shown to the
// application (WrapVideoFrame). No lock: one thread uses an object at a time.
#ifndef MEDIA_ENGINE_VIDEO_VIDEO_FRAME_IMPL_H_
#define MEDIA_ENGINE_VIDEO_VIDEO_FRAME_IMPL_H_

#include <cstdint>
#include <memory>

#include "media_engine/video_frame/nbr_video_frame.h"
#include "vexortc/vexo_rtc_video_frame.h"

namespace vexo {

class VideoFrameImpl : public vexortc::IVideoFrame {
 public:
  // Holds no frame when the public pixel format has no internal form or the
  // frame type is 6; otherwise an empty frame of that format.
  VideoFrameImpl(int32_t frame_type, int32_t pixel_format);
  // Takes `frame`; type and format follow it.
  explicit VideoFrameImpl(std::unique_ptr<nbr::NBRVideoFrame> frame);
  ~VideoFrameImpl() override;

  // Fills the frame from `description`; false when no frame can be made
  // (the object is then to be released).
  bool Fill(const vexortc::VideoFrameDescription& description);

  // IVideoFrame.
  int frameType() const override { return frame_type_; }
  int pixelFormat() const override { return pixel_format_; }
  bool isBlackFrame() const override;
  int64_t timestampMs() const override;
  int width() const override;
  int height() const override;
  int rotation() const override;
  bool pendingFlag() const override;
  int videoRange() const override;
  int planeCount() const override;
  uint8_t* planeData(int plane) const override;
  int planeStride(int plane) const override;
  uint8_t* extraData(int* size) const override;
  uint8_t* supplementaryData(int* size) const override;
  void* pixelBuffer() const override;
  void* textureContext() const override;
  void textureMatrix(float matrix[16]) const override;
  int textureId() const override;
  vexortc::IVideoFrame* copy() const override;
  void release() override;
  void toI420() override;
  int frameTag() const override;

  // The owned frame, leaving this object without one.
  std::unique_ptr<nbr::NBRVideoFrame> TakeFrame();
  const nbr::NBRVideoFrame* frame() const { return frame_.get(); }
  void SetTimestampMs(int64_t timestamp_ms);
  void SetNativeHandle(const nbr::NBRFrameBytes& handle);
  // Frame type and pixel format from the owned frame.
  void SyncFromFrame();

 private:
  int32_t frame_type_ = 0;
  int32_t pixel_format_ = 0;
  vexortc::VideoFrameDescription description_;
  std::unique_ptr<nbr::NBRVideoFrame> frame_;
};

// Public pixel format -> internal one; -1 when there is none.
int32_t InternalPixelFormat(int32_t public_format);
// Internal pixel format -> public one; 0 when there is none.
int32_t PublicPixelFormat(int32_t internal_format);

// The largest width and height buildVideoFrame takes, and the most octets of
// extra or supplementary data a frame carries.
constexpr int32_t kMaxVideoFrameSide = 8192;
constexpr int32_t kMaxVideoFrameSideOctets = 1 << 20;

// Why `description` cannot make a frame (a memory frame's size over 2 to
// 8192, a plane of its format missing or with a stride shorter than a row,
// negative or oversized side data), or null when it can.
const char* RefuseVideoFrameDescription(
    const vexortc::VideoFrameDescription& description);

// The caller owns the result (release()); null (and one log line) when the
// description cannot make a frame.
vexortc::IVideoFrame* CreateVideoFrameFromDescription(
    const vexortc::VideoFrameDescription& description);
// Shows an engine frame to the application; null for a null frame.
std::unique_ptr<VideoFrameImpl> WrapVideoFrame(
    std::unique_ptr<nbr::NBRVideoFrame> frame);

}  // namespace vexo

#endif  // MEDIA_ENGINE_VIDEO_VIDEO_FRAME_IMPL_H_
