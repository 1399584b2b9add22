#include "rtc/util/logsdk/webrtc_log_sink.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/engine/bus_param.h"
#include "base/engine/message_bus.h"
#include "base/engine/vexo_basic_engine_context.h"
#include "gtest/gtest.h"

namespace vexo {
namespace {

struct LogRecord {
  std::vector<std::string> names;
  std::vector<std::string> values;
  int line = 0;
};

class WebRtcLogSinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine_ = EngineContextRef(EngineContextRegistry::Create());
    auto bus = std::make_shared<MessageBus>();
    bus->SetEnabled(true);
    engine_.SetComponent(kSlotMessageBus, bus);
    MessageBus::Subscribe(
        1,
        [this](const BusMessage& message) {
          LogRecord record;
          for (const auto& param : message.params()) {
            record.names.push_back(param.first);
            record.values.push_back(*param.second->text);
          }
          record.line = message.location().line();
          std::lock_guard<std::mutex> lock(mutex_);
          records_.push_back(record);
        },
        "test", engine_);
  }
  void TearDown() override {
    EngineContextRegistry::Destroy(engine_.engine_id());
  }
  std::vector<LogRecord> Records() {
    std::lock_guard<std::mutex> lock(mutex_);
    return records_;
  }

  EngineContextRef engine_{0};
  std::mutex mutex_;
  std::vector<LogRecord> records_;
};

TEST_F(WebRtcLogSinkTest, LinesBecomeLogRecordsOfTheNewestEngine) {
  WebRtcLogSink* sink = GetWebRtcLogSink(engine_, "info");
  ASSERT_NE(nullptr, sink);
  // Later engines share the one sink.
  EXPECT_EQ(sink, GetWebRtcLogSink(engine_, "debug"));
  CreateWebRtcLogSink(engine_, "none");
  ReleaseWebRtcLogSink(engine_);
  EXPECT_TRUE(WebRtcLogSinkCreated());

  sink->OnLogLine("x", rtc::LS_WARNING, "Port");
  sink->OnLogLine("plain");
  sink->OnLogLine("odd", static_cast<rtc::LoggingSeverity>(9));
  // Only the lines of this test (other threads may log meanwhile).
  std::vector<LogRecord> records;
  for (const LogRecord& record : Records()) {
    const std::string& text = record.values.back();
    if (text == "x" || text == "plain" || text == "odd")
      records.push_back(record);
  }
  ASSERT_EQ(3u, records.size());
  const std::vector<std::string> names = {"log_type", "log_level",
                                          "log_content"};
  EXPECT_EQ(names, records[0].names);
  EXPECT_EQ((std::vector<std::string>{"Port", "W", "x"}), records[0].values);
  EXPECT_EQ(133, records[0].line);
  EXPECT_EQ((std::vector<std::string>{"Nimbra", "I", "plain"}),
            records[1].values);
  EXPECT_EQ(109, records[1].line);
  EXPECT_EQ((std::vector<std::string>{"Nimbra", "I", "odd"}),
            records[2].values);
  EXPECT_EQ(121, records[2].line);
}

TEST_F(WebRtcLogSinkTest, BaseLayerLinesReachTheBus) {
  GetWebRtcLogSink(engine_, "info");
  RTC_LOG(LS_WARNING) << "webrtc-sink-marker";
  bool found = false;
  for (const LogRecord& record : Records()) {
    if (record.values.size() == 3 &&
        record.values[2].find("webrtc-sink-marker") != std::string::npos) {
      found = true;
      EXPECT_EQ("W", record.values[1]);
    }
  }
  EXPECT_TRUE(found);
}

TEST(WebRtcLogSinkLevelTest, Letters) {
  const char* expected[] = {"D", "T", "I", "W", "E", "N"};
  for (int i = 0; i < 6; ++i)
    EXPECT_STREQ(expected[i], WebRtcLogSink::LevelName(i));
  EXPECT_STREQ("I", WebRtcLogSink::LevelName(-1));
  EXPECT_STREQ("I", WebRtcLogSink::LevelName(9));
}

}  // namespace
}  // namespace vexo
