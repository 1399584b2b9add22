#include "base/engine/not_available.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "base/engine/engine_log.h"

namespace vexo {
namespace {

class NotAvailableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetNotAvailableReportsForTesting();
    SetEngineLogMinSeverity(1);
    SetEngineLogSink([this](int32_t severity, const std::string& tag,
                            const SourceLocation&, const std::string&,
                            const std::string& text) {
      lines_.push_back({severity, tag, text});
    });
  }
  void TearDown() override {
    SetEngineLogSink(nullptr);
    ResetNotAvailableReportsForTesting();
  }
  struct Line {
    int32_t severity;
    std::string tag;
    std::string text;
  };
  std::vector<Line> lines_;
};

TEST_F(NotAvailableTest, LogsOncePerOperation) {
  EXPECT_EQ(-1, NotAvailable<int>("AudioKit", "SetRecordingVolume"));
  EXPECT_EQ(-1, NotAvailable<int>("AudioKit", "SetRecordingVolume"));
  NotAvailableVoid("AudioKit", "SetPlaybackVolume");
  NotAvailableVoid("VideoKit", "SetPlaybackVolume");
  ASSERT_EQ(3u, lines_.size());
  EXPECT_EQ(kEngineLogWarning, lines_[0].severity);
  EXPECT_EQ("AudioKit", lines_[0].tag);
  EXPECT_EQ("AudioKit not available: SetRecordingVolume", lines_[0].text);
  EXPECT_EQ("AudioKit not available: SetPlaybackVolume", lines_[1].text);
  EXPECT_EQ("VideoKit not available: SetPlaybackVolume", lines_[2].text);
}

TEST_F(NotAvailableTest, FailureValueOfEachKind) {
  EXPECT_EQ(-1, NotAvailable<int64_t>("C", "a"));
  EXPECT_FALSE(NotAvailable<bool>("C", "b"));
  EXPECT_EQ(nullptr, NotAvailable<const char*>("C", "c"));
  EXPECT_EQ(std::string(), NotAvailable<std::string>("C", "d"));
  EXPECT_EQ(0u, NotAvailable<uint32_t>("C", "e"));
}

TEST_F(NotAvailableTest, NullNamesAreLoggedAsEmpty) {
  EXPECT_TRUE(ReportNotAvailable(nullptr, nullptr));
  EXPECT_FALSE(ReportNotAvailable(nullptr, nullptr));
  ASSERT_EQ(1u, lines_.size());
  EXPECT_EQ(" not available: ", lines_[0].text);
}

}  // namespace
}  // namespace vexo
