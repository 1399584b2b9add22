#include "modules/rtc_media/video_processing/video_mixer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <vector>

#include "modules/rtc_media/video_processing/remote_video_renderer.h"
#include "tests/modules/rtc_media/video_processing/gl_test_support.h"
#include "vexortc/vexo_rtc_media_defines.h"

namespace vexo {

// The renderer keeps the holder without knowing its type.
class CanvasObserverHolder {};

namespace {

class MixerNullSink : public vexortc::IVideoSink {
 public:
  bool onFrame(vexortc::IVideoFrame*) override {
    ++frames;
    return true;
  }
  int getRenderElapse() override { return 0; }
  void release() override {}
  std::atomic<int> frames{0};
};

ClientMixConfig MixerSmallLayout() {
  ClientMixConfig config;
  config.width = 32;
  config.height = 32;
  config.local_room_id = "room";
  VideoCompositingRegion region;
  region.roomId = "room";
  region.uid = "peer";
  region.width = 1;
  region.height = 1;
  config.regions.push_back(region);
  return config;
}

// The default mixer runs the client mix renderer: start, update and stop
// reach it.
TEST(VideoMixerTest, DefaultMixerRunsTheRenderer) {
  VideoMixer mixer;
  MixerNullSink sink;
  EXPECT_EQ(mixer.Start(MixerSmallLayout(), nullptr), -1);
  EXPECT_FALSE(mixer.renderer()->started());
  ASSERT_EQ(mixer.Start(MixerSmallLayout(), &sink), 0);
  EXPECT_TRUE(mixer.running());
  EXPECT_TRUE(mixer.renderer()->started());
  EXPECT_EQ(mixer.Start(MixerSmallLayout(), &sink), -1);
  ClientMixConfig faster = MixerSmallLayout();
  faster.frame_rate = 50;
  EXPECT_EQ(mixer.Update(faster), 0);
  mixer.renderer()->SourceKeys();  // after the posted interval change
  EXPECT_EQ(mixer.renderer()->render_interval_ms(), 20);
  EXPECT_EQ(mixer.renderer()->RenderNow(), 0) << testing_support::kNoEglContext;
  EXPECT_EQ(sink.frames.load(), 1);
  EXPECT_EQ(mixer.Stop(), 0);
  EXPECT_FALSE(mixer.renderer()->started());
  EXPECT_EQ(mixer.Stop(), -1);
  EXPECT_EQ(mixer.Update(faster), -1);
}

class CountingVideoMixer : public VideoMixer {
 public:
  int starts = 0;
  int updates = 0;
  int stops = 0;

 protected:
  int32_t DoStart(const ClientMixConfig&, vexortc::IVideoSink*) override {
    ++starts;
    return 0;
  }
  int32_t DoUpdate(const ClientMixConfig&) override {
    ++updates;
    return 0;
  }
  void DoStop() override { ++stops; }
};

TEST(VideoMixerTest, StartsOnceUpdatesAndStopsOnlyWhileRunning) {
  CountingVideoMixer mixer;
  MixerNullSink sink;
  EXPECT_EQ(mixer.Update(MixerSmallLayout()), -1);
  EXPECT_EQ(mixer.Start(MixerSmallLayout(), &sink), 0);
  EXPECT_EQ(mixer.Start(MixerSmallLayout(), &sink), -1);
  EXPECT_EQ(mixer.Update(MixerSmallLayout()), 0);
  EXPECT_EQ(mixer.Stop(), 0);
  EXPECT_EQ(mixer.Stop(), -1);
  EXPECT_EQ(mixer.starts, 1);
  EXPECT_EQ(mixer.updates, 1);
  EXPECT_EQ(mixer.stops, 1);
}

TEST(RemoteVideoRendererTest, KeepsItsSettings) {
  RemoteVideoRenderer renderer;
  int view = 0;
  renderer.SetView(&view);
  renderer.SetRenderMode(2);
  renderer.SetBackgroundColor(0xff00ffu);
  auto holder = std::make_shared<CanvasObserverHolder>();
  renderer.SetRenderObserverHolder(holder);
  EXPECT_EQ(renderer.GetView(), &view);
  EXPECT_EQ(renderer.render_mode(), 2);
  EXPECT_EQ(renderer.background_color(), 0xff00ffu);
  EXPECT_EQ(renderer.render_observer_holder(), holder);
  renderer.SetView(nullptr);
  EXPECT_EQ(renderer.GetView(), nullptr);
}

}  // namespace
}  // namespace vexo
