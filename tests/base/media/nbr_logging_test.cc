#include "base/media/nbr_logging.h"

#include <string>
#include <vector>

#include "base/rtc/logging.h"
#include "gtest/gtest.h"
#include "tests/base/media/nbr_test_log.h"

namespace nbr {
namespace {

TEST(NbrLoggingTest, LevelNames) {
  const struct {
    const char* name;
    int severity;
  } cases[] = {{"debug", 0}, {"trace", 1}, {"info", 2},    {"warning", 3},
               {"error", 4}, {"none", 5},  {"Warning", 2}, {"warn", 2},
               {"", 2},      {"DEBUG", 2}};
  for (const auto& c : cases)
    EXPECT_EQ(c.severity, NbrParseLogLevel(c.name)) << c.name;
}

TEST(NbrLoggingTest, ScopedTimeLogWritesOneLine) {
  ScopedLogCollector collector;
  { NbrScopedTimeLog log("decode init", ::rtc::LS_WARNING); }
  const std::vector<std::string> lines = collector.lines();
  ASSERT_EQ(1u, lines.size());
  // Elapsed milliseconds, 0 unless the machine stalled.
  EXPECT_NE(std::string::npos, lines[0].find("decode init takes "));
  EXPECT_NE(std::string::npos, lines[0].find("(nbr_logging:"));
  EXPECT_NE(std::string::npos, lines[0].find("[Base][W]"));
}

}  // namespace
}  // namespace nbr
