#include "rtc/util/logsdk/http_client_factory.h"

namespace vexo {

std::unique_ptr<AsyncHttpClientImpl> HttpClientFactory::Create(
    HttpIoThread* io_thread) {
  auto client = std::make_unique<AsyncHttpClientImpl>(io_thread);
  if (!ca_file_.empty())
    client->SetCaFile(ca_file_);
  return client;
}

}  // namespace vexo
