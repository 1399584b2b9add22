#include "engine/callbacks/engine_internal_event_handler.h"

#include <memory>
#include <string>
#include <vector>

#include "base/engine/message_bus.h"
#include "base/engine/persistent_cache.h"
#include "base/engine/process_parameter_table.h"
#include "base/engine/vexo_basic_task_queue.h"
#include "engine/bus/vexo_rtc_bus_params.h"
#include "engine/facade/vexo_rtc_darevuro_engine.h"
#include "engine/factory/vexo_rtc_engine_factory.h"
#include "gtest/gtest.h"
#include "tests/engine/engine_test_util.h"
#include "vexortc/vexo_rtc_darevuro.h"

namespace vexo {
namespace engine_internal_event_handler_test_unit {

class InternalRecordingHandler : public vexortc::IEngineInternalEventHandler {
 public:
  void onPeerConnectionICEMux(bool enabled) override {
    log.Add(std::string("mux ") + (enabled ? "on" : "off"));
  }
  void onSystemInfoLog(double app, double total, double memory) override {
    log.Add("sys " + std::to_string(static_cast<int>(app)) + " " +
            std::to_string(static_cast<int>(total)) + " " +
            std::to_string(static_cast<int>(memory)));
  }
  void onSignalingAddrChanged(const char* address) override {
    log.Add(std::string("sig ") + (address ? address : "<null>"));
  }
  void onConfigAddrChanged(const char* address) override {
    log.Add(std::string("cfg ") + (address ? address : "<null>"));
  }
  void onMediaServerAddrChanged(const char* address) override {
    log.Add(std::string("media ") + (address ? address : "<null>"));
  }
  test::EventLog log;
};

class InternalEventsDarEvuroHandler : public vexortc::IDAREvuroEventHandler {};

class EngineInternalEventHandlerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(EngineFactory::WaitForPendingReleases(test::kWaitTimeout));
    ProcessParameterTable::Clear();
    persistentcache_clear();
    engine_ = createDAREvuro("app", &handler_, nullptr);
    ASSERT_NE(engine_, nullptr);
    context_ = *CurrentDAREvuro()->context();
  }
  void TearDown() override {
    destroyDAREvuro();
    ASSERT_TRUE(EngineFactory::WaitForPendingReleases(test::kWaitTimeout));
  }
  void PublishAddress(int32_t sig_name, const std::string& address) {
    BusMessage message(kBusSignalingEvent, VEXO_FROM_HERE);
    message.AddParam("sig_name", MakeIntParam(sig_name));
    message.AddParam("network", MakeTextParam(address));
    message.Post(context_);
  }
  void DrainWorker() {
    if (std::shared_ptr<TaskQueue> queue = context_.GetWorkerQueue().lock())
      queue->PostTaskAndWait(VEXO_FROM_HERE, [] {});
  }

  InternalEventsDarEvuroHandler handler_;
  vexortc::IDAREvuro* engine_ = nullptr;
  EngineContextRef context_{-1};  // Attached in SetUp; registers nothing.
};

TEST_F(EngineInternalEventHandlerTest, AddressesAreRememberedAndReplayed) {
  setEngineInternalEventHandler(engine_, nullptr);
  PublishAddress(7, "sig.example:443");
  PublishAddress(6, "cfg.example");
  PublishAddress(5, "ignored");
  PublishAddress(9, "ignored");
  BusMessage without_network(kBusSignalingEvent, VEXO_FROM_HERE);
  without_network.AddParam("sig_name", MakeIntParam(6));
  without_network.Post(context_);
  DrainWorker();

  InternalRecordingHandler first;
  setEngineInternalEventHandler(engine_, &first);
  ASSERT_TRUE(first.log.WaitForCount(2));
  EXPECT_EQ(first.log.events(), (std::vector<std::string>{
                                    "cfg cfg.example", "sig sig.example:443"}));

  // A new address reaches the handler through both queues.
  PublishAddress(6, "cfg2.example");
  ASSERT_TRUE(first.log.WaitFor("cfg cfg2.example"));

  // Replacing replays both, the configuration address first.
  InternalRecordingHandler second;
  setEngineInternalEventHandler(engine_, &second);
  ASSERT_TRUE(second.log.WaitForCount(2));
  EXPECT_EQ(
      second.log.events(),
      (std::vector<std::string>{"cfg cfg2.example", "sig sig.example:443"}));
  // After the null handler is in place the old one hears nothing.
  setEngineInternalEventHandler(engine_, nullptr);
  const size_t seen = second.log.size();
  PublishAddress(7, "sig2.example");
  DrainWorker();
  setEngineInternalEventHandler(engine_, nullptr);
  EXPECT_EQ(second.log.size(), seen);
}

TEST(EngineInternalEventHandlerUnitTest, NullTextsArriveEmpty) {
  EngineContextRef engine;
  engine.InitRuntime();
  InternalRecordingHandler handler;
  {
    EngineInternalEventHandler component(engine, &handler);
    component.NotifyMediaServerAddrChanged(nullptr);
    component.NotifyPeerConnectionICEMux(true);
    component.NotifySystemInfoLog(12.0, 40.0, 300.0);
    ASSERT_TRUE(handler.log.WaitForCount(3));
  }
  EXPECT_EQ(handler.log.events(),
            (std::vector<std::string>{"media ", "mux on", "sys 12 40 300"}));
  engine.ShutdownRuntime();
  EngineContextRegistry::Destroy(engine.engine_id());
}

}  // namespace engine_internal_event_handler_test_unit
}  // namespace vexo
