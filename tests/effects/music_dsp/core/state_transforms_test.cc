#include "effects/music_dsp/core/state_transforms.h"

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "gtest/gtest.h"

namespace Melodan::VuzezAVO::Core {
namespace {

// A list whose transforms record their names in `ran`.
StateTransformList recordingList(std::vector<std::string>* ran) {
  StateTransformList list;
  auto step = [ran](const char* name) {
    return [ran, name](nlohmann::json&) { ran->push_back(name); };
  };
  addStateTransform(list, "13.0.0", step("13a"));
  addStateTransform(list, "12.0.0", step("12"));
  addStateTransform(list, "13.0.0", step("13b"));
  return list;
}

TEST(StateTransformsTest, UpgradeOrderByDocumentVersion) {
  struct Case {
    nlohmann::json document;
    std::vector<std::string> expected;
  } const cases[] = {
      {nlohmann::json::object(), {"12", "13a", "13b"}},
      {nlohmann::json{{"version", "0.0.0"}}, {"12", "13a", "13b"}},
      {nlohmann::json{{"version", "12.0.0"}}, {"13a", "13b"}},
      {nlohmann::json{{"version", "12.9.9"}}, {"13a", "13b"}},
      {nlohmann::json{{"version", "13.0.0"}}, {}},
      {nlohmann::json{{"version", "14.0.0"}}, {}},
      {nlohmann::json(), {"12", "13a", "13b"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> ran;
    const nlohmann::json upgraded =
        applyStateTransforms(recordingList(&ran), c.document);
    EXPECT_EQ(ran, c.expected) << c.document;
    EXPECT_EQ(upgraded.at("version"), "13.0.0") << c.document;
  }
}

TEST(StateTransformsTest, BadVersionsRaise) {
  StateTransformList list;
  EXPECT_THROW(addStateTransform(list, "13", [](nlohmann::json&) {}),
               std::invalid_argument);
  EXPECT_TRUE(list.empty());
  EXPECT_THROW(applyStateTransforms(list, nlohmann::json{{"version", "x.y.z"}}),
               std::invalid_argument);
  try {
    applyStateTransforms(list, nlohmann::json{{"version", 13}});
    FAIL();
  } catch (const nlohmann::json::type_error& e) {
    EXPECT_EQ(e.id, 302);
  }
  EXPECT_THROW(applyStateTransforms(list, nlohmann::json::array({1})),
               nlohmann::json::type_error);
  addStateTransform(list, "13.0.0", StateTransform());
  EXPECT_THROW(applyStateTransforms(list, nlohmann::json::object()),
               std::bad_function_call);
}

TEST(StateTransformsTest, CoreTransformTypesEverythingButParameters) {
  nlohmann::json document = nlohmann::json::parse(
      R"({"gain": "0.5", "parameters": {"x": "1"}, "version": "12.0.0",
          "nested": {"on": "true", "n": "2", "parameters": "3"}})");
  StateTransforms::updateNonParametersFormatToV13()(document);
  EXPECT_EQ(document,
            nlohmann::json::parse(R"({"gain": 0.5, "parameters": {"x": "1"},
      "version": "12.0.0", "nested": {"on": true, "n": 2, "parameters": "3"}})"));

  for (nlohmann::json unchanged :
       {nlohmann::json::object(), nlohmann::json(), nlohmann::json::array()}) {
    const nlohmann::json copy = unchanged;
    StateTransforms::updateNonParametersFormatToV13()(unchanged);
    EXPECT_EQ(unchanged, copy);
  }
  nlohmann::json array = nlohmann::json::array({"1"});
  EXPECT_THROW(StateTransforms::updateNonParametersFormatToV13()(array),
               nlohmann::json::invalid_iterator);
}

TEST(StateTransformsTest, OctetsUpgradeFromZeroRunsTwelveThenThirteen) {
  std::vector<std::string> ran;
  StateTransformList list = recordingList(&ran);
  addStateTransform(list, "13.0.0",
                    StateTransforms::updateNonParametersFormatToV13());
  const std::string text = R"({"version":"0.0.0","on":"TRUE"})";
  const StateData out =
      applyStateTransformsToOctets(list, StateData(text.begin(), text.end()));
  EXPECT_EQ(std::string(out.begin(), out.end()),
            R"({"on":true,"version":"13.0.0"})");
  EXPECT_EQ(ran, (std::vector<std::string>{"12", "13a", "13b"}));

  const std::string newer = R"({"version":"14.0.0","on":"TRUE"})";
  const StateData kept =
      applyStateTransformsToOctets(list, StateData(newer.begin(), newer.end()));
  EXPECT_EQ(std::string(kept.begin(), kept.end()),
            R"({"on":"TRUE","version":"13.0.0"})");

  const std::string empty = "{}";
  const StateData marked =
      applyStateTransformsToOctets({}, StateData(empty.begin(), empty.end()));
  EXPECT_EQ(std::string(marked.begin(), marked.end()),
            R"({"version":"13.0.0"})");
  EXPECT_THROW(applyStateTransformsToOctets({}, {}),
               nlohmann::json::parse_error);
  const std::string deep = std::string(257, '[') + std::string(257, ']');
  EXPECT_THROW(
      applyStateTransformsToOctets({}, StateData(deep.begin(), deep.end())),
      nlohmann::json::parse_error);
}

}  // namespace
}  // namespace Melodan::VuzezAVO::Core
