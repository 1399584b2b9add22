// A running event handler manager on an engine runtime of its own, for the
// tests of the manager and its dispatchers.
#ifndef TESTS_ENGINE_CALLBACKS_HANDLER_MANAGER_FIXTURE_H_
#define TESTS_ENGINE_CALLBACKS_HANDLER_MANAGER_FIXTURE_H_

#include <memory>
#include <mutex>
#include <string>

#include "base/engine/engine_log.h"
#include "base/engine/vexo_basic_engine_context.h"
#include "base/engine/vexo_basic_task_queue.h"
#include "engine/callbacks/vexo_rtc_handler_manager.h"
#include "gtest/gtest.h"
#include "tests/engine/engine_test_util.h"

namespace vexo {
namespace test {

class HandlerManagerFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    // The manager's own engine log lines, one "text\n" each.
    SetEngineLogSink([this](int32_t, const std::string& tag,
                            const SourceLocation&, const std::string&,
                            const std::string& text) {
      if (tag != "EventHandlerManager")
        return;
      std::lock_guard<std::mutex> lock(engine_log_mutex_);
      engine_log_ += text + "\n";
    });
    engine_.InitRuntime();
    manager_ = std::make_shared<EventHandlerManager>(engine_);
    manager_->Start();
  }
  void TearDown() override {
    manager_->Stop();
    manager_.reset();
    engine_.ShutdownRuntime();
    EngineContextRegistry::Destroy(engine_.engine_id());
    SetEngineLogSink(nullptr);
  }

  // The manager's engine log lines since the last call.
  std::string TakeEngineLog() {
    std::lock_guard<std::mutex> lock(engine_log_mutex_);
    std::string lines;
    lines.swap(engine_log_);
    return lines;
  }

  // Returns when every callback posted so far has been dispatched.
  void Drain() {
    Latch done;
    manager_->callback_queue()->PostTask(VEXO_FROM_HERE,
                                         [&done] { done.Open(); });
    ASSERT_TRUE(done.Wait());
  }

  EngineContextRef engine_;
  std::shared_ptr<EventHandlerManager> manager_;
  EventLog log_;
  std::mutex engine_log_mutex_;
  std::string engine_log_;
};

}  // namespace test
}  // namespace vexo

#endif  // TESTS_ENGINE_CALLBACKS_HANDLER_MANAGER_FIXTURE_H_
