// The KCP form of the access endpoint: UDP on 127.0.0.1, one KCP
// conversation per client address. Each datagram must carry the node's
// token; each KCP message is a 16-octet IV and the AES-128-CTR ciphertext of
// the request under the node's message key. The handler's answer goes back
// encrypted under a fresh IV. Datagrams with a wrong token, a bad header or
// an undecryptable message are dropped with a log line.
//
// Threads: one thread of its own (poll on the socket, KCP timers on the
// injected clock); the handler runs there. Stop (also the destructor) joins.
#ifndef TOOLS_TEST_SERVICE_KCP_ACCESS_RESPONDER_H_
#define TOOLS_TEST_SERVICE_KCP_ACCESS_RESPONDER_H_

#include <netinet/in.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>

namespace vexo {
struct KcpControlBlock;
}

namespace corvane_test_service {

class KcpAccessResponder {
 public:
  using Handler = std::function<std::string(const std::string& request)>;
  using Clock = std::function<int64_t()>;  // Milliseconds.

  KcpAccessResponder();
  ~KcpAccessResponder();
  KcpAccessResponder(const KcpAccessResponder&) = delete;
  KcpAccessResponder& operator=(const KcpAccessResponder&) = delete;

  // `msg_key` is Base64 of 16 octets. False when the key does not decode
  // or the socket cannot be bound.
  bool Start(const std::string& token,
             const std::string& msg_key,
             Handler handler,
             Clock clock = nullptr);
  void Stop();
  uint16_t port() const { return port_; }

  // Parses a client datagram: C6 00, big-endian header length H (at least
  // 8, at most the size), 4 octets of request id, the token up to H, then
  // the KCP data. False for anything else.
  static bool ParseRequestDatagram(const char* data,
                                   size_t size,
                                   std::string* token,
                                   size_t* kcp_offset);

  static constexpr size_t kMaxClients = 256;

 private:
  struct Client;
  static int Output(const char* data,
                    int len,
                    vexo::KcpControlBlock* kcp,
                    void* user);
  void Run();
  void OnDatagram(const char* data, size_t size, const sockaddr_in& from);
  void OnMessage(Client* client, const char* data, size_t size);
  int64_t Now() const;

  int fd_ = -1;
  uint16_t port_ = 0;
  std::string token_;
  std::string key_;  // 16 raw octets.
  Handler handler_;
  Clock clock_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::map<uint64_t, std::unique_ptr<Client>> clients_;
};

}  // namespace corvane_test_service

#endif  // TOOLS_TEST_SERVICE_KCP_ACCESS_RESPONDER_H_
