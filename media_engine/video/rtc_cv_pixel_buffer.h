// RTCCVPixelBuffer: the platform frame buffer backed by a pixel buffer
// (media_engine/video_frame/cv_pixel_buffer.h). Besides the buffer, which it
// retains, it carries an adapted output size and a crop rectangle, so a
// capturer or the frame adaptation can ask for a smaller or cropped frame
// without touching pixels; pixels are cropped and scaled only when another
// pixel buffer (cropAndScaleTo) or I420 (toI420) is asked for. Formats: '420f',
// '420v' (bi-planar 4:2:0), 'BGRA' and 32 (32-bit ARGB).
#ifndef MEDIA_ENGINE_VIDEO_RTC_CV_PIXEL_BUFFER_H_
#define MEDIA_ENGINE_VIDEO_RTC_CV_PIXEL_BUFFER_H_

#include <cstdint>
#include <memory>
#include <set>

#include "media_engine/video/platform_frame_objects.h"
#include "media_engine/video_frame/cv_pixel_buffer.h"

namespace vexo {

class RTCCVPixelBuffer : public DAREvuroFrameBuffer {
 public:
  static const std::set<nbr::OSType>& supportedPixelFormats();

  // The whole buffer at its own size; null for a null buffer.
  static std::shared_ptr<RTCCVPixelBuffer> initWithPixelBuffer(
      nbr::CVPixelBufferRef pixel_buffer);
  // Crop x and y are rounded down to even; null for a null buffer.
  static std::shared_ptr<RTCCVPixelBuffer> initWithPixelBuffer(
      nbr::CVPixelBufferRef pixel_buffer,
      int adapted_width,
      int adapted_height,
      int crop_width,
      int crop_height,
      int crop_x,
      int crop_y);
  ~RTCCVPixelBuffer() override;
  RTCCVPixelBuffer(const RTCCVPixelBuffer&) = delete;
  RTCCVPixelBuffer& operator=(const RTCCVPixelBuffer&) = delete;

  // Not retained for the caller.
  nbr::CVPixelBufferRef pixelBuffer() const { return pixel_buffer_; }
  // The adapted size: the size of the I420 result.
  int width() const override { return width_; }
  int height() const override { return height_; }
  int cropX() const { return crop_x_; }
  int cropY() const { return crop_y_; }
  int cropWidth() const { return crop_width_; }
  int cropHeight() const { return crop_height_; }

  bool requiresCropping() const;
  bool requiresScalingToWidth(int width, int height) const;
  // The temporary octets cropAndScaleTo needs for a bi-planar buffer; 0 for
  // the other formats.
  int bufferSizeForCroppingAndScalingToWidth(int width, int height) const;
  // Crops and scales into `output` (a buffer of the same format family);
  // `temp` holds bufferSizeForCroppingAndScalingToWidth octets for a
  // bi-planar buffer. YES in every case; a failed lock is logged.
  bool cropAndScaleTo(nbr::CVPixelBufferRef output, uint8_t* temp) const;
  // An RTCMutableI420Buffer of the adapted size with the cropped and scaled
  // picture. A format it cannot convert gives the buffer cleared (Y 0, U
  // and V 128) and an error line.
  std::shared_ptr<RTCI420Buffer> toI420() override;

 private:
  RTCCVPixelBuffer(nbr::CVPixelBufferRef pixel_buffer,
                   int adapted_width,
                   int adapted_height,
                   int crop_width,
                   int crop_height,
                   int crop_x,
                   int crop_y);
  void cropAndScaleNV12To(nbr::CVPixelBufferRef output, uint8_t* temp) const;
  void cropAndScaleARGBTo(nbr::CVPixelBufferRef output) const;

  nbr::CVPixelBufferRef pixel_buffer_;
  int width_;
  int height_;
  int buffer_width_;
  int buffer_height_;
  int crop_width_;
  int crop_height_;
  int crop_x_;
  int crop_y_;
};

}  // namespace vexo

#endif  // MEDIA_ENGINE_VIDEO_RTC_CV_PIXEL_BUFFER_H_
