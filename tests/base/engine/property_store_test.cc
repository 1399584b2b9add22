#include "base/engine/property_store.h"

#include <gtest/gtest.h>

#include <string>

namespace vexo {
namespace {

TEST(PropertyStoreTest, SetOutOfRangeChangesNothing) {
  PropertyStore store(3);
  EXPECT_EQ(-1, store.Set(3, std::make_shared<int>(1)));
  EXPECT_EQ(0, store.Set(2, std::make_shared<int>(2)));
  EXPECT_EQ(2, *store.GetAs<int>(2));
  EXPECT_EQ(nullptr, store.GetWrapped(3));  // 3 % 3 == 0, still empty.
}

TEST(PropertyStoreTest, GetRefFallsBackForEmptyOrOutOfRange) {
  PropertyStore store(4);
  auto fallback = std::make_shared<std::string>("default");
  EXPECT_EQ(fallback, store.GetRef(1, fallback));
  EXPECT_EQ(fallback, store.GetRef(100, fallback));
  auto value = std::make_shared<std::string>("set");
  store.Set(1, value);
  EXPECT_EQ(value, store.GetRef(1, fallback));
}

TEST(PropertyStoreTest, GetCallsFactoryOnlyWhenNeeded) {
  PropertyStore store({std::make_shared<int>(10), nullptr});
  int calls = 0;
  auto factory = [&calls]() -> PropertyStore::Value {
    ++calls;
    return std::make_shared<int>(-1);
  };
  EXPECT_EQ(10, *std::static_pointer_cast<int>(store.Get(0, factory)));
  EXPECT_EQ(0, calls);
  EXPECT_EQ(-1, *std::static_pointer_cast<int>(store.Get(1, factory)));
  EXPECT_EQ(-1, *std::static_pointer_cast<int>(store.Get(9, factory)));
  EXPECT_EQ(2, calls);
}

TEST(PropertyStoreTest, GetWrappedUsesModulo) {
  PropertyStore store(46);
  auto one = std::make_shared<int>(1);
  store.Set(1, one);
  EXPECT_EQ(one, store.GetWrapped(47));
  EXPECT_EQ(46u, store.size());
}

TEST(PropertyStoreTest, ZeroEntriesBecomeOne) {
  PropertyStore store(0);
  EXPECT_EQ(1u, store.size());
  EXPECT_EQ(nullptr, store.GetWrapped(12345));
}

}  // namespace
}  // namespace vexo
