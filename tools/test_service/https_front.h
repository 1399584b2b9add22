// The HTTPS endpoint of the test service: Boost.Beast over Asio and OpenSSL,
// listening on 127.0.0.1 on a port the system picks. Each connection
// carries one request (the answer closes it); the handler maps the method,
// target and body to a status and a JSON body.
//
// Threads: Start runs the I/O context on one thread of its own; the handler
// is called there. Stop (also run by the destructor) closes the listener,
// stops the context and joins the thread.
#ifndef TOOLS_TEST_SERVICE_HTTPS_FRONT_H_
#define TOOLS_TEST_SERVICE_HTTPS_FRONT_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace corvane_test_service {

struct HttpReply {
  int status = 200;
  std::string body;
};

using HttpHandler = std::function<HttpReply(const std::string& method,
                                            const std::string& target,
                                            const std::string& body)>;

class HttpsFront {
 public:
  HttpsFront();
  ~HttpsFront();
  HttpsFront(const HttpsFront&) = delete;
  HttpsFront& operator=(const HttpsFront&) = delete;

  // Listens on 127.0.0.1 with the PEM certificate chain and key; false
  // (with `error` set) when the TLS context or the socket cannot be made.
  bool Start(const std::string& cert_pem,
             const std::string& key_pem,
             HttpHandler handler,
             std::string* error);
  void Stop();
  uint16_t port() const;

  // Largest request body read; a larger one is answered 413.
  static constexpr size_t kMaxBodySize = 1 << 20;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace corvane_test_service

#endif  // TOOLS_TEST_SERVICE_HTTPS_FRONT_H_
