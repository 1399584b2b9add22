#include "modules/rtc_media/video_processing/video_mixer.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "modules/rtc_media/video_processing/remote_video_renderer.h"

namespace vexo {

// The renderer keeps the holder without knowing its type.
class CanvasObserverHolder {};

namespace {

TEST(VideoMixerTest, DefaultMixerRefusesAndNeverRuns) {
  VideoMixer mixer;
  EXPECT_EQ(mixer.Start(std::make_shared<int>(1), std::make_shared<int>(2)),
            -1);
  EXPECT_FALSE(mixer.running());
  EXPECT_EQ(mixer.Update(std::make_shared<int>(1)), -1);
  EXPECT_EQ(mixer.Stop(), -1);
}

class CountingMixer : public VideoMixer {
 public:
  int starts = 0;
  int updates = 0;
  int stops = 0;

 protected:
  int32_t DoStart(const std::shared_ptr<void>&,
                  const std::shared_ptr<void>&) override {
    ++starts;
    return 0;
  }
  int32_t DoUpdate(const std::shared_ptr<void>&) override {
    ++updates;
    return 0;
  }
  void DoStop() override { ++stops; }
};

TEST(VideoMixerTest, StartsOnceUpdatesAndStopsOnlyWhileRunning) {
  CountingMixer mixer;
  EXPECT_EQ(mixer.Update(nullptr), -1);
  EXPECT_EQ(mixer.Start(nullptr, nullptr), 0);
  EXPECT_EQ(mixer.Start(nullptr, nullptr), -1);
  EXPECT_EQ(mixer.Update(nullptr), 0);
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
