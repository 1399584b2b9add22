#include "modules/rtc_media/video_processing/effect_core_file_logger.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace vexo {
namespace {

class EffectCoreFileLoggerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = ::testing::TempDir() + "effect_core_log_" +
            std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name() +
            ".log";
    std::remove(path_.c_str());
  }
  void TearDown() override { std::remove(path_.c_str()); }
  std::string ReadFile() {
    std::ifstream in(path_);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  std::string path_;
};

TEST_F(EffectCoreFileLoggerTest, ShutdownJoinsTheWriterAndKeepsQueuedLines) {
  {
    EffectCoreFileLogger logger(path_);
    ASSERT_TRUE(logger.is_open());
    ASSERT_TRUE(logger.StartWriter());
    EXPECT_FALSE(logger.StartWriter());
    for (int i = 0; i < 100; ++i)
      logger.Enqueue("line " + std::to_string(i));
    logger.RememberText("k", "v");
  }
  std::string expected;
  for (int i = 0; i < 100; ++i)
    expected += "line " + std::to_string(i) + "\n";
  EXPECT_EQ(ReadFile(), expected);
}

TEST_F(EffectCoreFileLoggerTest, WithoutWriterShutdownFreesLinesUnwritten) {
  {
    EffectCoreFileLogger logger(path_);
    logger.Enqueue("never written");
    EXPECT_EQ(logger.pending_count(), 1u);
  }
  EXPECT_EQ(ReadFile(), "");
}

TEST_F(EffectCoreFileLoggerTest, UnopenableFileStartsNoWriter) {
  EffectCoreFileLogger logger("/nonexistent-dir/effect.log");
  EXPECT_FALSE(logger.is_open());
  EXPECT_FALSE(logger.StartWriter());
  logger.Enqueue("dropped at shutdown");
}

}  // namespace
}  // namespace vexo
