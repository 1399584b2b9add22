#include "modules/rtc_media/video_processing/ns_view.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <utility>

namespace vexo {
namespace {

// The views alive in the process, so that a handle from an application can
// be checked before it is used as a view.
std::mutex& LiveViewsMutex() {
  static std::mutex* const mutex = new std::mutex();
  return *mutex;
}

std::set<const void*>& LiveViews() {
  static std::set<const void*>* const views = new std::set<const void*>();
  return *views;
}

NSRect ClampedRect(NSRect rect) {
  rect.size.width = std::max(0.0, rect.size.width);
  rect.size.height = std::max(0.0, rect.size.height);
  return rect;
}

}  // namespace

std::shared_ptr<NSView> NSView::initWithFrame(NSRect frame) {
  return std::shared_ptr<NSView>(new NSView(frame));
}

NSView::NSView(NSRect frame) : frame_(ClampedRect(frame)) {
  std::lock_guard<std::mutex> lock(LiveViewsMutex());
  LiveViews().insert(this);
}

NSView::~NSView() {
  std::lock_guard<std::mutex> lock(LiveViewsMutex());
  LiveViews().erase(this);
}

std::shared_ptr<NSView> NSView::FromHandle(void* handle) {
  if (!handle)
    return nullptr;
  std::lock_guard<std::mutex> lock(LiveViewsMutex());
  if (LiveViews().count(handle) == 0)
    return nullptr;
  // A view being destroyed is still listed but has no owner any more.
  return static_cast<NSView*>(handle)->weak_from_this().lock();
}

NSRect NSView::frame() const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return frame_;
}

void NSView::setFrame(NSRect frame) {
  frame = ClampedRect(frame);
  double width_delta = 0;
  double height_delta = 0;
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    width_delta = frame.size.width - frame_.size.width;
    height_delta = frame.size.height - frame_.size.height;
    frame_ = frame;
  }
  if (width_delta != 0 || height_delta != 0)
    ResizeSubviews(width_delta, height_delta);
}

void NSView::setFrameSize(NSSize size) {
  NSRect rect = frame();
  rect.size = size;
  setFrame(rect);
}

NSRect NSView::bounds() const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return NSRect{NSPoint{0, 0}, frame_.size};
}

NSSize NSView::backingSize() const {
  const NSRect rect = bounds();
  return NSSize{std::floor(rect.size.width * backingScaleFactor()),
                std::floor(rect.size.height * backingScaleFactor())};
}

NSAutoresizingMaskOptions NSView::autoresizingMask() const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return mask_;
}

void NSView::setAutoresizingMask(NSAutoresizingMaskOptions mask) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  mask_ = mask;
}

void NSView::ResizeSubviews(double width_delta, double height_delta) {
  for (const std::shared_ptr<NSView>& child : subviews()) {
    const NSAutoresizingMaskOptions mask = child->autoresizingMask();
    NSRect rect = child->frame();
    if (mask & NSViewWidthSizable)
      rect.size.width += width_delta;
    if (mask & NSViewHeightSizable)
      rect.size.height += height_delta;
    if (mask & (NSViewWidthSizable | NSViewHeightSizable))
      child->setFrame(rect);
  }
}

void NSView::addSubview(const std::shared_ptr<NSView>& view) {
  if (!view || view.get() == this)
    return;
  for (std::shared_ptr<NSView> parent = superview(); parent;
       parent = parent->superview()) {
    if (parent == view)
      return;
  }
  view->removeFromSuperview();
  {
    std::lock_guard<std::recursive_mutex> lock(view->mutex_);
    view->superview_ = shared_from_this();
  }
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  subviews_.push_back(view);
}

void NSView::removeFromSuperview() {
  std::shared_ptr<NSView> parent;
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    parent = superview_.lock();
    superview_.reset();
  }
  if (!parent)
    return;
  std::lock_guard<std::recursive_mutex> lock(parent->mutex_);
  auto& children = parent->subviews_;
  children.erase(std::remove_if(children.begin(), children.end(),
                                [this](const std::shared_ptr<NSView>& child) {
                                  return child.get() == this;
                                }),
                 children.end());
}

std::shared_ptr<NSView> NSView::superview() const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return superview_.lock();
}

std::vector<std::shared_ptr<NSView>> NSView::subviews() const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return subviews_;
}

void NSView::addLayoutHook(std::function<void(NSView*)> hook) {
  if (!hook)
    return;
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  layout_hooks_.push_back(std::move(hook));
}

void NSView::layout() {
  std::vector<std::function<void(NSView*)>> hooks;
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    hooks = layout_hooks_;
  }
  // Outside the lock: a hook may change this view's frame or subviews.
  for (const auto& hook : hooks)
    hook(this);
  for (const std::shared_ptr<NSView>& child : subviews())
    child->layout();
}

std::vector<uint8_t> NSView::presentedImage() const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return presented_;
}

int32_t NSView::presentedWidth() const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return presented_width_;
}

int32_t NSView::presentedHeight() const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return presented_height_;
}

int64_t NSView::presentCount() const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return present_count_;
}

void NSView::Present(std::vector<uint8_t> rgba, int32_t width, int32_t height) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  presented_ = std::move(rgba);
  presented_width_ = width;
  presented_height_ = height;
  ++present_count_;
}

}  // namespace vexo
