#include "video/capture/desktop/mouse_cursor_monitor.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <utility>

#include <libyuv/scale_argb.h>

#include "video/capture/desktop/window_list_utils.h"

namespace vexo {

namespace mouse_cursor_monitor_internal {

int32_t ToInt32(double value) {
  if (!(value >= static_cast<double>(INT32_MIN) &&
        value <= static_cast<double>(INT32_MAX))) {
    return INT32_MIN;
  }
  return static_cast<int32_t>(value);
}

}  // namespace mouse_cursor_monitor_internal

std::unique_ptr<MouseCursorMonitor> MouseCursorMonitor::CreateForScreen(
    const DesktopCaptureOptions& options) {
  return std::make_unique<MouseCursorMonitor>(options.configuration_monitor, 0,
                                              -1);
}

MouseCursorMonitor::MouseCursorMonitor(const ConfigurationMonitorRef& monitor,
                                       uint32_t window_id,
                                       int64_t screen_id)
    : monitor_(monitor), window_id_(window_id), screen_id_(screen_id) {}

MouseCursorMonitor::~MouseCursorMonitor() = default;

void MouseCursorMonitor::SetSourcesForTesting(
    std::function<std::optional<PlatformCursor>()> cursor,
    std::function<DesktopVector()> pointer) {
  cursor_source_ = std::move(cursor);
  pointer_source_ = std::move(pointer);
}

void MouseCursorMonitor::Init(Callback* callback, Mode mode) {
  callback_ = callback;
  mode_ = mode;
}

void MouseCursorMonitor::Capture() {
  if (!connection_ && (!cursor_source_ || !pointer_source_))
    connection_ = std::make_unique<CursorConnection>();
  const DesktopVector position =
      pointer_source_ ? pointer_source_() : connection_->PointerPosition();
  DesktopConfiguration config;
  if (monitor_)
    config = monitor_->desktop_configuration();
  const float scale = GetScaleFactorAtPosition(config, position);
  CaptureImage(scale);
  if (mode_ == SHAPE_AND_POSITION && callback_)
    callback_->OnMouseCursorPosition(
        position.subtract(config.bounds.top_left()));
}

void MouseCursorMonitor::CaptureImage(float scale) {
  std::optional<PlatformCursor> cursor =
      cursor_source_ ? cursor_source_() : connection_->CurrentCursor();
  if (!cursor || cursor->width <= 0 || cursor->height <= 0)
    return;
  if (last_cursor_ && *last_cursor_ == *cursor)
    return;
  last_cursor_ = cursor;
  using mouse_cursor_monitor_internal::ToInt32;
  const int32_t width = static_cast<int32_t>(
      std::lround(cursor->width * static_cast<double>(scale)));
  const int32_t height = static_cast<int32_t>(
      std::lround(cursor->height * static_cast<double>(scale)));
  if (width <= 0 || height <= 0 ||
      cursor->bgra.size() <
          static_cast<size_t>(cursor->width) * cursor->height * 4) {
    return;
  }
  const int32_t hx = ToInt32(cursor->hot_x * scale);
  const int32_t hy = ToInt32(cursor->hot_y * scale);
  const DesktopVector hotspot(std::max(0, std::min(hx, width)),
                              std::max(0, std::min(hy, height)));
  auto image = std::make_unique<HeapDesktopFrame>(DesktopSize(width, height));
  if (width == cursor->width && height == cursor->height) {
    image->CopyPixelsFrom(cursor->bgra.data(), cursor->width * 4,
                          DesktopRect::MakeWH(width, height));
  } else {
    libyuv::ARGBScale(cursor->bgra.data(), cursor->width * 4, cursor->width,
                      cursor->height, image->data(), image->stride(), width,
                      height, libyuv::kFilterBox);
  }
  auto result = std::make_unique<MouseCursor>();
  result->image = std::move(image);
  result->hotspot = hotspot;
  if (callback_)
    callback_->OnMouseCursor(std::move(result));
}

}  // namespace vexo
