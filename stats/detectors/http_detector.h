// The HTTPS detector: at most once per interval it sends a GET to each of the
// service's endpoints and records, per URL, a request event when the GET is
// issued and a response event with the status, the reason and the time of
// each phase (name resolution, TCP connect, TLS handshake, request sent,
// response, proxy stages) when it completes. The results go only to
// telemetry and the log.
#ifndef STATS_DETECTORS_HTTP_DETECTOR_H_
#define STATS_DETECTORS_HTTP_DETECTOR_H_

#include <json/json.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/engine/vexo_basic_engine_context.h"
#include "stats/detectors/network_detector.h"
#include "stats/task_liveness_guard.h"

namespace vexo {

class AsyncHttpClient;

// One URL's request of a pass.
struct HttpDetectEntry {
  std::string host;
  std::string url;
  std::string config_id;
  std::string group_config_id;
  int64_t start_time = 0;
  Json::Value phases;
  std::unique_ptr<AsyncHttpClient> client;
};

// The host text of a URL: a leading "https://" dropped, then cut at the
// first "/".
std::string HttpDetectHost(const std::string& url);

// Tasks handed over from the HTTP clients' thread, run on the queue.
class HttpDetectMailbox {
 public:
  // Adds a task; any thread.
  void Push(std::function<void()> task);
  // Takes every task added so far.
  std::vector<std::function<void()>> TakeAll();

 private:
  std::mutex mutex_;
  std::vector<std::function<void()>> tasks_;
};

class HttpDetector : public TaskLivenessGuard, public HttpsDetector {
 public:
  // `queue` runs every table task; Start is called on it.
  HttpDetector(const EngineContextRef& engine,
               std::shared_ptr<TaskQueue> queue,
               AsyncHttpClientFactory* http_client_factory,
               HttpIoThread* http_io_thread,
               int32_t interval_ms);
  ~HttpDetector() override;

  // Starts a pass over `urls` unless the last one began less than the
  // interval ago; false when no pass starts.
  bool Start(int32_t timeout_ms,
             const std::vector<std::string>& urls,
             std::shared_ptr<const RtcProxyInfo> proxy) override;

  // Steady milliseconds for the interval and the elapse (tests).
  void SetClockForTesting(std::function<int64_t()> clock);
  // Requests whose response has not arrived yet.
  size_t PendingCountForTesting() const { return entries_.size(); }

 private:
  void OnPhase(const std::string& config_id, int32_t code, int64_t ms);
  void OnResult(const std::string& config_id,
                int64_t now,
                int32_t code,
                const std::string& reason);
  int64_t Now() const;

  std::shared_ptr<TaskQueue> queue_;
  AsyncHttpClientFactory* http_client_factory_;
  HttpIoThread* http_io_thread_;
  std::map<std::string, HttpDetectEntry> entries_;
  int64_t last_start_time_ = 0;
  bool started_once_ = false;
  const int32_t interval_;
  EngineContextRef engine_;
  std::function<int64_t()> clock_;
  std::shared_ptr<HttpDetectMailbox> mailbox_;
  std::function<void()> drain_;
};

}  // namespace vexo

#endif  // STATS_DETECTORS_HTTP_DETECTOR_H_
