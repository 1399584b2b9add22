#include "sdk/objc/vexo_rtc_room_values.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sdk/objc/objc_bridge_scope.h"
#include "sdk/objc/vexo_rtc_objc_values.h"

namespace vexo {
namespace {

// How a property keeps what it is given.
enum class RoomKeeps {
  kNumber,  // A scalar, 0 or NO after init.
  kCopy,    // Later changes of a mutable original are not seen.
  kRetain,  // The same object, held.
};

struct RoomPropertyCase {
  const char* class_name;
  const char* property;
  RoomKeeps keeps;
};

const std::vector<RoomPropertyCase>& RoomPropertyCases() {
  static const std::vector<RoomPropertyCase> cases = {
      {"VexoRTCStreamEx", "userId", RoomKeeps::kCopy},
      {"VexoRTCStreamEx", "isScreen", RoomKeeps::kNumber},
      {"VexoRTCStreamEx", "hasVideo", RoomKeeps::kNumber},
      {"VexoRTCStreamEx", "hasAudio", RoomKeeps::kNumber},
      {"VexoRTCStreamEx", "videoStreamDescriptions", RoomKeeps::kCopy},
      {"VexoRTCStreamEx", "maxVideoStreamDescription", RoomKeeps::kRetain},
      {"VexoRTCRemoteStreamKey", "userId", RoomKeeps::kCopy},
      {"VexoRTCRemoteStreamKey", "roomId", RoomKeeps::kCopy},
      {"VexoRTCRemoteStreamKey", "streamIndex", RoomKeeps::kNumber},
      {"VexoRTCUser", "userId", RoomKeeps::kCopy},
      {"VexoRTCUser", "metaData", RoomKeeps::kCopy},
      {"VexoRTCUserInfo", "userId", RoomKeeps::kCopy},
      {"VexoRTCUserInfo", "extraInfo", RoomKeeps::kCopy},
      {"VexoRTCRoomConfig", "profile", RoomKeeps::kNumber},
      {"VexoRTCRoomConfig", "isAutoPublish", RoomKeeps::kNumber},
      {"VexoRTCRoomConfig", "isAutoSubscribeAudio", RoomKeeps::kNumber},
      {"VexoRTCRoomConfig", "isAutoSubscribeVideo", RoomKeeps::kNumber},
      {"VexoRTCRoomConfig", "remoteVideoConfig", RoomKeeps::kRetain},
      {"VexoRTCASRConfig", "appId", RoomKeeps::kCopy},
      {"VexoRTCASRConfig", "userId", RoomKeeps::kCopy},
      {"VexoRTCASRConfig", "accessToken", RoomKeeps::kCopy},
      {"VexoRTCASRConfig", "secretKey", RoomKeeps::kCopy},
      {"VexoRTCASRConfig", "cluster", RoomKeeps::kCopy},
      {"VexoRTCASRConfig", "authorizationType", RoomKeeps::kNumber},
      {"VexoRTCRecordingConfig", "dirPath", RoomKeeps::kRetain},
      {"VexoRTCRecordingConfig", "recordingFileType", RoomKeeps::kNumber},
      {"VexoRTCAudioMixingConfig", "type", RoomKeeps::kNumber},
      {"VexoRTCAudioMixingConfig", "playCount", RoomKeeps::kNumber},
      {"VexoRTCAudioMixingConfig", "position", RoomKeeps::kNumber},
      {"VexoRTCAudioMixingConfig", "callbackOnProgressInterval",
       RoomKeeps::kNumber},
      {"VexoRTCAudioPropertiesConfig", "interval", RoomKeeps::kNumber},
      {"VexoRTCAudioPropertiesConfig", "enable_spectrum", RoomKeeps::kNumber},
      {"VexoRTCAudioPropertiesConfig", "enable_vad", RoomKeeps::kNumber},
      {"Position", "x", RoomKeeps::kNumber},
      {"Position", "y", RoomKeeps::kNumber},
      {"Position", "z", RoomKeeps::kNumber},
      {"VexoRTCStreamSycnInfoConfig", "streamIndex", RoomKeeps::kNumber},
      {"VexoRTCStreamSycnInfoConfig", "repeatCount", RoomKeeps::kNumber},
      {"VexoRTCStreamSycnInfoConfig", "streamType", RoomKeeps::kNumber},
      {"ForwardStreamConfiguration", "roomId", RoomKeeps::kRetain},
      {"ForwardStreamConfiguration", "token", RoomKeeps::kRetain},
      {"ForwardStreamStateInfo", "roomId", RoomKeeps::kRetain},
      {"ForwardStreamStateInfo", "state", RoomKeeps::kNumber},
      {"ForwardStreamStateInfo", "error", RoomKeeps::kNumber},
      {"ForwardStreamEventInfo", "roomId", RoomKeeps::kRetain},
      {"ForwardStreamEventInfo", "event", RoomKeeps::kNumber},
      {"VexoRTCExpressionDetectConfig", "enableAgeDetect", RoomKeeps::kNumber},
      {"VexoRTCExpressionDetectConfig", "enableGenderDetect",
       RoomKeeps::kNumber},
      {"VexoRTCExpressionDetectConfig", "enableEmotionDetect",
       RoomKeeps::kNumber},
      {"VexoRTCExpressionDetectConfig", "enableAttractivenessDetect",
       RoomKeeps::kNumber},
      {"VexoRTCExpressionDetectConfig", "enableHappinessDetect",
       RoomKeeps::kNumber},
      {"VexoRTCExpressionDetectInfo", "age", RoomKeeps::kNumber},
      {"VexoRTCExpressionDetectInfo", "boyProb", RoomKeeps::kNumber},
      {"VexoRTCExpressionDetectInfo", "attractive", RoomKeeps::kNumber},
      {"VexoRTCExpressionDetectInfo", "happyScore", RoomKeeps::kNumber},
      {"VexoRTCExpressionDetectInfo", "sadScore", RoomKeeps::kNumber},
      {"VexoRTCExpressionDetectInfo", "angryScore", RoomKeeps::kNumber},
      {"VexoRTCExpressionDetectInfo", "surpriseScore", RoomKeeps::kNumber},
      {"VexoRTCExpressionDetectInfo", "arousal", RoomKeeps::kNumber},
      {"VexoRTCExpressionDetectInfo", "valence", RoomKeeps::kNumber},
  };
  return cases;
}

TEST(VexoRtcRoomValuesTest, InitialValuesAndOwnershipOfEveryProperty) {
  ObjcBridgeScope scope;
  for (const RoomPropertyCase& c : RoomPropertyCases()) {
    SCOPED_TRACE(std::string(c.class_name) + "." + c.property);
    Class cls = NSClassFromString([NSString stringWithUTF8String:c.class_name]);
    ASSERT_NE(Nil, cls);
    id object = [[[cls alloc] init] autorelease];
    NSString* key = [NSString stringWithUTF8String:c.property];
    id initial = [object valueForKey:key];
    if (c.keeps == RoomKeeps::kNumber) {
      ASSERT_TRUE([initial isKindOfClass:[NSNumber class]]);
      EXPECT_EQ(0.0, [initial doubleValue]);
      // 1 fits every number type, BOOL included.
      [object setValue:[NSNumber numberWithInt:1] forKey:key];
      EXPECT_EQ(1, [[object valueForKey:key] intValue]);
      continue;
    }
    EXPECT_EQ(nil, initial);
    const bool array = std::string(c.property) == "videoStreamDescriptions";
    id original = array ? [NSMutableArray arrayWithObject:@"a"]
                        : [NSMutableString stringWithString:@"a"];
    [object setValue:original forKey:key];
    id stored = [object valueForKey:key];
    if (c.keeps == RoomKeeps::kRetain) {
      EXPECT_EQ(original, stored);
      continue;
    }
    EXPECT_NE(original, stored);
    if (array)
      [original addObject:@"b"];
    else
      [original appendString:@"b"];
    EXPECT_FALSE([stored isEqual:original]);
    EXPECT_EQ(1u, array ? [stored count] : [stored length]);
  }
}

TEST(VexoRtcRoomValuesTest, StreamSeenThroughTheProtocolIsTheSame) {
  ObjcBridgeScope scope;
  VexoDAREvuroSolution* solution =
      [[[VexoDAREvuroSolution alloc] init] autorelease];
  solution.videoSize = CGSizeMake(1280, 720);
  VexoRTCStreamEx* stream = [[[VexoRTCStreamEx alloc] init] autorelease];
  stream.userId = @"alice";
  stream.isScreen = YES;
  stream.hasAudio = NO;
  stream.hasVideo = YES;
  stream.videoStreamDescriptions = [NSArray arrayWithObject:solution];
  stream.maxVideoStreamDescription = solution;
  id<VexoRTCStream> seen = stream;
  EXPECT_TRUE([seen.userId isEqual:@"alice"]);
  EXPECT_TRUE(seen.isScreen);
  EXPECT_FALSE(seen.hasAudio);
  EXPECT_TRUE(seen.hasVideo);
  ASSERT_EQ(1u, [seen.videoStreamDescriptions count]);
  EXPECT_EQ(solution, [seen.videoStreamDescriptions objectAtIndex:0]);
  EXPECT_EQ(solution, seen.maxVideoStreamDescription);
  EXPECT_EQ(720.0, seen.maxVideoStreamDescription.videoSize.height);
}

TEST(VexoRtcRoomValuesTest, NewRoomConfigNeitherPublishesNorSubscribes) {
  ObjcBridgeScope scope;
  VexoRTCRoomConfig* config = [[[VexoRTCRoomConfig alloc] init] autorelease];
  EXPECT_FALSE(config.isAutoPublish);
  EXPECT_FALSE(config.isAutoSubscribeAudio);
  EXPECT_FALSE(config.isAutoSubscribeVideo);
  EXPECT_EQ(nil, config.remoteVideoConfig);
  VexoRTCRemoteVideoConfig* remote =
      [[[VexoRTCRemoteVideoConfig alloc] init] autorelease];
  remote.width = 640;
  config.remoteVideoConfig = remote;
  EXPECT_EQ(640, config.remoteVideoConfig.width);
}

TEST(VexoRtcRoomValuesTest, EverythingIsFreedWhenThePoolDrains) {
  const int64_t before = ObjcValueObjectsAlive();
  {
    ObjcBridgeScope scope;
    const char* names[] = {
        "VexoRTCRoomConfig",
        "VexoRTCASRConfig",
        "VexoRTCRecordingConfig",
        "VexoRTCAudioPropertiesConfig",
        "VexoRTCStreamSycnInfoConfig",
        "ForwardStreamConfiguration",
        "VexoRTCExpressionDetectConfig",
    };
    for (const char* name : names)
      [[[NSClassFromString([NSString stringWithUTF8String:name]) alloc] init]
          autorelease];
    VexoRTCRoomConfig* config = [[[VexoRTCRoomConfig alloc] init] autorelease];
    config.remoteVideoConfig =
        [[[VexoRTCRemoteVideoConfig alloc] init] autorelease];
    VexoRTCASRConfig* asr = [[[VexoRTCASRConfig alloc] init] autorelease];
    asr.secretKey = @"k";
    asr.accessToken = @"t";
    ForwardStreamConfiguration* forward =
        [[[ForwardStreamConfiguration alloc] init] autorelease];
    forward.roomId = @"r";
    forward.token = @"t";
    EXPECT_EQ(before + 11, ObjcValueObjectsAlive());
  }
  EXPECT_EQ(before, ObjcValueObjectsAlive());
}

}  // namespace
}  // namespace vexo
