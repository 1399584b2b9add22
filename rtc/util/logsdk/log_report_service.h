// The log report service: one process-wide object shared by every engine's
// log report. It hosts the log SDK inside the engine layer: it owns the
// logger queue "rtc_logger_queue" on which the log SDK runs its record tasks,
// installs the log SDK's task runner, batch handler, compressor and log
// recovery handler, offers the engine-layer log sink, keeps the hooks of the
// registered engines, and in auto-test mode posts every batch to a test log
// server ("rtc_log_server_queue", its own HTTP I/O thread).
//
// Threads and locks: RegisterHook and UnregisterHook run on the threads that
// create and destroy engines; the batch handler runs on the logger queue
// with the log transfer's lock held, and then takes the reader side of the
// service's gate (the writer side while it builds a log server body). The
// log transfer's lock therefore always comes before the gate: no code holds
// the gate while it calls into the log transfer. Hooks run under the reader
// side and must not register or unregister engines. Every task the service
// posts runs through its guard, so a service that is gone (tests make their
// own) leaves inert callbacks behind. The engine log sink takes no lock of
// the service.
#ifndef RTC_UTIL_LOGSDK_LOG_REPORT_SERVICE_H_
#define RTC_UTIL_LOGSDK_LOG_REPORT_SERVICE_H_

#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/engine/lifetime_guard.h"
#include "base/engine/reader_writer_gate.h"
#include "base/engine/source_location.h"
#include "rtc/util/logsdk/http_client_factory.h"
#include "rtc/util/logsdk/http_io_thread.h"
#include "rtc/util/logsdk/log_server_poster.h"

namespace vexo {

class RepeatingTimer;
class TaskQueue;
struct PendingRecord;

// The one-letter level of an engine-layer severity: 0 "D", 1 "T", 2 "I",
// 3 "W", 4 "E", 5 "N"; below 0 "D", above 5 "N".
const char* LogLevelLetter(int32_t severity);
// The severity of a level letter (the inverse table); 1 (trace) for an empty
// or unknown text.
int32_t LogLevelFromLetter(const std::string& letter);

// zlib stream (level 9, window bits 15, memory level 8, default strategy)
// of `text`; the input unchanged when the stream cannot start. An empty text
// gives the 8 octets 78 da 03 00 00 00 00 01.
std::string DeflateForLogSdk(const std::string& text);

class LogReportService : public LifetimeGuard {
 public:
  // Receives the Base64 texts of one batch of the engine's serialized
  // telemetry records, on the logger queue.
  using Hook = std::function<void(const std::vector<std::string>&)>;

  // The process's service, made at the first call (auto-test mode from the
  // process-wide "rtc.enable_auto_test" flag at that moment) and never
  // destroyed. Thread-safe.
  static LogReportService& Instance();

  // Starts the logger queue and, with `auto_test`, the log server queue,
  // its 500 ms flush timer and the HTTP I/O thread; installs the log SDK
  // callbacks. Tests make their own; the process uses Instance().
  explicit LogReportService(bool auto_test);
  // Stops the timers, queues and I/O thread; the callbacks left in the log
  // SDK do nothing afterwards.
  ~LogReportService() override;
  LogReportService(const LogReportService&) = delete;
  LogReportService& operator=(const LogReportService&) = delete;

  // Stores `hook` under `engine_id` (replacing an earlier one); the first
  // hook starts the 50 ms text log timer. In auto-test mode the engine's
  // "rtc.auto_test_params" are read into the settings table ("parse auto
  // test params error" on failure); with exactly one entry its interval and
  // batch size apply to the flush timer and the log SDK.
  void RegisterHook(int64_t engine_id, Hook hook);
  // Flushes the log SDK, removes the hook; the last one stops the text log
  // timer and writes the pending lines at once. The engine's settings entry
  // is erased by a task on the logger queue.
  void UnregisterHook(int64_t engine_id);

  // The log SDK's batch handler: the records grouped by engine id (batch
  // order kept, ascending ids) as Base64 texts, each group handed to its
  // engine's hook (" post failed with invalid ins id: " for an engine
  // without one); in auto-test mode one body for the log server.
  void OnRecordBatch(std::list<PendingRecord>& records);
  // The log SDK's task runner: posts `task` to the logger queue; the task
  // runs only while the service is alive.
  void RunLogSdkTask(std::function<void()> task);

  // The engine-layer log sink: with the log SDK's file logging on, the
  // line goes to its text log unformatted; otherwise it becomes a type 1
  // record ("log_type" tag, "log_level" letter, "log_content" "[thread]
  // (file:line): text") on the newest engine's bus. A line logged while
  // this thread publishes such a record is dropped, so nothing loops back.
  static void OnEngineLog(int32_t severity,
                          const std::string& tag,
                          const SourceLocation& location,
                          const std::string& function,
                          const std::string& message);
  // Installs OnEngineLog as the process's engine log sink unless a sink is
  // installed already (a tool's or a test's own stays); true when it was.
  static bool InstallEngineLogSink();

  // The gate of the hook and settings tables.
  ReaderWriterGate& gate() { return gate_; }
  bool auto_test() const { return auto_test_; }

  // Reads the engine's "rtc.auto_test_params" into its settings entry
  // (ParseAutoTestParams of log_server_poster.h): -1 when the text is empty
  // (no entry made) or malformed. Caller holds the writer side of the gate.
  int32_t ParseAutoTestParamsLocked(int64_t engine_id);
  // Removes the engine's settings entry (auto-test mode only), under the
  // writer side.
  void EraseAutoTestParams(int64_t engine_id);
  // The entry of the smallest engine id; false when the table is empty.
  // Takes the reader side.
  bool FirstSettings(LogServerSettings* settings);
  size_t SettingsCount();
  size_t HookCount();
  bool TextLogTimerRunning();
  // Interval of the log server flush timer; 0 outside auto-test mode.
  uint32_t LogServerIntervalMs();

  // Test seams: the CA file of the log server requests and the longest wait
  // for one answer (9 s).
  void SetLogServerCaFileForTesting(const std::string& path);
  void SetLogServerAnswerWaitNsForTesting(int64_t ns);
  // Runs `task` on the logger queue after the tasks posted before it and
  // waits for it; false when the queue did not run it.
  bool RunOnLoggerQueueForTesting(std::function<void()> task);

 private:
  // The body of one batch, posted to the log server.
  void PostBatchToLogServer(std::vector<LogServerGroup> groups);

  const bool auto_test_;
  std::shared_ptr<TaskQueue> logger_queue_;
  ReaderWriterGate gate_;
  std::map<int64_t, Hook> hooks_;
  LogServerSettingsTable settings_;
  std::shared_ptr<TaskQueue> log_server_queue_;
  std::unique_ptr<RepeatingTimer> log_server_timer_;
  std::unique_ptr<RepeatingTimer> text_log_timer_;
  AsyncHttpClientFactory http_factory_;
  HttpIoThread http_io_thread_;
  std::unique_ptr<LogServerPoster> poster_;
};

}  // namespace vexo

#endif  // RTC_UTIL_LOGSDK_LOG_REPORT_SERVICE_H_
