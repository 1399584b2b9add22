#include "base/rtc/logging.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "base/rtc/platform_thread.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace rtc {
namespace {

class CollectingSink : public LogSink {
 public:
  using LogSink::OnLogLine;
  void OnLogLine(const std::string& text, LoggingSeverity severity) override {
    lines.push_back(text);
    severities.push_back(severity);
  }
  void OnLogLine(const std::string& text) override { lines.push_back(text); }

  std::vector<std::string> lines;
  std::vector<LoggingSeverity> severities;
};

// Restores the process-wide log settings after each test.
class LoggingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_min_ = LogMessage::GetMinLogSeverity();
    saved_stderr_ = LogMessage::GetStderrSeverity();
    saved_show_files_ = LogMessage::ShowFileNames();
    unsetenv("logToStdErr");
  }
  void TearDown() override {
    LogMessage::RemoveLogToStream(&sink_);
    LogMessage::RemoveExtraLogSink(&sink_);
    LogMessage::SetMinLogSeverity(saved_min_);
    LogMessage::SetStderrSeverity(saved_stderr_);
    LogMessage::SetShowFileNames(saved_show_files_);
    LogMessage::SetLogThreadIds(false);
    LogMessage::SetLogElapsedTime(false);
    LogMessage::SetLogToStderr(true);
    unsetenv("logToStdErr");
  }

  CollectingSink sink_;
  LoggingSeverity saved_min_;
  LoggingSeverity saved_stderr_;
  bool saved_show_files_;
};

TEST_F(LoggingTest, NothingPassesWithBothMinimumsAtNone) {
  LogMessage::SetMinLogSeverity(LS_NONE);
  LogMessage::SetStderrSeverity(LS_NONE);
  for (int sev = LS_DEBUG; sev < LS_NONE; ++sev)
    EXPECT_TRUE(LogMessage::IsDropped(static_cast<LoggingSeverity>(sev)));
  EXPECT_FALSE(LogMessage::IsDropped(LS_NONE));
}

TEST_F(LoggingTest, DroppedLineDoesNotEvaluateItsArguments) {
  LogMessage::SetMinLogSeverity(LS_NONE);
  LogMessage::SetStderrSeverity(LS_NONE);
  int evaluations = 0;
  auto count = [&evaluations] { return ++evaluations; };
  RTC_LOG(LS_ERROR) << count();
  EXPECT_EQ(evaluations, 0);
}

TEST_F(LoggingTest, SinkReceivesLinesBySeverity) {
  LogMessage::SetStderrSeverity(LS_NONE);
  LogMessage::AddLogToStream(&sink_, LS_DEBUG);
  EXPECT_EQ(LogMessage::GetMinLogSeverity(), LS_INFO);
  EXPECT_EQ(LogMessage::GetSinkMinSeverity(&sink_), LS_INFO);

  RTC_LOG(LS_DEBUG) << "debug";
  RTC_LOG(LS_TRACE) << "trace";
  RTC_LOG(LS_INFO) << "info";
  RTC_LOG(LS_WARNING) << "warning";
  RTC_LOG(LS_ERROR) << "error";
  ASSERT_EQ(sink_.lines.size(), 3u);
  EXPECT_THAT(sink_.lines[0], ::testing::EndsWith(": info\n"));
  EXPECT_THAT(sink_.lines[1], ::testing::EndsWith(": warning\n"));
  EXPECT_THAT(sink_.lines[2], ::testing::EndsWith(": error\n"));
  EXPECT_EQ(sink_.severities[2], LS_ERROR);

  LogMessage::SetMinLogSeverity(LS_DEBUG);
  RTC_LOG(LS_DEBUG) << "debug";
  RTC_LOG(LS_TRACE) << "trace";
  EXPECT_EQ(sink_.lines.size(), 5u);

  LogMessage::RemoveLogToStream(&sink_);
  RTC_LOG(LS_ERROR) << "gone";
  EXPECT_EQ(sink_.lines.size(), 5u);
  EXPECT_EQ(LogMessage::GetSinkMinSeverity(&sink_), LS_NONE);
}

TEST_F(LoggingTest, ExtraSinkOnlyEarliestReceives) {
  CollectingSink second;
  LogMessage::SetStderrSeverity(LS_NONE);
  LogMessage::AddExtraLogSink(&sink_);
  LogMessage::AddExtraLogSink(&second);
  RTC_LOG(LS_INFO) << "x";
  EXPECT_EQ(sink_.lines.size(), 1u);
  EXPECT_TRUE(second.lines.empty());
  LogMessage::RemoveExtraLogSink(&second);
}

TEST_F(LoggingTest, LineFormatWithEveryOptionalPart) {
  LogMessage::SetStderrSeverity(LS_NONE);
  LogMessage::AddLogToStream(&sink_);
  LogMessage::SetShowFileNames(true);
  LogMessage::SetLogThreadIds(true);
  LogMessage::SetLogElapsedTime(true);
  {
    LogMessage(R"(C:\src/net\socket)", 87, LS_WARNING, ERRCTX_NONE, 0,
               LM_NETWORK)
        << "msg";
  }
  ASSERT_EQ(sink_.lines.size(), 1u);
  // [Network][W][sss:mmm][tid](socket:87): msg
  const std::string expected_tail =
      "][" + std::to_string(GetCurrentThreadNumber()) + "](socket:87): msg\n";
  EXPECT_THAT(sink_.lines[0], ::testing::StartsWith("[Network][W]["));
  EXPECT_THAT(sink_.lines[0], ::testing::EndsWith(expected_tail));
  EXPECT_THAT(
      sink_.lines[0],
      ::testing::MatchesRegex(R"(\[Network\]\[W\]\[[0-9]{3,}:[0-9]{3}\].*)"));
}

TEST_F(LoggingTest, LineFormatTable) {
  LogMessage::SetStderrSeverity(LS_NONE);
  LogMessage::AddLogToStream(&sink_);
  LogMessage::SetMinLogSeverity(LS_DEBUG);
  struct Case {
    const char* file;
    int line;
    LoggingSeverity sev;
    int module;
    bool show_files;
    const char* expected;
  } cases[] = {
      {"socket", 87, LS_WARNING, LM_NETWORK, true,
       "[Network][W](socket:87): m\n"},
      {"/a/b/socket.cc", 87, LS_WARNING, LM_NETWORK, true,
       "[Network][W](socket:87): m\n"},
      {"a\\b/c\\d.cc", 5, LS_INFO, LM_BASE, true, "[Base][I](d:5): m\n"},
      {nullptr, 5, LS_ERROR, LM_VIDEO, true, "[Video][E]: m\n"},
      {"socket", 87, LS_DEBUG, LM_AUDIO, false, "[Audio][D]: m\n"},
      {"x", 1, LS_TRACE, LM_ENGINE, true, "[Engine][T](x:1): m\n"},
      {"x", 1, LS_INFO, LM_WEBRTC, true, "[Webrtc][I](x:1): m\n"},
      {"x", 1, LS_INFO, LM_TEST, true, "[Test][I](x:1): m\n"},
      {"x", 1, LS_INFO, LM_UNKNOWN, true, "[Unknown][I](x:1): m\n"},
      {"x", 1, LS_INFO, 42, true, "[Unknown][I](x:1): m\n"},
  };
  for (const Case& c : cases) {
    sink_.lines.clear();
    LogMessage::SetShowFileNames(c.show_files);
    { LogMessage(c.file, c.line, c.sev, ERRCTX_NONE, 0, c.module) << "m"; }
    ASSERT_EQ(sink_.lines.size(), 1u);
    EXPECT_EQ(sink_.lines[0], c.expected);
  }
}

TEST_F(LoggingTest, ElapsedTimeIsPaddedToThreeDigits) {
  LogMessage::SetStderrSeverity(LS_NONE);
  LogMessage::AddLogToStream(&sink_);
  LogMessage::SetShowFileNames(false);
  LogMessage::SetLogElapsedTime(true);
  { LogMessage(nullptr, 0, LS_INFO) << "t"; }
  ASSERT_EQ(sink_.lines.size(), 1u);
  EXPECT_THAT(sink_.lines[0],
              ::testing::MatchesRegex(R"(\[Base\]\[I\]\[[0-9]{3,}:[0-9]{3}\]: t
)"));
}

TEST_F(LoggingTest, StreamedValueKinds) {
  LogMessage::SetStderrSeverity(LS_NONE);
  LogMessage::AddLogToStream(&sink_);
  LogMessage::SetShowFileNames(false);
  struct Printable {
    std::string ToString() const { return "printable"; }
  };
  enum class Kind { kThree = 3 };
  const std::string text = std::string("a\0b", 3);
  const char* null_text = nullptr;
  std::string_view view("view-and-more", 4);
  RTC_LOG(LS_INFO) << 1 << ',' << -2L << ',' << 3LL << ',' << 4u << ',' << 5UL
                   << ',' << 6ULL << ',' << 1.5 << ',' << 2.5L << ',' << text
                   << ',' << null_text << ',' << view << ','
                   << reinterpret_cast<void*>(0x1234abcd5678ULL) << ',' << true
                   << ',' << Printable() << ',' << Kind::kThree << ','
                   << static_cast<uint8_t>(200) << ','
                   << static_cast<int16_t>(-7);
  ASSERT_EQ(sink_.lines.size(), 1u);
  EXPECT_EQ(sink_.lines[0], std::string("[Base][I]: 1,-2,3,4,5,6,1.5,2.5,") +
                                text +
                                ",,view,abcd5678,true,printable,3,200,-7\n");
}

TEST_F(LoggingTest, ModuleMacroAndFunctionMacro) {
  LogMessage::SetStderrSeverity(LS_NONE);
  LogMessage::AddLogToStream(&sink_);
  LogMessage::SetShowFileNames(true);
  RTC_LOG_M(LM_NETWORK, LS_WARNING) << "net";
  RTC_LOG_F(LS_INFO) << "fn";
  ASSERT_EQ(sink_.lines.size(), 2u);
  EXPECT_THAT(
      sink_.lines[0],
      ::testing::MatchesRegex(R"(\[Network\]\[W\]\(logging_test:[0-9]+\): net
)"));
  EXPECT_THAT(sink_.lines[1], ::testing::HasSubstr("): TestBody: fn\n"));
}

TEST_F(LoggingTest, ErrorSuffixes) {
  LogMessage::SetStderrSeverity(LS_NONE);
  LogMessage::AddLogToStream(&sink_);
  LogMessage::SetShowFileNames(false);

  errno = ENOENT;
  RTC_LOG_ERRNO(LS_ERROR) << "open";
  RTC_LOG_ERR_EX(LS_WARNING, EWOULDBLOCK) << "send";
  { LogMessage(nullptr, 0, LS_ERROR, ERRCTX_HEX, -1) << "hex"; }
  { LogMessage(nullptr, 0, LS_ERROR, ERRCTX_OSSTATUS, -50) << "status"; }
  ASSERT_EQ(sink_.lines.size(), 4u);
  EXPECT_EQ(sink_.lines[0], std::string("[Base][E]: open : [0x00000002] ") +
                                std::strerror(ENOENT) + "\n");
  char code[16];
  snprintf(code, sizeof(code), "[0x%08X]", static_cast<unsigned>(EWOULDBLOCK));
  EXPECT_EQ(sink_.lines[1], std::string("[Base][W]: send : ") + code + " " +
                                std::strerror(EWOULDBLOCK) + "\n");
  EXPECT_EQ(sink_.lines[2], "[Base][E]: hex : [0xFFFFFFFF]\n");
  EXPECT_EQ(sink_.lines[3], "[Base][E]: status : [0xFFFFFFCE] " +
                                OSStatusDescription(-50) + "\n");
}

TEST_F(LoggingTest, TagForm) {
  LogMessage::SetStderrSeverity(LS_NONE);
  LogMessage::AddLogToStream(&sink_);
  LogMessage::SetShowFileNames(false);
  { LogMessage(nullptr, 0, LS_INFO, "Tag") << "body"; }
  ASSERT_EQ(sink_.lines.size(), 1u);
  EXPECT_EQ(sink_.lines[0], "[Base][I]: Tag: body\n");
}

TEST_F(LoggingTest, LogVariadicIgnoresUnknownRecordKind) {
  LogMessage::SetStderrSeverity(LS_NONE);
  LogMessage::AddLogToStream(&sink_);
  static constexpr LogArgCode kCodes[] = {LogArgCode::kInt, LogArgCode::kEnd};
  LogVariadic(kCodes, 5);
  EXPECT_TRUE(sink_.lines.empty());
}

TEST_F(LoggingTest, LogVariadicStopsAtCodeOutsideTable) {
  LogMessage::SetStderrSeverity(LS_NONE);
  LogMessage::AddLogToStream(&sink_);
  LogMessage::SetShowFileNames(false);
  static constexpr LogArgCode kCodes[] = {
      LogArgCode::kLogMetadata, LogArgCode::kInt, LogArgCode::kLogMetadataErr,
      LogArgCode::kInt, LogArgCode::kEnd};
  LogVariadic(kCodes, LogMetadata(nullptr, 0, LS_INFO), 5, 6);
  ASSERT_EQ(sink_.lines.size(), 1u);
  EXPECT_EQ(sink_.lines[0], "[Base][I]: 5\n");
}

TEST_F(LoggingTest, StderrAndSinksFollowTheirOwnMinimums) {
  LogMessage::AddLogToStream(&sink_);  // Sinks from info.
  LogMessage::SetShowFileNames(false);
  LogMessage::SetStderrSeverity(LS_DEBUG);

  testing::internal::CaptureStderr();
  RTC_LOG(LS_DEBUG) << "stderr only";
  RTC_LOG(LS_INFO) << "both";
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "[Base][D]: stderr only\n[Base][I]: both\n");
  ASSERT_EQ(sink_.lines.size(), 1u);
  EXPECT_EQ(sink_.lines[0], "[Base][I]: both\n");

  LogMessage::SetStderrSeverity(LS_ERROR);
  testing::internal::CaptureStderr();
  RTC_LOG(LS_WARNING) << "sinks only";
  err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "");
  EXPECT_EQ(sink_.lines.size(), 2u);
}

TEST_F(LoggingTest, LogToStdErrPreference) {
  LogMessage::SetShowFileNames(false);
  LogMessage::SetStderrSeverity(LS_INFO);
  struct Case {
    const char* env;  // null: unset
    bool flag;
    bool printed;
  } cases[] = {
      {nullptr, true, true}, {nullptr, false, false}, {"true", false, true},
      {"YES", false, true},  {"1", false, true},      {"false", true, false},
      {"no", true, false},   {"maybe", true, false},  {"", true, false},
  };
  for (const Case& c : cases) {
    if (c.env)
      setenv("logToStdErr", c.env, 1);
    else
      unsetenv("logToStdErr");
    LogMessage::SetLogToStderr(c.flag);
    testing::internal::CaptureStderr();
    RTC_LOG(LS_INFO) << "x";
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(!err.empty(), c.printed)
        << (c.env ? c.env : "(unset)") << " flag " << c.flag;
  }
}

TEST_F(LoggingTest, ConfigureFromText) {
  LogMessage::SetStderrSeverity(LS_NONE);
  LogMessage::AddLogToStream(&sink_);
  LogMessage::SetShowFileNames(false);
  const LoggingSeverity stderr_before = LogMessage::GetStderrSeverity();
  LogMessage::ConfigureFromText("debug thread  tstamp");
  EXPECT_EQ(LogMessage::GetStderrSeverity(), stderr_before);
  RTC_LOG(LS_INFO) << "x";
  ASSERT_EQ(sink_.lines.size(), 1u);
  EXPECT_THAT(sink_.lines[0],
              ::testing::MatchesRegex(
                  R"(\[Base\]\[I\]\[[0-9]{3,}:[0-9]{3}\]\[[0-9]+\]: x
)"));
}

class ReentrantSink : public LogSink {
 public:
  using LogSink::OnLogLine;
  void OnLogLine(const std::string& text) override {
    lines.push_back(text);
    if (lines.size() == 1)
      RTC_LOG(LS_INFO) << "from sink";
  }
  std::vector<std::string> lines;
};

TEST_F(LoggingTest, SinkMayLogAgainOnTheSameThread) {
  ReentrantSink sink;
  LogMessage::SetStderrSeverity(LS_NONE);
  LogMessage::AddLogToStream(&sink);
  RTC_LOG(LS_INFO) << "first";
  LogMessage::RemoveLogToStream(&sink);
  EXPECT_EQ(sink.lines.size(), 2u);
}

TEST_F(LoggingTest, DefaultSinkFormsChainToTheOneArgumentForm) {
  struct OneFormSink : public LogSink {
    using LogSink::OnLogLine;
    void OnLogLine(const std::string& text) override { last = text; }
    std::string last;
  } sink;
  sink.OnLogLine("text\n", LS_INFO, "tag");
  EXPECT_EQ(sink.last, "tag: text\n");
}

TEST_F(LoggingTest, ConcurrentLoggingDeliversEveryLine) {
  LogMessage::SetStderrSeverity(LS_NONE);
  LogMessage::AddLogToStream(&sink_);
  constexpr int kThreads = 4;
  constexpr int kLines = 200;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([] {
      for (int i = 0; i < kLines; ++i)
        RTC_LOG(LS_INFO) << "line " << i;
    });
  }
  for (std::thread& t : threads)
    t.join();
  EXPECT_EQ(sink_.lines.size(), static_cast<size_t>(kThreads * kLines));
}

}  // namespace
}  // namespace rtc
