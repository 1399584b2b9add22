// VideoWatermark: stamps a still picture (JPEG or PNG) onto local video
// frames. The picture is decoded once into B, G, R, A octets and laid out
// again whenever the frame size or rotation changes: cropped to the
// target's aspect ratio, scaled, turned against the frame's rotation and
// converted to I420 with an alpha plane; every frame then costs one alpha
// blend of the stamp's area (libyuv). Positions are fractions of the frame,
// one for landscape frames (rotation 0, 180) and one for portrait frames.
#ifndef MODULES_RTC_MEDIA_VIDEO_PROCESSING_VIDEO_WATERMARK_H_
#define MODULES_RTC_MEDIA_VIDEO_PROCESSING_VIDEO_WATERMARK_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "media_engine/video_frame/nbr_frame_pool.h"
#include "media_engine/video_frame/nbr_video_frame.h"

namespace vexo {

// A position as fractions of the frame: valid when x and y lie in [0, 1)
// and width and height in (0, 1).
struct VexoWatermark {
  float x = 0;
  float y = 0;
  float width = 0;
  float height = 0;
};

constexpr int32_t kWatermarkBadPosition = -1091;
constexpr int32_t kWatermarkBadPath = -1092;
constexpr int32_t kWatermarkBadExtension = -1093;
constexpr int32_t kWatermarkNoImage = -1094;

class VideoWatermark {
 public:
  // `on_error` receives every SetImage failure code (the engine records
  // it as telemetry); may be empty.
  explicit VideoWatermark(std::function<void(int32_t)> on_error = {});
  virtual ~VideoWatermark();
  VideoWatermark(const VideoWatermark&) = delete;
  VideoWatermark& operator=(const VideoWatermark&) = delete;

  // 0, or one of the codes above.
  virtual int32_t SetImage(const char* path,
                           const VexoWatermark& landscape,
                           const VexoWatermark& portrait);
  // The stamped frame (the caller keeps `frame`), or `frame` itself moved
  // out when nothing is stamped. With `copy` the stamp goes onto a private
  // copy; without it an I420 frame in memory is stamped in place.
  virtual std::unique_ptr<nbr::NBRVideoFrame> Apply(
      std::unique_ptr<nbr::NBRVideoFrame>& frame,
      bool copy);
  // Left, top, stamp width, stamp height; untouched without a stamp.
  virtual void GetPlacement(int32_t* left,
                            int32_t* top,
                            int32_t* width,
                            int32_t* height);

  static bool IsValid(const VexoWatermark& position);

 private:
  struct Stamp {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> alpha;
    std::vector<uint8_t> y;
    std::vector<uint8_t> u;
    std::vector<uint8_t> v;
  };
  struct RgbaImage {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> pixels;  // B, G, R, A
  };

  int32_t Fail(int32_t code);
  int32_t Layout(int32_t width, int32_t height, int32_t rotation);

  std::mutex mutex_;
  std::function<void(int32_t)> on_error_;
  int32_t left_ = 0;
  int32_t top_ = 0;
  int32_t blend_width_ = 0;
  int32_t blend_height_ = 0;
  int32_t frame_width_ = 0;
  int32_t frame_height_ = 0;
  int32_t canvas_width_ = 0;
  int32_t canvas_height_ = 0;
  int32_t frame_rotation_ = 0;
  bool landscape_ = true;
  std::unique_ptr<RgbaImage> image_;
  std::unique_ptr<Stamp> stamp_;
  bool active_ = false;
  VexoWatermark landscape_position_;
  VexoWatermark portrait_position_;
  std::unique_ptr<nbr::NBRFramePool> pool_;
  int32_t pool_width_ = 0;
  int32_t pool_height_ = 0;
};

// Makes the watermark of a capture stage; tests install their own.
class VideoWatermarkFactory {
 public:
  explicit VideoWatermarkFactory(std::function<void(int32_t)> on_error = {})
      : on_error_(std::move(on_error)) {}
  virtual ~VideoWatermarkFactory() = default;
  virtual std::unique_ptr<VideoWatermark> CreateWatermark() {
    return std::make_unique<VideoWatermark>(on_error_);
  }

 private:
  std::function<void(int32_t)> on_error_;
};

}  // namespace vexo

#endif  // MODULES_RTC_MEDIA_VIDEO_PROCESSING_VIDEO_WATERMARK_H_
