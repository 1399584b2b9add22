// The engine log reaches the application's onLogReport when the process has
// no log sink of its own, and a sink of its own is left in place.
#include "engine/factory/engine_log_forwarding.h"

#include <stdlib.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

#include "base/engine/engine_log.h"
#include "engine/factory/vexo_rtc_engine_factory.h"
#include "gtest/gtest.h"
#include "rtc/util/logsdk/src/log_directories.h"
#include "rtc/util/logsdk/src/log_transfer.h"
#include "tests/engine/engine_test_util.h"
#include "tests/support/temp_dir.h"
#include "vexortc/vexo_rtc_engine.h"

namespace vexo {
namespace engine_log_forwarding_test_unit {

class LogReportHandler : public vexortc::IRtcEngineEventHandler {
 public:
  void onLogReport(const char* log_type, const char* log_content) override {
    std::lock_guard<std::mutex> lock(mutex_);
    lines_.push_back(std::string(log_type) + "|" + log_content);
    cond_.notify_all();
  }
  // Waits (bounded) for a report whose type is `type` and whose content
  // ends in `text`.
  bool WaitFor(const std::string& type,
               const std::string& text,
               std::chrono::milliseconds timeout = test::kWaitTimeout) {
    std::unique_lock<std::mutex> lock(mutex_);
    return cond_.wait_for(lock, timeout, [&] {
      for (const std::string& line : lines_) {
        if (line.compare(0, type.size() + 1, type + "|") == 0 &&
            line.size() >= text.size() &&
            line.compare(line.size() - text.size(), text.size(), text) == 0)
          return true;
      }
      return false;
    });
  }

 private:
  std::mutex mutex_;
  std::condition_variable cond_;
  std::vector<std::string> lines_;
};

TEST(EngineLogForwardingTest, LevelLettersAndContent) {
  const struct {
    int32_t severity;
    const char* letter;
  } cases[] = {{-1, "D"}, {0, "D"}, {1, "T"}, {2, "I"},
               {3, "W"},  {4, "E"}, {5, "N"}, {9, "N"}};
  for (const auto& c : cases)
    EXPECT_STREQ(c.letter, EngineLogLevelLetter(c.severity)) << c.severity;
  EXPECT_EQ("[1234] (a:12): x",
            EngineLogContent(1234, SourceLocation("a", 12), "x"));
}

TEST(EngineLogForwardingTest, AnInstalledSinkIsKept) {
  int mine = 0;
  SetEngineLogSink([&mine](int32_t, const std::string&, const SourceLocation&,
                           const std::string&, const std::string&) { ++mine; });
  EXPECT_FALSE(SetEngineLogSinkIfNone(&ForwardEngineLogRecord));
  ForwardEngineLogToApplication();
  DispatchEngineLog(kEngineLogInfo, "T", SourceLocation("f", 1), "fn", "x");
  EXPECT_EQ(1, mine);
  SetEngineLogSink(nullptr);
  EXPECT_FALSE(SetEngineLogSinkIfNone(nullptr));
}

// Without a sink of the process and with the log SDK's file logging off, a
// refusal the engine logs arrives as onLogReport with the record's tag as
// log type, on the callback thread.
TEST(EngineLogForwardingTest, EngineLogReachesOnLogReport) {
  ASSERT_TRUE(EngineFactory::WaitForPendingReleases(test::kWaitTimeout));
  SetEngineLogSink(nullptr);
  LogReportHandler handler;
  vexortc::IRtcEngine* engine =
      createRtcEngine("app", &handler, "{\"rtc.log_path\": \"\"}");
  ASSERT_NE(engine, nullptr);
  vexortc::UserInfo user{"alice", ""};
  EXPECT_EQ(-1, engine->joinRoom("", "a b", user,
                                 vexortc::kRoomProfileTypeCommunication));
  EXPECT_TRUE(handler.WaitFor(
      "RtcApiCall", "): joinRoom refused: invalid room id or user id"));
  destroyRtcEngine(engine);
  ASSERT_TRUE(EngineFactory::WaitForPendingReleases(test::kWaitTimeout));
  SetEngineLogSink(nullptr);
}

// With file logging on (a log path given), the engine's lines go to the log
// SDK's text log below that path instead.
TEST(EngineLogForwardingTest, EngineLogGoesToTheTextLogWhenFileLoggingIsOn) {
  ASSERT_TRUE(EngineFactory::WaitForPendingReleases(test::kWaitTimeout));
  SetEngineLogSink(nullptr);
  std::string pattern_buffer =
      vexo_test::TempRoot() + "/vexo_engine_log_XXXXXX";
  char* pattern = pattern_buffer.data();
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string dir = pattern;
  LogReportHandler handler;
  vexortc::IRtcEngine* engine = createRtcEngine(
      "app", &handler, ("{\"rtc.log_path\": \"" + dir + "\"}").c_str());
  ASSERT_NE(engine, nullptr);
  vexortc::UserInfo user{"alice", ""};
  EXPECT_EQ(-1, engine->joinRoom("", "a b", user,
                                 vexortc::kRoomProfileTypeCommunication));
  destroyRtcEngine(engine);
  ASSERT_TRUE(EngineFactory::WaitForPendingReleases(test::kWaitTimeout));
  LogTransfer::Instance().FlushTextLog();
  std::string text;
  for (const std::string& name :
       logsdk::ListDirectory(dir + "/rtc-sdk", logsdk::kListFiles)) {
    std::ifstream in(dir + "/rtc-sdk/" + name);
    text.append(std::istreambuf_iterator<char>(in),
                std::istreambuf_iterator<char>());
  }
  EXPECT_NE(std::string::npos,
            text.find("joinRoom refused: invalid room id or user id"))
      << text;
  EXPECT_FALSE(handler.WaitFor("RtcApiCall",
                               "joinRoom refused: invalid "
                               "room id or user id",
                               std::chrono::milliseconds(0)));
  SetEngineLogSink(nullptr);
  std::system(("rm -rf '" + dir + "'").c_str());
}

}  // namespace engine_log_forwarding_test_unit
}  // namespace vexo
