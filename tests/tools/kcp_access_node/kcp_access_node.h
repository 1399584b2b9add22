// A KCP access node for tests: the node side of the get-access exchange over
// KCP on UDP 127.0.0.1, built on the system's KCP core. It checks the token
// of each datagram, decrypts the request (AES-128-CTR, the IV in front),
// hands the plaintext to a handler and sends the handler's answer back
// encrypted under a fresh IV. Impairments for tests: a header length of the
// node's choosing, a too short reply, a reply from another port, a delay.
// Header-only; one thread of its own; stops in its destructor.
#ifndef TESTS_TOOLS_KCP_ACCESS_NODE_KCP_ACCESS_NODE_H_
#define TESTS_TOOLS_KCP_ACCESS_NODE_KCP_ACCESS_NODE_H_

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "room/kcp/kcp_core.h"

namespace vexo_test {

struct KcpAccessNodeConfig {
  std::string key;    // 16 raw octets.
  std::string token;  // Expected in every datagram.
  // Answer to a decrypted request; nullopt sends nothing.
  std::function<std::optional<std::string>(const std::string&)> handler;
  uint16_t reply_header_length = 4;
  bool short_reply = false;     // Sends a 10-octet KCP message.
  bool foreign_sender = false;  // Replies from a second socket.
  int reply_delay_ms = 0;
};

class KcpAccessNode {
 public:
  explicit KcpAccessNode(const KcpAccessNodeConfig& config) : config_(config) {
    fd_ = OpenSocket(&port_);
    if (config_.foreign_sender)
      foreign_fd_ = OpenSocket(nullptr);
    thread_ = std::thread([this] { Run(); });
  }
  ~KcpAccessNode() {
    stop_ = true;
    if (thread_.joinable())
      thread_.join();
    for (auto& entry : clients_)
      vexo::KcpRelease(entry.second->kcp);
    if (fd_ >= 0)
      close(fd_);
    if (foreign_fd_ >= 0)
      close(foreign_fd_);
  }
  bool ok() const { return fd_ >= 0; }
  uint16_t port() const { return port_; }
  int requests() const { return requests_.load(); }
  int bad_token_datagrams() const { return bad_tokens_.load(); }
  std::string last_request() {
    std::lock_guard<std::mutex> lock(mutex_);
    return last_request_;
  }
  std::string last_request_id() {
    std::lock_guard<std::mutex> lock(mutex_);
    return last_request_id_;
  }
  std::string last_iv() {
    std::lock_guard<std::mutex> lock(mutex_);
    return last_iv_;
  }
  std::string last_ciphertext() {
    std::lock_guard<std::mutex> lock(mutex_);
    return last_ciphertext_;
  }

  static std::string AesCtr(const std::string& key,
                            const std::string& iv,
                            const std::string& in) {
    std::string out(in.size(), '\0');
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    int len = 0;
    EVP_EncryptInit_ex(ctx, EVP_aes_128_ctr(), nullptr,
                       reinterpret_cast<const unsigned char*>(key.data()),
                       reinterpret_cast<const unsigned char*>(iv.data()));
    if (!in.empty())
      EVP_EncryptUpdate(ctx, reinterpret_cast<unsigned char*>(&out[0]), &len,
                        reinterpret_cast<const unsigned char*>(in.data()),
                        static_cast<int>(in.size()));
    EVP_CIPHER_CTX_free(ctx);
    return out;
  }

 private:
  struct Client {
    KcpAccessNode* node;
    sockaddr_in address;
    vexo::KcpControlBlock* kcp;
    std::vector<std::pair<int64_t, std::string>> delayed;
  };

  static int OpenSocket(uint16_t* port) {
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0)
      return -1;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) {
      close(fd);
      return -1;
    }
    socklen_t len = sizeof(addr);
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    if (port)
      *port = ntohs(addr.sin_port);
    return fd;
  }

  static int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }

  static int Output(const char* data,
                    int len,
                    vexo::KcpControlBlock*,
                    void* user) {
    auto* client = static_cast<Client*>(user);
    KcpAccessNode* node = client->node;
    uint16_t h = node->config_.reply_header_length;
    std::string datagram(4, '\0');
    datagram[0] = static_cast<char>(0xC6);
    datagram[1] = 0;
    datagram[2] = static_cast<char>(h >> 8);
    datagram[3] = static_cast<char>(h & 0xff);
    datagram.append(data, static_cast<size_t>(len));
    if (h > 4)
      datagram.append(h - 4, '\0');
    int fd = node->foreign_fd_ >= 0 ? node->foreign_fd_ : node->fd_;
    sendto(fd, datagram.data(), datagram.size(), 0,
           reinterpret_cast<const sockaddr*>(&client->address),
           sizeof(client->address));
    return 0;
  }

  void Run() {
    std::vector<char> buf(65536);
    while (!stop_) {
      pollfd pfd{fd_, POLLIN, 0};
      poll(&pfd, 1, 5);
      if (pfd.revents & POLLIN) {
        sockaddr_in from{};
        socklen_t from_len = sizeof(from);
        ssize_t n = recvfrom(fd_, buf.data(), buf.size(), 0,
                             reinterpret_cast<sockaddr*>(&from), &from_len);
        if (n > 0)
          OnDatagram(buf.data(), static_cast<size_t>(n), from);
      }
      uint32_t now = static_cast<uint32_t>(NowMs());
      for (auto& entry : clients_) {
        Client& client = *entry.second;
        for (auto it = client.delayed.begin(); it != client.delayed.end();) {
          if (it->first <= NowMs()) {
            vexo::KcpSend(client.kcp, it->second.data(),
                          static_cast<int>(it->second.size()));
            it = client.delayed.erase(it);
          } else {
            ++it;
          }
        }
        vexo::KcpUpdate(client.kcp, now);
      }
    }
  }

  void OnDatagram(const char* data, size_t size, const sockaddr_in& from) {
    if (size < 8 || static_cast<uint8_t>(data[0]) != 0xC6 || data[1] != 0)
      return;
    size_t h =
        (static_cast<uint8_t>(data[2]) << 8) | static_cast<uint8_t>(data[3]);
    if (h < 8 || h > size)
      return;
    if (std::string(data + 8, h - 8) != config_.token) {
      ++bad_tokens_;
      return;
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      last_request_id_.assign(data + 4, 4);
    }
    uint64_t key =
        (static_cast<uint64_t>(from.sin_addr.s_addr) << 16) | from.sin_port;
    auto it = clients_.find(key);
    if (it == clients_.end()) {
      auto client = std::make_unique<Client>();
      client->node = this;
      client->address = from;
      client->kcp = vexo::KcpCreate(0, client.get(), true, true);
      vexo::KcpSetOutput(client->kcp, &KcpAccessNode::Output);
      vexo::KcpNoDelay(client->kcp, 1, 10, 2, 1);
      vexo::KcpWndSize(client->kcp, 4096, 4096);
      vexo::KcpSetMtu(client->kcp, 1192);
      vexo::KcpUpdate(client->kcp, static_cast<uint32_t>(NowMs()));
      it = clients_.emplace(key, std::move(client)).first;
    }
    Client& client = *it->second;
    vexo::KcpInput(client.kcp, data + h, static_cast<long>(size - h));
    std::vector<char> message(1 << 20);
    int n;
    while ((n = vexo::KcpRecv(client.kcp, message.data(),
                              static_cast<int>(message.size()))) >= 0) {
      if (n < 16)
        continue;
      std::string iv(message.data(), 16);
      std::string cipher(message.data() + 16, static_cast<size_t>(n) - 16);
      std::string plain = AesCtr(config_.key, iv, cipher);
      {
        std::lock_guard<std::mutex> lock(mutex_);
        last_request_ = plain;
        last_iv_ = iv;
        last_ciphertext_ = cipher;
      }
      ++requests_;
      std::optional<std::string> answer;
      if (config_.handler)
        answer = config_.handler(plain);
      if (!answer)
        continue;
      std::string reply;
      if (config_.short_reply) {
        reply.assign(10, 'z');
      } else {
        std::string reply_iv(16, '\0');
        RAND_bytes(reinterpret_cast<unsigned char*>(&reply_iv[0]), 16);
        reply = reply_iv + AesCtr(config_.key, reply_iv, *answer);
      }
      client.delayed.emplace_back(NowMs() + config_.reply_delay_ms, reply);
    }
    vexo::KcpFlush(client.kcp);
  }

  KcpAccessNodeConfig config_;
  int fd_ = -1;
  int foreign_fd_ = -1;
  uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::map<uint64_t, std::unique_ptr<Client>> clients_;
  std::atomic<int> requests_{0};
  std::atomic<int> bad_tokens_{0};
  std::mutex mutex_;
  std::string last_request_;
  std::string last_request_id_;
  std::string last_iv_;
  std::string last_ciphertext_;
};

}  // namespace vexo_test

#endif  // TESTS_TOOLS_KCP_ACCESS_NODE_KCP_ACCESS_NODE_H_
