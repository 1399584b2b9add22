#include "video/capture/desktop/screen_capturer_mac_av.h"

#include <string.h>

#include <algorithm>
#include <utility>

#include "base/engine/engine_log.h"
#include "video/capture/desktop/av_capture_screen_input.h"
#include "video/capture/desktop/window_list_utils.h"

namespace vexo {

namespace screen_capturer_mac_av_internal {
constexpr char kTag[] = "ScreenCapture";
}  // namespace screen_capturer_mac_av_internal

ScreenCapturerMacAV::ScreenCapturerMacAV(const ConfigurationMonitorRef& monitor,
                                         const CaptureParams& params)
    : params_(params), selected_display_(CGMainDisplayID()), monitor_(monitor) {
  if (monitor_)
    desktop_config_ = monitor_->desktop_configuration();
}

ScreenCapturerMacAV::~ScreenCapturerMacAV() {
  if (helper_) {
    helper_->StopCapture();
    helper_->Dealloc();
  }
  frames_[0].reset();
  frames_[1].reset();
  ReleaseSample();
  helper_.reset();
}

void ScreenCapturerMacAV::ReleaseSample() {
  std::lock_guard<std::mutex> lock(sample_mutex_);
  if (sample_) {
    nbr::CVPixelBufferRelease(sample_);
    sample_ = nullptr;
  }
}

bool ScreenCapturerMacAV::TransformConfig(const CaptureParams& params,
                                          InputConfig* config) {
  using screen_capturer_mac_av_internal::kTag;
  config->capture_cursor = params.capture_cursor;
  config->fps = params.fps;
  // A rate of 0 would make the minimum frame duration 1/0 s: it is refused
  // like a negative one.
  if (params.fps <= 0) {
    EngineLogMessage(kEngineLogError, VEXO_FROM_HERE, "TransformConfig", kTag)
        << "TransformConfig fail because fps is below zero, fps: "
        << params.fps;
    return false;
  }
  config->display_id = selected_display_;
  if (!desktop_config_.FindDisplayConfigurationById(selected_display_)) {
    EngineLogMessage(kEngineLogError, VEXO_FROM_HERE, "TransformConfig", kTag)
        << "TransformConfig fail because can't get display config";
    return false;
  }
  if (params.max_width < 0 || params.max_height < 0) {
    EngineLogMessage(kEngineLogError, VEXO_FROM_HERE, "TransformConfig", kTag)
        << "TransformConfig fail because max size is invalid, width:"
        << params.max_width << ", height:" << params.max_height;
    return false;
  }
  const CGRect bounds = CGDisplayBounds(selected_display_);
  const uint32_t pixel_width =
      static_cast<uint32_t>(bounds.width * points_to_pixels_);
  const uint32_t pixel_height =
      static_cast<uint32_t>(bounds.height * points_to_pixels_);
  double factor = 1.0;
  if (static_cast<int32_t>(static_cast<uint32_t>(params.max_width) *
                           static_cast<uint32_t>(params.max_height)) != 0 &&
      pixel_width != 0 && pixel_height != 0) {
    factor = static_cast<double>(params.max_width) / pixel_width;
    if (static_cast<int64_t>(params.max_height) * pixel_width !=
        static_cast<int64_t>(params.max_width) * pixel_height) {
      factor = std::min(factor,
                        static_cast<double>(params.max_height) / pixel_height);
    }
  }
  factor = std::min(factor, 1.0);
  config->scale_factor = factor;
  scale_factor_ = static_cast<float>(factor);
  return true;
}

void ScreenCapturerMacAV::Start(Callback* callback) {
  callback_ = callback;
  InputConfig config;
  if (!TransformConfig(params_, &config)) {
    EngineLogMessage(kEngineLogError, VEXO_FROM_HERE, "Start",
                     screen_capturer_mac_av_internal::kTag)
        << "TransformConfig fail.";
    if (callback_)
      callback_->OnCaptureResult(Result::kErrorPermanent, 14, nullptr);
    return;
  }
  if (helper_) {
    helper_->StopCapture();
    helper_->Dealloc();
  }
  helper_ = ScreenCapturerAVHelpr::initWithCallback(
      [this](const CMSampleBuffer* sample) {
        nbr::CVPixelBufferRef image = CMSampleBufferGetImageBuffer(sample);
        std::lock_guard<std::mutex> lock(sample_mutex_);
        if (sample_)
          nbr::CVPixelBufferRelease(sample_);
        sample_ = image ? nbr::CVPixelBufferRetain(image) : nullptr;
      },
      [this](int code, const std::string& description) {
        OnRuntimeError(code, description);
      },
      &config);
  if (helper_)
    helper_->StartCapture();
}

void ScreenCapturerMacAV::OnRuntimeError(int code,
                                         const std::string& description) {
  EngineLogMessage(kEngineLogError, VEXO_FROM_HERE, "onRuntimeErrorCallbaclk",
                   screen_capturer_mac_av_internal::kTag)
      << "av capture runtime error, code " << code << ", desc: " << description;
  if (callback_)
    callback_->OnCaptureResult(Result::kErrorPermanent, 15, nullptr);
}

void ScreenCapturerMacAV::SetExcludedWindows(
    const std::vector<int64_t>& /*windows*/) {}

void ScreenCapturerMacAV::UpdateCapturConfig(const CaptureParams& params) {
  InputConfig config;
  if (!TransformConfig(params, &config)) {
    EngineLogMessage(kEngineLogError, VEXO_FROM_HERE, "UpdateCapturConfig",
                     screen_capturer_mac_av_internal::kTag)
        << "TransformConfig fail when UpdateCapturConfig.";
    return;
  }
  params_ = params;
  if (helper_)
    helper_->UpdateConfig(config);
}

bool ScreenCapturerMacAV::GetSourceList(SourceList* sources) {
  if (!sources)
    return false;
  return GetScreenSourceList(sources);
}

bool ScreenCapturerMacAV::SelectSource(int64_t id) {
  if (id < 0 || id > UINT32_MAX)
    return false;
  const DisplayConfiguration* display =
      desktop_config_.FindDisplayConfigurationById(static_cast<uint32_t>(id));
  if (!display)
    return false;
  selected_display_ = static_cast<uint32_t>(id);
  points_to_pixels_ = display->dip_to_pixel_scale;
  frames_[0].reset();
  frames_[1].reset();
  current_frame_ = 0;
  return true;
}

void ScreenCapturerMacAV::CaptureFrame() {
  if (monitor_) {
    const DesktopConfiguration current = monitor_->desktop_configuration();
    if (!current.Equals(desktop_config_)) {
      desktop_config_ = current;
      if (selected_display_ == 0) {
        points_to_pixels_ = desktop_config_.dip_to_pixel_scale;
      } else if (const DisplayConfiguration* display =
                     desktop_config_.FindDisplayConfigurationById(
                         selected_display_)) {
        points_to_pixels_ = display->dip_to_pixel_scale;
      } else {
        points_to_pixels_ = 1.0f;
      }
      frames_[0].reset();
      frames_[1].reset();
      current_frame_ = 0;
      UpdateCapturConfig(params_);
    }
  }
  if (!desktop_config_.FindDisplayConfigurationById(selected_display_)) {
    EngineLogMessage(kEngineLogError, VEXO_FROM_HERE, "CaptureFrame",
                     screen_capturer_mac_av_internal::kTag)
        << "selected screen cannot be found for capturing.";
    if (callback_)
      callback_->OnCaptureResult(Result::kErrorPermanent, 1, nullptr);
    return;
  }
  current_frame_ = (current_frame_ + 1) % 2;

  std::unique_ptr<SharedDesktopFrame> result;
  {
    std::lock_guard<std::mutex> lock(sample_mutex_);
    if (!sample_)
      return;
    if (nbr::CVPixelBufferLockBaseAddress(sample_, 0) !=
        nbr::kCVReturnSuccess) {
      EngineLogMessage(kEngineLogError, VEXO_FROM_HERE, "CaptureFrame",
                       screen_capturer_mac_av_internal::kTag)
          << "CVPixelBufferLockBaseAddress fail";
      return;
    }
    const uint8_t* base =
        static_cast<const uint8_t*>(nbr::CVPixelBufferGetBaseAddress(sample_));
    const size_t row_bytes = nbr::CVPixelBufferGetBytesPerRow(sample_);
    const int32_t width =
        static_cast<int32_t>(nbr::CVPixelBufferGetWidth(sample_));
    const int32_t height =
        static_cast<int32_t>(nbr::CVPixelBufferGetHeight(sample_));
    std::unique_ptr<SharedDesktopFrame>& slot = frames_[current_frame_];
    if (!slot || slot->size() != DesktopSize(width, height)) {
      auto frame =
          std::make_unique<HeapDesktopFrame>(DesktopSize(width, height));
      const int32_t dpi =
          static_cast<int32_t>(scale_factor_ * 96.0f * points_to_pixels_);
      frame->set_dpi(DesktopVector(dpi, dpi));
      slot = SharedDesktopFrame::Wrap(std::move(frame));
    }
    // Each row copies the picture's width only, within both strides.
    const size_t copy = std::min(static_cast<size_t>(width) * 4, row_bytes);
    for (int32_t y = 0; base && y < height; ++y) {
      memcpy(slot->data() + static_cast<size_t>(y) * slot->stride(),
             base + static_cast<size_t>(y) * row_bytes, copy);
    }
    nbr::CVPixelBufferUnlockBaseAddress(sample_, 0);
    nbr::CVPixelBufferRelease(sample_);
    sample_ = nullptr;
    result = slot->Share();
  }
  if (callback_)
    callback_->OnCaptureResult(Result::kSuccess, 0, std::move(result));
}

}  // namespace vexo
