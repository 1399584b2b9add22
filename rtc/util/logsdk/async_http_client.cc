#include "rtc/util/logsdk/async_http_client.h"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <utility>

#include "base/engine/engine_log.h"
#include "base/rtc/platform_thread.h"
#include "rtc/util/logsdk/http_io_thread.h"

namespace vexo {
namespace async_http_client {

struct CloudProxyList {
  std::mutex mutex;
  std::vector<std::pair<std::string, uint16_t>> pairs;
  size_t index = 0;
};

CloudProxyList& Proxies() {
  static CloudProxyList* list = new CloudProxyList;
  return *list;
}

// A result that is not 200 moves the rotation to the next relay.
void AdvanceCloudProxy(int32_t code) {
  if (code == 200 || code == kHttpResultPiece)
    return;
  CloudProxyList& list = Proxies();
  std::lock_guard<std::mutex> lock(list.mutex);
  if (list.pairs.empty())
    return;
  const size_t current = list.index >= list.pairs.size() ? 0 : list.index;
  list.index = (current + 1) % list.pairs.size();
}

}  // namespace async_http_client

// The stored callbacks behind a gate: the engine's signals reach them only
// while the client is alive and not stopped.
struct AsyncHttpClient::Callbacks {
  std::recursive_mutex gate;
  bool active = true;
  HttpResultCallback result;
  HttpPhaseCallback phase;
  HttpProxyStateCallback proxy_state;
};

struct AsyncHttpClient::OwnWork {
  explicit OwnWork(boost::asio::io_context& context)
      : guard(boost::asio::make_work_guard(context)) {}
  boost::asio::executor_work_guard<boost::asio::io_context::executor_type>
      guard;
};

void SetCloudProxyList(const std::vector<std::string>& addresses,
                       const std::vector<uint16_t>& ports) {
  async_http_client::CloudProxyList& list = async_http_client::Proxies();
  std::lock_guard<std::mutex> lock(list.mutex);
  list.pairs.clear();
  for (size_t i = 0; i < addresses.size() && i < ports.size(); ++i)
    list.pairs.emplace_back(addresses[i], ports[i]);
}

void ClearCloudProxyList() {
  async_http_client::CloudProxyList& list = async_http_client::Proxies();
  std::lock_guard<std::mutex> lock(list.mutex);
  list.pairs.clear();
  list.index = 0;
}

size_t GetCloudProxyIndex() {
  async_http_client::CloudProxyList& list = async_http_client::Proxies();
  std::lock_guard<std::mutex> lock(list.mutex);
  return list.index >= list.pairs.size() ? 0 : list.index;
}

AsyncHttpClient::AsyncHttpClient() {
  Init(nullptr, nullptr);
}

AsyncHttpClient::AsyncHttpClient(HttpIoThread* io_thread) {
  std::shared_ptr<boost::asio::io_context> context =
      io_thread ? io_thread->GetIoContext() : nullptr;
  if (io_thread && !context) {
    VEXO_ENGINE_LOG(kEngineLogWarning, "Http")
        << "Http io thread not started, the client runs its own thread";
  }
  Init(context, context ? io_thread : nullptr);
}

void AsyncHttpClient::Init(std::shared_ptr<boost::asio::io_context> context,
                           HttpIoThread* registry) {
  callbacks_ = std::make_shared<Callbacks>();
  if (!context) {
    own_context_ = std::make_shared<boost::asio::io_context>(1);
    own_work_ = std::make_unique<OwnWork>(*own_context_);
    std::shared_ptr<boost::asio::io_context> own = own_context_;
    own_thread_ = std::thread([own] {
      rtc::SetCurrentThreadName("rtc_http_owned_thread");
      boost::system::error_code ignored;
      own->run(ignored);
    });
    context = own_context_;
  }
  impl_ = std::make_shared<AsyncHttpClientImpl>(context);
  if (registry)
    registry->Register(impl_);
  std::weak_ptr<Callbacks> weak = callbacks_;
  impl_->result_signal().Connect([weak](int32_t code, const std::string& data) {
    async_http_client::AdvanceCloudProxy(code);
    std::shared_ptr<Callbacks> callbacks = weak.lock();
    if (!callbacks)
      return;
    std::lock_guard<std::recursive_mutex> lock(callbacks->gate);
    if (callbacks->active && callbacks->result)
      callbacks->result(code, data);
  });
  impl_->phase_signal().Connect([weak](const std::string& url, int32_t phase,
                                       int64_t elapsed,
                                       const std::string& detail) {
    std::shared_ptr<Callbacks> callbacks = weak.lock();
    if (!callbacks)
      return;
    std::lock_guard<std::recursive_mutex> lock(callbacks->gate);
    if (callbacks->active && callbacks->phase)
      callbacks->phase(url, phase, elapsed, detail);
  });
  impl_->proxy_state_signal().Connect([weak](int32_t state) {
    std::shared_ptr<Callbacks> callbacks = weak.lock();
    if (!callbacks)
      return;
    std::lock_guard<std::recursive_mutex> lock(callbacks->gate);
    if (callbacks->active && callbacks->proxy_state)
      callbacks->proxy_state(state);
  });
}

AsyncHttpClient::~AsyncHttpClient() {
  {
    std::lock_guard<std::recursive_mutex> lock(callbacks_->gate);
    callbacks_->active = false;
  }
  impl_->result_signal().DisconnectAll();
  impl_->phase_signal().DisconnectAll();
  impl_->proxy_state_signal().DisconnectAll();
  if (own_context_) {
    own_work_.reset();
    own_context_->stop();
    if (own_thread_.joinable()) {
      // Destroyed from a callback on its own thread: joining would wait for
      // itself, so the thread is detached. It holds its context by shared
      // pointer and nothing of this object; the engine's handlers hold the
      // engine the same way; it leaves run once the callback's handler
      // returns. Every other destruction joins it.
      if (own_thread_.get_id() == std::this_thread::get_id())
        own_thread_.detach();
      else
        own_thread_.join();
    }
    // Nothing runs on the context any more: the engine drops its sockets and
    // timers so that the context, with the handlers it still holds, goes.
    impl_->ReleaseIo();
  }
  impl_.reset();
  own_context_.reset();
}

void AsyncHttpClient::EnablePostGzip(bool enable) {
  VEXO_ENGINE_LOG(kEngineLogInfo, "Http")
      << "Http enable post gzip, enable: " << (enable ? 1 : 0);
  impl_->EnablePostGzip(enable);
}

void AsyncHttpClient::SetResponseMode(int32_t mode) {
  impl_->SetResponseMode(mode);
}

void AsyncHttpClient::SetPhaseCallback(HttpPhaseCallback callback) {
  std::lock_guard<std::recursive_mutex> lock(callbacks_->gate);
  callbacks_->phase = std::move(callback);
}

void AsyncHttpClient::SetProxyStateCallback(HttpProxyStateCallback callback) {
  std::lock_guard<std::recursive_mutex> lock(callbacks_->gate);
  callbacks_->proxy_state = std::move(callback);
}

void AsyncHttpClient::SetHeader(const std::string& key,
                                const std::string& value) {
  impl_->SetHeader(key, value);
}

uint64_t AsyncHttpClient::GetContentLength() {
  return impl_->GetContentLength();
}

void AsyncHttpClient::SetCaFile(const std::string& path) {
  impl_->SetCaFile(path);
}

void AsyncHttpClient::Arm(HttpResultCallback callback) {
  {
    std::lock_guard<std::recursive_mutex> lock(callbacks_->gate);
    callbacks_->result = std::move(callback);
  }
  ApplyCloudProxy();
}

void AsyncHttpClient::Get(const std::string& url,
                          HttpResultCallback callback,
                          int32_t timeout_ms) {
  Arm(std::move(callback));
  impl_->Get(url, timeout_ms);
}

void AsyncHttpClient::Post(const std::string& url,
                           const std::string& body,
                           HttpResultCallback callback,
                           int32_t timeout_ms) {
  Arm(std::move(callback));
  impl_->Post(url, body, timeout_ms);
}

void AsyncHttpClient::Get(const std::string& url_with_ip,
                          const std::string& host,
                          HttpResultCallback callback,
                          int32_t timeout_ms) {
  Arm(std::move(callback));
  impl_->Get(url_with_ip, host, timeout_ms);
}

void AsyncHttpClient::Post(const std::string& url_with_ip,
                           const std::string& host,
                           const std::string& body,
                           HttpResultCallback callback,
                           int32_t timeout_ms) {
  Arm(std::move(callback));
  impl_->Post(url_with_ip, host, body, timeout_ms);
}

void AsyncHttpClient::Download(const std::string& url,
                               const std::string& file_path,
                               HttpResultCallback callback,
                               int32_t timeout_ms) {
  Arm(std::move(callback));
  impl_->Download(url, file_path, timeout_ms);
}

void AsyncHttpClient::Stop() {
  {
    std::lock_guard<std::recursive_mutex> lock(callbacks_->gate);
    callbacks_->active = false;
  }
  impl_->Stop();
}

void AsyncHttpClient::SetProxyInfo(const EngineProxyInfo& proxy) {
  EngineLogMessage(kEngineLogInfo, VEXO_FROM_HERE, "SetProxyInfo", "Conn")
      << "Http set proxy info, address: " << proxy.host
      << ", port: " << proxy.port << ", type:" << proxy.type
      << ", user_name: " << proxy.user_name;
  impl_->SetProxyInfo(proxy);
}

void AsyncHttpClient::ApplyCloudProxy() {
  std::string address;
  uint16_t port = 0;
  {
    async_http_client::CloudProxyList& list = async_http_client::Proxies();
    std::lock_guard<std::mutex> lock(list.mutex);
    if (list.pairs.empty())
      return;
    const size_t index = list.index >= list.pairs.size() ? 0 : list.index;
    address = list.pairs[index].first;
    port = list.pairs[index].second;
  }
  impl_->SetCloudProxyInfo(address, port);
}

}  // namespace vexo
