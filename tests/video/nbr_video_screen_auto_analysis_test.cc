#include "video/nbr_video_screen_auto_analysis.h"

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "gtest/gtest.h"
#include "tests/video/quality_analysis_fixture.h"

namespace nbr {
namespace nbr_video_screen_auto_analysis_test {

using quality_analysis_fixture::LayerConfig;
using quality_analysis_fixture::SendPipeline;

struct AutoFixture : SendPipeline {
  AutoFixture() {
    send()->content_type = 1;
    send()->internal_content_type = 1;
    SetLayers({LayerConfig(1920, 1080, 2000000, 30)});
  }
  void Start() {
    analysis = std::make_unique<NBRVideoScreenAutoAnalysis>(node);
    ASSERT_TRUE(analysis->Init());
  }
  // One frame a second with the source-analysis flags; returns what the
  // analysis pushes on.
  std::unique_ptr<NBRBuffer> Step(bool valid,
                                  bool video,
                                  int32_t w = 1920,
                                  int32_t h = 1080) {
    clock.AdvanceTimeMilliseconds(1000);
    std::unique_ptr<NBRVideoFrame> frame = Frame(w, h);
    frame->raw_video_info()->source_analysis_valid = valid;
    frame->raw_video_info()->has_video_content = video;
    return analysis->Process(std::move(frame));
  }
  std::unique_ptr<NBRVideoScreenAutoAnalysis> analysis;
};

TEST(NBRVideoScreenAutoAnalysisTest, InitMarksScreenAuto) {
  AutoFixture f;
  f.Start();
  EXPECT_TRUE(f.stats()->screen_auto.load());
  EXPECT_TRUE(f.send()->screen_auto_mode);
  EXPECT_EQ(4, f.analysis->preset_index());
  EXPECT_EQ(30, f.analysis->framerate());
  EXPECT_EQ(30, f.analysis->value());
  EXPECT_TRUE(f.analysis->enabled());
  EXPECT_FALSE(f.analysis->is_on());
}

// Static content on a server session at 16:9: 2 fps less per interval, one
// preset back at 24, 14, 10 and 8; the content counts as video above 24 and
// as screen again below 10.
TEST(NBRVideoScreenAutoAnalysisTest, StaticContentStepsDown) {
  AutoFixture f;
  f.Start();
  struct Expect {
    int32_t fps;
    int32_t index;
    int32_t content;
  } expected[] = {{28, 4, 0}, {26, 4, 0}, {24, 3, 0}, {22, 3, 0},
                  {20, 3, 0}, {18, 3, 0}, {16, 3, 0}, {14, 2, 0},
                  {12, 2, 0}, {10, 1, 0}, {8, 0, 1},  {8, 0, 1}};
  for (const Expect& e : expected) {
    f.Step(true, false);
    EXPECT_EQ(e.fps, f.analysis->framerate());
    EXPECT_EQ(e.index, f.analysis->preset_index()) << e.fps;
    EXPECT_EQ(e.content, f.send()->internal_content_type) << e.fps;
    // The target encode frame rate stays within 15 and 30 on a server.
    EXPECT_EQ(std::max(15, std::min(30, e.fps)), f.analysis->value());
  }
  EXPECT_TRUE(f.analysis->is_on());
  EXPECT_EQ(1920, f.analysis->preset().width);
  EXPECT_EQ(1080, f.analysis->preset().height);
  EXPECT_EQ(int64_t{1920} * 1080, f.stats()->screen_auto_pixels.load());
  EXPECT_EQ(8, f.stats()->screen_auto_fps.load());
  EXPECT_TRUE(f.stats()->screen_auto_content_is_screen.load());
}

// Video content from preset 0: the step is added each interval, the preset
// advances when the next preset's frame rate is reached.
TEST(NBRVideoScreenAutoAnalysisTest, VideoContentStepsUp) {
  AutoFixture f;
  f.Start();
  for (int i = 0; i < 12; ++i)
    f.Step(true, false);
  ASSERT_EQ(0, f.analysis->preset_index());
  struct Expect {
    int32_t fps;
    int32_t index;
  } expected[] = {{10, 1}, {12, 1}, {14, 1}, {16, 2}, {18, 2}, {20, 2},
                  {22, 2}, {24, 3}, {26, 3}, {28, 3}, {30, 4}, {30, 4}};
  for (const Expect& e : expected) {
    f.Step(true, true);
    EXPECT_EQ(e.fps, f.analysis->framerate());
    EXPECT_EQ(e.index, f.analysis->preset_index()) << e.fps;
  }
  // 26 > 24 made it video.
  EXPECT_EQ(0, f.send()->internal_content_type);
}

TEST(NBRVideoScreenAutoAnalysisTest, OneStepPerInterval) {
  AutoFixture f;
  f.Start();
  f.Step(true, false);
  EXPECT_EQ(28, f.analysis->framerate());
  for (int i = 0; i < 9; ++i) {
    f.clock.AdvanceTimeMilliseconds(100);
    auto frame = f.Frame(1920, 1080);
    frame->raw_video_info()->source_analysis_valid = true;
    f.analysis->Process(std::move(frame));
  }
  EXPECT_EQ(28, f.analysis->framerate());
  f.clock.AdvanceTimeMilliseconds(100);
  auto frame = f.Frame(1920, 1080);
  frame->raw_video_info()->source_analysis_valid = true;
  f.analysis->Process(std::move(frame));
  EXPECT_EQ(26, f.analysis->framerate());
}

TEST(NBRVideoScreenAutoAnalysisTest, InvalidAnalysisResets) {
  AutoFixture f;
  f.Start();
  for (int i = 0; i < 5; ++i)
    f.Step(true, false);
  ASSERT_EQ(3, f.analysis->preset_index());
  f.Step(false, true);
  EXPECT_EQ(30, f.analysis->framerate());
  EXPECT_EQ(4, f.analysis->preset_index());
  EXPECT_FALSE(f.analysis->is_on());
}

// The aspect nearer to 1.6 selects the 16:10 tables; peer-to-peer sessions
// take their own tables and a step of 4.
TEST(NBRVideoScreenAutoAnalysisTest, TableChoice) {
  {
    AutoFixture f;
    f.Start();
    f.Step(true, false, 1920, 1200);
    EXPECT_TRUE(f.analysis->aspect_16_10());
    EXPECT_EQ(1280, f.analysis->preset().width);
    EXPECT_EQ(800, f.analysis->preset().height);
  }
  {
    AutoFixture f;
    f.context.set_p2p_connected(true);
    f.Start();
    f.Step(true, false);
    EXPECT_EQ(26, f.analysis->framerate());
    EXPECT_EQ(1920, f.analysis->preset().width);
    // A peer session's encode floor is 10.
    for (int i = 0; i < 6; ++i)
      f.Step(true, false);
    EXPECT_EQ(0, f.analysis->preset_index());
    EXPECT_EQ(5, f.analysis->framerate());
    EXPECT_EQ(10, f.analysis->value());
    EXPECT_EQ(2560, f.analysis->preset().width);
  }
  const ScreenAutoPresetTable& server =
      NBRVideoScreenAutoAnalysis::PresetTable(false, false);
  EXPECT_EQ(1600, server[3].width);
  EXPECT_EQ(900, server[3].height);
  EXPECT_EQ(24, server[3].framerate);
}

TEST(NBRVideoScreenAutoAnalysisTest, DownscalesToThePresetPixels) {
  AutoFixture f;
  f.Start();
  // Preset 4 of the server 16:9 table is 1280 x 720.
  std::unique_ptr<NBRBuffer> out = f.Step(true, true, 2560, 1440);
  ASSERT_EQ(4, f.analysis->preset_index());
  NBRVideoFrame* frame = static_cast<NBRVideoFrame*>(out.get());
  EXPECT_EQ(1280, frame->width());
  EXPECT_EQ(720, frame->height());
  // A frame no larger than the preset goes on as it is.
  out = f.Step(true, true, 1280, 720);
  EXPECT_EQ(1280, static_cast<NBRVideoFrame*>(out.get())->width());
  // Without resolution adaptation nothing is scaled.
  f.config().screen_auto_share_resolution_adaption = false;
  out = f.Step(true, true, 2560, 1440);
  EXPECT_FALSE(f.analysis->enabled());
  EXPECT_EQ(2560, static_cast<NBRVideoFrame*>(out.get())->width());
}

// On a screen-cast pipeline the target encode frame rate goes into every
// layer state on every frame; the frame-rate callback switch does not
// change it.
TEST(NBRVideoScreenAutoAnalysisTest, ScreenCastSetsLayerFramerates) {
  AutoFixture f;
  f.send()->screen_cast = true;
  f.config().screen_auto_cast_fps_callback = false;
  f.Start();
  EXPECT_TRUE(f.analysis->has_value());
  for (int i = 0; i < 4; ++i)
    f.Step(true, false);
  EXPECT_EQ(22, f.analysis->framerate());
  EXPECT_EQ(22, f.analysis->value());
  EXPECT_EQ(22, f.state().frame_rate);
}

}  // namespace nbr_video_screen_auto_analysis_test
}  // namespace nbr
