// The engine's worker thread component (context slot 24).
#include "stats/traces/task_thread_component.h"

#include <gtest/gtest.h>

#include <memory>

#include "base/engine/task_thread.h"
#include "base/engine/vexo_basic_engine_context.h"

namespace vexo {
namespace task_thread_component_test {

class WorkerThreadComponentTest : public ::testing::Test {
 protected:
  void TearDown() override {
    engine_.ShutdownRuntime();
    EngineContextRegistry::Destroy(engine_.engine_id());
  }
  EngineContextRef engine_{EngineContextRegistry::Create()};
};

TEST_F(WorkerThreadComponentTest, CreateTwiceKeepsOneThreadUntilDestroyed) {
  engine_.InitRuntime();
  CreateWorkerThreadComponent(engine_);
  std::shared_ptr<TaskThread> first = GetWorkerThreadComponent(engine_).lock();
  ASSERT_NE(first, nullptr);
  CreateWorkerThreadComponent(engine_);
  EXPECT_EQ(GetWorkerThreadComponent(engine_).lock(), first);
  std::weak_ptr<TaskThread> weak = first;
  first.reset();
  DestroyWorkerThreadComponent(engine_);
  EXPECT_TRUE(GetWorkerThreadComponent(engine_).expired());
  EXPECT_FALSE(engine_.HasComponent(kSlotRtcWorkerThread));
  // Stopped, unregistered and freed with the last reference.
  EXPECT_TRUE(weak.expired());
  DestroyWorkerThreadComponent(engine_);  // No component: nothing happens.
}

TEST_F(WorkerThreadComponentTest, NoThreadWithoutAWorkerQueue) {
  CreateWorkerThreadComponent(engine_);
  EXPECT_FALSE(engine_.HasComponent(kSlotRtcWorkerThread));
  EXPECT_TRUE(GetWorkerThreadComponent(engine_).expired());
  DestroyWorkerThreadComponent(engine_);
  EXPECT_FALSE(engine_.HasComponent(kSlotRtcWorkerThread));
}

}  // namespace task_thread_component_test
}  // namespace vexo
