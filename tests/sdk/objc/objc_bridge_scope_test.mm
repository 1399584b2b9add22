#include "sdk/objc/objc_bridge_scope.h"

#import <Foundation/Foundation.h>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace vexo {
namespace {

// Threads the scope registers with GNUstep end their registration when they
// exit, several at once included: each posts its will-exit notification, and
// none crashes on the way out.
TEST(ObjcBridgeScopeTest, RegisteredThreadsEndTheirRegistrationAtExit) {
  ObjcBridgeScope scope;
  std::atomic<int> exits{0};
  std::atomic<int>* counter = &exits;
  id token = [[NSNotificationCenter defaultCenter]
      addObserverForName:NSThreadWillExitNotification
                  object:nil
                   queue:nil
              usingBlock:^(NSNotification*) {
                counter->fetch_add(1);
              }];
  constexpr int kRounds = 5;
  constexpr int kThreads = 4;
  for (int round = 0; round < kRounds; ++round) {
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
      threads.emplace_back([] {
        ObjcBridgeScope thread_scope;
        [[[NSObject alloc] init] autorelease];
      });
    }
    for (std::thread& thread : threads)
      thread.join();
  }
  [[NSNotificationCenter defaultCenter] removeObserver:token];
  EXPECT_EQ(kRounds * kThreads, exits.load());
}

}  // namespace
}  // namespace vexo
