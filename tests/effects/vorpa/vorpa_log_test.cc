#include "effects/vorpa/vorpa_log.h"

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/rtc/logging.h"
#include "tests/support/temp_dir.h"

namespace Vorpa {
namespace {

struct LoggedLine {
  int level;
  std::string text;
  void* data;
};

std::vector<LoggedLine>& loggedLines() {
  static std::vector<LoggedLine> lines;
  return lines;
}

int printfSink(int level, const char* format, ...) {
  char text[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof(text), format, args);
  va_end(args);
  loggedLines().push_back({level, text, nullptr});
  return 11;
}
int printfSinkB(int, const char*, ...) {
  return 0;
}
int printfSinkC(int, const char*, ...) {
  return 0;
}
int printfSinkD(int, const char*, ...) {
  return 0;
}
int printfSinkE(int, const char*, ...) {
  return 0;
}

int stringSink(int level, const char* text) {
  loggedLines().push_back({level, text, nullptr});
  return 22;
}

int stringDataSink(void* data, int level, const char* text) {
  loggedLines().push_back({level, text, data});
  return 33;
}

class VorpaLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    resetVorpaLogRegistryForTesting();
    loggedLines().clear();
  }
  void TearDown() override { resetVorpaLogRegistryForTesting(); }

  std::vector<std::string> texts() const {
    std::vector<std::string> out;
    for (const LoggedLine& line : loggedLines())
      out.push_back(line.text);
    return out;
  }
};

class CapturingLogSink : public rtc::LogSink {
 public:
  void OnLogLine(const std::string& text) override { lines.push_back(text); }
  std::vector<std::string> lines;
};

TEST_F(VorpaLogTest, FallbackForwardsMarkedLinesToTheProjectLog) {
  CapturingLogSink capture;
  rtc::LogMessage::AddLogToStream(&capture, rtc::LS_INFO);
  vorpaLog(4, "hello %d", 42);
  vorpaLog(6, "broken");
  vorpaLog(12, "odd level");
  rtc::LogMessage::RemoveLogToStream(&capture);
  ASSERT_EQ(capture.lines.size(), 3u);
  EXPECT_NE(
      capture.lines[0].find("[Warning!UnredirectedLogger!!]#I[vorpa]hello 42"),
      std::string::npos)
      << capture.lines[0];
  EXPECT_NE(capture.lines[1].find("#E[vorpa]broken"), std::string::npos);
  EXPECT_NE(capture.lines[2].find("#?[vorpa]odd level"), std::string::npos);
}

TEST_F(VorpaLogTest, PrintfSinksFillSlotsThenRunOut) {
  redirect_printf_to_oslog(printfSink);  // replaces the fallback in slot 0
  for (auto sink : {printfSinkB, printfSinkC, printfSinkD})
    redirect_printf_to_oslog(sink);
  loggedLines().clear();
  redirect_printf_to_oslog(printfSinkE);
  redirect_printf_to_oslog(printfSink);
  redirect_printf_to_oslog(nullptr);
  const std::vector<std::string> got = texts();
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0],
            "[vorpa][vorpa]error: no more space for redirect_printf_to_oslog");
  EXPECT_NE(got[1].find("[vorpa][vorpa]warning: redirect_printf_to_oslog(0x"),
            std::string::npos);
  EXPECT_NE(got[1].find(") already registered"), std::string::npos);
  EXPECT_EQ(got[2],
            "[vorpa][vorpa]error: NULL input for redirect_printf_to_oslog");
  EXPECT_EQ(loggedLines()[2].level, 6);
}

TEST_F(VorpaLogTest, ThresholdOrderAndResults) {
  redirect_printf_to_oslog(printfSink);
  redirect_print_string_to_oslog(stringSink);
  redirect_print_string_to_oslog(stringSink);  // one entry stays
  int user = 0;
  redirect_print_string_to_oslog_with_data(stringDataSink, &user);
  int other = 0;
  redirect_print_string_to_oslog_with_data(stringDataSink, &other);
  loggedLines().clear();
  EXPECT_EQ(vorpaLog(5, "x=%s", "y"), 33);  // the last sink's result
  ASSERT_EQ(loggedLines().size(), 3u);
  for (const LoggedLine& line : loggedLines())
    EXPECT_EQ(line.text, "[vorpa]x=y");
  EXPECT_EQ(loggedLines()[2].data, &other);  // the new user data
  setVorpaLogLevel(6);
  loggedLines().clear();
  EXPECT_EQ(vorpaLog(4, "dropped"), 0);
  EXPECT_EQ(vorpaLog(5, "dropped"), 0);
  EXPECT_TRUE(loggedLines().empty());
  EXPECT_EQ(vorpaLog(6, "[vorpa]twice"), 33);
  EXPECT_EQ(loggedLines()[0].text, "[vorpa][vorpa]twice");
  // Long messages are cut to the buffer.
  const std::string longText(1000, 'a');
  vorpaLog(6, "%s", longText.c_str());
  EXPECT_EQ(loggedLines().back().text.size(),
            static_cast<size_t>(kVorpaLogBufferSize - 1));
}

TEST_F(VorpaLogTest, UnregisteringEmptiesSlots) {
  redirect_print_string_to_oslog(stringSink);
  unregister_redirect_print_string_to_oslog(stringSink);
  unregister_redirect_printf_to_oslog(vorpaFallbackLogSink);
  // Nothing is registered any more: only vsnprintf's count comes back.
  redirect_printf_to_oslog(printfSink);
  loggedLines().clear();
  unregister_redirect_print_string_to_oslog(stringSink);
  unregister_redirect_print_string_to_oslog(nullptr);
  unregister_redirect_print_string_to_oslog_with_data(stringDataSink);
  const std::vector<std::string> got = texts();
  ASSERT_EQ(got.size(), 4u);
  EXPECT_NE(
      got[0].find("[vorpa]fail: unregister_redirect_print_string_to_oslog 0x"),
      std::string::npos);
  EXPECT_EQ(got[1],
            "[vorpa]unregister_redirect_print_string_to_oslog: NULL input");
  EXPECT_NE(
      got[2].find(
          "[vorpa]unregister_redirect_print_string_to_oslog_with_data: 0x"),
      std::string::npos);
  EXPECT_NE(got[3].find("fail: unregister_redirect_print_string_to_oslog"),
            std::string::npos);
  unregister_redirect_printf_to_oslog(printfSink);
  EXPECT_EQ(vorpaLog(6, "abc"), 3);
}

TEST_F(VorpaLogTest, HexAndFileDumps) {
  redirect_printf_to_oslog(printfSink);
  loggedLines().clear();
  vorpaDumpHex("abc", 3, 3, 0);
  ASSERT_EQ(texts(), std::vector<std::string>{"[vorpa]RAW: 61 62 63"});
  loggedLines().clear();
  const std::string twenty = "ABCDEFGHIJKLMNOPQRST";
  vorpaDumpHex(twenty.c_str(), 20, 100, 1);
  ASSERT_EQ(loggedLines().size(), 3u);
  EXPECT_EQ(loggedLines()[0].text, "[vorpa]Text:\n" + twenty);
  EXPECT_EQ(loggedLines()[1].text.size(), 7 + 5 + 16 * 3 - 1);
  EXPECT_EQ(loggedLines()[2].text, "[vorpa]RAW: 51 52 53 54");
  loggedLines().clear();
  vorpaDumpFile("/nonexistent/vorpa/file", 10, 0);
  EXPECT_EQ(texts(), std::vector<std::string>{
                         "[vorpa]Cannot read file: /nonexistent/vorpa/file:"});
  std::string path_buffer = vexo_test::TempRoot() + "/vorpa_dump_XXXXXX";
  char* path = path_buffer.data();
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  FILE* f = fdopen(fd, "wb");
  std::fputs("xyz", f);
  std::fclose(f);
  loggedLines().clear();
  vorpaDumpFile(path, 1, 0);
  EXPECT_EQ(texts(), (std::vector<std::string>{
                         std::string("[vorpa]First 1 byte of ") + path + ":",
                         "[vorpa]RAW: 78"}));
  // Negative lengths used to read a huge count into length + 1 octets.
  for (int negative : {-1, -5}) {
    loggedLines().clear();
    vorpaDumpFile(path, negative, 0);
    EXPECT_EQ(texts(),
              std::vector<std::string>{std::string("[vorpa]First 0 bytes of ") +
                                       path + ":"})
        << negative;
  }
  std::remove(path);
}

}  // namespace
}  // namespace Vorpa
