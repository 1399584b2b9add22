#include "media_engine/transport/nbr_reliable_message_observer.h"

#include <gtest/gtest.h>
#include <json/json.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/media_engine/log_capture.h"

namespace nbr {
namespace {

class ObserverTestChannel : public NBRReliableMessageChannel {
 public:
  void send(const std::string& text, Completion done) override {
    sent.push_back(text);
    completion_given = static_cast<bool>(done);
  }
  void set_receive_handler(ReceiveHandler handler) override {
    ++handler_changes;
    receive = std::move(handler);
  }
  std::vector<std::string> sent;
  bool completion_given = false;
  int handler_changes = 0;
  ReceiveHandler receive;
};

// The reference writer's text of {"type": type, "data": data}.
std::string ObserverTestStyledText(const std::string& type,
                                   const std::string& data) {
  Json::Value root;
  root["type"] = type;
  root["data"] = data;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  Json::StyledWriter writer;
  return writer.write(root);
#pragma GCC diagnostic pop
}

// Control characters, an embedded NUL among them.
const char kObserverTestControls[] = "tab\tnl\ncr\rnul\0x\x01\x1f";

TEST(NBRReliableMessageObserverTest, WireTextIsStyled) {
  EXPECT_EQ(
      "{\n   \"data\" : \"true\",\n   \"type\" : \"VideoChangeCodec\"\n}\n",
      NBRReliableMessageObserver::BuildWireText("VideoChangeCodec", "true"));
  const std::pair<std::string, std::string> cases[] = {
      {"MultiSliceStream", "true"},
      {"RSCP", ""},
      {"Unknown", "quote \" backslash \\ slash /"},
      {"t",
       std::string(kObserverTestControls, sizeof(kObserverTestControls) - 1)},
      {"u", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80"},
      {"bad utf8", "\xff\xfe\xc3"},
      {"long", std::string(300, 'a') + "[1, 2, 3]{}"},
      {"", "{\"StreamIds\": \"s\"}"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ObserverTestStyledText(c.first, c.second),
              NBRReliableMessageObserver::BuildWireText(c.first, c.second))
        << c.first;
  }
}

TEST(NBRReliableMessageObserverTest, SendNeedsAChannel) {
  NBRReliableMessageObserver without;
  EXPECT_FALSE(without.send("VideoChangeCodec", "true"));

  ObserverTestChannel channel;
  NBRReliableMessageObserver observer(&channel);
  EXPECT_TRUE(observer.send("VideoChangeCodec", "true"));
  EXPECT_EQ((std::vector<std::string>{NBRReliableMessageObserver::BuildWireText(
                "VideoChangeCodec", "true")}),
            channel.sent);
  EXPECT_FALSE(channel.completion_given);
}

TEST(NBRReliableMessageObserverTest, RegistersAndUnregistersWithTheChannel) {
  ObserverTestChannel channel;
  {
    NBRReliableMessageObserver observer(&channel);
    EXPECT_EQ(1, channel.handler_changes);
    EXPECT_TRUE(static_cast<bool>(channel.receive));
    EXPECT_FALSE(observer.has_handler());
  }
  EXPECT_EQ(2, channel.handler_changes);
  EXPECT_FALSE(static_cast<bool>(channel.receive));
}

TEST(NBRReliableMessageObserverTest, ReceiveParsesTheWireText) {
  struct Case {
    std::string text;
    bool delivered;
    const char* type;
    const char* data;
    const char* warning;
  };
  const Case cases[] = {
      {NBRReliableMessageObserver::BuildWireText("RSCP", "[1]"), true, "RSCP",
       "[1]", nullptr},
      {"// peer\n{\"type\": \"A\", /* x */ \"data\": \"b\", \"more\": 1}", true,
       "A", "b", nullptr},
      {R"({"type": 5, "data": true})", true, "5", "true", nullptr},
      {R"({"type": "A", "data": -2.5})", true, "A", "-2.5", nullptr},
      {"{\"type\": \"A\"", false, "", "", "Failed Parse Reliable Message"},
      {"", false, "", "", "Failed Parse Reliable Message"},
      {std::string(5000, '['), false, "", "", "Failed Parse Reliable Message"},
      {R"({"type": "A"})", false, "", "", "Reliable Message Format Error"},
      {R"({"type": "A", "data": null})", false, "", "",
       "Reliable Message Format Error"},
      {R"({"type": ["A"], "data": "b"})", false, "", "",
       "Reliable Message Format Error"},
      {R"({"type": "A", "data": {}})", false, "", "",
       "Reliable Message Format Error"},
      {R"(["A", "b"])", false, "", "", "Reliable Message Format Error"},
      {R"("text")", false, "", "", "Reliable Message Format Error"},
  };
  ObserverTestChannel channel;
  NBRReliableMessageObserver observer(&channel);
  std::vector<std::pair<std::string, std::string>> got;
  observer.set_handler([&](const std::string& type, const std::string& data) {
    got.emplace_back(type, data);
  });
  ASSERT_TRUE(observer.has_handler());
  for (const Case& c : cases) {
    got.clear();
    test::LogCapture logs;
    channel.receive(c.text);
    if (c.delivered) {
      ASSERT_EQ(1u, got.size()) << c.text;
      EXPECT_EQ(c.type, got[0].first);
      EXPECT_EQ(c.data, got[0].second);
    } else {
      EXPECT_TRUE(got.empty()) << c.text;
      EXPECT_TRUE(logs.Contains(c.warning)) << c.text;
    }
  }
}

TEST(NBRReliableMessageObserverTest, ReceiveWithoutHandlerDropsQuietly) {
  ObserverTestChannel channel;
  NBRReliableMessageObserver observer(&channel);
  test::LogCapture logs;
  channel.receive(NBRReliableMessageObserver::BuildWireText("A", "b"));
  EXPECT_FALSE(logs.Contains("Reliable Message"));
}

}  // namespace
}  // namespace nbr
