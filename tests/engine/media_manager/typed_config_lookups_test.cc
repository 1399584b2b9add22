#include "engine/media_manager/typed_config_lookups.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/engine/engine_log.h"
#include "gtest/gtest.h"

namespace vexo {
namespace typed_config_lookups_test {

VideoEncodeProfile Solution(int32_t w, int32_t h, int32_t fps, int32_t kbps) {
  VideoEncodeProfile p;
  p.width = w;
  p.height = h;
  p.fps = fps;
  p.max_send_kbps = kbps;
  p.scale_mode = 3;
  p.codec_name = 1;
  p.codec_mode = 2;
  p.encode_preference = 4;
  return p;
}

TEST(TypedConfigLookupsTest, PresentAbsentAndOtherTypes) {
  nbr::NBRMessageFieldMap config;
  auto limits = std::make_shared<VideoCaptureLimits>();
  limits->max_resolution_w = 1280;
  config.set(kVideoKeyCaptureLimits,
             nbr::NbrMessageValue::FromObject(limits, sizeof(*limits)));
  config.set(
      kVideoKeyScreenScaleFilter,
      nbr::NbrMessageValue::FromObject(
          std::make_shared<nbr::NbrStringMessageObject>("LibYUVBox"), 9));
  config.set(kVideoKeyDeviceScore, nbr::NbrMessageValue::FromFloat(6.5f));

  ASSERT_TRUE(GetCaptureLimits(config, kVideoKeyCaptureLimits));
  EXPECT_EQ(GetCaptureLimits(config, kVideoKeyCaptureLimits)->max_resolution_w,
            1280);
  EXPECT_EQ(GetConfigText(config, kVideoKeyScreenScaleFilter), "LibYUVBox");
  EXPECT_EQ(GetConfigFloat(config, kVideoKeyDeviceScore), 6.5f);

  // Absent keys.
  nbr::NBRMessageFieldMap empty;
  EXPECT_FALSE(GetCaptureLimits(empty, kVideoKeyCaptureLimits));
  EXPECT_FALSE(GetConfigText(empty, kVideoKeyScreenScaleFilter));
  EXPECT_FALSE(GetConfigFloat(empty, kVideoKeyDeviceScore));

  // Keys of another type read as absent, each with a warning naming it.
  std::vector<std::string> warnings;
  std::mutex mutex;
  SetEngineLogSink([&](int32_t severity, const std::string&,
                       const SourceLocation&, const std::string&,
                       const std::string& text) {
    std::lock_guard<std::mutex> lock(mutex);
    if (severity == kEngineLogWarning)
      warnings.push_back(text);
  });
  nbr::NBRMessageFieldMap wrong;
  wrong.set(kVideoKeyCaptureLimits, nbr::NbrMessageValue::FromInt32(3));
  wrong.set(kVideoKeyScreenScaleFilter,
            nbr::NbrMessageValue::FromObject(limits, sizeof(*limits)));
  wrong.set(kVideoKeyDeviceScore, nbr::NbrMessageValue::FromDouble(6.5));
  EXPECT_FALSE(GetCaptureLimits(wrong, kVideoKeyCaptureLimits));
  EXPECT_FALSE(GetConfigText(wrong, kVideoKeyScreenScaleFilter));
  EXPECT_FALSE(GetConfigFloat(wrong, kVideoKeyDeviceScore));
  SetEngineLogSink(nullptr);
  std::lock_guard<std::mutex> lock(mutex);
  ASSERT_EQ(warnings.size(), 3u);
  EXPECT_NE(warnings[0].find("key 8 "), std::string::npos);
  EXPECT_NE(warnings[1].find("key 12 "), std::string::npos);
  EXPECT_NE(warnings[2].find("key 7 "), std::string::npos);
}

TEST(TypedConfigLookupsTest, ListTexts) {
  const std::vector<VideoEncodeProfile> two = {Solution(640, 360, 15, 600),
                                               Solution(320, 180, 7, 200)};
  const std::string first =
      "{width: 640, height: 360, fps: 15, maxSendKbps: 600, scaleMode: 3, "
      "encodePreference: 4, codec_name: 1, codec_mode: 2}";
  const std::string second =
      "{width: 320, height: 180, fps: 7, maxSendKbps: 200, scaleMode: 3, "
      "encodePreference: 4, codec_name: 1, codec_mode: 2}";
  EXPECT_EQ(VideoSolutionText(two[0]), first);
  EXPECT_EQ(VideoSolutionListText(two), "{" + first + "," + second + "}");
  EXPECT_EQ(VideoSolutionListText({}), "{}");
  EXPECT_EQ(JoinVideoSolutions(two.begin(), two.end(), " | "),
            first + " | " + second);
  EXPECT_EQ(JoinVideoSolutions(two.begin(), two.end(), nullptr),
            first + second);
  EXPECT_EQ(JoinVideoSolutions(two.begin(), two.begin(), ","), "");

  std::shared_ptr<BusParam> value = MakeVideoSolutionListValue(two);
  EXPECT_EQ(*value->text, "{" + first + "," + second + "}");
  EXPECT_EQ(*value->ValueAs<std::vector<VideoEncodeProfile>>(), two);
}

TEST(TypedConfigLookupsTest, ListEquality) {
  const std::vector<VideoEncodeProfile> one = {Solution(640, 360, 15, 600)};
  std::vector<VideoEncodeProfile> two = one;
  two.push_back(Solution(320, 180, 7, 200));
  EXPECT_TRUE(VideoSolutionListEquals({}, {}));
  EXPECT_TRUE(VideoSolutionListEquals(one, one));
  EXPECT_FALSE(VideoSolutionListEquals(one, two));
  EXPECT_FALSE(VideoSolutionListEquals(two, one));
  // Every one of the eight fields counts.
  for (int field = 0; field < 8; ++field) {
    std::vector<VideoEncodeProfile> changed = one;
    int32_t* fields[] = {&changed[0].width,      &changed[0].height,
                         &changed[0].fps,        &changed[0].max_send_kbps,
                         &changed[0].scale_mode, &changed[0].codec_name,
                         &changed[0].codec_mode, &changed[0].encode_preference};
    ++*fields[field];
    EXPECT_FALSE(VideoSolutionListEquals(one, changed)) << field;
  }
}

}  // namespace typed_config_lookups_test
}  // namespace vexo
