#include "base/rtc/weak_ptr.h"

#include <memory>
#include <thread>

#include "gtest/gtest.h"

namespace rtc {
namespace {

TEST(WeakRefTest, InvalidateAndRenew) {
  WeakRefOwner owner;
  WeakRef before = owner.GetRef();
  EXPECT_TRUE(before.is_valid());
  owner.Invalidate();
  EXPECT_FALSE(before.is_valid());
  WeakRef after = owner.GetRef();
  EXPECT_TRUE(after.is_valid());
  EXPECT_FALSE(before.is_valid());
  EXPECT_FALSE(WeakRef().is_valid());
}

TEST(WeakRefTest, ConsecutiveRefsShareOneFlag) {
  WeakRefOwner owner;
  WeakRef a = owner.GetRef();
  WeakRef b = owner.GetRef();
  owner.Invalidate();
  EXPECT_FALSE(a.is_valid());
  EXPECT_FALSE(b.is_valid());
}

TEST(WeakRefTest, FlagOutlivesOwner) {
  std::unique_ptr<WeakRefOwner> owner(new WeakRefOwner());
  WeakRef a = owner->GetRef();
  WeakRef copy = a;
  WeakRef moved = std::move(a);
  owner.reset();
  EXPECT_FALSE(copy.is_valid());
  EXPECT_FALSE(moved.is_valid());
}

struct Base {
  virtual ~Base() = default;
  int value = 1;
};
struct Derived : Base {
  Derived() : factory(this) {}
  WeakPtrFactory<Derived> factory;
};

TEST(WeakPtrTest, BecomesNullWithItsTarget) {
  WeakPtr<Base> base_ptr;
  WeakPtr<Derived> ptr;
  {
    Derived d;
    ptr = d.factory.GetWeakPtr();
    base_ptr = ptr;
    EXPECT_EQ(&d, ptr.get());
    EXPECT_EQ(1, base_ptr->value);
    EXPECT_TRUE(d.factory.HasWeakPtrs());
  }
  EXPECT_EQ(nullptr, ptr.get());
  EXPECT_TRUE(base_ptr == nullptr);
  EXPECT_FALSE(ptr);
}

TEST(WeakPtrTest, InvalidateWeakPtrs) {
  Derived d;
  WeakPtr<Derived> ptr = d.factory.GetWeakPtr();
  d.factory.InvalidateWeakPtrs();
  EXPECT_EQ(nullptr, ptr.get());
  EXPECT_FALSE(d.factory.HasWeakPtrs());
  WeakPtr<Derived> fresh = d.factory.GetWeakPtr();
  EXPECT_EQ(&d, fresh.get());
}

TEST(WeakPtrTest, LastReferenceMayGoOnAnotherThread) {
  Derived d;
  WeakPtr<Derived> ptr = d.factory.GetWeakPtr();
  std::thread t([p = std::move(ptr)]() mutable { p.reset(); });
  t.join();
  EXPECT_FALSE(d.factory.HasWeakPtrs());
}

}  // namespace
}  // namespace rtc
