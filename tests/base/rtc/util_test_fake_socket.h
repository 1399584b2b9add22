#ifndef TESTS_BASE_RTC_UTIL_TEST_FAKE_SOCKET_H_
#define TESTS_BASE_RTC_UTIL_TEST_FAKE_SOCKET_H_

#include <errno.h>
#include <string.h>

#include <algorithm>
#include <deque>
#include <string>

#include "base/rtc/socket.h"

namespace rtc {
namespace test {

// A scripted Socket: Recv hands out queued chunks (one datagram each when it
// stands for a datagram socket), Send accepts up to `send_limit` octets per
// call and records them, Accept hands out `accepted`.
class FakeStreamSocket : public Socket {
 public:
  FakeStreamSocket() = default;
  ~FakeStreamSocket() override { delete accepted; }

  SocketAddress GetLocalAddress() const override { return local; }
  SocketAddress GetRemoteAddress() const override { return remote; }
  int Bind(const SocketAddress& addr) override {
    if (bind_error) {
      error = bind_error;
      return -1;
    }
    local = addr;
    return 0;
  }
  int Connect(const SocketAddress& addr) override {
    if (connect_error) {
      error = connect_error;
      return -1;
    }
    remote = addr;
    state = CS_CONNECTING;
    return 0;
  }
  int Send(const void* pv, size_t cb) override {
    if (send_blocked) {
      error = EWOULDBLOCK;
      return -1;
    }
    size_t n = std::min(cb, send_limit);
    sent.append(static_cast<const char*>(pv), n);
    return static_cast<int>(n);
  }
  int SendTo(const void* pv, size_t cb, const SocketAddress&) override {
    return Send(pv, cb);
  }
  int Recv(void* pv, size_t cb, int64_t* timestamp) override {
    if (timestamp)
      *timestamp = receive_time_us;
    if (chunks.empty()) {
      error = recv_error;
      return -1;
    }
    std::string& front = chunks.front();
    size_t n = std::min(cb, front.size());
    memcpy(pv, front.data(), n);
    front.erase(0, n);
    if (front.empty())
      chunks.pop_front();
    return static_cast<int>(n);
  }
  // The source is `remote`, written only when a chunk is handed out.
  int RecvFrom(void* pv,
               size_t cb,
               SocketAddress* paddr,
               int64_t* timestamp) override {
    int result = Recv(pv, cb, timestamp);
    if (result >= 0 && paddr)
      *paddr = remote;
    return result;
  }
  int Listen(int) override { return 0; }
  // Hands out `accepted` (the caller owns it then); null with EWOULDBLOCK
  // when there is none.
  Socket* Accept(SocketAddress* paddr) override {
    Socket* result = accepted;
    accepted = nullptr;
    if (!result) {
      error = EWOULDBLOCK;
      return nullptr;
    }
    if (paddr)
      *paddr = result->GetRemoteAddress();
    return result;
  }
  int Close() override {
    state = CS_CLOSED;
    return 0;
  }
  int GetError() const override { return error; }
  void SetError(int e) override { error = e; }
  ConnState GetState() const override { return state; }
  int GetOption(Option, int*) override { return -1; }
  int SetOption(Option, int) override { return -1; }
  bool RebindToNetwork() override { return false; }

  // Delivers a read event for the queued chunks.
  void DeliverRead(const std::string& chunk) {
    chunks.push_back(chunk);
    SignalReadEvent(this);
  }

  SocketAddress local;
  SocketAddress remote;
  std::deque<std::string> chunks;
  std::string sent;
  size_t send_limit = 1 << 20;
  bool send_blocked = false;
  // What Recv reports: the error when no chunk waits, the receive time.
  int recv_error = EWOULDBLOCK;
  int64_t receive_time_us = -1;
  Socket* accepted = nullptr;
  // Nonzero: Bind or Connect fails with this error.
  int bind_error = 0;
  int connect_error = 0;
  int error = 0;
  ConnState state = CS_CONNECTED;
};

}  // namespace test
}  // namespace rtc

#endif  // TESTS_BASE_RTC_UTIL_TEST_FAKE_SOCKET_H_
