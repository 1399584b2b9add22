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
}

enum class ProbeState { kIdle = 0, kRunning = 1, kFailed = 2 };

// Unsigned and enum results name their failure value: 0 would read as a
// valid count or as the first enumerator.
TEST_F(NotAvailableTest, ExplicitFailureValueForUnsignedAndEnumTypes) {
  static_assert(kNotAvailableNeedsExplicitValue<uint32_t>);
  static_assert(kNotAvailableNeedsExplicitValue<size_t>);
  static_assert(kNotAvailableNeedsExplicitValue<ProbeState>);
  static_assert(!kNotAvailableNeedsExplicitValue<bool>);
  static_assert(!kNotAvailableNeedsExplicitValue<int>);
  EXPECT_EQ(UINT32_MAX, NotAvailable<uint32_t>("C", "e", UINT32_MAX));
  EXPECT_EQ(ProbeState::kFailed,
            NotAvailable<ProbeState>("C", "f", ProbeState::kFailed));
  EXPECT_EQ(-5, NotAvailable<int>("C", "g", -5));
  ASSERT_EQ(3u, lines_.size());
  EXPECT_EQ("C not available: f", lines_[1].text);
}

TEST_F(NotAvailableTest, NullNamesAreLoggedAsEmpty) {
  EXPECT_TRUE(ReportNotAvailable(nullptr, nullptr));
  EXPECT_FALSE(ReportNotAvailable(nullptr, nullptr));
  ASSERT_EQ(1u, lines_.size());
  EXPECT_EQ(" not available: ", lines_[0].text);
}

}  // namespace
}  // namespace vexo
