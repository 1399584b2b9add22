#include "rtc/util/logsdk/log_report_service.h"

#include <condition_variable>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "base/engine/engine_log.h"
#include "base/engine/message_bus.h"
#include "base/engine/vexo_basic_engine_context.h"
#include "base/engine/vexo_rtc_engine_properties.h"
#include "base/rtc/base64.h"
#include "base/rtc/platform_thread.h"
#include "gtest/gtest.h"
#include "rtc/util/logsdk/src/log_sdk_env.h"
#include "rtc/util/logsdk/src/log_transfer.h"
#include "tests/rtc/util/logsdk/https_test_peer.h"
#include "tests/rtc/util/logsdk/logsdk_test_util.h"

namespace vexo {
namespace log_report_service_test_unit {

// Collects the engine log lines of one tag.
class TagLog {
 public:
  explicit TagLog(std::string tag) : tag_(std::move(tag)) {
    SetEngineLogSink([this](int32_t, const std::string& tag,
                            const SourceLocation&, const std::string&,
                            const std::string& text) {
      if (tag != tag_)
        return;
      std::lock_guard<std::mutex> lock(mutex_);
      lines_.push_back(text);
      cv_.notify_all();
    });
  }
  ~TagLog() { SetEngineLogSink(nullptr); }
  size_t Count(const std::string& part) {
    std::lock_guard<std::mutex> lock(mutex_);
    size_t n = 0;
    for (const std::string& line : lines_)
      n += line.find(part) != std::string::npos;
    return n;
  }
  bool WaitFor(const std::string& part) {
    std::unique_lock<std::mutex> lock(mutex_);
    return cv_.wait_for(lock, std::chrono::seconds(60), [&] {
      for (const std::string& line : lines_) {
        if (line.find(part) != std::string::npos)
          return true;
      }
      return false;
    });
  }

 private:
  const std::string tag_;
  std::mutex mutex_;
  std::condition_variable cv_;
  std::vector<std::string> lines_;
};

std::string B64(const std::string& bytes) {
  return rtc::Base64::Encode(bytes);
}

TEST(LogReportServiceTest, BatchGroupsByEngineInBatchOrder) {
  TagLog log("Talv");
  LogReportService service(false);
  std::map<int64_t, std::vector<std::vector<std::string>>> seen;
  std::vector<int64_t> order;
  for (int64_t id : {3, 7}) {
    service.RegisterHook(id, [&, id](const std::vector<std::string>& texts) {
      seen[id].push_back(texts);
      order.push_back(id);
    });
  }
  std::list<PendingRecord> records = {
      {7, std::string("a\0b", 3)}, {3, "ccc"}, {7, "dd"}};
  service.OnRecordBatch(records);
  ASSERT_EQ((std::vector<int64_t>{3, 7}), order);
  ASSERT_EQ(1u, seen[3].size());
  EXPECT_EQ((std::vector<std::string>{B64("ccc")}), seen[3][0]);
  ASSERT_EQ(1u, seen[7].size());
  EXPECT_EQ((std::vector<std::string>{B64(std::string("a\0b", 3)), B64("dd")}),
            seen[7][0]);

  // An engine that has gone: one line per group, no hook.
  service.UnregisterHook(7);
  std::list<PendingRecord> late = {{7, "x"}, {7, "y"}};
  service.OnRecordBatch(late);
  EXPECT_EQ(1u, seen[7].size());
  EXPECT_EQ(1u, log.Count(" post failed with invalid ins id: 7"));
  std::list<PendingRecord> empty;
  service.OnRecordBatch(empty);
  service.UnregisterHook(3);
}

TEST(LogReportServiceTest, TextLogTimerFollowsTheRegisteredEngines) {
  LogReportService service(false);
  EXPECT_FALSE(service.TextLogTimerRunning());
  service.RegisterHook(1, nullptr);
  EXPECT_TRUE(service.TextLogTimerRunning());
  service.RegisterHook(2, nullptr);
  EXPECT_TRUE(service.TextLogTimerRunning());
  service.UnregisterHook(1);
  EXPECT_TRUE(service.TextLogTimerRunning());
  service.UnregisterHook(2);
  EXPECT_FALSE(service.TextLogTimerRunning());
  EXPECT_EQ(0u, service.HookCount());
}

TEST(LogLevelTest, LettersBothWays) {
  const char* letters[] = {"D", "T", "I", "W", "E", "N"};
  for (int32_t s = 0; s < 6; ++s) {
    EXPECT_STREQ(letters[s], LogLevelLetter(s));
    EXPECT_EQ(s, LogLevelFromLetter(letters[s]));
  }
  EXPECT_STREQ("D", LogLevelLetter(-1));
  EXPECT_STREQ("N", LogLevelLetter(9));
  EXPECT_EQ(1, LogLevelFromLetter("X"));
  EXPECT_EQ(1, LogLevelFromLetter(""));
  EXPECT_EQ(1, LogLevelFromLetter("DI"));
}

// The oracle: python3's zlib.compress(text, 9).
std::string PythonDeflate(const logsdk_test::ScratchDir& dir,
                          const std::string& text) {
  dir.Write("in.bin", text);
  std::string out;
  const std::string command =
      "/usr/bin/python3 -c \"import sys,zlib;"
      "d=open(sys.argv[1],'rb').read();"
      "sys.stdout.write(zlib.compress(d,9).hex())\" '" +
      dir.File("in.bin") + "'";
  if (!logsdk_test::RunCommand(command, &out))
    return "python3 failed: " + out;
  return out;
}

std::string Hex(const std::string& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (unsigned char c : bytes) {
    hex += kDigits[c >> 4];
    hex += kDigits[c & 15];
  }
  return hex;
}

TEST(DeflateForLogSdkTest, EqualsZlibLevelNine) {
  ASSERT_TRUE(https_test_peer::ProgramExists("/usr/bin/python3"))
      << "/usr/bin/python3 is missing: run scripts/install_deps.sh";
  EXPECT_EQ("78da030000000001", Hex(DeflateForLogSdk("")));
  logsdk_test::ScratchDir dir;
  std::mt19937 random(105);
  std::string noise(40000, '\0');
  for (char& c : noise)
    c = static_cast<char>(random());
  const std::string inputs[] = {
      "x", std::string(100000, 'a'),
      // Beyond one 8192-octet output buffer: the buffer grows.
      noise, "{\"timestamp\":1,\"data\":[]}"};
  for (const std::string& input : inputs)
    EXPECT_EQ(PythonDeflate(dir, input), Hex(DeflateForLogSdk(input)))
        << input.size();
}

// With file logging off an engine log line becomes a log record on the
// newest engine's bus; with it on, a line of the text log.
TEST(LogReportServiceTest, EngineLogSink) {
  EngineContextRef engine;
  engine.InitRuntime();
  std::vector<std::pair<std::string, std::string>> seen;
  MessageBus::Subscribe(
      1,
      [&](const BusMessage& record) {
        std::string line;
        for (const auto& param : record.params())
          line += param.first + "=" + *param.second->text + ";";
        seen.push_back({line, ""});
        // A line logged while the record is published is not republished.
        LogReportService::OnEngineLog(kEngineLogInfo, "Inner",
                                      SourceLocation("b", 1), "f", "inner");
      },
      "test", engine);
  LogSdkEnv::Instance().SetLogPath("");
  LogReportService::OnEngineLog(kEngineLogWarning, "Http",
                                SourceLocation("a", 12), "Fn", "x");
  ASSERT_EQ(1u, seen.size());
  EXPECT_EQ("log_type=Http;log_level=W;log_content=[" +
                std::to_string(rtc::CurrentThreadId()) + "] (a:12): x;",
            seen[0].first);

  LogSdkEnv::Instance().SetLogPath(logsdk_test::TextLogDir());
  LogReportService::OnEngineLog(kEngineLogInfo, "Http", SourceLocation("a", 13),
                                "Fn", "to the file");
  EXPECT_EQ(1u, seen.size());
  LogTransfer::Instance().FlushTextLog();
  // The text log keeps the folder of its first write for the process.
  std::string files;
  logsdk_test::RunCommand(
      "cat '" + LogTransfer::Instance().text_log().CurrentFileForTesting() +
          "'",
      &files);
  EXPECT_NE(std::string::npos, files.find("[Http][I]")) << files;
  EXPECT_NE(std::string::npos, files.find("(a:13): to the file")) << files;
  MessageBus::Unsubscribe(1, "test", engine);
  engine.ShutdownRuntime();
  EngineContextRegistry::Destroy(engine.engine_id());
}

// Auto-test mode: the engines' settings come from "rtc.auto_test_params";
// one batch of two engines is one body, posted to the URL of the smallest
// engine id, repeated while the server's status is not 0.
class AutoTestServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string log;
    ASSERT_TRUE(ca_.Make(&log)) << log;
    dir_.Write("status0.json", "{\"status\": 0}");
    dir_.Write("status1.json", "{\"status\": 1}");
    std::string error;
    ASSERT_TRUE(server_.Start({"code200=" + dir_.File("status0.json"),
                               "code200=" + dir_.File("status1.json")},
                              &error))
        << error;
    for (EngineContextRef& engine : engines_) {
      CreateEngineProperties(engine);
      ASSERT_TRUE(GetEngineProperties(engine));
    }
  }
  void TearDown() override {
    for (EngineContextRef& engine : engines_) {
      DestroyEngineProperties(engine);
      EngineContextRegistry::Destroy(engine.engine_id());
    }
  }
  std::string Params(size_t role, const char* key, int retries, int batch) {
    return "{\"log_key_name\":\"name\",\"log_key_value\":\"" +
           std::string(key) + "\",\"log_server_url\":\"https://localhost:" +
           std::to_string(server_.port(role)) +
           "/log\",\"upload_max_retry\":" + std::to_string(retries) +
           ",\"log_upload_batch\":" + std::to_string(batch) +
           ",\"log_upload_interval\":800,\"enable_abort_deadlock\":true}";
  }
  size_t Posts() {
    const std::string requests = server_.requests();
    size_t count = 0;
    for (size_t at = requests.find("\"path\": \"/log\"");
         at != std::string::npos;
         at = requests.find("\"path\": \"/log\"", at + 1))
      ++count;
    return count;
  }

  https_test_peer::TempDir dir_;
  https_test_peer::TestCa ca_{dir_};
  https_test_peer::HttpsServer server_{dir_, ca_};
  EngineContextRef engines_[2];
};

TEST_F(AutoTestServiceTest, BatchesArePostedToTheLogServer) {
  TagLog log("Talv");
  LogReportService service(true);
  service.SetLogServerCaFileForTesting(ca_.ca_file());
  const int64_t first = engines_[0].engine_id();
  const int64_t second = engines_[1].engine_id();
  ASSERT_LT(first, second);
  GetEngineProperties(engines_[0])->SetAutoTestParams(Params(0, "v1", 2, 7));
  GetEngineProperties(engines_[1])->SetAutoTestParams(Params(1, "v2", 3, 9));
  service.RegisterHook(first, nullptr);
  EXPECT_EQ(800u, service.LogServerIntervalMs());
  service.RegisterHook(second, nullptr);
  EXPECT_EQ(2u, service.SettingsCount());
  LogServerSettings settings;
  ASSERT_TRUE(service.FirstSettings(&settings));
  EXPECT_EQ("v1", settings.log_key_value);
  EXPECT_TRUE(settings.enable_abort_deadlock);

  std::list<PendingRecord> records = {{static_cast<int32_t>(second), "s"},
                                      {static_cast<int32_t>(first), "f"}};
  service.OnRecordBatch(records);
  ASSERT_TRUE(log.WaitFor("post success"));
  EXPECT_EQ(1u, log.Count("post success status=0 retry times=0 code=200 "
                          "logKey=v1"));
  EXPECT_EQ(1u, Posts());
  const std::string requests = server_.requests();
  const std::string body =
      "\\\"data\\\":[{\\\"name\\\":\\\"v1\\\",\\\"data\\\":"
      "{\\\"pb_data\\\":[\\\"" +
      B64("f") +
      "\\\"]}},{\\\"name\\\":\\\"v2\\\",\\\"data\\\":{"
      "\\\"pb_data\\\":[\\\"" +
      B64("s") + "\\\"]}}]}";
  EXPECT_NE(std::string::npos, requests.find(body)) << requests;

  // The first engine goes: its entry is erased on the logger queue, and the
  // second engine's server (status 1) gets 1 + 3 attempts.
  service.UnregisterHook(first);
  ASSERT_TRUE(service.RunOnLoggerQueueForTesting([] {}));
  ASSERT_EQ(1u, service.SettingsCount());
  std::list<PendingRecord> more = {{static_cast<int32_t>(second), "t"}};
  service.OnRecordBatch(more);
  ASSERT_TRUE(log.WaitFor("logKey=v2"));
  ASSERT_TRUE(
      log.WaitFor("post success status=1 retry times=3 code=200 "
                  "logKey=v2"));
  EXPECT_EQ(3u, log.Count("post failed status=1"));
  EXPECT_EQ(5u, Posts());
  service.UnregisterHook(second);
}

TEST_F(AutoTestServiceTest, MalformedParamsAreLogged) {
  TagLog log("Talv");
  LogReportService service(true);
  GetEngineProperties(engines_[0])
      ->SetAutoTestParams(
          "{\"log_key_name\":\"k\",\"log_key_value\":\"v\","
          "\"log_server_url\":\"u\"}");
  GetEngineProperties(engines_[1])->SetAutoTestParams("[1]");
  service.RegisterHook(engines_[0].engine_id(), nullptr);
  EXPECT_EQ(1u, log.Count("parse auto test params error"));
  LogServerSettings settings;
  ASSERT_TRUE(service.FirstSettings(&settings));
  EXPECT_EQ("u", settings.log_server_url);
  EXPECT_EQ(10, settings.upload_max_retry);
  // An array gives an entry of defaults, without an error line.
  service.RegisterHook(engines_[1].engine_id(), nullptr);
  EXPECT_EQ(1u, log.Count("parse auto test params error"));
  EXPECT_EQ(2u, service.SettingsCount());
  service.UnregisterHook(engines_[0].engine_id());
  service.UnregisterHook(engines_[1].engine_id());
}

}  // namespace log_report_service_test_unit
}  // namespace vexo
