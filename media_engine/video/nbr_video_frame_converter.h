/*
 * Conversions between the media engine's raw frames (NBRVideoFrame) and the
 * media-base video frames of the capture and rendering layer (VideoFrame):
 * frames of a media-base source enter a video input pipeline through
 * ConvertToNBRVideoFrame, decoded frames leave an output pipeline towards a
 * media-base sink through ConvertToMediaVideoFrame. Pixels are not copied
 * when it can be avoided: CPU planes are wrapped (the wrapper holds a
 * reference that keeps them alive) and pixel buffers are shared.
 *
 * Both conversions work on the frames given; the references and release
 * actions make the shared pixels safe to hand to another thread.
 */
#ifndef MEDIA_ENGINE_VIDEO_NBR_VIDEO_FRAME_CONVERTER_H_
#define MEDIA_ENGINE_VIDEO_NBR_VIDEO_FRAME_CONVERTER_H_

#include <stdint.h>

#include <memory>

#include "base/rtc/scoped_refptr.h"
#include "media_engine/framework/nbr_buffer.h"
#include "media_engine/video/platform_frame_objects.h"
#include "media_engine/video/rtc_cv_pixel_buffer.h"
#include "media_engine/video/video_frame_buffer.h"
#include "media_engine/video_frame/cv_pixel_buffer.h"

namespace nbr {

class NBRCVPixelBufferMemory;
class NBRMemory;
class NBRVideoFrame;

// The platform pixel-buffer object and the native frame buffer that carries
// it (rtc_cv_pixel_buffer.h, platform_frame_objects.h).
using vexo::PlatformFrameBuffer;
using vexo::RTCCVPixelBuffer;

// A reference-counted I420 view over an NBRVideoFrame in I420 CPU memory:
// it shares the frame's first memory block (which keeps the pixels alive)
// and keeps a copy of the frame's pixel format and video information.
class NBRI420BufferAdapter : public vexo::I420BufferInterface {
 public:
  int width() const override { return info_.width; }
  int height() const override { return info_.height; }
  int StrideY() const override { return info_.plane_stride[0]; }
  int StrideU() const override { return info_.plane_stride[1]; }
  int StrideV() const override { return info_.plane_stride[2]; }
  const uint8_t* DataY() const override { return info_.plane_data[0]; }
  const uint8_t* DataU() const override { return info_.plane_data[1]; }
  const uint8_t* DataV() const override { return info_.plane_data[2]; }

  int32_t pixel_format() const { return pixel_format_; }
  const std::shared_ptr<NBRMemory>& memory() const { return memory_; }

 protected:
  explicit NBRI420BufferAdapter(const NBRVideoFrame& frame);
  ~NBRI420BufferAdapter() override;

 private:
  const std::shared_ptr<NBRMemory> memory_;
  const int32_t pixel_format_;
  const NBRRawVideoInfo info_;

  template <class T>
  friend class rtc::RefCountedObject;
};

// A media-base frame as an NBRVideoFrame: an I420 buffer's planes wrapped
// in one CPU memory block that holds a buffer reference until it is freed,
// a native buffer's pixel buffer shared in a pixel-buffer block, no memory
// (pixel format 0) for any other buffer kind. Carries the timestamps (also
// as side data 'vcap'), rotation, colour preset and attachments.
std::unique_ptr<NBRVideoFrame> ConvertToNBRVideoFrame(
    const vexo::VideoFrame& frame);

// An NBRVideoFrame as a media-base frame: CPU I420 planes wrapped by an
// NBRI420BufferAdapter, other CPU formats converted to I420 first, a
// pixel-buffer frame shared through a native buffer. A frame whose I420
// conversion fails its check, or of another memory type, gives a frame
// without buffer.
vexo::VideoFrame ConvertToMediaVideoFrame(const NBRVideoFrame& frame);

// A pixel-buffer memory block over the native buffer's pixel buffer (which
// it retains); null when the buffer is not native or holds none.
std::unique_ptr<NBRCVPixelBufferMemory> MakePixelBufferMemory(
    const rtc::scoped_refptr<vexo::VideoFrameBuffer>& buffer);

// A native media-base buffer with one reference over the block's pixel
// buffer; null when the block holds none.
rtc::scoped_refptr<vexo::VideoFrameBuffer> MakeNativeFrameBuffer(
    const NBRCVPixelBufferMemory& memory);

// An I420 view with one reference over a frame in I420 CPU memory; null for
// any other frame.
rtc::scoped_refptr<NBRI420BufferAdapter> MakeI420BufferAdapter(
    const NBRVideoFrame& frame);

}  // namespace nbr

#endif  // MEDIA_ENGINE_VIDEO_NBR_VIDEO_FRAME_CONVERTER_H_
