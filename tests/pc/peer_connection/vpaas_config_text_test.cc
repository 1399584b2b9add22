#include "pc/peer_connection/vpaas_config_text.h"

#include <gtest/gtest.h>

#include <string>

#include "base/engine/vexo_basic_engine_context.h"
#include "rtc/util/logsdk/engine_services.h"

namespace vexo {
namespace {

TEST(ValidateJsonObjectTextTest, AcceptsOnlyObjectRoots) {
  struct Case {
    const char* text;
    bool accepted;
  } cases[] = {
      {"{}", true},
      {R"({"a": [1, 2], "b": {"c": null}})", true},
      {"// note\n{\"k\": 1}", true},
      {"[]", false},
      {"\"text\"", false},
      {"42", false},
      {"true", false},
      {"null", false},
      {"", false},
      {"{\"a\": ", false},
      {"not json", false},
  };
  for (const Case& c : cases) {
    std::string destination = "previous";
    EXPECT_EQ(ValidateJsonObjectText(&destination, c.text), c.accepted)
        << c.text;
    EXPECT_EQ(destination, c.accepted ? std::string(c.text) : "previous")
        << c.text;
  }
}

TEST(ValidateJsonObjectTextTest, DeepNestingIsRefusedWithoutThrowing) {
  std::string deep(5000, '[');
  deep += std::string(5000, ']');
  std::string destination;
  EXPECT_FALSE(ValidateJsonObjectText(&destination, "{\"a\":" + deep + "}"));
  EXPECT_TRUE(destination.empty());
}

TEST(VpaasConfigTextTest, ReadsTheComponentOnceAtConstruction) {
  EngineContextRef engine;
  {
    VpaasConfigText without(engine);
    EXPECT_TRUE(without.text().empty());
  }
  CreateEngineVpaasConfigComponent(engine);
  auto config = GetEngineVpaasConfig(engine);
  ASSERT_TRUE(config);
  config->SetConfigText("[1, 2]");
  EXPECT_TRUE(VpaasConfigText(engine).text().empty());

  config->SetConfigText(R"({"video": {"fps": 15}})");
  VpaasConfigText holder(engine);
  EXPECT_EQ(holder.text(), R"({"video": {"fps": 15}})");
  config->SetConfigText(R"({"video": {"fps": 30}})");
  EXPECT_EQ(holder.text(), R"({"video": {"fps": 15}})");
  DestroyEngineVpaasConfigComponent(engine);
  EngineContextRegistry::Destroy(engine.engine_id());
}

TEST(VpaasConfigTextTest, PlainCopyAndAssignment) {
  std::string target = "old";
  AssignConfigText(&target, "new");
  EXPECT_EQ(target, "new");
  EXPECT_EQ(CopyConfigText(target), "new");
}

}  // namespace
}  // namespace vexo
