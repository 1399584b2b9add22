#include "rtc/util/logsdk/http_client_factory.h"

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

}  // namespace http_client_factory

std::unique_ptr<AsyncHttpClientImpl> HttpClientFactory::Create(
    HttpIoThread* io_thread) {
  auto client = std::make_unique<AsyncHttpClientImpl>(io_thread);
  std::string ca_file = ca_file_;
  if (ca_file.empty()) {
    http_client_factory::DefaultCaFile& d = http_client_factory::TestDefault();
    std::lock_guard<std::mutex> lock(d.mutex);
    ca_file = d.path;
  }
  if (!ca_file.empty())
    client->SetCaFile(ca_file);
  return client;
}

std::string HttpClientFactory::DefaultCaFile() {
  http_client_factory::DefaultCaFile& d = http_client_factory::TestDefault();
  std::lock_guard<std::mutex> lock(d.mutex);
  return d.path;
}

void HttpClientFactory::SetDefaultCaFileForTesting(const std::string& path) {
  http_client_factory::DefaultCaFile& d = http_client_factory::TestDefault();
  std::lock_guard<std::mutex> lock(d.mutex);
  d.path = path;
}

}  // namespace vexo
