// Raw video of the peer-connection layer: reference-counted frame buffers,
// the planar I420Buffer over the pixel library (fill, copy, rotate,
// crop-and-scale), the VideoFrame value with its builder, and NV12 scaling.
// Buffers are shared between threads by reference (atomic count); their
// pixels are written only before they are shared.
#ifndef MEDIA_ENGINE_VIDEO_VIDEO_FRAME_BUFFER_H_
#define MEDIA_ENGINE_VIDEO_VIDEO_FRAME_BUFFER_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "base/rtc/ref_count.h"
#include "base/rtc/scoped_refptr.h"
#include "media_engine/video_frame/video_color_space.h"

namespace vexo {

class I420BufferInterface;

class VideoFrameBuffer : public rtc::RefCountInterface {
 public:
  enum class Type : int32_t {
    // A platform pixel buffer behind the buffer; ToI420 converts it.
    kNative = 0,
    kI420 = 1,
    kI420A = 2,
    kI444 = 3,
    kI010 = 4,
  };
  virtual Type type() const = 0;
  virtual int width() const = 0;
  virtual int height() const = 0;
  // The same buffer with one more reference for an I420 buffer.
  virtual rtc::scoped_refptr<I420BufferInterface> ToI420() = 0;
  // Marks the buffer to be drawn mirrored left to right; false at creation.
  bool flip() const { return flip_; }
  void set_flip(bool flip) { flip_ = flip; }

 private:
  bool flip_ = false;
};

class I420BufferInterface : public VideoFrameBuffer {
 public:
  Type type() const override { return Type::kI420; }
  virtual const uint8_t* DataY() const = 0;
  virtual const uint8_t* DataU() const = 0;
  virtual const uint8_t* DataV() const = 0;
  virtual int StrideY() const = 0;
  virtual int StrideU() const = 0;
  virtual int StrideV() const = 0;
  int ChromaWidth() const { return (width() + 1) / 2; }
  int ChromaHeight() const { return (height() + 1) / 2; }
  rtc::scoped_refptr<I420BufferInterface> ToI420() override;
};

enum VideoRotation : int32_t {
  kVideoRotation_0 = 0,
  kVideoRotation_90 = 90,
  kVideoRotation_180 = 180,
  kVideoRotation_270 = 270,
};

// Planar 4:2:0 in one 64-octet aligned allocation.
class I420Buffer : public I420BufferInterface {
 public:
  static rtc::scoped_refptr<I420Buffer> Create(int width, int height);
  static rtc::scoped_refptr<I420Buffer> Create(int width,
                                               int height,
                                               int stride_y,
                                               int stride_u,
                                               int stride_v);
  static rtc::scoped_refptr<I420Buffer> Copy(int width,
                                             int height,
                                             const uint8_t* data_y,
                                             int stride_y,
                                             const uint8_t* data_u,
                                             int stride_u,
                                             const uint8_t* data_v,
                                             int stride_v);
  static rtc::scoped_refptr<I420Buffer> Copy(const I420BufferInterface& source);
  static rtc::scoped_refptr<I420Buffer> Rotate(const I420BufferInterface& src,
                                               VideoRotation rotation);

  // Y = 0, U = V = 128.
  void SetBlack();
  // Scales the cropped region (offsets rounded down to even) to this
  // buffer's size, box filter.
  void CropAndScaleFrom(const I420BufferInterface& src,
                        int offset_x,
                        int offset_y,
                        int crop_width,
                        int crop_height);
  void ScaleFrom(const I420BufferInterface& src);

  int width() const override { return width_; }
  int height() const override { return height_; }
  const uint8_t* DataY() const override { return data_.get(); }
  const uint8_t* DataU() const override {
    return data_.get() + stride_y_ * height_;
  }
  const uint8_t* DataV() const override {
    return data_.get() + stride_y_ * height_ + stride_u_ * ChromaHeight();
  }
  int StrideY() const override { return stride_y_; }
  int StrideU() const override { return stride_u_; }
  int StrideV() const override { return stride_v_; }
  uint8_t* MutableDataY() { return const_cast<uint8_t*>(DataY()); }
  uint8_t* MutableDataU() { return const_cast<uint8_t*>(DataU()); }
  uint8_t* MutableDataV() { return const_cast<uint8_t*>(DataV()); }
  // Octets of the one allocation.
  size_t allocation_size() const { return size_; }

 protected:
  I420Buffer(int width, int height, int stride_y, int stride_u, int stride_v);
  ~I420Buffer() override;

 private:
  struct AlignedFree {
    void operator()(uint8_t* p) const;
  };
  const int width_;
  const int height_;
  const int stride_y_;
  const int stride_u_;
  const int stride_v_;
  size_t size_;
  std::unique_ptr<uint8_t, AlignedFree> data_;
};

class VideoFrame {
 public:
  class Builder {
   public:
    Builder();
    ~Builder();
    VideoFrame build();
    Builder& set_video_frame_buffer(
        const rtc::scoped_refptr<VideoFrameBuffer>& buffer);
    Builder& set_timestamp_us(int64_t timestamp_us);
    Builder& set_timestamp_rtp(uint32_t timestamp_rtp);
    Builder& set_ntp_time_ms(int64_t ntp_time_ms);
    Builder& set_rotation(VideoRotation rotation);
    Builder& set_color_space(const nbr::VideoColorSpace* color_space);
    Builder& set_id(uint16_t id);
    Builder& set_attachment(std::shared_ptr<void> attachment);
    Builder& set_attachment_list(std::vector<std::shared_ptr<void>> list);
    Builder& set_list_attachment(std::shared_ptr<void> attachment);
    Builder& set_extra_value(int32_t value);

   private:
    uint16_t id_ = 0;
    rtc::scoped_refptr<VideoFrameBuffer> video_frame_buffer_;
    uint32_t timestamp_rtp_ = 0;
    int64_t ntp_time_ms_ = 0;
    int64_t timestamp_us_ = 0;
    VideoRotation rotation_ = kVideoRotation_0;
    std::optional<nbr::VideoColorSpace> color_space_;
    std::shared_ptr<void> attachment_;
    std::vector<std::shared_ptr<void>> attachment_list_;
    std::shared_ptr<void> list_attachment_;
    int32_t extra_value_ = 0;
  };

  VideoFrame(const VideoFrame&);
  VideoFrame(VideoFrame&&);
  VideoFrame& operator=(const VideoFrame&);
  VideoFrame& operator=(VideoFrame&&);
  ~VideoFrame();

  int width() const { return buffer_ ? buffer_->width() : 0; }
  int height() const { return buffer_ ? buffer_->height() : 0; }
  uint16_t id() const { return id_; }
  rtc::scoped_refptr<VideoFrameBuffer> video_frame_buffer() const {
    return buffer_;
  }
  uint32_t timestamp() const { return timestamp_rtp_; }
  int64_t ntp_time_ms() const { return ntp_time_ms_; }
  int64_t timestamp_us() const { return timestamp_us_; }
  void set_timestamp_us(int64_t timestamp_us) { timestamp_us_ = timestamp_us; }
  VideoRotation rotation() const { return rotation_; }
  const std::optional<nbr::VideoColorSpace>& color_space() const {
    return color_space_;
  }
  // The shared attachments: the first (the native handle), the ordered
  // list (the metadata list) and the one after it (the analysis result).
  const std::shared_ptr<void>& attachment() const { return attachment_; }
  const std::vector<std::shared_ptr<void>>& attachment_list() const {
    return attachment_list_;
  }
  const std::shared_ptr<void>& list_attachment() const {
    return list_attachment_;
  }
  int32_t extra_value() const { return extra_value_; }

 private:
  VideoFrame() = default;

  uint16_t id_ = 0;
  rtc::scoped_refptr<VideoFrameBuffer> buffer_;
  uint32_t timestamp_rtp_ = 0;
  int64_t ntp_time_ms_ = 0;
  int64_t timestamp_us_ = 0;
  VideoRotation rotation_ = kVideoRotation_0;
  std::optional<nbr::VideoColorSpace> color_space_;
  std::shared_ptr<void> attachment_;
  std::vector<std::shared_ptr<void>> attachment_list_;
  std::shared_ptr<void> list_attachment_;
  int32_t extra_value_ = 0;
};

// NV12 (Y plane and interleaved UV) into I420 of another size, with a
// reusable scratch area. Not thread-safe: one scaler per thread.
class NV12Scaler {
 public:
  void NV12ToI420Scale(const uint8_t* src_y,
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
                       int dst_height);

 private:
  std::vector<uint8_t> scratch_;
};

// NV12 to NV12 at another size; `scratch` grows as needed.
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
               int dst_height);

// The temporary octets CropScaleNv12 needs for the two sizes:
// 2 x (ceil(src w / 2) x ceil(src h / 2) + ceil(dst w / 2) x ceil(dst h / 2)).
size_t CropScaleNv12TempSize(int src_width,
                             int src_height,
                             int dst_width,
                             int dst_height);

// NV12 to NV12 at another size in caller memory of CropScaleNv12TempSize
// octets: equal sizes copy both planes; otherwise the source UV plane is
// split into U and V in `temp`, the three planes are scaled with the box
// filter and the scaled U and V are interleaved into the destination.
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
                   int dst_height);

// NV12 to I420, scaling when the sizes differ; keeps its own temporary
// octets between calls (freed by a call of equal sizes). One per thread.
class Nv12I420ScaleHelper {
 public:
  void Scale(const uint8_t* src_y,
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
             int dst_height);
  size_t temp_size() const { return temp_.size(); }

 private:
  std::vector<uint8_t> temp_;
};

}  // namespace vexo

#endif  // MEDIA_ENGINE_VIDEO_VIDEO_FRAME_BUFFER_H_
