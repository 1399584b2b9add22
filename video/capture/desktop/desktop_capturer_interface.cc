#include "video/capture/desktop/desktop_capturer_interface.h"

#include <libyuv/scale_argb.h>

#include <cstdlib>
#include <utility>

#include "base/engine/engine_log.h"
#include "base/engine/not_available.h"
#include "video/capture/desktop/desktop_capture_options.h"
#include "video/capture/desktop/window_list_utils.h"

namespace vexo {

namespace desktop_capturer_interface_internal {

// Keeps the last result and frame of a capture.
class ThumbnailCallback : public DesktopCapturer::Callback {
 public:
  void OnCaptureResult(DesktopCapturer::Result result,
                       int32_t /*error_code*/,
                       std::unique_ptr<DesktopFrame> frame) override {
    result_ = result;
    if (frame)
      frame_ = std::move(frame);
  }
  void OnSourceIdChanged(int64_t /*source_id*/) override {}

  DesktopCapturer::Result result() const { return result_; }
  std::unique_ptr<DesktopFrame> TakeFrame() { return std::move(frame_); }

 private:
  DesktopCapturer::Result result_ = DesktopCapturer::Result::kErrorPermanent;
  std::unique_ptr<DesktopFrame> frame_;
};

void FreeThumbnail(vexortc::VideoFrameDescription* description) {
  if (description) {
    std::free(description->plane_data[0]);
    description->plane_data[0] = nullptr;
  }
}

std::unique_ptr<DesktopCapturer> DefaultScreenCapturer() {
  return DesktopCapturer::CreateScreenCapturer(
      DesktopCaptureOptions::CreateDefault());
}

std::unique_ptr<DesktopCapturer> DefaultWindowCapturer() {
  return DesktopCapturer::CreateWindowCapturer(
      DesktopCaptureOptions::CreateDefault());
}

vexortc::IVideoFrame* DefaultIcon(int64_t source_id,
                                  int32_t width,
                                  int32_t height) {
  return GetWindowIcon(static_cast<uint32_t>(source_id), width, height);
}

}  // namespace desktop_capturer_interface_internal

ScreenCaptureSourceList::ScreenCaptureSourceList(
    DesktopCapturer::SourceList screens,
    DesktopCapturer::SourceList windows)
    : screens_(std::move(screens)), windows_(std::move(windows)) {}

ScreenCaptureSourceList::~ScreenCaptureSourceList() = default;

int ScreenCaptureSourceList::getSourceCount() {
  return static_cast<int>(screens_.size() + windows_.size());
}

vexortc::ScreenCaptureSourceInfo ScreenCaptureSourceList::getSourceInfo(
    int index) {
  vexortc::ScreenCaptureSourceInfo info;
  if (index < 0 || index >= getSourceCount())
    return info;
  const size_t i = static_cast<size_t>(index);
  const DesktopCapturer::Source* source;
  if (i < screens_.size()) {
    source = &screens_[i];
    info.type = vexortc::kScreenCaptureSourceTypeScreen;
    info.primary_monitor = source->is_primary;
  } else {
    source = &windows_[i - screens_.size()];
    info.type = vexortc::kScreenCaptureSourceTypeWindow;
    info.application = source->application_name.c_str();
    info.pid = source->pid;
  }
  info.source_id = reinterpret_cast<void*>(static_cast<intptr_t>(source->id));
  info.source_name = source->title.c_str();
  info.region_rect.x = source->rect.left;
  info.region_rect.y = source->rect.top;
  info.region_rect.width = source->rect.width();
  info.region_rect.height = source->rect.height();
  return info;
}

void ScreenCaptureSourceList::release() {
  delete this;
}

DesktopSize FitThumbnailSize(int32_t width,
                             int32_t height,
                             int32_t max_width,
                             int32_t max_height) {
  if (width <= 0 || height <= 0 || max_width <= 0 || max_height <= 0)
    return DesktopSize(0, 0);
  const float aspect = static_cast<float>(width) / static_cast<float>(height);
  int32_t w;
  int32_t h;
  if (aspect > static_cast<float>(max_width) / static_cast<float>(max_height)) {
    w = max_width;
    h = static_cast<int32_t>(static_cast<float>(max_width) / aspect);
  } else {
    h = max_height;
    w = static_cast<int32_t>(aspect * static_cast<float>(max_height));
  }
  return DesktopSize(w & ~1, h & ~1);
}

DesktopCapturerInterface::DesktopCapturerInterface()
    : DesktopCapturerInterface(
          desktop_capturer_interface_internal::DefaultScreenCapturer,
          desktop_capturer_interface_internal::DefaultWindowCapturer,
          desktop_capturer_interface_internal::DefaultIcon) {}

DesktopCapturerInterface::DesktopCapturerInterface(
    CapturerFactory screen_factory,
    CapturerFactory window_factory,
    IconSource icon_source)
    : screen_factory_(std::move(screen_factory)),
      window_factory_(std::move(window_factory)),
      icon_source_(std::move(icon_source)) {}

vexortc::IScreenCaptureSourceList*
DesktopCapturerInterface::GetScreenCaptureSourceList() {
  std::unique_ptr<DesktopCapturer> screen = screen_factory_();
  std::unique_ptr<DesktopCapturer> window = window_factory_();
  DesktopCapturer::SourceList screens;
  DesktopCapturer::SourceList windows;
  if (screen)
    screen->GetSourceList(&screens);
  if (window)
    window->GetSourceList(&windows);
  window.reset();
  screen.reset();
  return new ScreenCaptureSourceList(std::move(screens), std::move(windows));
}

vexortc::IVideoFrame* DesktopCapturerInterface::GetThumbnail(
    int32_t source_type,
    int64_t source_id,
    int32_t max_width,
    int32_t max_height) {
  // Both maximums positive and the area checked in 64 bits, so neither two
  // negative maximums nor an overflowing pair get through.
  if (max_width <= 0 || max_height <= 0)
    return nullptr;
  const int64_t area = static_cast<int64_t>(max_width) * max_height;
  if (area < 1 || area > 3840 * 2160)
    return nullptr;
  std::unique_ptr<DesktopCapturer> capturer =
      source_type == vexortc::kScreenCaptureSourceTypeWindow
          ? window_factory_()
          : screen_factory_();
  if (!capturer)
    return nullptr;
  if (source_id != 0)
    capturer->SelectSource(source_id);
  desktop_capturer_interface_internal::ThumbnailCallback callback;
  capturer->Start(&callback);
  for (int attempt = 0; attempt < 3; ++attempt) {
    capturer->CaptureFrame();
    if (callback.result() == DesktopCapturer::Result::kSuccess)
      break;
  }
  std::unique_ptr<DesktopFrame> frame = callback.TakeFrame();
  capturer.reset();
  if (!frame)
    return nullptr;
  const DesktopSize size = FitThumbnailSize(
      frame->size().width, frame->size().height, max_width, max_height);
  if (size.width == 0 || size.height == 0)
    return nullptr;
  const int32_t stride = size.width * 4;
  uint8_t* pixels = static_cast<uint8_t*>(
      std::malloc(static_cast<size_t>(stride) * size.height));
  if (!pixels)
    return nullptr;
  libyuv::ARGBScale(frame->data(), frame->stride(), frame->size().width,
                    frame->size().height, pixels, stride, size.width,
                    size.height, libyuv::kFilterBox);
  vexortc::VideoFrameDescription description;
  description.frame_type = vexortc::kVideoFrameTypeRawMemory;
  description.pixel_format = vexortc::kVideoPixelFormatARGB;
  description.plane_data[0] = pixels;
  description.plane_stride[0] = stride;
  description.width = size.width;
  description.height = size.height;
  description.release_callback =
      desktop_capturer_interface_internal::FreeThumbnail;
  // The frame owns the buffer from here on and frees it through the
  // release routine.
  return buildVideoFrame(description);
}

vexortc::IVideoFrame* DesktopCapturerInterface::GetWindowAppIcon(
    int64_t source_id,
    int32_t width,
    int32_t height) {
  const int32_t small = width < height ? width : height;
  const int32_t large = width < height ? height : width;
  if (small >= 32 && large <= 256) {
    const int32_t side = small & ~1;
    return icon_source_(source_id, side, side);
  }
  EngineLogMessage(kEngineLogError, VEXO_FROM_HERE, "GetWindowAppIcon",
                   "ScreenCapture")
      << "size is not valid, width:" << width << "height:" << height;
  return nullptr;
}

void InstallDesktopCapturerInterface() {
  SetDesktopCaptureQueriesFactory(
      [] { return std::make_unique<DesktopCapturerInterface>(); });
}

namespace desktop_capturer_interface_internal {

// The video manager's queries reach this library once it is loaded.
const bool g_desktop_capturer_installed =
    (InstallDesktopCapturerInterface(), true);

}  // namespace desktop_capturer_interface_internal

}  // namespace vexo
