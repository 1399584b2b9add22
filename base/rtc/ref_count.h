#ifndef BASE_RTC_REF_COUNT_H_
#define BASE_RTC_REF_COUNT_H_

#include <atomic>
#include <type_traits>
#include <utility>

namespace rtc {

// What Release() reports: the value 0 means the object destroyed itself.
enum class RefCountReleaseStatus {
  kDroppedLastRef = 0,
  kOtherRefsRemained = 1
};

// The interface of reference-counted objects held by scoped_refptr. A new
// object starts with no reference; the first scoped_refptr that takes it adds
// one. The object destroys itself when the last reference is released.
class RefCountInterface {
 public:
  virtual void AddRef() const = 0;
  virtual RefCountReleaseStatus Release() const = 0;

 protected:
  virtual ~RefCountInterface() = default;
};

namespace ref_count_impl {

// A 32-bit atomic count.
class RefCounter {
 public:
  explicit RefCounter(int ref_count) : ref_count_(ref_count) {}
  RefCounter() = delete;

  void IncRef() { ref_count_.fetch_add(1, std::memory_order_relaxed); }

  // kDroppedLastRef when the count was 1 before the decrement.
  RefCountReleaseStatus DecRef() {
    const int previous = ref_count_.fetch_sub(1, std::memory_order_acq_rel);
    return previous == 1 ? RefCountReleaseStatus::kDroppedLastRef
                         : RefCountReleaseStatus::kOtherRefsRemained;
  }

  // A plain read: true when the count is exactly 1.
  bool HasOneRef() const {
    return ref_count_.load(std::memory_order_acquire) == 1;
  }

 private:
  std::atomic<int> ref_count_;
};

}  // namespace ref_count_impl

// Adds the count to a class `T` (which may implement RefCountInterface).
//   scoped_refptr<Foo> foo(new RefCountedObject<Foo>(args...));
template <class T>
class RefCountedObject : public T {
 public:
  RefCountedObject() {}

  template <class P0>
  explicit RefCountedObject(P0&& p0) : T(std::forward<P0>(p0)) {}

  template <class P0, class P1, class... Ps>
  RefCountedObject(P0&& p0, P1&& p1, Ps&&... ps)
      : T(std::forward<P0>(p0), std::forward<P1>(p1), std::forward<Ps>(ps)...) {
  }

  RefCountedObject(const RefCountedObject&) = delete;
  RefCountedObject& operator=(const RefCountedObject&) = delete;

  virtual void AddRef() const { ref_count_.IncRef(); }

  virtual RefCountReleaseStatus Release() const {
    const RefCountReleaseStatus status = ref_count_.DecRef();
    if (status == RefCountReleaseStatus::kDroppedLastRef)
      delete this;
    return status;
  }

  // Only true when the caller holds the one reference there is.
  virtual bool HasOneRef() const { return ref_count_.HasOneRef(); }
  bool HasOneReference() const { return HasOneRef(); }

 protected:
  virtual ~RefCountedObject() {}

  mutable ref_count_impl::RefCounter ref_count_{0};
};

// A base for classes that carry their own count:
//   class Block : public RefCounted { ... };
//   scoped_refptr<Block> block(new Block());
class RefCounted : public RefCountInterface {
 public:
  void AddRef() const override { ref_count_.IncRef(); }

  RefCountReleaseStatus Release() const override {
    const RefCountReleaseStatus status = ref_count_.DecRef();
    if (status == RefCountReleaseStatus::kDroppedLastRef)
      delete this;
    return status;
  }

  bool HasOneReference() const { return ref_count_.HasOneRef(); }
  bool HasOneRef() const { return ref_count_.HasOneRef(); }

 protected:
  RefCounted() = default;
  ~RefCounted() override = default;
  RefCounted(const RefCounted&) = delete;
  RefCounted& operator=(const RefCounted&) = delete;

 private:
  mutable ref_count_impl::RefCounter ref_count_{0};
};

}  // namespace rtc

#endif  // BASE_RTC_REF_COUNT_H_
