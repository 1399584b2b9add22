#include "video/capture/desktop/cursor_composing_capturer.h"

#include <utility>

namespace vexo {

CursorOverlayFrame::CursorOverlayFrame(std::unique_ptr<DesktopFrame> frame,
                                       const MouseCursor& cursor,
                                       const DesktopVector& position)
    : DesktopFrame(frame->size(), frame->stride(), frame->data()),
      frame_(std::move(frame)) {
  MoveFrameInfoFrom(frame_.get());
  const DesktopFrame& image = *cursor.image;
  const DesktopVector origin = position.subtract(cursor.hotspot);
  cursor_rect_ = DesktopRect::MakeSize(image.size());
  cursor_rect_.Translate(origin);
  cursor_rect_.IntersectWith(DesktopRect::MakeSize(size()));
  if (cursor_rect_.is_empty())
    return;
  restore_position_ = cursor_rect_.top_left();
  restore_frame_ = std::make_unique<HeapDesktopFrame>(cursor_rect_.size());
  restore_frame_->CopyPixelsFrom(*this, restore_position_,
                                 DesktopRect::MakeSize(cursor_rect_.size()));
  for (int32_t y = 0; y < cursor_rect_.height(); ++y) {
    uint8_t* dst = GetFrameDataAtPos(
        DesktopVector(cursor_rect_.left, cursor_rect_.top + y));
    const uint8_t* src = image.GetFrameDataAtPos(DesktopVector(
        cursor_rect_.left - origin.x, cursor_rect_.top - origin.y + y));
    for (int32_t x = 0; x < cursor_rect_.width(); ++x) {
      const uint8_t* c = src + x * 4;
      uint8_t* d = dst + x * 4;
      const int a = c[3];
      if (a == 0)
        continue;
      if (a == 255) {
        d[0] = c[0];
        d[1] = c[1];
        d[2] = c[2];
        d[3] = c[3];
        continue;
      }
      for (int i = 0; i < 3; ++i)
        d[i] = static_cast<uint8_t>((d[i] * (255 - a)) / 255 + c[i]);
    }
  }
}

CursorOverlayFrame::~CursorOverlayFrame() {
  if (restore_frame_) {
    CopyPixelsFrom(
        restore_frame_->data(), restore_frame_->stride(),
        DesktopRect::MakeXYWH(restore_position_.x, restore_position_.y,
                              restore_frame_->size().width,
                              restore_frame_->size().height));
  }
  restore_frame_.reset();
  frame_.reset();
}

CursorComposingCapturer::CursorComposingCapturer(
    std::unique_ptr<DesktopCapturer> capturer,
    const DesktopCaptureOptions& options)
    : CursorComposingCapturer(std::move(capturer),
                              MouseCursorMonitor::CreateForScreen(options)) {}

CursorComposingCapturer::CursorComposingCapturer(
    std::unique_ptr<DesktopCapturer> capturer,
    std::unique_ptr<MouseCursorMonitor> monitor)
    : capturer_(std::move(capturer)), monitor_(std::move(monitor)) {}

CursorComposingCapturer::~CursorComposingCapturer() = default;

void CursorComposingCapturer::Start(DesktopCapturer::Callback* callback) {
  callback_ = callback;
  if (monitor_)
    monitor_->Init(this, MouseCursorMonitor::SHAPE_AND_POSITION);
  capturer_->Start(this);
}

void CursorComposingCapturer::SetSharedMemoryFactory(
    std::unique_ptr<SharedMemoryFactory> factory) {
  capturer_->SetSharedMemoryFactory(std::move(factory));
}

void CursorComposingCapturer::CaptureFrame() {
  if (monitor_)
    monitor_->Capture();
  capturer_->CaptureFrame();
}

void CursorComposingCapturer::SetExcludedWindows(
    const std::vector<int64_t>& windows) {
  capturer_->SetExcludedWindows(windows);
}

bool CursorComposingCapturer::GetSourceList(SourceList* sources) {
  return capturer_->GetSourceList(sources);
}

bool CursorComposingCapturer::SelectSource(int64_t id) {
  return capturer_->SelectSource(id);
}

bool CursorComposingCapturer::FocusOnSelectedSource() {
  return capturer_->FocusOnSelectedSource();
}

bool CursorComposingCapturer::IsOccluded(const DesktopVector& pos) {
  return capturer_->IsOccluded(pos);
}

void CursorComposingCapturer::OnCaptureResult(
    Result result,
    int32_t error_code,
    std::unique_ptr<DesktopFrame> frame) {
  if (frame && cursor_ && frame->rect().Contains(cursor_position_)) {
    const float scale = frame->scale_factor();
    const DesktopVector relative(
        static_cast<int32_t>(
            static_cast<float>(cursor_position_.x - frame->top_left().x) *
            scale),
        static_cast<int32_t>(
            static_cast<float>(cursor_position_.y - frame->top_left().y) *
            scale));
    frame = std::make_unique<CursorOverlayFrame>(std::move(frame), *cursor_,
                                                 relative);
  }
  if (callback_)
    callback_->OnCaptureResult(result, error_code, std::move(frame));
}

void CursorComposingCapturer::OnSourceIdChanged(int64_t source_id) {
  if (callback_)
    callback_->OnSourceIdChanged(source_id);
}

void CursorComposingCapturer::OnMouseCursor(
    std::unique_ptr<MouseCursor> cursor) {
  cursor_ = std::move(cursor);
}

void CursorComposingCapturer::OnMouseCursorPosition(
    const DesktopVector& position) {
  cursor_position_ = position;
}

}  // namespace vexo
