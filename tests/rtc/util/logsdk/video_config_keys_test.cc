#include "rtc/util/logsdk/video_config_keys.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "rtc/util/logsdk/engine_services.h"

namespace vexo {
namespace {

// The video table's values as the store's dispatcher builds them.
nbr::NBRMessageFieldMap ParseVideoTable(const std::string& text) {
  EngineVpaasConfig config("app");
  config.AddKeyObserver(std::make_shared<VideoConfigKeyObserver>());
  config.SetConfigText(text);
  return config.GetLastConfig(0);
}

TEST(VideoConfigKeysTest, PlainKeysAcceptOnlyTheirKinds) {
  const struct {
    const char* text;
    int32_t key;
    bool present;
  } rows[] = {
      {R"({"videoCaptureEnableFaceAE": true})", kVideoKeyFaceAE, true},
      {R"({"videoCaptureEnableFaceAE": 1})", kVideoKeyFaceAE, false},
      {R"({"engine_common_in_sdk": {"capture_buffer_type": 2}})",
       kVideoKeyCaptureBufferType, true},
      {R"({"engine_common_in_sdk": {"capture_buffer_type": "2"}})",
       kVideoKeyCaptureBufferType, false},
      {R"({"capture_buffer_type": 2})", kVideoKeyCaptureBufferType, false},
      {R"({"videoCaptureEnableCamera2": false})", kVideoKeyCamera2, true},
      {R"({"videoCaptureEnableQZCamera": true})", kVideoKeyQZCamera, true},
      {R"({"videoCaptureEnableQZCamera": "yes"})", kVideoKeyQZCamera, false},
  };
  for (const auto& row : rows) {
    const nbr::NBRMessageFieldMap map = ParseVideoTable(row.text);
    EXPECT_EQ(row.present, map.find(row.key) != nullptr) << row.text;
  }
  const nbr::NBRMessageFieldMap map = ParseVideoTable(
      R"({"videoCaptureEnableFaceAE": true,
          "engine_common_in_sdk": {"capture_buffer_type": 3}})");
  EXPECT_EQ(map.get_bool(kVideoKeyFaceAE), std::optional<bool>(true));
  EXPECT_EQ(map.get_int(kVideoKeyCaptureBufferType), std::optional<int32_t>(3));
}

TEST(VideoConfigKeysTest, DynamicFpsIsAPairOrNothing) {
  const struct {
    const char* text;
    bool present;
  } rows[] = {
      {R"({"enableVideoCaptureDynamicFps":
          {"enable_dynamic_fps": true, "min_dynamic_fps": 10}})",
       true},
      {R"({"enableVideoCaptureDynamicFps": {"enable_dynamic_fps": true}})",
       false},
      {R"({"enableVideoCaptureDynamicFps":
          {"enable_dynamic_fps": 1, "min_dynamic_fps": 10}})",
       false},
      {R"({"enableVideoCaptureDynamicFps": true})", false},
  };
  for (const auto& row : rows) {
    const nbr::NBRMessageFieldMap map = ParseVideoTable(row.text);
    const nbr::NbrMessageValue* value = map.find(kVideoKeyDynamicFps);
    ASSERT_EQ(row.present, value != nullptr) << row.text;
    if (!value)
      continue;
    auto pair =
        std::dynamic_pointer_cast<VideoDynamicFpsConfig>(value->object());
    ASSERT_TRUE(pair);
    EXPECT_TRUE(pair->enable);
    EXPECT_EQ(pair->min_fps, 10);
  }
}

}  // namespace
}  // namespace vexo
