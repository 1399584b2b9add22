// Helpers of the end-to-end tests: a test service started in-process in a
// private temporary folder, and waiting for results that arrive on other
// threads (bounded waits for readiness, never timing assertions).
#ifndef TESTS_E2E_E2E_SUPPORT_H_
#define TESTS_E2E_E2E_SUPPORT_H_

#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/engine/engine_log.h"
#include "base/rtc/logging.h"
#include "rtc/util/logsdk/default_hosts.h"
#include "rtc/util/logsdk/http_client_factory.h"
#include "tests/rtc/util/logsdk/https_test_peer.h"
#include "tools/test_service/test_service.h"

namespace e2e {

// A service of its own for one test; stopped and its folder removed when
// the object goes.
class LocalService {
 public:
  explicit LocalService(const std::string& secret = "e2e-secret") {
    corvane_test_service::TestServiceOptions options;
    options.secret = secret;
    options.output_dir = dir_.path();
    // The steady clock plus a skip the test controls.
    options.clock = [this] {
      return std::chrono::duration_cast<std::chrono::milliseconds>(
                 std::chrono::steady_clock::now().time_since_epoch())
                 .count() +
             skip_ms_.load();
    };
    started_ = service_.Start(options, &error_);
  }
  bool started() const { return started_; }
  const std::string& error() const { return error_; }
  corvane_test_service::TestService& service() { return service_; }
  // Moves the service's clock forward.
  void Skip(int64_t ms) { skip_ms_ += ms; }
  std::string https_host() const {
    return "127.0.0.1:" + std::to_string(service_.endpoints().https_port);
  }

 private:
  std::atomic<int64_t> skip_ms_{0};
  vexo::https_test_peer::TempDir dir_;
  corvane_test_service::TestService service_;
  bool started_ = false;
  std::string error_;
};

// Waits (bounded) until `ready` holds, looking every 10 ms; the result of
// the last look.
template <typename Ready>
bool WaitUntil(Ready ready, int timeout_ms = 20000) {
  const auto end =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (!ready()) {
    if (std::chrono::steady_clock::now() >= end)
      return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// Collects values posted from other threads.
template <typename T>
class Inbox {
 public:
  void Put(T value) {
    std::lock_guard<std::mutex> lock(mutex_);
    items_.push_back(std::move(value));
    cond_.notify_all();
  }
  // Waits (bounded) until at least `count` items arrived.
  bool WaitFor(size_t count, int timeout_ms = 20000) {
    std::unique_lock<std::mutex> lock(mutex_);
    return cond_.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                          [&] { return items_.size() >= count; });
  }
  std::vector<T> Items() {
    std::lock_guard<std::mutex> lock(mutex_);
    return items_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable cond_;
  std::vector<T> items_;
};

// Engines and their peer-connection layer log to stderr when the
// environment has E2E_ENGINE_LOG set; otherwise their log goes nowhere.
inline void RouteEngineLogsFromEnvironment() {
  const bool print = std::getenv("E2E_ENGINE_LOG") != nullptr;
  if (print) {
    rtc::LogMessage::SetLogToStderr(true);
    rtc::LogMessage::SetStderrSeverity(rtc::LS_INFO);
  }
  vexo::SetEngineLogSink([print](int32_t severity, const std::string& tag,
                                 const vexo::SourceLocation&,
                                 const std::string& function,
                                 const std::string& text) {
    if (print)
      std::fprintf(stderr, "[%d %s %s] %s\n", severity, tag.c_str(),
                   function.c_str(), text.c_str());
  });
}

// Points every engine made from now on at `local` (its hosts and its test
// CA) and gives the creation parameters naming it. With
// `own_audio_engine` each engine gets an audio engine of its own: the
// process-wide one has one external recording and playout device, which two
// engines of one process would share.
inline std::string PointEnginesAt(LocalService& local,
                                  bool own_audio_engine = false) {
  const std::string host = local.https_host();
  vexo::DefaultHosts::OverrideForTesting({host}, {host});
  vexo::AsyncHttpClientFactory::SetDefaultCaFileForTesting(
      local.service().ca_file());
  return "{\"config_hosts\":[\"" + host + "\"],\"access_hosts\":[\"" + host +
         "\"]" + (own_audio_engine ? ",\"rtc.autoaudiocapture\":false}" : "}");
}

}  // namespace e2e

#endif  // TESTS_E2E_E2E_SUPPORT_H_
