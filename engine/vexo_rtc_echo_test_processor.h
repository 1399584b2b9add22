// The engine's echo test: runs one echo test at a time and tells the event
// dispatch when it starts and stops ("OnEchoTestStarted"/"OnEchoTestStopped").
#ifndef ENGINE_VEXO_RTC_ECHO_TEST_PROCESSOR_H_
#define ENGINE_VEXO_RTC_ECHO_TEST_PROCESSOR_H_

#include <atomic>

#include "base/engine/vexo_basic_engine_context.h"
#include "vexortc/vexo_rtc_media_defines.h"

namespace vexo {

class EchoTestProcessor {
 public:
  explicit EchoTestProcessor(const EngineContextRef& engine)
      : engine_(engine) {}

  // 0 when started; -1 for a test already running or a config without room
  // id or user id.
  int StartEchoTest(const vexortc::EchoTestConfig& config,
                    unsigned int play_delay);
  // 0 when a running test was stopped, -1 when none ran.
  int StopEchoTest();
  bool echo_test_running() const { return running_.load(); }

 private:
  void PublishMarker(int32_t callback_id);

  EngineContextRef engine_;
  std::atomic<bool> running_{false};
};

}  // namespace vexo

#endif  // ENGINE_VEXO_RTC_ECHO_TEST_PROCESSOR_H_
