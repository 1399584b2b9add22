#ifndef BASE_ENGINE_LIFETIME_GUARD_H_
#define BASE_ENGINE_LIFETIME_GUARD_H_

#include <atomic>
#include <memory>
#include <utility>

#include "base/engine/reader_writer_gate.h"

namespace vexo {

class LifetimeGuard;

// A reference to a LifetimeGuard-derived object that other threads can use
// while the object may be destroyed at any moment. Copying, moving and
// destroying a GuardedRef never touches the guarded object.
class GuardedRef {
 public:
  // Holds the read side of the guard's gate while it lives; yields the
  // guarded object, or null once the object has been invalidated.
  class Access {
   public:
    Access() = default;
    Access(Access&& other) noexcept;
    Access& operator=(Access&& other) noexcept;
    Access(const Access&) = delete;
    Access& operator=(const Access&) = delete;
    ~Access();

    LifetimeGuard* get() const { return object_; }
    template <typename T>
    T* As() const {
      return static_cast<T*>(object_);
    }
    explicit operator bool() const { return object_ != nullptr; }

   private:
    friend class GuardedRef;
    Access(std::shared_ptr<ReaderWriterGate> gate, LifetimeGuard* object)
        : gate_(std::move(gate)), object_(object) {}
    void Release();

    std::shared_ptr<ReaderWriterGate> gate_;
    LifetimeGuard* object_ = nullptr;
  };

  GuardedRef() = default;

  // Takes the read side of the gate. A holder must not invalidate the same
  // object while it holds the access (it would wait on itself).
  Access Lock() const;

  bool empty() const { return gate_ == nullptr; }

 private:
  friend class LifetimeGuard;
  GuardedRef(std::shared_ptr<ReaderWriterGate> gate,
             std::shared_ptr<int> alive,
             LifetimeGuard* object)
      : gate_(std::move(gate)), alive_(std::move(alive)), object_(object) {}

  std::shared_ptr<ReaderWriterGate> gate_;
  std::shared_ptr<int> alive_;
  LifetimeGuard* object_ = nullptr;
};

// Base of objects that hand out references to themselves. The destructor of
// every derived class ends its own activity first, then calls Invalidate(),
// and only then destroys the members that guarded users may touch.
class LifetimeGuard {
 public:
  LifetimeGuard();
  virtual ~LifetimeGuard();
  LifetimeGuard(const LifetimeGuard&) = delete;
  LifetimeGuard& operator=(const LifetimeGuard&) = delete;

  GuardedRef GetGuardedRef() const;

  // Marks the object dead; returns only when no access is in progress.
  void Invalidate();
  // The same as Invalidate(): derived classes call it first in their
  // destructor so that no guarded task runs while their members go away.
  void Close() { Invalidate(); }

  // Returns a function object that runs `f` only while this object is alive,
  // holding the read side of the gate for the duration of the call.
  template <typename F>
  auto Wrap(F f) const {
    return [ref = GetGuardedRef(), f = std::move(f)](auto&&... args) mutable {
      GuardedRef::Access access = ref.Lock();
      if (access)
        f(std::forward<decltype(args)>(args)...);
    };
  }

 private:
  std::shared_ptr<ReaderWriterGate> gate_;
  std::shared_ptr<int> alive_;
  std::atomic<LifetimeGuard*> self_;
};

}  // namespace vexo

#endif  // BASE_ENGINE_LIFETIME_GUARD_H_
