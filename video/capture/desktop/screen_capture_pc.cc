#include "video/capture/desktop/screen_capture_pc.h"

#include <libyuv/convert.h>

#include <utility>

#include "base/engine/engine_log.h"
#include "base/engine/source_location.h"
#include "base/engine/vexo_basic_task_queue.h"
#include "base/engine/vexo_basic_timer.h"
#include "media_engine/video_frame/nbr_video_frame.h"
#include "video/capture/desktop/desktop_capture_options.h"
#include "video/capture/desktop/highlight_border.h"

namespace vexo {

namespace screen_capture_pc_internal {

std::unique_ptr<DesktopCapturer> DefaultCapturer(
    bool is_window,
    const DesktopCaptureOptions& options) {
  return is_window ? DesktopCapturer::CreateWindowCapturer(options)
                   : DesktopCapturer::CreateScreenCapturer(options);
}

}  // namespace screen_capture_pc_internal

ScreenCapturePc::ScreenCapturePc(const vexortc::ScreenCaptureSourceInfo& source,
                                 const ScreenCaptureParams& params)
    : is_window_(source.type != vexortc::kScreenCaptureSourceTypeScreen),
      width_(params.width),
      height_(params.height),
      fps_(params.fps),
      capture_cursor_(params.capture_cursor),
      excluded_windows_(params.excluded_windows),
      highlight_(params.highlight),
      region_(params.region_rect),
      screen_capturer_kind_(params.screen_capturer_kind),
      window_id_(reinterpret_cast<uint64_t>(source.source_id)),
      display_id_(
          static_cast<uint32_t>(reinterpret_cast<uint64_t>(source.source_id))),
      capturer_factory_(screen_capture_pc_internal::DefaultCapturer) {
  worker_queue_ = std::make_shared<TaskQueue>(-1, "pc_screen_worker_thread");
  worker_queue_->Start();
  timer_ = std::make_unique<RepeatingTimer>();
  timer_->SetTaskQueue(worker_queue_);
}

ScreenCapturePc::~ScreenCapturePc() {
  stop();
  timer_->Stop();
  worker_queue_->Quit();
  worker_queue_->Stop(false);
  timer_.reset();
  worker_queue_.reset();
  border_.reset();
  capturer_.reset();
}

void ScreenCapturePc::CloseBorder() {
  if (!border_)
    return;
  border_->Close();
  border_.reset();
}

void ScreenCapturePc::SetCapturerFactoryForTesting(CapturerFactory factory) {
  std::lock_guard<std::recursive_mutex> lock(lock_);
  capturer_factory_ = std::move(factory);
}

bool ScreenCapturePc::capturing() {
  std::lock_guard<std::recursive_mutex> lock(lock_);
  return capturer_ != nullptr;
}

int ScreenCapturePc::register_source_callback(
    NBRVideoSourceCallback* callback) {
  std::lock_guard<std::recursive_mutex> lock(lock_);
  sink_ = callback;
  return 0;
}

int ScreenCapturePc::deregister_source_callback(
    NBRVideoSourceCallback* callback) {
  std::lock_guard<std::recursive_mutex> lock(lock_);
  if (sink_ == callback)
    sink_ = nullptr;
  EngineLogMessage(kEngineLogInfo, VEXO_FROM_HERE, "deregister_source_callback",
                   "ScreenCapture")
      << "screen capture stoped.";
  return 0;
}

int ScreenCapturePc::init(void* /*context*/) {
  return 0;
}

int ScreenCapturePc::set_event_observer(
    NBRVideoCaptureEventObserver* observer) {
  std::lock_guard<std::recursive_mutex> lock(lock_);
  observer_ = observer;
  return 0;
}

int ScreenCapturePc::start(const NBRVideoCaptureCapability* /*capability*/) {
  std::lock_guard<std::recursive_mutex> lock(lock_);
  if (capturer_ || fps_ <= 0 || width_ < 0 || height_ < 0)
    return -1;
  frame_interval_ms_ = 1000 / fps_;
  return StartCapture();
}

int ScreenCapturePc::StartCapture() {
  DesktopCaptureOptions options = DesktopCaptureOptions::CreateDefault();
  options.max_width = width_;
  options.max_height = height_;
  options.frame_rate = fps_;
  options.capture_cursor = capture_cursor_;
  options.use_display_image_capturer = screen_capturer_kind_ == 0;
  std::unique_ptr<DesktopCapturer> capturer =
      capturer_factory_(is_window_, options);
  if (!capturer)
    return -1;
  const int64_t id =
      is_window_ ? static_cast<int64_t>(window_id_)
                 : static_cast<int64_t>(static_cast<int32_t>(display_id_));
  if (!capturer->SelectSource(id)) {
    if (!observer_)
      return -1;
    observer_->on_capture_error(
        kVideoCaptureErrorDeviceGone, 0,
        is_window_ ? "window destroyed." : "display removed.");
    EngineLogMessage log(kEngineLogWarning, VEXO_FROM_HERE, "startCapture",
                         "ScreenCapture");
    if (is_window_) {
      log << "fail to SelectSource, window maybe destroyed, id is "
          << window_id_;
    } else {
      log << "fail to SelectSource, display maybe removed, and id is "
          << display_id_;
    }
    return -1;
  }
  if (!capturer->FocusOnSelectedSource()) {
    EngineLogMessage(kEngineLogInfo, VEXO_FROM_HERE, "startCapture",
                     "ScreenCapture")
        << "fail to bring selected source to the front.";
  }
  if (observer_)
    observer_->on_capture_started();
  excluded_list_dirty_ = true;
  capturer_ = std::move(capturer);
  DesktopCapturer* raw = capturer_.get();
  worker_queue_->PostTaskAndWait(VEXO_FROM_HERE,
                                 [raw, this] { raw->Start(this); });
  if (timer_enabled_)
    timer_->Start([this] { CaptureTick(); }, 1000 / fps_, false);
  return 0;
}

int ScreenCapturePc::stop() {
  timer_->Stop();
  std::lock_guard<std::recursive_mutex> lock(lock_);
  CloseBorder();
  capturer_.reset();
  return 0;
}

void ScreenCapturePc::CaptureTick() {
  std::lock_guard<std::recursive_mutex> lock(lock_);
  if (!border_ && highlight_.enable_highlight) {
    border_ = is_window_
                  ? std::make_unique<HighlightBorder>(
                        HighlightBorder::kKindWindow, window_id_, region_)
                  : std::make_unique<HighlightBorder>(
                        HighlightBorder::kKindScreen, display_id_, region_);
    border_->SetStyle(highlight_);
    excluded_list_dirty_ = true;
  } else if (border_ && !highlight_.enable_highlight) {
    CloseBorder();
  }
  if (!capturer_)
    return;
  if (!is_window_ && excluded_list_dirty_ &&
      (!excluded_windows_.empty() || border_)) {
    excluded_list_dirty_ = false;
    std::vector<int64_t> windows;
    // The border never appears in the display it frames.
    if (border_ && border_->window_number() != 0)
      windows.push_back(border_->window_number());
    for (uint64_t window : excluded_windows_)
      windows.push_back(static_cast<int64_t>(window));
    capturer_->SetExcludedWindows(windows);
  }
  if (params_dirty_) {
    params_dirty_ = false;
    CaptureParams params;
    params.fps = fps_;
    params.max_width = width_;
    params.max_height = height_;
    params.capture_cursor = capture_cursor_;
    capturer_->UpdateCapturConfig(params);
  }
  capturer_->CaptureFrame();
}

int32_t ScreenCapturePc::PauseReasonOf(int32_t code) {
  switch (code) {
    case 5:
      return 2;
    case 6:
      return 0;
    case 7:
      return 1;
    case 8:
      return 4;
    case 9:
    case 10:
    case 11:
    case 12:
      return 5;
    default:
      return 3;
  }
}

void ScreenCapturePc::OnCaptureResult(DesktopCapturer::Result result,
                                      int32_t error_code,
                                      std::unique_ptr<DesktopFrame> frame) {
  std::lock_guard<std::recursive_mutex> lock(lock_);
  if (!sink_)
    return;
  switch (result) {
    case DesktopCapturer::Result::kErrorPermanent: {
      CloseBorder();
      if (!observer_)
        return;
      observer_->on_capture_error(
          kVideoCaptureErrorDeviceGone, 0,
          is_window_ ? "window destroyed." : "display removed.");
      EngineLogMessage log(kEngineLogWarning, VEXO_FROM_HERE, "OnCaptureResult",
                           "ScreenCapture");
      if (is_window_) {
        log << "eport error state, fail to CaptureFrame, window maybe "
               "destroyed, id is "
            << window_id_;
      } else {
        log << "report error state, fail to CaptureFrame, display maybe "
               "removed, and id is "
            << display_id_;
      }
      return;
    }
    case DesktopCapturer::Result::kErrorTemporary:
      if (border_)
        border_->Hide();
      if (!paused_.exchange(true) && observer_)
        observer_->on_capture_paused(PauseReasonOf(error_code));
      return;
    case DesktopCapturer::Result::kSuccess:
      if (paused_.exchange(false) && observer_) {
        observer_->on_capture_resumed();
        EngineLogMessage(kEngineLogWarning, VEXO_FROM_HERE, "OnCaptureResult",
                         "ScreenCapture")
            << "report resumed state";
      }
      if (border_)
        border_->Show();
      if (frame)
        DeliverFrame(*frame);
      return;
  }
}

ScreenCrop ScreenCapturePc::ComputeCrop(bool is_window,
                                        const ScreenCaptureRegion& region,
                                        DesktopSize size,
                                        float scale) {
  ScreenCrop crop;
  const int32_t even_w = size.width & ~1;
  const int32_t even_h = size.height & ~1;
  if (is_window || (region.x == 0 && region.y == 0 && region.width == 0 &&
                    region.height == 0)) {
    crop.width = even_w;
    crop.height = even_h;
  } else {
    const int32_t cw = std::min(
        region.width,
        static_cast<int32_t>(static_cast<float>(even_w) / scale) - region.x);
    const int32_t ch = std::min(
        region.height,
        static_cast<int32_t>(static_cast<float>(even_h) / scale) - region.y);
    crop.x0 = static_cast<int32_t>(static_cast<float>(region.x) * scale);
    crop.y0 = static_cast<int32_t>(static_cast<float>(region.y) * scale);
    const int32_t cw_px =
        static_cast<int32_t>(static_cast<float>(cw) * scale) & ~1;
    const int32_t ch_px =
        static_cast<int32_t>(static_cast<float>(ch) * scale) & ~1;
    crop.width = crop.x0 + cw_px > size.width ? size.width - crop.x0 : cw_px;
    crop.height = crop.y0 + ch_px > size.height ? size.height - crop.y0 : ch_px;
  }
  crop.dropped = region.x < 0 || region.y < 0 || region.width < 0 ||
                 region.height < 0 || crop.x0 < 0 || crop.y0 < 0 ||
                 crop.width <= 0 || crop.height <= 0;
  return crop;
}

void ScreenCapturePc::DeliverFrame(const DesktopFrame& frame) {
  const ScreenCrop crop =
      ComputeCrop(is_window_, region_, frame.size(), frame.scale_factor());
  if (crop.dropped)
    return;
  // I420 needs even sides; a crop reaching an odd frame edge loses its last
  // column or row.
  const int32_t width = crop.width & ~1;
  const int32_t height = crop.height & ~1;
  if (width <= 0 || height <= 0)
    return;
  std::unique_ptr<nbr::NBRVideoFrame> out =
      nbr::NBRVideoFrame::CreateI420(width, height);
  if (!out)
    return;
  libyuv::ARGBToI420(frame.GetFrameDataAtPos(DesktopVector(crop.x0, crop.y0)),
                     frame.stride(), out->plane_data(0), out->stride(0),
                     out->plane_data(1), out->stride(1), out->plane_data(2),
                     out->stride(2), width, height);
  out->set_rotation(0);
  out->set_timestamp_us(timestamp_ms_ * 1000);
  timestamp_ms_ += frame_interval_ms_;
  sink_->on_frame(&out);
}

void ScreenCapturePc::OnSourceIdChanged(int64_t source_id) {
  if (is_window_)
    window_id_ = static_cast<uint64_t>(source_id);
  else
    display_id_ = static_cast<uint32_t>(source_id);
  if (border_)
    border_->SetSourceId(static_cast<uint64_t>(source_id));
}

int ScreenCapturePc::UpdateRegion(const ScreenCaptureRegion& region) {
  std::lock_guard<std::recursive_mutex> lock(lock_);
  if (region.x < 0 || region.y < 0 || region.width < 0 || region.height < 0)
    return -1;
  region_ = region;
  if (border_)
    border_->SetRegion(region);
  return 0;
}

int ScreenCapturePc::UpdateHighlightConfig(
    const vexortc::HighlightConfig& config) {
  std::lock_guard<std::recursive_mutex> lock(lock_);
  highlight_ = config;
  if (border_)
    border_->SetStyle(config);
  return 0;
}

int ScreenCapturePc::UpdateMouseCursor(int state) {
  std::unique_lock<std::recursive_mutex> lock(lock_);
  const bool want = state == 0;
  if (want == capture_cursor_)
    return 0;
  capture_cursor_ = want;
  if (capturer_ && capturer_->IncludesCursor()) {
    params_dirty_ = true;
    return 0;
  }
  lock.unlock();
  stop();
  start(nullptr);
  return 0;
}

int ScreenCapturePc::UpdateExcludedWindows(
    const std::vector<uint64_t>& windows) {
  std::lock_guard<std::recursive_mutex> lock(lock_);
  excluded_windows_ = windows;
  excluded_list_dirty_ = true;
  return 0;
}

int ScreenCapturePc::SetFrameRate(int fps) {
  std::lock_guard<std::recursive_mutex> lock(lock_);
  if (fps == fps_)
    return 0;
  if (fps <= 0)
    return -1;
  fps_ = fps;
  frame_interval_ms_ = 1000 / fps;
  timer_->SetInterval(frame_interval_ms_);
  params_dirty_ = true;
  return 0;
}

int ScreenCapturePc::updateCaptureResolution(int width, int height) {
  if (width < 0 || height < 0) {
    EngineLogMessage(kEngineLogWarning, VEXO_FROM_HERE,
                     "updateCaptureResolution", "ScreenCapture")
        << "fail to updateCaptureResolution because of invalid params, "
           "width: "
        << width << ", height: " << height;
    return -1;
  }
  std::lock_guard<std::recursive_mutex> lock(lock_);
  if (width != width_ || height != height_) {
    width_ = width;
    height_ = height;
    params_dirty_ = true;
  }
  return 0;
}

}  // namespace vexo
