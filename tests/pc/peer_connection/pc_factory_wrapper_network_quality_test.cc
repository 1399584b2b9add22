// The local network quality through the factory wrapper: it reaches the
// media engine's global context on the worker thread, and without a media
// engine the call fails.
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/engine/engine_log.h"
#include "base/engine/persistent_cache.h"
#include "base/engine/task_thread.h"
#include "base/rtc/thread.h"
#include "media_engine/context/nbr_global_context.h"
#include "media_engine/engine/nbr_sdk_media_engine.h"
#include "pc/peer_connection/pc_factory_wrapper.h"

namespace vexo {
namespace pc_factory_wrapper_network_quality_test {

class NetworkQualityTest : public ::testing::Test {
 protected:
  void SetUp() override {
    persistentcache_clear();
    network_ =
        std::shared_ptr<rtc::Thread>(rtc::Thread::CreateWithSocketServer());
    network_->SetName("webrtc_network_thread", nullptr);
    ASSERT_TRUE(network_->Start());
    signaling_ = std::make_shared<TaskThread>();
    signaling_->SetName("pc_signal_thread", signaling_.get());
    engine_.SetComponent(kSlotNetworkThread, network_);
    engine_.SetComponent(kSlotPcSignalThread, signaling_);
    engine_.SetComponent(kSlotMediaManager, std::make_shared<int>(19));
    SetEngineLogMinSeverity(kEngineLogVerbose);
    SetEngineLogSink([this](int32_t, const std::string&, const SourceLocation&,
                            const std::string&, const std::string& text) {
      std::lock_guard<std::mutex> lock(mutex_);
      lines_.push_back(text);
    });
  }
  void TearDown() override {
    SetEngineLogSink(nullptr);
    StopPCFactoryWrapperComponent(engine_);
    signaling_->Stop();
    network_->Stop();
    engine_.RemoveComponent(kSlotNetworkThread);
    engine_.RemoveComponent(kSlotPcSignalThread);
    engine_.RemoveComponent(kSlotMediaManager);
    persistentcache_clear();
  }
  std::shared_ptr<PCFactoryWrapper> Started() {
    CreatePCFactoryWrapperComponent(engine_);
    StartPCFactoryWrapperComponent(engine_, PCFactoryWrapperSettings());
    return GetPCFactoryWrapper(engine_).lock();
  }
  size_t Logged(const std::string& needle) {
    std::lock_guard<std::mutex> lock(mutex_);
    size_t n = 0;
    for (const std::string& line : lines_)
      n += line.find(needle) != std::string::npos ? 1 : 0;
    return n;
  }

  EngineContextRef engine_;
  std::shared_ptr<rtc::Thread> network_;
  std::shared_ptr<TaskThread> signaling_;
  std::mutex mutex_;
  std::vector<std::string> lines_;
};

TEST_F(NetworkQualityTest, QualityReachesTheMediaEngine) {
  auto wrapper = Started();
  ASSERT_TRUE(wrapper);
  ASSERT_NE(nullptr, wrapper->media_engine());
  nbr::NBRGlobalContext* context = wrapper->media_engine()->global_context();
  EXPECT_FALSE(context->local_network_quality_tx.has_value());
  EXPECT_FALSE(context->local_network_quality_rx.has_value());

  EXPECT_EQ(0, wrapper->UpdateLocalNetworkQuality(2, 5));
  ASSERT_TRUE(context->local_network_quality_tx.has_value());
  ASSERT_TRUE(context->local_network_quality_rx.has_value());
  // Uplink and downlink keep their places.
  EXPECT_EQ(2, *context->local_network_quality_tx);
  EXPECT_EQ(5, *context->local_network_quality_rx);
  EXPECT_EQ(1u, Logged("UpdateLocalNetworkQuality tx:2 rx:5"));

  // A later report replaces the earlier one.
  EXPECT_EQ(0, wrapper->UpdateLocalNetworkQuality(6, 1));
  EXPECT_EQ(6, *context->local_network_quality_tx);
  EXPECT_EQ(1, *context->local_network_quality_rx);
  // Nothing on the way reports the operation as missing.
  EXPECT_EQ(0u, Logged("not available: UpdateLocalNetworkQuality"));
}

TEST_F(NetworkQualityTest, WithoutMediaEngineTheCallFails) {
  engine_.RemoveComponent(kSlotMediaManager);
  auto wrapper = Started();
  ASSERT_TRUE(wrapper);
  ASSERT_EQ(nullptr, wrapper->media_engine());
  EXPECT_EQ(-1, wrapper->UpdateLocalNetworkQuality(2, 5));
  EXPECT_EQ(0u, Logged("UpdateLocalNetworkQuality tx:"));
}

}  // namespace pc_factory_wrapper_network_quality_test
}  // namespace vexo
