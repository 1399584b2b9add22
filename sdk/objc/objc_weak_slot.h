// A zeroing weak reference slot, standing in for the Objective-C runtime's
// weak variables (objc_initWeak, objc_loadWeakRetained, objc_storeWeak,
// objc_destroyWeak), which this platform's runtime lacks. The referent is an
// object kept alive by shared owners; once the last owner lets go the slot
// reads empty, and a load hands out an owning reference, so the object
// cannot go away while a caller uses what it loaded. Every operation is
// atomic with respect to the others.
#ifndef SDK_OBJC_OBJC_WEAK_SLOT_H_
#define SDK_OBJC_OBJC_WEAK_SLOT_H_

#include <memory>
#include <mutex>
#include <utility>

namespace vexo {

template <typename T>
class ObjcWeakSlot {
 public:
  ObjcWeakSlot() = default;
  ObjcWeakSlot(const ObjcWeakSlot&) = delete;
  ObjcWeakSlot& operator=(const ObjcWeakSlot&) = delete;

  void Init(const std::shared_ptr<T>& object) { Store(object); }
  // The object while it lives, else empty.
  std::shared_ptr<T> LoadRetained() {
    std::lock_guard<std::mutex> lock(mutex_);
    return object_.lock();
  }
  void Store(const std::shared_ptr<T>& object) {
    std::lock_guard<std::mutex> lock(mutex_);
    object_ = object;
  }
  // The slot reads empty afterwards.
  void Destroy() { Store(nullptr); }

 private:
  std::mutex mutex_;
  std::weak_ptr<T> object_;
};

}  // namespace vexo

#endif  // SDK_OBJC_OBJC_WEAK_SLOT_H_
