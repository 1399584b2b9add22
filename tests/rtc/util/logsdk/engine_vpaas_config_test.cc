#include <gtest/gtest.h>
#include <json/json.h>

#include "rtc/util/logsdk/engine_services.h"

namespace vexo {
namespace {

bool VpaasToInt(const Json::Value& value, nbr::NbrMessageValue* out) {
  if (!value.isInt())
    return false;
  *out = nbr::NbrMessageValue::FromInt32(value.asInt());
  return true;
}

class VpaasTestObserver : public nbr::NBRConfigObserver {
 public:
  int32_t GetId() override { return 1; }
  const std::vector<nbr::NBRConfigEntry>& GetEntries() override {
    return entries_;
  }

 private:
  std::vector<nbr::NBRConfigEntry> entries_{{{"rtc", "fps"}, 5, &VpaasToInt}};
};

TEST(EngineVpaasConfigTest, JsonTextsGoThroughTheDispatcher) {
  EngineVpaasConfig config("app");
  config.config_dispatcher()->AddObserver(
      std::make_shared<VpaasTestObserver>());
  config.SetConfigText(R"({"rtc": {"fps": 15}})");
  EXPECT_EQ(15, config.GetLastConfig(1).get_int(5).value_or(-1));
  // Not JSON: the text is kept, the last map stays.
  config.SetConfigText("garbage");
  EXPECT_EQ("garbage", config.GetConfigText());
  EXPECT_EQ(15, config.GetLastConfig(1).get_int(5).value_or(-1));
  EXPECT_EQ(0u, config.GetLastConfig(0).size());
}

}  // namespace
}  // namespace vexo
