// The engine's echo test: joins a test room of its own, publishes the local
// audio and video there and waits for the copy the service sends back under
// "<uid>_self"; the outcome reaches the application as onEchoTestResult.
// One processor per engine facade; while a test runs the facade refuses the
// operations whose settings the test manages.
//
// Threads: startEchoTest, stopEchoTest and IsTesting run on the caller's
// thread; bus handlers run on the publishing thread; the test steps, the
// time-out and the results run on "rtc_worker_queue". Every handler and task
// runs only while the processor lives (LifetimeGuard). A time-out belongs to
// the test that armed it and leaves later tests alone.
#ifndef ENGINE_FACADE_VEXO_RTC_ECHO_TEST_PROCESSOR_H_
#define ENGINE_FACADE_VEXO_RTC_ECHO_TEST_PROCESSOR_H_

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/engine/lifetime_guard.h"
#include "base/engine/reader_writer_gate.h"
#include "base/engine/vexo_basic_engine_context.h"
#include "room/facade/echo_test_state.h"
#include "vexortc/vexo_rtc_media_defines.h"
#include "vexortc/vexo_rtc_room.h"

namespace vexo {

class BusMessage;
class RTCRoomImpl;

class EchoTestProcessor : public LifetimeGuard, public EchoTestState {
 public:
  struct Options {
    // Time-out of a test after its start.
    int64_t timeout_ms = 60000;
    // Wall-clock milliseconds since the epoch; empty means the system's.
    std::function<int64_t()> wall_clock;
  };

  explicit EchoTestProcessor(const EngineContextRef& engine);
  EchoTestProcessor(const EngineContextRef& engine, Options options);
  ~EchoTestProcessor() override;

  // 0 started (or result 2 reported when less than 5000 ms passed since the
  // last stop), -1 a test runs, -2 the user is in a room, -3 neither audio
  // nor video to test, -4 invalid room id or uid, -5 the test room could
  // not be created. `delay` is the play delay in seconds.
  int startEchoTest(vexortc::EchoTestConfig config, int delay);
  // 0, or -1 when no test runs.
  int stopEchoTest();
  bool IsTesting() const override { return testing_.load(); }

  // The facades' names for the same operations.
  int StartEchoTest(const vexortc::EchoTestConfig& config,
                    unsigned int play_delay) {
    return startEchoTest(config, static_cast<int>(play_delay));
  }
  int StopEchoTest() { return stopEchoTest(); }
  bool echo_test_running() const { return IsTesting(); }

  // Runs when the time-out of the test `session_id` is due: stops that test
  // (result 1) if it still runs; a later test is left alone.
  void OnTimeout(const std::string& session_id);

  // For diagnostics and tests.
  std::string session_id();
  std::vector<std::string> joined_rooms();
  static void ResetLastStopTimeForTesting();
  // The play delay handed to the peer-connection layer for `delay` seconds.
  static int64_t EchoDelayMs(int delay);

 private:
  void OnRoomRequest(const BusMessage& message);
  void OnRoomAck(const BusMessage& message);
  void OnEngineCallback(const BusMessage& message);
  void OnRoomCallback(const BusMessage& message);
  int createEchoTestRoom();
  void RunTest(int delay);
  void StartDetector();
  // Posts the result; PublishResult publishes it (worker queue).
  void ReportResult(int result);
  void PublishResult(int result);
  // Stops the test; `stop_result` (-1 for none) is published right after
  // the test room is gone, before the stop's evaluation.
  int StopTest(int stop_result);
  void FinishStop(int stop_result);
  std::vector<int> EvaluateResult();
  void StopAndReport(int result);
  void PostGuarded(std::function<void()> task);
  void RecordApiCall(const char* api_name,
                     const std::string& key,
                     const std::string& params);
  std::string RoomKey();
  int64_t Now() const;

  EngineContextRef engine_;
  Options options_;
  std::atomic<bool> testing_{false};

  std::mutex fields_mutex_;  // The test fields below.
  std::string room_id_;
  std::string uid_;
  std::string token_;
  std::string session_id_;
  std::string echo_uid_;
  void* view_ = nullptr;
  bool enable_audio_ = false;
  bool enable_video_ = false;
  int audio_report_interval_ = 0;

  ReaderWriterGate joined_gate_;
  std::vector<std::string> joined_rooms_;
  ReaderWriterGate room_gate_;
  RTCRoomImpl* test_room_ = nullptr;

  std::atomic<bool> local_audio_seen_{false};
  std::atomic<bool> local_video_seen_{false};
  std::atomic<bool> echo_audio_seen_{false};
  std::atomic<bool> echo_video_seen_{false};
  // 0 nothing final published, 4 after result 0, 5 after result 7. Worker
  // queue only.
  int result_state_ = 0;
};

}  // namespace vexo

#endif  // ENGINE_FACADE_VEXO_RTC_ECHO_TEST_PROCESSOR_H_
