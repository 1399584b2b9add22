#include <stdio.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "base/rtc/platform_file.h"
#include "base/rtc/time_utils.h"
#include "gtest/gtest.h"
#include "pc/event_log/ice_event_log.h"
#include "pc/event_log/rtc_event_log.h"
#include "pc/event_log/rtc_event_log_output_file.h"
#include "tests/base/rtc/util_test_log_sink.h"
#include "tests/support/temp_dir.h"

namespace vexo {
namespace rtc_event_log_test {

// Keeps every record it is given.
class StoringEventLog : public RtcEventLog {
 public:
  bool StartLogging(std::unique_ptr<RtcEventLogOutput>, int64_t) override {
    return true;
  }
  void StopLogging() override {}
  void Log(std::unique_ptr<EventLogRecord> record) override {
    records.push_back(std::move(record));
  }
  std::vector<std::unique_ptr<EventLogRecord>> records;
};

TEST(IceEventLogTest, NothingIsStoredWithoutAnEventLog) {
  IceEventLog ice_log;
  CandidatePairDescription desc;
  desc.local_candidate_type = 2;
  ice_log.LogCandidatePairConfig(kIceCandidatePairAdded, 7, desc);
  ice_log.LogCandidatePairEvent(kIceCheckRequestSent, 7, 99);
  StoringEventLog log;
  ice_log.set_event_log(&log);
  ice_log.DumpDescriptionsAsConfigRecords();
  EXPECT_TRUE(log.records.empty());
}

TEST(IceEventLogTest, DumpRecordsTheLatestDescriptionOfEachPair) {
  IceEventLog ice_log;
  StoringEventLog log;
  ice_log.set_event_log(&log);
  CandidatePairDescription first;
  first.remote_candidate_type = 1;
  CandidatePairDescription second;
  second.remote_candidate_type = 3;
  ice_log.LogCandidatePairConfig(kIceCandidatePairAdded, 5, first);
  ice_log.LogCandidatePairConfig(kIceCandidatePairSelected, 5, second);
  ice_log.LogCandidatePairEvent(kIceCheckResponseReceived, 5, 0xabcd);
  ASSERT_EQ(3u, log.records.size());
  auto* event = static_cast<CandidatePairEventRecord*>(log.records[2].get());
  EXPECT_EQ(kEventLogCandidatePairEvent, event->GetType());
  EXPECT_EQ(kIceCheckResponseReceived, event->type());
  EXPECT_EQ(0xabcdu, event->transaction_id());

  log.records.clear();
  ice_log.DumpDescriptionsAsConfigRecords();
  ASSERT_EQ(1u, log.records.size());
  auto* config = static_cast<CandidatePairConfigRecord*>(log.records[0].get());
  EXPECT_EQ(kIceCandidatePairUpdated, config->type());
  EXPECT_EQ(5u, config->candidate_pair_id());
  EXPECT_EQ(3, config->description().remote_candidate_type);
}

// A clock fixed at one instant, so a copy made later can be told apart.
class EventLogTestClock : public rtc::ClockInterface {
 public:
  int64_t TimeNanos() const override { return nanos; }
  int64_t nanos = 5000000;
};

TEST(EventLogRecordTest, TypeIdsAndCopiesKeepTheirTimestamp) {
  EventLogTestClock clock;
  rtc::ClockInterface* previous = rtc::SetInjectedClock(&clock);
  DtlsTransportStateRecord state(2);
  DtlsWritableStateRecord writable(true);
  CandidatePairConfigRecord config(kIceCandidatePairDestroyed, 1,
                                   CandidatePairDescription());
  CandidatePairEventRecord event(kIceCheckRequestReceived, 1, 2);
  clock.nanos += 3000000;
  std::unique_ptr<EventLogRecord> copies[] = {state.Copy(), writable.Copy(),
                                              config.Copy(), event.Copy()};
  rtc::SetInjectedClock(previous);
  const int32_t expected_types[] = {7, 8, 9, 10};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(expected_types[i], copies[i]->GetType());
    EXPECT_FALSE(copies[i]->IsConfigEvent());
    EXPECT_EQ(5000, copies[i]->timestamp_us());
  }
  EXPECT_EQ(2, static_cast<DtlsTransportStateRecord*>(copies[0].get())
                   ->dtls_transport_state());
}

TEST(RtcEventLogTest, DiscardingLogRefusesToStart) {
  RtcEventLogFactory factory;
  std::unique_ptr<RtcEventLog> log = factory.CreateRtcEventLog(1);
  ASSERT_NE(nullptr, log);
  EXPECT_FALSE(log->StartLogging(nullptr, 5000));
  log->Log(std::make_unique<DtlsWritableStateRecord>(false));
  log->StopLogging();
}

class RtcEventLogOutputFileTest : public ::testing::Test {
 protected:
  RtcEventLogOutputFileTest() {
    std::string name_buffer = vexo_test::TempRoot() + "/vexo_event_log_XXXXXX";
    char* name = name_buffer.data();
    int fd = mkstemp(name);
    close(fd);
    path_ = name;
  }
  ~RtcEventLogOutputFileTest() override { unlink(path_.c_str()); }

  std::string ReadFile() {
    std::string out;
    FILE* f = fopen(path_.c_str(), "rb");
    char buf[256];
    size_t n;
    while (f && (n = fread(buf, 1, sizeof(buf), f)) > 0)
      out.append(buf, n);
    if (f)
      fclose(f);
    return out;
  }

  std::string path_;
};

TEST_F(RtcEventLogOutputFileTest, MaximumSizeIsReachedExactlyThenCloses) {
  rtc::test::CapturingLogSink sink;
  {
    RtcEventLogOutputFile output(path_, 100);
    ASSERT_TRUE(output.IsActive());
    EXPECT_TRUE(output.Write(std::string(60, 'a')));
    EXPECT_FALSE(output.Write(std::string(41, 'b')));
    EXPECT_TRUE(sink.Contains("Max file size reached."));
    EXPECT_FALSE(output.IsActive());
    EXPECT_FALSE(output.Write("c"));
  }
  EXPECT_EQ(std::string(60, 'a'), ReadFile());

  RtcEventLogOutputFile exact(path_, 100);
  EXPECT_TRUE(exact.Write(std::string(60, 'a')));
  EXPECT_TRUE(exact.Write(std::string(40, 'b')));
  EXPECT_TRUE(exact.IsActive());
}

TEST_F(RtcEventLogOutputFileTest, UnlimitedAndTruncatedOnOpen) {
  {
    RtcEventLogOutputFile output(path_, 100);
    EXPECT_TRUE(output.Write("old"));
  }
  {
    RtcEventLogOutputFile output(path_);
    EXPECT_TRUE(output.Write(std::string(100000, 'x')));
    EXPECT_EQ(100000u, output.written_bytes());
  }
  EXPECT_EQ(100000u, ReadFile().size());
}

TEST_F(RtcEventLogOutputFileTest, InvalidDescriptorLeavesSinkInactive) {
  rtc::test::CapturingLogSink sink;
  RtcEventLogOutputFile output(rtc::kInvalidPlatformFileValue);
  EXPECT_FALSE(output.IsActive());
  EXPECT_TRUE(sink.Contains("Invalid file. WebRTC event log not started."));
  EXPECT_FALSE(output.Write("x"));
}

TEST_F(RtcEventLogOutputFileTest, FailedWriteClosesTheSink) {
  rtc::PlatformFile full = rtc::OpenFileReadWrite("/dev/full");
  if (full == rtc::kInvalidPlatformFileValue)
    GTEST_SKIP() << "/dev/full is not available";
  rtc::test::CapturingLogSink sink;
  RtcEventLogOutputFile output(full);
  ASSERT_TRUE(output.IsActive());
  EXPECT_FALSE(output.Write(std::string(1 << 20, 'x')));
  EXPECT_TRUE(sink.Contains("Write to WebRtcEventLog file failed."));
  EXPECT_FALSE(output.IsActive());
}

}  // namespace rtc_event_log_test
}  // namespace vexo
