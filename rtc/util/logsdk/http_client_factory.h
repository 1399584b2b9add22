// Makes the HTTP clients of the configuration and access requests, each
// bound to the given I/O thread. A CA file set here is handed to every
// client it makes (an extra trust anchor beside the system store, for
// private deployments and tests); certificate checks are never turned off.
#ifndef RTC_UTIL_LOGSDK_HTTP_CLIENT_FACTORY_H_
#define RTC_UTIL_LOGSDK_HTTP_CLIENT_FACTORY_H_

#include <memory>
#include <string>

#include "rtc/util/logsdk/async_http_client_impl.h"

namespace vexo {

class HttpIoThread;

class HttpClientFactory {
 public:
  HttpClientFactory() = default;
  virtual ~HttpClientFactory() = default;

  virtual std::unique_ptr<AsyncHttpClientImpl> Create(HttpIoThread* io_thread);

  void SetCaFile(const std::string& path) { ca_file_ = path; }
  const std::string& ca_file() const { return ca_file_; }

  // Tests that run whole engines against a local service: the CA file of
  // every factory without one of its own, for the rest of the process
  // (empty: none).
  static void SetDefaultCaFileForTesting(const std::string& path);
  // That default (empty: none); the log SDK's websocket client trusts it
  // too.
  static std::string DefaultCaFile();

 private:
  std::string ca_file_;
};

}  // namespace vexo

#endif  // RTC_UTIL_LOGSDK_HTTP_CLIENT_FACTORY_H_
