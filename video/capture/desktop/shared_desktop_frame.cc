#include "video/capture/desktop/shared_desktop_frame.h"

#include <utility>

namespace vexo {

SharedDesktopFrame::Core::Core(std::unique_ptr<DesktopFrame> frame)
    : frame_(std::move(frame)) {}

SharedDesktopFrame::Core::~Core() = default;

void SharedDesktopFrame::Core::AddRef() {
  ref_count_.fetch_add(1, std::memory_order_relaxed);
}

bool SharedDesktopFrame::Core::Release() {
  if (ref_count_.fetch_sub(1, std::memory_order_acq_rel) == 1) {
    delete this;
    return false;
  }
  return true;
}

bool SharedDesktopFrame::Core::HasOneRef() const {
  return ref_count_.load(std::memory_order_acquire) == 1;
}

SharedDesktopFrame::SharedDesktopFrame(Core* core)
    : DesktopFrame(core->frame()->size(),
                   core->frame()->stride(),
                   core->frame()->data()),
      core_(core) {
  core_->AddRef();
  CopyFrameInfoFrom(*core_->frame());
}

SharedDesktopFrame::~SharedDesktopFrame() {
  core_->Release();
}

std::unique_ptr<SharedDesktopFrame> SharedDesktopFrame::Wrap(
    std::unique_ptr<DesktopFrame> frame) {
  if (!frame)
    return nullptr;
  Core* core = new Core(std::move(frame));
  core->AddRef();
  std::unique_ptr<SharedDesktopFrame> handle(new SharedDesktopFrame(core));
  core->Release();
  return handle;
}

SharedDesktopFrame* SharedDesktopFrame::Wrap(DesktopFrame* frame) {
  return Wrap(std::unique_ptr<DesktopFrame>(frame)).release();
}

std::unique_ptr<SharedDesktopFrame> SharedDesktopFrame::Share() {
  std::unique_ptr<SharedDesktopFrame> handle(new SharedDesktopFrame(core_));
  handle->CopyFrameInfoFrom(*this);
  return handle;
}

DesktopFrame* SharedDesktopFrame::GetUnderlyingFrame() const {
  return core_->frame();
}

bool SharedDesktopFrame::ShareFrameWith(const SharedDesktopFrame& other) const {
  return core_->frame() == other.core_->frame();
}

bool SharedDesktopFrame::IsShared() const {
  return !core_->HasOneRef();
}

}  // namespace vexo
