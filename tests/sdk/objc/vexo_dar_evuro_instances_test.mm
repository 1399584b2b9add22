// What a video object with a real engine makes for its application (value
// objects, room objects, manager wrappers, the frame and handler bridges
// holding the application's observers) is all gone once the object is
// destroyed: the value object count is back to its start and no weak
// reference to the application's observers is left.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "media_engine/video_frame/cv_pixel_buffer.h"
#include "sdk/objc/objc_bridge_scope.h"
#include "sdk/objc/objc_weak_table.h"
#include "sdk/objc/vexo_dar_evuro.h"
#include "sdk/objc/vexo_rtc_dispatch_queues.h"
#include "sdk/objc/vexo_rtc_objc_values.h"
#include "sdk/objc/vexo_rtc_room.h"
#include "tests/sdk/objc/fake_event_delegates.h"

namespace vexo {
namespace {

// The teardown paths: -destroyEngine before the last release, or the last
// release alone (-dealloc tears down).
enum class Teardown { kDestroyEngineThenRelease, kReleaseOnly };

class VexoDarEvuroInstancesTest : public ::testing::TestWithParam<Teardown> {};

// Waits (bounded) until the object `slot` follows is gone, then for the
// engine message queue: an engine thread may hold the last reference for an
// event it is delivering, and hands it back on that queue, where the object
// is then torn down. False when the object outlived the wait.
bool WaitForDarEvuroTeardown(ObjcWeakSlot<id>* slot) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  for (;;) {
    id alive = slot->LoadRetained();
    [alive release];
    if (!alive)
      break;
    if (std::chrono::steady_clock::now() >= end)
      return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // Queued behind the task that released the object, if one did.
  RunOnEngineMsgQueue(
      ^{
      },
      true);
  return true;
}

TEST_P(VexoDarEvuroInstancesTest, DestroyedObjectLeavesNothingBehind) {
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
    VexoDAREvuro* video =
        [[VexoDAREvuro alloc] initWithAppId:@"objc-instances"
                                   delegate:static_cast<id>(delegate)
                                 parameters:nil];
    ASSERT_NE([video darEvuro], nullptr);
    // Every bridge that holds an application object, all pointing at one
    // observer.
    EXPECT_TRUE([video setVideoFrameObserver:observer]);
    [video registerLocalEncodedVideoFrameObserver:observer];
    [video registerRemoteEncodedVideoFrameObserver:observer];
    [video setExternalVideoEncoderEventHandler:observer];
    [video setInternalEventDelegate:observer];
    [video setAudioFrameObserver:static_cast<id>(observer)];
    [video registerAudioProcessor:static_cast<id>(observer)];
    // A second internal-event delegate replaces the first bridge.
    [video setInternalEventDelegate:observer];
    // Room objects, one of them with a delegate, and the manager wrappers.
    VexoRTCRoom* room = [video createRTCRoom:@"instances-room"];
    ASSERT_NE(room, nil);
    [room setRtcRoomDelegate:static_cast<id>(observer)];
    EXPECT_NE([video createRTCRoom:@"instances-other"], nil);
    EXPECT_NE([video getAudioMixingManager], nil);
    EXPECT_NE([video getAudioDeviceManager], nil);
    EXPECT_NE([video getVideoDeviceManager], nil);
    // A pushed pixel buffer: the engine holds it only while it needs it.
    nbr::CVPixelBufferRef buffer = nullptr;
    ASSERT_EQ(nbr::kCVReturnSuccess,
              nbr::CVPixelBufferCreate(
                  nullptr, 64, 48,
                  nbr::kCVPixelFormatType_420YpCbCr8BiPlanarVideoRange, nullptr,
                  &buffer));
    [video setVideoSourceType:0 WithStreamIndex:0];
    EXPECT_TRUE([video pushExternalVideoFrame:buffer time:CMTimeMake(1, 1000)]);
    EXPECT_GT(ObjcWeakSlotCountForTesting(observer), 0u);
    EXPECT_GT(ObjcWeakSlotCountForTesting(delegate), 0u);

    if (GetParam() == Teardown::kDestroyEngineThenRelease)
      [video destroyEngine];
    ObjcWeakSlot<id> video_slot(video);
    [video release];
    ASSERT_TRUE(WaitForDarEvuroTeardown(&video_slot));
    EXPECT_EQ(1, nbr::CVPixelBufferGetRetainCount(buffer));
    nbr::CVPixelBufferRelease(buffer);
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

  // The engine is free again: a new object gets one.
  ObjcBridgeScope scope;
  VexoDAREvuro* next = [[VexoDAREvuro alloc] initWithAppId:@"objc-instances"
                                                  delegate:nil
                                                parameters:nil];
  EXPECT_NE([next darEvuro], nullptr);
  [next release];
}

std::string TeardownName(const ::testing::TestParamInfo<Teardown>& info) {
  return info.param == Teardown::kDestroyEngineThenRelease
             ? std::string("DestroyEngineThenRelease")
             : std::string("ReleaseOnly");
}

INSTANTIATE_TEST_SUITE_P(Teardowns,
                         VexoDarEvuroInstancesTest,
                         ::testing::Values(Teardown::kDestroyEngineThenRelease,
                                           Teardown::kReleaseOnly),
                         TeardownName);

}  // namespace
}  // namespace vexo
