// The video manager's screen capture over the media engine's screen
// pipeline on a virtual X display: the start sequence the video kit posts
// makes the screen source capture the display, and the updates reach the
// running capture driver (and only it).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/bus/vexo_rtc_bus_params.h"
#include "engine/engine_service_components.h"
#include "engine/video_manager/dar_evuro_manager.h"
#include "engine/video_track/video_manager_track_factory.h"
#include "tests/engine/media_manager/bus_record_log.h"
#include "tests/video/capture/desktop/xvfb_server.h"

namespace vexo {
namespace video_tracks {
namespace video_manager_screen_capture_test {

class VideoManagerScreenCaptureTest : public ::testing::Test {
 protected:
  VideoManagerScreenCaptureTest() : bus_({kBusEngineCallback}) {
    CreateMediaControlConfigerComponent(bus_.engine());
    video_ = std::make_shared<DarEvuroManager>(
        bus_.engine(), std::make_shared<PipelineVideoTrackFactory>());
    video_->Startup();
  }
  ~VideoManagerScreenCaptureTest() override {
    video_->Shutdown();
    video_.reset();
    DestroyMediaControlConfigerComponent(bus_.engine());
  }

  // The kit's start sequence for the whole screen at 320x180, 10 fps.
  void StartWholeScreen() {
    vexortc::ScreenCaptureSourceInfo source;
    source.type = vexortc::kScreenCaptureSourceTypeScreen;
    source.source_id = reinterpret_cast<void*>(static_cast<intptr_t>(-1));
    ScreenCaptureSettings settings;
    settings.width = 320;
    settings.height = 180;
    settings.frame_rate = 10;
    video_->SetVideoSourceType(1, 0);
    video_->StartScreenCapture(source, settings);
    video_->StartScreenTrack();
  }

  xvfb_test::XvfbServer display_{640, 360};
  BusRecordLog bus_;
  std::shared_ptr<DarEvuroManager> video_;
};

TEST_F(VideoManagerScreenCaptureTest, UpdatesReachOnlyARunningCapture) {
  ASSERT_TRUE(display_.ok()) << display_.error();
  std::shared_ptr<VideoManagerSource> screen = video_->GetLocalVideoSource(1);
  ASSERT_TRUE(screen);
  const vexortc::Rectangle region = {0, 0, 100, 50};
  // Nothing captured yet: the update has no driver to reach.
  EXPECT_FALSE(screen->UpdateScreenCaptureRegion(region));
  StartWholeScreen();
  EXPECT_EQ(screen->GetMode(), kVideoSourceModeScreen);
  EXPECT_TRUE(screen->UpdateScreenCaptureRegion(region));
  // The driver's own checks answer: a negative region is refused.
  EXPECT_FALSE(screen->UpdateScreenCaptureRegion({-1, 0, 10, 10}));
  vexortc::HighlightConfig highlight;
  highlight.enable_highlight = false;
  EXPECT_TRUE(screen->UpdateScreenCaptureHighlight(highlight));
  EXPECT_TRUE(screen->UpdateScreenCaptureExcludedWindows({1, 2}));
  EXPECT_TRUE(screen->UpdateScreenCaptureMouseCursor(1));
  video_->StopScreenTrack();
  video_->SetVideoSourceType(1, 1);
  EXPECT_EQ(screen->GetMode(), kVideoSourceModeExternal);
  EXPECT_FALSE(screen->UpdateScreenCaptureRegion(region));
}

}  // namespace video_manager_screen_capture_test
}  // namespace video_tracks
}  // namespace vexo
