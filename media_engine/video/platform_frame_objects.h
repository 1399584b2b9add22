// The platform frame objects that carry video between platform code and the
// media base's reference-counted frame buffers (video_frame_buffer.h), as
// plain C++ classes under the platform's names: the engine library does not
// use the Objective-C runtime. Objects are reference counted (shared
// ownership); the init... factories answer null where the platform answers
// nil.
//
// RTCI420Buffer and RTCMutableI420Buffer wrap an I420 frame buffer;
// DAREvuroFrame is a frame (buffer, rotation, timestamps, flip, extended
// data); DAREvuroCapturer is the base of capturers that hand such frames to
// a delegate it holds weakly. PlatformFrameBuffer and
// PlatformI420FrameBuffer go the other way: platform buffer objects
// travelling as media-base frame buffers. RTCCVPixelBuffer (the pixel-buffer
// object) is in rtc_cv_pixel_buffer.h.
#ifndef MEDIA_ENGINE_VIDEO_PLATFORM_FRAME_OBJECTS_H_
#define MEDIA_ENGINE_VIDEO_PLATFORM_FRAME_OBJECTS_H_

#include <cstdint>
#include <memory>
#include <vector>

#include "base/rtc/scoped_refptr.h"
#include "media_engine/video/video_frame_buffer.h"

namespace vexo {

class RTCI420Buffer;

// A frame buffer of the platform: its size and an I420 view of it.
class DAREvuroFrameBuffer
    : public std::enable_shared_from_this<DAREvuroFrameBuffer> {
 public:
  virtual ~DAREvuroFrameBuffer() = default;
  virtual int width() const = 0;
  virtual int height() const = 0;
  // Null when the buffer cannot be converted.
  virtual std::shared_ptr<RTCI420Buffer> toI420() = 0;
};

class RTCYUVPlanarBuffer : public DAREvuroFrameBuffer {
 public:
  virtual int chromaWidth() const = 0;
  virtual int chromaHeight() const = 0;
  virtual const uint8_t* dataY() const = 0;
  virtual const uint8_t* dataU() const = 0;
  virtual const uint8_t* dataV() const = 0;
  virtual int strideY() const = 0;
  virtual int strideU() const = 0;
  virtual int strideV() const = 0;
};

class RTCMutableYUVPlanarBuffer : public RTCYUVPlanarBuffer {
 public:
  virtual uint8_t* mutableDataY() = 0;
  virtual uint8_t* mutableDataU() = 0;
  virtual uint8_t* mutableDataV() = 0;
};

class RTCI420Buffer : public RTCMutableYUVPlanarBuffer {
 public:
  // Strides width, (width + 1) / 2, (width + 1) / 2; null for a size that
  // is not positive.
  static std::shared_ptr<RTCI420Buffer> initWithWidth(int width, int height);
  static std::shared_ptr<RTCI420Buffer> initWithWidth(int width,
                                                      int height,
                                                      int stride_y,
                                                      int stride_u,
                                                      int stride_v);
  // Copies the planes, read at strides width, (width + 1) / 2 and
  // (width + 1) / 2; null for a missing plane.
  static std::shared_ptr<RTCI420Buffer> initWithWidth(int width,
                                                      int height,
                                                      const uint8_t* data_y,
                                                      const uint8_t* data_u,
                                                      const uint8_t* data_v);
  // One more reference to `buffer`; null for null.
  static std::shared_ptr<RTCI420Buffer> initWithFrameBuffer(
      rtc::scoped_refptr<I420BufferInterface> buffer);

  int width() const override { return i420_buffer_->width(); }
  int height() const override { return i420_buffer_->height(); }
  int chromaWidth() const override { return (width() + 1) / 2; }
  int chromaHeight() const override { return (height() + 1) / 2; }
  const uint8_t* dataY() const override { return i420_buffer_->DataY(); }
  const uint8_t* dataU() const override { return i420_buffer_->DataU(); }
  const uint8_t* dataV() const override { return i420_buffer_->DataV(); }
  int strideY() const override { return i420_buffer_->StrideY(); }
  int strideU() const override { return i420_buffer_->StrideU(); }
  int strideV() const override { return i420_buffer_->StrideV(); }
  // The object itself.
  std::shared_ptr<RTCI420Buffer> toI420() override;
  rtc::scoped_refptr<I420BufferInterface> nativeI420Buffer() const {
    return i420_buffer_;
  }

 protected:
  explicit RTCI420Buffer(rtc::scoped_refptr<I420BufferInterface> buffer)
      : i420_buffer_(std::move(buffer)) {}

  // The planes as writable memory: only the mutable subclass offers them.
  uint8_t* mutableDataY() override;
  uint8_t* mutableDataU() override;
  uint8_t* mutableDataV() override;

 private:
  rtc::scoped_refptr<I420BufferInterface> i420_buffer_;
};

class RTCMutableI420Buffer : public RTCI420Buffer {
 public:
  static std::shared_ptr<RTCMutableI420Buffer> initWithWidth(int width,
                                                             int height);
  static std::shared_ptr<RTCMutableI420Buffer> initWithWidth(int width,
                                                             int height,
                                                             int stride_y,
                                                             int stride_u,
                                                             int stride_v);
  uint8_t* mutableDataY() override { return RTCI420Buffer::mutableDataY(); }
  uint8_t* mutableDataU() override { return RTCI420Buffer::mutableDataU(); }
  uint8_t* mutableDataV() override { return RTCI420Buffer::mutableDataV(); }

 private:
  explicit RTCMutableI420Buffer(rtc::scoped_refptr<I420BufferInterface> buffer)
      : RTCI420Buffer(std::move(buffer)) {}
};

// 0, 90, 180 or 270.
using DAREvuroRotation = int32_t;

class DAREvuroFrame {
 public:
  // Null for a null buffer.
  static std::shared_ptr<DAREvuroFrame> initWithBuffer(
      std::shared_ptr<DAREvuroFrameBuffer> buffer,
      DAREvuroRotation rotation,
      int64_t time_stamp_ns,
      std::shared_ptr<std::vector<uint8_t>> extended_data,
      int64_t extended_data_len);
  static std::shared_ptr<DAREvuroFrame> initWithBuffer(
      std::shared_ptr<DAREvuroFrameBuffer> buffer,
      DAREvuroRotation rotation,
      int64_t time_stamp_ns);
  // Frames of pixel buffers are made with RTCCVPixelBuffer: null.
  static std::shared_ptr<DAREvuroFrame> initWithPixelBuffer(
      void* pixel_buffer,
      DAREvuroRotation rotation,
      int64_t time_stamp_ns);
  static std::shared_ptr<DAREvuroFrame> initWithPixelBuffer(
      void* pixel_buffer,
      int scaled_width,
      int scaled_height,
      int crop_width,
      int crop_height,
      int crop_x,
      int crop_y,
      DAREvuroRotation rotation,
      int64_t time_stamp_ns);

  const std::shared_ptr<DAREvuroFrameBuffer>& buffer() const { return buffer_; }
  DAREvuroRotation rotation() const { return rotation_; }
  int64_t timeStampNs() const { return time_stamp_ns_; }
  int32_t timeStamp() const { return time_stamp_; }
  void setTimeStamp(int32_t value) { time_stamp_ = value; }
  bool flip() const { return flip_; }
  void setFlip(bool flip) { flip_ = flip; }
  const std::shared_ptr<std::vector<uint8_t>>& extendedData() const {
    return extended_data_;
  }
  void setExtendedData(std::shared_ptr<std::vector<uint8_t>> data) {
    extended_data_ = std::move(data);
  }
  int64_t extendedDataLen() const { return extended_data_len_; }
  void setExtendedDataLen(int64_t len) { extended_data_len_ = len; }
  int width() const { return buffer_->width(); }
  int height() const { return buffer_->height(); }

  // A frame of this frame's buffer as I420, with its rotation, time and
  // extended data (not its 32-bit time stamp or flip); null when the buffer
  // has no I420 form.
  std::shared_ptr<DAREvuroFrame> newI420VideoFrame() const;

 private:
  DAREvuroFrame() = default;

  std::shared_ptr<DAREvuroFrameBuffer> buffer_;
  DAREvuroRotation rotation_ = 0;
  int64_t time_stamp_ns_ = 0;
  int32_t time_stamp_ = 0;
  bool flip_ = false;
  std::shared_ptr<std::vector<uint8_t>> extended_data_;
  int64_t extended_data_len_ = 0;
};

class DAREvuroCapturer;

class DAREvuroCapturerDelegate {
 public:
  virtual ~DAREvuroCapturerDelegate() = default;
  virtual void capturerDidCaptureVideoFrame(
      DAREvuroCapturer* capturer,
      const std::shared_ptr<DAREvuroFrame>& frame) = 0;
};

class DAREvuroCapturer {
 public:
  static std::shared_ptr<DAREvuroCapturer> initWithDelegate(
      const std::shared_ptr<DAREvuroCapturerDelegate>& delegate);
  virtual ~DAREvuroCapturer() = default;
  // Held weakly: null once the delegate is gone.
  std::shared_ptr<DAREvuroCapturerDelegate> delegate() const {
    return delegate_.lock();
  }
  void setDelegate(const std::shared_ptr<DAREvuroCapturerDelegate>& delegate) {
    delegate_ = delegate;
  }

 protected:
  DAREvuroCapturer() = default;

 private:
  std::weak_ptr<DAREvuroCapturerDelegate> delegate_;
};

// A platform buffer object as a media-base frame buffer of kind native.
class PlatformFrameBuffer : public VideoFrameBuffer {
 public:
  Type type() const override { return Type::kNative; }
  int width() const override { return width_; }
  int height() const override { return height_; }
  // A PlatformI420FrameBuffer around the object's toI420; null when it has
  // none.
  rtc::scoped_refptr<I420BufferInterface> ToI420() override;

  const std::shared_ptr<DAREvuroFrameBuffer>& object() const { return object_; }

 protected:
  explicit PlatformFrameBuffer(std::shared_ptr<DAREvuroFrameBuffer> object);
  ~PlatformFrameBuffer() override = default;

 private:
  const std::shared_ptr<DAREvuroFrameBuffer> object_;
  const int width_;
  const int height_;

  template <class T>
  friend class rtc::RefCountedObject;
};

// An RTCI420Buffer as a media-base I420 frame buffer; planes and strides
// are read from the object on each call.
class PlatformI420FrameBuffer : public I420BufferInterface {
 public:
  int width() const override { return width_; }
  int height() const override { return height_; }
  const uint8_t* DataY() const override { return object_->dataY(); }
  const uint8_t* DataU() const override { return object_->dataU(); }
  const uint8_t* DataV() const override { return object_->dataV(); }
  int StrideY() const override { return object_->strideY(); }
  int StrideU() const override { return object_->strideU(); }
  int StrideV() const override { return object_->strideV(); }

  const std::shared_ptr<RTCI420Buffer>& object() const { return object_; }

 protected:
  explicit PlatformI420FrameBuffer(std::shared_ptr<RTCI420Buffer> object);
  ~PlatformI420FrameBuffer() override = default;

 private:
  const std::shared_ptr<RTCI420Buffer> object_;
  const int width_;
  const int height_;

  template <class T>
  friend class rtc::RefCountedObject;
};

// A media-base buffer as a platform object: the wrapped object of a
// PlatformFrameBuffer, otherwise a new RTCI420Buffer around the buffer's
// I420 conversion; null for null or a buffer without I420 form.
std::shared_ptr<DAREvuroFrameBuffer> ToPlatformFrameBuffer(
    const rtc::scoped_refptr<VideoFrameBuffer>& buffer);

}  // namespace vexo

#endif  // MEDIA_ENGINE_VIDEO_PLATFORM_FRAME_OBJECTS_H_
