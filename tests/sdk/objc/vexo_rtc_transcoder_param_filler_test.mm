#include "sdk/objc/vexo_rtc_transcoder_param_filler.h"

#include <gtest/gtest.h>

#include <memory>

#include "sdk/objc/objc_bridge_scope.h"
#include "sdk/objc/vexo_rtc_engine_kit.h"
#include "sdk/objc/vexo_rtc_stream_documents.h"

namespace vexo {
namespace {

std::unique_ptr<vexortc::ITranscoderParam> NewParam() {
  return std::unique_ptr<vexortc::ITranscoderParam>(createTranscoderParam());
}

TEST(VexoRtcTranscoderParamFillerTest, CodecProfileAndBitrateMappings) {
  ObjcBridgeScope scope;
  const struct {
    NSString* codec;
    NSInteger profile;
    int32_t want_codec;
    int32_t want_profile;
  } cases[] = {
      {@"H265", 2, 3, 2}, {@"h265", 1, 0, 1}, {@"VP8", 5, 0, 0},
      {@"H264", 0, 0, 0}, {nil, -1, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.profile);
    VexoRTCLiveTranscoding* transcoding =
        [VexoRTCLiveTranscoding defaultTranscoding];
    transcoding.video.codec = c.codec;
    transcoding.audio.profile = c.profile;
    auto param = NewParam();
    VexoRTCEngineKit* kit = [[[VexoRTCEngineKit alloc] init] autorelease];
    [kit LiveTranscodingToITranscoderParam:transcoding param:param.get()];
    EXPECT_EQ(c.want_codec, param->getVideoConfig().codec);
    EXPECT_EQ(c.want_profile, param->getAudioConfig().profile);
    EXPECT_EQ(500, param->getVideoConfig().kBitRate);  // kbps, not scaled.
    EXPECT_EQ(64, param->getAudioConfig().kBitRate);
    EXPECT_EQ(48000, param->getAudioConfig().sampleRate);
    EXPECT_EQ(360, param->getVideoConfig().width);
    EXPECT_TRUE(param->getVideoConfig().lowLatency);
  }
}

TEST(VexoRtcTranscoderParamFillerTest, IdentityMixingAndBlocks) {
  ObjcBridgeScope scope;
  VexoRTCLiveTranscoding* transcoding =
      [VexoRTCLiveTranscoding defaultTranscoding];
  transcoding.url = @"rtmp://127.0.0.1/live";
  transcoding.roomId = @"room";
  transcoding.userId = @"me";
  transcoding.expectedMixingType = 4;
  transcoding.advancedConfig =
      [NSMutableDictionary dictionaryWithObject:[NSNumber numberWithInt:1]
                                         forKey:@"k"];
  transcoding.authInfo = [NSMutableDictionary
      dictionaryWithObject:[[[NSObject alloc] init] autorelease]
                    forKey:@"o"];  // Not JSON: left out.
  auto param = NewParam();
  VexoDAREvuro* video = [[[VexoDAREvuro alloc] init] autorelease];
  [video darEvuroLiveTranscodingToITranscoderParam:transcoding
                                             param:param.get()];
  EXPECT_STREQ("rtmp://127.0.0.1/live", param->getUrl());
  EXPECT_STREQ("room", param->getRoomId());
  EXPECT_STREQ("me", param->getUserId());
  EXPECT_EQ(1, param->getMixingType());
  ASSERT_NE(nullptr, param->getAdvancedConfig());
  EXPECT_NE(nullptr, strstr(param->getAdvancedConfig(), "\"k\""));
  EXPECT_EQ(nullptr, param->getAuthInfo());
  EXPECT_STREQ("#000000", param->getBackgroundColor());
  EXPECT_EQ(0, param->getRegionCount());
}

TEST(VexoRtcTranscoderParamFillerTest, RegionsInOrderWithImageData) {
  ObjcBridgeScope scope;
  VexoRTCLiveTranscoding* transcoding =
      [VexoRTCLiveTranscoding defaultTranscoding];
  VexoDAREvuroCompositingRegion* stream =
      [[[VexoDAREvuroCompositingRegion alloc] init] autorelease];
  stream.uid = @"a";
  stream.roomId = @"room";
  stream.x = 0.25;
  stream.width = 0.5;
  stream.zOrder = 3;
  stream.screenStream = YES;
  stream.renderMode = 2;
  VexoDAREvuroCompositingRegion* image =
      [[[VexoDAREvuroCompositingRegion alloc] init] autorelease];
  image.uid = @"b";
  image.type = 1;
  const uint8_t pixels[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  image.data = [NSData dataWithBytes:pixels length:sizeof(pixels)];
  image.dataParam =
      [[[VexoRTCTranscoderLayoutRegionDataParam alloc] init] autorelease];
  image.dataParam.imageWidth = 2;
  image.dataParam.imageHeight = 1;
  transcoding.layout.regions = [NSArray arrayWithObjects:stream, image, nil];
  transcoding.layout.appData = @"app";
  auto param = NewParam();
  FillTranscoderParam(transcoding, param.get());
  ASSERT_EQ(2, param->getRegionCount());
  vexortc::TranscoderLayoutRegion first = param->getRegion(0);
  EXPECT_STREQ("a", first.uid);
  EXPECT_STREQ("room", first.roomId);
  EXPECT_FLOAT_EQ(0.25f, first.x);
  EXPECT_FLOAT_EQ(0.5f, first.width);
  EXPECT_EQ(3, first.zOrder);
  EXPECT_TRUE(first.screenStream);
  EXPECT_EQ(2, first.renderMode);
  EXPECT_EQ(nullptr, first.data);
  EXPECT_EQ(0, first.dataParam.imageWidth);
  vexortc::TranscoderLayoutRegion second = param->getRegion(1);
  EXPECT_STREQ("b", second.uid);
  EXPECT_EQ(1, second.type);
  EXPECT_EQ([image.data bytes], second.data);  // Referenced, not copied.
  EXPECT_EQ(2, second.dataParam.imageWidth);
  EXPECT_EQ(1, second.dataParam.imageHeight);
  EXPECT_STREQ("app", param->getAppData());
}

std::string SortedKeys(NSDictionary* object) {
  std::string keys;
  for (NSString* key in
       [[object allKeys] sortedArrayUsingSelector:@selector(compare:)])
    keys += std::string([key UTF8String]) + " ";
  return keys;
}

NSDictionary* ParsedText(const char* text) {
  return [NSJSONSerialization
      JSONObjectWithData:[NSData dataWithBytes:text length:strlen(text)]
                 options:0
                   error:nullptr];
}

TEST(VexoRtcTranscoderParamFillerTest, DocumentMatchesTheEngineFlatten) {
  ObjcBridgeScope scope;
  VexoRTCLiveTranscoding* transcoding =
      [VexoRTCLiveTranscoding defaultTranscoding];
  transcoding.url = @"rtmp://127.0.0.1/live";
  auto param = NewParam();
  FillTranscoderParam(transcoding, param.get());
  NSDictionary* engine = ParsedText(param->flatten("transcode", "started"));
  NSDictionary* ours = [NSJSONSerialization
      JSONObjectWithData:LiveTranscodingDocument(transcoding, @"started")
                 options:0
                   error:nullptr];
  ASSERT_NE(nil, engine);
  ASSERT_NE(nil, ours);
  NSDictionary* engine_meta = [engine objectForKey:@"transcodeMeta"];
  NSDictionary* our_meta = [ours objectForKey:@"transcodeMeta"];
  for (NSString *part in
       [NSArray arrayWithObjects:@"video", @"audio", @"transcode", nil]) {
    SCOPED_TRACE([part UTF8String]);
    EXPECT_EQ(SortedKeys([engine_meta objectForKey:part]),
              SortedKeys([our_meta objectForKey:part]));
    EXPECT_TRUE(
        [[engine_meta objectForKey:part] isEqual:[our_meta objectForKey:part]])
        << [[[engine_meta objectForKey:part] description] UTF8String] << " vs "
        << [[[our_meta objectForKey:part] description] UTF8String];
  }
}

TEST(VexoRtcTranscoderParamFillerTest, NilTranscodingFillsEmptyValues) {
  ObjcBridgeScope scope;
  auto param = NewParam();
  FillTranscoderParam(nil, param.get());
  EXPECT_STREQ("", param->getUrl());
  EXPECT_EQ(0, param->getMixingType());
  EXPECT_EQ(0, param->getVideoConfig().width);
  EXPECT_EQ(0, param->getRegionCount());
  EXPECT_STREQ("#000000", param->getBackgroundColor());
  FillTranscoderParam([VexoRTCLiveTranscoding defaultTranscoding], nullptr);
}

}  // namespace
}  // namespace vexo
