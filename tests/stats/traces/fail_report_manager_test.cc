// The failure-report manager's frame-trace registry and publish results.
#include "stats/traces/fail_report_manager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/engine/vexo_basic_engine_context.h"
#include "rtc/util/logsdk/log_report.h"

namespace vexo {
namespace fail_report_manager_test {

class FailReportManagerTest : public ::testing::Test {
 protected:
  void SetUp() override { CreateLogReportComponent(engine_); }
  void TearDown() override {
    DestroyLogReportComponent(engine_);
    EngineContextRegistry::Destroy(engine_.engine_id());
  }
  std::vector<TelemetryEvent> Failures() {
    std::vector<TelemetryEvent> found;
    for (const TelemetryEvent& e : GetLogReportComponent(engine_)->Events()) {
      if (e.event_name == "RtcPublishFail")
        found.push_back(e);
    }
    return found;
  }
  static PublishResultRecord Record(const std::string& room,
                                    const std::string& session,
                                    bool screen) {
    PublishResultRecord r;
    r.room_id = room;
    r.session_id = session;
    r.user_id = "me";
    r.is_screen = screen;
    r.event_session_id = "es-" + room;
    return r;
  }

  EngineContextRef engine_;
  FailReportManager manager_{engine_};
};

TEST(FailReportReasonTest, TextsAndCodesOfTheReasons) {
  const struct {
    int32_t reason;
    const char* text;
  } kCases[] = {
      {0, "leave room"},
      {1, "ack failed"},
      {2, "set answer sdp failed"},
      {3, "ice failed"},
      {4, "stream failed"},
      {5, "network reconnected"},
      {6, "join room ack failed"},
      {7, "unknown"},
      {-1, "unknown"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.reason);
    EXPECT_STREQ(FailReportReasonText(c.reason), c.text);
    if (c.reason >= 0 && c.reason <= 6) {
      EXPECT_EQ(FailReportReasonCode(c.text), c.reason);
    }
  }
  EXPECT_EQ(FailReportReasonCode("unknown"), -1);
}

TEST_F(FailReportManagerTest, TracesAreFoundByTheirWholeIdentity) {
  manager_.AddSendFrameTrace(SendFrameTrace({"r1", "s1", "me", false}));
  manager_.AddSendFrameTrace(SendFrameTrace({"r1", "s1", "me", true}));
  RecvFrameTrace remote({"r1", "s1", "bob", false});
  remote.SetStreamId("st-bob");
  manager_.AddRecvFrameTrace(remote);
  manager_.AddRecvFrameTrace(RecvFrameTrace({"r1", "s1", "bob", true}));

  SendFrameTrace* main = manager_.FindSendFrameTrace("r1", "s1", "me", false);
  SendFrameTrace* screen = manager_.FindSendFrameTrace("r1", "s1", "me", true);
  ASSERT_NE(main, nullptr);
  ASSERT_NE(screen, nullptr);
  EXPECT_NE(main, screen);
  // A stored copy: changing it shows through the finder.
  main->SetAudioUnmuted(false);
  EXPECT_FALSE(
      manager_.FindSendFrameTrace("r1", "s1", "me", false)->audio_unmuted());
  EXPECT_EQ(manager_.FindSendFrameTrace("r1", "s2", "me", false), nullptr);
  EXPECT_EQ(manager_.FindSendFrameTrace("r2", "s1", "me", false), nullptr);
  EXPECT_EQ(manager_.FindRecvFrameTrace("r1", "s1", "me", false), nullptr);

  manager_.FinishRecvFrameTrace("st-bob");
  RecvFrameTrace* bob = manager_.FindRecvFrameTrace("r1", "s1", "bob", false);
  ASSERT_NE(bob, nullptr);
  EXPECT_TRUE(bob->stream_id().empty());
  EXPECT_FALSE(bob->subscribed());

  // Both of the user's traces go, whatever their screen flag.
  manager_.RemoveUserRecvTraces("r1", "s1", "bob");
  EXPECT_EQ(manager_.recv_trace_count(), 0u);
  EXPECT_EQ(manager_.send_trace_count(), 2u);
}

TEST_F(FailReportManagerTest, PublishAttemptsEndInSuccessOrOneFailure) {
  manager_.OnPublishInit(Record("r1", "s1", false));
  manager_.OnPublishRequest(Record("r1", "s1", false));
  manager_.OnPublishRequest(Record("r1", "s1", true));
  ASSERT_EQ(manager_.publish_attempts().size(), 2u);

  manager_.OnPublishSuccess(Record("r1", "s1", false));
  ASSERT_EQ(manager_.publish_attempts().size(), 1u);
  EXPECT_TRUE(manager_.publish_attempts()[0].is_screen);
  EXPECT_TRUE(Failures().empty());

  PublishResultRecord failed = Record("r1", "s1", true);
  failed.reason = FailReportReasonText(3);
  manager_.OnPublishFailed(failed);
  EXPECT_TRUE(manager_.publish_attempts().empty());
  std::vector<TelemetryEvent> failures = Failures();
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_EQ(failures[0].result, 3);
  EXPECT_EQ(failures[0].message, "ice failed");
  EXPECT_EQ(failures[0].room_key, "r1_s1");
  EXPECT_EQ(failures[0].sdk_api_name, "es-r1");

  PublishResultRecord changed = Record("r1", "s1", false);
  changed.state = 6;
  manager_.OnPublishStateChange(changed);
  ASSERT_EQ(manager_.publish_streams().size(), 1u);
  EXPECT_EQ(manager_.publish_streams()[0].state, 6);
}

TEST_F(FailReportManagerTest, LeavingARoomFailsOnlyItsOwnAttempts) {
  manager_.AddSendFrameTrace(SendFrameTrace({"r1", "s1", "me", false}));
  manager_.AddRecvFrameTrace(RecvFrameTrace({"r1", "s1", "bob", false}));
  manager_.AddSendFrameTrace(SendFrameTrace({"r2", "s2", "me", false}));
  manager_.OnPublishInit(Record("r1", "s1", false));
  manager_.OnPublishRequest(Record("r1", "s1", false));
  manager_.OnPublishRequest(Record("r2", "s2", false));
  // Same room id, an earlier session: not this room.
  manager_.OnPublishRequest(Record("r1", "old", false));

  manager_.OnRoomLeave("r1", "s1");
  std::vector<TelemetryEvent> failures = Failures();
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_EQ(failures[0].result, 0);
  EXPECT_EQ(failures[0].message, "leave room");
  EXPECT_EQ(manager_.publish_attempts().size(), 2u);
  EXPECT_TRUE(manager_.publish_streams().empty());
  EXPECT_EQ(manager_.send_trace_count(), 1u);
  EXPECT_EQ(manager_.recv_trace_count(), 0u);

  manager_.ReportPendingStreamResults();
  EXPECT_EQ(Failures().size(), 3u);
  EXPECT_TRUE(manager_.publish_attempts().empty());
  EXPECT_EQ(manager_.pending_reports_flushed(), 1);
}

TEST_F(FailReportManagerTest, SubscribeAttemptsEndInSuccessOrOneFailure) {
  auto record = [](const std::string& media_id, const std::string& session) {
    SubscribeResultRecord r;
    r.media_stream_id = media_id;
    r.user_id = "bob-" + media_id;
    r.event_session_id = "es-" + media_id;
    r.room_id = "r1";
    r.session_id = session;
    return r;
  };
  manager_.OnSubscribeInit(record("m1", "s1"));
  manager_.OnSubscribeRequest(record("m1", "s1"));
  manager_.OnSubscribeRequest(record("m2", "s1"));
  manager_.OnSubscribeRequest(record("m3", "other"));
  manager_.OnSubscribeSuccess(record("m1", "s1"));
  ASSERT_EQ(manager_.subscribe_attempts().size(), 2u);
  SubscribeResultRecord changed = record("m1", "s1");
  changed.state = 6;
  manager_.OnSubscribeStateChange(changed);
  ASSERT_EQ(manager_.subscribe_streams().size(), 1u);
  EXPECT_EQ(manager_.subscribe_streams()[0].state, 6);

  SubscribeResultRecord failed = record("m2", "s1");
  failed.reason = FailReportReasonText(4);
  manager_.OnSubscribeFailed(failed);
  manager_.OnRoomLeave("r1", "s1");
  std::vector<TelemetryEvent> failures;
  for (const TelemetryEvent& e : GetLogReportComponent(engine_)->Events()) {
    if (e.event_name == "RtcSubscribeFail")
      failures.push_back(e);
  }
  // The other session's attempt is still pending after the leave.
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_EQ(failures[0].message, "stream failed");
  EXPECT_EQ(failures[0].result, 4);
  EXPECT_EQ(failures[0].sdk_api_name, "es-m2");
  EXPECT_TRUE(manager_.subscribe_streams().empty());
  ASSERT_EQ(manager_.subscribe_attempts().size(), 1u);
  manager_.ReportPendingStreamResults();
  EXPECT_TRUE(manager_.subscribe_attempts().empty());
}

TEST_F(FailReportManagerTest, IceStateSixIsIgnored) {
  EXPECT_EQ(manager_.ice_connection_state(), 6);
  manager_.SetIceConnectionState(3);
  manager_.SetIceConnectionState(6);
  EXPECT_EQ(manager_.ice_connection_state(), 3);
}

TEST(FailReportManagerNoEngineTest, FailuresWithoutAnEngineAreOnlyDropped) {
  FailReportManager manager;
  PublishResultRecord record;
  record.room_id = "r";
  manager.OnPublishRequest(record);
  record.reason = "ack failed";
  manager.OnPublishFailed(record);
  EXPECT_TRUE(manager.publish_attempts().empty());
}

}  // namespace fail_report_manager_test
}  // namespace vexo
