// Posting of telemetry batches to a test log server in auto-test mode: the
// settings of each engine ("rtc.auto_test_params"), the JSON body of one
// batch, and the request with its retries on the log server queue. The log
// report service hands it the batches; every request waits for its answer
// (at most 9 s) on the queue, so attempts run one after another.
//
// Threads: the settings and body helpers are plain functions; PostToLogServer
// may be called from any thread and runs the request tasks on the queue
// given at construction; the HTTP results arrive on the HttpIoThread and only
// store the outcome in the shared SignalQueue of their request.
#ifndef RTC_UTIL_LOGSDK_LOG_SERVER_POSTER_H_
#define RTC_UTIL_LOGSDK_LOG_SERVER_POSTER_H_

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace vexo {

class AsyncHttpClientFactory;
class HttpIoThread;
class TaskQueue;

// One engine's log server settings.
struct LogServerSettings {
  std::string log_key_name;
  std::string log_key_value;
  std::string log_server_url;
  int32_t upload_max_retry = 10;
  int32_t log_upload_batch = 20;
  int32_t log_upload_interval = 500;  // ms
  bool enable_abort_deadlock = false;
  int32_t abort_after_deadlock_times = 5;
};

// Engine id -> settings, in ascending engine id.
using LogServerSettingsTable = std::map<int64_t, LogServerSettings>;

// Fills `settings` from the text of "rtc.auto_test_params". Empty text:
// -1, `settings` untouched. Otherwise `settings` is reset to the defaults;
// text that is not a JSON object gives 0 with the defaults; a missing or
// mistyped "log_key_name", "log_key_value", "log_server_url" (strings) or
// "upload_max_retry" (integer) gives -1 and keeps what was read before it;
// the optional members are taken when present with their type.
int32_t ParseAutoTestParams(const std::string& text,
                            LogServerSettings* settings);

// The records of one engine in a batch, as Base64 texts in batch order.
struct LogServerGroup {
  int64_t engine_id = 0;
  std::vector<std::string> records;
};

// The body {"timestamp":T,"data":[{name:value,"data":{"pb_data":[...]}}]}
// with the groups in ascending engine id; texts are written as they are. An
// engine without an entry in `table` gets one with the defaults.
std::string BuildLogServerBody(int64_t timestamp_ms,
                               std::vector<LogServerGroup> groups,
                               LogServerSettingsTable* table);

// The completion of one request: the HTTP result callback stores the
// outcome here and wakes the waiter; shared by the waiting task and the
// callback, so a late result never reaches the task's stack.
class SignalQueue {
 public:
  // Stores the outcome and, while open, appends one item and wakes a waiter.
  void Signal(int32_t code, int32_t status, bool success);
  // Returns true as soon as an item is present (taking it), false when the
  // queue is closed or `timeout_ns` passed first.
  bool WaitFor(int64_t timeout_ns);
  // Later signals are dropped; a waiter returns.
  void Close();
  int32_t code();
  int32_t status();
  bool success();

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<int32_t> items_;
  bool open_ = true;
  int32_t code_ = 0;
  int32_t status_ = 0;
  bool success_ = false;
};

class LogServerPoster {
 public:
  // Requests run on `queue` ("rtc_log_server_queue") with clients made by
  // `factory` on `io_thread` (started); all three outlive the poster.
  LogServerPoster(std::shared_ptr<TaskQueue> queue,
                  AsyncHttpClientFactory* factory,
                  HttpIoThread* io_thread);
  // Waits for a request task that is running; tasks still queued run no
  // request after this.
  ~LogServerPoster();
  LogServerPoster(const LogServerPoster&) = delete;
  LogServerPoster& operator=(const LogServerPoster&) = delete;

  // Posts `body` to the URL of the snapshot's first entry (smallest engine
  // id) on the queue; a failed attempt is repeated at once until `retry`
  // reaches that entry's upload max retry. An empty snapshot or URL stops
  // the batch with an error line.
  void PostToLogServer(const std::string& body,
                       LogServerSettingsTable snapshot,
                       int32_t retry);

  // Seam of the tests: the longest wait for one answer (9 s).
  void SetAnswerWaitNsForTesting(int64_t ns) { answer_wait_ns_ = ns; }

 private:
  struct Alive {
    std::mutex mutex;
    bool alive = true;
  };
  void RunTask(const std::string& url,
               const std::string& body,
               const std::string& key_value,
               int32_t retry,
               int32_t max_retry,
               LogServerSettingsTable snapshot);

  std::shared_ptr<TaskQueue> queue_;
  AsyncHttpClientFactory* factory_;
  HttpIoThread* io_thread_;
  std::shared_ptr<Alive> alive_ = std::make_shared<Alive>();
  int64_t answer_wait_ns_ = 9000000000LL;
};

}  // namespace vexo

#endif  // RTC_UTIL_LOGSDK_LOG_SERVER_POSTER_H_
