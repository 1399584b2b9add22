#ifndef BASE_RTC_WEAK_PTR_H_
#define BASE_RTC_WEAK_PTR_H_

#include <utility>

#include "base/rtc/ref_count.h"
#include "base/rtc/scoped_refptr.h"

namespace rtc {

// Single-threaded weak pointers. An object owns a WeakRefOwner (usually
// through a WeakPtrFactory); weak pointers to it hold a WeakRef to a shared
// ValidityFlag that the owner clears when it invalidates or is destroyed.
// Reference counting is atomic, so the last weak pointer may go away on any
// thread; the valid bit and GetRef are for the owner's thread only.

class ValidityFlag : public RefCounted {
 public:
  ValidityFlag() = default;
  void Invalidate() { is_valid_ = false; }
  bool IsValid() const { return is_valid_; }

 private:
  ~ValidityFlag() override = default;
  bool is_valid_ = true;
};

class WeakRef {
 public:
  WeakRef() = default;
  explicit WeakRef(const ValidityFlag* flag) : flag_(flag) {}
  WeakRef(const WeakRef&) = default;
  WeakRef(WeakRef&&) = default;
  WeakRef& operator=(const WeakRef&) = default;
  WeakRef& operator=(WeakRef&&) = default;
  ~WeakRef() = default;

  bool is_valid() const { return flag_ && flag_->IsValid(); }

 private:
  scoped_refptr<const ValidityFlag> flag_;
};

class WeakRefOwner {
 public:
  WeakRefOwner() = default;
  WeakRefOwner(const WeakRefOwner&) = delete;
  WeakRefOwner& operator=(const WeakRefOwner&) = delete;
  ~WeakRefOwner() { Invalidate(); }

  // A reference to the current flag; a new valid flag replaces the current
  // one only when no weak reference uses it any more.
  WeakRef GetRef() const;
  bool HasRefs() const { return flag_ && !flag_->HasOneReference(); }
  // Clears the flag that outstanding references share and forgets it.
  void Invalidate();

 private:
  mutable scoped_refptr<ValidityFlag> flag_;
};

// The untyped part of a weak pointer.
class WeakPtrBase {
 public:
  WeakPtrBase() = default;
  explicit WeakPtrBase(const WeakRef& ref) : ref_(ref) {}

 protected:
  WeakRef ref_;
};

template <typename T>
class WeakPtrFactory;

// A pointer that becomes null when its target's factory is invalidated or
// destroyed.
template <typename T>
class WeakPtr : public WeakPtrBase {
 public:
  WeakPtr() = default;
  WeakPtr(std::nullptr_t) {}  // NOLINT: implicit like a raw pointer.
  // Converting copy from a pointer to a derived type.
  template <typename U>
  WeakPtr(const WeakPtr<U>& other)  // NOLINT
      : WeakPtrBase(other), ptr_(other.ptr_) {}

  T* get() const { return ref_.is_valid() ? ptr_ : nullptr; }
  T& operator*() const { return *get(); }
  T* operator->() const { return get(); }
  explicit operator bool() const { return get() != nullptr; }
  void reset() {
    ref_ = WeakRef();
    ptr_ = nullptr;
  }

 private:
  template <typename U>
  friend class WeakPtr;
  friend class WeakPtrFactory<T>;

  WeakPtr(const WeakRef& ref, T* ptr) : WeakPtrBase(ref), ptr_(ptr) {}

  T* ptr_ = nullptr;
};

template <class T>
bool operator!=(const WeakPtr<T>& weak_ptr, std::nullptr_t) {
  return weak_ptr.get() != nullptr;
}
template <class T>
bool operator==(const WeakPtr<T>& weak_ptr, std::nullptr_t) {
  return weak_ptr.get() == nullptr;
}

// Hands out weak pointers to `ptr`. Declare it as the owner's last member so
// that it invalidates the pointers before the other members go away.
template <class T>
class WeakPtrFactory {
 public:
  explicit WeakPtrFactory(T* ptr) : ptr_(ptr) {}
  WeakPtrFactory(const WeakPtrFactory&) = delete;
  WeakPtrFactory& operator=(const WeakPtrFactory&) = delete;
  ~WeakPtrFactory() { ptr_ = nullptr; }

  WeakPtr<T> GetWeakPtr() { return WeakPtr<T>(owner_.GetRef(), ptr_); }
  void InvalidateWeakPtrs() { owner_.Invalidate(); }
  bool HasWeakPtrs() const { return owner_.HasRefs(); }

 private:
  WeakRefOwner owner_;
  T* ptr_;
};

}  // namespace rtc

#endif  // BASE_RTC_WEAK_PTR_H_
