#include "sdk/objc/vexo_rtc_feature_values.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sdk/objc/objc_bridge_scope.h"
#include "sdk/objc/vexo_rtc_objc_values.h"
#include "sdk/objc/vexo_rtc_video_config_values.h"

namespace vexo {
namespace {

// How a feature property keeps what it is given.
enum class FeatureKeeps {
  kNumber,  // A scalar, 0 or NO after init.
  kCopy,    // Later changes of a mutable original are not seen.
  kRetain,  // The same object, held.
};

struct FeaturePropertyCase {
  const char* class_name;
  const char* property;
  FeatureKeeps keeps;
};

const std::vector<FeaturePropertyCase>& FeaturePropertyCases() {
  static const std::vector<FeaturePropertyCase> cases = {
      {"VexoRTCFaceDetectionResult", "detectResult", FeatureKeeps::kNumber},
      {"VexoRTCFaceDetectionResult", "imageWidth", FeatureKeeps::kNumber},
      {"VexoRTCFaceDetectionResult", "imageHeight", FeatureKeeps::kNumber},
      {"VexoRTCFaceDetectionResult", "faces", FeatureKeeps::kCopy},
      {"VexoRTCRectangle", "x", FeatureKeeps::kNumber},
      {"VexoRTCRectangle", "y", FeatureKeeps::kNumber},
      {"VexoRTCRectangle", "width", FeatureKeeps::kNumber},
      {"VexoRTCRectangle", "height", FeatureKeeps::kNumber},
      {"VexoRTCExpressionDetectResult", "detectResult", FeatureKeeps::kNumber},
      {"VexoRTCExpressionDetectResult", "faceCount", FeatureKeeps::kNumber},
      {"VexoRTCExpressionDetectResult", "detectInfo", FeatureKeeps::kCopy},
      {"VexoRTCNetworkQualityStats", "uid", FeatureKeeps::kRetain},
      {"VexoRTCNetworkQualityStats", "lossRatio", FeatureKeeps::kNumber},
      {"VexoRTCNetworkQualityStats", "rtt", FeatureKeeps::kNumber},
      {"VexoRTCNetworkQualityStats", "totalBandwidth", FeatureKeeps::kNumber},
      {"VexoRTCNetworkQualityStats", "txQuality", FeatureKeeps::kNumber},
      {"VexoRTCNetworkQualityStats", "rxQuality", FeatureKeeps::kNumber},
      {"VexoDAREvuroVexoWatermark", "x", FeatureKeeps::kNumber},
      {"VexoDAREvuroVexoWatermark", "y", FeatureKeeps::kNumber},
      {"VexoDAREvuroVexoWatermark", "width", FeatureKeeps::kNumber},
      {"VexoDAREvuroVexoWatermark", "height", FeatureKeeps::kNumber},
      {"VexoDAREvuroWatermarkConfig", "visibleInPreview",
       FeatureKeeps::kNumber},
      {"VexoDAREvuroWatermarkConfig", "positionInLandscapeMode",
       FeatureKeeps::kRetain},
      {"VexoDAREvuroWatermarkConfig", "positionInPortraitMode",
       FeatureKeeps::kRetain},
      {"VexoRTCCloudProxyInfo", "cloudProxyIp", FeatureKeeps::kRetain},
      {"VexoRTCCloudProxyInfo", "cloudProxyPort", FeatureKeeps::kNumber},
      {"VexoRTCScreenCaptureSourceInfo", "sourceType", FeatureKeeps::kNumber},
      {"VexoRTCScreenCaptureSourceInfo", "sourceId", FeatureKeeps::kNumber},
      {"VexoRTCScreenCaptureSourceInfo", "sourceName", FeatureKeeps::kCopy},
      {"VexoRTCHighlightConfig", "enableHighlight", FeatureKeeps::kNumber},
      {"VexoRTCHighlightConfig", "borderColor", FeatureKeeps::kNumber},
      {"VexoRTCHighlightConfig", "borderWidth", FeatureKeeps::kNumber},
      {"VexoRTCEchoTestConfig", "view", FeatureKeeps::kRetain},
      {"VexoRTCEchoTestConfig", "roomId", FeatureKeeps::kCopy},
      {"VexoRTCEchoTestConfig", "userId", FeatureKeeps::kCopy},
      {"VexoRTCEchoTestConfig", "token", FeatureKeeps::kCopy},
      {"VexoRTCEchoTestConfig", "enableAudio", FeatureKeeps::kNumber},
      {"VexoRTCEchoTestConfig", "enableVideo", FeatureKeeps::kNumber},
      {"VexoRTCEchoTestConfig", "audioReportInterval", FeatureKeeps::kNumber},
  };
  return cases;
}

TEST(VexoRtcFeatureValuesTest, InitialValuesAndOwnershipOfEveryProperty) {
  ObjcBridgeScope scope;
  for (const FeaturePropertyCase& c : FeaturePropertyCases()) {
    SCOPED_TRACE(std::string(c.class_name) + "." + c.property);
    Class cls = NSClassFromString([NSString stringWithUTF8String:c.class_name]);
    ASSERT_NE(Nil, cls);
    id object = [[[cls alloc] init] autorelease];
    NSString* key = [NSString stringWithUTF8String:c.property];
    id initial = [object valueForKey:key];
    if (c.keeps == FeatureKeeps::kNumber) {
      ASSERT_TRUE([initial isKindOfClass:[NSNumber class]]);
      EXPECT_EQ(0.0, [initial doubleValue]);
      // 1 fits every number type, BOOL included.
      const int stored = 1;
      [object setValue:[NSNumber numberWithInt:stored] forKey:key];
      EXPECT_EQ(stored, [[object valueForKey:key] intValue]);
      continue;
    }
    EXPECT_EQ(nil, initial);
    const std::string name = c.property;
    const bool array = name == "faces" || name == "detectInfo";
    id original = array ? [NSMutableArray arrayWithObject:@"a"]
                        : [NSMutableString stringWithString:@"a"];
    [object setValue:original forKey:key];
    id stored = [object valueForKey:key];
    if (c.keeps == FeatureKeeps::kRetain) {
      EXPECT_EQ(original, stored);
      continue;
    }
    EXPECT_NE(original, stored);
    if (array)
      [original addObject:@"b"];
    else
      [original appendString:@"b"];
    EXPECT_EQ(1u, array ? [stored count] : [stored length]);
  }
}

TEST(VexoRtcFeatureValuesTest, NewHighlightHasTheBorderOffAndFullColourRange) {
  ObjcBridgeScope scope;
  VexoRTCHighlightConfig* highlight =
      [[[VexoRTCHighlightConfig alloc] init] autorelease];
  EXPECT_FALSE(highlight.enableHighlight);
  EXPECT_EQ(0u, highlight.borderColor);
  EXPECT_EQ(0, highlight.borderWidth);
  highlight.borderColor = 0xFFFF0000u;
  EXPECT_EQ(0xFFFF0000u, highlight.borderColor);
  // The screen-capture settings hold it.
  VexoRTCScreenCaptureParam* param =
      [[[VexoRTCScreenCaptureParam alloc] init] autorelease];
  param.highlightConfig = highlight;
  EXPECT_EQ(highlight, param.highlightConfig);
}

TEST(VexoRtcFeatureValuesTest, EverythingIsFreedWhenThePoolDrains) {
  const int64_t before = ObjcValueObjectsAlive();
  {
    ObjcBridgeScope scope;
    VexoDAREvuroWatermarkConfig* watermark =
        [[[VexoDAREvuroWatermarkConfig alloc] init] autorelease];
    watermark.positionInLandscapeMode =
        [[[VexoDAREvuroVexoWatermark alloc] init] autorelease];
    watermark.positionInPortraitMode =
        [[[VexoDAREvuroVexoWatermark alloc] init] autorelease];
    VexoRTCCloudProxyInfo* proxy =
        [[[VexoRTCCloudProxyInfo alloc] init] autorelease];
    proxy.cloudProxyIp = @"127.0.0.1";
    VexoRTCScreenCaptureSourceInfo* source =
        [[[VexoRTCScreenCaptureSourceInfo alloc] init] autorelease];
    source.sourceName = @"screen";
    VexoRTCScreenCaptureParam* param =
        [[[VexoRTCScreenCaptureParam alloc] init] autorelease];
    param.highlightConfig = [[[VexoRTCHighlightConfig alloc] init] autorelease];
    VexoRTCEchoTestConfig* echo =
        [[[VexoRTCEchoTestConfig alloc] init] autorelease];
    echo.token = @"t";
    echo.roomId = @"r";
    echo.userId = @"u";
    EXPECT_EQ(before + 8, ObjcValueObjectsAlive());
  }
  EXPECT_EQ(before, ObjcValueObjectsAlive());
}

}  // namespace
}  // namespace vexo
