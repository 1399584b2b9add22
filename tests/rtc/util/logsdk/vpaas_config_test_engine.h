// An engine for the server configuration tests: worker queue and bus, a
// property store, a log report whose writer keeps the invoke-status events,
// the configuration store (slot 10) and both configuration dispatchers
// (slots 35 and 36), made in the component manager's order. Engine log
// records are kept too. Deliveries run on the real worker queue; tests wait
// for them with a blocking post, never by sleeping.
#ifndef TESTS_RTC_UTIL_LOGSDK_VPAAS_CONFIG_TEST_ENGINE_H_
#define TESTS_RTC_UTIL_LOGSDK_VPAAS_CONFIG_TEST_ENGINE_H_

#include <gtest/gtest.h>
#include <unistd.h>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/engine/engine_log.h"
#include "base/engine/persistent_cache.h"
#include "base/engine/source_location.h"
#include "base/engine/vexo_basic_engine_context.h"
#include "base/engine/vexo_basic_task_queue.h"
#include "base/engine/vexo_rtc_engine_properties.h"
#include "rtc/util/logsdk/log_report.h"
#include "rtc/util/logsdk/nbr_vpaas_config.h"
#include "rtc/util/logsdk/telemetry_event_writer.h"
#include "rtc/util/logsdk/vpaas_config_dispatcher.h"

namespace vexo {
namespace vpaas_config_test {

// Keeps the invoke-status events of the log report.
class InvokeStatusWriter : public TelemetryEventWriter {
 public:
  struct Event {
    std::string room_key;
    std::string message;
    int64_t code;
    std::string api_name;
    std::string stream_id;
    int64_t last;
  };
  void WriteRtcInvokeStatus(std::string room_key,
                            std::string message,
                            int64_t code,
                            std::string api_name,
                            std::string stream_id,
                            int64_t last) override {
    // The persistent cache's read and write records follow the keys the
    // store reads; they are tested with the cache.
    if (api_name.rfind("PersistentCache", 0) == 0)
      return;
    std::lock_guard<std::mutex> lock(mutex_);
    events_.push_back({room_key, message, code, api_name, stream_id, last});
  }
  void RunLocked(const std::function<void()>& function) override {
    std::lock_guard<std::recursive_mutex> lock(run_mutex_);
    function();
  }
  std::vector<Event> Take() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<Event> events;
    events.swap(events_);
    return events;
  }

 private:
  std::mutex mutex_;
  std::recursive_mutex run_mutex_;
  std::vector<Event> events_;
};

inline std::shared_ptr<TelemetryEventWriter> MakeInvokeStatusWriter() {
  return std::make_shared<InvokeStatusWriter>();
}

// A key of this process only: test processes run side by side.
inline std::string UniqueAppId(const std::string& name) {
  return name + "_" + std::to_string(getpid());
}

inline std::string ConfigCacheKey(const std::string& app_id) {
  return app_id + "VexoRtcEngine_VexoVpassConfig";
}

// Collects the engine log lines at error severity.
class ErrorLogLines {
 public:
  ErrorLogLines() {
    SetEngineLogSink([this](int32_t severity, const std::string&,
                            const SourceLocation&, const std::string&,
                            const std::string& text) {
      if (severity < kEngineLogError)
        return;
      std::lock_guard<std::mutex> lock(mutex_);
      lines_.push_back(text);
    });
  }
  ~ErrorLogLines() { SetEngineLogSink(nullptr); }
  std::vector<std::string> Take() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::string> lines;
    lines.swap(lines_);
    return lines;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> lines_;
};

class TestEngine {
 public:
  // `with_properties` false: an engine without a property store.
  explicit TestEngine(const std::string& app_id, bool with_properties = true)
      : app_id_(app_id) {
    engine_.InitRuntime();
    engine_.SetAppId(app_id);
    if (with_properties) {
      CreateEngineProperties(engine_);
      GetEngineProperties(engine_)->SetRoomKey("room_key_1");
    }
    SetTelemetryEventWriterFactory(&MakeInvokeStatusWriter);
    CreateLogReportComponent(engine_);
    SetTelemetryEventWriterFactory(nullptr);
    writer_ = std::static_pointer_cast<InvokeStatusWriter>(
        GetLogReportComponent(engine_)->GetEventWriter());
  }
  ~TestEngine() {
    DestroyLogReportComponent(engine_);
    DestroyEngineVpaasDispatcher(engine_);
    DestroyVideoVpaasDispatcher(engine_);
    DestroyEngineVpaasConfig(engine_);
    DestroyEngineProperties(engine_);
    engine_.ShutdownRuntime();
    EngineContextRegistry::Destroy(engine_.engine_id());
    persistentcache_set_value(ConfigCacheKey(app_id_), "", 0, -1);
  }

  // The create pass of the store and the dispatchers.
  void CreateConfigComponents() {
    CreateEngineVpaasConfig(engine_);
    CreateVideoVpaasDispatcher(engine_);
    CreateEngineVpaasDispatcher(engine_);
  }
  // Runs `task` on the worker queue and waits for it; every task posted
  // before it has run by then.
  void OnWorker(std::function<void()> task) {
    std::shared_ptr<TaskQueue> queue = engine_.GetWorkerQueue().lock();
    ASSERT_TRUE(queue);
    ASSERT_TRUE(queue->PostTaskAndWait(VEXO_FROM_HERE, std::move(task)));
  }
  void Drain() {
    OnWorker([] {});
  }
  std::shared_ptr<TaskQueue> worker() {
    return engine_.GetWorkerQueue().lock();
  }

  std::shared_ptr<NBRVpaasConfig> store() {
    return GetEngineVpaasConfig(engine_);
  }
  std::shared_ptr<EngineVpaasDispatcher> engine_dispatcher() {
    return GetEngineVpaasDispatcher(engine_).lock();
  }
  std::shared_ptr<VideoVpaasDispatcher> video_dispatcher() {
    return GetVideoVpaasDispatcher(engine_).lock();
  }
  std::vector<InvokeStatusWriter::Event> TakeEvents() {
    return writer_->Take();
  }

  EngineContextRef& ref() { return engine_; }
  const std::string& app_id() const { return app_id_; }

 private:
  std::string app_id_;
  EngineContextRef engine_;
  std::shared_ptr<InvokeStatusWriter> writer_;
};

// Holds the worker queue in one task until Release, so that deliveries
// posted meanwhile wait behind it.
class WorkerLatch {
 public:
  explicit WorkerLatch(TaskQueue* queue) : state_(std::make_shared<State>()) {
    queue->PostTask(VEXO_FROM_HERE, [state = state_] {
      std::unique_lock<std::mutex> lock(state->mutex);
      state->entered = true;
      state->cond.notify_all();
      state->cond.wait(lock, [&state] { return state->released; });
    });
    std::unique_lock<std::mutex> lock(state_->mutex);
    state_->cond.wait(lock, [this] { return state_->entered; });
  }
  ~WorkerLatch() { Release(); }
  void Release() {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->released = true;
    state_->cond.notify_all();
  }

 private:
  struct State {
    std::mutex mutex;
    std::condition_variable cond;
    bool entered = false;
    bool released = false;
  };
  std::shared_ptr<State> state_;
};

}  // namespace vpaas_config_test
}  // namespace vexo

#endif  // TESTS_RTC_UTIL_LOGSDK_VPAAS_CONFIG_TEST_ENGINE_H_
