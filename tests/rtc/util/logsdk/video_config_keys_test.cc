#include "rtc/util/logsdk/video_config_keys.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "tests/rtc/util/logsdk/vpaas_key_table_test_util.h"

namespace vexo {
namespace video_config_keys_test_unit {

using vpaas_key_table_test::Kind;
using vpaas_key_table_test::Row;

const std::vector<Row>& ExpectedVideoRows() {
  static const std::vector<Row> rows = {
      {{"videoCaptureEnableFaceAE"}, 0, Kind::kBool},
      {{"enableVideoCaptureDynamicFps"}, 1, Kind::kRecord},
      {{"engine_VPM", "autoSim"}, 2, Kind::kRecord},
      {{"engine_videocodec", "enc_cfg", "autoSim_0"}, 3, Kind::kRecord},
      {{"engine_videocodec", "enc_cfg", "autoSim_1"}, 4, Kind::kRecord},
      {{"engine_videocodec", "enc_cfg", "autoSim_2"}, 5, Kind::kRecord},
      {{"engine_videocodec", "enc_cfg", "autoSim_3"}, 6, Kind::kRecord},
      {{"deviceScore"}, 7, Kind::kFloat},
      {{"engine_video_capture"}, 8, Kind::kRecord},
      {{"performance_table", "video_mbps"}, 9, Kind::kInt32},
      {{"dynamic_layout"}, 10, Kind::kRecord},
      {{"engine_common_in_sdk", "capture_buffer_type"}, 11, Kind::kInt32},
      {{"engine_VPM", "screen_scale_filter"}, 12, Kind::kString},
      {{"engine_videoprocess", "video_high_dynamic_range"}, 13, Kind::kRecord},
      {{"engine_videoprocess", "video_min_target_framerate"},
       17,
       Kind::kRecord},
      {{"videoCaptureEnableQZCamera"}, 16, Kind::kBool},
      {{"videoCaptureEnableCamera2"}, 14, Kind::kBool},
      {{"min_publish_limition", "height"}, 15, Kind::kInt32},
      {{"engine_VPM", "screen_resolution_fps_table", "share"},
       18,
       Kind::kTable},
      {{"engine_VPM", "screen_resolution_fps_table", "high_fps_share"},
       19,
       Kind::kTable},
      {{"engine_VPM", "screen_resolution_fps_table", "cast"}, 22, Kind::kTable},
      {{"engine_VPM", "screen_resolution_fps_table", "high_fps_cast"},
       23,
       Kind::kTable},
      {{"engine_VPM", "screen_resolution_fps_table", "p2p"}, 20, Kind::kTable},
      {{"engine_VPM", "screen_resolution_fps_table", "high_fps_p2p"},
       21,
       Kind::kTable},
  };
  return rows;
}

nbr::NBRMessageFieldMap VideoMap(const std::string& text) {
  return vpaas_key_table_test::MapOf<VideoConfigKeyObserver>(text);
}

template <typename T>
std::shared_ptr<T> Record(const nbr::NBRMessageFieldMap& map, int32_t key) {
  const nbr::NbrMessageValue* value = map.find(key);
  if (!value || value->type() != nbr::NbrMessageValue::kObject)
    return nullptr;
  return std::dynamic_pointer_cast<T>(value->object());
}

TEST(VideoConfigKeysTest, TableMatchesItsTranscription) {
  VideoConfigKeyObserver observer;
  EXPECT_EQ(observer.GetObserverId(), 0);
  EXPECT_EQ(observer.GetId(), 0);
  const std::vector<nbr::NBRConfigEntry>& table = observer.GetKeyTable();
  EXPECT_EQ(&table, &VideoConfigKeyObserver().GetEntries());
  const std::vector<Row>& expected = ExpectedVideoRows();
  ASSERT_EQ(table.size(), expected.size());
  std::set<int32_t> keys;
  for (size_t i = 0; i < table.size(); ++i) {
    SCOPED_TRACE("row " + std::to_string(i + 1));
    EXPECT_EQ(vpaas_key_table_test::PathOf(table[i]), expected[i].path);
    EXPECT_EQ(table[i].key, expected[i].key);
    EXPECT_NE(table[i].converter, nullptr);
    EXPECT_TRUE(keys.insert(table[i].key).second);
  }
}

// The rows of primitive kinds against every sample value; records and tables
// take none of the samples (no object sample has one of their members; no
// array sample is an array of arrays).
TEST(VideoConfigKeysTest, EachRowAcceptsOnlyItsKind) {
  for (const Row& row : ExpectedVideoRows()) {
    for (const vpaas_key_table_test::Sample& sample :
         vpaas_key_table_test::Samples()) {
      SCOPED_TRACE(std::to_string(row.key) + " <- " + sample.json);
      const nbr::NBRMessageFieldMap map =
          VideoMap(vpaas_key_table_test::DocumentWith(row.path, sample.json));
      bool accepted = vpaas_key_table_test::Accepts(row.kind, sample);
      // An empty array is an empty table.
      if (row.kind == Kind::kTable && std::string(sample.json) == "[]")
        accepted = true;
      ASSERT_EQ(map.size(), accepted ? 1u : 0u);
      if (accepted) {
        ASSERT_NE(map.find(row.key), nullptr);
        EXPECT_EQ(map.find(row.key)->type(),
                  vpaas_key_table_test::TagOf(row.kind));
      }
    }
  }
}

// One member given, every other field at its listed default.
TEST(VideoConfigKeysTest, RecordDefaults) {
  {
    auto r = Record<DynamicFpsConfig>(
        VideoMap(R"({"enableVideoCaptureDynamicFps": {"min_dynamic_fps": 9}})"),
        kVideoKeyDynamicFps);
    ASSERT_TRUE(r);
    EXPECT_FALSE(r->enable);
    EXPECT_EQ(r->min_fps, 9);
  }
  {
    auto r = Record<AutoSimConfig>(
        VideoMap(R"({"engine_VPM": {"autoSim": {"minDimension": 180}}})"),
        kVideoKeyAutoSimulcast);
    ASSERT_TRUE(r);
    EXPECT_FALSE(r->enable);
    EXPECT_DOUBLE_EQ(r->brRatio, 0.33);
    EXPECT_DOUBLE_EQ(r->resRatio, 0.5);
    EXPECT_EQ(r->minBitrateKbps, 100);
    EXPECT_EQ(r->minDimension, 180);
  }
  {
    auto r = Record<EncoderSimConfig>(
        VideoMap(R"({"engine_videocodec": {"enc_cfg": {"autoSim_2":
                     {"DyParam": {"hwflag": true}}}}})"),
        kVideoKeyEncoderConfig2);
    ASSERT_TRUE(r);
    EXPECT_FALSE(r->enable);
    EXPECT_DOUBLE_EQ(r->brRatio, 0.8);
    EXPECT_DOUBLE_EQ(r->resRatio, 1.0);
    EXPECT_DOUBLE_EQ(r->fpsRatio, 1.0);
    EXPECT_EQ(r->maxQp, 51);
    EXPECT_EQ(r->minQp, 0);
    EXPECT_EQ(r->dyParam.envalue, 0);
    EXPECT_EQ(r->dyParam.name, 0);
    EXPECT_TRUE(r->dyParam.hwflag);
  }
  {
    auto r = Record<VideoCaptureLimits>(
        VideoMap(R"({"engine_video_capture": {"max_fps": 24}})"),
        kVideoKeyCaptureLimits);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->low_score, 1);
    EXPECT_EQ(r->max_resolution_w, 1080);
    EXPECT_EQ(r->max_resolution_h, 720);
    EXPECT_EQ(r->min_resolution_w, 960);
    EXPECT_EQ(r->min_resolution_h, 540);
    EXPECT_EQ(r->max_fps, 24);
    EXPECT_EQ(r->min_fps, 15);
  }
  {
    auto r = Record<DynamicLayoutConfig>(
        VideoMap(R"({"dynamic_layout": {"avatar_height": 90}})"),
        kVideoKeyDynamicLayout);
    ASSERT_TRUE(r);
    const int32_t got[] = {r->dynamic_audio_width_interval,
                           r->outside_threshold,
                           r->background_value_y,
                           r->background_value_u,
                           r->background_value_v,
                           r->sepline_background_value_y,
                           r->sepline_background_value_u,
                           r->sepline_background_value_v,
                           r->avatar_width,
                           r->avatar_height};
    const int32_t want[] = {2, 1, 208, 130, 127, 225, 128, 127, 120, 90};
    for (size_t i = 0; i < 10; ++i)
      EXPECT_EQ(got[i], want[i]) << "field " << i;
  }
  {
    auto r = Record<VideoHdrConfigValue>(
        VideoMap(R"({"engine_videoprocess": {"video_high_dynamic_range":
                     {"max_pipeline_count": 2}}})"),
        kVideoKeyHdr);
    ASSERT_TRUE(r);
    const VideoHdrConfig& c = r->config;
    EXPECT_FALSE(c.enabled);
    EXPECT_TRUE(c.speedup);
    EXPECT_FALSE(c.luma_collect);
    EXPECT_FALSE(c.debugmode);
    EXPECT_EQ(c.domain_name, "");
    EXPECT_EQ(c.model_name, "");
    EXPECT_EQ(c.model_time_out, 60);
    EXPECT_TRUE(c.alg_type.empty());
    EXPECT_EQ(c.max_queue_size, 2);
    EXPECT_EQ(c.statistical_duration_ms, 1000);
    EXPECT_EQ(c.max_node_cost_ms, 66);
    EXPECT_EQ(c.start_calc_index, 3);
    EXPECT_EQ(c.vexonn_inference_platform, 1);
    EXPECT_FLOAT_EQ(c.luma_thresh_low, 0.0f);
    EXPECT_FLOAT_EQ(c.luma_thresh_mid, 0.3f);
    EXPECT_EQ(c.max_pipeline_count, 2);
  }
  {
    auto r = Record<MinTargetFramerateConfig>(
        VideoMap(R"({"engine_videoprocess": {"video_min_target_framerate":
                     {"enable": true}}})"),
        kVideoKeyMinTargetFramerate);
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->enable);
    EXPECT_EQ(r->target_fps, 15);
  }
}

// Documents and whether the key is delivered: a record needs one field of
// its kind; a table needs arrays of int32 arrays throughout.
TEST(VideoConfigKeysTest, RecordAndTableRulesTable) {
  struct Case {
    const char* text;
    int32_t key;
    bool present;
  };
  const Case cases[] = {
      {R"({"engine_VPM": {"autoSim": {"enable": 1}}})", 2, false},
      {R"({"engine_VPM": {"autoSim": {"enable": true}}})", 2, true},
      {R"({"engine_VPM": {"autoSim": {"brRatio": true}}})", 2, false},
      {R"({"engine_VPM": {"autoSim": {"minBitrateKbps": 1.5}}})", 2, false},
      {R"({"engine_VPM": {"autoSim": {"minBitrateKbps": 150.0}}})", 2, true},
      {R"({"engine_VPM": {"autoSim": []}})", 2, false},
      {R"({"engine_video_capture": {}})", 8, false},
      {R"({"engine_video_capture": {"max_fps": "24"}})", 8, false},
      {R"({"enableVideoCaptureDynamicFps": {"enable_dynamic_fps": true}})", 1,
       true},
      {R"({"enableVideoCaptureDynamicFps": {"enable_dynamic_fps": 1}})", 1,
       false},
      {R"({"enableVideoCaptureDynamicFps": true})", 1, false},
      {R"({"engine_videocodec": {"enc_cfg": {"autoSim_0": {"DyParam": {}}}}})",
       3, false},
      {R"({"engine_videocodec": {"enc_cfg": {"autoSim_0":
           {"DyParam": {"name": "x"}}}}})",
       3, false},
      {R"({"engine_videocodec": {"enc_cfg": {"autoSim_0":
           {"DyParam": {"name": 4}}}}})",
       3, true},
      {R"({"engine_videocodec": {"enc_cfg": {"autoSim_3": 5}}})", 6, false},
      {R"({"engine_videoprocess": {"video_high_dynamic_range":
           {"alg_type": [1, true]}}})",
       13, false},
      {R"({"engine_videoprocess": {"video_high_dynamic_range":
           {"alg_type": [1, 2]}}})",
       13, true},
      {R"({"engine_videoprocess": {"video_min_target_framerate":
           {"enable": 1, "target_fps": "9"}}})",
       17, false},
      {R"({"dynamic_layout": {"avatar_width": "120"}})", 10, false},
      {R"({"engine_VPM": {"screen_resolution_fps_table":
           {"share": [[1920, 1080, 15], [1280, 720, 30]]}}})",
       18, true},
      {R"({"engine_VPM": {"screen_resolution_fps_table":
           {"share": [[1920, 1080, 1.5]]}}})",
       18, false},
      {R"({"engine_VPM": {"screen_resolution_fps_table": {"p2p": [[], []]}}})",
       20, true},
      {R"({"engine_VPM": {"screen_resolution_fps_table": {"p2p": [1, 2]}}})",
       20, false},
      {R"({"engine_VPM": {"screen_resolution_fps_table": {"cast": {}}}})", 22,
       false},
      {R"({"engine_VPM": {"screen_resolution_fps_table": 1}})", 22, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const nbr::NBRMessageFieldMap map = VideoMap(c.text);
    EXPECT_EQ(map.contains(c.key), c.present);
    EXPECT_EQ(map.size(), c.present ? 1u : 0u);
  }
}

TEST(VideoConfigKeysTest, TablesKeepTheServersOrder) {
  const nbr::NBRMessageFieldMap map = VideoMap(
      R"({"engine_VPM": {"screen_resolution_fps_table": {
          "share": [[1920, 1080, 15], [1280, 720, 30, 1500]],
          "high_fps_cast": [[640, 360, 60]]}},
          "deviceScore": 7})");
  auto share = Record<ScreenResolutionFpsTable>(map, kVideoKeyScreenShareTable);
  ASSERT_TRUE(share);
  EXPECT_EQ(share->rows, (std::vector<std::vector<int32_t>>{
                             {1920, 1080, 15}, {1280, 720, 30, 1500}}));
  auto cast =
      Record<ScreenResolutionFpsTable>(map, kVideoKeyScreenCastHighFpsTable);
  ASSERT_TRUE(cast);
  EXPECT_EQ(cast->rows, (std::vector<std::vector<int32_t>>{{640, 360, 60}}));
  EXPECT_EQ(map.get_float(kVideoKeyDeviceScore), std::optional<float>(7.0f));
  // A text value for "deviceScore" gives no key in either table.
  EXPECT_FALSE(VideoMap(R"({"deviceScore": "7"})").contains(7));
}

// A record of one key type is not mistaken for another's.
TEST(VideoConfigKeysTest, RecordTypesAreDistinct) {
  const nbr::NBRMessageFieldMap map = VideoMap(
      R"({"engine_VPM": {"autoSim": {"enable": true}},
          "engine_videocodec": {"enc_cfg": {"autoSim_1": {"enable": true}}}})");
  EXPECT_TRUE(Record<AutoSimConfig>(map, kVideoKeyAutoSimulcast));
  EXPECT_FALSE(Record<EncoderSimConfig>(map, kVideoKeyAutoSimulcast));
  EXPECT_TRUE(Record<EncoderSimConfig>(map, kVideoKeyEncoderConfig1));
  EXPECT_FALSE(Record<AutoSimConfig>(map, kVideoKeyEncoderConfig1));
}

}  // namespace video_config_keys_test_unit
}  // namespace vexo
