// What an engine kit with its own game engine makes for its application
// (value objects of calls and events, manager wrappers, the bridges holding
// the application's observers) is all gone once the kit is destroyed and
// its pool drained; and no kit method hands a token, an encryption key or a
// speech-recognition secret to the log.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "base/engine/engine_log.h"
#include "engine/factory/vexo_rtc_engine_factory.h"
#include "sdk/objc/objc_bridge_scope.h"
#include "sdk/objc/objc_weak_table.h"
#include "sdk/objc/vexo_rtc_dispatch_queues.h"
#include "sdk/objc/vexo_rtc_engine_event_handler.h"
#include "sdk/objc/vexo_rtc_engine_kit.h"
#include "sdk/objc/vexo_rtc_objc_values.h"
#include "sdk/objc/vexo_rtc_room_values.h"
#include "sdk/objc/vexo_rtc_transcoding_values.h"
#include "tests/sdk/objc/fake_event_delegates.h"

namespace vexo {
namespace {

// Lets the engine message queue run what the calls queued on it.
void DrainEngineMsgQueue() {
  RunOnEngineMsgQueue(
      ^{
      },
      true);
}

vexortc::NetworkQualityStats Quality(const char* uid) {
  vexortc::NetworkQualityStats stats;
  stats.uid = uid;
  stats.rtt = 30;
  stats.tx_quality = vexortc::kNetworkQualityGood;
  return stats;
}

VexoRTCUserInfo* KitUser(NSString* uid) {
  VexoRTCUserInfo* user = [[[VexoRTCUserInfo alloc] init] autorelease];
  user.userId = uid;
  return user;
}

class EngineKitInstancesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(
        EngineFactory::WaitForPendingReleases(std::chrono::seconds(10)));
  }
  void TearDown() override {
    EngineFactory::WaitForPendingReleases(std::chrono::seconds(10));
  }
};

TEST_F(EngineKitInstancesTest, DestroyedKitLeavesNothingBehind) {
  const int64_t values_before = ObjcValueObjectsAlive();
  VexoFakeEventDelegate* delegate = nil;
  VexoFakeEventDelegate* observer = nil;
  {
    ObjcBridgeScope scope;
    delegate = [[VexoFakeEventDelegate alloc] init];
    observer = [[VexoFakeEventDelegate alloc] init];
  }
  {
    ObjcBridgeScope scope;
    VexoRTCEngineKit* kit =
        [[VexoRTCEngineKit alloc] initWithAppId:@"kit-instances"
                                       delegate:static_cast<id>(delegate)
                                     parameters:nil];
    ASSERT_NE(nullptr, [kit rtcEngine]);
    // Every bridge the kit makes over an application object, all over one
    // observer.
    EXPECT_TRUE([kit setVideoFrameObserver:observer]);
    [kit registerLocalEncodedVideoFrameObserver:observer];
    [kit setInternalEventDelegate:observer];
    [kit setAudioFrameObserver:static_cast<id>(observer)];
    [kit registerAudioProcessor:static_cast<id>(observer)];
    [kit registerLocalAudioProcessor:static_cast<id>(observer) format:nil];
    EXPECT_TRUE([kit setMediaMetadataObserver:observer]);
    [kit registerFaceDetectionObserver:observer withInterval:100];
    [kit startLiveTranscoding:@"kit-task"
                  transcoding:[VexoRTCLiveTranscoding defaultTranscoding]
                     observer:static_cast<id>(observer)];
    EXPECT_NE([kit getAudioMixingManager], nil);
    EXPECT_NE([kit getAudioDeviceManager], nil);
    EXPECT_NE([kit getVideoDeviceManager], nil);
    // Events through the kit's bridge make value objects for the delegate.
    const vexortc::NetworkQualityStats remotes[2] = {Quality("r1"),
                                                     Quality("r2")};
    [kit engineEventHandler]->onNetworkQuality(Quality("local"), remotes, 2);
    vexortc::UserInfo user;
    user.uid = "kit-peer";
    [kit engineEventHandler]->onUserJoined(user, 5);
    DrainEngineMsgQueue();
    EXPECT_GT(ObjcWeakSlotCountForTesting(observer), 0u);
    EXPECT_GT(ObjcWeakSlotCountForTesting(delegate), 0u);
    EXPECT_GT(ObjcValueObjectsAlive(), values_before);

    [kit destroyEngine];
    [kit release];
    // The bridge handed the references it loaded for the events above back
    // on the engine message queue; the kit goes with the last of them.
    DrainEngineMsgQueue();
  }
  // The pool of the block above drained: every autoreleased object went.
  {
    ObjcBridgeScope scope;
    EXPECT_EQ(0u, ObjcWeakSlotCountForTesting(observer));
    EXPECT_EQ(0u, ObjcWeakSlotCountForTesting(delegate));
    [observer release];
    [delegate release];
  }
  EXPECT_EQ(values_before, ObjcValueObjectsAlive());
}

// Collects every engine-layer log record of the process while it lives.
class LogCollector {
 public:
  LogCollector() {
    SetEngineLogMinSeverity(0);
    SetEngineLogSink([this](int32_t, const std::string& tag,
                            const SourceLocation&, const std::string& function,
                            const std::string& text) {
      std::lock_guard<std::mutex> lock(mutex_);
      records_.push_back(tag + " " + function + " " + text);
    });
  }
  ~LogCollector() {
    SetEngineLogSink(nullptr);
    SetEngineLogMinSeverity(1);
  }
  std::vector<std::string> Records() {
    std::lock_guard<std::mutex> lock(mutex_);
    return records_;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> records_;
};

// Every kit method that takes a token, a key or a secret, with the real
// game engine below; the log never holds one of them, though the calls
// themselves are logged.
TEST_F(EngineKitInstancesTest, NoKitMethodLogsASecret) {
  const std::vector<std::string> secrets = {
      "kit-join-token-1", "kit-join-token-2",  "kit-update-token",
      "kit-login-token",  "kit-relogin-token", "kit-signature",
      "kit-aes-key-0123", "kit-asr-access",    "kit-asr-secret"};
  std::vector<std::string> records;
  {
    LogCollector collector;
    ObjcBridgeScope scope;
    VexoRTCEngineKit* kit = [[VexoRTCEngineKit alloc] initWithAppId:@"kit-logs"
                                                           delegate:nil
                                                         parameters:nil];
    ASSERT_NE(nullptr, [kit rtcEngine]);
    [kit joinRoomByKey:@"kit-join-token-1"
                roomId:@"kit-log-room"
           roomProfile:0
              userInfo:KitUser(@"kit-log-user")];
    [kit updateToken:@"kit-update-token"];
    [kit leaveRoom];
    [kit joinRoomByKey:@"kit-join-token-2"
                roomId:@"kit-log-room"
              userInfo:KitUser(@"kit-log-user")
         rtcRoomConfig:nil];
    [kit login:@"kit-login-token" uid:@"kit-log-user"];
    [kit updateLoginToken:@"kit-relogin-token"];
    [kit setServerParams:@"kit-signature" url:@"https://127.0.0.1:1/"];
    [kit setEncryptType:1 key:@"kit-aes-key-0123"];
    VexoRTCASRConfig* asr = [[[VexoRTCASRConfig alloc] init] autorelease];
    asr.appId = @"kit-asr-app";
    asr.userId = @"kit-log-user";
    asr.accessToken = @"kit-asr-access";
    asr.secretKey = @"kit-asr-secret";
    asr.authorizationType = 1;
    [kit startASR:asr handler:nil];
    [kit stopASR];
    [kit logout];
    [kit leaveRoom];
    DrainEngineMsgQueue();
    [kit destroyEngine];
    [kit release];
    records = collector.Records();
  }
  ASSERT_FALSE(records.empty());
  bool saw_room = false;
  for (const std::string& record : records) {
    if (record.find("kit-log-room") != std::string::npos)
      saw_room = true;
    for (const std::string& secret : secrets)
      EXPECT_EQ(std::string::npos, record.find(secret)) << record;
  }
  // The log does see the calls: the room id is there.
  EXPECT_TRUE(saw_room);
}

}  // namespace
}  // namespace vexo
