#include "room/signaling_manager.h"

#include <gtest/gtest.h>

#include <memory>

#include "base/engine/vexo_basic_engine_context.h"

namespace vexo {

namespace signaling_manager_test {

class HookEngine {
 public:
  HookEngine() {
    engine_.SetAppId("app");
    engine_.InitRuntime();
  }
  ~HookEngine() {
    engine_.ShutdownRuntime();
    EngineContextRegistry::Destroy(engine_.engine_id());
  }
  EngineContextRef& engine() { return engine_; }

 private:
  EngineContextRef engine_;
};

}  // namespace signaling_manager_test

TEST(SignalingManagerHooksTest, WithoutNetworkThreadNothingIsCreated) {
  signaling_manager_test::HookEngine env;
  EngineContextRef& engine = env.engine();
  engine.RemoveComponent(kSlotNetworkThread);
  CreateSignalingManager(engine);
  EXPECT_EQ(GetSignalingManager(engine), nullptr);
  StartSignalingManager(engine);
  StopSignalingManager(engine);
  DestroySignalingManager(engine);
  EXPECT_EQ(GetSignalingManager(engine), nullptr);
}

TEST(SignalingManagerHooksTest, CreateOnceStartAndDestroy) {
  signaling_manager_test::HookEngine env;
  EngineContextRef& engine = env.engine();
  engine.SetComponent(kSlotNetworkThread, std::make_shared<int>(26));
  engine.RemoveComponent(kSlotSignalingManager);
  CreateSignalingManager(engine);
  std::shared_ptr<SignalingManager> first = GetSignalingManager(engine);
  ASSERT_NE(first, nullptr);
  CreateSignalingManager(engine);
  EXPECT_EQ(GetSignalingManager(engine), first);
  StartSignalingManager(engine);
  EXPECT_TRUE(first->started());
  StopSignalingManager(engine);
  DestroySignalingManager(engine);
  EXPECT_EQ(GetSignalingManager(engine), nullptr);
  EXPECT_FALSE(first->started());  // Still valid for its holder.
}

}  // namespace vexo
