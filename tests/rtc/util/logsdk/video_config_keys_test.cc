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

// The automatic simulcast record keeps defaults for members that are
// missing or of another kind; the encoder entries and the two integers
// refuse values of another kind.
TEST(VideoConfigKeysTest, SimulcastRecordsAndLimits) {
  nbr::NBRMessageFieldMap map = ParseVideoTable(R"({
      "engine_VPM": {"autoSim": {"enable": true, "brRatio": 0.4,
                                 "resRatio": "x", "minDimension": 120}},
      "engine_videocodec": {"enc_cfg": {"autoSim_1": {"enable": true,
          "brRatio": 0.6, "maxQp": 40, "DyParam": {"a": 1}},
          "autoSim_3": 5}},
      "performance_table": {"video_mbps": 123},
      "min_publish_limition": {"height": "90"}})");
  auto autosim = std::dynamic_pointer_cast<AutoSimulcastConfig>(
      map.find(kVideoKeyAutoSimulcast)->object());
  ASSERT_TRUE(autosim);
  EXPECT_TRUE(autosim->enable);
  EXPECT_DOUBLE_EQ(autosim->brRatio, 0.4);
  EXPECT_DOUBLE_EQ(autosim->resRatio, 0.5);
  EXPECT_EQ(autosim->minBitrateKbps, 100);
  EXPECT_EQ(autosim->minDimension, 120);
  ASSERT_NE(map.find(kVideoKeyEncoderConfig1), nullptr);
  auto entry = std::dynamic_pointer_cast<EncoderConfigEntry>(
      map.find(kVideoKeyEncoderConfig1)->object());
  ASSERT_TRUE(entry);
  EXPECT_TRUE(entry->enable);
  EXPECT_DOUBLE_EQ(entry->brRatio, 0.6);
  EXPECT_EQ(entry->maxQp, 40);
  EXPECT_EQ(entry->dyParam, R"({"a":1})");
  EXPECT_EQ(map.find(kVideoKeyEncoderConfig0), nullptr);
  EXPECT_EQ(map.find(kVideoKeyEncoderConfig3), nullptr);
  EXPECT_EQ(map.get_int(kVideoKeyPixelRateBudget), std::optional<int32_t>(123));
  EXPECT_EQ(map.find(kVideoKeyMinPublishHeight), nullptr);
}

}  // namespace
}  // namespace vexo
