#include "rtc/util/logsdk/http_client_factory.h"

#include <boost/asio/ssl/context.hpp>
#include <mutex>
#include <string>

namespace vexo {
namespace http_client_factory {

struct DefaultCaFile {
  std::mutex mutex;
  std::string path;
};

DefaultCaFile& TestDefault() {
  static DefaultCaFile* d = new DefaultCaFile;
  return *d;
}

// Set by nothing: Create() never yields an empty result.
bool g_no_client = false;

}  // namespace http_client_factory

void AsyncHttpClientFactory::Configure(AsyncHttpClient* client) const {
  std::string ca_file = ca_file_;
  if (ca_file.empty())
    ca_file = DefaultCaFile();
  if (!ca_file.empty())
    client->SetCaFile(ca_file);
}

std::unique_ptr<AsyncHttpClient> AsyncHttpClientFactory::Create() {
  return Create(http_client_factory::g_no_client);
}

std::unique_ptr<AsyncHttpClient> AsyncHttpClientFactory::Create(
    bool no_client) {
  if (no_client)
    return nullptr;
  auto client = std::make_unique<AsyncHttpClient>();
  Configure(client.get());
  return client;
}

std::unique_ptr<AsyncHttpClient> AsyncHttpClientFactory::Create(
    HttpIoThread* io_thread) {
  auto client = std::make_unique<AsyncHttpClient>(io_thread);
  Configure(client.get());
  return client;
}

std::string AsyncHttpClientFactory::DefaultCaFile() {
  http_client_factory::DefaultCaFile& d = http_client_factory::TestDefault();
  std::lock_guard<std::mutex> lock(d.mutex);
  return d.path;
}

void AsyncHttpClientFactory::SetDefaultCaFileForTesting(
    const std::string& path) {
  http_client_factory::DefaultCaFile& d = http_client_factory::TestDefault();
  std::lock_guard<std::mutex> lock(d.mutex);
  d.path = path;
}

HttpClientAdapter::HttpClientAdapter()
    : client_(AsyncHttpClientFactory().Create(false)) {}

HttpClientAdapter::~HttpClientAdapter() = default;

void HttpClientAdapter::SetResponseMode(int32_t mode) {
  client_->SetResponseMode(mode);
}

void HttpClientAdapter::SetHeader(const std::string& key,
                                  const std::string& value) {
  client_->SetHeader(key, value);
}

uint64_t HttpClientAdapter::GetContentLength() {
  return client_->GetContentLength();
}

void HttpClientAdapter::Get(const std::string& url,
                            HttpResultCallback callback,
                            int32_t timeout_ms) {
  client_->Get(url, std::move(callback), timeout_ms);
}

void HttpClientAdapter::Post(const std::string& url,
                             const std::string& body,
                             HttpResultCallback callback,
                             int32_t timeout_ms) {
  client_->Post(url, body, std::move(callback), timeout_ms);
}

void HttpClientAdapter::Download(const std::string& url,
                                 const std::string& file_path,
                                 HttpResultCallback callback,
                                 int32_t timeout_ms) {
  client_->Download(url, file_path, std::move(callback), timeout_ms);
}

std::unique_ptr<HttpClientAdapter> HttpClientAdapterFactory::Create() {
  return std::make_unique<HttpClientAdapter>();
}

void HoldTlsLibraryForProcess() {
  // Never freed: a context holds the set-up record for as long as it lives.
  static auto* const hold =
      new boost::asio::ssl::context(boost::asio::ssl::context::tls_client);
  (void)hold;
}

}  // namespace vexo
