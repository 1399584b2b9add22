#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/engine/engine_clock.h"
#include "media_engine/video_frame/cv_pixel_buffer.h"
#include "sdk/objc/objc_bridge_scope.h"
#include "sdk/objc/vexo_dar_evuro.h"
#include "sdk/objc/vexo_rtc_feature_values.h"
#include "sdk/objc/vexo_rtc_video_config_values.h"
#include "tests/sdk/objc/dar_evuro_engine_seam.h"
#include "tests/sdk/objc/recording_dar_evuro.h"
#include "vexortc/vexo_rtc_screen_capture_source_list.h"
#include "vexortc/vexo_rtc_video_frame.h"

namespace vexo {
namespace {

using namespace vexortc;  // NOLINT: the double overrides engine operations.
using Calls = std::vector<std::string>;

std::string Rect(const Rectangle& r) {
  return std::to_string(r.x) + "," + std::to_string(r.y) + "," +
         std::to_string(r.width) + "x" + std::to_string(r.height);
}

std::string Highlight(const HighlightConfig& h) {
  return std::to_string(h.enable_highlight) + "/" +
         std::to_string(h.border_color) + "/" + std::to_string(h.border_width);
}

std::string Windows(const ScreenFilterConfig& f) {
  std::string text = f.excluded_window_list ? "[" : "null[";
  for (int i = 0; i < f.excluded_window_num; ++i)
    text +=
        (i ? " " : "") +
        std::to_string(reinterpret_cast<intptr_t>(f.excluded_window_list[i]));
  return text + "]";
}

// A list of the sources it was made with; records its release.
class SourceList : public IScreenCaptureSourceList {
 public:
  explicit SourceList(std::vector<ScreenCaptureSourceInfo> sources,
                      bool* released)
      : sources_(std::move(sources)), released_(released) {}
  int getSourceCount() override { return static_cast<int>(sources_.size()); }
  ScreenCaptureSourceInfo getSourceInfo(int index) override {
    return sources_[index];
  }
  void release() override {
    *released_ = true;
    delete this;
  }

 private:
  std::vector<ScreenCaptureSourceInfo> sources_;
  bool* released_;
};

class ScreenRecordingDarEvuro : public objc_test::RecordingDarEvuro {
 public:
  std::vector<ScreenCaptureSourceInfo> sources;
  bool list_released = false;
  int64_t pushed_ms = -1;

  int startScreenVideoCapture(const ScreenCaptureSourceInfo& info,
                              const ScreenCaptureParameters& p) override {
    Note("startScreenVideoCapture " + std::to_string(info.type) + " " +
         std::to_string(reinterpret_cast<intptr_t>(info.source_id)) + " " +
         Text(info.source_name) + " " + Rect(info.region_rect) + " hint " +
         std::to_string(p.content_hint) + " cursor " +
         std::to_string(p.capture_mouse_cursor) + " " +
         Windows(p.filter_config) + " " + Highlight(p.highlight_config));
    return static_cast<int>(Answer("startScreenVideoCapture"));
  }
  void updateScreenCaptureRegion(const Rectangle& r) override {
    Note("updateScreenCaptureRegion " + Rect(r));
  }
  void updateScreenCaptureHighlightConfig(const HighlightConfig& h) override {
    Note("updateScreenCaptureHighlightConfig " + Highlight(h));
  }
  void updateScreenCaptureFilterConfig(const ScreenFilterConfig& f) override {
    Note("updateScreenCaptureFilterConfig " + Windows(f));
  }
  IScreenCaptureSourceList* getScreenCaptureSourceList() override {
    return new SourceList(sources, &list_released);
  }
  bool pushScreenCaptureFrame(IVideoFrame* frame) override {
    pushed_ms = frame->timestampMs();
    Note("pushScreenCaptureFrame format " +
         std::to_string(frame->pixelFormat()) + " rotation " +
         std::to_string(frame->rotation()) + " " +
         std::to_string(frame->width()) + "x" +
         std::to_string(frame->height()));
    // As the engine does: the pushed frame is the engine's, which releases
    // it (a facade releasing it again is a double free).
    frame->release();
    return true;
  }
  void sendScreenCaptureExtensionMessage(const char* message,
                                         size_t size) override {
    Note("sendScreenCaptureExtensionMessage " + std::string(message, size));
  }
};

class VexoDarEvuroScreenCaptureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    video_ = [[VexoDAREvuro alloc] init];
    [video_ useEngineForTesting:&engine_];
  }
  void TearDown() override {
    [video_ destroyResource];
    [video_ release];
  }

  ObjcBridgeScope scope_;
  ScreenRecordingDarEvuro engine_;
  VexoDAREvuro* video_ = nil;
};

TEST_F(VexoDarEvuroScreenCaptureTest, SourceListCopiesTypeIdAndName) {
  EXPECT_EQ([[video_ getScreenCaptureSourceList] count], 0u);
  EXPECT_TRUE(engine_.list_released);
  ScreenCaptureSourceInfo screen;
  screen.type = kScreenCaptureSourceTypeScreen;
  screen.source_id = reinterpret_cast<void*>(intptr_t{69});
  screen.source_name = "Display 1";
  ScreenCaptureSourceInfo window;
  window.type = kScreenCaptureSourceTypeWindow;
  window.source_id = reinterpret_cast<void*>(intptr_t{4242});
  engine_.sources = {screen, window};
  NSMutableArray* sources = [video_ getScreenCaptureSourceList];
  ASSERT_EQ([sources count], 2u);
  VexoRTCScreenCaptureSourceInfo* first = [sources objectAtIndex:0];
  EXPECT_EQ(first.sourceType, 2u);
  EXPECT_EQ(first.sourceId, 69);
  EXPECT_STREQ([first.sourceName UTF8String], "Display 1");
  VexoRTCScreenCaptureSourceInfo* second = [sources objectAtIndex:1];
  EXPECT_EQ(second.sourceId, 4242);
  EXPECT_EQ(second.sourceName, nil);
}

TEST_F(VexoDarEvuroScreenCaptureTest, StartReadsTheSourceAndParameters) {
  engine_.SetAnswer("startScreenVideoCapture", -1);
  VexoRTCScreenCaptureSourceInfo* source =
      [[[VexoRTCScreenCaptureSourceInfo alloc] init] autorelease];
  source.sourceType = 3;
  source.sourceId = 7;
  source.sourceName = @"w";
  EXPECT_EQ([video_ startScreenCaptureSourceInfo:source captureParameters:nil],
            -1);
  VexoRTCScreenCaptureParam* param =
      [[[VexoRTCScreenCaptureParam alloc] init] autorelease];
  param.regionRect = CGRectMake(10.9, 20.2, 99.5, 50.99);
  param.mouseCursorCaptureState = 1;
  param.excludedWindowList = @[ @11, @"x", @12 ];
  VexoRTCHighlightConfig* highlight =
      [[[VexoRTCHighlightConfig alloc] init] autorelease];
  highlight.enableHighlight = YES;
  highlight.borderColor = 0xff0000;
  highlight.borderWidth = 3;
  param.highlightConfig = highlight;
  source.sourceType = 1;
  EXPECT_EQ(
      [video_ startScreenCaptureSourceInfo:source captureParameters:param], -1);
  EXPECT_EQ(engine_.Calls(),
            (Calls{"startScreenVideoCapture 0 7 w 0,0,0x0 hint 0 cursor 0 "
                   "null[] 0/0/0",
                   "startScreenVideoCapture 1 7 w 10,20,99x50 hint 0 cursor 1 "
                   "[11 12] 1/16711680/3"}));
}

TEST_F(VexoDarEvuroScreenCaptureTest, UpdatesAndExtensionCalls) {
  [video_ updateScreenCaptureRegion:CGRectMake(10.9, 0, 99.5, 1)];
  [video_ updateScreenCaptureHighlightConfig:nil];
  [video_ UpdateScreenCaptureMouseCursor:1];
  [video_ UpdateScreenCaptureFilterConfig:@[]];
  [video_ UpdateScreenCaptureFilterConfig:@[ @5 ]];
  [video_ setExtensionConfig:@"group"];
  [video_ startScreenCapture:2 bundleId:@"com.example.ext"];
  [video_ updateScreenCapture:1];
  [video_ stopScreenCapture];
  [video_ stopScreenVideoCapture];
  [video_ sendScreenCaptureExtensionMessage:[NSData dataWithBytes:"hi"
                                                           length:2]];
  EXPECT_EQ(
      engine_.Calls(),
      (Calls{"updateScreenCaptureRegion 10,0,99x1",
             "updateScreenCaptureHighlightConfig 0/0/0",
             "updateScreenCaptureMouseCursor 1",
             "updateScreenCaptureFilterConfig null[]",
             "updateScreenCaptureFilterConfig [5]", "setExtensionConfig group",
             "startScreenCapture 2 com.example.ext", "updateScreenCapture 1",
             "stopScreenVideoCapture",
             "sendScreenCaptureExtensionMessage hi"}));
}

TEST_F(VexoDarEvuroScreenCaptureTest, FramesTakeRotationAndTheMonotonicClock) {
  struct Case {
    nbr::OSType type;
    int rotation;
    const char* pushed;
  } cases[] = {
      {nbr::kCVPixelFormatType_32BGRA, 3,
       "pushScreenCaptureFrame format 7 rotation 270 32x16"},
      {nbr::kCVPixelFormatType_32ARGB, 1,
       "pushScreenCaptureFrame format 6 rotation 90 32x16"},
      {nbr::kCVPixelFormatType_420YpCbCr8BiPlanarFullRange, 0,
       "pushScreenCaptureFrame format 2 rotation 0 32x16"},
  };
  for (const Case& c : cases) {
    engine_.ClearCalls();
    nbr::CVPixelBufferRef buffer = nullptr;
    ASSERT_EQ(
        nbr::CVPixelBufferCreate(nullptr, 32, 16, c.type, nullptr, &buffer),
        nbr::kCVReturnSuccess);
    const int64_t before = MonotonicNowUs() / 1000;
    [video_ pushScreenCaptureFrame:buffer
                              time:CMTimeMake(123456, 1)
                          rotation:c.rotation];
    const int64_t after = MonotonicNowUs() / 1000;
    EXPECT_EQ(engine_.Calls(), (Calls{c.pushed}));
    EXPECT_GE(engine_.pushed_ms, before);
    EXPECT_LE(engine_.pushed_ms, after);
    nbr::CVPixelBufferRelease(buffer);
  }
  engine_.ClearCalls();
  [video_ pushScreenCaptureFrame:nullptr time:CMTimeMake(1, 1) rotation:0];
  EXPECT_TRUE(engine_.Calls().empty());
}

TEST(VexoDarEvuroScreenCaptureNoEngineTest, NoEngineResults) {
  ObjcBridgeScope scope;
  VexoDAREvuro* video = [[[VexoDAREvuro alloc] init] autorelease];
  EXPECT_EQ([video getScreenCaptureSourceList], nil);
  EXPECT_EQ([video startScreenCaptureSourceInfo:nil captureParameters:nil], 0);
  [video updateScreenCaptureRegion:CGRectMake(0, 0, 1, 1)];
  [video sendScreenCaptureExtensionMessage:nil];
}

}  // namespace
}  // namespace vexo
