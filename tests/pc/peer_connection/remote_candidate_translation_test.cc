#include "pc/peer_connection/remote_candidate_translation.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/rtc/socket_address.h"
#include "tests/base/rtc/util_test_log_sink.h"

namespace vexo {
namespace remote_candidate_translation_test {

struct ReportedEvent {
  std::string name;
  Json::Value body;
};

class EventRecorder : public rtc::NetEventSink {
 public:
  void OnEngineEvent(const std::string&, const std::string&) override {}
  void OnNetEvent(const std::string& name, const std::string& body) override {
    ReportedEvent event;
    event.name = name;
    Json::CharReaderBuilder builder;
    std::string errors;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    reader->parse(body.data(), body.data() + body.size(), &event.body, &errors);
    events.push_back(event);
  }
  void OnBandwidthStateChangeEvent(int) override {}
  void OnProxyEvent(const std::string&,
                    const std::string&,
                    const std::string&,
                    const std::string&,
                    int,
                    int64_t) override {}
  std::vector<ReportedEvent> events;
};

Candidate HostCandidate(const std::string& ip, int port) {
  return Candidate(1, "udp", rtc::SocketAddress(ip, port), 2122260223, "uf",
                   "pw", "local", 0, "1");
}

TEST(RemoteCandidateTranslationTest, Nat64RewritesIpv4Candidates) {
  EventRecorder recorder;
  rtc::NetEventSink::Slot slot(&recorder);
  Nat64Settings nat64;
  nat64.enabled = true;
  nat64.prefix = "64:ff9b::";
  const Candidate received = HostCandidate("192.0.2.1", 5000);
  std::vector<Candidate> used =
      TranslateRemoteCandidate(received, nat64, &slot);
  ASSERT_EQ(1u, used.size());
  EXPECT_EQ("64:ff9b::c000:201", used[0].address().ipaddr().ToString());
  EXPECT_EQ(5000, used[0].address().port());
  EXPECT_EQ(received.priority(), used[0].priority());
  EXPECT_EQ("uf", used[0].username());
  EXPECT_EQ(received.type(), used[0].type());

  ASSERT_EQ(2u, recorder.events.size());
  EXPECT_EQ("translate_remote_candidate", recorder.events[0].name);
  EXPECT_EQ("add_remote_candidate", recorder.events[1].name);
  const Json::Value& body = recorder.events[0].body;
  EXPECT_EQ(body, recorder.events[1].body);
  EXPECT_EQ("[64:ff9b::c000:201]:5000", body["remote_addr"].asString());
  EXPECT_EQ("192.0.2.1:5000", body["origin_addr"].asString());
  EXPECT_EQ("udp", body["protocol"].asString());
  EXPECT_EQ(received.type(), body["cand_type"].asString());
  EXPECT_EQ(2122260223u, body["priority"].asUInt());
  EXPECT_EQ("uf", body["ufrag"].asString());
  EXPECT_FALSE(body["ipv6_prefix"].asBool());
}

TEST(RemoteCandidateTranslationTest, UntranslatedAndRefusedCandidates) {
  struct Case {
    const char* name;
    bool enabled;
    const char* prefix;
    const char* ip;
    size_t used;
    size_t events;
    bool empty_body;
  };
  const Case cases[] = {
      {"off", false, "64:ff9b::", "192.0.2.1", 1, 1, false},
      {"empty prefix", true, "", "192.0.2.1", 1, 1, false},
      {"ipv6 with translation", true, "64:ff9b::", "2001:db8::5", 0, 1, true},
      {"bad prefix", true, "zz::", "192.0.2.1", 0, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EventRecorder recorder;
    rtc::NetEventSink::Slot slot(&recorder);
    Nat64Settings nat64;
    nat64.enabled = c.enabled;
    nat64.prefix = c.prefix;
    const Candidate received = HostCandidate(c.ip, 4000);
    rtc::test::CapturingLogSink log;
    std::vector<Candidate> used =
        TranslateRemoteCandidate(received, nat64, &slot);
    ASSERT_EQ(c.used, used.size());
    if (c.used == 1) {
      EXPECT_EQ(received.address(), used[0].address());
    }
    ASSERT_EQ(c.events, recorder.events.size());
    EXPECT_EQ("add_remote_candidate", recorder.events.back().name);
    const Json::Value& body = recorder.events.back().body;
    EXPECT_EQ(c.empty_body, body.empty());
    if (!c.empty_body) {
      EXPECT_EQ(received.address().ToString(), body["remote_addr"].asString());
      EXPECT_FALSE(body.isMember("origin_addr"));
    }
    if (std::string(c.name) == "bad prefix") {
      EXPECT_TRUE(log.Contains("nat64 translate failed, ipv6_ip_str:zz::"));
    }
  }
}

TEST(RemoteCandidateTranslationTest,
     IceStateMovesToCheckingOnlyFromNewOrDisconnected) {
  const int32_t expected[] = {1, 1, 2, 3, 4, 1, 6};
  for (int32_t state = 0; state <= 6; ++state)
    EXPECT_EQ(expected[state], IceConnectionStateAfterRemoteCandidate(state));
}

}  // namespace remote_candidate_translation_test
}  // namespace vexo
