#include "engine/video_manager/media_control_video_encode_profile_store.h"

#include <memory>
#include <string>
#include <vector>

#include "base/engine/vexo_basic_engine_context.h"
#include "engine/components/vexo_rtc_component_manager.h"
#include "engine/engine_service_components.h"
#include "gtest/gtest.h"
#include "stats/traces/task_thread_component.h"

namespace vexo {
namespace media_control_video_encode_profile_store_test {

VideoEncodeProfile Profile(int32_t width, int32_t codec_name) {
  VideoEncodeProfile p;
  p.width = width;
  p.height = width * 9 / 16;
  p.fps = 15;
  p.max_send_kbps = width;
  p.codec_name = codec_name;
  p.codec_mode = 2;
  return p;
}

TEST(MediaControlVideoEncodeProfileStoreTest, ReadsAndReplacesProfilesInUse) {
  auto engine = std::make_shared<EngineContextRef>();
  engine->InitRuntime();
  CreateMediaControlConfigerComponent(*engine);
  CreateVideoEncodeProfileStore(*engine);
  std::shared_ptr<VideoEncodeProfileStore> store =
      GetVideoEncodeProfileStore(*engine);
  ASSERT_NE(nullptr, store);
  std::shared_ptr<MediaControlConfiger> media_control =
      GetMediaControlConfigerComponent(*engine);
  // A first-version list is used whole (of a second-version list without
  // simulcast only the first profile is encoded).
  media_control->SetVideoEncodeProfiles({Profile(1280, 1), Profile(640, 1)},
                                        /*version_v2=*/false);
  std::vector<ServerVideoEncodeProfile> got = store->GetVideoEncodeProfiles();
  ASSERT_EQ(2u, got.size());
  EXPECT_EQ(1280, got[0].width);
  EXPECT_EQ(640, got[1].max_send_kbps);

  got[1].width = 320;
  got[1].fps = 7;
  got.push_back(got[1]);
  store->SetVideoEncodeProfiles(got);
  std::string version;
  std::vector<VideoEncodeProfile> now =
      media_control->GetVideoEncodeProfiles(&version);
  EXPECT_EQ("v1", version);
  ASSERT_EQ(3u, now.size());
  EXPECT_EQ(320, now[1].width);
  EXPECT_EQ(7, now[1].fps);
  // The codec choice of the application stays.
  for (const VideoEncodeProfile& p : now) {
    EXPECT_EQ(1, p.codec_name);
    EXPECT_EQ(2, p.codec_mode);
  }

  DestroyVideoEncodeProfileStore(*engine);
  EXPECT_EQ(nullptr, GetVideoEncodeProfileStore(*engine));
  DestroyMediaControlConfigerComponent(*engine);
  engine->ShutdownRuntime();
  EngineContextRegistry::Destroy(engine->engine_id());
}

TEST(MediaControlVideoEncodeProfileStoreTest, EnginePassesRegisterAndRemove) {
  auto engine = std::make_shared<EngineContextRef>();
  engine->InitRuntime();
  ComponentManager::CreateComponents(engine);
  EXPECT_NE(nullptr, GetVideoEncodeProfileStore(*engine));
  ComponentManager::StopComponents(engine);
  ComponentManager::DestroyComponents(engine);
  EXPECT_EQ(nullptr, GetVideoEncodeProfileStore(*engine));
  DestroyWorkerThreadComponent(*engine);
  engine->ShutdownRuntime();
  EngineContextRegistry::Destroy(engine->engine_id());
}

}  // namespace media_control_video_encode_profile_store_test
}  // namespace vexo
