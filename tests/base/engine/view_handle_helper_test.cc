#include "base/engine/view_handle_helper.h"

#include <atomic>
#include <thread>

#include "gtest/gtest.h"
#include "tests/base/engine/view_handle_counting.h"

namespace vexo {
namespace view_handle_helper_test {

TEST(ViewHandleHelperTest, RetainAndReleaseGoThroughTheRegisteredFunctions) {
  int view = 0;
  ViewHandleHelper& helper = GetViewHandleHelper();
  {
    test::CountingViewHandles counts;
    EXPECT_EQ(helper.Retain(&view), &view);
    EXPECT_EQ(helper.Retain(&view), &view);
    EXPECT_EQ(counts.Count(&view), 2);
    helper.Release(&view);
    EXPECT_EQ(counts.Count(&view), 1);
    // Null is neither retained nor released.
    EXPECT_EQ(helper.Retain(nullptr), nullptr);
    helper.Release(nullptr);
    EXPECT_EQ(counts.Count(nullptr), 0);
    helper.Release(&view);
    EXPECT_EQ(counts.Count(&view), 0);
  }
  // Without registered functions handles are plain pointers.
  EXPECT_EQ(helper.Retain(&view), &view);
  helper.Release(&view);
}

TEST(ViewHandleHelperTest, EqualityAndValidity) {
  int a = 0, b = 0;
  ViewHandleHelper& helper = GetViewHandleHelper();
  EXPECT_TRUE(helper.Equal(&a, &a));
  EXPECT_FALSE(helper.Equal(&a, &b));
  EXPECT_TRUE(helper.Equal(nullptr, nullptr));
  EXPECT_TRUE(helper.IsValid(&a));
  EXPECT_TRUE(helper.IsValid(nullptr));
}

TEST(ViewHandleHelperTest, AliveRegistry) {
  int view = 0;
  ViewHandleHelper& helper = GetViewHandleHelper();
  EXPECT_FALSE(helper.IsAlive(&view));
  int runs = 0;
  helper.RunIfAlive(&view, [&](ViewHandle) { ++runs; });
  EXPECT_EQ(runs, 0);
  helper.MarkAlive(&view);
  EXPECT_TRUE(helper.IsAlive(&view));
  // The function may use the registry again while it runs.
  helper.RunIfAlive(&view, [&](ViewHandle handle) {
    EXPECT_EQ(handle, &view);
    EXPECT_TRUE(GetViewHandleHelper().IsAlive(handle));
    ++runs;
  });
  EXPECT_EQ(runs, 1);
  helper.Forget(&view);
  EXPECT_FALSE(helper.IsAlive(&view));
  helper.RunIfAlive(&view, [&](ViewHandle) { ++runs; });
  EXPECT_EQ(runs, 1);
  helper.Forget(&view);
}

// A view cannot be forgotten while a function runs for it.
TEST(ViewHandleHelperTest, ForgetWaitsForARunningFunction) {
  int view = 0;
  ViewHandleHelper& helper = GetViewHandleHelper();
  helper.MarkAlive(&view);
  std::atomic<bool> running{false};
  std::atomic<bool> forgotten{false};
  std::atomic<bool> seen_forgotten{false};
  std::thread runner([&] {
    helper.RunIfAlive(&view, [&](ViewHandle) {
      running = true;
      for (int i = 0; i < 100000; ++i) {
        if (forgotten.load())
          seen_forgotten = true;
      }
    });
  });
  while (!running.load())
    std::this_thread::yield();
  helper.Forget(&view);
  forgotten = true;
  runner.join();
  EXPECT_FALSE(seen_forgotten.load());
  EXPECT_FALSE(helper.IsAlive(&view));
}

}  // namespace view_handle_helper_test
}  // namespace vexo
