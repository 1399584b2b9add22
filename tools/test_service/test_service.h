// The local test service in one object: a test CA and server certificate
// written to the output folder, the HTTPS endpoint (configuration and
// access), the KCP access node and the server node, every socket on
// 127.0.0.1 on a port the system picks. Tests run it in-process; the
// corvane_test_service program wraps it for scripts.
//
// Threads: Start and Stop on the owner's thread; each endpoint runs on its
// own thread (see their headers). Stop (also the destructor) stops them all.
#ifndef TOOLS_TEST_SERVICE_TEST_SERVICE_H_
#define TOOLS_TEST_SERVICE_TEST_SERVICE_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "tools/test_service/credential_book.h"
#include "tools/test_service/https_front.h"
#include "tools/test_service/kcp_access_responder.h"
#include "tools/test_service/service_answers.h"
#include "tools/test_service/test_ca.h"

namespace corvane_test_service {

class ServerNode;

struct TestServiceOptions {
  // Key of the room tokens (HMAC-SHA256); never logged.
  std::string secret;
  // Folder for ca.pem, server.pem and server.key; must exist.
  std::string output_dir;
  // Milliseconds of the node's and the KCP access node's timers; the steady
  // clock when empty.
  std::function<int64_t()> clock;
};

class TestService {
 public:
  TestService();
  ~TestService();
  TestService(const TestService&) = delete;
  TestService& operator=(const TestService&) = delete;

  // False (with `error` set, nothing left running) when a step fails.
  bool Start(const TestServiceOptions& options, std::string* error);
  void Stop();

  // {"ca_file":...,"https_port":...,"kcp_access_port":...,"node_port":...}
  std::string PortsJson() const;
  ServiceEndpoints endpoints() const;
  // Access answers given from now on name `port` (on 127.0.0.1) as the
  // node's instead of the node's own; 0 goes back to the node's own.
  void AnnounceNodePort(uint16_t port);
  // Configuration answers given from now on tell clients to give up an ICE
  // connection after `ms` without reception (the ICE receiving and media
  // timeouts); 0 goes back to the clients' defaults.
  void SetIceTimeoutMs(int32_t ms);
  // Configuration answers given from now on let clients run a network
  // detection against the node ("enableNetworkDetect"); off by default.
  void SetNetworkDetectEnabled(bool enabled);
  std::string ca_file() const { return options_.output_dir + "/ca.pem"; }
  const CredentialBook& credentials() const { return credentials_; }
  ServerNode* node() { return node_.get(); }

  // The bodies of the access requests answered so far (HTTPS and KCP),
  // oldest first.
  std::vector<std::string> AccessRequestBodies() const;

  // The HTTPS routing, callable without a socket.
  HttpReply HandleHttp(const std::string& method,
                       const std::string& target,
                       const std::string& body);

 private:
  TestServiceOptions options_;
  TestCertificates certificates_;
  mutable std::mutex mutex_;  // Guards endpoints_ (read by the endpoints).
  ServiceEndpoints endpoints_;
  std::vector<std::string> access_bodies_;  // Guarded by mutex_.
  CredentialBook credentials_;
  HttpsFront https_;
  KcpAccessResponder kcp_access_;
  std::unique_ptr<ServerNode> node_;
};

}  // namespace corvane_test_service

#endif  // TOOLS_TEST_SERVICE_TEST_SERVICE_H_
