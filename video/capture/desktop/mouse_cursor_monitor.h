// The mouse cursor's shape and position for the cursor composer: a new
// shape is reported only when the picture changed, scaled to the density of
// the display under the pointer.
#ifndef VIDEO_CAPTURE_DESKTOP_MOUSE_CURSOR_MONITOR_H_
#define VIDEO_CAPTURE_DESKTOP_MOUSE_CURSOR_MONITOR_H_

#include <stdint.h>

#include <functional>
#include <memory>
#include <optional>

#include "video/capture/desktop/app_kit_cursor.h"
#include "video/capture/desktop/desktop_capture_options.h"
#include "video/capture/desktop/desktop_frame.h"

namespace vexo {

struct MouseCursor {
  std::unique_ptr<DesktopFrame> image;
  DesktopVector hotspot;
};

class MouseCursorMonitor {
 public:
  enum Mode { SHAPE_ONLY = 0, SHAPE_AND_POSITION = 1 };

  class Callback {
   public:
    virtual void OnMouseCursor(std::unique_ptr<MouseCursor> cursor) = 0;
    // Never sent by this monitor.
    virtual void OnMouseCursorState(int32_t /*state*/) {}
    virtual void OnMouseCursorPosition(const DesktopVector& position) = 0;
    virtual ~Callback() = default;
  };

  // The monitor of the full desktop for the cursor composer.
  static std::unique_ptr<MouseCursorMonitor> CreateForScreen(
      const DesktopCaptureOptions& options);
  MouseCursorMonitor(const ConfigurationMonitorRef& monitor,
                     uint32_t window_id,
                     int64_t screen_id);
  virtual ~MouseCursorMonitor();

  virtual void Init(Callback* callback, Mode mode);
  // Reports the shape (when changed) and, in shape-and-position mode, the
  // position, before returning.
  virtual void Capture();

  // Seams: the cursor picture and pointer position instead of the display's.
  void SetSourcesForTesting(
      std::function<std::optional<PlatformCursor>()> cursor,
      std::function<DesktopVector()> pointer);

 private:
  void CaptureImage(float scale);

  ConfigurationMonitorRef monitor_;
  uint32_t window_id_;
  int64_t screen_id_;
  Callback* callback_ = nullptr;
  Mode mode_ = SHAPE_AND_POSITION;
  std::optional<PlatformCursor> last_cursor_;
  std::function<std::optional<PlatformCursor>()> cursor_source_;
  std::function<DesktopVector()> pointer_source_;
  std::unique_ptr<CursorConnection> connection_;
};

}  // namespace vexo

#endif  // VIDEO_CAPTURE_DESKTOP_MOUSE_CURSOR_MONITOR_H_
