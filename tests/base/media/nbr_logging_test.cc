#include "base/media/nbr_logging.h"

#include <string>
#include <vector>

#include "base/rtc/logging.h"
#include "gtest/gtest.h"

namespace nbr {
namespace {

TEST(NbrLoggingTest, LevelNames) {
  const struct {
    const char* name;
    int severity;
  } cases[] = {{"debug", 0},   {"trace", 1}, {"info", 2},    {"warning", 3},
               {"error", 4},   {"none", 5},  {"Warning", 2}, {"warn", 2},
               {"", 2},        {"DEBUG", 2}};
  for (const auto& c : cases)
    EXPECT_EQ(c.severity, NbrParseLogLevel(c.name)) << c.name;
}

class CollectingSink : public ::rtc::LogSink {
 public:
  using ::rtc::LogSink::OnLogLine;
  void OnLogLine(const std::string& text) override { lines.push_back(text); }
  std::vector<std::string> lines;
};

TEST(NbrLoggingTest, ScopedTimeLogWritesOneLine) {
  CollectingSink sink;
  ::rtc::LogMessage::AddLogToStream(&sink, ::rtc::LS_INFO);
  { NbrScopedTimeLog log("decode init", ::rtc::LS_WARNING); }
  ::rtc::LogMessage::RemoveLogToStream(&sink);
  ASSERT_EQ(1u, sink.lines.size());
  // Elapsed milliseconds, 0 unless the machine stalled.
  EXPECT_NE(std::string::npos, sink.lines[0].find("decode init takes "));
  EXPECT_NE(std::string::npos, sink.lines[0].find("(nbr_logging:"));
}

}  // namespace
}  // namespace nbr
