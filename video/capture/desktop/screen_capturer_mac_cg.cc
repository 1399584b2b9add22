#include "video/capture/desktop/screen_capturer_mac_cg.h"

#include <libyuv/scale_argb.h>
#include <string.h>

#include <algorithm>

#include "base/engine/engine_log.h"
#include "video/capture/desktop/window_list_utils.h"

namespace vexo {

void ScreenCapturerMacCG::PixelBuffer::Resize(int32_t w, int32_t h) {
  if (!empty() && width == w && height == h)
    return;
  width = w;
  height = h;
  row_bytes = w * 4;
  pixels.assign(static_cast<size_t>(row_bytes) * h, 0);
}

void ScreenCapturerMacCG::PixelBuffer::Free() {
  pixels.clear();
  pixels.shrink_to_fit();
  width = 0;
  height = 0;
  row_bytes = 0;
}

ScreenCapturerMacCG::ScreenCapturerMacCG(const ConfigurationMonitorRef& monitor,
                                         const CaptureParams& params)
    : params_(params), monitor_(monitor) {
  Init();
}

ScreenCapturerMacCG::~ScreenCapturerMacCG() {
  frames_[0].reset();
  frames_[1].reset();
  current_frame_ = 0;
}

void ScreenCapturerMacCG::Init() {
  if (monitor_)
    desktop_config_ = monitor_->desktop_configuration();
}

ScreenCapturerMacCG::CaptureRect ScreenCapturerMacCG::capture_rect() const {
  std::lock_guard<std::mutex> lock(rect_mutex_);
  return capture_rect_;
}

void ScreenCapturerMacCG::SetCaptureRect(const CaptureRect& rect) {
  std::lock_guard<std::mutex> lock(rect_mutex_);
  capture_rect_ = rect;
}

void ScreenCapturerMacCG::ResetDisplay() {
  if (selected_display_ != 0) {
    if (const DisplayConfiguration* display =
            desktop_config_.FindDisplayConfigurationById(selected_display_)) {
      CaptureRect rect;
      rect.x = display->bounds.left;
      rect.y = display->bounds.top;
      rect.width = display->bounds.width();
      rect.height = display->bounds.height();
      SetCaptureRect(rect);
    }
  }
  frames_[0].reset();
  frames_[1].reset();
  current_frame_ = 0;
  source_buffer_.Free();
  scaled_buffer_.Free();
  image_ = CGImage();
}

void ScreenCapturerMacCG::Start(Callback* callback) {
  callback_ = callback;
  ResetDisplay();
}

void ScreenCapturerMacCG::SetExcludedWindows(
    const std::vector<int64_t>& windows) {
  excluded_windows_.clear();
  for (int64_t window : windows)
    excluded_windows_.push_back(static_cast<uint32_t>(window));
}

void ScreenCapturerMacCG::UpdateCapturConfig(const CaptureParams& params) {
  params_ = params;
  ResetDisplay();
}

bool ScreenCapturerMacCG::GetSourceList(SourceList* sources) {
  if (!sources)
    return false;
  return GetScreenSourceList(sources);
}

bool ScreenCapturerMacCG::SelectSource(int64_t id) {
  if (id == -1) {
    selected_display_ = 0;
  } else {
    const uint32_t display = static_cast<uint32_t>(id);
    if (!desktop_config_.FindDisplayConfigurationById(display))
      return false;
    selected_display_ = display;
  }
  ResetDisplay();
  return true;
}

void ScreenCapturerMacCG::Report(Result result,
                                 int32_t code,
                                 std::unique_ptr<DesktopFrame> frame) {
  if (callback_)
    callback_->OnCaptureResult(result, code, std::move(frame));
}

void ScreenCapturerMacCG::CaptureFrame() {
  const CaptureRect rect = capture_rect();
  int32_t target_w = params_.max_width;
  int32_t target_h = params_.max_height;
  if (params_.max_width != 0 && params_.max_height != 0 && rect.height > 0) {
    const double aspect = rect.width / rect.height;
    if (static_cast<double>(params_.max_width) / params_.max_height >= aspect) {
      target_w = static_cast<int32_t>(aspect * params_.max_height) & ~1;
      target_h = params_.max_height & ~1;
    } else {
      target_w = params_.max_width & ~1;
      target_h = static_cast<int32_t>(params_.max_width / aspect) & ~1;
    }
  }

  std::optional<std::vector<uint32_t>> on_screen =
      windows_.OnScreenWindowNumbers();
  bool captured = false;
  if (on_screen) {
    std::vector<uint32_t> included;
    for (uint32_t window : *on_screen) {
      if (std::find(excluded_windows_.begin(), excluded_windows_.end(),
                    window) == excluded_windows_.end()) {
        included.push_back(window);
      }
    }
    // X11 has one pixel per point: both resolution options give the same
    // image. With nothing excluded the display is grabbed as it is.
    captured = windows_.CreateImageInto(
        DesktopRect::MakeXYWH(static_cast<int32_t>(rect.x),
                              static_cast<int32_t>(rect.y),
                              static_cast<int32_t>(rect.width),
                              static_cast<int32_t>(rect.height)),
        included, included.size() == on_screen->size(), &image_);
  }
  if (!captured) {
    Report(Result::kErrorPermanent, 1, nullptr);
    return;
  }
  if (image_.bits_per_pixel != 32) {
    Report(Result::kErrorPermanent, 1, nullptr);
    return;
  }
  if (image_.bytes_per_row == image_.width * 4) {
    // The image's rows are the source buffer's layout: trade the storage
    // instead of copying it. Both vectors keep their capacity, so frames of
    // one size allocate nothing.
    source_buffer_.width = image_.width;
    source_buffer_.height = image_.height;
    source_buffer_.row_bytes = image_.bytes_per_row;
    source_buffer_.pixels.swap(image_.data);
  } else {
    source_buffer_.Resize(image_.width, image_.height);
    for (int32_t y = 0; y < image_.height; ++y) {
      memcpy(source_buffer_.pixels.data() +
                 static_cast<size_t>(y) * source_buffer_.row_bytes,
             image_.data.data() + static_cast<size_t>(y) * image_.bytes_per_row,
             static_cast<size_t>(source_buffer_.row_bytes));
    }
  }
  current_frame_ = (current_frame_ + 1) % 2;

  if (monitor_) {
    const DesktopConfiguration current = monitor_->desktop_configuration();
    if (!current.Equals(desktop_config_)) {
      desktop_config_ = current;
      ResetDisplay();
    }
  }
  const DisplayConfiguration* display = nullptr;
  if (selected_display_ != 0) {
    display = desktop_config_.FindDisplayConfigurationById(selected_display_);
    if (!display) {
      EngineLogMessage(kEngineLogError, VEXO_FROM_HERE, "CaptureFrame",
                       "ScreenCapture")
          << "selected screen cannot be found for capturing.";
      Report(Result::kErrorPermanent, 1, nullptr);
      return;
    }
  }
  if (source_buffer_.empty())
    return;

  DesktopSize frame_size(source_buffer_.width, source_buffer_.height);
  const PixelBuffer* pixels = &source_buffer_;
  if (target_w > 0 && target_h > 0 &&
      (target_w < source_buffer_.width || target_h < source_buffer_.height)) {
    scaled_buffer_.Resize(target_w, target_h);
    libyuv::ARGBScale(source_buffer_.pixels.data(), source_buffer_.row_bytes,
                      source_buffer_.width, source_buffer_.height,
                      scaled_buffer_.pixels.data(), scaled_buffer_.row_bytes,
                      target_w, target_h, libyuv::kFilterBox);
    frame_size = DesktopSize(target_w, target_h);
    pixels = &scaled_buffer_;
  }

  std::unique_ptr<SharedDesktopFrame>& slot = frames_[current_frame_];
  // A queued frame of another size is replaced, so the copy below never runs
  // past either buffer.
  if (slot && slot->size() != frame_size)
    slot.reset();
  if (!slot) {
    auto frame = std::make_unique<HeapDesktopFrame>(frame_size);
    const int32_t dpi = static_cast<int32_t>(
        static_cast<double>(frame_size.width) / rect.width * 96.0);
    frame->set_dpi(DesktopVector(dpi, dpi));
    slot = SharedDesktopFrame::Wrap(std::move(frame));
  }
  for (int32_t y = 0; y < frame_size.height; ++y) {
    memcpy(slot->data() + static_cast<size_t>(y) * slot->stride(),
           pixels->pixels.data() + static_cast<size_t>(y) * pixels->row_bytes,
           static_cast<size_t>(frame_size.width) * 4);
  }
  std::unique_ptr<SharedDesktopFrame> result = slot->Share();
  if (display) {
    result->set_top_left(
        DesktopVector(display->bounds.left - desktop_config_.bounds.left,
                      display->bounds.top - desktop_config_.bounds.top));
  }
  Report(Result::kSuccess, 0, std::move(result));
}

}  // namespace vexo
