#include "rtc/util/logsdk/log_report.h"

#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "base/engine/icmp_ping_report.h"
#include "base/engine/message_bus.h"
#include "base/engine/persistent_cache.h"
#include "base/engine/vexo_basic_engine_context.h"
#include "base/engine/vexo_rtc_engine_properties.h"
#include "gtest/gtest.h"
#include "rtc/util/logsdk/default_hosts.h"
#include "rtc/util/logsdk/log_report_service.h"
#include "rtc/util/logsdk/src/log_directories.h"
#include "rtc/util/logsdk/src/log_sdk_env.h"
#include "rtc/util/logsdk/src/log_transfer.h"
#include "tests/rtc/util/logsdk/logsdk_test_util.h"

namespace vexo {
namespace log_report_test_unit {

// Keeps the calls of the events and switches the log report makes.
class CallWriter : public TelemetryEventWriter {
 public:
  struct Call {
    std::string operation;
    std::string key;
    std::string name;
    std::string message;
  };
  void WriteRtcSdkApiCall(std::string key,
                          std::string name,
                          int64_t,
                          std::string message) override {
    Add({"api", key, name, message});
  }
  void WriteRtcSdkCallback(std::string key,
                           std::string name,
                           int64_t,
                           std::string message) override {
    Add({"callback", key, name, message});
  }
  void WriteRtcInvokeStatus(std::string key,
                            std::string message,
                            int64_t,
                            std::string api_name,
                            std::string,
                            int64_t) override {
    Add({"invoke", key, api_name, message});
  }
  void WriteRtcIcmpPingEvent(int32_t state,
                             std::string host,
                             std::string,
                             int64_t,
                             float) override {
    Add({"ping", host, std::to_string(state), ""});
  }
  void ReportEngineCreate() override { Add({"create", "", "", ""}); }
  void ReportEngineDestroy() override { Add({"destroy", "", "", ""}); }
  void SetEngineSessionId(std::string value) override {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    session_ = value;
  }
  std::string GetEngineSessionId() override {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return session_;
  }
  void SetOs(int32_t value) override { os_ = value; }
  void RunLocked(const std::function<void()>& function) override {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    function();
  }

  std::vector<Call> Calls() {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return calls_;
  }
  std::vector<Call> Take() {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    std::vector<Call> calls;
    calls.swap(calls_);
    return calls;
  }
  int32_t os_ = -1;

 private:
  void Add(Call call) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    calls_.push_back(std::move(call));
  }
  std::recursive_mutex mutex_;
  std::vector<Call> calls_;
  std::string session_;
};

std::shared_ptr<TelemetryEventWriter> MakeCallWriter() {
  return std::make_shared<CallWriter>();
}

std::shared_ptr<BusParam> Text(const std::string& text) {
  auto value = std::make_shared<std::string>(text);
  return std::make_shared<BusParam>(value, value);
}

// One engine with a bus, a property store and a log report whose writer
// keeps its calls.
class LogReportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine_.InitRuntime();
    engine_.SetAppId("app");
    CreateEngineProperties(engine_);
    properties_ = GetEngineProperties(engine_);
    ASSERT_TRUE(properties_);
    properties_->SetRoomKey("room_sess");
  }
  void TearDown() override {
    DestroyLogReportComponent(engine_);
    DestroyEngineProperties(engine_);
    engine_.ShutdownRuntime();
    EngineContextRegistry::Destroy(engine_.engine_id());
    persistentcache_clear();
  }
  void MakeReport() {
    SetTelemetryEventWriterFactory(&MakeCallWriter);
    CreateLogReportComponent(engine_);
    SetTelemetryEventWriterFactory(nullptr);
    report_ = GetLogReportComponent(engine_);
    ASSERT_TRUE(report_);
    writer_ = static_cast<CallWriter*>(report_->GetEventWriter().get());
  }
  void Publish(int32_t type,
               const std::vector<std::pair<std::string, std::string>>& params) {
    BusMessage record(type, VEXO_FROM_HERE);
    for (const auto& param : params)
      record.AddParam(param.first, Text(param.second));
    record.Post(engine_);
  }

  EngineContextRef engine_;
  std::shared_ptr<EngineProperties> properties_;
  std::shared_ptr<LogReport> report_;
  CallWriter* writer_ = nullptr;
};

TEST_F(LogReportTest, BusRecordsBecomeEvents) {
  MakeReport();
  writer_->Take();
  struct Case {
    int32_t type;
    std::vector<std::pair<std::string, std::string>> params;
    const char* operation;  // empty: dropped
    const char* key;
    const char* name;
    const char* message;
  } cases[] = {
      {0x10001,
       {{"api_name", "muteAudio"}},
       "api",
       "room_sess",
       "muteAudio",
       "{}"},
      {0x10001,
       {{"api_name", "muteAudio"}, {"mute", "1"}},
       "api",
       "room_sess",
       "muteAudio",
       "{mute: 1}"},
      {0x10002,
       {{"callback_name", "onWarning"}, {"warn", "7"}, {"room_id", "x"}},
       "callback",
       "room_sess",
       "onWarning",
       "{warn: 7, room_id: x}"},
      {0x10003,
       {{"api_name", "joinRoom"},
        {"room_id", "r1"},
        {"session_id", "s1"},
        {"user_id", "u"}},
       "api",
       "r1_s1",
       "joinRoom",
       "{user_id: u}"},
      {0x10005,
       {{"callback_name", "onUserJoined"},
        {"room_id", "r1"},
        {"session_id", ""}},
       "callback",
       "r1",
       "onUserJoined",
       "{}"},
      {3,
       {{"key", "app_config"}, {"value", "v1"}},
       "invoke",
       "room_sess",
       "PersistentCacheGetValue",
       "{\"app_config\":\"v1\"}"},
      // A quote in the value is written as it is.
      {4,
       {{"key", "k"}, {"value", "a\"b"}},
       "invoke",
       "room_sess",
       "PersistentCacheSetValue",
       "{\"k\":\"a\"b\"}"},
      // The access layer's entries carry node keys and ICE passwords.
      {4,
       {{"key", "app_env0_access_info_nodes"}, {"value", "{\"pwd\":\"s\"}"}},
       "invoke",
       "room_sess",
       "PersistentCacheSetValue",
       "{\"app_env0_access_info_nodes\":\"******\"}"},
      {3,
       {{"key", "app_env0_access_hosts"}, {"value", "[\"h\"]"}},
       "invoke",
       "room_sess",
       "PersistentCacheGetValue",
       "{\"app_env0_access_hosts\":\"******\"}"},
      {3,
       {{"key", "a_stun_servers"}, {"value", "t"}},
       "invoke",
       "room_sess",
       "PersistentCacheGetValue",
       "{\"a_stun_servers\":\"******\"}"},
      // Records shorter than their publishers make them are dropped.
      {0x10001, {}, "", "", "", ""},
      {0x10005, {{"callback_name", "x"}, {"room_id", "r"}}, "", "", "", ""},
      {0x10003, {{"api_name", "x"}}, "", "", "", ""},
      {3, {{"key", "k"}}, "", "", "", ""},
  };
  for (const Case& c : cases) {
    Publish(c.type, c.params);
    std::vector<CallWriter::Call> calls = writer_->Take();
    if (!*c.operation) {
      EXPECT_TRUE(calls.empty()) << c.type;
      continue;
    }
    ASSERT_EQ(1u, calls.size()) << c.type << " " << c.message;
    EXPECT_EQ(c.operation, calls[0].operation);
    EXPECT_EQ(c.key, calls[0].key) << c.message;
    EXPECT_EQ(c.name, calls[0].name);
    EXPECT_EQ(c.message, calls[0].message);
  }
}

TEST(LogReportCacheValueTest, SecretsAreMasked) {
  struct Case {
    const char* key;
    const char* recorded;
  } cases[] = {
      {"x_access_info", "******"},
      {"x_access_info_domains", "******"},
      {"x_access_info_kcp_nodes", "******"},
      {"x_access_info_report_domains", "******"},
      {"x_access_hosts", "******"},
      {"rtc_sid", "v"},
      {"app_log_websocket_url", "v"},
      {"nodes_count", "v"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.recorded, log_report::CacheRecordValue(c.key, "v")) << c.key;
}

// Once the report is gone its handlers do nothing, though the bus stays.
TEST_F(LogReportTest, RecordsAfterDestructionAreIgnored) {
  MakeReport();
  std::shared_ptr<TelemetryEventWriter> writer = report_->GetEventWriter();
  report_.reset();
  DestroyLogReportComponent(engine_);
  writer_->Take();
  Publish(0x10001, {{"api_name", "late"}});
  EXPECT_TRUE(writer_->Calls().empty());
  EXPECT_FALSE(GetLogReportComponent(engine_));
}

// Construction registers the engine, switches its websocket upload on with
// the registration records; the destructor ends both.
TEST_F(LogReportTest, LifecycleAndTraceUploadSwitch) {
  const size_t hooks = LogReportService::Instance().HookCount();
  MakeReport();
  EXPECT_EQ(hooks + 1, LogReportService::Instance().HookCount());
  EXPECT_EQ(32u, report_->engine_session_id().size());
  EXPECT_EQ(report_->engine_session_id(), writer_->GetEngineSessionId());
  EXPECT_EQ(5, writer_->os_);
  EXPECT_TRUE(properties_->GetLogReportTraceActive());
  std::vector<CallWriter::Call> calls = writer_->Take();
  ASSERT_EQ(1u, calls.size());
  EXPECT_EQ("create", calls[0].operation);

  // Already on: nothing.
  report_->SetTraceUploadEnabled(true);
  EXPECT_TRUE(writer_->Take().empty());
  report_->SetTraceEnabled(false);
  EXPECT_FALSE(report_->trace_upload_enabled());
  EXPECT_FALSE(properties_->GetLogReportTraceActive());
  calls = writer_->Take();
  ASSERT_EQ(1u, calls.size());
  EXPECT_EQ("destroy", calls[0].operation);
  report_->SetTraceUploadEnabled(false);
  EXPECT_TRUE(writer_->Take().empty());
  report_->SetTraceUploadEnabled(true);
  EXPECT_TRUE(properties_->GetLogReportTraceActive());
  calls = writer_->Take();
  ASSERT_EQ(1u, calls.size());
  EXPECT_EQ("create", calls[0].operation);

  std::shared_ptr<TelemetryEventWriter> writer = report_->GetEventWriter();
  report_.reset();
  DestroyLogReportComponent(engine_);
  EXPECT_EQ(hooks, LogReportService::Instance().HookCount());
  calls = writer_->Take();
  ASSERT_EQ(1u, calls.size());
  EXPECT_EQ("destroy", calls[0].operation);
}

TEST_F(LogReportTest, WebSocketUrlChoice) {
  struct Case {
    const char* property;
    const char* cached;
    const char* url;
  } cases[] = {
      {"", "", "wss://log.rtc.corvane.com/report"},
      {"wss://127.0.0.1:9/report", "", "wss://127.0.0.1:9/report"},
      {"wss://127.0.0.1:9/report", "wss://cached.test/report",
       "wss://cached.test/report"},
  };
  for (const Case& c : cases) {
    properties_->SetLogSdkWebsocketUrl(c.property);
    persistentcache_clear();
    if (*c.cached)
      persistentcache_set_value("applog_websocket_url", c.cached, 0, 1.0);
    MakeReport();
    EXPECT_EQ(c.url, LogSdkEnv::Instance().ReportUrl());
    report_->ApplyWebSocketUrl();
    EXPECT_EQ(c.url, LogSdkEnv::Instance().ReportUrl());
    report_.reset();
    DestroyLogReportComponent(engine_);
  }
}

TEST(LogReportExpiryTest, ExpiryParameters) {
  struct Case {
    const char* json;
    uint32_t time;
    uint32_t count;
  } cases[] = {
      {"{\"log_expire_time\":3600,\"log_expire_nums\":7}", 3600, 7},
      // 0 keeps the value in force.
      {"{\"log_expire_nums\":9}", 3600, 9},
      {"{\"log_expire_time\":\"soon\",\"log_expire_nums\":11}", 3600, 11},
      {"[1,2]", 3600, 11},
      {"not json", 3600, 11},
  };
  for (const Case& c : cases) {
    ApplyLogExpireParams(c.json);
    EXPECT_EQ(c.time, LogSdkEnv::Instance().ExpireTime()) << c.json;
    EXPECT_EQ(c.count, LogSdkEnv::Instance().ExpireCount()) << c.json;
  }
}

// Without a log server entry the deadlock settings read false and 5.
TEST(LogReportDeadlockTest, DefaultsWithoutEntry) {
  EXPECT_FALSE(IsAbortOnDeadlockEnabled());
  EXPECT_EQ(5, GetAbortAfterDeadlockTimes());
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Log line records reach the log SDK's text log while its file logging is
// on, except the peer connection's monitor lines.
TEST_F(LogReportTest, LogLineRecordsReachTheTextLog) {
  LogSdkEnv::Instance().SetLogPath(logsdk_test::TextLogDir());
  MakeReport();
  Publish(1, {{"log_type", "Webrtc"},
              {"log_level", "X"},
              {"log_content", "webrtc line one"}});
  Publish(1, {{"log_type", "live_webrtc_monitor_log"},
              {"log_level", "I"},
              {"log_content", "monitor line"}});
  LogTransfer::Instance().FlushTextLog();
  // The text log keeps the folder of its first write for the process.
  const std::string file =
      LogTransfer::Instance().text_log().CurrentFileForTesting();
  ASSERT_FALSE(file.empty());
  const std::string text = ReadAll(file);
  EXPECT_NE(std::string::npos, text.find("webrtc line one")) << text;
  EXPECT_EQ(std::string::npos, text.find("monitor line")) << text;

  // File logging off: ignored.
  LogSdkEnv::Instance().SetLogPath("");
  Publish(1, {{"log_type", "Webrtc"},
              {"log_level", "I"},
              {"log_content", "while off"}});
  LogTransfer::Instance().FlushTextLog();
  EXPECT_EQ(std::string::npos, ReadAll(file).find("while off"));
}

// Each process starts a new text log file, which prunes the folder: the
// logs of the runs before it stay while they fit the log report's limit,
// the oldest beyond it go.
TEST_F(LogReportTest, NewTextLogFileKeepsEarlierRunsWithinTheLimit) {
  logsdk_test::ScratchDir root;
  LogSdkEnv::Instance().SetLogPath(root.path());
  const std::string dir = LogSdkEnv::Instance().LogDir();
  ASSERT_TRUE(logsdk::MakeDirectories(dir));
  const std::string earlier[] = {"2020-01-03_120000.log",
                                 "2020-01-02_120000.log",
                                 "2020-01-01_120000.log"};
  for (const std::string& name : earlier)
    std::ofstream(dir + "/" + name) << std::string(100 * 1024, 'x');
  // Older still, and past the limit together with the newer ones.
  std::ofstream(dir + "/2019-12-31_120000.log")
      << std::string(LogReport::kTextLogSizeLimitMiB * 1048576, 'y');
  LogTransfer::Instance().text_log().ResetForTesting();
  MakeReport();
  LogTransfer::Instance().WriteLog(2, "Test", "", "", "this run");
  LogTransfer::Instance().FlushTextLog();
  const std::string current =
      LogTransfer::Instance().text_log().CurrentFileForTesting();
  EXPECT_EQ(dir, current.substr(0, dir.size()));
  EXPECT_NE(std::string::npos, ReadAll(current).find("this run"));
  for (const std::string& name : earlier)
    EXPECT_TRUE(std::ifstream(dir + "/" + name).good()) << name;
  EXPECT_FALSE(std::ifstream(dir + "/2019-12-31_120000.log").good());
  // Later tests write to the folder they name.
  LogTransfer::Instance().text_log().ResetForTesting();
  LogSdkEnv::Instance().SetLogPath(logsdk_test::TextLogDir());
}

// The ICMP ping task's results become "RtcIcmpPingEventMessage" events of
// the engine's log report once the component exists, and are dropped again
// once it is gone.
TEST_F(LogReportTest, IcmpPingResultsBecomeTelemetryEvents) {
  MakeReport();
  writer_->Take();
  ReportIcmpPing(engine_, 0, "example.test", "127.0.0.1", 3, 0.2f);
  std::vector<CallWriter::Call> calls = writer_->Take();
  ASSERT_EQ(1u, calls.size());
  EXPECT_EQ("ping", calls[0].operation);
  EXPECT_EQ("example.test", calls[0].key);
  std::shared_ptr<TelemetryEventWriter> writer = report_->GetEventWriter();
  report_.reset();
  DestroyLogReportComponent(engine_);
  writer_->Take();
  ReportIcmpPing(engine_, 1, "example.test", "", 0, 1.0f);
  EXPECT_TRUE(writer_->Calls().empty());
}

TEST_F(LogReportTest, ServerValues) {
  MakeReport();
  LogReportServerConfig config = report_->server_config();
  EXPECT_FALSE(config.enable_abort_deadlock);
  EXPECT_EQ(config.abort_after_deadlock_times, 10);
  report_->SetServerConfig(true, 3);
  report_->SetServerConfig(true, -4);
  config = report_->server_config();
  EXPECT_TRUE(config.enable_abort_deadlock);
  EXPECT_EQ(config.abort_after_deadlock_times, 3);
}

// Tests that keep engines on the machine override the built-in hosts: no
// built-in upload address is left then. (Last in the file: the override
// holds for the rest of the process.)
TEST_F(LogReportTest, NoBuiltInUploadAddressWhileHostsAreOverridden) {
  DefaultHostProvider::OverrideForTesting({}, {});
  EXPECT_EQ("", DefaultHostProvider::Instance().GetLogReportHost());
  MakeReport();
  EXPECT_EQ("", LogSdkEnv::Instance().ReportUrl());
}

}  // namespace log_report_test_unit
}  // namespace vexo
