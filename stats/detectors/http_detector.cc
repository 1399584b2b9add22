#include "stats/detectors/http_detector.h"

#include <utility>

#include "base/engine/engine_clock.h"
#include "base/engine/engine_log.h"
#include "base/engine/engine_utils.h"
#include "base/engine/vexo_basic_task_queue.h"
#include "rtc/util/logsdk/async_http_client.h"
#include "rtc/util/logsdk/http_client_factory.h"
#include "stats/detectors/lan_traceroute_detector.h"

namespace vexo {
namespace http_detector {

constexpr int32_t kDetectMethodHttps = 1;

const char* PhaseKey(int32_t code) {
  switch (code) {
    case 0:
      return "dns_resolved";
    case 1:
      return "tcp_connected";
    case 2:
      return "tls_handshaked";
    case 3:
      return "content_sent";
    case 4:
      return "server_response";
    case 9:
      return "proxy_connecting";
    case 10:
      return "proxy_connected";
    case 11:
      return "proxy_tunnel_complete";
    case 12:
      return "proxy_failed";
    default:
      return nullptr;
  }
}

}  // namespace http_detector

std::string HttpDetectHost(const std::string& url) {
  std::string host = url;
  if (host.find("https://") == 0)
    host = host.substr(8);
  size_t slash = host.find('/');
  if (slash != std::string::npos)
    host = host.substr(0, slash);
  return host;
}

HttpDetector::HttpDetector(const EngineContextRef& engine,
                           std::shared_ptr<TaskQueue> queue,
                           AsyncHttpClientFactory* http_client_factory,
                           HttpIoThread* http_io_thread,
                           int32_t interval_ms)
    : TaskLivenessGuard(this),
      queue_(std::move(queue)),
      http_client_factory_(http_client_factory),
      http_io_thread_(http_io_thread),
      interval_(interval_ms),
      engine_(engine),
      mailbox_(std::make_shared<HttpDetectMailbox>()) {
  // The client callbacks hold only the mailbox and this wrapped task, so a
  // callback after the detector's end posts a task that does nothing.
  std::shared_ptr<HttpDetectMailbox> mailbox = mailbox_;
  drain_ = Wrap([mailbox] {
    for (std::function<void()>& task : mailbox->TakeAll())
      task();
  });
}

void HttpDetectMailbox::Push(std::function<void()> task) {
  std::lock_guard<std::mutex> lock(mutex_);
  tasks_.push_back(std::move(task));
}

std::vector<std::function<void()>> HttpDetectMailbox::TakeAll() {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<std::function<void()>> tasks;
  tasks.swap(tasks_);
  return tasks;
}

HttpDetector::~HttpDetector() {
  Invalidate();
  for (auto& entry : entries_) {
    if (entry.second.client)
      entry.second.client->Stop();
  }
  entries_.clear();
}

void HttpDetector::SetClockForTesting(std::function<int64_t()> clock) {
  clock_ = std::move(clock);
}

int64_t HttpDetector::Now() const {
  return clock_ ? clock_() : SteadyNowMs();
}

bool HttpDetector::Start(int32_t timeout_ms,
                         const std::vector<std::string>& urls,
                         std::shared_ptr<const RtcProxyInfo> proxy) {
  if (!queue_ || !http_client_factory_)
    return false;
  const int64_t now = Now();
  if (started_once_ && now - last_start_time_ < interval_)
    return false;
  if (urls.empty())
    return false;
  std::vector<std::string> created;
  for (const std::string& url : urls) {
    HttpDetectEntry entry;
    entry.config_id = CreateRandomHexString32();
    entry.url = url;
    entry.host = HttpDetectHost(url);
    entry.client = http_client_factory_->Create(http_io_thread_);
    if (!entry.client)
      continue;
    if (proxy)
      entry.client->SetProxyInfo(*proxy);
    entry.client->SetProxyStateCallback([](int32_t) {});
    std::shared_ptr<TaskQueue> queue = queue_;
    const std::string id = entry.config_id;
    entry.client->SetPhaseCallback(
        [this, queue, id, mailbox = mailbox_, drain = drain_](
            const std::string&, int32_t event, int64_t ms, const std::string&) {
          mailbox->Push([this, id, event, ms] { OnPhase(id, event, ms); });
          queue->PostTask(VEXO_FROM_HERE, drain);
        });
    created.push_back(id);
    entries_[id] = std::move(entry);
  }
  last_start_time_ = Now();
  started_once_ = true;
  const std::string group = CreateRandomHexString32();
  // Only the entries of this pass get a GET: an earlier entry still waiting
  // keeps its client's request, its group id and its start time, and
  // completes with its own answer.
  for (const std::string& id : created) {
    HttpDetectEntry& entry = entries_[id];
    entry.group_config_id = group;
    entry.start_time = Now();
    std::shared_ptr<TaskQueue> queue = queue_;
    // The URL's server is the Host header and the certificate's name (the
    // recorded host keeps its port).
    entry.client->Get(
        entry.url,
        [this, queue, id, clock = clock_, mailbox = mailbox_, drain = drain_](
            int32_t code, const std::string& reason) {
          const int64_t at = clock ? clock() : SteadyNowMs();
          mailbox->Push(
              [this, id, at, code, reason] { OnResult(id, at, code, reason); });
          queue->PostTask(VEXO_FROM_HERE, drain);
        },
        timeout_ms);
    NetDetectEventRecord record;
    record.detect_method = http_detector::kDetectMethodHttps;
    record.host = entry.host;
    record.type = 1;
    record.config_id = id;
    record.group_config_id = group;
    ReportNetDetectEvent(engine_, record);
    VEXO_ENGINE_LOG(kEngineLogInfo, "Conn")
        << "Net detect request, detect_method: HTTPS, host: " << entry.host
        << ", url: " << entry.url << ", config_id: " << id
        << ", group_config_id: " << group;
  }
  return true;
}

void HttpDetector::OnPhase(const std::string& config_id,
                           int32_t code,
                           int64_t ms) {
  auto found = entries_.find(config_id);
  if (found == entries_.end()) {
    VEXO_ENGINE_LOG(kEngineLogWarning, "Conn")
        << "Net detect phase callback, detect_method: HTTPS, no configure id: "
        << config_id;
    return;
  }
  const char* key = http_detector::PhaseKey(code);
  if (!key)
    return;
  found->second.phases[key] = static_cast<Json::Int>(ms);
}

void HttpDetector::OnResult(const std::string& config_id,
                            int64_t now,
                            int32_t code,
                            const std::string& reason) {
  auto found = entries_.find(config_id);
  if (found == entries_.end()) {
    VEXO_ENGINE_LOG(kEngineLogWarning, "Conn")
        << "Net detect result callback, detect_method: HTTPS, no configure "
           "id: "
        << config_id;
    return;
  }
  HttpDetectEntry& entry = found->second;
  Json::StreamWriterBuilder writer;
  writer["indentation"] = "";
  NetDetectEventRecord record;
  record.detect_method = http_detector::kDetectMethodHttps;
  record.host = entry.host;
  record.type = 2;
  record.config_id = entry.config_id;
  record.group_config_id = entry.group_config_id;
  record.code = code;
  record.reason = code == 200 ? "Http Detect Succeed!" : reason;
  record.message = Json::writeString(writer, entry.phases) + "\n";
  record.elapse = now - entry.start_time;
  ReportNetDetectEvent(engine_, record);
  VEXO_ENGINE_LOG(kEngineLogInfo, "Conn")
      << "Net detect response, detect_method: HTTPS, host: " << entry.host
      << ", url: " << entry.url << ", config_id: " << entry.config_id
      << ", group_config_id: " << entry.group_config_id << ", code: " << code
      << ", reason: " << record.reason << ", elapse: " << record.elapse;
  // The client is destroyed from its own callback's task, not from its
  // callback: the response callback already returned.
  entries_.erase(found);
}

}  // namespace vexo
