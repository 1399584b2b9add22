#include "modules/rtc_media/video_processing/nbr_media_effect_resource_helper.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "base/media/nbr_resource_dirs.h"

namespace vexo {
namespace {

TEST(EffectResourceHelperTest, ResourcesSitBesideTheFrameworkImage) {
  struct PathCase {
    const char* image;
    const char* resources;
  };
  const PathCase cases[] = {
      {"/A/B.framework/Versions/A/B", "/A/B.framework/Versions/A/Resources"},
      {"C:\\sdk\\corvane.dll", "C:\\sdk/Resources"},
      {"libCorvaneRTC.so", "libCorvaneRTC.so/Resources"},
  };
  for (const PathCase& c : cases)
    EXPECT_EQ(EffectResourceHelper::ResourcesFolderFor(c.image), c.resources);
}

TEST(EffectResourceHelperTest, BeautyLocationsFollowTheBaseFolder) {
  nbr::SetResourceBaseDir("/A/B.framework/Versions/A/");
  EffectResourceHelper::ResetForTesting();
  EXPECT_EQ(EffectResourceHelper::FrameworkFolder(),
            "/A/B.framework/Versions/A");
  EXPECT_EQ(EffectResourceHelper::ResourcesFolder(),
            "/A/B.framework/Versions/A/Resources");
  EXPECT_EQ(EffectResourceHelper::BeautyNodePath(),
            "/A/B.framework/Versions/A/Resources/basic_beauty/ComposeMakeup/"
            "beauty_Android_lite");
  EXPECT_EQ(EffectResourceHelper::ModelFolder(),
            "/A/B.framework/Versions/A/Resources/basic_beauty/ModelResource");
  // Kept once computed.
  nbr::SetResourceBaseDir("/elsewhere/");
  EXPECT_EQ(EffectResourceHelper::BasicBeautyFolder(),
            "/A/B.framework/Versions/A/Resources/basic_beauty");
  nbr::SetResourceBaseDir("");
  EffectResourceHelper::ResetForTesting();
}

// First calls from many threads at once all see the same complete text.
TEST(EffectResourceHelperTest, ConcurrentFirstCallsAgree) {
  nbr::SetResourceBaseDir("/opt/sdk/");
  EffectResourceHelper::ResetForTesting();
  std::vector<std::string> seen(8);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < seen.size(); ++i) {
    threads.emplace_back(
        [&seen, i] { seen[i] = EffectResourceHelper::BeautyNodePath(); });
  }
  for (std::thread& thread : threads)
    thread.join();
  for (const std::string& path : seen) {
    EXPECT_EQ(path,
              "/opt/sdk/Resources/basic_beauty/ComposeMakeup/"
              "beauty_Android_lite");
  }
  nbr::SetResourceBaseDir("");
  EffectResourceHelper::ResetForTesting();
}

}  // namespace
}  // namespace vexo
