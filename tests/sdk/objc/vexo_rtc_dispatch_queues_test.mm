#include "sdk/objc/vexo_rtc_dispatch_queues.h"

#import <Foundation/Foundation.h>
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sdk/objc/objc_bridge_scope.h"

// Records the notifications it observes.
@interface VexoLogNotificationProbe : NSObject {
  NSDictionary* _lastUserInfo;
  id _lastObject;
  int _count;
}
@property(nonatomic, retain) NSDictionary* lastUserInfo;
@property(nonatomic, assign) id lastObject;
@property(nonatomic, assign) int count;
@end
@implementation VexoLogNotificationProbe
@synthesize lastUserInfo = _lastUserInfo;
@synthesize lastObject = _lastObject;
@synthesize count = _count;
- (void)observe:(NSNotification*)note {
  self.lastUserInfo = [note userInfo];
  self.lastObject = [note object];
  ++_count;
}
- (void)dealloc {
  [_lastUserInfo release];
  [super dealloc];
}
@end

namespace vexo {
namespace {

// Appends under a lock, from any thread.
class Trace {
 public:
  void Add(const std::string& step) {
    std::lock_guard<std::mutex> lock(mutex_);
    steps_.push_back(step);
  }
  std::vector<std::string> steps() {
    std::lock_guard<std::mutex> lock(mutex_);
    return steps_;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> steps_;
};

// A one-shot signal between threads.
class Latch {
 public:
  void Set() {
    std::lock_guard<std::mutex> lock(mutex_);
    set_ = true;
    cond_.notify_all();
  }
  void Wait() {
    std::unique_lock<std::mutex> lock(mutex_);
    cond_.wait(lock, [this] { return set_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable cond_;
  bool set_ = false;
};

// Waits until every block queued on the engine message queue before it ran.
void DrainEngineMsgQueue() {
  RunOnEngineMsgQueue(
      ^{
      },
      true);
}

TEST(EngineMsgQueueTest, OnQueueTestDoesNotMakeTheQueue) {
  EXPECT_FALSE(IsOnEngineMsgQueue());
  EXPECT_FALSE(EngineMsgQueueExistsForTesting());
  ObjcDispatchQueueRef queue = GetEngineMsgQueue();
  EXPECT_TRUE(EngineMsgQueueExistsForTesting());
  EXPECT_EQ(queue, GetEngineMsgQueue());
  EXPECT_STREQ("VexoRtcEngineMsgQueue", ObjcDispatchQueueGetLabel(queue));
  __block bool on_queue = false;
  RunOnEngineMsgQueue(
      ^{
        on_queue = IsOnEngineMsgQueue();
      },
      true);
  EXPECT_TRUE(on_queue);
  EXPECT_FALSE(IsOnEngineMsgQueue());
}

TEST(EngineMsgQueueTest, SyncRunReturnsAfterTheBlockRan) {
  __block std::thread::id ran_on;
  RunOnEngineMsgQueue(
      ^{
        ran_on = std::this_thread::get_id();
      },
      true);
  EXPECT_NE(std::thread::id(), ran_on);
  EXPECT_NE(std::this_thread::get_id(), ran_on);
}

// From a block on the queue, sync and async runs both run inline, before
// a block queued earlier.
TEST(EngineMsgQueueTest, RunsFromTheQueueAreInline) {
  Trace* trace = new Trace();
  const bool kSync[] = {true, false};
  for (bool sync : kSync) {
    RunOnEngineMsgQueue(
        ^{
          // Queued behind the current block, bypassing the inline path.
          ObjcDispatchAsync(GetEngineMsgQueue(), ^{
            trace->Add("queued earlier");
          });
          RunOnEngineMsgQueue(
              ^{
                trace->Add("nested");
              },
              sync);
          trace->Add("after nested");
        },
        true);
    DrainEngineMsgQueue();
    EXPECT_EQ(
        (std::vector<std::string>{"nested", "after nested", "queued earlier"}),
        trace->steps());
    delete trace;
    trace = new Trace();
  }
  delete trace;
}

TEST(EngineMsgQueueTest, AsyncRunsKeepTheirOrder) {
  Trace* trace = new Trace();
  for (int i = 0; i < 50; ++i) {
    RunOnEngineMsgQueue(
        ^{
          trace->Add(std::to_string(i));
        },
        false);
  }
  DrainEngineMsgQueue();
  std::vector<std::string> steps = trace->steps();
  ASSERT_EQ(50u, steps.size());
  for (int i = 0; i < 50; ++i)
    EXPECT_EQ(std::to_string(i), steps[i]);
  delete trace;
}

// A delayed run of 0 s (or a negative count) from the queue runs after the
// current block, never inline.
TEST(EngineMsgQueueTest, DelayedRunIsNeverInline) {
  const int32_t kSeconds[] = {0, -3};
  for (int32_t seconds : kSeconds) {
    Trace* trace = new Trace();
    Latch* ran = new Latch();
    RunOnEngineMsgQueue(
        ^{
          RunOnEngineMsgQueueAfter(
              ^{
                trace->Add("delayed");
                ran->Set();
              },
              seconds);
          trace->Add("current");
        },
        true);
    ran->Wait();
    EXPECT_EQ((std::vector<std::string>{"current", "delayed"}), trace->steps());
    delete ran;
    delete trace;
  }
}

// Blocks run with an autorelease pool: what a block autoreleases is freed
// when the block ends.
TEST(EngineMsgQueueTest, BlocksRunInTheirOwnPool) {
  __block NSUInteger retain_count = 0;
  RunOnEngineMsgQueue(
      ^{
        NSObject* object = [[[NSObject alloc] init] autorelease];
        retain_count = [object retainCount];
      },
      true);
  EXPECT_EQ(1u, retain_count);
}

struct FurtherQueue {
  const char* name;
  ObjcDispatchQueueRef (*get)();
  bool (*is_on)();
  void (*run)(ObjcDispatchBlock);
};

void RunOnLogQueueAsync(ObjcDispatchBlock block) {
  RunOnLogQueue(block, true);
}
void RunOnVideoRenderQueueAsync(ObjcDispatchBlock block) {
  RunOnVideoRenderQueue(block, true);
}

// The four further queues: own names and tests, inline on themselves,
// asynchronous elsewhere (also with the sync flag).
TEST(FurtherQueuesTest, EachIsItsOwnSerialQueue) {
  const FurtherQueue queues[] = {
      {"VexoRtcWebsocketQueue", GetWebsocketQueue, IsOnWebsocketQueue,
       RunOnWebsocketQueue},
      {"VexoRtcLogQueue", GetLogQueue, IsOnLogQueue, RunOnLogQueueAsync},
      {"VexoRtcCaptureQueue", GetCaptureQueue, IsOnCaptureQueue,
       RunOnCaptureQueue},
      {"VexoDarEvuroRender", GetVideoRenderQueue, IsOnVideoRenderQueue,
       RunOnVideoRenderQueueAsync},
  };
  for (const FurtherQueue& q : queues) {
    SCOPED_TRACE(q.name);
    EXPECT_STREQ(q.name, ObjcDispatchQueueGetLabel(q.get()));
    EXPECT_EQ(q.get(), q.get());
    EXPECT_FALSE(q.is_on());
    Trace* trace = new Trace();
    Latch* gate = new Latch();
    Latch* done = new Latch();
    bool (*is_on)() = q.is_on;
    void (*run)(ObjcDispatchBlock) = q.run;
    run(^{
      gate->Wait();
      trace->Add(is_on() ? "on queue" : "elsewhere");
      trace->Add(IsOnEngineMsgQueue() ? "engine queue" : "not engine queue");
      run(^{
        trace->Add("inline");
      });
      trace->Add("after inline");
      done->Set();
    });
    trace->Add("caller returned");  // Before the block: it waits on `gate`.
    gate->Set();
    done->Wait();
    EXPECT_EQ((std::vector<std::string>{"caller returned", "on queue",
                                        "not engine queue", "inline",
                                        "after inline"}),
              trace->steps());
    delete done;
    delete gate;
    delete trace;
  }
}

TEST(PostLogNotificationTest, PostsTheNamedNotificationWithItsUserInfo) {
  ObjcBridgeScope scope;
  VexoLogNotificationProbe* probe = [[VexoLogNotificationProbe alloc] init];
  [[NSNotificationCenter defaultCenter]
      addObserver:probe
         selector:@selector(observe:)
             name:@"VexoRtcPostLogNotification"
           object:nil];
  NSDictionary* info = [NSDictionary dictionaryWithObject:@"line"
                                                   forKey:@"log"];
  PostLogNotification(info);
  EXPECT_EQ(1, probe.count);
  EXPECT_TRUE([probe.lastUserInfo isEqual:info]);
  EXPECT_EQ(nil, probe.lastObject);
  [[NSNotificationCenter defaultCenter] removeObserver:probe];
  [probe release];
}

}  // namespace
}  // namespace vexo
