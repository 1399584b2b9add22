#include "sdk/objc/vexo_rtc_internal_event_handler.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/engine/message_bus.h"
#include "base/engine/vexo_basic_engine_context.h"
#include "engine/bus/vexo_rtc_bus_params.h"
#include "engine/callbacks/engine_internal_event_handler.h"
#include "engine/factory/vexo_rtc_engine_factory.h"
#include "sdk/objc/objc_bridge_scope.h"
#include "sdk/objc/vexo_rtc_engine_kit.h"
#include "tests/sdk/objc/fake_event_delegates.h"

namespace vexo {
namespace {

using Calls = std::vector<std::string>;

TEST(VexoRtcInternalEventHandlerTest, ForwardsWhatTheReceiverImplements) {
  ObjcBridgeScope scope;
  VexoFakeEventDelegate* config_only = [[[VexoFakeEventDelegate alloc]
      initOffering:{"onConfigAddrChanged:"}] autorelease];
  VexoRtcInternalEventHandler bridge;
  bridge.onConfigAddrChanged("dropped: no receiver yet");
  bridge.setReceiver(config_only);
  bridge.onPeerConnectionICEMux(true);
  bridge.onSystemInfoLog(1, 2, 3);
  bridge.onSignalingAddrChanged("sig");
  bridge.onMediaServerAddrChanged("media");
  bridge.onConfigAddrChanged("cfg.example");
  bridge.onConfigAddrChanged("");
  bridge.onConfigAddrChanged(nullptr);
  EXPECT_EQ([config_only calls],
            (Calls{"onConfigAddrChanged: cfg.example",
                   "onConfigAddrChanged:", "onConfigAddrChanged:"}));
  // An empty address is an empty string, not nil.
  EXPECT_NE([config_only lastObject], nil);

  VexoFakeEventDelegate* all =
      [[[VexoFakeEventDelegate alloc] init] autorelease];
  bridge.setReceiver(all);
  bridge.onPeerConnectionICEMux(false);
  bridge.onSystemInfoLog(0.5, 1.5, 64);
  bridge.onSignalingAddrChanged("sig");
  bridge.onMediaServerAddrChanged("media");
  EXPECT_EQ([all calls], (Calls{"onPeerConnectionICEMux: NO",
                                "onSystemInfoLog:totalCpuUsage:appMemeryUsage:"
                                " 0.5 1.5 64",
                                "onSignalingAddrChanged: sig",
                                "onMediaServerAddrChanged: media"}));
}

// The DAREvuro facade over the process's engine: the internal delegate's
// bridge is installed on the engine, replaced by a second delegate's and
// removed before it is deleted.
class VexoInternalEventsEngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(
        EngineFactory::WaitForPendingReleases(std::chrono::seconds(10)));
    ObjcBridgeScope scope;
    facade_ = [[VexoDAREvuro alloc] initWithAppId:@"objc-internal"
                                         delegate:nil
                                  monitorDelegate:nil
                                       parameters:nil];
    ASSERT_NE([facade_ darEvuro], nullptr);
    std::shared_ptr<EngineContext> context =
        EngineContextRegistry::FindByComponent(kSlotEngine, [facade_ darEvuro]);
    ASSERT_TRUE(context);
    context_ = EngineContextRef(context->engine_id());
  }
  void TearDown() override {
    ObjcBridgeScope scope;
    [facade_ destroyResource];
    [facade_ release];
    ASSERT_TRUE(
        EngineFactory::WaitForPendingReleases(std::chrono::seconds(10)));
  }

  void PublishConfigAddress(const std::string& address) {
    BusMessage message(kBusSignalingEvent, VEXO_FROM_HERE);
    message.AddParam("sig_name", MakeIntParam(6));
    message.AddParam("network", MakeTextParam(address));
    message.Post(context_);
  }
  // Waits (bounded) until `delegate` recorded `line`.
  static bool WaitForCall(VexoFakeEventDelegate* delegate,
                          const std::string& line) {
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
      for (const std::string& call : [delegate calls])
        if (call == line)
          return true;
      std::this_thread::yield();
    }
    return false;
  }

  VexoDAREvuro* facade_ = nil;
  EngineContextRef context_{-1};
};

TEST_F(VexoInternalEventsEngineTest, SecondDelegateAndRemoval) {
  ObjcBridgeScope scope;
  VexoFakeEventDelegate* first =
      [[[VexoFakeEventDelegate alloc] init] autorelease];
  VexoFakeEventDelegate* second =
      [[[VexoFakeEventDelegate alloc] init] autorelease];
  [facade_ setInternalEventDelegate:first];
  PublishConfigAddress("cfg-1.example");
  ASSERT_TRUE(WaitForCall(first, "onConfigAddrChanged: cfg-1.example"));

  // The second bridge is installed (and replayed the address) before the
  // first is deleted.
  [facade_ setInternalEventDelegate:second];
  EXPECT_TRUE(WaitForCall(second, "onConfigAddrChanged: cfg-1.example"));
  const size_t first_seen = [first calls].size();
  PublishConfigAddress("cfg-2.example");
  ASSERT_TRUE(WaitForCall(second, "onConfigAddrChanged: cfg-2.example"));
  EXPECT_EQ([first calls].size(), first_seen);

  // nil: removed from the engine, then deleted; later events reach nobody.
  [facade_ setInternalEventDelegate:nil];
  const size_t second_seen = [second calls].size();
  PublishConfigAddress("cfg-3.example");
  [facade_ setInternalEventDelegate:nil];
  EXPECT_EQ([second calls].size(), second_seen);
}

// The engine kit installs its internal event bridge on its engine too.
TEST(VexoInternalEventsKitTest, TheKitsEngineCallsTheBridge) {
  ASSERT_TRUE(EngineFactory::WaitForPendingReleases(std::chrono::seconds(10)));
  ObjcBridgeScope scope;
  VexoRTCEngineKit* kit =
      [[VexoRTCEngineKit alloc] initWithAppId:@"objc-kit-internal"
                                     delegate:nil
                              monitorDelegate:nil
                                   parameters:nil];
  ASSERT_NE([kit rtcEngine], nullptr);
  std::shared_ptr<EngineContext> context =
      EngineContextRegistry::FindByComponent(kSlotEngine, [kit rtcEngine]);
  ASSERT_TRUE(context);
  VexoFakeEventDelegate* receiver =
      [[[VexoFakeEventDelegate alloc] init] autorelease];
  [kit setInternalEventDelegate:receiver];
  BusMessage message(kBusSignalingEvent, VEXO_FROM_HERE);
  message.AddParam("sig_name", MakeIntParam(7));
  message.AddParam("network", MakeTextParam("sig.example:443"));
  message.Post(EngineContextRef(context->engine_id()));
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::seconds(10);
  bool seen = false;
  while (!seen && std::chrono::steady_clock::now() < deadline) {
    for (const std::string& call : [receiver calls])
      seen = seen || call == "onSignalingAddrChanged: sig.example:443";
    std::this_thread::yield();
  }
  EXPECT_TRUE(seen);
  [kit setInternalEventDelegate:nil];
  [kit destroyResource];
  [kit release];
  ASSERT_TRUE(EngineFactory::WaitForPendingReleases(std::chrono::seconds(10)));
}

TEST(VexoMainQueueTest, OnTheMainQueueTheBlockRunsBeforeReturning) {
  ASSERT_TRUE([NSThread isMainThread]);
  EXPECT_TRUE(IsOnMainQueue());
  for (bool sync : {false, true}) {
    __block int runs = 0;
    __block bool inside = false;
    RunOnMainQueue(
        ^{
          ++runs;
          inside = IsOnMainQueue();
        },
        sync);
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(inside);
  }
  RunOnMainQueue(nil, true);
}

TEST(VexoMainQueueTest, OtherThreadsWaitForTheMainRunLoop) {
  ASSERT_TRUE([NSThread isMainThread]);
  {
    // The main thread's run loop exists before the other thread submits,
    // as in an application.
    ObjcBridgeScope scope;
    [[NSRunLoop currentRunLoop] runMode:NSDefaultRunLoopMode
                             beforeDate:[NSDate date]];
  }
  std::atomic<int> runs{0};
  std::atomic<int> on_main{0};
  std::atomic<bool> sync_returned{false};
  std::atomic<int>* runs_ptr = &runs;
  std::atomic<int>* on_main_ptr = &on_main;
  std::thread other([&] {
    EXPECT_FALSE(IsOnMainQueue());
    RunOnMainQueue(
        ^{
          runs_ptr->fetch_add(1);
          if (IsOnMainQueue())
            on_main_ptr->fetch_add(1);
        },
        false);
    RunOnMainQueue(
        ^{
          runs_ptr->fetch_add(1);
          if (IsOnMainQueue())
            on_main_ptr->fetch_add(1);
        },
        true);
    // The synchronous block has run when the call returns.
    EXPECT_EQ(runs_ptr->load(), 2);
    sync_returned = true;
  });
  // Without a running run loop nothing has run yet.
  std::this_thread::yield();
  EXPECT_LT(runs.load(), 2);
  // The main thread runs its run loop until both blocks ran.
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!sync_returned.load() && std::chrono::steady_clock::now() < deadline) {
    ObjcBridgeScope scope;
    [[NSRunLoop currentRunLoop]
           runMode:NSDefaultRunLoopMode
        beforeDate:[NSDate dateWithTimeIntervalSinceNow:0.01]];
  }
  other.join();
  EXPECT_EQ(runs.load(), 2);
  EXPECT_EQ(on_main.load(), 2);
}

}  // namespace
}  // namespace vexo
