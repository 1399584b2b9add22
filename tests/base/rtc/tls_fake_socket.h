#ifndef TESTS_BASE_RTC_TLS_FAKE_SOCKET_H_
#define TESTS_BASE_RTC_TLS_FAKE_SOCKET_H_

#include <errno.h>
#include <string.h>

#include <algorithm>
#include <string>

#include "base/rtc/sigslot.h"
#include "base/rtc/socket.h"
#include "base/rtc/socket_address.h"

namespace rtc {
namespace tls_test {

// An in-memory Socket: the test completes connections, delivers octets and
// closes from the peer side, and reads what was sent. Events fire
// synchronously.
class FakeSocket : public Socket {
 public:
  SocketAddress GetLocalAddress() const override { return local; }
  SocketAddress GetRemoteAddress() const override { return remote; }
  int Bind(const SocketAddress& addr) override {
    local = addr;
    return 0;
  }
  int Connect(const SocketAddress& addr) override {
    remote = addr;
    state = CS_CONNECTING;
    ++connect_calls;
    return connect_result;
  }
  int Send(const void* pv, size_t cb) override {
    if (send_error) {
      error = send_error;
      return -1;
    }
    if (block_sends) {
      error = EWOULDBLOCK;
      return -1;
    }
    sent.append(static_cast<const char*>(pv), cb);
    return static_cast<int>(cb);
  }
  int SendTo(const void* pv, size_t cb, const SocketAddress&) override {
    return Send(pv, cb);
  }
  int Recv(void* pv, size_t cb, int64_t*) override {
    ++recv_calls;
    if (incoming.empty()) {
      if (peer_closed)
        return 0;
      error = EWOULDBLOCK;
      return -1;
    }
    size_t n = std::min(cb, incoming.size());
    memcpy(pv, incoming.data(), n);
    incoming.erase(0, n);
    return static_cast<int>(n);
  }
  int RecvFrom(void* pv, size_t cb, SocketAddress* from, int64_t* ts) override {
    if (from)
      *from = remote;
    return Recv(pv, cb, ts);
  }
  int Listen(int) override { return -1; }
  Socket* Accept(SocketAddress*) override { return nullptr; }
  int Close() override {
    state = CS_CLOSED;
    ++close_calls;
    return 0;
  }
  int GetError() const override { return error; }
  void SetError(int e) override { error = e; }
  ConnState GetState() const override { return state; }
  int GetOption(Option, int*) override { return -1; }
  int SetOption(Option, int) override { return -1; }
  bool RebindToNetwork() override { return false; }

  // Peer-side actions.
  void CompleteConnect() {
    state = CS_CONNECTED;
    SignalConnectEvent(this);
  }
  void Deliver(const std::string& data) {
    incoming += data;
    SignalReadEvent(this);
  }
  void PeerClose(int err) {
    state = CS_CLOSED;
    SignalCloseEvent(this, err);
  }
  // Takes what was sent so far.
  std::string TakeSent() {
    std::string out;
    out.swap(sent);
    return out;
  }

  SocketAddress local{"127.0.0.1", 5000};
  SocketAddress remote;
  std::string sent;
  std::string incoming;
  ConnState state = CS_CLOSED;
  int error = 0;
  int connect_result = 0;
  int connect_calls = 0;
  int close_calls = 0;
  int recv_calls = 0;
  bool block_sends = false;
  int send_error = 0;  // Fails every Send with this error when not 0.
  bool peer_closed = false;
};

// Counts the events of a socket.
class SocketEvents : public SignalReceiver {
 public:
  explicit SocketEvents(Socket* socket) {
    socket->SignalConnectEvent.Connect(this, &SocketEvents::OnConnect);
    socket->SignalReadEvent.Connect(this, &SocketEvents::OnRead);
    socket->SignalWriteEvent.Connect(this, &SocketEvents::OnWrite);
    socket->SignalCloseEvent.Connect(this, &SocketEvents::OnClose);
  }
  void OnConnect(Socket*) { ++connects; }
  void OnRead(Socket*) { ++reads; }
  void OnWrite(Socket*) { ++writes; }
  void OnClose(Socket*, int err) {
    ++closes;
    close_error = err;
  }
  int connects = 0;
  int reads = 0;
  int writes = 0;
  int closes = 0;
  int close_error = -1;
};

}  // namespace tls_test
}  // namespace rtc

#endif  // TESTS_BASE_RTC_TLS_FAKE_SOCKET_H_
