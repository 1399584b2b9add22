#include "engine/bus/vexo_rtc_api_params.h"

#include <sstream>
#include <string>
#include <vector>

#include "gtest/gtest.h"

namespace vexo {
namespace vexo_rtc_api_params_test_unit {

struct TextCase {
  const char* label;
  std::string text;
  const char* expected;
};

TEST(ApiParamsTest, TextsHaveTheFixedForm) {
  const TextCase cases[] = {
      {"empty c string", FormatApiParamCString("room_id", ""), "{room_id: }"},
      {"null c string", FormatApiParamCString("room_id", nullptr),
       "{room_id: }"},
      {"negative int", FormatApiParamInt("volume", -1), "{volume: -1}"},
      {"bool is a digit",
       ParamsToString_BoolCstr("enable", true, "room_id", ""),
       "{enable: 1, room_id: }"},
      {"two pairs", ParamsToString_StrCstr("role", "audience", "room_id", ""),
       "{role: audience, room_id: }"},
      {"nested list",
       ParamsToString_StrStrBoolCstr(
           "user_id", "u1", "info",
           ParamsToString_BoolBoolInt("subVideo", true, "subAudio", false,
                                      "videoIndex", 0),
           "isScreen", false, "room_id", ""),
       "{user_id: u1, info: {subVideo: 1, subAudio: 0, videoIndex: 0}, "
       "isScreen: 0, room_id: }"},
      {"value copied unchanged", FormatApiParamString("message", "a, b}: c"),
       "{message: a, b}: c}"},
      {"int and string", FormatApiParamIntAndString("id", 7, "path", "/tmp/x"),
       "{id: 7, path: /tmp/x}"},
      {"three kinds",
       ParamsToString_StrIntCstr("user_id", "u", "mute", 1, "room_id", ""),
       "{user_id: u, mute: 1, room_id: }"},
      {"cstr and int", ParamsToString_CstrInt("user_id", "u", "volume", 100),
       "{user_id: u, volume: 100}"},
      {"negative int and text",
       FormatApiParamIntAndString("interval", -1, "room_id", "r1"),
       "{interval: -1, room_id: r1}"},
      {"empty text before the brace",
       FormatApiParamIntAndString("interval", 0, "room_id", ""),
       "{interval: 0, room_id: }"},
      {"three texts",
       FormatApiParamThreeStrings("user_id", "u1", "team_id", "t", "room_id",
                                  "r1"),
       "{user_id: u1, team_id: t, room_id: r1}"},
      {"three texts, empty ones",
       FormatApiParamThreeStrings("user_id", "", "team_id", "", "room_id", ""),
       "{user_id: , team_id: , room_id: }"},
  };
  for (const TextCase& c : cases)
    EXPECT_EQ(c.text, c.expected) << c.label;
}

TEST(ApiParamsTest, AppendersWriteNoBraces) {
  std::ostringstream out;
  AppendParams_IntStr(out, "interval", -1, "room_id", "r1");
  out << "|";
  AppendParams_StrStr(out, "a", "", "b", "x");
  EXPECT_EQ(out.str(), "interval: -1, room_id: r1|a: , b: x");
}

TEST(ApiParamsTest, ValueTexts) {
  EXPECT_STREQ(RoleText(1), "broadcaster");
  EXPECT_STREQ(RoleText(5), "broadcaster");
  EXPECT_STREQ(RoleText(3), "silentAudience");
  EXPECT_STREQ(MuteStateText(0), "mute_state_off");
  EXPECT_STREQ(MuteStateText(7), "unknonw mute state");
  EXPECT_STREQ(MediaTypeText(2), "audio and video");
  EXPECT_STREQ(MediaTypeText(3), "unknown media type");
  EXPECT_EQ(PointerText(reinterpret_cast<void*>(0xabc)), "0x0000000000000abc");
}

TEST(ApiParamsTest, NodeListsKeepNullItemsAsEmptyFields) {
  struct NodeCase {
    const char* label;
    std::vector<const char*> items;
    int32_t count;
    std::vector<std::string> list;
    std::string joined;
  };
  const NodeCase cases[] = {
      {"x, null, y", {"x", nullptr, "y"}, 3, {"x", "", "y"}, "x;;y;"},
      {"two items", {"a", "b"}, 2, {"a", "b"}, "a;b;"},
      {"duplicates stay", {"a", "a"}, 2, {"a", "a"}, "a;a;"},
      {"count 0", {"a"}, 0, {}, ""},
      {"negative count", {"a"}, -3, {}, ""},
      {"count below size", {"a", "b"}, 1, {"a"}, "a;"},
  };
  for (const NodeCase& c : cases) {
    auto list = MakeNodeList(c.items.data(), c.count);
    ASSERT_NE(list, nullptr) << c.label;
    EXPECT_EQ(std::vector<std::string>(list->begin(), list->end()), c.list)
        << c.label;
    EXPECT_EQ(JoinNodeList(c.items.data(), c.count), c.joined) << c.label;
  }
  EXPECT_TRUE(MakeNodeList(nullptr, 4)->empty());
  EXPECT_EQ(JoinNodeList(nullptr, 4), "");
  const char* nodes[] = {"x", nullptr, "y"};
  EXPECT_EQ(FormatApiParamString("nodes", JoinNodeList(nodes, 3)),
            "{nodes: x;;y;}");
}

}  // namespace vexo_rtc_api_params_test_unit
}  // namespace vexo
