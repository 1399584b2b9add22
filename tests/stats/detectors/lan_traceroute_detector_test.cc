#include "stats/detectors/lan_traceroute_detector.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/engine/message_bus.h"
#include "base/engine/vexo_basic_engine_context.h"

namespace vexo {
namespace lan_traceroute_detector_test_unit {

TEST(LanTracerouteHelpersTest, IsPrivateIPv4) {
  const std::pair<const char*, bool> cases[] = {
      {"10.1.2.3", true},     {"172.16.0.1", true},  {"172.31.255.255", true},
      {"192.168.1.1", true},  {"172.32.0.1", false}, {"172.15.255.255", false},
      {"11.0.0.1", false},    {"0.0.0.0", false},    {"*", false},
      {"192.169.0.1", false}, {"", false},           {"10.1.2", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(IsPrivateIPv4(c.first), c.second) << c.first;
}

TEST(LanTracerouteHelpersTest, FormatFixed2) {
  const std::pair<float, const char*> cases[] = {
      {0.0f, "0.00"}, {2.0f, "2.00"},         {1.0f / 3, "0.33"},
      {1.5f, "1.50"}, {1234.567f, "1234.57"}, {-0.5f, "-0.50"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(FormatFixed2(c.first), c.second) << c.first;
}

// One scripted probe answer.
struct Answer {
  int32_t value = 0;
  const char* address = "0.0.0.0";
  float rtt = 0;
  int32_t lost = 1;
  const char* error = "";
};

Answer Reply(const char* address, float rtt) {
  return {0, address, rtt, 0, ""};
}
Answer Lost() {
  return {};
}

struct Outcome {
  std::vector<NetDetectEventRecord> events;
  std::vector<int32_t> ttls;
};

// Runs one trace over the scripted answers (in order; then losses).
Outcome Trace(const LanDetectSettings& settings, std::vector<Answer> answers) {
  Outcome outcome;
  std::mutex mutex;
  SetNetDetectEventSink(
      [&](const EngineContextRef&, const NetDetectEventRecord& record) {
        std::lock_guard<std::mutex> lock(mutex);
        outcome.events.push_back(record);
      });
  size_t next = 0;
  auto probe = [&](const char* host, TraceRouteResult* result,
                   int32_t first_ttl, int32_t max_ttl, int32_t probes, int32_t,
                   int32_t) {
    EXPECT_STREQ(host, "203.0.113.9");
    EXPECT_EQ(first_ttl, max_ttl);
    EXPECT_EQ(probes, 1);
    outcome.ttls.push_back(first_ttl);
    Answer a = next < answers.size() ? answers[next] : Lost();
    ++next;
    *result = TraceRouteResult();
    std::snprintf(result->address, sizeof(result->address), "%s", a.address);
    std::snprintf(result->error, sizeof(result->error), "%s", a.error);
    result->rtt = a.rtt;
    result->lost = a.lost;
    return a.value;
  };
  LanDetectSettings enabled = settings;
  enabled.enable = false;  // no sockets; started by hand
  {
    LanTracerouteDetectorImpl detector(EngineContextRef(), enabled,
                                       "203.0.113.9", probe);
    detector.Start();
    detector.JoinForTesting();
    EXPECT_FALSE(detector.started());
  }
  SetNetDetectEventSink(nullptr);
  return outcome;
}

TEST(LanTracerouteDetectorTest, Outcomes) {
  struct Case {
    const char* what;
    int32_t max_ttl;
    std::vector<Answer> answers;
    int32_t code;
    const char* reason;
    const char* message;
  };
  const std::string lost_text =
      "Packets lost consecutively more than three times";
  const Case cases[] = {
      {"public first hop", 3, {Reply("8.8.8.8", 1)}, 0, "Detect Succeed!", ""},
      {"three losses at hop 1", 3, {}, -1, lost_text.c_str(), ""},
      // A trace that stops short at hop 2 is a failure too; hop 1 stays.
      {"three losses at hop 2",
       3,
       {Reply("192.168.1.1", 1), Reply("192.168.1.1", 1),
        Reply("192.168.1.1", 1)},
       -1,
       lost_text.c_str(),
       "[{\"avg_rtt\":\"1.00\",\"index\":1,\"ip\":\"192.168.1.1\",\"last_rtt\":"
       "\"1.00\",\"loss_rate\":\"0.00\",\"max_rtt\":\"1.00\",\"min_rtt\":"
       "\"1.00\",\"sent_packets\":3}]\n"},
      {"two replies and a loss",
       1,
       {Reply("10.0.0.1", 1.5f), Lost(), Reply("10.0.0.1", 2.5f)},
       0,
       "Detect Succeed!",
       "[{\"avg_rtt\":\"2.00\",\"index\":1,\"ip\":\"10.0.0.1\",\"last_rtt\":"
       "\"2.50\",\"loss_rate\":\"0.33\",\"max_rtt\":\"2.50\",\"min_rtt\":"
       "\"1.50\",\"sent_packets\":3}]\n"},
      {"max ttl 0", 0, {}, 0, "Detect Succeed!", ""},
      {"failed probe",
       3,
       {Reply("10.0.0.1", 1), {-1, "0.0.0.0", 0, 1, "icmp socket: denied\n"}},
       -1,
       "icmp socket: denied\n",
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LanDetectSettings settings;
    settings.max_ttl = c.max_ttl;
    Outcome outcome = Trace(settings, c.answers);
    ASSERT_EQ(outcome.events.size(), 2u);
    const NetDetectEventRecord& request = outcome.events[0];
    const NetDetectEventRecord& response = outcome.events[1];
    EXPECT_EQ(request.type, 1);
    EXPECT_EQ(request.detect_method, 3);
    EXPECT_EQ(request.config_id.size(), 32u);
    EXPECT_EQ(response.type, 2);
    EXPECT_EQ(response.config_id, request.config_id);
    EXPECT_EQ(response.group_config_id, request.config_id);
    EXPECT_EQ(response.code, c.code);
    EXPECT_EQ(response.reason, c.reason);
    EXPECT_EQ(response.message, c.message);
  }
}

TEST(LanTracerouteDetectorTest, HopsGrowTtlUntilTheLimit) {
  LanDetectSettings settings;
  settings.max_ttl = 2;
  settings.send_packets = 2;
  Outcome outcome = Trace(settings, {Reply("10.0.0.1", 1), Reply("10.0.0.1", 1),
                                     Reply("10.0.1.1", 2), Lost()});
  EXPECT_EQ(outcome.ttls, (std::vector<int32_t>{1, 1, 2, 2}));
  ASSERT_EQ(outcome.events.size(), 2u);
  EXPECT_EQ(outcome.events[1].code, 0);
  EXPECT_NE(outcome.events[1].message.find("\"index\":2"), std::string::npos);
  EXPECT_NE(outcome.events[1].message.find("\"loss_rate\":\"0.50\""),
            std::string::npos);
}

TEST(LanTracerouteDetectorTest, QosQualityStartsAtTheThreshold) {
  EngineContextRef engine(EngineContextRegistry::Create());
  auto bus = std::make_shared<MessageBus>();
  bus->SetEnabled(true);
  engine.SetComponent(kSlotMessageBus, bus);
  int probes = 0;
  LanDetectSettings settings;
  settings.enable = false;
  settings.max_ttl = 1;
  settings.send_packets = 1;
  {
    LanTracerouteDetectorImpl detector(
        engine, settings, "203.0.113.9",
        [&](const char*, TraceRouteResult* result, int32_t, int32_t, int32_t,
            int32_t, int32_t) {
          ++probes;
          *result = TraceRouteResult();
          std::snprintf(result->address, sizeof(result->address), "8.8.8.8");
          result->lost = 0;
          return 0;
        });
    auto publish = [&](int32_t quality) {
      BusMessage message(0x10028, VEXO_FROM_HERE);
      message.AddParam(
          "net_tx_qos_quality",
          std::make_shared<BusParam>(std::make_shared<int32_t>(quality),
                                     std::make_shared<std::string>()));
      message.Post(engine);
      detector.JoinForTesting();
    };
    publish(2);
    EXPECT_EQ(probes, 0);
    publish(3);
    EXPECT_EQ(probes, 1);
    publish(4);
    EXPECT_EQ(probes, 2);
  }
  EngineContextRegistry::Destroy(engine.engine_id());
}

}  // namespace lan_traceroute_detector_test_unit
}  // namespace vexo
