// Decides per captured frame whether it is delivered and at which cropped
// and output size, so that frames leaving a source respect the consumers'
// pixel budget, frame-rate cap, aspect per orientation and alignment. Works
// on sizes and timestamps only. Called from the capture thread and from the
// threads that change wishes and formats: every operation holds the
// adapter's recursive lock.
#ifndef MEDIA_ENGINE_VIDEO_VIDEO_ADAPTER_H_
#define MEDIA_ENGINE_VIDEO_VIDEO_ADAPTER_H_

#include <cstdint>
#include <optional>
#include <utility>

#include "base/rtc/critical_section.h"

namespace vexo {

// An output format: size and frame interval.
struct VideoOutputFormat {
  int width = 0;
  int height = 0;
  int64_t interval_ns = 0;
};

class VideoAdapter {
 public:
  explicit VideoAdapter(int alignment = 1);
  virtual ~VideoAdapter();

  // True when the frame is to be delivered, with the four sizes filled.
  bool AdaptFrame(int in_width,
                  int in_height,
                  int64_t in_timestamp_ns,
                  int* cropped_width,
                  int* cropped_height,
                  int* out_width,
                  int* out_height);
  int TakeRateDropCount();
  void SetOutputFormat(const std::optional<VideoOutputFormat>& format);
  void SetResolutionRequest(std::optional<int> target_pixel_count,
                            int max_pixel_count,
                            int max_framerate_fps);

 private:
  // Under the lock: false when the frame comes too early for the cap.
  bool KeepFrameForRate(int64_t in_timestamp_ns, int max_fps);

  rtc::CriticalSection lock_;
  int frames_in_ = 0;
  int frames_out_ = 0;
  int frames_scaled_ = 0;
  int size_changes_ = 0;
  int previous_width_ = 0;
  int previous_height_ = 0;
  const int alignment_;
  std::optional<int64_t> next_frame_time_ns_;
  std::optional<std::pair<int, int>> landscape_aspect_;
  std::optional<int> landscape_max_pixels_;
  std::optional<std::pair<int, int>> portrait_aspect_;
  std::optional<int> portrait_max_pixels_;
  std::optional<int> max_fps_;
  int requested_target_pixels_ = 2147483647;
  int requested_max_pixels_ = 2147483647;
  int requested_max_fps_ = 2147483647;
  int frames_dropped_by_rate_ = 0;
};

}  // namespace vexo

#endif  // MEDIA_ENGINE_VIDEO_VIDEO_ADAPTER_H_
