// A few records of the serialising writer as protoc --decode=LogWrapper
// prints them, against readable golden files in
// tests/data/logsdk/writer_golden. VEXO_UPDATE_GOLDEN=1 in the environment
// writes the files instead of comparing.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "rtc/util/logsdk/src/serializing_telemetry_event_writer.h"
#include "tests/support/temp_dir.h"

namespace vexo {
namespace writer_golden_test {

class KeepTransport : public TelemetryRecordTransport {
 public:
  bool IsEventDenied(const std::string&, int32_t) override { return false; }
  bool IsFieldDenied(const std::string&, int32_t, int32_t field) override {
    return field == 1172;  // one denied first-frame field
  }
  uint64_t GetServerTimeMs() override { return 1'700'000'000'500; }
  void Record(int32_t, const std::string&, int32_t, std::string r) override {
    records.push_back(std::move(r));
  }
  void SendCommon(int32_t, const std::string&, const std::string& r) override {
    records.push_back(r);
  }
  void SendEngineCreate(int32_t, const std::string& r) override {
    records.push_back(r);
  }
  void SendEngineDestroy(int32_t, const std::string&) override {}
  std::vector<std::string> records;
};

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)),
                     std::istreambuf_iterator<char>());
}

std::string Decode(const std::string& record, const std::string& dir) {
  const std::string in = dir + "/record.bin";
  const std::string out = dir + "/record.txt";
  std::ofstream(in, std::ios::binary) << record;
  const std::string root = std::string(VEXO_TEST_DATA_DIR) + "/../..";
  const std::string command =
      std::string(VEXO_PROTOC) + " --proto_path='" + root +
      "' --decode=LogWrapper rtc/util/logsdk/proto/log_wrapper.proto < '" + in +
      "' > '" + out + "' 2>&1";
  EXPECT_EQ(std::system(command.c_str()), 0) << ReadAll(out);
  return ReadAll(out);
}

// Two stream fields: a number and a text.
class StreamStatsLessArgs : public StreamsInfoArgs {
 public:
  void ForEachValue(StreamsInfoValueSink& sink) const override {
    sink.OnUInt32(84, 1280);
    sink.OnText(116, "H264");
  }
};

struct Golden {
  const char* name;
  std::function<void(SerializingTelemetryEventWriter&)> write;
};

TEST(SerializingWriterGoldenTest, RecordsDecodeAsTheGoldenFiles) {
  std::string pattern_buffer = vexo_test::TempRoot() + "/writer_golden_XXXXXX";
  char* pattern = pattern_buffer.data();
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  const std::string dir = pattern;
  const Golden goldens[] = {
      {"api_call",
       [](SerializingTelemetryEventWriter& w) {
         w.AddRoom("room_s1");
         w.SetRoomId("room_s1", "room");
         w.SetRoomUserId("room_s1", "alice");
         w.SetRoomSessionId("room_s1", "s1");
         w.WriteRtcSdkApiCall("room_s1", "JoinRoom", 0,
                              "{room_id: room, user_id: alice}");
       }},
      {"first_frame",
       [](SerializingTelemetryEventWriter& w) {
         FirstFrameEventArgs args;
         args.event_type = MakeEventSlot<int32_t>(3);
         args.media_type = MakeEventSlot<int32_t>(1);
         args.event_session_id = MakeEventSlot<uint32_t>(65535);
         args.begin_time_ms = MakeEventSlot<int64_t>(1'700'000'000'000);
         args.success = MakeEventSlot(true);
         args.stop_detail = MakeEventSlot<int32_t>(5000);  // 1172, denied
         args.stream_id = MakeEventSlot<std::string>("alice_main");
         w.WriteRtcFirstFrame("unknown", args);
       }},
      {"media_statistics",
       [](SerializingTelemetryEventWriter& w) {
         PerformanceValues performance;
         performance.cpu_app_usage = 1.0f;
         performance.thread_count = 42u;
         w.WriteRtcMediaStatistics(StreamStatsLessArgs(), performance,
                                   PerfControllerStates(), "10.0.0.1", 1.0f,
                                   0.5f, 0.25f);
       }},
      {"device_record",
       [](SerializingTelemetryEventWriter& w) { w.ReportEngineCreate(); }},
  };
  for (const Golden& golden : goldens) {
    SCOPED_TRACE(golden.name);
    auto transport = std::make_shared<KeepTransport>();
    SerializingTelemetryEventWriter writer(
        3, transport, [] { return int64_t{1'700'000'000'123'999}; });
    writer.SetDeviceId("device-1");
    writer.SetOs(5);
    writer.SetRtcSdkVersion("3.58.1");
    writer.SetEngineSessionId("0123456789abcdef0123456789abcdef");
    writer.SetAppId("app");
    golden.write(writer);
    ASSERT_FALSE(transport->records.empty());
    const std::string text = Decode(transport->records.front(), dir);
    const std::string path = std::string(VEXO_TEST_DATA_DIR) +
                             "/logsdk/writer_golden/" + golden.name + ".txt";
    if (getenv("VEXO_UPDATE_GOLDEN")) {
      std::ofstream(path, std::ios::binary) << text;
      continue;
    }
    EXPECT_EQ(text, ReadAll(path));
  }
  std::system(("rm -rf '" + dir + "'").c_str());
}

}  // namespace writer_golden_test
}  // namespace vexo
