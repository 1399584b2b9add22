#include "rtc/util/logsdk/log_server_poster.h"

#include <json/json.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <utility>

#include "base/engine/engine_log.h"
#include "base/engine/vexo_basic_task_queue.h"
#include "rtc/util/logsdk/http_client_factory.h"

namespace vexo {
namespace log_server_poster {

constexpr char kFile[] = "log_server_poster.cc";
constexpr int32_t kPostTimeoutMs = 5000;

EngineLogMessage Log(int32_t severity, int line, const char* function) {
  return EngineLogMessage(severity, SourceLocation(kFile, line), function,
                          "Talv");
}

bool Parse(const std::string& text, Json::Value* root) {
  Json::CharReaderBuilder builder;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  std::string errors;
  try {
    return reader->parse(text.data(), text.data() + text.size(), root, &errors);
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace log_server_poster

namespace lsp = log_server_poster;

int32_t ParseAutoTestParams(const std::string& text,
                            LogServerSettings* settings) {
  if (text.empty())
    return -1;
  *settings = LogServerSettings();
  Json::Value root;
  if (!lsp::Parse(text, &root) || !root.isObject())
    return 0;
  struct Text {
    const char* name;
    std::string* out;
  } texts[] = {{"log_key_name", &settings->log_key_name},
               {"log_key_value", &settings->log_key_value},
               {"log_server_url", &settings->log_server_url}};
  for (const Text& t : texts) {
    const Json::Value& value = root[t.name];
    if (!value.isString())
      return -1;
    *t.out = value.asString();
  }
  const Json::Value& retry = root["upload_max_retry"];
  if (!retry.isInt())
    return -1;
  settings->upload_max_retry = retry.asInt();
  if (root["log_upload_interval"].isInt())
    settings->log_upload_interval = root["log_upload_interval"].asInt();
  if (root["log_upload_batch"].isInt())
    settings->log_upload_batch = root["log_upload_batch"].asInt();
  if (root["enable_abort_deadlock"].isBool())
    settings->enable_abort_deadlock = root["enable_abort_deadlock"].asBool();
  if (root["abort_after_deadlock_times"].isInt())
    settings->abort_after_deadlock_times =
        root["abort_after_deadlock_times"].asInt();
  return 0;
}

std::string BuildLogServerBody(int64_t timestamp_ms,
                               std::vector<LogServerGroup> groups,
                               LogServerSettingsTable* table) {
  std::stable_sort(groups.begin(), groups.end(),
                   [](const LogServerGroup& a, const LogServerGroup& b) {
                     return a.engine_id < b.engine_id;
                   });
  std::string body =
      "{\"timestamp\":" + std::to_string(timestamp_ms) + ",\"data\":[";
  for (size_t i = 0; i < groups.size(); ++i) {
    const LogServerSettings& settings = (*table)[groups[i].engine_id];
    if (i > 0)
      body += ",";
    body += "{\"" + settings.log_key_name + "\":\"" + settings.log_key_value +
            "\",\"data\":{\"pb_data\":[";
    for (size_t r = 0; r < groups[i].records.size(); ++r) {
      if (r > 0)
        body += ",";
      body += "\"" + groups[i].records[r] + "\"";
    }
    body += "]}}";
  }
  body += "]}";
  return body;
}

void SignalQueue::Signal(int32_t code, int32_t status, bool success) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!open_)
    return;
  code_ = code;
  status_ = status;
  success_ = success;
  items_.push_back(1);
  cv_.notify_one();
}

bool SignalQueue::WaitFor(int64_t timeout_ns) {
  std::unique_lock<std::mutex> lock(mutex_);
  const bool ready = cv_.wait_for(lock, std::chrono::nanoseconds(timeout_ns),
                                  [this] { return !items_.empty() || !open_; });
  if (!ready || items_.empty())
    return false;
  items_.pop_front();
  return true;
}

void SignalQueue::Close() {
  std::lock_guard<std::mutex> lock(mutex_);
  open_ = false;
  cv_.notify_all();
}

int32_t SignalQueue::code() {
  std::lock_guard<std::mutex> lock(mutex_);
  return code_;
}

int32_t SignalQueue::status() {
  std::lock_guard<std::mutex> lock(mutex_);
  return status_;
}

bool SignalQueue::success() {
  std::lock_guard<std::mutex> lock(mutex_);
  return success_;
}

LogServerPoster::LogServerPoster(std::shared_ptr<TaskQueue> queue,
                                 AsyncHttpClientFactory* factory,
                                 HttpIoThread* io_thread)
    : queue_(std::move(queue)), factory_(factory), io_thread_(io_thread) {}

LogServerPoster::~LogServerPoster() {
  std::lock_guard<std::mutex> lock(alive_->mutex);
  alive_->alive = false;
}

void LogServerPoster::PostToLogServer(const std::string& body,
                                      LogServerSettingsTable snapshot,
                                      int32_t retry) {
  if (snapshot.empty()) {
    lsp::Log(kEngineLogError, 274, "PostToLogServer")
        << "post failed, params size is 0, retry times is " << retry;
    return;
  }
  const LogServerSettings& first = snapshot.begin()->second;
  if (first.log_server_url.empty()) {
    lsp::Log(kEngineLogError, 281, "PostToLogServer")
        << "post failed, url is empty, retry times is " << retry;
    return;
  }
  const std::string url = first.log_server_url;
  const std::string key_value = first.log_key_value;
  const int32_t max_retry = first.upload_max_retry;
  std::shared_ptr<Alive> alive = alive_;
  queue_->PostTask(SourceLocation(lsp::kFile, 284),
                   [this, alive, url, body, key_value, retry, max_retry,
                    snapshot = std::move(snapshot)]() mutable {
                     std::lock_guard<std::mutex> lock(alive->mutex);
                     if (!alive->alive)
                       return;
                     RunTask(url, body, key_value, retry, max_retry,
                             std::move(snapshot));
                   });
}

void LogServerPoster::RunTask(const std::string& url,
                              const std::string& body,
                              const std::string& key_value,
                              int32_t retry,
                              int32_t max_retry,
                              LogServerSettingsTable snapshot) {
  std::unique_ptr<AsyncHttpClient> client = factory_->Create(io_thread_);
  auto signal = std::make_shared<SignalQueue>();
  client->Post(
      url, body,
      [signal, retry, key_value](int32_t code, const std::string& data) {
        Json::Value root;
        if (!lsp::Parse(data, &root)) {
          lsp::Log(kEngineLogError, 296, "operator()")
              << "post failed, data parse failed. retry times is " << retry
              << " logKey=" << key_value << "code=" << code;
          signal->Signal(code, 0, false);
          return;
        }
        if (!root.isObject() || !root["status"].isInt()) {
          lsp::Log(kEngineLogError, 302, "operator()")
              << "post failed, status parse failed. retry times is " << retry
              << " logKey=" << key_value << "code=" << code;
          signal->Signal(code, 0, false);
          return;
        }
        const int32_t status = root["status"].asInt();
        signal->Signal(code, status, status == 0 && code >= 200 && code <= 299);
      },
      lsp::kPostTimeoutMs);
  signal->WaitFor(answer_wait_ns_);
  // A result after this point reaches nobody.
  signal->Close();
  const bool success = signal->success();
  if (success || retry >= max_retry) {
    lsp::Log(kEngineLogInfo, 315, "operator()")
        << "post success status=" << signal->status()
        << " retry times=" << retry << " code=" << signal->code()
        << " logKey=" << key_value;
    client->Stop();
  } else {
    lsp::Log(kEngineLogError, 312, "operator()")
        << "post failed status=" << signal->status() << " retry times=" << retry
        << " code=" << signal->code() << " logKey=" << key_value;
    client->Stop();
    PostToLogServer(body, std::move(snapshot), retry + 1);
  }
  client.reset();
}

}  // namespace vexo
