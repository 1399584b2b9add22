// A headless view layer in the shape of AppKit's NSView, for the renderers
// that draw into an application view. A view has a frame (in its parent's
// coordinates), bounds (origin 0, the frame's size), a backing size (the
// bounds in pixels; the scale is 1), sub- and superviews and an
// autoresizing mask: a subview with NSViewWidthSizable or
// NSViewHeightSizable (together 18) grows and shrinks with its parent.
// `layout` runs the view's layout hooks and then its subviews' layout.
//
// An OpenGL context attached to the view (NSOpenGLContext::setView) draws
// into a frame buffer of the backing size; its flushBuffer copies the
// picture into the view's presented RGBA image, top row first, which
// tests and screenshots read.
//
// All members may be called from any thread; each view guards its state.
#ifndef MODULES_RTC_MEDIA_VIDEO_PROCESSING_NS_VIEW_H_
#define MODULES_RTC_MEDIA_VIDEO_PROCESSING_NS_VIEW_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace vexo {

struct NSPoint {
  double x = 0;
  double y = 0;
};

struct NSSize {
  double width = 0;
  double height = 0;
};

struct NSRect {
  NSPoint origin;
  NSSize size;
};

inline NSRect NSMakeRect(double x, double y, double width, double height) {
  return NSRect{NSPoint{x, y}, NSSize{width, height}};
}

using NSAutoresizingMaskOptions = uint32_t;
constexpr NSAutoresizingMaskOptions NSViewNotSizable = 0;
constexpr NSAutoresizingMaskOptions NSViewMinXMargin = 1;
constexpr NSAutoresizingMaskOptions NSViewWidthSizable = 2;
constexpr NSAutoresizingMaskOptions NSViewMaxXMargin = 4;
constexpr NSAutoresizingMaskOptions NSViewMinYMargin = 8;
constexpr NSAutoresizingMaskOptions NSViewHeightSizable = 16;
constexpr NSAutoresizingMaskOptions NSViewMaxYMargin = 32;

class NSView : public std::enable_shared_from_this<NSView> {
 public:
  // Negative sizes count as 0.
  static std::shared_ptr<NSView> initWithFrame(NSRect frame);
  virtual ~NSView();
  // The view an application's handle names, or null when the handle is not
  // a live view of this layer.
  static std::shared_ptr<NSView> FromHandle(void* handle);

  NSView(const NSView&) = delete;
  NSView& operator=(const NSView&) = delete;

  NSRect frame() const;
  // Sizable subviews follow a change of size by the same amount.
  void setFrame(NSRect frame);
  void setFrameSize(NSSize size);
  NSRect bounds() const;
  // The bounds in pixels (scale 1), rounded down to whole pixels.
  NSSize backingSize() const;
  double backingScaleFactor() const { return 1.0; }

  NSAutoresizingMaskOptions autoresizingMask() const;
  void setAutoresizingMask(NSAutoresizingMaskOptions mask);

  // Adds `view` on top, taking it from a previous parent; a null view, the
  // view itself or one of its parents is refused.
  void addSubview(const std::shared_ptr<NSView>& view);
  void removeFromSuperview();
  std::shared_ptr<NSView> superview() const;
  std::vector<std::shared_ptr<NSView>> subviews() const;

  // A layout pass: the hooks of this view in the order added, then the
  // subviews' passes.
  void addLayoutHook(std::function<void(NSView*)> hook);
  void layout();

  // The last picture presented by an attached context: RGBA octets, top
  // row first, of presentedWidth x presentedHeight; empty before any.
  std::vector<uint8_t> presentedImage() const;
  int32_t presentedWidth() const;
  int32_t presentedHeight() const;
  int64_t presentCount() const;
  // Called by the attached context's flushBuffer.
  void Present(std::vector<uint8_t> rgba, int32_t width, int32_t height);

 protected:
  explicit NSView(NSRect frame);

 private:
  void ResizeSubviews(double width_delta, double height_delta);

  mutable std::recursive_mutex mutex_;
  NSRect frame_;
  NSAutoresizingMaskOptions mask_ = NSViewNotSizable;
  std::weak_ptr<NSView> superview_;
  std::vector<std::shared_ptr<NSView>> subviews_;
  std::vector<std::function<void(NSView*)>> layout_hooks_;
  std::vector<uint8_t> presented_;
  int32_t presented_width_ = 0;
  int32_t presented_height_ = 0;
  int64_t present_count_ = 0;
};

}  // namespace vexo

#endif  // MODULES_RTC_MEDIA_VIDEO_PROCESSING_NS_VIEW_H_
