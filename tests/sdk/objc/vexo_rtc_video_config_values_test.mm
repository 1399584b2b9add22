#include "sdk/objc/vexo_rtc_video_config_values.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sdk/objc/objc_bridge_scope.h"
#include "sdk/objc/vexo_rtc_objc_values.h"

namespace vexo {
namespace {

// How a property keeps what it is given.
enum class VideoKeeps {
  kNumber,  // A scalar with its initial value.
  kRetain,  // The same object, held.
};

struct VideoPropertyCase {
  const char* class_name;
  const char* property;
  VideoKeeps keeps;
  double initial;  // Of a scalar.
};

const std::vector<VideoPropertyCase>& VideoPropertyCases() {
  static const std::vector<VideoPropertyCase> cases = {
      {"VexoDAREvuroSolution", "frameRate", VideoKeeps::kNumber, 0},
      {"VexoDAREvuroSolution", "maxKbps", VideoKeeps::kNumber, 0},
      {"VexoDAREvuroSolution", "encoderPreference", VideoKeeps::kNumber, 1},
      {"VexoDAREvuroEncoderConfig", "width", VideoKeeps::kNumber, 0},
      {"VexoDAREvuroEncoderConfig", "height", VideoKeeps::kNumber, 0},
      {"VexoDAREvuroEncoderConfig", "frameRate", VideoKeeps::kNumber, 0},
      {"VexoDAREvuroEncoderConfig", "maxBitrate", VideoKeeps::kNumber, -1},
      {"VexoDAREvuroEncoderConfig", "encoderPreference", VideoKeeps::kNumber,
       1},
      {"VexoDAREvuroCaptureConfig", "preference", VideoKeeps::kNumber, 0},
      {"VexoDAREvuroCaptureConfig", "frameRate", VideoKeeps::kNumber, 0},
      {"VexoRTCSubscribeConfig", "isScreen", VideoKeeps::kNumber, 0},
      {"VexoRTCSubscribeConfig", "subscribeVideo", VideoKeeps::kNumber, 0},
      {"VexoRTCSubscribeConfig", "subscribeAudio", VideoKeeps::kNumber, 0},
      {"VexoRTCSubscribeConfig", "videoIndex", VideoKeeps::kNumber, 0},
      {"VexoRTCSubscribeConfig", "svcLayer", VideoKeeps::kNumber, 0},
      {"VexoRTCSubscribeConfig", "width", VideoKeeps::kNumber, 0},
      {"VexoRTCSubscribeConfig", "height", VideoKeeps::kNumber, 0},
      {"VexoRTCSubscribeConfig", "subVideoIndex", VideoKeeps::kNumber, -1},
      {"VexoRTCSubscribeConfig", "framerate", VideoKeeps::kNumber, 0},
      {"VexoRTCRemoteVideoConfig", "framerate", VideoKeeps::kNumber, 0},
      {"VexoRTCRemoteVideoConfig", "width", VideoKeeps::kNumber, 0},
      {"VexoRTCRemoteVideoConfig", "height", VideoKeeps::kNumber, 0},
      {"VexoRTCSubscribeVideoConfig", "videoIndex", VideoKeeps::kNumber, 0},
      {"VexoRTCSubscribeVideoConfig", "priority", VideoKeeps::kNumber, 0},
      {"VexoDAREvuroCanvas", "view", VideoKeeps::kRetain, 0},
      {"VexoDAREvuroCanvas", "renderMode", VideoKeeps::kNumber, 0},
      {"VexoDAREvuroCanvas", "roomId", VideoKeeps::kRetain, 0},
      {"VexoDAREvuroCanvas", "uid", VideoKeeps::kRetain, 0},
      {"VexoDAREvuroCanvas", "backgroundColor", VideoKeeps::kNumber, 0},
      {"VexoRTCScreenCaptureParam", "width", VideoKeeps::kNumber, 0},
      {"VexoRTCScreenCaptureParam", "height", VideoKeeps::kNumber, 0},
      {"VexoRTCScreenCaptureParam", "frameRate", VideoKeeps::kNumber, 0},
      {"VexoRTCScreenCaptureParam", "bitrate", VideoKeeps::kNumber, 0},
      {"VexoRTCScreenCaptureParam", "mouseCursorCaptureState",
       VideoKeeps::kNumber, 0},
      {"VexoRTCScreenCaptureParam", "excludedWindowList", VideoKeeps::kRetain,
       0},
      {"VexoRTCScreenCaptureParam", "highlightConfig", VideoKeeps::kRetain, 0},
      {"VexoRTCScreenParam", "frameRate", VideoKeeps::kNumber, 0},
      {"VexoRTCScreenParam", "bitrate", VideoKeeps::kNumber, 0},
      {"VexoDAREvuroPreprocessorConfig", "required_pixel_format",
       VideoKeeps::kNumber, 0},
      {"VexoRTCSourceWantedData", "width", VideoKeeps::kNumber, 0},
      {"VexoRTCSourceWantedData", "height", VideoKeeps::kNumber, 0},
      {"VexoRTCSourceWantedData", "frameRate", VideoKeeps::kNumber, 0},
      {"VexoDAREvuroFrameInfo", "width", VideoKeeps::kNumber, 0},
      {"VexoDAREvuroFrameInfo", "height", VideoKeeps::kNumber, 0},
      {"VexoDAREvuroFrameInfo", "rotation", VideoKeeps::kNumber, 0},
      {"VexoRTCVirtualBackgroundSource", "sourceType", VideoKeeps::kNumber, 0},
      {"VexoRTCVirtualBackgroundSource", "sourceColor", VideoKeeps::kNumber, 0},
      {"VexoRTCVirtualBackgroundSource", "sourcePath", VideoKeeps::kRetain, 0},
  };
  return cases;
}

TEST(VexoRtcVideoConfigValuesTest, InitialValuesAndOwnershipOfEveryProperty) {
  ObjcBridgeScope scope;
  for (const VideoPropertyCase& c : VideoPropertyCases()) {
    SCOPED_TRACE(std::string(c.class_name) + "." + c.property);
    Class cls = NSClassFromString([NSString stringWithUTF8String:c.class_name]);
    ASSERT_NE(Nil, cls);
    id object = [[[cls alloc] init] autorelease];
    NSString* key = [NSString stringWithUTF8String:c.property];
    id initial = [object valueForKey:key];
    if (c.keeps == VideoKeeps::kNumber) {
      ASSERT_TRUE([initial isKindOfClass:[NSNumber class]]);
      EXPECT_EQ(c.initial, [initial doubleValue]);
      // 1 fits every number type, BOOL included.
      const int stored = 1;
      [object setValue:[NSNumber numberWithInt:stored] forKey:key];
      EXPECT_EQ(stored, [[object valueForKey:key] intValue]);
      continue;
    }
    EXPECT_EQ(nil, initial);
    // Strong, not copied: a mutable original stays the very same object.
    NSMutableString* held = [[NSMutableString alloc] initWithString:@"v"];
    [object setValue:held forKey:key];
    const NSUInteger count = [held retainCount];
    EXPECT_EQ(held, [object valueForKey:key]);
    [object setValue:nil forKey:key];
    EXPECT_EQ(count - 1, [held retainCount]);
    [held release];
  }
}

TEST(VexoRtcVideoConfigValuesTest, GeometryStartsAtZeroAndIsKept) {
  ObjcBridgeScope scope;
  VexoDAREvuroSolution* solution =
      [[[VexoDAREvuroSolution alloc] init] autorelease];
  EXPECT_EQ(0.0, solution.videoSize.width);
  EXPECT_EQ(0.0, solution.videoSize.height);
  VexoDAREvuroCaptureConfig* capture =
      [[[VexoDAREvuroCaptureConfig alloc] init] autorelease];
  EXPECT_EQ(0.0, capture.videoSize.width);
  capture.videoSize = CGSizeMake(1280, 720);
  EXPECT_EQ(720.0, capture.videoSize.height);
  VexoRTCScreenCaptureParam* screen =
      [[[VexoRTCScreenCaptureParam alloc] init] autorelease];
  EXPECT_EQ(0.0, screen.regionRect.origin.x);
  EXPECT_EQ(0.0, screen.regionRect.size.height);
  screen.regionRect = CGRectMake(10, 20, 300, 400);
  EXPECT_EQ(20.0, screen.regionRect.origin.y);
  EXPECT_EQ(300.0, screen.regionRect.size.width);
}

TEST(VexoRtcVideoConfigValuesTest, SolutionValidityAndDescription) {
  ObjcBridgeScope scope;
  const struct {
    double width;
    double height;
    NSInteger fps;
    NSInteger kbps;
    bool valid;
    const char* description;
  } cases[] = {
      {640, 360, 15, 0, false,
       "width: 640, height: 360, frameRate: 15, maxKbps: 0"},
      {640, 360, 15, 500, true,
       "width: 640, height: 360, frameRate: 15, maxKbps: 500"},
      {640, 360, 0, 500, false,
       "width: 640, height: 360, frameRate: 0, maxKbps: 500"},
      {0, 360, 15, 500, false,
       "width: 0, height: 360, frameRate: 15, maxKbps: 500"},
      {640, -1, 15, 500, false,
       "width: 640, height: -1, frameRate: 15, maxKbps: 500"},
      {640, 360, 15, -5, false,
       "width: 640, height: 360, frameRate: 15, maxKbps: -5"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.description);
    VexoDAREvuroSolution* solution =
        [[[VexoDAREvuroSolution alloc] init] autorelease];
    solution.videoSize = CGSizeMake(c.width, c.height);
    solution.frameRate = c.fps;
    solution.maxKbps = c.kbps;
    EXPECT_EQ(c.valid, static_cast<bool>([solution isValid]));
    EXPECT_STREQ(c.description, [[solution description] UTF8String]);
  }
}

TEST(VexoRtcVideoConfigValuesTest, EncoderConfigValidityIgnoresBitrate) {
  ObjcBridgeScope scope;
  VexoDAREvuroEncoderConfig* fresh =
      [[[VexoDAREvuroEncoderConfig alloc] init] autorelease];
  EXPECT_FALSE([fresh isValid]);
  EXPECT_STREQ("width: 0, height: 0, frameRate: 0, maxKbps: -1",
               [[fresh description] UTF8String]);
  const struct {
    NSInteger width;
    NSInteger height;
    NSInteger fps;
    NSInteger max_bitrate;
    bool valid;
  } cases[] = {
      {640, 360, 15, -1, true},    {640, 360, 15, 0, true},
      {640, 360, 0, 800, false},   {0, 360, 15, 800, false},
      {640, -360, 15, 800, false},
  };
  for (const auto& c : cases) {
    VexoDAREvuroEncoderConfig* config =
        [[[VexoDAREvuroEncoderConfig alloc] init] autorelease];
    config.width = c.width;
    config.height = c.height;
    config.frameRate = c.fps;
    config.maxBitrate = c.max_bitrate;
    EXPECT_EQ(c.valid, static_cast<bool>([config isValid]))
        << [[config description] UTF8String];
  }
}

TEST(VexoRtcVideoConfigValuesTest, ProblemOptionDescriptions) {
  ObjcBridgeScope scope;
  const struct {
    NSUInteger option;
    const char* desc;  // nullptr: none.
  } cases[] = {
      {0, "No problem"},
      {1, "Other Issues"},
      {2, "Sound is not clear"},
      {4, "Video is not clear"},
      {8, "Audio and video is not synchronized"},
      {16, "Audio lagging"},
      {32, "Video Delay"},
      {64, "Disconnect"},
      {128, "No audio"},
      {256, "No video"},
      {512, "Too quiet"},
      {1024, "Echo Noise"},
      {2048, "Ear back delay"},
      {3, nullptr},
      {4096, nullptr},
      {NSUIntegerMax, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.option);
    VexoRTCProblemOption* problem =
        [[[VexoRTCProblemOption alloc] initWithOption:c.option] autorelease];
    EXPECT_EQ(c.option, problem.option);
    if (c.desc)
      EXPECT_STREQ(c.desc, [problem.desc UTF8String]);
    else
      EXPECT_EQ(nil, problem.desc);
  }
}

TEST(VexoRtcVideoConfigValuesTest, EverythingIsFreedWhenThePoolDrains) {
  const int64_t before = ObjcValueObjectsAlive();
  {
    ObjcBridgeScope scope;
    const char* names[] = {
        "VexoDAREvuroEncoderConfig",
        "VexoDAREvuroCaptureConfig",
        "VexoRTCRemoteVideoConfig",
        "VexoRTCSubscribeVideoConfig",
        "VexoDAREvuroCanvas",
        "VexoRTCScreenCaptureParam",
        "VexoRTCScreenParam",
        "VexoDAREvuroPreprocessorConfig",
        "VexoRTCVirtualBackgroundSource",
        "VexoRTCProblemOption",
    };
    for (const char* name : names)
      [[[NSClassFromString([NSString stringWithUTF8String:name]) alloc] init]
          autorelease];
    VexoRTCScreenCaptureParam* screen =
        [[[VexoRTCScreenCaptureParam alloc] init] autorelease];
    screen.excludedWindowList = [NSArray arrayWithObject:@1];
    VexoDAREvuroCanvas* canvas =
        [[[VexoDAREvuroCanvas alloc] init] autorelease];
    canvas.uid = @"u";
    canvas.roomId = @"r";
    EXPECT_EQ(before + 12, ObjcValueObjectsAlive());
  }
  EXPECT_EQ(before, ObjcValueObjectsAlive());
}

}  // namespace
}  // namespace vexo
