// The engine's log report component (context slot 8): the engine's door to
// the log SDK. It owns the engine's telemetry event writer from its
// construction to its destruction and fills the writer's common header;
// registers the engine with the process-wide log report service (which from
// then on accepts the engine's serialized records); turns the records the
// rest of the engine publishes on its bus (API calls 0x10001 and 0x10003,
// callbacks 0x10002 and 0x10005, persistent-cache reads 3 and writes 4, log
// lines 1) into telemetry events or text log lines; applies the log settings
// (websocket upload address and switch, HTTP and cloud proxies, log expiry,
// log directory); and switches the engine's trace upload off and on.
//
// Threads: bus handlers run on the publishing thread, through the report's
// guard (never after the destructor has begun); every other operation may be
// called from any thread. The trace upload switch runs under the writer's
// lock. Log lines carry the module tag "Talv".
#ifndef RTC_UTIL_LOGSDK_LOG_REPORT_H_
#define RTC_UTIL_LOGSDK_LOG_REPORT_H_

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/engine/lifetime_guard.h"
#include "base/engine/vexo_basic_engine_context.h"
#include "rtc/util/logsdk/engine_services.h"
#include "rtc/util/logsdk/telemetry_event_writer.h"

namespace vexo {

class BusMessage;

// The values of the current server configuration that the log report keeps
// for other components.
struct LogReportServerConfig {
  bool enable_abort_deadlock = false;       // "enable_abort_deadlock"
  int32_t abort_after_deadlock_times = 10;  // "abort_after_deadlock_times"
};

class LogReport : public VpaasConfigObserver, public LifetimeGuard {
 public:
  // Bus record types the report turns into telemetry or text log lines.
  enum RecordType : int32_t {
    kLogLineRecord = 1,
    kCacheGetRecord = 3,
    kCacheSetRecord = 4,
    kEngineApiCallRecord = 0x10001,
    kEngineCallbackRecord = 0x10002,
    kRoomApiCallRecord = 0x10003,
    kRoomCallbackRecord = 0x10005,
  };

  // Total size, in MiB, that the log SDK's text log files keep in their
  // folder when a new file starts (newest first): room for the logs of the
  // last several runs, so the log of a failed run is still there when the
  // application is run again.
  static constexpr int32_t kTextLogSizeLimitMiB = 16;

  // Makes the writer for the engine id (MakeTelemetryEventWriter), fills
  // its common header, sets the text log's size limit
  // (kTextLogSizeLimitMiB), applies the engine's proxy, websocket and expiry
  // settings, switches its websocket upload on, registers the engine with
  // the log report service and subscribes the seven record types on the
  // engine's bus. Without an engine property store the settings keep their
  // defaults.
  explicit LogReport(const EngineContextRef& engine);
  // Unsubscribes, ends the websocket upload of the engine when it is on,
  // unregisters the engine and invalidates the guard.
  ~LogReport() override;
  LogReport(const LogReport&) = delete;
  LogReport& operator=(const LogReport&) = delete;

  // The engine's telemetry event writer; never empty, never replaced.
  std::shared_ptr<TelemetryEventWriter> GetEventWriter() const {
    return writer_;
  }
  // The engine session id of the common header: 32 random lower-case
  // hexadecimal characters made at construction.
  const std::string& engine_session_id() const { return engine_session_id_; }
  int64_t engine_id() const { return engine_id_; }

  // Gives the engine's HTTP proxy ("rtc.proxy_info" member "http") to the
  // log SDK's upload, or removes the upload's proxy when there is none.
  void ApplyHttpProxy();
  // Gives the websocket upload URL to the log SDK (with none, the engine's
  // websocket upload stays off): the cached
  // "<app id>log_websocket_url" when not empty, else the engine parameter
  // "rtc.log_sdk_websocket_url" when not empty, else "wss://" + the built-in
  // log report host + "/report" (empty while tests override the hosts).
  void ApplyWebSocketUrl();
  // Gives the engine's cloud proxy addresses and ports to the upload.
  void ApplyCloudProxies();

  // Switches the engine's trace upload (its telemetry over the websocket):
  // nothing when `on` is the current state; otherwise mirrors it into
  // engine property 35 and, under the writer's lock, adds the engine session
  // to the websocket upload (with its registration records) or ends it.
  // Called by the bandwidth-state observer ("stop trace" / "restart trace").
  void SetTraceUploadEnabled(bool on);
  bool trace_upload_enabled();
  // The names the bandwidth-state observer knew the switch by.
  void SetTraceEnabled(bool on) { SetTraceUploadEnabled(on); }
  bool trace_enabled() { return trace_upload_enabled(); }

  // "enable_abort_deadlock" and "abort_after_deadlock_times" of the server
  // configuration; a negative count keeps the one in force (with a warning).
  void SetServerConfig(bool enable_abort_deadlock,
                       int32_t abort_after_deadlock_times);
  LogReportServerConfig server_config();

  // The engine configuration dispatcher's values: the report registers to
  // receive them and uses none.
  void OnConfigUpdated(const nbr::NBRMessageFieldMap&) override {}

 private:
  void OnApiCallRecord(const BusMessage& record, bool room_record);
  void OnCallbackRecord(const BusMessage& record, bool room_record);
  void OnPersistentCacheRecord(const BusMessage& record, bool write);
  void OnLogMessage(const BusMessage& record);
  // The batch hook of the log report service; the texts are not kept.
  void OnMonitorRecords(const std::vector<std::string>& records);
  std::string RoomKey();
  // Adds the engine session to the websocket upload when an upload address
  // is set.
  void StartWebSocketUpload();
  void FillIdentityHeader();
  void FillVersionHeader();

  const EngineContextRef engine_;
  const int64_t engine_id_;
  const std::shared_ptr<TelemetryEventWriter> writer_;
  const std::string engine_session_id_;
  const std::string subscriber_name_;
  std::mutex mutex_;
  LogReportServerConfig server_config_;
  bool trace_upload_ = true;
  std::string websocket_url_;
};

// Slot 8 steps of the component manager: the create step makes the report
// when the slot is empty; the destroy step removes it (the last owner
// destroys it).
void CreateLogReportComponent(const EngineContextRef& engine);
void DestroyLogReportComponent(const EngineContextRef& engine);
// The report of slot 8; empty when the engine has none.
std::shared_ptr<LogReport> GetLogReportComponent(
    const EngineContextRef& engine);

// Reads "log_expire_time" and "log_expire_nums" (integers; 0 when absent,
// mistyped, or when `json` is no JSON object) and gives them to the log
// SDK's file expiry, which keeps a setting given as 0.
void ApplyLogExpireParams(const std::string& json);
// Adds (`enable`) or removes the session id of the log SDK's websocket
// upload; the upload stops when no session is left.
void SetWebSocketUpload(const std::string& session_id, bool enable);
// Hands the log SDK's pending records to the batch handler and wakes the
// websocket upload.
void FlushLogSdk();
// Wakes the websocket upload loop.
void WakeLogUpload();

// "enable_abort_deadlock" and "abort_after_deadlock_times" of the log server
// settings entry with the smallest engine id (auto-test mode); false and 5
// when there is no entry.
bool IsAbortOnDeadlockEnabled();
int32_t GetAbortAfterDeadlockTimes();

namespace log_report {
// The text of one persistent-cache record value: "******" for the access
// layer's entries (keys ending in "access_info", "access_hosts",
// "_domains", "_kcp_nodes", "_nodes", "_report_domains", "_stun_servers"),
// which carry node keys, ICE passwords and tokens; the value otherwise.
std::string CacheRecordValue(const std::string& key, const std::string& value);
}  // namespace log_report

}  // namespace vexo

#endif  // RTC_UTIL_LOGSDK_LOG_REPORT_H_
