#include "engine/components/vexo_rtc_component_manager.h"

#include <memory>
#include <mutex>
#include <vector>

#include "base/engine/task_thread.h"
#include "base/engine/vexo_basic_engine_context.h"
#include "base/rtc/thread.h"
#include "engine/media_manager/media_control_configer.h"
#include "gtest/gtest.h"
#include "room/manager/room_manager.h"
#include "stats/traces/task_thread_component.h"

namespace vexo {
namespace vexo_rtc_component_manager_test_unit {

// Slot numbers in the order their components were released.
class ReleaseLog {
 public:
  void Add(int32_t slot) {
    std::lock_guard<std::mutex> lock(mutex_);
    slots_.push_back(slot);
  }
  std::vector<int32_t> slots() {
    std::lock_guard<std::mutex> lock(mutex_);
    return slots_;
  }

 private:
  std::mutex mutex_;
  std::vector<int32_t> slots_;
};

// `object` in a shared pointer whose release is logged under `slot`.
template <typename T>
std::shared_ptr<T> Logged(T* object,
                          int32_t slot,
                          const std::shared_ptr<ReleaseLog>& log) {
  return std::shared_ptr<T>(object, [slot, log](T* released) {
    log->Add(slot);
    delete released;
  });
}

TEST(ComponentManagerTest, DestroyPassReleasesTheSlotsInItsOrder) {
  const std::vector<int32_t> kDestroyOrder = {
      22, 30, 21, 23, 20, 28, 27, 19, 29, 25, 13, 34, 17,
      14, 11, 8,  36, 35, 10, 33, 26, 31, 32, 39, 40};
  auto engine = std::make_shared<EngineContextRef>();
  engine->InitRuntime();
  auto log = std::make_shared<ReleaseLog>();
  for (int32_t slot : kDestroyOrder) {
    // The steps of slots 29 and 26 act on their component before removing it.
    if (slot == kSlotSignalingManager) {
      engine->SetComponent(slot,
                           Logged(new SignalingManager(*engine), slot, log));
    } else if (slot == kSlotNetworkThread) {
      engine->SetComponent(
          slot,
          Logged(rtc::Thread::CreateWithSocketServer().release(), slot, log));
    } else {
      engine->SetComponent(slot, Logged(new int(slot), slot, log));
    }
  }
  // Slots the pass does not touch keep their components.
  for (int32_t slot : {12, 24, 38, 41})
    engine->SetComponent(slot, Logged(new int(slot), slot, log));

  ComponentManager::DestroyComponents(engine);
  EXPECT_EQ(log->slots(), kDestroyOrder);
  for (int32_t slot : {12, 24, 38, 41})
    EXPECT_TRUE(engine->HasComponent(slot)) << slot;

  engine->ShutdownRuntime();
  EngineContextRegistry::Destroy(engine->engine_id());
}

TEST(ComponentManagerTest, CreatePassKeepsWhatIsThereAndNamesTheSignalThread) {
  auto engine = std::make_shared<EngineContextRef>();
  engine->InitRuntime();
  // The media manager made by the pass reads the configer in slot 11.
  auto existing = std::make_shared<MediaControlConfiger>(*engine);
  engine->SetComponent(kSlotMediaControlConfig, existing);
  ComponentManager::CreateComponents(engine);
  EXPECT_EQ(engine->GetComponent(kSlotMediaControlConfig), existing);
  auto signal_thread = engine->GetComponentAs<TaskThread>(kSlotPcSignalThread);
  ASSERT_NE(signal_thread, nullptr);
  EXPECT_EQ(signal_thread->name().rfind("pc_signal_thread", 0), 0u);
  EXPECT_FALSE(signal_thread->IsRunning());
  // The pass made the audio engine only for an engine with a property store.
  EXPECT_FALSE(engine->HasComponent(kSlotAudioEngine));
  // A second create pass replaces nothing.
  auto registry = engine->GetComponent(kSlotStreamInfoRegistry);
  ComponentManager::CreateComponents(engine);
  EXPECT_EQ(engine->GetComponent(kSlotStreamInfoRegistry), registry);
  ComponentManager::StopComponents(engine);
  ComponentManager::DestroyComponents(engine);
  DestroyWorkerThreadComponent(*engine);
  engine->ShutdownRuntime();
  EngineContextRegistry::Destroy(engine->engine_id());
}

}  // namespace vexo_rtc_component_manager_test_unit
}  // namespace vexo
