// Makes the engine's HTTP clients, and the reduced client facade that media
// code fetches files with.
//
// AsyncHttpClientFactory is stateless apart from its CA file: a CA file set
// here is handed to every client it makes (an extra trust anchor beside the
// system store, for private deployments and tests); certificate checks are
// never turned off. Safe to use from one thread at a time.
#ifndef RTC_UTIL_LOGSDK_HTTP_CLIENT_FACTORY_H_
#define RTC_UTIL_LOGSDK_HTTP_CLIENT_FACTORY_H_

#include <cstdint>
#include <memory>
#include <string>

#include "rtc/util/logsdk/async_http_client.h"

namespace vexo {

class HttpIoThread;

class AsyncHttpClientFactory {
 public:
  AsyncHttpClientFactory() = default;
  virtual ~AsyncHttpClientFactory() = default;

  // A new client with its own I/O thread; never empty.
  virtual std::unique_ptr<AsyncHttpClient> Create();
  // Empty when `no_client` is set; otherwise a client with its own thread.
  virtual std::unique_ptr<AsyncHttpClient> Create(bool no_client);
  // A client on the context of `io_thread` (started; see AsyncHttpClient).
  // The clients must be stopped and destroyed before the thread stops.
  virtual std::unique_ptr<AsyncHttpClient> Create(HttpIoThread* io_thread);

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
  void Configure(AsyncHttpClient* client) const;

  std::string ca_file_;
};

// The name the signaling and probe code knew the factory by.
using HttpClientFactory = AsyncHttpClientFactory;

// A reduced forwarding facade over one client with its own I/O thread, for
// media code that fetches files. No Stop, proxy or phase operations: users
// that need them take AsyncHttpClient. Operations run on the caller's
// thread; results arrive on the client's "rtc_http_owned_thread".
class HttpClientAdapter {
 public:
  // Makes the client (throws std::system_error when its thread cannot be
  // made).
  HttpClientAdapter();
  // Destroys the client: a request still pending ends without a result
  // (a download leaves its temporary file, never the target).
  virtual ~HttpClientAdapter();
  HttpClientAdapter(const HttpClientAdapter&) = delete;
  HttpClientAdapter& operator=(const HttpClientAdapter&) = delete;

  // See AsyncHttpClient::SetResponseMode.
  virtual void SetResponseMode(int32_t mode);
  // See AsyncHttpClient::SetHeader.
  virtual void SetHeader(const std::string& key, const std::string& value);
  // See AsyncHttpClient::GetContentLength.
  virtual uint64_t GetContentLength();
  // See AsyncHttpClient::Get.
  virtual void Get(const std::string& url,
                   HttpResultCallback callback,
                   int32_t timeout_ms);
  // See AsyncHttpClient::Post.
  virtual void Post(const std::string& url,
                    const std::string& body,
                    HttpResultCallback callback,
                    int32_t timeout_ms);
  // See AsyncHttpClient::Download.
  virtual void Download(const std::string& url,
                        const std::string& file_path,
                        HttpResultCallback callback,
                        int32_t timeout_ms);

 private:
  std::unique_ptr<AsyncHttpClient> client_;
};

// Makes adapters; stateless, shared by the peer-connection factory wrapper
// with the media settings.
class HttpClientAdapterFactory {
 public:
  virtual ~HttpClientAdapterFactory() = default;
  // A new adapter owned by the caller.
  virtual std::unique_ptr<HttpClientAdapter> Create();
};

// Keeps the TLS library's process-wide set-up record of the asio TLS
// contexts alive to the end of the process; call before making a context.
// That record is a static freed while the process exits, and engine threads
// still running then (an engine the application never destroyed) may make
// further contexts. Any thread; cheap after the first call.
void HoldTlsLibraryForProcess();

}  // namespace vexo

#endif  // RTC_UTIL_LOGSDK_HTTP_CLIENT_FACTORY_H_
