#include "pc/peer_connection/usage_pattern.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/base/rtc/util_test_log_sink.h"

namespace vexo {
namespace usage_pattern_test {

struct MatchRecorder {
  void OnUsagePatternMatched(int32_t accumulator) {
    reports.push_back(accumulator);
  }
  std::vector<int32_t> reports;
};

UsagePattern FromBits(int32_t bits) {
  UsagePattern pattern;
  for (int32_t bit = 1; bit <= 0x800; bit <<= 1) {
    if (bits & bit)
      pattern.NoteUsageEvent(static_cast<UsageEvent>(bit));
  }
  return pattern;
}

TEST(UsagePatternTest, ReportsOnlyTheLocalOnlySignature) {
  struct Case {
    int32_t bits;
    bool reported;
  };
  const Case cases[] = {
      {0xA7, true},           {0xA0, true},  {0x8A0, true},  {0x4A0, true},
      {0xFFF & ~0x340, true}, {0xE0, false}, {0x1A0, false}, {0x2A0, false},
      {0x20, false},          {0x80, false}, {0x0, false},   {0xFFF, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bits);
    UsagePattern pattern = FromBits(c.bits);
    EXPECT_EQ(c.bits, pattern.accumulator());
    MatchRecorder observer;
    pattern.Report(&observer);
    if (c.reported) {
      EXPECT_EQ(std::vector<int32_t>{c.bits}, observer.reports);
    } else {
      EXPECT_TRUE(observer.reports.empty());
    }
  }
}

TEST(UsagePatternTest, EachReportCountsAndBitsAccumulate) {
  UsagePattern pattern;
  pattern.NoteUsageEvent(UsageEvent::kSetLocalDescriptionCalled);
  pattern.NoteUsageEvent(UsageEvent::kCandidateCollected);
  pattern.NoteUsageEvent(UsageEvent::kCandidateCollected);
  MatchRecorder observer;
  pattern.Report(&observer);
  pattern.Report(&observer);
  EXPECT_EQ((std::vector<int32_t>{0xA0, 0xA0}), observer.reports);
  pattern.NoteUsageEvent(UsageEvent::kIceStateConnected);
  pattern.Report(&observer);
  EXPECT_EQ(2u, observer.reports.size());
}

TEST(UsagePatternTest, WithoutObserverTheMatchIsLogged) {
  UsagePattern pattern = FromBits(0xA7);
  rtc::test::CapturingLogSink log;
  pattern.Report(static_cast<MatchRecorder*>(nullptr));
  EXPECT_TRUE(log.Contains(
      "Interesting usage signature 167 observed after observer shutdown"));
  log.Clear();
  FromBits(0xE0).Report(static_cast<MatchRecorder*>(nullptr));
  EXPECT_FALSE(log.Contains("Interesting usage signature"));
}

}  // namespace usage_pattern_test
}  // namespace vexo
