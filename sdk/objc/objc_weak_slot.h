// Zeroing weak reference slots, standing in for the Objective-C runtime's
// weak variables (objc_initWeak, objc_loadWeakRetained, objc_storeWeak,
// objc_destroyWeak), which GCC's Objective-C runtime lacks.
//
// ObjcWeakSlot<id> (Objective-C++ only) is a slot of the process-wide weak
// table (sdk/objc/objc_weak_table.h): it reads nil once the object's last
// reference went, and a load hands out a retained object, so the object
// cannot go away while a caller uses what it loaded. The generic form
// ObjcWeakSlot<T> does the same for C++ objects kept alive by shared owners.
// Every operation of either form is atomic with respect to the others.
#ifndef SDK_OBJC_OBJC_WEAK_SLOT_H_
#define SDK_OBJC_OBJC_WEAK_SLOT_H_

#include <memory>
#include <mutex>
#include <utility>

#ifdef __OBJC__
#include <objc/objc.h>
#endif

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

#ifdef __OBJC__
// A slot of the weak table. Any thread; the slot must not move while it
// holds an object (it is not copyable).
template <>
class ObjcWeakSlot<id> {
 public:
  ObjcWeakSlot() = default;
  explicit ObjcWeakSlot(id object) { Store(object); }
  ~ObjcWeakSlot() { Destroy(); }
  ObjcWeakSlot(const ObjcWeakSlot&) = delete;
  ObjcWeakSlot& operator=(const ObjcWeakSlot&) = delete;

  void Init(id object) { Store(object); }
  // Points the slot at `object` (nil clears it) and returns what the slot
  // holds afterwards: nil, with one error line, for an object whose class
  // implements -release itself, which the table cannot follow.
  id Store(id object);
  // The object retained (the caller releases it), or nil once it went.
  id LoadRetained();
  // The slot reads nil afterwards and leaves the table.
  void Destroy() { Store(nil); }

 private:
  id object_ = nil;
};
#endif  // __OBJC__

}  // namespace vexo

#endif  // SDK_OBJC_OBJC_WEAK_SLOT_H_
