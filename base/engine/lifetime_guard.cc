#include "base/engine/lifetime_guard.h"

namespace vexo {

GuardedRef::Access::Access(Access&& other) noexcept
    : gate_(std::move(other.gate_)), object_(other.object_) {
  other.object_ = nullptr;
}

GuardedRef::Access& GuardedRef::Access::operator=(Access&& other) noexcept {
  if (this != &other) {
    Release();
    gate_ = std::move(other.gate_);
    object_ = other.object_;
    other.object_ = nullptr;
  }
  return *this;
}

GuardedRef::Access::~Access() {
  Release();
}

void GuardedRef::Access::Release() {
  if (gate_) {
    gate_->UnlockRead();
    gate_.reset();
  }
  object_ = nullptr;
}

GuardedRef::Access GuardedRef::Lock() const {
  if (!gate_)
    return Access();
  gate_->LockRead();
  LifetimeGuard* object = (alive_ && *alive_ != 0) ? object_ : nullptr;
  return Access(gate_, object);
}

LifetimeGuard::LifetimeGuard()
    : gate_(std::make_shared<ReaderWriterGate>()),
      alive_(std::make_shared<int>(1)),
      self_(this) {}

LifetimeGuard::~LifetimeGuard() {
  Invalidate();
}

GuardedRef LifetimeGuard::GetGuardedRef() const {
  return GuardedRef(gate_, alive_, self_.load());
}

void LifetimeGuard::Invalidate() {
  GateWriteScope scope(*gate_);
  *alive_ = 0;
  self_.store(nullptr);
}

}  // namespace vexo
