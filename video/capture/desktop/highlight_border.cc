#include "video/capture/desktop/highlight_border.h"

#include <utility>

#include "base/engine/vexo_basic_task_queue.h"
#include "video/capture/camera/av_foundation.h"
#include "video/capture/desktop/app_kit_window.h"
#include "video/capture/desktop/core_graphics_windows.h"
#include "video/capture/desktop/desktop_configuration.h"
#include "video/capture/desktop/window_list_utils.h"

namespace vexo {

namespace highlight_border {

bool RegionOutside(const ScreenCaptureRegion& region, DesktopSize source) {
  return region.x < 0 || region.y < 0 || region.width < 0 ||
         region.height < 0 || region.x > source.width ||
         region.y > source.height;
}

}  // namespace highlight_border

HighlightBorder::HighlightBorder(int32_t kind,
                                 uint64_t source_id,
                                 const ScreenCaptureRegion& region)
    : kind_(kind), source_id_(source_id), region_(region) {
  if (kind_ == kKindWindow) {
    // Bring the shared window's application forward.
    CGWindowConnection windows;
    windows.ActivateWindow(static_cast<uint32_t>(source_id_));
  }
  OnMain(
      [this] {
        window_ = MacWindow::Create();
        if (!window_)
          return;
        Show();
        window_number_ = window_->window_number();
        vexortc::HighlightConfig style;
        style.enable_highlight = true;
        style.border_color = kDefaultColor;
        style.border_width = kDefaultWidth;
        SetStyle(style);
        SetRegion(region_);
      },
      true);
}

HighlightBorder::~HighlightBorder() {
  // The last reference goes on the main queue, after the tasks queued
  // before, so the window is only ever touched there. The border waits for
  // it: the main queue outlives every capturer, and a window still closing
  // there when the application exits races with the display library's own
  // teardown.
  if (window_) {
    std::shared_ptr<MacWindow> window = std::move(window_);
    OnMain([window]() mutable { window.reset(); }, true);
  }
}

void HighlightBorder::OnMain(std::function<void()> task, bool wait) {
  std::shared_ptr<TaskQueue> main = MainOperationQueue();
  if (main->IsCurrent())
    task();
  else if (wait)
    main->PostTaskAndWait(VEXO_FROM_HERE, std::move(task));
  else
    main->PostTask(VEXO_FROM_HERE, std::move(task));
}

DesktopRect CocoaFrameOfDisplay(uint32_t display_id) {
  const DesktopConfiguration config =
      DesktopConfiguration::GetCurrent(DesktopConfiguration::TopLeftOrigin);
  const DisplayConfiguration* display =
      config.FindDisplayConfigurationById(display_id);
  return display ? display->bounds : DesktopRect();
}

DesktopRect CocoaFrameOfWindow(uint64_t window_id) {
  return window_id != 0 ? GetWindowBounds(static_cast<uint32_t>(window_id))
                        : DesktopRect();
}

DesktopRect HighlightBorder::SourceFrame(int32_t kind, uint64_t source_id) {
  if (kind == kKindScreen)
    return CocoaFrameOfDisplay(static_cast<uint32_t>(source_id));
  if (kind == kKindWindow)
    return CocoaFrameOfWindow(source_id);
  return DesktopRect();
}

DesktopRect HighlightBorder::RegionRectOf(const ScreenCaptureRegion& region,
                                          DesktopSize source) {
  if (highlight_border::RegionOutside(region, source))
    return DesktopRect();
  const DesktopRect frame = DesktopRect::MakeSize(source);
  DesktopRect r =
      DesktopRect::MakeXYWH(region.x, region.y, region.width, region.height);
  if (region.x == 0 && region.y == 0 && region.width == 0 &&
      region.height == 0) {
    r = frame;
  }
  DesktopRect clipped = r;
  clipped.IntersectWith(frame);
  // Only a real overlap counts; anything else frames the whole source.
  return clipped.is_empty() ? frame : clipped;
}

DesktopRect HighlightBorder::RegionRect() const {
  const DesktopRect frame = SourceFrame(kind_, source_id_);
  return RegionRectOf(region_, DesktopSize(frame.width(), frame.height()));
}

int32_t HighlightBorder::BarWidthOf(int32_t border_width) {
  if (border_width >= 1 && border_width <= 50)
    return border_width;
  return border_width == 0 ? kDefaultWidth : 0;
}

void HighlightBorder::Show() {
  const DesktopRect frame = SourceFrame(kind_, source_id_);
  if (highlight_border::RegionOutside(
          region_, DesktopSize(frame.width(), frame.height()))) {
    return;
  }
  std::weak_ptr<MacWindow> weak = window_;
  const int32_t kind = kind_;
  const uint64_t source_id = source_id_;
  const ScreenCaptureRegion region = region_;
  OnMain(
      [weak, kind, source_id, region] {
        std::shared_ptr<MacWindow> window = weak.lock();
        if (!window)
          return;
        const DesktopRect current = SourceFrame(kind, source_id);
        if (kind == kKindScreen) {
          window->SetFrame(current);
          window->OrderFront();
        } else if (kind == kKindWindow &&
                   IsWindowOnScreen(static_cast<uint32_t>(source_id))) {
          window->SetFrame(current);
          window->OrderAbove(static_cast<int64_t>(source_id));
          window->SetWindowRegionRect(RegionRectOf(
              region, DesktopSize(current.width(), current.height())));
        }
      },
      false);
}

void HighlightBorder::SetStyle(const vexortc::HighlightConfig& config) {
  const int32_t width = BarWidthOf(config.border_width);
  std::weak_ptr<MacWindow> weak = window_;
  const int32_t kind = kind_;
  const uint64_t source_id = source_id_;
  const uint32_t color = config.border_color;
  OnMain(
      [weak, kind, source_id, color, width] {
        std::shared_ptr<MacWindow> window = weak.lock();
        if (!window)
          return;
        if (kind == kKindScreen) {
          // Every space, transient, full-screen auxiliary; over everything.
          window->SetCollectionBehavior(0x109);
          window->SetLevel(CGShieldingWindowLevel());
        } else if (kind == kKindWindow) {
          window->SetCollectionBehavior(0x112);
          CGWindowConnection windows;
          std::optional<CGWindowRecord> record =
              windows.DescribeWindow(static_cast<uint32_t>(source_id));
          window->SetLevel(record ? record->layer : 0);
        } else {
          window->SetLevel(0);
        }
        window->SetWindowBorderColor(color, width);
      },
      true);
}

void HighlightBorder::SetRegion(const ScreenCaptureRegion& region) {
  region_ = kind_ == kKindWindow ? ScreenCaptureRegion() : region;
  const DesktopRect rect = RegionRect();
  std::weak_ptr<MacWindow> weak = window_;
  OnMain(
      [weak, rect] {
        if (std::shared_ptr<MacWindow> window = weak.lock())
          window->SetWindowRegionRect(rect);
      },
      true);
}

void HighlightBorder::Hide() {
  std::weak_ptr<MacWindow> weak = window_;
  OnMain(
      [weak] {
        if (std::shared_ptr<MacWindow> window = weak.lock())
          window->OrderOut();
      },
      false);
}

void HighlightBorder::Close() {
  std::weak_ptr<MacWindow> weak = window_;
  OnMain(
      [weak] {
        if (std::shared_ptr<MacWindow> window = weak.lock())
          window->Close();
      },
      true);
}

}  // namespace vexo
