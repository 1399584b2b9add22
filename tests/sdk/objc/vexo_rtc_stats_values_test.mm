#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sdk/objc/objc_bridge_scope.h"
#include "sdk/objc/vexo_rtc_objc_values.h"

namespace vexo {
namespace {

// How a statistics property keeps what it is given.
enum class StatsKeeps {
  kNumber,  // A scalar, 0 or NO after init.
  kCopy,    // Later changes of a mutable original are not seen.
  kRetain,  // The same object, held.
};

struct StatsPropertyCase {
  const char* class_name;
  const char* property;
  StatsKeeps keeps;
};

const std::vector<StatsPropertyCase>& StatsPropertyCases() {
  static const std::vector<StatsPropertyCase> cases = {
      {"VexoRTCRoomStats", "duration", StatsKeeps::kNumber},
      {"VexoRTCRoomStats", "txBytes", StatsKeeps::kNumber},
      {"VexoRTCRoomStats", "rxBytes", StatsKeeps::kNumber},
      {"VexoRTCRoomStats", "txKbitrate", StatsKeeps::kNumber},
      {"VexoRTCRoomStats", "rxKbitrate", StatsKeeps::kNumber},
      {"VexoRTCRoomStats", "txAudioKBitrate", StatsKeeps::kNumber},
      {"VexoRTCRoomStats", "rxAudioKBitrate", StatsKeeps::kNumber},
      {"VexoRTCRoomStats", "txVideoKBitrate", StatsKeeps::kNumber},
      {"VexoRTCRoomStats", "rxVideoKBitrate", StatsKeeps::kNumber},
      {"VexoRTCRoomStats", "txScreenKBitrate", StatsKeeps::kNumber},
      {"VexoRTCRoomStats", "rxScreenKBitrate", StatsKeeps::kNumber},
      {"VexoRTCRoomStats", "userCount", StatsKeeps::kNumber},
      {"VexoRTCRoomStats", "txLostrate", StatsKeeps::kNumber},
      {"VexoRTCRoomStats", "rxLostrate", StatsKeeps::kNumber},
      {"VexoRTCRoomStats", "rtt", StatsKeeps::kNumber},
      {"VexoRTCRoomStats", "txJitter", StatsKeeps::kNumber},
      {"VexoRTCRoomStats", "rxJitter", StatsKeeps::kNumber},
      {"VexoRTCRoomStats", "tx_cellular_kbitrate", StatsKeeps::kNumber},
      {"VexoRTCRoomStats", "rx_cellular_kbitrate", StatsKeeps::kNumber},
      {"VexoRTCSysStats", "cpu_cores", StatsKeeps::kNumber},
      {"VexoRTCSysStats", "cpu_app_usage", StatsKeeps::kNumber},
      {"VexoRTCSysStats", "cpu_total_usage", StatsKeeps::kNumber},
      {"VexoRTCSysStats", "memory_usage", StatsKeeps::kNumber},
      {"VexoRTCSysStats", "full_memory", StatsKeeps::kNumber},
      {"VexoRTCSysStats", "total_memory_usage", StatsKeeps::kNumber},
      {"VexoRTCSysStats", "free_memory", StatsKeeps::kNumber},
      {"VexoRTCSysStats", "memory_ratio", StatsKeeps::kNumber},
      {"VexoRTCSysStats", "total_memory_ratio", StatsKeeps::kNumber},
      {"VexoRTCLocalStreamStats", "is_screen", StatsKeeps::kNumber},
      {"VexoRTCLocalStreamStats", "tx_quality", StatsKeeps::kNumber},
      {"VexoRTCLocalStreamStats", "rx_quality", StatsKeeps::kNumber},
      {"VexoRTCLocalStreamStats", "audio_stats", StatsKeeps::kRetain},
      {"VexoRTCLocalStreamStats", "video_stats", StatsKeeps::kRetain},
      {"VexoRTCRemoteStreamStats", "uid", StatsKeeps::kCopy},
      {"VexoRTCRemoteStreamStats", "is_screen", StatsKeeps::kNumber},
      {"VexoRTCRemoteStreamStats", "tx_quality", StatsKeeps::kNumber},
      {"VexoRTCRemoteStreamStats", "rx_quality", StatsKeeps::kNumber},
      {"VexoRTCRemoteStreamStats", "audio_stats", StatsKeeps::kRetain},
      {"VexoRTCRemoteStreamStats", "video_stats", StatsKeeps::kRetain},
      {"VexoRTCLocalAudioStats", "audioLossRate", StatsKeeps::kNumber},
      {"VexoRTCLocalAudioStats", "sentKBitrate", StatsKeeps::kNumber},
      {"VexoRTCLocalAudioStats", "recordSampleRate", StatsKeeps::kNumber},
      {"VexoRTCLocalAudioStats", "statsInterval", StatsKeeps::kNumber},
      {"VexoRTCLocalAudioStats", "rtt", StatsKeeps::kNumber},
      {"VexoRTCLocalAudioStats", "numChannels", StatsKeeps::kNumber},
      {"VexoRTCLocalAudioStats", "sentSampleRate", StatsKeeps::kNumber},
      {"VexoRTCLocalAudioStats", "jitter", StatsKeeps::kNumber},
      {"VexoRTCRemoteAudioStats", "audioLossRate", StatsKeeps::kNumber},
      {"VexoRTCRemoteAudioStats", "receivedKBitrate", StatsKeeps::kNumber},
      {"VexoRTCRemoteAudioStats", "e2eDelay", StatsKeeps::kNumber},
      {"VexoRTCRemoteAudioStats", "rtt", StatsKeeps::kNumber},
      {"VexoRTCRemoteAudioStats", "total_rtt", StatsKeeps::kNumber},
      {"VexoRTCRemoteAudioStats", "stallCount", StatsKeeps::kNumber},
      {"VexoRTCRemoteAudioStats", "stallDuration", StatsKeeps::kNumber},
      {"VexoRTCRemoteAudioStats", "playoutSampleRate", StatsKeeps::kNumber},
      {"VexoRTCRemoteAudioStats", "statsInterval", StatsKeeps::kNumber},
      {"VexoRTCRemoteAudioStats", "quality", StatsKeeps::kNumber},
      {"VexoRTCRemoteAudioStats", "jitterBufferDelay", StatsKeeps::kNumber},
      {"VexoRTCRemoteAudioStats", "numChannels", StatsKeeps::kNumber},
      {"VexoRTCRemoteAudioStats", "receivedSampleRate", StatsKeeps::kNumber},
      {"VexoRTCRemoteAudioStats", "frozenRate", StatsKeeps::kNumber},
      {"VexoRTCRemoteAudioStats", "concealedSamples", StatsKeeps::kNumber},
      {"VexoRTCRemoteAudioStats", "concealmentEvent", StatsKeeps::kNumber},
      {"VexoRTCRemoteAudioStats", "decSampleRate", StatsKeeps::kNumber},
      {"VexoRTCRemoteAudioStats", "decDuration", StatsKeeps::kNumber},
      {"VexoRTCRemoteAudioStats", "jitter", StatsKeeps::kNumber},
      {"VexoRTCLocalVideoStats", "sentKBitrate", StatsKeeps::kNumber},
      {"VexoRTCLocalVideoStats", "inputFrameRate", StatsKeeps::kNumber},
      {"VexoRTCLocalVideoStats", "sentFrameRate", StatsKeeps::kNumber},
      {"VexoRTCLocalVideoStats", "encoderOutputFrameRate", StatsKeeps::kNumber},
      {"VexoRTCLocalVideoStats", "rendererOutputFrameRate",
       StatsKeeps::kNumber},
      {"VexoRTCLocalVideoStats", "statsInterval", StatsKeeps::kNumber},
      {"VexoRTCLocalVideoStats", "videoLossRate", StatsKeeps::kNumber},
      {"VexoRTCLocalVideoStats", "rtt", StatsKeeps::kNumber},
      {"VexoRTCLocalVideoStats", "encodedBitrate", StatsKeeps::kNumber},
      {"VexoRTCLocalVideoStats", "encodedFrameWidth", StatsKeeps::kNumber},
      {"VexoRTCLocalVideoStats", "encodedFrameHeight", StatsKeeps::kNumber},
      {"VexoRTCLocalVideoStats", "encodedFrameCount", StatsKeeps::kNumber},
      {"VexoRTCLocalVideoStats", "codecType", StatsKeeps::kNumber},
      {"VexoRTCLocalVideoStats", "isScreen", StatsKeeps::kNumber},
      {"VexoRTCLocalVideoStats", "jitter", StatsKeeps::kNumber},
      {"VexoRTCRemoteVideoStats", "width", StatsKeeps::kNumber},
      {"VexoRTCRemoteVideoStats", "height", StatsKeeps::kNumber},
      {"VexoRTCRemoteVideoStats", "videoLossRate", StatsKeeps::kNumber},
      {"VexoRTCRemoteVideoStats", "receivedKBitrate", StatsKeeps::kNumber},
      {"VexoRTCRemoteVideoStats", "decoderOutputFrameRate",
       StatsKeeps::kNumber},
      {"VexoRTCRemoteVideoStats", "renderOutputFrameRate", StatsKeeps::kNumber},
      {"VexoRTCRemoteVideoStats", "receivedFrameRate", StatsKeeps::kNumber},
      {"VexoRTCRemoteVideoStats", "stallCount", StatsKeeps::kNumber},
      {"VexoRTCRemoteVideoStats", "stallDuration", StatsKeeps::kNumber},
      {"VexoRTCRemoteVideoStats", "e2eDelay", StatsKeeps::kNumber},
      {"VexoRTCRemoteVideoStats", "isScreen", StatsKeeps::kNumber},
      {"VexoRTCRemoteVideoStats", "statsInterval", StatsKeeps::kNumber},
      {"VexoRTCRemoteVideoStats", "rtt", StatsKeeps::kNumber},
      {"VexoRTCRemoteVideoStats", "frozenRate", StatsKeeps::kNumber},
      {"VexoRTCRemoteVideoStats", "codecType", StatsKeeps::kNumber},
      {"VexoRTCRemoteVideoStats", "jitter", StatsKeeps::kNumber},
      {"VexoRTCRemoteVideoStats", "videoIndex", StatsKeeps::kNumber},
      {"VexoRTCAudioVolumeInfo", "uid", StatsKeeps::kCopy},
      {"VexoRTCAudioVolumeInfo", "linearVolume", StatsKeeps::kNumber},
      {"VexoRTCAudioVolumeInfo", "nonlinearVolume", StatsKeeps::kNumber},
      {"VexoRTCAudioPropertiesInfo", "linearVolume", StatsKeeps::kNumber},
      {"VexoRTCAudioPropertiesInfo", "nonlinearVolume", StatsKeeps::kNumber},
      {"VexoRTCAudioPropertiesInfo", "vad", StatsKeeps::kNumber},
      {"VexoRTCAudioPropertiesInfo", "spectrum", StatsKeeps::kCopy},
      {"VexoRTCLocalAudioPropertiesInfo", "streamIndex", StatsKeeps::kNumber},
      {"VexoRTCLocalAudioPropertiesInfo", "audioPropertiesInfo",
       StatsKeeps::kRetain},
      {"VexoRTCRemoteAudioPropertiesInfo", "streamKey", StatsKeeps::kRetain},
      {"VexoRTCRemoteAudioPropertiesInfo", "audioPropertiesInfo",
       StatsKeeps::kRetain},
      {"VexoRTCRemoteStreamSwitchEvent", "uid", StatsKeeps::kCopy},
      {"VexoRTCRemoteStreamSwitchEvent", "isScreen", StatsKeeps::kNumber},
      {"VexoRTCRemoteStreamSwitchEvent", "beforeVideoIndex",
       StatsKeeps::kNumber},
      {"VexoRTCRemoteStreamSwitchEvent", "afterVideoIndex",
       StatsKeeps::kNumber},
      {"VexoRTCRemoteStreamSwitchEvent", "beforeVideoEnabled",
       StatsKeeps::kNumber},
      {"VexoRTCRemoteStreamSwitchEvent", "afterVideoEnabled",
       StatsKeeps::kNumber},
      {"VexoRTCRemoteStreamSwitchEvent", "reason", StatsKeeps::kNumber},
      {"VexoRTCRecordingProgress", "duration", StatsKeeps::kNumber},
      {"VexoRTCRecordingProgress", "fileSize", StatsKeeps::kNumber},
      {"VexoRTCRecordingInfo", "filePath", StatsKeeps::kRetain},
      {"VexoRTCRecordingInfo", "codecType", StatsKeeps::kNumber},
      {"VexoRTCRecordingInfo", "width", StatsKeeps::kNumber},
      {"VexoRTCRecordingInfo", "height", StatsKeeps::kNumber},
  };
  return cases;
}

TEST(VexoRtcStatsValuesTest, NewObjectsReadZeroAndNilThroughout) {
  ObjcBridgeScope scope;
  for (const StatsPropertyCase& c : StatsPropertyCases()) {
    SCOPED_TRACE(std::string(c.class_name) + "." + c.property);
    Class cls = NSClassFromString([NSString stringWithUTF8String:c.class_name]);
    ASSERT_NE(Nil, cls);
    id object = [[[cls alloc] init] autorelease];
    NSString* key = [NSString stringWithUTF8String:c.property];
    id initial = [object valueForKey:key];
    if (c.keeps == StatsKeeps::kNumber) {
      ASSERT_TRUE([initial isKindOfClass:[NSNumber class]]);
      EXPECT_EQ(0.0, [initial doubleValue]);
      // 1 fits every number type, BOOL included.
      const int stored = 1;
      [object setValue:[NSNumber numberWithInt:stored] forKey:key];
      EXPECT_EQ(stored, [[object valueForKey:key] intValue]);
      continue;
    }
    EXPECT_EQ(nil, initial);
    const bool array = std::string(c.property) == "spectrum";
    id original = array ? [NSMutableArray arrayWithObject:@"a"]
                        : [NSMutableString stringWithString:@"a"];
    [object setValue:original forKey:key];
    id stored = [object valueForKey:key];
    if (c.keeps == StatsKeeps::kRetain) {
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

TEST(VexoRtcStatsValuesTest, UnsignedSizesKeepTheirFullRange) {
  ObjcBridgeScope scope;
  VexoRTCSysStats* sys = [[[VexoRTCSysStats alloc] init] autorelease];
  sys.full_memory = NSUIntegerMax;
  sys.cpu_cores = UINT32_MAX;
  EXPECT_EQ(NSUIntegerMax, sys.full_memory);
  EXPECT_EQ(UINT32_MAX, sys.cpu_cores);
  VexoRTCRecordingProgress* progress =
      [[[VexoRTCRecordingProgress alloc] init] autorelease];
  progress.fileSize = static_cast<NSUInteger>(1) << 40;
  EXPECT_EQ(static_cast<NSUInteger>(1) << 40, progress.fileSize);
}

TEST(VexoRtcStatsValuesTest, NestedStatisticsAreFreedWithTheirOwner) {
  const int64_t before = ObjcValueObjectsAlive();
  {
    ObjcBridgeScope scope;
    VexoRTCLocalStreamStats* local =
        [[[VexoRTCLocalStreamStats alloc] init] autorelease];
    local.audio_stats = [[[VexoRTCLocalAudioStats alloc] init] autorelease];
    local.video_stats = [[[VexoRTCLocalVideoStats alloc] init] autorelease];
    VexoRTCRemoteStreamStats* remote =
        [[[VexoRTCRemoteStreamStats alloc] init] autorelease];
    remote.audio_stats = [[[VexoRTCRemoteAudioStats alloc] init] autorelease];
    remote.video_stats = [[[VexoRTCRemoteVideoStats alloc] init] autorelease];
    VexoRTCRemoteAudioPropertiesInfo* properties =
        [[[VexoRTCRemoteAudioPropertiesInfo alloc] init] autorelease];
    properties.streamKey = [[[VexoRTCRemoteStreamKey alloc] init] autorelease];
    properties.audioPropertiesInfo =
        [[[VexoRTCAudioPropertiesInfo alloc] init] autorelease];
    VexoRTCRecordingInfo* info =
        [[[VexoRTCRecordingInfo alloc] init] autorelease];
    info.filePath = @"/tmp/a.mp4";
    EXPECT_EQ(before + 10, ObjcValueObjectsAlive());
  }
  EXPECT_EQ(before, ObjcValueObjectsAlive());
}

}  // namespace
}  // namespace vexo
