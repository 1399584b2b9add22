// Draws the mouse cursor into the frames of a capturer that does not show
// it. The drawn frame saves the pixels under the cursor and puts them back
// when it goes, so the capturer may reuse its buffer.
#ifndef VIDEO_CAPTURE_DESKTOP_CURSOR_COMPOSING_CAPTURER_H_
#define VIDEO_CAPTURE_DESKTOP_CURSOR_COMPOSING_CAPTURER_H_

#include <memory>

#include "video/capture/desktop/desktop_capture_options.h"
#include "video/capture/desktop/desktop_capturer.h"
#include "video/capture/desktop/mouse_cursor_monitor.h"

namespace vexo {

class CursorOverlayFrame : public DesktopFrame {
 public:
  // `position` is the pointer in the frame's pixels.
  CursorOverlayFrame(std::unique_ptr<DesktopFrame> frame,
                     const MouseCursor& cursor,
                     const DesktopVector& position);
  ~CursorOverlayFrame() override;

  const DesktopRect& cursor_rect() const { return cursor_rect_; }

 private:
  std::unique_ptr<DesktopFrame> frame_;
  DesktopVector restore_position_;
  std::unique_ptr<HeapDesktopFrame> restore_frame_;
  DesktopRect cursor_rect_;
};

class CursorComposingCapturer : public DesktopCapturer,
                                public DesktopCapturer::Callback,
                                public MouseCursorMonitor::Callback {
 public:
  CursorComposingCapturer(std::unique_ptr<DesktopCapturer> capturer,
                          const DesktopCaptureOptions& options);
  // With a given cursor monitor (tests).
  CursorComposingCapturer(std::unique_ptr<DesktopCapturer> capturer,
                          std::unique_ptr<MouseCursorMonitor> monitor);
  ~CursorComposingCapturer() override;

  void Start(DesktopCapturer::Callback* callback) override;
  void SetSharedMemoryFactory(
      std::unique_ptr<SharedMemoryFactory> factory) override;
  void CaptureFrame() override;
  void SetExcludedWindows(const std::vector<int64_t>& windows) override;
  bool GetSourceList(SourceList* sources) override;
  bool SelectSource(int64_t id) override;
  bool FocusOnSelectedSource() override;
  bool IsOccluded(const DesktopVector& pos) override;

  void OnCaptureResult(Result result,
                       int32_t error_code,
                       std::unique_ptr<DesktopFrame> frame) override;
  void OnSourceIdChanged(int64_t source_id) override;
  void OnMouseCursor(std::unique_ptr<MouseCursor> cursor) override;
  void OnMouseCursorPosition(const DesktopVector& position) override;

 private:
  std::unique_ptr<DesktopCapturer> capturer_;
  std::unique_ptr<MouseCursorMonitor> monitor_;
  DesktopCapturer::Callback* callback_ = nullptr;
  std::unique_ptr<MouseCursor> cursor_;
  DesktopVector cursor_position_;
};

}  // namespace vexo

#endif  // VIDEO_CAPTURE_DESKTOP_CURSOR_COMPOSING_CAPTURER_H_
