#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "sdk/objc/objc_bridge_scope.h"
#include "sdk/objc/vexo_dar_evuro.h"
#include "sdk/objc/vexo_rtc_objc_values.h"
#include "sdk/objc/vexo_rtc_room_values.h"
#include "sdk/objc/vexo_rtc_video_config_values.h"
#include "tests/sdk/objc/dar_evuro_engine_seam.h"
#include "tests/sdk/objc/recording_dar_evuro.h"
#include "vexortc/vexo_rtc_camera_control.h"
#include "vexortc/vexo_rtc_video_effect.h"

// A face detection delegate that keeps the last result.
@interface VexoEffectsTestFaceDelegate : NSObject {
 @public
  VexoRTCFaceDetectionResult* _last;
  int _count;
}
@end

@implementation VexoEffectsTestFaceDelegate
- (void)onFaceDetectionResult:(VexoRTCFaceDetectionResult*)result {
  [result retain];
  [_last release];
  _last = result;
  ++_count;
}
- (void)dealloc {
  [_last release];
  [super dealloc];
}
@end

namespace vexo {
namespace {

using namespace vexortc;  // NOLINT: the doubles override engine operations.
using Calls = std::vector<std::string>;

std::string Text(const char* text) {
  return text ? std::string(text) : std::string("(null)");
}

// Records every effect operation as a line; answers `answer`.
class RecordingVideoEffect : public IVideoEffect {
 public:
  int32_t answer = 0;
  IFaceDetectionObserver* observer = nullptr;
  std::vector<std::string> calls;

  int32_t setAlgoModelResourceFinder(uintptr_t finder) override {
    return Note("setAlgoModelResourceFinder " + std::to_string(finder));
  }
  int32_t enableEffect(bool enabled) override {
    return Note("enableEffect " + std::to_string(enabled));
  }
  void setAlgoModelPath(const char* path) override {
    Note("setAlgoModelPath " + Text(path));
  }
  int32_t setVideoEffectExpressionDetect(
      const ExpressionDetectConfig& c) override {
    return Note("setVideoEffectExpressionDetect " +
                std::to_string(c.enableAgeDetect) +
                std::to_string(c.enableGenderDetect) +
                std::to_string(c.enableEmotionDetect) +
                std::to_string(c.enableAttractivenessDetect) +
                std::to_string(c.enableHappinessDetect));
  }
  int32_t setEffectNodes(const char** nodes, int32_t count) override {
    return Note("setEffectNodes" + Nodes(nodes, count));
  }
  int32_t appendEffectNodes(const char** nodes, int32_t count) override {
    return Note("appendEffectNodes" + Nodes(nodes, count));
  }
  int32_t removeEffectNodes(const char** nodes, int32_t count) override {
    return Note("removeEffectNodes" + Nodes(nodes, count));
  }
  int32_t updateNode(const char* node, const char* key, float value) override {
    return Note("updateNode " + Text(node) + " " + Text(key) + " " +
                std::to_string(value));
  }
  int32_t setColorFilter(const char* path) override {
    return Note("setColorFilter " + Text(path));
  }
  int32_t setColorFilterIntensity(float intensity) override {
    return Note("setColorFilterIntensity " + std::to_string(intensity));
  }
  int32_t initVirtualBackground(void* context,
                                void* jnienv,
                                const char* model) override {
    return Note("initVirtualBackground " +
                std::string(context || jnienv ? "platform" : "none") + " " +
                Text(model));
  }
  int32_t enableVirtualBackground(const VirtualBackgroundSource& s) override {
    return Note("enableVirtualBackground " + Source(s));
  }
  int32_t disableVirtualBackground() override {
    return Note("disableVirtualBackground");
  }
  int32_t setFaceDetectionObserver(IFaceDetectionObserver* o,
                                   int32_t interval) override {
    observer = o;
    return Note(std::string("setFaceDetectionObserver ") +
                (o ? "bridge" : "null") + " " + std::to_string(interval));
  }
  int32_t setBackgroundSticker(const char* path,
                               const VirtualBackgroundSource& s) override {
    return Note("setBackgroundSticker " + Text(path) + " " + Source(s));
  }

 private:
  int32_t Note(const std::string& line) {
    calls.push_back(line);
    return answer;
  }
  static std::string Nodes(const char** nodes, int32_t count) {
    std::string text = nodes ? "" : " (null)";
    for (int32_t i = 0; i < count; ++i)
      text += " " + Text(nodes[i]);
    return text + " #" + std::to_string(count);
  }
  static std::string Source(const VirtualBackgroundSource& s) {
    return std::to_string(s.sourceType) + " " + std::to_string(s.sourceColor) +
           " " + Text(s.sourcePath);
  }
};

// Records every camera operation; answers 6, 2.5 and true.
class RecordingCameraControl : public ICameraControl {
 public:
  std::vector<std::string> calls;
  int setCameraZoomRatio(float r) override {
    return Note("setCameraZoomRatio " + std::to_string(r));
  }
  float getCameraZoomMaxRatio() override {
    Note("getCameraZoomMaxRatio");
    return 2.5f;
  }
  bool isCameraZoomSupported() override {
    return Note("isCameraZoomSupported") != 0;
  }
  bool isCameraTorchSupported() override {
    return Note("isCameraTorchSupported") != 0;
  }
  int setCameraTorch(int state) override {
    return Note("setCameraTorch " + std::to_string(state));
  }
  bool isCameraFocusPositionSupported() override {
    return Note("isCameraFocusPositionSupported") != 0;
  }
  int setCameraFocusPosition(float x, float y) override {
    return Note("setCameraFocusPosition " + std::to_string(x) + " " +
                std::to_string(y));
  }
  bool isCameraExposurePositionSupported() override {
    return Note("isCameraExposurePositionSupported") != 0;
  }
  int setCameraExposurePosition(float x, float y) override {
    return Note("setCameraExposurePosition " + std::to_string(x) + " " +
                std::to_string(y));
  }
  int setCameraExposureCompensation(float v) override {
    return Note("setCameraExposureCompensation " + std::to_string(v));
  }
  ~RecordingCameraControl() override = default;

 private:
  int Note(const std::string& line) {
    calls.push_back(line);
    return 6;
  }
};

// Hands out the effect and camera doubles (or none).
class EffectsDarEvuro : public objc_test::RecordingDarEvuro {
 public:
  IVideoEffect* effect = nullptr;
  ICameraControl* camera = nullptr;
  IVideoEffect* getVideoEffectInterface() override { return effect; }
  ICameraControl* getCameraControl() override { return camera; }
};

class VexoDarEvuroVideoEffectsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine_.effect = &effect_;
    engine_.camera = &camera_;
    video_ = [[VexoDAREvuro alloc] init];
    [video_ useEngineForTesting:&engine_];
  }
  void TearDown() override {
    [video_ destroyResource];
    [video_ release];
  }

  ObjcBridgeScope scope_;
  RecordingVideoEffect effect_;
  RecordingCameraControl camera_;
  EffectsDarEvuro engine_;
  VexoDAREvuro* video_ = nil;
};

TEST_F(VexoDarEvuroVideoEffectsTest, EffectOperationsAndTheirArguments) {
  effect_.answer = 1000;
  VexoRTCVirtualBackgroundSource* picture =
      [[[VexoRTCVirtualBackgroundSource alloc] init] autorelease];
  picture.sourceType = 7;
  picture.sourceColor = 0x102030;
  picture.sourcePath = @"/bg.png";
  VexoRTCVirtualBackgroundSource* colour =
      [[[VexoRTCVirtualBackgroundSource alloc] init] autorelease];
  colour.sourceColor = 0xff;
  VexoRTCExpressionDetectConfig* detect =
      [[[VexoRTCExpressionDetectConfig alloc] init] autorelease];
  detect.enableGenderDetect = YES;
  detect.enableHappinessDetect = YES;
  NSArray* nodes = @[ @"/n1", @"/n2" ];
  NSArray* mixed = @[ @"/n3", @4 ];

  EXPECT_EQ([video_ enableVideoEffect:YES], 1000);
  [video_ setVideoEffectAlgoModelPath:@"/models"];
  EXPECT_EQ([video_ setVideoEffectAlgoModelResourceFinder:42 deleter:43], 1000);
  EXPECT_EQ([video_ setVideoEffectNodes:nodes], 1000);
  EXPECT_EQ([video_ setVideoEffectNodes:@[]], 1000);
  EXPECT_EQ([video_ appendVideoEffectNodes:mixed], 1000);
  EXPECT_EQ([video_ removeVideoEffectNodes:nil], 1000);
  EXPECT_EQ([video_ updateVideoEffectNode:@"/n1" nodeKey:@"k" nodeValue:0.5f],
            1000);
  EXPECT_EQ([video_ setVideoEffectColorFilter:nil], 1000);
  EXPECT_EQ([video_ setVideoEffectColorFilterIntensity:0.25f], 1000);
  EXPECT_EQ([video_ setVideoEffectExpressionDetect:detect], 1000);
  EXPECT_EQ([video_ initVirtualBackground:@"/license" withModel:@"/model"],
            1000);
  EXPECT_EQ([video_ enableVirtualBackground:picture], 1000);
  EXPECT_EQ([video_ enableVirtualBackground:colour], 1000);
  EXPECT_EQ([video_ disableVirtualBackground], 1000);
  EXPECT_EQ([video_ setBackgroundSticker:nil source:colour], 1000);
  EXPECT_EQ(
      effect_.calls,
      (Calls{"enableEffect 1", "setAlgoModelPath /models",
             "setAlgoModelResourceFinder 42", "setEffectNodes /n1 /n2 #2",
             "setEffectNodes (null) #0", "appendEffectNodes /n3 #1",
             "removeEffectNodes (null) #0", "updateNode /n1 k 0.500000",
             "setColorFilter (null)", "setColorFilterIntensity 0.250000",
             "setVideoEffectExpressionDetect 01001",
             "initVirtualBackground none /model",
             "enableVirtualBackground 1 1056816 /bg.png",
             "enableVirtualBackground 0 255 (null)", "disableVirtualBackground",
             "setBackgroundSticker (null) 0 255 (null)"}));
}

TEST_F(VexoDarEvuroVideoEffectsTest, BeautyModesAndCameraControls) {
  struct Mode {
    NSUInteger mode;
    const char* sent;
  } modes[] = {{1, "setBeautyIntensity 1 0.5"},
               {2, "setBeautyIntensity 2 0.5"},
               {3, "setBeautyIntensity 0 0.5"},
               {0, "setBeautyIntensity 0 0.5"}};
  for (const Mode& m : modes) {
    engine_.ClearCalls();
    [video_ setBeautyIntensity:m.mode withIntensity:0.5f];
    EXPECT_EQ(engine_.Calls(), (Calls{m.sent}));
  }
  engine_.SetAnswer("enableEffectBeauty", -6);
  EXPECT_EQ([video_ enableEffectBeauty:YES], -6);

  EXPECT_EQ([video_ setCameraZoomRatio:1.5f], 6);
  EXPECT_FLOAT_EQ([video_ getCameraZoomMaxRatio], 2.5f);
  EXPECT_TRUE([video_ isCameraZoomSupported]);
  EXPECT_TRUE([video_ isCameraTorchSupported]);
  EXPECT_EQ([video_ setCameraTorch:0x100000001], 6);
  EXPECT_TRUE([video_ isCameraFocusPositionSupported]);
  EXPECT_EQ([video_ setCameraFocusPosition:CGPointMake(0.25, 0.75)], 6);
  EXPECT_TRUE([video_ isCameraExposurePositionSupported]);
  EXPECT_EQ([video_ setCameraExposurePosition:CGPointMake(0.5, 0.125)], 6);
  EXPECT_EQ([video_ setCameraExposureCompensation:-0.5f], 6);
  EXPECT_EQ(camera_.calls,
            (Calls{"setCameraZoomRatio 1.500000", "getCameraZoomMaxRatio",
                   "isCameraZoomSupported", "isCameraTorchSupported",
                   "setCameraTorch 1", "isCameraFocusPositionSupported",
                   "setCameraFocusPosition 0.250000 0.750000",
                   "isCameraExposurePositionSupported",
                   "setCameraExposurePosition 0.500000 0.125000",
                   "setCameraExposureCompensation -0.500000"}));
}

TEST_F(VexoDarEvuroVideoEffectsTest, FaceDetectionReusesOneBridge) {
  VexoEffectsTestFaceDelegate* delegate =
      [[[VexoEffectsTestFaceDelegate alloc] init] autorelease];
  EXPECT_EQ([video_ registerFaceDetectionObserver:nil withInterval:100], 0);
  EXPECT_EQ([video_ registerFaceDetectionObserver:delegate withInterval:200],
            0);
  IFaceDetectionObserver* first = effect_.observer;
  ASSERT_NE(first, nullptr);
  EXPECT_EQ([video_ registerFaceDetectionObserver:delegate withInterval:300],
            0);
  EXPECT_EQ(effect_.observer, first);
  EXPECT_EQ(video_.faceDetectionDataDelegate, delegate);
  EXPECT_EQ(effect_.calls, (Calls{"setFaceDetectionObserver null 100",
                                  "setFaceDetectionObserver bridge 200",
                                  "setFaceDetectionObserver bridge 300"}));

  // A result of 12 faces carries at most its 10 boxes.
  FaceDetectionResult result;
  result.detectResult = 0;
  result.faceCount = 12;
  result.imageWidth = 640;
  result.imageHeight = 480;
  for (int i = 0; i < kMaxFaceDetectionFaces; ++i)
    result.faces[i] = Rectangle{i, 2 * i, 10, 20};
  first->onFaceDetectResult(result);
  ASSERT_EQ(delegate->_count, 1);
  VexoRTCFaceDetectionResult* seen = delegate->_last;
  EXPECT_EQ(seen.imageWidth, 640);
  ASSERT_EQ([seen.faces count], 10u);
  VexoRTCRectangle* last = [seen.faces objectAtIndex:9];
  EXPECT_EQ(last.x, 9);
  EXPECT_EQ(last.y, 18);
  EXPECT_EQ(last.width, 10);
  EXPECT_EQ(last.height, 20);
  result.faceCount = -3;
  first->onFaceDetectResult(result);
  EXPECT_EQ([delegate->_last.faces count], 0u);
}

TEST(VexoDarEvuroVideoEffectsNoInterfaceTest, ResultsWithoutEngineOrInterface) {
  ObjcBridgeScope scope;
  EffectsDarEvuro engine;  // hands out no effect or camera interface
  VexoDAREvuro* with_engine = [[[VexoDAREvuro alloc] init] autorelease];
  [with_engine useEngineForTesting:&engine];
  VexoDAREvuro* without = [[[VexoDAREvuro alloc] init] autorelease];
  for (VexoDAREvuro* video : {with_engine, without}) {
    EXPECT_EQ([video enableVideoEffect:YES], 0);
    EXPECT_EQ([video setVideoEffectNodes:@[ @"/n" ]], 0);
    EXPECT_EQ([video enableVirtualBackground:nil], 0);
    EXPECT_EQ([video setCameraZoomRatio:2.0f], 0);
    EXPECT_EQ([video getCameraZoomMaxRatio], 0.0f);
    EXPECT_FALSE([video isCameraZoomSupported]);
    EXPECT_EQ([video setCameraTorch:1], 0);
  }
  NSObject* observer = [[[NSObject alloc] init] autorelease];
  EXPECT_EQ([without registerFaceDetectionObserver:observer withInterval:1], 0);
  EXPECT_EQ(without.faceDetectionDataDelegate, nil);
  EXPECT_EQ([with_engine registerFaceDetectionObserver:observer withInterval:1],
            -1);
  EXPECT_EQ(with_engine.faceDetectionDataDelegate, observer);
  EXPECT_EQ([without enableEffectBeauty:YES], 0);
  EXPECT_EQ([without setBeautyIntensity:1 withIntensity:1.0f], 0);
  [with_engine destroyResource];
}

}  // namespace
}  // namespace vexo
