#include "media_engine/video/video_adapter.h"

#include <algorithm>
#include <cstdlib>

#include "base/rtc/pc_log.h"

namespace vexo {

namespace video_adapter_impl {

constexpr int64_t kNanosPerSecond = 1000000000;

struct Fraction {
  int numerator;
  int denominator;
};

// The next scale of the sequence 3/4, 1/2, 3/8, 1/4, 3/16, 1/8, ...
Fraction NextScale(Fraction f) {
  if (f.numerator % 3 != 0 || f.denominator % 2 != 0)
    return {f.numerator * 3, f.denominator * 4};
  return {f.numerator / 3, f.denominator / 2};
}

Fraction FindScale(int input_pixels, int target_pixels, int max_pixels) {
  if (input_pixels <= target_pixels)
    return {1, 1};
  Fraction best = {1, 1};
  int64_t best_distance =
      input_pixels <= max_pixels
          ? std::abs(static_cast<int64_t>(input_pixels) - target_pixels)
          : 2147483647;
  Fraction current = {1, 1};
  while (true) {
    current = NextScale(current);
    const int64_t output_pixels =
        static_cast<int64_t>(input_pixels) * current.numerator *
        current.numerator /
        (static_cast<int64_t>(current.denominator) * current.denominator);
    const int64_t distance =
        std::abs(static_cast<int64_t>(target_pixels) - output_pixels);
    if (output_pixels <= max_pixels && distance < best_distance) {
      best = current;
      best_distance = distance;
    }
    // Past 1/2^20 every size is 0 pixels; stop there for a target below 1.
    if (output_pixels <= target_pixels || current.denominator > (1 << 20))
      break;
  }
  return best;
}

int AlignUp(int value, int step, int limit) {
  const int up = (value + step - 1) / step * step;
  if (up > limit)
    return limit / step * step;
  return up;
}

}  // namespace video_adapter_impl

VideoAdapter::VideoAdapter(int alignment) : alignment_(alignment) {}
VideoAdapter::~VideoAdapter() = default;

bool VideoAdapter::KeepFrameForRate(int64_t in_timestamp_ns, int max_fps) {
  rtc::CritScope cs(&lock_);
  if (max_fps > video_adapter_impl::kNanosPerSecond)
    return true;
  const int64_t interval = video_adapter_impl::kNanosPerSecond / max_fps;
  if (next_frame_time_ns_ &&
      std::llabs(*next_frame_time_ns_ - in_timestamp_ns) < 2 * interval) {
    if (*next_frame_time_ns_ > in_timestamp_ns) {
      ++frames_dropped_by_rate_;
      return false;
    }
    *next_frame_time_ns_ += interval;
    return true;
  }
  next_frame_time_ns_ = in_timestamp_ns + interval / 2;
  return true;
}

bool VideoAdapter::AdaptFrame(int in_width,
                              int in_height,
                              int64_t in_timestamp_ns,
                              int* cropped_width,
                              int* cropped_height,
                              int* out_width,
                              int* out_height) {
  namespace impl = video_adapter_impl;
  rtc::CritScope cs(&lock_);
  ++frames_in_;
  int max_pixels = requested_max_pixels_;
  const bool landscape = in_width > in_height;
  const auto& aspect = landscape ? landscape_aspect_ : portrait_aspect_;
  const auto& orientation_max =
      landscape ? landscape_max_pixels_ : portrait_max_pixels_;
  if (orientation_max)
    max_pixels = std::min(*orientation_max, max_pixels);
  const int target_pixels = std::min(requested_target_pixels_, max_pixels);

  bool keep = max_pixels > 0;
  if (keep) {
    int fps = requested_max_fps_;
    if (max_fps_ && *max_fps_ < fps)
      fps = *max_fps_;
    keep = fps > 0 && KeepFrameForRate(in_timestamp_ns, fps);
  }
  if (!keep) {
    if ((frames_in_ - frames_out_) % 90 == 0) {
      PC_LOG("video_adapter", LS_INFO)
          << "VAdapt Drop Frame: scaled " << frames_scaled_ << " / out "
          << frames_out_ << " / in " << frames_in_
          << " Changes: " << size_changes_ << " Input: " << in_width << "x"
          << in_height << " timestamp: " << in_timestamp_ns
          << " Output fps: " << requested_max_fps_ << "/"
          << max_fps_.value_or(-1);
    }
    return false;
  }

  if (aspect && aspect->first > 0 && aspect->second > 0) {
    const float ratio =
        static_cast<float>(aspect->first) / static_cast<float>(aspect->second);
    *cropped_width = std::min(
        in_width,
        static_cast<int>(static_cast<double>(in_height * ratio) + 0.01));
    *cropped_height = std::min(
        in_height,
        static_cast<int>(static_cast<double>(in_width / ratio) + 0.01));
  } else {
    *cropped_width = in_width;
    *cropped_height = in_height;
  }

  const impl::Fraction scale = impl::FindScale(
      static_cast<int>(static_cast<int64_t>(*cropped_width) * *cropped_height),
      target_pixels, max_pixels);
  const int step = alignment_ * scale.denominator;
  *cropped_width = impl::AlignUp(*cropped_width, step, in_width);
  *cropped_height = impl::AlignUp(*cropped_height, step, in_height);
  *out_width = scale.numerator * (*cropped_width / scale.denominator);
  *out_height = scale.numerator * (*cropped_height / scale.denominator);

  ++frames_out_;
  if (scale.numerator != scale.denominator)
    ++frames_scaled_;
  if (previous_width_ &&
      (previous_width_ != *out_width || previous_height_ != *out_height)) {
    ++size_changes_;
    PC_LOG("video_adapter", LS_INFO)
        << "Frame size changed: scaled " << frames_scaled_ << " / out "
        << frames_out_ << " / in " << frames_in_
        << " Changes: " << size_changes_ << " Input: " << in_width << "x"
        << in_height << " Scale: " << scale.numerator << "/"
        << scale.denominator << " Output: " << *out_width << "x" << *out_height
        << " fps: " << requested_max_fps_ << "/" << max_fps_.value_or(-1);
  }
  previous_width_ = *out_width;
  previous_height_ = *out_height;
  return true;
}

int VideoAdapter::TakeRateDropCount() {
  rtc::CritScope cs(&lock_);
  const int count = frames_dropped_by_rate_;
  frames_dropped_by_rate_ = 0;
  return count;
}

void VideoAdapter::SetOutputFormat(
    const std::optional<VideoOutputFormat>& format) {
  rtc::CritScope cs(&lock_);
  next_frame_time_ns_.reset();
  if (!format) {
    landscape_aspect_.reset();
    portrait_aspect_.reset();
    landscape_max_pixels_.reset();
    portrait_max_pixels_.reset();
    max_fps_.reset();
    return;
  }
  const int pixels = format->width * format->height;
  landscape_max_pixels_ = pixels;
  portrait_max_pixels_ = pixels;
  if (format->width > 0 && format->height > 0) {
    const int large = std::max(format->width, format->height);
    const int small = std::min(format->width, format->height);
    landscape_aspect_ = std::make_pair(large, small);
    portrait_aspect_ = std::make_pair(small, large);
  } else {
    landscape_aspect_.reset();
    portrait_aspect_.reset();
  }
  if (format->interval_ns > 0)
    max_fps_ = static_cast<int>(video_adapter_impl::kNanosPerSecond /
                                format->interval_ns);
  else
    max_fps_.reset();
}

void VideoAdapter::SetResolutionRequest(std::optional<int> target_pixel_count,
                                        int max_pixel_count,
                                        int max_framerate_fps) {
  rtc::CritScope cs(&lock_);
  requested_max_pixels_ = max_pixel_count;
  requested_target_pixels_ = target_pixel_count.value_or(max_pixel_count);
  requested_max_fps_ = max_framerate_fps;
}

}  // namespace vexo
