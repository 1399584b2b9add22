// The log SDK's process-wide hub. Every serialized telemetry record passes
// through Record, which sends it down two roads: the batch road (queued on
// the log report's task queue and handed to its batch handler 20 at a time,
// or on Flush) and, for engine sessions with websocket upload, the real-time
// road (written at once into record files, or the memory ring buffer when no
// file can be written). It also applies the report server's messages (deny
// configuration, log salvage requests, server time), keeps the deny lists
// the event writer checks, and owns the text log, the upload jobs, the
// record writers and the upload service.
//
// Thread-safety: one recursive transfer lock guards the lists, maps and
// callables; it is taken after the event writer's lock and before the locks
// of the members. The batch handler and real-time writes run with it held.
// The server clock has a plain lock of its own.
#ifndef RTC_UTIL_LOGSDK_SRC_LOG_TRANSFER_H_
#define RTC_UTIL_LOGSDK_SRC_LOG_TRANSFER_H_

#include <stdint.h>

#include <atomic>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "rtc/util/logsdk/src/log_upload_job_manager.h"
#include "rtc/util/logsdk/src/record_writer_set.h"
#include "rtc/util/logsdk/src/sdk_text_log.h"
#include "rtc/util/logsdk/src/upload_service.h"

namespace vexo {

struct PendingRecord {
  int32_t instance_id;
  std::string record;
};

// The deny lists of one application.
struct AppFilter {
  std::unordered_set<int32_t> denied_events;
  std::unordered_map<int32_t, std::unordered_set<int32_t>> denied_fields;
};

class LogTransfer {
 public:
  using Task = std::function<void()>;
  using TaskPoster = std::function<void(Task)>;
  using BatchHandler = std::function<void(std::list<PendingRecord>&)>;
  using RecoveryHandler =
      std::function<void(int32_t job_id, uint16_t module, const std::string&)>;
  // Steady-clock nanoseconds.
  using SteadyClock = std::function<int64_t()>;

  // The process-wide transfer. Its upload thread is ended and joined at
  // process exit, before the TLS library's own clean-up runs.
  static LogTransfer& Instance();

  // The entry of every telemetry record (see the class comment).
  void Record(int32_t instance_id,
              const std::string& session_key,
              int32_t event_key,
              std::string record);
  // Hands the pending batch over on the task queue.
  void Flush();
  // Ends the websocket upload for good and joins its thread (see
  // UploadService::Shutdown); records after it stay on the batch road.
  void ShutdownUpload();
  void SetWebSocketUpload(const std::string& session_key, bool enable);
  void WriteLog(int32_t level,
                const std::string& tag,
                const std::string& file,
                const std::string& line,
                const std::string& message);
  // A message of the report server: 3 deny configuration, 8 log salvage
  // request, 10 server time; other types are ignored. A payload that does
  // not parse is dropped with one text log line.
  void OnServerMessage(int32_t type, const std::string& payload);
  void StartServerTimeSync();
  // The server's wall clock in milliseconds, 0 while unknown.
  uint64_t GetServerTimeMs();

  void SetTaskPoster(TaskPoster poster);
  void SetBatchHandler(BatchHandler handler);
  // Only the first handler installed is kept.
  void SetRecoveryHandler(RecoveryHandler handler);
  void SetBatchSize(int32_t size);
  void SetBatchRealtimeRecords(bool on);
  // Hosts besides the report host to which a salvage request may send log
  // archives (https only).
  void SetAllowedUploadHosts(const std::vector<std::string>& hosts);

  // Forwarded settings.
  void SendCommon(int32_t instance_id,
                  const std::string& device_id,
                  const std::string& record);
  void SendEngineCreate(int32_t instance_id, const std::string& record);
  void SendEngineDestroy(int32_t instance_id, const std::string& record);
  void SetReportUrl(const std::string& url);
  void SetRecordsPerBatch(int32_t n);
  void SetBandwidthState(int32_t state);
  void SetTextLogLimit(int32_t ignored, int32_t mib);
  void SetCompressor(std::function<std::string(const std::string&)> fn);
  void SetLogExpiry(int32_t expire_time, int32_t expire_count);
  void SetWebsocketProxy(const std::string& host,
                         int32_t port,
                         const std::string& user,
                         const std::string& password);
  void RemoveWebsocketProxy();
  void SetCloudProxies(const std::vector<std::string>& hosts,
                       const std::vector<int32_t>& ports);
  void SetKeepRunning(bool keep_running);
  void Reconnect();
  void StartUploadJob(int32_t job_id, const std::vector<std::string>& files);
  void FlushTextLog();

  // Deny lists.
  bool IsEventDenied(const std::string& app_id, int32_t event_key);
  bool IsFieldDenied(const std::string& app_id,
                     int32_t event_key,
                     int32_t field);
  void AddApp(const std::string& app_id);
  void SetAllDeniedEvents(const std::set<int32_t>& keys);
  void SaveDenyConfig();
  void RestoreDenyConfig();

  // Members and state, for tests and the upload side.
  SdkTextLog& text_log() { return text_log_; }
  UploadService& upload_service() { return upload_service_; }
  LogUploadJobManager& upload_jobs() { return upload_jobs_; }
  RecordWriterSet& record_writers() { return record_writers_; }
  size_t PendingCount();
  bool realtime_upload_running() const { return realtime_upload_running_; }
  void SetSteadyClockForTesting(SteadyClock clock);
  // Tests only: the process-wide transfer as a fresh process has it (no
  // pending records, batch size 20, no deny lists, salvage ids, session
  // keys, real-time upload, server time, upload hosts or recovery handler; the
  // text log and the record files reopen in the directories LogSdkEnv names
  // then). The task poster and batch handler stay: each test sets its own.
  void ResetForTesting();

 private:
  LogTransfer();

  void RunRecordTask(bool was_realtime,
                     const std::string& session_key,
                     int32_t event_key,
                     std::shared_ptr<std::string> record,
                     int32_t instance_id);
  void RunFlushTask();
  void HandOverBatch();
  void WriteRealtimeRecord(int32_t event_key, const std::string& record);
  void ApplyDenyConfig(const std::string& payload);
  void ApplyLogRecovery(const std::string& payload);
  void ApplyServerTime(const std::string& payload);
  bool UploadUrlAllowed(const std::string& url);
  void LogError(int line, const std::string& message);
  int64_t SteadyNowNs();

  std::recursive_mutex mutex_;
  std::list<PendingRecord> pending_records_;
  std::vector<uint16_t> pending_keys_;
  TaskPoster task_poster_;
  BatchHandler batch_handler_;
  uint32_t batch_size_ = 20;
  std::unordered_map<std::string, AppFilter> app_filters_;
  std::unordered_map<std::string, AppFilter> saved_app_filters_;
  // Before the upload jobs, which log to it and check URLs with it.
  SdkTextLog text_log_;
  std::vector<std::string> allowed_upload_hosts_;
  bool jobs_resumed_ = false;
  LogUploadJobManager upload_jobs_;
  std::atomic<bool> realtime_upload_running_{false};
  bool batch_realtime_records_ = false;
  RecordWriterSet record_writers_;
  RecoveryHandler recovery_handler_;
  std::unordered_set<std::string> realtime_session_keys_;
  std::unordered_map<int32_t, bool> recovery_ids_;
  std::mutex time_mutex_;
  int64_t time_sync_start_ = 0;
  uint64_t server_time_ms_ = 0;
  SteadyClock steady_clock_;
  UploadService upload_service_;
};

}  // namespace vexo

#endif  // RTC_UTIL_LOGSDK_SRC_LOG_TRANSFER_H_
