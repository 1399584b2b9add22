#include "sdk/objc/vexo_rtc_device_managers.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "engine/factory/vexo_rtc_engine_factory.h"
#include "sdk/objc/objc_bridge_scope.h"
#include "sdk/objc/vexo_dar_evuro.h"
#include "sdk/objc/vexo_rtc_audio_wrappers.h"
#include "tests/sdk/objc/dar_evuro_engine_seam.h"
#include "tests/sdk/objc/recording_dar_evuro.h"

namespace vexo {
namespace {

using namespace vexortc;  // NOLINT: the doubles override engine operations.
using Calls = std::vector<std::string>;

// Two devices; a name of 512 octets without terminator for index 1.
class FakeCollection : public IDeviceCollection {
 public:
  explicit FakeCollection(bool* released) : released_(released) {}
  int getCount() override { return 2; }
  int getDevice(int index, char* name, char* id) override {
    if (index == 0) {
      strcpy(name, "Mic");
      strcpy(id, "mic-0");
      return 0;
    }
    if (index == 1) {
      memset(name, 'n', kDeviceTextSize);
      strcpy(id, "long");
      return 0;
    }
    return -1;
  }
  int getDevice(int, DeviceCollectionEntry*) override { return -1; }
  void release() override {
    *released_ = true;
    delete this;
  }

 private:
  bool* released_;
};

class FakeVideoDevices : public IVideoDeviceManager {
 public:
  bool released = false;
  std::vector<std::string> calls;
  IDeviceCollection* enumerateVideoCaptureDevices() override {
    return new FakeCollection(&released);
  }
  int setVideoCaptureDevice(const char* id) override {
    calls.push_back(std::string("set ") + (id ? id : "(null)"));
    return 4;
  }
  int getVideoCaptureDevice(char id[kDeviceTextSize]) override {
    strcpy(id, "cam-1");
    return 0;
  }
};

// Records the operations the tests look at; the others answer 0.
class FakeAudioDevices : public IAudioDeviceManager {
 public:
  bool released = false;
  std::vector<std::string> calls;
  IDeviceCollection* enumerateAudioPlaybackDevices() override {
    return new FakeCollection(&released);
  }
  IDeviceCollection* enumerateAudioCaptureDevices() override {
    return new FakeCollection(&released);
  }
  void followSystemPlaybackDevice(bool f) override {
    calls.push_back("followPlayback " + std::to_string(f));
  }
  void followSystemCaptureDevice(bool f) override {
    calls.push_back("followCapture " + std::to_string(f));
  }
  int setAudioPlaybackDevice(const char* id) override {
    calls.push_back(std::string("setPlayback ") + id);
    return 0;
  }
  int setAudioCaptureDevice(const char*) override { return 0; }
  int setAudioPlaybackDeviceVolume(unsigned int v) override {
    calls.push_back("playbackVolume " + std::to_string(v));
    return 0;
  }
  int getAudioPlaybackDeviceVolume(unsigned int* v) override {
    *v = 77;
    return 0;
  }
  int setAudioCaptureDeviceVolume(unsigned int) override { return 0; }
  int getAudioCaptureDeviceVolume(unsigned int* v) override {
    *v = 0;
    return 0;
  }
  int setAudioPlaybackDeviceMute(bool) override { return 0; }
  int getAudioPlaybackDeviceMute(bool* m) override {
    *m = true;
    return 0;
  }
  int setAudioCaptureDeviceMute(bool) override { return 0; }
  int getAudioCaptureDeviceMute(bool* m) override {
    *m = false;
    return 0;
  }
  int getAudioPlaybackDevice(char id[kDeviceTextSize]) override {
    strcpy(id, "speaker");
    return 0;
  }
  int getAudioCaptureDevice(char id[kDeviceTextSize]) override {
    strcpy(id, "mic");
    return 0;
  }
  int initAudioPlaybackDeviceForTest(const char*) override { return 0; }
  int initAudioCaptureDeviceForTest(const char*) override { return 0; }
  int startAudioPlaybackDeviceTest(const char* path, int interval) override {
    calls.push_back(std::string("playbackTest ") + path + " " +
                    std::to_string(interval));
    return 5;
  }
  int stopAudioPlaybackDeviceTest() override { return 6; }
  int startAudioDeviceRecordTest(int interval) override {
    calls.push_back("recordTest " + std::to_string(interval));
    return 7;
  }
  int stopAudioDeviceRecordAndPlayTest() override { return 8; }
  int stopAudioDevicePlayTest() override { return 9; }
};

TEST(VexoRtcDeviceManagersTest, CollectionsAndCameraSelection) {
  ObjcBridgeScope scope;
  FakeVideoDevices devices;
  VexoDAREvuroDeviceManager* manager = [[[VexoDAREvuroDeviceManager alloc]
      initWithVideoDeviceManager:&devices] autorelease];
  @autoreleasepool {
    VexoRTCDeviceCollection* list = [manager enumerateVideoCaptureDevices];
    EXPECT_EQ([list getCount], 2);
    NSString* name = nil;
    NSString* device = nil;
    EXPECT_EQ([list getDevice:0 DeviceName:&name DeviceID:&device], 0);
    EXPECT_STREQ([name UTF8String], "Mic");
    EXPECT_STREQ([device UTF8String], "mic-0");
    EXPECT_EQ([list getDevice:1 DeviceName:&name DeviceID:&device], 0);
    EXPECT_EQ([name length], 511u);  // cut at 511 octets
    EXPECT_EQ([list getDevice:9 DeviceName:&name DeviceID:&device], -1);
    EXPECT_STREQ([name UTF8String], "");
    EXPECT_STREQ([device UTF8String], "");
    EXPECT_FALSE(devices.released);
  }
  EXPECT_TRUE(devices.released);  // the list went with its wrapper
  NSString* camera = nil;
  EXPECT_EQ([manager getVideoCaptureDevice:&camera], 0);
  EXPECT_STREQ([camera UTF8String], "cam-1");
  EXPECT_EQ([manager setVideoCaptureDevice:@"cam-2"], 4);
  [manager detachFromEngine];
  EXPECT_EQ([manager setVideoCaptureDevice:@"cam-3"], -1);
  EXPECT_EQ([manager enumerateVideoCaptureDevices], nil);
  EXPECT_EQ(devices.calls, (Calls{"set cam-2"}));
}

TEST(VexoRtcDeviceManagersTest, EngineModeAudioManager) {
  ObjcBridgeScope scope;
  FakeAudioDevices devices;
  VexoRTCAudioDeviceManager* manager = [[[VexoRTCAudioDeviceManager alloc]
      initWithAudioDeviceManager:&devices] autorelease];
  [manager followSystemPlaybackDevice:YES];
  EXPECT_EQ([manager setAudioPlaybackDevice:@"spk"], 0);
  EXPECT_EQ([manager setAudioPlaybackDeviceVolume:40], 0);
  unsigned int volume = 0;
  EXPECT_EQ([manager getAudioPlaybackDeviceVolume:&volume], 0);
  EXPECT_EQ(volume, 77u);
  BOOL mute = NO;
  EXPECT_EQ([manager getAudioPlaybackDeviceMute:&mute], 0);
  EXPECT_TRUE(mute);
  NSString* device = nil;
  EXPECT_EQ([manager getAudioCaptureDevice:&device], 0);
  EXPECT_STREQ([device UTF8String], "mic");
  EXPECT_EQ([manager startPlaybackDeviceTest:@"/tone.wav" interval:100], 5);
  EXPECT_EQ([manager stopPlaybackDeviceTest], 6);
  EXPECT_EQ([manager startAudioDeviceRecordTest:200], 7);
  EXPECT_EQ([manager stopAudioDeviceRecordAndPlayTest], 8);
  EXPECT_EQ([manager stopAudioDevicePlayTest], 9);
  // Standalone-only methods in engine mode.
  EXPECT_EQ([manager startAudioRecordingDeviceTest:100], -1);
  EXPECT_EQ([manager stopAudioRecordingDeviceTest], -1);
  EXPECT_EQ([manager startAudioDeviceLoopbackTest:100], -1);
  EXPECT_EQ([manager stopAudioDeviceLoopbackTest], -1);
  [manager setEnableSpeakerphone:YES];
  EXPECT_EQ(devices.calls,
            (Calls{"followPlayback 1", "setPlayback spk", "playbackVolume 40",
                   "playbackTest /tone.wav 100", "recordTest 200"}));
  [manager detachFromEngine];
  EXPECT_EQ([manager startPlaybackDeviceTest:@"/tone.wav" interval:1], -1);
  EXPECT_EQ([manager getAudioCaptureDevice:&device], -1);
}

TEST(VexoRtcDeviceManagersTest, StandaloneManagerWithoutEngine) {
  ObjcBridgeScope scope;
  VexoRTCAudioDeviceManager* manager =
      [VexoDAREvuro createAudioDeviceManager:nil];
  ASSERT_NE(manager, nil);
  // Engine-only methods in standalone mode call nothing.
  EXPECT_EQ([manager startAudioDeviceRecordTest:100], -1);
  EXPECT_EQ([manager stopAudioDevicePlayTest], -1);
  EXPECT_EQ([manager setAudioPlaybackDevice:@"x"], -1);
  EXPECT_EQ([manager enumerateAudioCaptureDevices], nil);
  [manager setEnableSpeakerphone:NO];
  NSObject* delegate = [[[NSObject alloc] init] autorelease];
  VexoRTCAudioDeviceManager* with_delegate =
      [VexoDAREvuro createAudioDeviceManager:delegate];
  EXPECT_NE(with_delegate, nil);
}

// The video object's getters over a double that hands out the fakes.
class ManagersDarEvuro : public objc_test::RecordingDarEvuro {
 public:
  IAudioDeviceManager* audio = nullptr;
  IVideoDeviceManager* video = nullptr;
  IAudioDeviceManager* getAudioDeviceManager() override {
    Note("getAudioDeviceManager");
    return audio;
  }
  IVideoDeviceManager* getVideoDeviceManager() override {
    Note("getVideoDeviceManager");
    return video;
  }
};

TEST(VexoDarEvuroManagersTest, WrappersAreMadeOnceAndDetachedAtTeardown) {
  ObjcBridgeScope scope;
  ManagersDarEvuro engine;
  VexoDAREvuro* video = [[VexoDAREvuro alloc] init];
  [video useEngineForTesting:&engine];
  // No manager from the engine: nil and nothing cached.
  EXPECT_EQ([video getVideoDeviceManager], nil);
  FakeVideoDevices cameras;
  FakeAudioDevices sounds;
  engine.video = &cameras;
  engine.audio = &sounds;
  VexoDAREvuroDeviceManager* first = [[video getVideoDeviceManager] retain];
  EXPECT_EQ([video getVideoDeviceManager], first);
  VexoRTCAudioDeviceManager* audio = [[video getAudioDeviceManager] retain];
  EXPECT_NE(audio, nil);
  EXPECT_EQ(engine.Calls(),
            (Calls{"getVideoDeviceManager", "getVideoDeviceManager",
                   "getAudioDeviceManager"}));
  [video destroyResource];
  EXPECT_EQ(video.videoDeviceManager, nil);
  // Wrappers the application kept no longer reach the engine's managers.
  EXPECT_EQ([first setVideoCaptureDevice:@"cam"], -1);
  EXPECT_EQ([audio setAudioPlaybackDevice:@"spk"], -1);
  EXPECT_TRUE(cameras.calls.empty());
  EXPECT_TRUE(sounds.calls.empty());
  [first release];
  [audio release];
  [video release];
}

TEST(VexoDarEvuroManagersTest, MessagesOutsideRooms) {
  ObjcBridgeScope scope;
  objc_test::RecordingDarEvuro engine;
  engine.SetAnswer("sendServerBinaryMessage", 41);
  engine.SetAnswer("sendUserMessageOutsideRoom", 42);
  VexoDAREvuro* video = [[VexoDAREvuro alloc] init];
  [video useEngineForTesting:&engine];
  [video login:@"tok" uid:@"u1"];
  [video updateLoginToken:@"tok2"];
  [video setServerParams:@"sig" url:@"http://127.0.0.1/s"];
  [video getPeerOnlineStatus:@"u2"];
  EXPECT_EQ([video sendUserMessageOutsideRoom:@"u2" message:@"hi" config:1],
            42);
  EXPECT_EQ([video sendServerBinaryMessage:[NSData data]], 41);
  [video sendUserBinaryMessageOutsideRoom:@"u2"
                                  message:[NSData dataWithBytes:"ab" length:2]
                                   config:2];
  [video sendServerMessage:@"s"];
  [video logout];
  EXPECT_EQ(
      engine.Calls(),
      (Calls{"login tok u1", "updateLoginToken tok2",
             "setServerParams sig http://127.0.0.1/s", "getPeerOnlineStatus u2",
             "sendUserMessageOutsideRoom u2 hi 1", "sendServerBinaryMessage 0",
             "sendUserBinaryMessageOutsideRoom u2 2 2", "sendServerMessage s",
             "logout"}));
  [video destroyResource];
  [video release];
  VexoDAREvuro* without = [[[VexoDAREvuro alloc] init] autorelease];
  EXPECT_EQ([without sendUserMessageOutsideRoom:@"u" message:@"m" config:0], 0);
  EXPECT_EQ([without getAudioMixingManager], nil);
}

TEST(VexoDarEvuroManagersEngineTest, MixingWrapperLivesUntilTeardown) {
  ASSERT_TRUE(EngineFactory::WaitForPendingReleases(std::chrono::seconds(10)));
  ObjcBridgeScope scope;
  VexoDAREvuro* video = [VexoDAREvuro createDAREvuro:@"objc-managers"
                                            delegate:nil
                                          parameters:nil];
  ASSERT_NE([video darEvuro], nullptr);
  VexoRTCAudioMixingManager* first = [[video getAudioMixingManager] retain];
  ASSERT_NE(first, nil);
  EXPECT_EQ([video getAudioMixingManager], first);
  [VexoDAREvuro destroy];
  ASSERT_TRUE(EngineFactory::WaitForPendingReleases(std::chrono::seconds(10)));
  // The kept wrapper is detached: its calls reach nothing.
  EXPECT_EQ([first getAudioMixingDuration:1], 0);
  VexoDAREvuro* again = [VexoDAREvuro createDAREvuro:@"objc-managers"
                                            delegate:nil
                                          parameters:nil];
  VexoRTCAudioMixingManager* second = [again getAudioMixingManager];
  EXPECT_NE(second, nil);
  EXPECT_NE(second, first);
  [VexoDAREvuro destroy];
  [first release];
}

}  // namespace
}  // namespace vexo
