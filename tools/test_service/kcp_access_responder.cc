#include "tools/test_service/kcp_access_responder.h"

#include <arpa/inet.h>
#include <openssl/rand.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <vector>

#include "room/kcp/kcp_core.h"
#include "room/kcp/kcp_get_access_client.h"
#include "tools/test_service/service_log.h"

namespace corvane_test_service {

struct KcpAccessResponder::Client {
  KcpAccessResponder* owner = nullptr;
  sockaddr_in address{};
  vexo::KcpControlBlock* kcp = nullptr;
  int64_t last_seen_ms = 0;
};

KcpAccessResponder::KcpAccessResponder() = default;

KcpAccessResponder::~KcpAccessResponder() {
  Stop();
}

bool KcpAccessResponder::ParseRequestDatagram(const char* data,
                                              size_t size,
                                              std::string* token,
                                              size_t* kcp_offset) {
  if (!data || size < 8 || static_cast<uint8_t>(data[0]) != 0xC6 ||
      data[1] != 0) {
    return false;
  }
  const size_t h = (static_cast<size_t>(static_cast<uint8_t>(data[2])) << 8) |
                   static_cast<uint8_t>(data[3]);
  if (h < 8 || h >= size)
    return false;
  token->assign(data + 8, h - 8);
  *kcp_offset = h;
  return true;
}

bool KcpAccessResponder::Start(const std::string& token,
                               const std::string& msg_key,
                               Handler handler,
                               Clock clock) {
  if (fd_ >= 0 || !vexo::kcp_access::DecodeKey(msg_key, &key_))
    return false;
  token_ = token;
  handler_ = std::move(handler);
  clock_ = std::move(clock);
  fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd_ < 0)
    return false;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof(addr);
  if (bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 ||
      getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    close(fd_);
    fd_ = -1;
    return false;
  }
  port_ = ntohs(addr.sin_port);
  stop_ = false;
  thread_ = std::thread([this] { Run(); });
  return true;
}

void KcpAccessResponder::Stop() {
  stop_ = true;
  if (thread_.joinable())
    thread_.join();
  for (auto& entry : clients_)
    vexo::KcpRelease(entry.second->kcp);
  clients_.clear();
  if (fd_ >= 0)
    close(fd_);
  fd_ = -1;
}

int64_t KcpAccessResponder::Now() const {
  if (clock_)
    return clock_();
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

int KcpAccessResponder::Output(const char* data,
                               int len,
                               vexo::KcpControlBlock*,
                               void* user) {
  auto* client = static_cast<Client*>(user);
  std::string datagram("\xC6\x00\x00\x04", 4);
  datagram.append(data, static_cast<size_t>(len));
  sendto(client->owner->fd_, datagram.data(), datagram.size(), 0,
         reinterpret_cast<const sockaddr*>(&client->address),
         sizeof(client->address));
  return 0;
}

void KcpAccessResponder::Run() {
  std::vector<char> buf(65536);
  while (!stop_) {
    pollfd pfd{fd_, POLLIN, 0};
    poll(&pfd, 1, 10);
    if (pfd.revents & POLLIN) {
      sockaddr_in from{};
      socklen_t from_len = sizeof(from);
      ssize_t n = recvfrom(fd_, buf.data(), buf.size(), 0,
                           reinterpret_cast<sockaddr*>(&from), &from_len);
      if (n > 0)
        OnDatagram(buf.data(), static_cast<size_t>(n), from);
    }
    const int64_t now = Now();
    for (auto it = clients_.begin(); it != clients_.end();) {
      if (now - it->second->last_seen_ms > 60000) {
        vexo::KcpRelease(it->second->kcp);
        it = clients_.erase(it);
        continue;
      }
      vexo::KcpUpdate(it->second->kcp, static_cast<uint32_t>(now));
      ++it;
    }
  }
}

void KcpAccessResponder::OnDatagram(const char* data,
                                    size_t size,
                                    const sockaddr_in& from) {
  std::string token;
  size_t offset = 0;
  if (!ParseRequestDatagram(data, size, &token, &offset)) {
    ServiceLog() << "kcp access: malformed datagram of " << size
                 << " octets dropped";
    return;
  }
  if (token != token_) {
    ServiceLog() << "kcp access: wrong token, datagram dropped";
    return;
  }
  const uint64_t key =
      (static_cast<uint64_t>(from.sin_addr.s_addr) << 16) | from.sin_port;
  auto it = clients_.find(key);
  if (it == clients_.end()) {
    if (clients_.size() >= kMaxClients) {
      ServiceLog() << "kcp access: too many clients, datagram dropped";
      return;
    }
    auto client = std::make_unique<Client>();
    client->owner = this;
    client->address = from;
    client->kcp = vexo::KcpCreate(0, client.get(), true, true);
    vexo::KcpSetOutput(client->kcp, &KcpAccessResponder::Output);
    vexo::KcpNoDelay(client->kcp, 1, 10, 2, 1);
    vexo::KcpWndSize(client->kcp, 4096, 4096);
    vexo::KcpSetMtu(client->kcp, 1192);
    vexo::KcpUpdate(client->kcp, static_cast<uint32_t>(Now()));
    it = clients_.emplace(key, std::move(client)).first;
  }
  Client* client = it->second.get();
  client->last_seen_ms = Now();
  if (vexo::KcpInput(client->kcp, data + offset,
                     static_cast<long>(size - offset)) < 0) {
    ServiceLog() << "kcp access: KCP data rejected";
    return;
  }
  std::vector<char> message;
  int peek;
  while ((peek = vexo::KcpPeekSize(client->kcp)) >= 0) {
    message.resize(static_cast<size_t>(peek) + 1);
    int n = vexo::KcpRecv(client->kcp, message.data(),
                          static_cast<int>(message.size()));
    if (n < 0)
      break;
    OnMessage(client, message.data(), static_cast<size_t>(n));
  }
  vexo::KcpFlush(client->kcp);
}

void KcpAccessResponder::OnMessage(Client* client,
                                   const char* data,
                                   size_t size) {
  constexpr size_t kIv = vexo::kcp_access::kIvSize;
  std::string plain;
  if (size <= kIv ||
      !vexo::kcp_access::Crypt(key_, reinterpret_cast<const uint8_t*>(data),
                               data + kIv, size - kIv, &plain)) {
    ServiceLog() << "kcp access: message of " << size
                 << " octets cannot be decrypted, dropped";
    return;
  }
  const std::string answer = handler_ ? handler_(plain) : std::string();
  uint8_t iv[kIv];
  RAND_bytes(iv, sizeof(iv));
  std::string cipher;
  if (!vexo::kcp_access::Crypt(key_, iv, answer.data(), answer.size(),
                               &cipher)) {
    ServiceLog() << "kcp access: answer encryption failed";
    return;
  }
  std::string reply(reinterpret_cast<const char*>(iv), kIv);
  reply += cipher;
  vexo::KcpSend(client->kcp, reply.data(), static_cast<int>(reply.size()));
}

}  // namespace corvane_test_service
