#include "codecs/vexovc1/vexovc1_log.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <string>

#include "codecs/vexovc1/vexovc1_decoder.h"
#include "gtest/gtest.h"
#include "tests/codecs/vexovc1/vexovc1_test_util.h"

namespace vexovc1 {
namespace {

TEST(VexoVc1AllocatorTest, BlocksAreAlignedAndRecordTheirDistance) {
  for (uint32_t length : {0u, 1u, 31u, 32u, 33u, 1000u}) {
    uint8_t* block = static_cast<uint8_t*>(kq_malloc(length, "TEST"));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 32, 0u);
    EXPECT_GE(block[-1], 1);
    EXPECT_LE(block[-1], 32);
    kq_free(block, "OTHER_TAG");
  }
}

TEST(VexoVc1AllocatorTest, ZeroFillAndLimit) {
  uint8_t* block = static_cast<uint8_t*>(kq_mallocz(4096, "TEST"));
  ASSERT_NE(block, nullptr);
  for (int i = 0; i < 4096; ++i)
    ASSERT_EQ(block[i], 0);
  kq_free(block, "TEST");
  EXPECT_EQ(kq_malloc(2147483616u, "TEST"), nullptr);
  EXPECT_EQ(kq_mallocz(0xFFFFFFFFu, "TEST"), nullptr);
  kq_free(nullptr, "TEST");
}

TEST(VexoVc1AllocatorTest, ReallocKeepsContentsAndMallocIfNullFillsOnce) {
  uint8_t* block = static_cast<uint8_t*>(kq_realloc(nullptr, 8));
  ASSERT_NE(block, nullptr);
  for (int i = 0; i < 8; ++i)
    block[i] = static_cast<uint8_t>(i);
  block = static_cast<uint8_t*>(kq_realloc(block, 100000));
  ASSERT_NE(block, nullptr);
  for (int i = 0; i < 8; ++i)
    EXPECT_EQ(block[i], i);
  kq_free(block, "TEST");
  void* slot = nullptr;
  kq_malloc_if_null(&slot, 16);
  ASSERT_NE(slot, nullptr);
  void* first = slot;
  kq_malloc_if_null(&slot, 16);
  EXPECT_EQ(slot, first);
  kq_free(slot, "TEST");
}

TEST(VexoVc1AllocatorTest, LargeBlocksStartOnLargePagesAndHoldTheirLength) {
  constexpr uintptr_t kLargePage = uintptr_t{2} << 20;
  // Below, at and past one large page, and the empty block.
  for (uint32_t length : {0u, 1u, 100000u, 2097152u, 2097153u, 5000000u}) {
    uint8_t* block = static_cast<uint8_t*>(kq_malloc_large(length, "TEST"));
    ASSERT_NE(block, nullptr) << length;
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % kLargePage, 0u) << length;
    for (uint32_t i = 0; i < length; i += 4093)
      block[i] = static_cast<uint8_t>(i);
    if (length)
      block[length - 1] = 0xA5;
    for (uint32_t i = 0; i + 1 < length; i += 4093)
      EXPECT_EQ(block[i], static_cast<uint8_t>(i));
    kq_free_large(block, "TEST");
  }
  EXPECT_EQ(kq_malloc_large(2147483616u, "TEST"), nullptr);
  kq_free_large(nullptr, "TEST");
}

TEST(VexoVc1LogTest, LineFormatAndLevels) {
  vexovc1_test::LogCapture capture;
  vexovc1_log("vexovc1_dec", kLogInfo, "value %d", 7);
  vexovc1_log("ref", kLogError, "x");
  vexovc1_log(nullptr, kLogWarning, "bare");
  vexovc1_log("vexovc1", 5, "dropped");
  vexovc1_log("vexovc1", 0, "dropped");
  auto& lines = vexovc1_test::LogCapture::Lines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "vexovc1_dec [info]: value 7\n");
  EXPECT_EQ(lines[1], "ref  [error]: x\n");
  EXPECT_EQ(lines[2], "bare\n");
}

TEST(VexoVc1LogTest, LongMessagesAreCut) {
  vexovc1_test::LogCapture capture;
  std::string big(5000, 'a');
  vexovc1_log("vexovc1", kLogDebug, "%s", big.c_str());
  auto& lines = vexovc1_test::LogCapture::Lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].size(), 1024u);  // 1023 characters and the line end
}

// The public installers: the callback receives the user pointer set by
// either variant, the level and the line; null restores standard output.
struct LogSeen {
  void* user = nullptr;
  int32_t level = 0;
  std::string line;
};
LogSeen g_log_seen;

void RecordLogLine(void* user, int32_t level, const char* fmt, ...) {
  char text[1200];
  va_list args;
  va_start(args, fmt);
  vsnprintf(text, sizeof(text), fmt, args);
  va_end(args);
  g_log_seen.user = user;
  g_log_seen.level = level;
  g_log_seen.line = text;
}

TEST(VexoVc1LogTest, PublicInstallersReachTheCallback) {
  int marker = 0;
  vexovc1_set_log_callback(&RecordLogLine);
  vexovc1s_set_log_user_data(&marker);
  vexovc1_log("vexovc1", kLogWarning, "n=%d", 3);
  EXPECT_EQ(g_log_seen.user, &marker);
  EXPECT_EQ(g_log_seen.level, kLogWarning);
  EXPECT_EQ(g_log_seen.line, "vexovc1 [warning]: n=3\n");
  vexovc1_set_log_user_data(nullptr);
  vexovc1s_set_log_callback(nullptr);
  g_log_seen = LogSeen();
  testing::internal::CaptureStdout();
  vexovc1_log("vexovc1", kLogError, "to stdout");
  EXPECT_NE(testing::internal::GetCapturedStdout().find("to stdout"),
            std::string::npos);
  EXPECT_TRUE(g_log_seen.line.empty());
}

}  // namespace
}  // namespace vexovc1
