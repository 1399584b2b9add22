#ifndef BASE_RTC_PHYSICAL_SOCKET_SERVER_H_
#define BASE_RTC_PHYSICAL_SOCKET_SERVER_H_

#include <sys/socket.h>

#include <cstdint>
#include <memory>
#include <set>
#include <unordered_map>
#include <vector>

#include "base/rtc/critical_section.h"
#include "base/rtc/sigslot.h"
#include "base/rtc/socket.h"
#include "base/rtc/socket_address.h"
#include "base/rtc/socket_server.h"

struct epoll_event;

namespace rtc {

class AsyncHostResolver;
class HostResolver;
class IPAddress;
class SignalPipeDispatcher;
class WakeUpDispatcher;

// An object whose descriptor the server watches. Owned by whoever created
// it, never by the server.
class Dispatcher {
 public:
  virtual ~Dispatcher() {}
  // IoEvent bits to watch.
  virtual uint32_t RequestedEvents() = 0;
  // First step of a delivery.
  virtual void PrepareEvents(uint32_t ff) = 0;
  // Second step of a delivery, with the descriptor's errno-style error.
  virtual void HandleEvents(uint32_t ff, int err) = 0;
  // The watched descriptor, -1 when there is none.
  virtual int Descriptor() = 0;
  // Whether a readable descriptor has reached its end (peer closed).
  virtual bool IsDescriptorClosed() = 0;
};

// Binds sockets to a particular network. No part of the system installs
// one; the results are 0 success, kNotImplemented, or another failure code.
class NetworkBinder {
 public:
  static constexpr int kNotImplemented = -2;
  virtual ~NetworkBinder() {}
  virtual int BindSocketToNetwork(int socket_fd, const IPAddress& address) = 0;
};

// The socket server of threads that do network I/O. It waits with epoll, or
// with select() when no epoll instance can be made (or when asked to), wakes
// through a pipe, and can route POSIX signals to handlers that run on the
// waiting thread.
//
// Dispatcher handlers (and so every socket signal) run on the waiting thread
// under the server's recursive lock. Add, Remove, Reregister, WakeUp, socket
// creation and SetSignalHandler may be called from any thread.
class PhysicalSocketServer : public SocketServer {
 public:
  enum class Multiplexer { kEpoll, kSelect };

  PhysicalSocketServer();
  explicit PhysicalSocketServer(Multiplexer multiplexer);
  ~PhysicalSocketServer() override;

  Socket* CreateBlockingSocket(int family, int type) override;
  Socket* CreateEventSocket(int family, int type) override;
  // A watched socket over an existing descriptor (an accepted connection).
  virtual Socket* WrapDescriptor(int fd);

  // Handler values SIG_DFL and SIG_IGN restore the system's handling; any
  // other handler runs on the waiting thread inside Wait.
  virtual bool SetSignalHandler(int signum, void (*handler)(int));

  bool Wait(int timeout_ms, bool process_io) override;
  void WakeUp() override;

  void Add(Dispatcher* dispatcher);
  void Remove(Dispatcher* dispatcher);
  // The dispatcher's requested events changed.
  void Reregister(Dispatcher* dispatcher);

  void set_network_binder(NetworkBinder* binder) { network_binder_ = binder; }
  NetworkBinder* network_binder() const { return network_binder_; }

  // True while the epoll wait is in use.
  bool uses_epoll() const { return epoll_fd_ != -1; }
  // epoll_ctl calls made so far (for the statistics and tests).
  int64_t epoll_registrations() const { return epoll_registrations_; }

 private:
  friend class WakeUpDispatcher;

  enum class EpollChange { kAdd, kModify, kDelete };

  bool WaitEpoll(int timeout_ms);
  bool WaitSelect(int timeout_ms, bool process_io);
  void SetEpollEvent(Dispatcher* dispatcher, EpollChange change);
  // Brings the descriptor's epoll registration to exactly `events` (0
  // takes it out of the set).
  void SetEpollMask(Dispatcher* dispatcher, uint32_t events);
  void ApplyPendingChanges();
  static void DeliverEvents(Dispatcher* dispatcher,
                            bool readable,
                            bool writable,
                            bool check_error);

  NetworkBinder* network_binder_ = nullptr;
  std::unique_ptr<SignalPipeDispatcher> signal_dispatcher_;
  int epoll_fd_ = -1;
  std::vector<epoll_event> epoll_events_;
  // The epoll events each registered dispatcher's descriptor is in the set
  // with; absent when it is not in the set.
  std::unordered_map<Dispatcher*, uint32_t> epoll_masks_;
  int64_t epoll_registrations_ = 0;
  std::set<Dispatcher*> dispatchers_;
  std::set<Dispatcher*> pending_add_dispatchers_;
  std::set<Dispatcher*> pending_remove_dispatchers_;
  bool processing_dispatchers_ = false;
  std::unique_ptr<WakeUpDispatcher> signal_wakeup_;
  CriticalSection crit_;
  bool fwait_ = false;
};

std::unique_ptr<SocketServer> CreatePhysicalSocketServer();

// A socket over one operating-system descriptor. Not registered with the
// server by itself: see DispatchedSocket.
class PhysicalSocket : public Socket, public SignalReceiver {
 public:
  PhysicalSocket(PhysicalSocketServer* ss, int s = -1);
  ~PhysicalSocket() override;

  // Creates the descriptor (closing an open one first).
  virtual bool Open(int family, int type);

  SocketAddress GetLocalAddress() const override;
  SocketAddress GetRemoteAddress() const override;

  int Bind(const SocketAddress& bind_addr) override;
  int Connect(const SocketAddress& addr) override;

  int GetError() const override;
  void SetError(int error) override;

  ConnState GetState() const override;

  int GetOption(Option opt, int* value) override;
  int SetOption(Option opt, int value) override;

  int Send(const void* pv, size_t cb) override;
  int SendTo(const void* buffer,
             size_t length,
             const SocketAddress& addr) override;

  int Recv(void* buffer, size_t length, int64_t* timestamp) override;
  int RecvFrom(void* buffer,
               size_t length,
               SocketAddress* out_addr,
               int64_t* timestamp) override;

  int Listen(int backlog) override;
  Socket* Accept(SocketAddress* out_addr) override;

  int Close() override;
  bool RebindToNetwork() override;

  PhysicalSocketServer* socketserver() { return ss_; }
  int descriptor() const { return s_; }
  uint8_t interest() const { return interest_; }

 protected:
  int ConnectResolved(const SocketAddress& connect_addr);

  // The plain system calls; tests override them to simulate the network.
  virtual int RawAccept(int socket, sockaddr* addr, socklen_t* addrlen);
  virtual int RawSend(int socket, const char* buf, int len, int flags);
  virtual int RawSendTo(int socket,
                        const char* buf,
                        int len,
                        int flags,
                        const struct sockaddr* dest_addr,
                        socklen_t addrlen);

  void OnResolved(HostResolver* resolver);

  // The common end of Send and SendTo: records the error and re-arms Write
  // after a short or blocked send.
  int FinishSend(int sent, size_t length);
  // The common end of Recv and RecvFrom, after the error is recorded:
  // re-arms Read and logs a real failure under `operation`.
  int FinishRecv(int received, const char* operation);

  void UpdateLastError();

  virtual void SetInterest(uint8_t events);
  virtual void AddInterest(uint8_t events);
  virtual void RemoveInterest(uint8_t events);

  static int TranslateOption(Option opt, int* slevel, int* sopt);

  PhysicalSocketServer* ss_;
  int s_;
  bool udp_ = false;
  CriticalSection crit_;
  int error_ = 0;  // Guarded by crit_.
  ConnState state_;
  AsyncHostResolver* resolver_ = nullptr;
  uint8_t interest_ = 0;
  SocketAddress bind_addr_;
};

// A PhysicalSocket registered with its server: readiness of its descriptor
// turns into the socket's signals on the server's thread.
class DispatchedSocket : public PhysicalSocket, public Dispatcher {
 public:
  explicit DispatchedSocket(PhysicalSocketServer* ss);
  DispatchedSocket(int s, PhysicalSocketServer* ss);
  ~DispatchedSocket() override;

  // Takes over an existing descriptor (connected: Read and Write wanted).
  bool Initialize();
  bool Open(int family, int type) override;

  uint32_t RequestedEvents() override;
  void PrepareEvents(uint32_t ff) override;
  void HandleEvents(uint32_t ff, int err) override;
  int Descriptor() override;
  bool IsDescriptorClosed() override;

  int Close() override;

 protected:
  void SetInterest(uint8_t events) override;
  void AddInterest(uint8_t events) override;
  void RemoveInterest(uint8_t events) override;
};

}  // namespace rtc

#endif  // BASE_RTC_PHYSICAL_SOCKET_SERVER_H_
