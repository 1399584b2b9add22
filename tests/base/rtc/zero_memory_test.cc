#include "base/rtc/zero_memory.h"

#include <string.h>

#include "gtest/gtest.h"

namespace rtc {
namespace {

TEST(ZeroMemoryTest, ZeroesExactlyTheRange) {
  char buf[16];
  memset(buf, 'k', sizeof(buf));
  ExplicitZeroMemory(buf + 4, 8);
  for (int i = 0; i < 16; ++i)
    EXPECT_EQ((i >= 4 && i < 12) ? '\0' : 'k', buf[i]) << i;
  ExplicitZeroMemory(nullptr, 0);
  ExplicitZeroMemory(buf, 0);
  EXPECT_EQ('k', buf[0]);
}

}  // namespace
}  // namespace rtc
