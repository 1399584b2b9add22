#include "base/engine/vexo_basic_engine_context.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "base/engine/message_bus.h"
#include "base/engine/vexo_basic_task_queue.h"
#include "base/engine/weak_queue_ref.h"

namespace vexo {
namespace {

const SourceLocation kContextTestHere("vexo_basic_engine_context_test", 1);

// Records its destruction (slot number) into a shared list.
struct Component {
  Component(int slot, std::vector<int>* log) : slot(slot), log(log) {}
  ~Component() {
    if (log)
      log->push_back(slot);
  }
  int slot;
  std::vector<int>* log;
};

// The registry is process-wide; every test cleans up the engines it makes.
class EngineContextTest : public ::testing::Test {
 protected:
  void TearDown() override {
    for (int64_t id : created_)
      EngineContextRegistry::Destroy(id);
  }
  int64_t NewEngine() {
    const int64_t id = EngineContextRegistry::Create();
    created_.push_back(id);
    return id;
  }
  std::vector<int64_t> created_;
};

TEST_F(EngineContextTest, IdsGrowAndLatestIsHighest) {
  const int64_t before = EngineContextRegistry::Count();
  const int64_t a = NewEngine();
  const int64_t b = NewEngine();
  EXPECT_EQ(a + 1, b);
  EXPECT_EQ(before + 2, EngineContextRegistry::Count());
  EXPECT_EQ(b, EngineContextRegistry::GetLatest()->engine_id());
  EngineContextRegistry::Destroy(b);
  EXPECT_EQ(a, EngineContextRegistry::GetLatest()->engine_id());
  const int64_t c = NewEngine();
  EXPECT_EQ(b + 1, c);  // Ids are never reused.
  EXPECT_EQ(nullptr, EngineContextRegistry::Find(b));
  EngineContextRegistry::Destroy(b);  // Not registered: nothing happens.
}

TEST_F(EngineContextTest, EmptyLookups) {
  int object = 0;
  EXPECT_EQ(nullptr, EngineContextRegistry::Find(-42));
  EXPECT_EQ(nullptr, EngineContextRegistry::FindByComponent(0, &object));
  EXPECT_EQ(nullptr, EngineContextRegistry::GetComponentOfOwner(0, &object, 1));
}

TEST_F(EngineContextTest, FindByComponentAndOwner) {
  const int64_t a = NewEngine();
  const int64_t b = NewEngine();
  auto engine_a = std::make_shared<int>(1);
  auto engine_b = std::make_shared<int>(2);
  auto extra = std::make_shared<std::string>("extra");
  EngineContextRef(a).SetComponent(kSlotEngine, engine_a);
  EngineContextRef(b).SetComponent(kSlotEngine, engine_b);
  EngineContextRef(b).SetComponent(kSlotRoomManager, extra);
  EXPECT_EQ(
      b,
      EngineContextRegistry::FindByComponent(0, engine_b.get())->engine_id());
  EXPECT_EQ(extra, EngineContextRegistry::GetComponentOfOwner(
                       0, engine_b.get(), kSlotRoomManager));
  EXPECT_EQ(nullptr, EngineContextRegistry::GetComponentOfOwner(
                         0, engine_a.get(), kSlotRoomManager));
  std::vector<int64_t> seen;
  EngineContextRegistry::ForEach([&](const std::shared_ptr<EngineContext>& c) {
    seen.push_back(c->engine_id());
  });
  ASSERT_GE(seen.size(), 2u);
  EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
  EngineContextRegistry::ForEach(nullptr);
}

TEST_F(EngineContextTest, SlotSemantics) {
  EngineContext context(99);
  context.SetComponent(5, nullptr);
  EXPECT_TRUE(context.HasComponent(5));
  EXPECT_EQ(nullptr, context.GetComponent(5));
  EXPECT_FALSE(context.HasComponent(6));

  std::vector<int> destroyed;
  auto first = std::make_shared<Component>(1, &destroyed);
  context.SetComponent(3, first);
  context.SetComponent(3, first);  // Same object: nothing changes.
  EXPECT_EQ(first, context.GetComponent(3));
  std::weak_ptr<Component> weak_first = first;
  first.reset();
  EXPECT_TRUE(destroyed.empty());
  context.SetComponent(3, std::make_shared<Component>(2, &destroyed));
  EXPECT_TRUE(weak_first.expired());
  EXPECT_EQ((std::vector<int>{1}), destroyed);
  context.RemoveComponent(3);
  EXPECT_EQ((std::vector<int>{1, 2}), destroyed);
  EXPECT_FALSE(context.HasComponent(3));
}

TEST_F(EngineContextTest, DestroyEmptiesSlotsInAscendingOrder) {
  const int64_t id = NewEngine();
  std::vector<int> destroyed;
  EngineContextRef ref(id);
  for (int slot : {41, 7, 0, 30, 12})
    ref.SetComponent(slot, std::make_shared<Component>(slot, &destroyed));
  ref.SetComponent(42, std::make_shared<Component>(42, &destroyed));
  std::shared_ptr<EngineContext> held = EngineContextRegistry::Find(id);
  EngineContextRegistry::Destroy(id);
  EXPECT_EQ((std::vector<int>{0, 7, 12, 30, 41}), destroyed);
  // Slot 42 is outside the cleared range and lives with the context.
  EXPECT_TRUE(held->HasComponent(42));
  held.reset();
  EXPECT_EQ(42, destroyed.back());
}

TEST_F(EngineContextTest, RefOutlivesItsEngine) {
  const int64_t id = NewEngine();
  EngineContextRef ref(id);
  ref.SetAppId("app-1");
  EXPECT_EQ("app-1", EngineContextRef(id).app_id());
  ref.SetComponent(9, std::make_shared<int>(3));
  EXPECT_TRUE(ref.HasComponent(9));
  EngineContextRegistry::Destroy(id);
  EXPECT_FALSE(ref.HasComponent(9));
  EXPECT_EQ(nullptr, ref.GetComponent(9));
  ref.SetComponent(9, std::make_shared<int>(4));
  EXPECT_FALSE(ref.HasComponent(9));
  EXPECT_EQ("app-1", ref.app_id());
  EXPECT_TRUE(ref.GetWorkerQueue().expired());
}

TEST_F(EngineContextTest, DefaultRefRegistersNewEngine) {
  EngineContextRef ref;
  created_.push_back(ref.engine_id());
  EXPECT_NE(nullptr, EngineContextRegistry::Find(ref.engine_id()));
}

TEST_F(EngineContextTest, RuntimeLifecycle) {
  EngineContextRef ref(NewEngine());
  ref.InitRuntime();
  auto queue = ref.GetWorkerQueue().lock();
  ASSERT_TRUE(queue);
  EXPECT_EQ("rtc_worker_queue", queue->name());
  EXPECT_EQ(ref.engine_id(), queue->engine_id());
  EXPECT_TRUE(queue->IsStarted());
  auto bus = ref.GetComponentAs<MessageBus>(kSlotMessageBus);
  ASSERT_TRUE(bus);
  EXPECT_TRUE(bus->enabled());

  // A second InitRuntime creates nothing.
  ref.InitRuntime();
  EXPECT_EQ(queue, ref.GetWorkerQueue().lock());
  EXPECT_EQ(bus, ref.GetComponentAs<MessageBus>(kSlotMessageBus));

  // Pending tasks still run when the runtime shuts down.
  std::atomic<int> runs{0};
  for (int i = 0; i < 5; ++i)
    queue->PostTask(kContextTestHere, [&] { ++runs; });
  ref.ShutdownRuntime();
  EXPECT_EQ(5, runs.load());
  EXPECT_FALSE(ref.HasComponent(kSlotWorkerQueue));
  EXPECT_FALSE(ref.HasComponent(kSlotMessageBus));
  EXPECT_FALSE(bus->enabled());
  EXPECT_FALSE(queue->IsStarted());
  EXPECT_FALSE(queue->IsThreadRunning());
  ref.ShutdownRuntime();  // No slot 4: nothing happens.
}

TEST_F(EngineContextTest, ShutdownRuntimeDropsDelayedAndLaterTasks) {
  EngineContextRef ref(NewEngine());
  ref.InitRuntime();
  std::shared_ptr<TaskQueue> queue = ref.GetWorkerQueue().lock();
  ASSERT_TRUE(queue);
  std::atomic<int> runs{0};
  queue->PostDelayedTask(
      kContextTestHere, 3600LL * 1000 * 1000000, [&] { runs += 100; },
      TaskQueue::NextTaskId());
  queue->PostTask(kContextTestHere, [&] { ++runs; });
  ref.ShutdownRuntime();
  queue->PostTask(kContextTestHere, [&] { runs += 1000; });
  EXPECT_EQ(1, runs.load());
  EXPECT_FALSE(queue->IsThreadRunning());
}

TEST_F(EngineContextTest, WeakQueueRefInvokeSync) {
  auto queue = std::make_shared<TaskQueue>(-1, "invoke_sync");
  queue->Start();
  WeakQueueRef ref(queue, kContextTestHere);
  bool ran = false;
  EXPECT_TRUE(ref.InvokeSync([&] { ran = queue->IsCurrent(); }));
  EXPECT_TRUE(ran);
  queue.reset();
  EXPECT_FALSE(ref.InvokeSync([&] { ran = false; }));
  EXPECT_TRUE(ran);
}

TEST_F(EngineContextTest, ComponentDestructorMayUseItsContext) {
  // Components that lose their last owner are destroyed after the gates are
  // released, so their destructors may look up other components (taking
  // the gate again inside would deadlock).
  struct LooksUpOnDestroy {
    explicit LooksUpOnDestroy(int64_t engine_id) : engine_id(engine_id) {}
    ~LooksUpOnDestroy() {
      EngineContextRef ref(engine_id);
      saw_other = ref.HasComponent(kSlotRoomManager);
      ref.SetComponent(kSlotPostProcessManager, std::make_shared<int>(1));
    }
    int64_t engine_id;
    bool saw_other = false;
  };
  const int64_t id = NewEngine();
  EngineContextRef ref(id);
  ref.SetComponent(kSlotRoomManager, std::make_shared<int>(7));
  ref.SetComponent(kSlotMediaManager, std::make_shared<LooksUpOnDestroy>(id));
  ref.SetComponent(kSlotMediaManager, std::make_shared<int>(2));  // Replace.
  EXPECT_TRUE(ref.HasComponent(kSlotPostProcessManager));
  ref.SetComponent(kSlotMediaManager, std::make_shared<LooksUpOnDestroy>(id));
  ref.RemoveComponent(kSlotMediaManager);
  ref.SetComponent(kSlotMediaManager, std::make_shared<LooksUpOnDestroy>(id));
  EngineContextRegistry::Destroy(id);  // Slot 19 goes on this thread.
  EXPECT_FALSE(ref.HasComponent(kSlotMediaManager));
}

TEST_F(EngineContextTest, ConcurrentUseOfRegistryAndContexts) {
  const int64_t id = NewEngine();
  std::atomic<bool> stop{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      EngineContextRef ref(id);
      int i = 0;
      do {
        ref.SetComponent(10 + t, std::make_shared<int>(i++));
        ref.GetComponent(10 + (t + 1) % 4);
        EngineContextRegistry::FindByComponent(10 + t, nullptr);
        EngineContextRegistry::GetLatest();
      } while (!stop.load());
    });
  }
  std::vector<int64_t> made;
  for (int i = 0; i < 200; ++i) {
    made.push_back(EngineContextRegistry::Create());
    EngineContextRegistry::Destroy(made.back());
  }
  stop = true;
  for (auto& thread : threads)
    thread.join();
  for (int t = 0; t < 4; ++t)
    EXPECT_TRUE(EngineContextRef(id).HasComponent(10 + t));
  for (size_t i = 1; i < made.size(); ++i)
    EXPECT_EQ(made[i - 1] + 1, made[i]);
}

}  // namespace
}  // namespace vexo
