#include "rtc/util/logsdk/video_config_keys.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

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

TEST(VideoConfigKeysTest, HdrConfigTakesTheMembersOfTheirKinds) {
  const struct {
    const char* text;
    bool present;
  } rows[] = {
      {R"({"engine_videoprocess": {"video_high_dynamic_range":
          {"alg_type": [1, true]}}})",
       false},
      {R"({"engine_videoprocess": {"video_high_dynamic_range": {}}})", false},
      {R"({"engine_videoprocess": {"video_high_dynamic_range": 1}})", false},
      {R"({"video_high_dynamic_range": {"enabled": true}})", false},
      {R"({"engine_videoprocess": {"video_high_dynamic_range":
          {"enabled": true}}})",
       true},
  };
  for (const auto& row : rows) {
    const nbr::NBRMessageFieldMap map = ParseVideoTable(row.text);
    EXPECT_EQ(row.present, map.find(kVideoKeyHdr) != nullptr) << row.text;
  }
  const nbr::NBRMessageFieldMap map = ParseVideoTable(
      R"({"engine_videoprocess": {"video_high_dynamic_range":
          {"enabled": true, "speedup": "no", "model_name": "m1",
           "alg_type": [2, 5], "max_queue_size": 4, "luma_thresh_mid": 1,
           "luma_thresh_low": 0.125, "model_time_out": 1.5}}})");
  const nbr::NbrMessageValue* value = map.find(kVideoKeyHdr);
  ASSERT_NE(value, nullptr);
  auto hdr = std::dynamic_pointer_cast<VideoHdrConfigValue>(value->object());
  ASSERT_NE(hdr, nullptr);
  const VideoHdrConfig& c = hdr->config;
  EXPECT_TRUE(c.enabled);
  EXPECT_TRUE(c.speedup);  // not a boolean: the default stays
  EXPECT_EQ(c.model_name, "m1");
  EXPECT_EQ(c.domain_name, "");
  EXPECT_EQ(c.alg_type, (std::vector<int32_t>{2, 5}));
  EXPECT_EQ(c.max_queue_size, 4);
  EXPECT_EQ(c.model_time_out, 60);
  EXPECT_FLOAT_EQ(c.luma_thresh_mid, 1.0f);
  EXPECT_FLOAT_EQ(c.luma_thresh_low, 0.125f);
  EXPECT_EQ(c.statistical_duration_ms, 1000);
  EXPECT_EQ(c.max_pipeline_count, 1);
}

TEST(VideoConfigKeysTest, MinTargetFramerateKeepsDefaultsOfMissingMembers) {
  const struct {
    const char* text;
    bool present;
    bool enable;
    int32_t target_fps;
  } rows[] = {
      {R"({"engine_videoprocess": {"video_min_target_framerate":
          {"enable": true, "target_fps": 12}}})",
       true, true, 12},
      {R"({"engine_videoprocess": {"video_min_target_framerate":
          {"enable": true}}})",
       true, true, 15},
      {R"({"engine_videoprocess": {"video_min_target_framerate":
          {"target_fps": 20}}})",
       true, false, 20},
      {R"({"engine_videoprocess": {"video_min_target_framerate":
          {"enable": 1, "target_fps": "9"}}})",
       false, false, 0},
  };
  for (const auto& row : rows) {
    const nbr::NBRMessageFieldMap map = ParseVideoTable(row.text);
    const nbr::NbrMessageValue* value = map.find(kVideoKeyMinTargetFramerate);
    ASSERT_EQ(row.present, value != nullptr) << row.text;
    if (!value)
      continue;
    auto config =
        std::dynamic_pointer_cast<MinTargetFramerateConfig>(value->object());
    ASSERT_NE(config, nullptr);
    EXPECT_EQ(config->enable, row.enable) << row.text;
    EXPECT_EQ(config->target_fps, row.target_fps) << row.text;
  }
}

}  // namespace
}  // namespace vexo
