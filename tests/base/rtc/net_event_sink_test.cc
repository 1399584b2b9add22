#include "base/rtc/net_event_sink.h"

#include <string>
#include <utility>
#include <vector>

#include "gtest/gtest.h"

namespace rtc {
namespace {

class EventRecordingSink : public NetEventSink {
 public:
  void OnEngineEvent(const std::string& name,
                     const std::string& body) override {
    engine_events.emplace_back(name, body);
  }
  void OnNetEvent(const std::string& name, const std::string& body) override {
    net_events.emplace_back(name, body);
  }
  void OnBandwidthStateChangeEvent(int) override {}
  void OnProxyEvent(const std::string&,
                    const std::string&,
                    const std::string&,
                    const std::string&,
                    int,
                    int64_t) override {}

  std::vector<std::pair<std::string, std::string>> net_events;
  std::vector<std::pair<std::string, std::string>> engine_events;
};

class NetEventSinkTest : public ::testing::Test {
 protected:
  NetEventSinkTest() { NetEventSink::SetSink(&sink_); }
  ~NetEventSinkTest() override { NetEventSink::SetSink(nullptr); }
  EventRecordingSink sink_;
};

TEST_F(NetEventSinkTest, ReportsNumberedEventsInRange) {
  Json::Value body(Json::objectValue);
  NetEventSink::Report(NetEventSink::Instance(), 0, body);
  NetEventSink::Report(NetEventSink::Instance(), 31, body);
  EXPECT_TRUE(sink_.net_events.empty());

  NetEventSink::Report(NetEventSink::Instance(), 30, body);
  ASSERT_EQ(1u, sink_.net_events.size());
  EXPECT_EQ("p2p_pair_selected", sink_.net_events[0].first);
  EXPECT_EQ("{}\n", sink_.net_events[0].second);

  body["dtls_role"] = "client";
  NetEventSink::Report(NET_EVENT_DTLS_STATE_CHANGE, body);
  ASSERT_EQ(2u, sink_.net_events.size());
  EXPECT_EQ("dtls_state_change", sink_.net_events[1].first);
  EXPECT_EQ("{\n   \"dtls_role\" : \"client\"\n}\n",
            sink_.net_events[1].second);
}

TEST_F(NetEventSinkTest, EngineEventsPassEvenWithoutName) {
  NetEventSink::ReportEngineEvent(NetEventSink::Instance(), 1,
                                  Json::Value(Json::objectValue));
  NetEventSink::ReportEngineEvent(NetEventSink::Instance(), 10,
                                  Json::Value(Json::objectValue));
  ASSERT_EQ(2u, sink_.engine_events.size());
  EXPECT_EQ("proxy_changed", sink_.engine_events[0].first);
  EXPECT_EQ("", sink_.engine_events[1].first);
}

TEST_F(NetEventSinkTest, NothingWithoutSink) {
  NetEventSink::SetSink(nullptr);
  EXPECT_EQ(nullptr, NetEventSink::Current());
  NetEventSink::Report(NET_EVENT_ICE_STATE_CHANGE,
                       Json::Value(Json::objectValue));
  NetEventSink::ReportEngineEvent(NetEventSink::Instance(), 1,
                                  Json::Value(Json::objectValue));
  EXPECT_TRUE(sink_.net_events.empty());
  EXPECT_TRUE(sink_.engine_events.empty());
}

TEST(NetEventNamesTest, Tables) {
  EXPECT_STREQ("ice_state_change", NetEventSink::NetEventName(1));
  EXPECT_STREQ("socket_send_error", NetEventSink::NetEventName(27));
  EXPECT_STREQ("socket_recv_error", NetEventSink::NetEventName(28));
  EXPECT_STREQ("", NetEventSink::NetEventName(0));
  EXPECT_STREQ("", NetEventSink::NetEventName(-3));
  EXPECT_STREQ("unknown", NetEventSink::EngineEventName(0));
  EXPECT_STREQ("audio_device_cost", NetEventSink::EngineEventName(9));
  EXPECT_STREQ("", NetEventSink::EngineEventName(10));
}

}  // namespace
}  // namespace rtc
