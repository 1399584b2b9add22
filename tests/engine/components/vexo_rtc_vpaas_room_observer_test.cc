// The server configuration manager's room observer: held weakly when shared
// (a gone observer is not called), or plainly when the caller keeps it.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/engine/vexo_basic_engine_context.h"
#include "engine/components/vexo_rtc_vpaas_manager.h"

namespace vexo {
namespace {

class CountingRoomObserver : public RoomObserver {
 public:
  void OnFirstRoomJoinSuccess(const RoomJoinConfig&,
                              const std::string&) override {}
  void OnLastRoomLeave() override { calls.push_back("last-leave"); }
  void OnLocalPublisherDestroy() override { calls.push_back("destroy"); }
  void OnLocalPublisherCreate(const std::string& room) override {
    calls.push_back("create " + room);
  }
  void OnSceneConfigUpdated() override {}
  void OnClientConfigUpdated(int32_t, const std::string&) override {}
  std::vector<std::string> calls;
};

class VpaasRoomObserverTest : public ::testing::Test {
 protected:
  VpaasRoomObserverTest() {
    engine_.InitRuntime();
    manager_ = std::make_unique<VpaasManager>(engine_);
  }
  ~VpaasRoomObserverTest() override {
    manager_.reset();
    engine_.ShutdownRuntime();
    EngineContextRegistry::Destroy(engine_.engine_id());
  }
  EngineContextRef engine_;
  std::unique_ptr<VpaasManager> manager_;
};

TEST_F(VpaasRoomObserverTest, SharedObserverThatWentIsNotCalled) {
  auto observer = std::make_shared<CountingRoomObserver>();
  manager_->SetRoomObserver(std::shared_ptr<RoomObserver>(observer));
  manager_->OnLocalPublisherCreate("r");
  EXPECT_EQ(observer->calls, std::vector<std::string>({"create r"}));
  std::weak_ptr<CountingRoomObserver> weak = observer;
  observer.reset();
  EXPECT_TRUE(weak.expired());
  EXPECT_FALSE(manager_->room_observer());
  manager_->OnLastRoomLeave();
  manager_->OnLocalPublisherDestroy();
  EXPECT_FALSE(manager_->applied());
}

TEST_F(VpaasRoomObserverTest, PlainObserverUntilCleared) {
  CountingRoomObserver observer;
  manager_->SetRoomObserver(&observer);
  manager_->OnLocalPublisherDestroy();
  manager_->SetRoomObserver(nullptr);
  manager_->OnLocalPublisherDestroy();
  EXPECT_EQ(observer.calls, std::vector<std::string>({"destroy"}));
  EXPECT_FALSE(manager_->room_observer());
}

}  // namespace
}  // namespace vexo
