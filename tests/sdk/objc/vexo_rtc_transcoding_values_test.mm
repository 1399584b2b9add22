#include "sdk/objc/vexo_rtc_transcoding_values.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sdk/objc/objc_bridge_scope.h"
#include "sdk/objc/vexo_rtc_objc_values.h"

// A subclass, to see that the default class methods build the receiver.
@interface VexoTestLiveTranscoding : VexoRTCLiveTranscoding
@end
@implementation VexoTestLiveTranscoding
@end
@interface VexoTestPublicStreaming : VexoRTCPublicStreaming
@end
@implementation VexoTestPublicStreaming
@end

namespace vexo {
namespace {

// How a property keeps what it is given.
enum class Keeps {
  kNumber,  // A scalar, 0 or NO after init.
  kCopy,    // A text or array copy: later changes of the original are not seen.
  kRetain,  // The same object, held.
};

struct PropertyCase {
  const char* class_name;
  const char* property;
  Keeps keeps;
};

const std::vector<PropertyCase>& PropertyCases() {
  static const std::vector<PropertyCase> cases = {
      {"VexoRTCLiveTranscoding", "expectedMixingType", Keeps::kNumber},
      {"VexoRTCLiveTranscoding", "layout", Keeps::kRetain},
      {"VexoRTCLiveTranscoding", "video", Keeps::kRetain},
      {"VexoRTCLiveTranscoding", "audio", Keeps::kRetain},
      {"VexoRTCLiveTranscoding", "advancedConfig", Keeps::kRetain},
      {"VexoRTCLiveTranscoding", "authInfo", Keeps::kRetain},
      {"VexoRTCLiveTranscoding", "url", Keeps::kCopy},
      {"VexoRTCLiveTranscoding", "roomId", Keeps::kCopy},
      {"VexoRTCLiveTranscoding", "userId", Keeps::kCopy},
      {"VexoDAREvuroCompositingLayout", "backgroundColor", Keeps::kCopy},
      {"VexoDAREvuroCompositingLayout", "regions", Keeps::kCopy},
      {"VexoDAREvuroCompositingLayout", "appData", Keeps::kCopy},
      {"VexoDAREvuroCompositingRegion", "uid", Keeps::kCopy},
      {"VexoDAREvuroCompositingRegion", "roomId", Keeps::kCopy},
      {"VexoDAREvuroCompositingRegion", "x", Keeps::kNumber},
      {"VexoDAREvuroCompositingRegion", "y", Keeps::kNumber},
      {"VexoDAREvuroCompositingRegion", "width", Keeps::kNumber},
      {"VexoDAREvuroCompositingRegion", "height", Keeps::kNumber},
      {"VexoDAREvuroCompositingRegion", "zOrder", Keeps::kNumber},
      {"VexoDAREvuroCompositingRegion", "localUser", Keeps::kNumber},
      {"VexoDAREvuroCompositingRegion", "screenStream", Keeps::kNumber},
      {"VexoDAREvuroCompositingRegion", "alpha", Keeps::kNumber},
      {"VexoDAREvuroCompositingRegion", "contentControl", Keeps::kNumber},
      {"VexoDAREvuroCompositingRegion", "renderMode", Keeps::kNumber},
      {"VexoDAREvuroCompositingRegion", "type", Keeps::kNumber},
      {"VexoDAREvuroCompositingRegion", "data", Keeps::kRetain},
      {"VexoDAREvuroCompositingRegion", "dataParam", Keeps::kRetain},
      {"VexoRTCTranscoderLayoutRegionDataParam", "imageWidth", Keeps::kNumber},
      {"VexoRTCTranscoderLayoutRegionDataParam", "imageHeight", Keeps::kNumber},
      {"VexoRTCTranscodingVideoConfig", "codec", Keeps::kCopy},
      {"VexoRTCTranscodingVideoConfig", "width", Keeps::kNumber},
      {"VexoRTCTranscodingVideoConfig", "height", Keeps::kNumber},
      {"VexoRTCTranscodingVideoConfig", "fps", Keeps::kNumber},
      {"VexoRTCTranscodingVideoConfig", "gop", Keeps::kNumber},
      {"VexoRTCTranscodingVideoConfig", "kBitRate", Keeps::kNumber},
      {"VexoRTCTranscodingVideoConfig", "lowLatency", Keeps::kNumber},
      {"VexoRTCTranscodingAudioConfig", "codec", Keeps::kCopy},
      {"VexoRTCTranscodingAudioConfig", "sampleRate", Keeps::kNumber},
      {"VexoRTCTranscodingAudioConfig", "channels", Keeps::kNumber},
      {"VexoRTCTranscodingAudioConfig", "kBitRate", Keeps::kNumber},
      {"VexoRTCTranscodingAudioConfig", "profile", Keeps::kNumber},
      {"VexoRTCPublicStreaming", "layout", Keeps::kRetain},
      {"VexoRTCPublicStreaming", "video", Keeps::kRetain},
      {"VexoRTCPublicStreaming", "audio", Keeps::kRetain},
      {"VexoRTCPublicStreaming", "roomId", Keeps::kCopy},
      {"VexoRTCPublicStreamLayout", "layoutMode", Keeps::kNumber},
      {"VexoRTCPublicStreamLayout", "interpolationMode", Keeps::kNumber},
      {"VexoRTCPublicStreamLayout", "backgroundColor", Keeps::kCopy},
      {"VexoRTCPublicStreamLayout", "backgroundImage", Keeps::kCopy},
      {"VexoRTCPublicStreamLayout", "regions", Keeps::kCopy},
      {"VexoRTCPublicStreamRegion", "userId", Keeps::kCopy},
      {"VexoRTCPublicStreamRegion", "roomId", Keeps::kCopy},
      {"VexoRTCPublicStreamRegion", "alternateImage", Keeps::kCopy},
      {"VexoRTCPublicStreamRegion", "x", Keeps::kNumber},
      {"VexoRTCPublicStreamRegion", "y", Keeps::kNumber},
      {"VexoRTCPublicStreamRegion", "width", Keeps::kNumber},
      {"VexoRTCPublicStreamRegion", "height", Keeps::kNumber},
      {"VexoRTCPublicStreamRegion", "zOrder", Keeps::kNumber},
      {"VexoRTCPublicStreamRegion", "alpha", Keeps::kNumber},
      {"VexoRTCPublicStreamRegion", "mediaType", Keeps::kNumber},
      {"VexoRTCPublicStreamRegion", "streamType", Keeps::kNumber},
      {"VexoRTCPublicStreamRegion", "renderMode", Keeps::kNumber},
      {"VexoRTCPublicStreamRegion", "sourceCrop", Keeps::kRetain},
      {"VexoRTCSourceCropInfo", "LocationX", Keeps::kNumber},
      {"VexoRTCSourceCropInfo", "LocationY", Keeps::kNumber},
      {"VexoRTCSourceCropInfo", "WidthProportion", Keeps::kNumber},
      {"VexoRTCSourceCropInfo", "HeightProportion", Keeps::kNumber},
      {"VexoRTCPublicStreamVideoConfig", "width", Keeps::kNumber},
      {"VexoRTCPublicStreamVideoConfig", "height", Keeps::kNumber},
      {"VexoRTCPublicStreamVideoConfig", "fps", Keeps::kNumber},
      {"VexoRTCPublicStreamVideoConfig", "bitrate", Keeps::kNumber},
      {"VexoRTCPublicStreamAudioConfig", "sampleRate", Keeps::kNumber},
      {"VexoRTCPublicStreamAudioConfig", "channels", Keeps::kNumber},
      {"VexoRTCPublicStreamAudioConfig", "bitrate", Keeps::kNumber},
  };
  return cases;
}

// A mutable value of the kind a copy property takes: text, or an array for
// the regions.
id MutableOriginal(const PropertyCase& c) {
  if (std::string(c.property) == "regions")
    return [NSMutableArray arrayWithObject:@"first"];
  return [NSMutableString stringWithString:@"first"];
}

void ChangeOriginal(id original) {
  if ([original isKindOfClass:[NSMutableArray class]])
    [original addObject:@"second"];
  else
    [original appendString:@"second"];
}

TEST(VexoRtcTranscodingValuesTest, InitialValuesAndOwnershipOfEveryProperty) {
  ObjcBridgeScope scope;
  for (const PropertyCase& c : PropertyCases()) {
    SCOPED_TRACE(std::string(c.class_name) + "." + c.property);
    Class cls = NSClassFromString([NSString stringWithUTF8String:c.class_name]);
    ASSERT_NE(Nil, cls);
    id object = [[[cls alloc] init] autorelease];
    NSString* key = [NSString stringWithUTF8String:c.property];
    id initial = [object valueForKey:key];
    switch (c.keeps) {
      case Keeps::kNumber: {
        ASSERT_TRUE([initial isKindOfClass:[NSNumber class]]);
        EXPECT_EQ(0.0, [initial doubleValue]);
        // 1 fits every number type, BOOL included.
        const int stored = 1;
        [object setValue:[NSNumber numberWithInt:stored] forKey:key];
        EXPECT_EQ(stored, [[object valueForKey:key] intValue]);
        break;
      }
      case Keeps::kCopy: {
        EXPECT_EQ(nil, initial);
        id original = MutableOriginal(c);
        [object setValue:original forKey:key];
        ChangeOriginal(original);
        id stored = [object valueForKey:key];
        EXPECT_NE(original, stored);
        EXPECT_FALSE([stored isEqual:original]);
        if ([stored isKindOfClass:[NSArray class]])
          EXPECT_EQ(1u, [stored count]);
        else
          EXPECT_TRUE([stored isEqual:@"first"]);
        [object setValue:nil forKey:key];
        EXPECT_EQ(nil, [object valueForKey:key]);
        break;
      }
      case Keeps::kRetain: {
        EXPECT_EQ(nil, initial);
        NSObject* held = [[NSObject alloc] init];
        [object setValue:held forKey:key];
        const NSUInteger count = [held retainCount];
        EXPECT_EQ(held, [object valueForKey:key]);
        [object setValue:nil forKey:key];
        EXPECT_EQ(count - 1, [held retainCount]);
        [held release];
        break;
      }
    }
  }
}

struct DefaultCase {
  const char* key_path;
  id expected;  // An NSNumber or NSString.
};

void ExpectDefaults(id object, const std::vector<DefaultCase>& cases) {
  for (const DefaultCase& c : cases) {
    SCOPED_TRACE(c.key_path);
    id value =
        [object valueForKeyPath:[NSString stringWithUTF8String:c.key_path]];
    if (c.expected == nil)
      EXPECT_EQ(nil, value);
    else
      EXPECT_TRUE([c.expected isEqual:value])
          << [[value description] UTF8String];
  }
}

TEST(VexoRtcTranscodingValuesTest, DefaultTranscodingSettings) {
  ObjcBridgeScope scope;
  VexoRTCLiveTranscoding* transcoding =
      [VexoRTCLiveTranscoding defaultTranscoding];
  ExpectDefaults(transcoding, {{"expectedMixingType", @0},
                               {"layout.backgroundColor", @"#000000"},
                               {"layout.appData", @""},
                               {"video.codec", @"H264"},
                               {"video.width", @360},
                               {"video.height", @640},
                               {"video.fps", @30},
                               {"video.gop", @60},
                               {"video.kBitRate", @500},
                               {"video.lowLatency", @1},
                               {"audio.codec", @"AAC"},
                               {"audio.sampleRate", @48000},
                               {"audio.channels", @2},
                               {"audio.kBitRate", @64},
                               {"audio.profile", @0},
                               {"advancedConfig", nil},
                               {"authInfo", nil},
                               {"url", nil},
                               {"roomId", nil},
                               {"userId", nil}});
  // Empty, not nil: the documents write "regions": [].
  ASSERT_NE(nil, transcoding.layout.regions);
  EXPECT_EQ(0u, [transcoding.layout.regions count]);
}

TEST(VexoRtcTranscodingValuesTest, DefaultPublicStreamingSettings) {
  ObjcBridgeScope scope;
  VexoRTCPublicStreaming* streaming =
      [VexoRTCPublicStreaming defaultPublicStreaming];
  // Sample rate 48 and 15 fps, unlike the transcoding default's 48000 and 30.
  ExpectDefaults(streaming, {{"layout.backgroundColor", @"#000000"},
                             {"layout.backgroundImage", @""},
                             {"layout.layoutMode", @2},
                             {"layout.interpolationMode", @0},
                             {"audio.sampleRate", @48},
                             {"audio.bitrate", @16},
                             {"audio.channels", @1},
                             {"video.width", @360},
                             {"video.height", @640},
                             {"video.bitrate", @500},
                             {"video.fps", @15},
                             {"roomId", nil}});
  ASSERT_NE(nil, streaming.layout.regions);
  EXPECT_EQ(0u, [streaming.layout.regions count]);
}

TEST(VexoRtcTranscodingValuesTest, DefaultsAreIndependentInstancesOfReceiver) {
  ObjcBridgeScope scope;
  VexoRTCLiveTranscoding* first = [VexoRTCLiveTranscoding defaultTranscoding];
  VexoRTCLiveTranscoding* second = [VexoRTCLiveTranscoding defaultTranscoding];
  first.video.width = 1280;
  first.layout.backgroundColor = @"#ffffff";
  EXPECT_NE(first.video, second.video);
  EXPECT_EQ(360, second.video.width);
  EXPECT_TRUE([second.layout.backgroundColor isEqual:@"#000000"]);
  VexoRTCPublicStreaming* a = [VexoRTCPublicStreaming defaultPublicStreaming];
  VexoRTCPublicStreaming* b = [VexoRTCPublicStreaming defaultPublicStreaming];
  a.audio.sampleRate = 44100;
  EXPECT_EQ(48, b.audio.sampleRate);

  EXPECT_TRUE([[VexoTestLiveTranscoding defaultTranscoding]
      isMemberOfClass:[VexoTestLiveTranscoding class]]);
  EXPECT_TRUE([[VexoTestPublicStreaming defaultPublicStreaming]
      isMemberOfClass:[VexoTestPublicStreaming class]]);
}

TEST(VexoRtcTranscodingValuesTest, ProfileNames) {
  ObjcBridgeScope scope;
  const struct {
    NSInteger profile;
    const char* name;
  } cases[] = {{0, "LC"}, {1, "HEv1"}, {2, "HEv2"},
               {3, "LC"}, {-1, "LC"},  {NSIntegerMax, "LC"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.profile);
    EXPECT_STREQ(c.name, [[VexoRTCTranscodingAudioConfig
                             toStringWithProfile:c.profile] UTF8String]);
  }
}

TEST(VexoRtcTranscodingValuesTest, EverythingIsFreedWhenThePoolDrains) {
  const int64_t before = ObjcValueObjectsAlive();
  {
    ObjcBridgeScope scope;
    VexoRTCLiveTranscoding* transcoding =
        [VexoRTCLiveTranscoding defaultTranscoding];
    VexoDAREvuroCompositingRegion* region =
        [[[VexoDAREvuroCompositingRegion alloc] init] autorelease];
    region.dataParam =
        [[[VexoRTCTranscoderLayoutRegionDataParam alloc] init] autorelease];
    region.data = [NSData dataWithBytes:"jpeg" length:4];
    transcoding.layout.regions = [NSArray arrayWithObject:region];
    VexoRTCPublicStreaming* streaming =
        [VexoRTCPublicStreaming defaultPublicStreaming];
    VexoRTCPublicStreamRegion* stream_region =
        [[[VexoRTCPublicStreamRegion alloc] init] autorelease];
    stream_region.sourceCrop =
        [[[VexoRTCSourceCropInfo alloc] init] autorelease];
    streaming.layout.regions = [NSArray arrayWithObject:stream_region];
    EXPECT_EQ(before + 12, ObjcValueObjectsAlive());
  }
  EXPECT_EQ(before, ObjcValueObjectsAlive());
}

}  // namespace
}  // namespace vexo
