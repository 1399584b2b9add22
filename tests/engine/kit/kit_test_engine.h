// An engine context with the components the kits reach (worker queue, bus,
// log report, media manager with its audio manager, media control
// configurator, factory wrapper, messaging component), and readers of what
// the kits produced: API-call records, callback records and log lines.
#ifndef TESTS_ENGINE_KIT_KIT_TEST_ENGINE_H_
#define TESTS_ENGINE_KIT_KIT_TEST_ENGINE_H_

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/engine/engine_log.h"
#include "base/engine/message_bus.h"
#include "base/engine/not_available.h"
#include "base/engine/vexo_basic_engine_context.h"
#include "base/engine/vexo_basic_task_queue.h"
#include "base/engine/weak_queue_ref.h"
#include "engine/audio/rtc_audio_manager.h"
#include "engine/bus/vexo_rtc_bus_params.h"
#include "engine/engine_service_components.h"
#include "pc/peer_connection/pc_factory_wrapper.h"
#include "room/manager/room_manager.h"
#include "room/manager/rtm_manager.h"
#include "rtc/util/logsdk/log_report.h"
#include "tests/support/telemetry_calls.h"

namespace vexo {
namespace test {

struct KitLogLine {
  int32_t severity;
  std::string tag;
  std::string function;
  std::string text;
};

class KitTestEngine {
 public:
  explicit KitTestEngine(bool with_components = true) {
    engine_.InitRuntime();
    if (with_components) {
      InstallTelemetryRecorder();
      CreateLogReportComponent(engine_);
      CreateMediaManagerComponent(engine_);
      StartMediaManagerComponent(engine_);
      CreateMediaControlConfigerComponent(engine_);
      CreatePCFactoryWrapperComponent(engine_);
      CreateMessagingManagerComponent(engine_);
    }
    for (int32_t type : {int32_t{kBusEngineCallback},
                         int32_t{kBusEngineDataCallback}, int32_t{0x10012}}) {
      MessageBus::SubscribeAnonymous(
          type,
          [this](const BusMessage& message) {
            std::lock_guard<std::mutex> lock(mutex_);
            messages_.push_back(message);
          },
          engine_);
    }
    SetEngineLogMinSeverity(kEngineLogVerbose);
    SetEngineLogSink([this](int32_t severity, const std::string& tag,
                            const SourceLocation&, const std::string& function,
                            const std::string& text) {
      std::lock_guard<std::mutex> lock(mutex_);
      lines_.push_back({severity, tag, function, text});
    });
    ResetNotAvailableReportsForTesting();
  }
  ~KitTestEngine() {
    SetEngineLogSink(nullptr);
    SetEngineLogMinSeverity(kEngineLogTrace);
    engine_.ShutdownRuntime();
    EngineContextRegistry::Destroy(engine_.engine_id());
  }

  EngineContextRef& engine() { return engine_; }

  // Returns once every task posted so far has run.
  void Flush() {
    WeakQueueRef(engine_.GetWorkerQueue(), VEXO_FROM_HERE).InvokeSync([] {});
  }

  std::shared_ptr<RtcAudioManager> audio_manager() {
    return GetMediaManagerComponent(engine_)->GetAudioManager().lock();
  }
  std::shared_ptr<PCFactoryWrapper> factory_wrapper() {
    return GetPCFactoryWrapper(engine_).lock();
  }
  std::shared_ptr<RtmManager> rtm_manager() {
    return GetRtmManager(engine_).lock();
  }

  // API-call records, oldest first.
  std::vector<TelemetryCall> ApiCalls() {
    std::vector<TelemetryCall> calls;
    if (std::shared_ptr<LogReport> report = GetLogReportComponent(engine_)) {
      for (const TelemetryCall& event : RecordedCalls(engine_))
        if (event.operation == "WriteRtcSdkApiCall")
          calls.push_back(event);
    }
    return calls;
  }

  // Callback records carrying `callback_id`, oldest first.
  std::vector<BusMessage> Callbacks(int32_t callback_id) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<BusMessage> found;
    for (const BusMessage& message : messages_) {
      const int32_t* id = BusParamByName<int32_t>(message, "callback_name");
      if (id && *id == callback_id)
        found.push_back(message);
    }
    return found;
  }
  std::vector<int> Warnings() {
    std::vector<int> warnings;
    for (const BusMessage& message : Callbacks(2))
      if (const int32_t* warn = BusParamByName<int32_t>(message, "warn"))
        warnings.push_back(*warn);
    return warnings;
  }

  std::vector<KitLogLine> LogLines(const std::string& tag) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<KitLogLine> found;
    for (const KitLogLine& line : lines_)
      if (line.tag == tag)
        found.push_back(line);
    return found;
  }
  bool LogContains(const std::string& piece) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const KitLogLine& line : lines_)
      if (line.text.find(piece) != std::string::npos)
        return true;
    return false;
  }

 private:
  EngineContextRef engine_;
  std::mutex mutex_;
  std::vector<BusMessage> messages_;
  std::vector<KitLogLine> lines_;
};

}  // namespace test
}  // namespace vexo

#endif  // TESTS_ENGINE_KIT_KIT_TEST_ENGINE_H_
