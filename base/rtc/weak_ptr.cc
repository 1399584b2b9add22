#include "base/rtc/weak_ptr.h"

namespace rtc {

WeakRef WeakRefOwner::GetRef() const {
  // A flag held only by the owner has no weak references left; start over
  // with a fresh one so that an earlier invalidation cannot leak into it.
  if (!flag_ || flag_->HasOneReference())
    flag_ = scoped_refptr<ValidityFlag>(new ValidityFlag());
  return WeakRef(flag_.get());
}

void WeakRefOwner::Invalidate() {
  if (flag_) {
    flag_->Invalidate();
    flag_ = nullptr;
  }
}

}  // namespace rtc
