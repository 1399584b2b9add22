#include "base/rtc/physical_socket_server.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/select.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <map>

#include "base/rtc/async_resolver.h"
#include "base/rtc/ip_address.h"
#include "base/rtc/logging.h"
#include "base/rtc/time_utils.h"

namespace rtc {

namespace {

constexpr size_t kInitialEpollEvents = 128;
constexpr size_t kMaxEpollEvents = 8192;
// select() can only watch descriptors below FD_SETSIZE.
constexpr int kMaxSelectDescriptor = FD_SETSIZE;
constexpr int kNumPosixSignals = 128;

bool SetNonBlocking(int fd) {
  int flags = fcntl(fd, F_GETFL, 0);
  if (flags < 0)
    return false;
  return fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

}  // namespace

// Wakes a running Wait from any thread through a pipe. Its own lock keeps
// WakeUp from ever taking the server lock.
class WakeUpDispatcher : public Dispatcher {
 public:
  WakeUpDispatcher(PhysicalSocketServer* ss, bool* wait_flag)
      : ss_(ss), wait_flag_(wait_flag) {
    afd_[0] = afd_[1] = -1;
    int result = pipe(afd_);
    if (result < 0) {
      RTC_LOG(LS_ERROR) << "pipe failed, err: " << result
                        << ", desc: " << std::strerror(errno);
      afd_[0] = afd_[1] = -1;
    }
    ss_->Add(this);
  }

  ~WakeUpDispatcher() override {
    ss_->Remove(this);
    if (afd_[0] >= 0)
      close(afd_[0]);
    if (afd_[1] >= 0)
      close(afd_[1]);
  }

  void Signal() {
    CritScope cs(&crit_);
    if (!fSignaled_ && afd_[1] >= 0) {
      const uint8_t b[1] = {0};
      if (write(afd_[1], b, sizeof(b)) == 1)
        fSignaled_ = true;
    }
  }

  uint32_t RequestedEvents() override { return IO_EVENT_READ; }

  void PrepareEvents(uint32_t) override {
    CritScope cs(&crit_);
    if (fSignaled_) {
      uint8_t b[4];
      // The octet is there: the pipe is only written when fSignaled_ was
      // false, and only read here when it is true.
      ssize_t res = read(afd_[0], b, sizeof(b));
      (void)res;
      fSignaled_ = false;
    }
  }

  void HandleEvents(uint32_t, int) override {
    if (wait_flag_)
      *wait_flag_ = false;
  }

  int Descriptor() override { return afd_[0]; }
  bool IsDescriptorClosed() override { return false; }

 private:
  PhysicalSocketServer* const ss_;
  bool* const wait_flag_;
  int afd_[2];
  bool fSignaled_ = false;
  CriticalSection crit_;
};

// One per process, never destroyed: the pipe through which POSIX signal
// handlers hand their signal numbers to the waiting thread.
class SignalPipe {
 public:
  static SignalPipe* Instance() {
    static SignalPipe* const instance = new SignalPipe();
    return instance;
  }

  // Runs in signal context: one store and one write.
  void OnSignal(int signum) {
    if (signum < 0 || signum >= kNumPosixSignals)
      return;
    received_[signum].store(1, std::memory_order_relaxed);
    if (afd_[1] >= 0) {
      const uint8_t b[1] = {0};
      ssize_t res = write(afd_[1], b, sizeof(b));
      (void)res;
    }
  }

  bool TakeSignal(int signum) {
    return received_[signum].exchange(0, std::memory_order_relaxed) != 0;
  }

  int read_fd() const { return afd_[0]; }

 private:
  SignalPipe() {
    afd_[0] = afd_[1] = -1;
    for (auto& flag : received_)
      flag.store(0);
    if (pipe(afd_) < 0) {
      RTC_LOG_ERRNO(LS_ERROR) << "pipe failed";
      afd_[0] = afd_[1] = -1;
      return;
    }
    if (!SetNonBlocking(afd_[0]))
      RTC_LOG_ERRNO(LS_WARNING) << "fcntl #1 failed";
    if (!SetNonBlocking(afd_[1]))
      RTC_LOG_ERRNO(LS_WARNING) << "fcntl #2 failed";
  }

  int afd_[2];
  std::atomic<uint8_t> received_[kNumPosixSignals];
};

void OnPosixSignal(int signum) {
  SignalPipe::Instance()->OnSignal(signum);
}

// Runs the handlers registered with SetSignalHandler on the waiting thread.
class SignalPipeDispatcher : public Dispatcher {
 public:
  explicit SignalPipeDispatcher(PhysicalSocketServer* ss) : ss_(ss) {
    // Made here, before any handler is installed: the signal handler must
    // find it ready (allocating or logging there is not signal-safe).
    SignalPipe::Instance();
  }
  ~SignalPipeDispatcher() override { ss_->Remove(this); }

  uint32_t RequestedEvents() override { return IO_EVENT_READ; }

  void PrepareEvents(uint32_t) override {
    uint8_t b[16];
    ssize_t ret = read(SignalPipe::Instance()->read_fd(), b, sizeof(b));
    if (ret < 0) {
      RTC_LOG_ERRNO(LS_WARNING) << "Error in read()";
    } else if (ret == 0) {
      RTC_LOG(LS_WARNING) << "Should have read at least one byte";
    }
  }

  void HandleEvents(uint32_t, int) override {
    for (int signum = 0; signum < kNumPosixSignals; ++signum) {
      if (!SignalPipe::Instance()->TakeSignal(signum))
        continue;
      auto it = handlers_.find(signum);
      if (it == handlers_.end()) {
        RTC_LOG(LS_INFO) << "Received signal with no handler: " << signum;
      } else {
        (*it->second)(signum);
      }
    }
  }

  int Descriptor() override { return SignalPipe::Instance()->read_fd(); }
  bool IsDescriptorClosed() override { return false; }

  void SetHandler(int signum, void (*handler)(int)) {
    handlers_[signum] = handler;
  }
  void ClearHandler(int signum) { handlers_.erase(signum); }
  bool HasHandlers() const { return !handlers_.empty(); }

 private:
  PhysicalSocketServer* const ss_;
  std::map<int, void (*)(int)> handlers_;
};

// ---------------------------------------------------------------------------
// PhysicalSocketServer

PhysicalSocketServer::PhysicalSocketServer()
    : PhysicalSocketServer(Multiplexer::kEpoll) {}

PhysicalSocketServer::PhysicalSocketServer(Multiplexer multiplexer) {
  if (multiplexer == Multiplexer::kEpoll) {
    epoll_fd_ = epoll_create1(EPOLL_CLOEXEC);
    if (epoll_fd_ == -1)
      RTC_LOG_ERRNO(LS_WARNING) << "epoll create";
  }
  signal_wakeup_.reset(new WakeUpDispatcher(this, &fwait_));
}

PhysicalSocketServer::~PhysicalSocketServer() {
  signal_dispatcher_.reset();
  signal_wakeup_.reset();
  if (epoll_fd_ != -1)
    close(epoll_fd_);
}

std::unique_ptr<SocketServer> CreatePhysicalSocketServer() {
  return std::unique_ptr<SocketServer>(new PhysicalSocketServer());
}

void PhysicalSocketServer::WakeUp() {
  signal_wakeup_->Signal();
}

Socket* PhysicalSocketServer::CreateBlockingSocket(int family, int type) {
  PhysicalSocket* socket = new PhysicalSocket(this);
  if (socket->Open(family, type))
    return socket;
  delete socket;
  return nullptr;
}

Socket* PhysicalSocketServer::CreateEventSocket(int family, int type) {
  DispatchedSocket* dispatcher = new DispatchedSocket(this);
  // DispatchedSocket::Open makes the descriptor non-blocking and adds it.
  if (dispatcher->Open(family, type))
    return dispatcher;
  delete dispatcher;
  return nullptr;
}

Socket* PhysicalSocketServer::WrapDescriptor(int s) {
  DispatchedSocket* dispatcher = new DispatchedSocket(s, this);
  if (dispatcher->Initialize())
    return dispatcher;
  delete dispatcher;
  return nullptr;
}

void PhysicalSocketServer::Add(Dispatcher* pdispatcher) {
  CritScope cs(&crit_);
  if (processing_dispatchers_) {
    pending_remove_dispatchers_.erase(pdispatcher);
    pending_add_dispatchers_.insert(pdispatcher);
  } else {
    dispatchers_.insert(pdispatcher);
  }
  if (epoll_fd_ != -1)
    SetEpollEvent(pdispatcher, EpollChange::kAdd);
}

void PhysicalSocketServer::Remove(Dispatcher* pdispatcher) {
  CritScope cs(&crit_);
  if (processing_dispatchers_) {
    if (pending_add_dispatchers_.erase(pdispatcher) == 0) {
      if (dispatchers_.count(pdispatcher) == 0) {
        RTC_LOG(LS_WARNING)
            << "PhysicalSocketServer asked to remove a unknown "
            << "dispatcher, potentially from a duplicate call to "
            << "Add.";
        return;
      }
    }
    pending_remove_dispatchers_.insert(pdispatcher);
  } else {
    if (dispatchers_.erase(pdispatcher) == 0) {
      RTC_LOG(LS_WARNING) << "PhysicalSocketServer asked to remove a unknown "
                          << "dispatcher, potentially from a duplicate call to "
                          << "Add.";
      return;
    }
  }
  if (epoll_fd_ != -1)
    SetEpollEvent(pdispatcher, EpollChange::kDelete);
}

void PhysicalSocketServer::Reregister(Dispatcher* pdispatcher) {
  if (epoll_fd_ == -1)
    return;
  CritScope cs(&crit_);
  if (dispatchers_.count(pdispatcher) ||
      pending_add_dispatchers_.count(pdispatcher))
    SetEpollEvent(pdispatcher, EpollChange::kModify);
}

namespace {

// The epoll events for a dispatcher's requested events.
uint32_t EpollEventsOf(uint32_t requested) {
  uint32_t events = 0;
  if (requested & (IO_EVENT_READ | IO_EVENT_ACCEPT))
    events |= EPOLLIN;
  if (requested & (IO_EVENT_WRITE | IO_EVENT_CONNECT))
    events |= EPOLLOUT;
  return events;
}

}  // namespace

void PhysicalSocketServer::SetEpollEvent(Dispatcher* pdispatcher,
                                         EpollChange change) {
  if (change == EpollChange::kDelete) {
    SetEpollMask(pdispatcher, 0);
    return;
  }
  const uint32_t events = EpollEventsOf(pdispatcher->RequestedEvents());
  auto registered = epoll_masks_.find(pdispatcher);
  // Every delivered event disarms itself and the reader re-arms it at once,
  // so narrowing the registration would cost two epoll_ctl calls per
  // packet. A registration wider than the interest stays until the wait
  // reports an event nobody wants (then it is brought down, see WaitEpoll);
  // only a widening goes to the kernel now.
  if (change == EpollChange::kModify && registered != epoll_masks_.end() &&
      (events & ~registered->second) == 0) {
    return;
  }
  SetEpollMask(pdispatcher, events);
}

void PhysicalSocketServer::SetEpollMask(Dispatcher* pdispatcher,
                                        uint32_t events) {
  auto registered = epoll_masks_.find(pdispatcher);
  const bool in_set = registered != epoll_masks_.end();
  if (in_set && registered->second == events)
    return;
  // epoll reports hang-up and error even for an empty mask, so a descriptor
  // with no interest leaves the epoll set until it wants something again;
  // this matches disabled filters and keeps a hung-up socket from spinning
  // the wait.
  if (!in_set && events == 0)
    return;
  const int fd = pdispatcher->Descriptor();
  if (events == 0)
    epoll_masks_.erase(registered);
  else
    epoll_masks_[pdispatcher] = events;
  if (fd == -1)
    return;
  struct epoll_event ev;
  std::memset(&ev, 0, sizeof(ev));
  ev.events = events;
  ev.data.ptr = pdispatcher;
  int op = events == 0 ? EPOLL_CTL_DEL : in_set ? EPOLL_CTL_MOD : EPOLL_CTL_ADD;
  ++epoll_registrations_;
  int res = epoll_ctl(epoll_fd_, op, fd, &ev);
  if (res == 0)
    return;
  // A descriptor closed behind the server's back left the set by itself; a
  // new one may reuse its number.
  if (op == EPOLL_CTL_ADD && errno == EEXIST) {
    op = EPOLL_CTL_MOD;
    ++epoll_registrations_;
    res = epoll_ctl(epoll_fd_, op, fd, &ev);
  } else if (op == EPOLL_CTL_MOD && errno == ENOENT) {
    op = EPOLL_CTL_ADD;
    ++epoll_registrations_;
    res = epoll_ctl(epoll_fd_, op, fd, &ev);
  } else if (op == EPOLL_CTL_DEL && (errno == ENOENT || errno == EBADF)) {
    res = 0;
  }
  if (res != 0) {
    RTC_LOG_ERRNO(LS_ERROR)
        << "SetEpollEvent, fd: " << epoll_fd_ << ", identity: " << fd
        << ", op: " << op << ", events: " << events;
  }
}

void PhysicalSocketServer::ApplyPendingChanges() {
  for (Dispatcher* d : pending_add_dispatchers_)
    dispatchers_.insert(d);
  pending_add_dispatchers_.clear();
  for (Dispatcher* d : pending_remove_dispatchers_)
    dispatchers_.erase(d);
  pending_remove_dispatchers_.clear();
}

bool PhysicalSocketServer::SetSignalHandler(int signum, void (*handler)(int)) {
  CritScope cs(&crit_);
  struct sigaction act;
  std::memset(&act, 0, sizeof(act));
  sigemptyset(&act.sa_mask);
  act.sa_flags = SA_RESTART;
  if (handler == SIG_IGN || handler == SIG_DFL) {
    act.sa_handler = handler;
    if (sigaction(signum, &act, nullptr) != 0) {
      RTC_LOG_ERRNO(LS_ERROR) << "Couldn't set sigaction";
      return false;
    }
    if (signal_dispatcher_) {
      signal_dispatcher_->ClearHandler(signum);
      if (!signal_dispatcher_->HasHandlers())
        signal_dispatcher_.reset();
    }
    return true;
  }
  if (!signal_dispatcher_) {
    signal_dispatcher_.reset(new SignalPipeDispatcher(this));
    Add(signal_dispatcher_.get());
  }
  signal_dispatcher_->SetHandler(signum, handler);
  act.sa_handler = &OnPosixSignal;
  if (sigaction(signum, &act, nullptr) != 0) {
    RTC_LOG_ERRNO(LS_ERROR) << "Couldn't set sigaction";
    return false;
  }
  return true;
}

void PhysicalSocketServer::DeliverEvents(Dispatcher* pdispatcher,
                                         bool readable,
                                         bool writable,
                                         bool check_error) {
  int errcode = 0;
  if (check_error) {
    socklen_t len = sizeof(errcode);
    if (getsockopt(pdispatcher->Descriptor(), SOL_SOCKET, SO_ERROR, &errcode,
                   &len) < 0) {
      // A pipe is not a socket and has no error to report.
      errcode = (errno == ENOTSOCK) ? 0 : EBADF;
    }
  }

  const uint32_t requested = pdispatcher->RequestedEvents();
  uint32_t ff = 0;
  if (readable) {
    if (errcode != 0) {
      ff |= IO_EVENT_CLOSE;
    } else if (requested & IO_EVENT_ACCEPT) {
      // A listening socket has no stream to peek at.
      ff |= IO_EVENT_ACCEPT;
    } else if (pdispatcher->IsDescriptorClosed()) {
      ff |= IO_EVENT_CLOSE;
    } else {
      ff |= IO_EVENT_READ;
    }
  }
  if (writable) {
    if (requested & IO_EVENT_CONNECT) {
      if (errcode == 0)
        ff |= IO_EVENT_CONNECT;
    } else {
      ff |= IO_EVENT_WRITE;
    }
  }
  if (errcode != 0)
    ff |= IO_EVENT_CLOSE;

  if (ff != 0) {
    pdispatcher->PrepareEvents(ff);
    pdispatcher->HandleEvents(ff, errcode);
  }
}

bool PhysicalSocketServer::Wait(int cmsWait, bool process_io) {
  if (epoll_fd_ != -1)
    return WaitEpoll(cmsWait);
  return WaitSelect(cmsWait, process_io);
}

bool PhysicalSocketServer::WaitEpoll(int cmsWait) {
  const bool forever = cmsWait < 0;
  const int64_t deadline = forever ? 0 : TimeMillis() + cmsWait;
  if (epoll_events_.empty())
    epoll_events_.resize(kInitialEpollEvents);

  fwait_ = true;
  while (fwait_) {
    int wait_ms = -1;
    if (!forever)
      wait_ms = static_cast<int>(
          std::max<int64_t>(0, TimeDiff(deadline, TimeMillis())));
    int n = epoll_wait(epoll_fd_, epoll_events_.data(),
                       static_cast<int>(epoll_events_.size()), wait_ms);
    if (n < 0) {
      if (errno != EINTR) {
        RTC_LOG_ERRNO(LS_ERROR) << "epoll";
        return false;
      }
    } else if (n == 0) {
      return true;
    } else {
      CritScope cr(&crit_);
      for (int i = 0; i < n; ++i) {
        const struct epoll_event& event = epoll_events_[i];
        Dispatcher* pdispatcher = static_cast<Dispatcher*>(event.data.ptr);
        // A dispatcher removed earlier in this cycle (and maybe deleted)
        // gets nothing more.
        if (dispatchers_.find(pdispatcher) == dispatchers_.end())
          continue;
        const uint32_t requested = pdispatcher->RequestedEvents();
        const uint32_t wanted = EpollEventsOf(requested);
        // The registration may be wider than the interest (see
        // SetEpollEvent): a report nobody wants brings it down, and a
        // dispatcher that wants nothing gets nothing.
        if ((event.events & (EPOLLIN | EPOLLOUT) & ~wanted) != 0 ||
            wanted == 0) {
          SetEpollMask(pdispatcher, wanted);
          if (wanted == 0)
            continue;
        }
        const bool error =
            (event.events & (EPOLLERR | EPOLLHUP | EPOLLRDHUP)) != 0;
        const bool readable =
            (event.events & (EPOLLIN | EPOLLPRI)) != 0 || error;
        const bool writable = (event.events & EPOLLOUT) != 0 || error;
        DeliverEvents(
            pdispatcher,
            readable && (requested & (IO_EVENT_READ | IO_EVENT_ACCEPT)),
            writable && (requested & (IO_EVENT_WRITE | IO_EVENT_CONNECT)),
            error);
      }
    }

    if (static_cast<size_t>(n) == epoll_events_.size() &&
        epoll_events_.size() < kMaxEpollEvents) {
      epoll_events_.resize(std::max(kMaxEpollEvents, epoll_events_.size() * 2));
    }

    if (!forever && TimeDiff(deadline, TimeMillis()) <= 0)
      return true;
  }
  return true;
}

bool PhysicalSocketServer::WaitSelect(int cmsWait, bool process_io) {
  struct timeval* ptvWait = nullptr;
  struct timeval tvWait;
  int64_t stop_us = 0;
  if (cmsWait >= 0) {
    tvWait.tv_sec = cmsWait / 1000;
    tvWait.tv_usec = (cmsWait % 1000) * 1000;
    ptvWait = &tvWait;
    stop_us = TimeMicros() + static_cast<int64_t>(cmsWait) * 1000;
  }

  fd_set fdsRead;
  FD_ZERO(&fdsRead);
  fd_set fdsWrite;
  FD_ZERO(&fdsWrite);

  fwait_ = true;
  while (fwait_) {
    int fdmax = -1;
    {
      CritScope cr(&crit_);
      auto add = [&](Dispatcher* pdispatcher) {
        int fd = pdispatcher->Descriptor();
        if (fd < 0 || fd >= kMaxSelectDescriptor)
          return;
        uint32_t ff = pdispatcher->RequestedEvents();
        if (ff & (IO_EVENT_READ | IO_EVENT_ACCEPT))
          FD_SET(fd, &fdsRead);
        if (ff & (IO_EVENT_WRITE | IO_EVENT_CONNECT))
          FD_SET(fd, &fdsWrite);
        if (fd > fdmax)
          fdmax = fd;
      };
      if (process_io) {
        for (Dispatcher* pdispatcher : dispatchers_)
          add(pdispatcher);
      } else {
        add(signal_wakeup_.get());
      }
    }

    int n = select(fdmax + 1, &fdsRead, &fdsWrite, nullptr, ptvWait);
    if (n < 0) {
      if (errno != EINTR) {
        RTC_LOG_ERRNO(LS_ERROR)
            << "select fdmax: " << fdmax << " ptvWait->tv_sec: "
            << (ptvWait ? static_cast<int64_t>(ptvWait->tv_sec) : -1)
            << " ptvWait->tv_usec: "
            << (ptvWait ? static_cast<int64_t>(ptvWait->tv_usec) : -1);
        return false;
      }
      // EINTR: the descriptor sets are undefined now; start them afresh.
      FD_ZERO(&fdsRead);
      FD_ZERO(&fdsWrite);
    } else if (n == 0) {
      return true;
    } else {
      CritScope cr(&crit_);
      processing_dispatchers_ = true;
      for (Dispatcher* pdispatcher : dispatchers_) {
        if (pending_remove_dispatchers_.count(pdispatcher))
          continue;
        int fd = pdispatcher->Descriptor();
        if (fd < 0 || fd >= kMaxSelectDescriptor)
          continue;
        bool readable = FD_ISSET(fd, &fdsRead);
        if (readable)
          FD_CLR(fd, &fdsRead);
        bool writable = FD_ISSET(fd, &fdsWrite);
        if (writable)
          FD_CLR(fd, &fdsWrite);
        DeliverEvents(pdispatcher, readable, writable, readable || writable);
      }
      processing_dispatchers_ = false;
      ApplyPendingChanges();
      // Descriptors of dispatchers removed during delivery may still be set.
      FD_ZERO(&fdsRead);
      FD_ZERO(&fdsWrite);
    }

    if (ptvWait) {
      // Events that keep arriving must not hold the caller past its time
      // limit.
      if (fwait_ && stop_us - TimeMicros() <= 0)
        return true;
      int64_t left_us = std::max<int64_t>(0, stop_us - TimeMicros());
      ptvWait->tv_sec = left_us / 1000000;
      ptvWait->tv_usec = left_us % 1000000;
    }
  }
  return true;
}

// ---------------------------------------------------------------------------
// PhysicalSocket

PhysicalSocket::PhysicalSocket(PhysicalSocketServer* ss, int s)
    : ss_(ss), s_(s), state_(s == -1 ? CS_CLOSED : CS_CONNECTED) {
  if (s_ != -1) {
    SetInterest(IO_EVENT_READ | IO_EVENT_WRITE);
    int type = SOCK_STREAM;
    socklen_t len = sizeof(type);
    const int res = getsockopt(s_, SOL_SOCKET, SO_TYPE, &type, &len);
    (void)res;
    udp_ = (SOCK_DGRAM == type);
  }
}

PhysicalSocket::~PhysicalSocket() {
  Close();
}

bool PhysicalSocket::Open(int family, int type) {
  Close();
  s_ = ::socket(family, type | SOCK_CLOEXEC, 0);
  udp_ = (SOCK_DGRAM == type);
  UpdateLastError();
  if (udp_)
    SetInterest(IO_EVENT_READ | IO_EVENT_WRITE);
  return s_ != -1;
}

namespace {

// The address `query` (getsockname or getpeername) gives for `s`; an empty
// address after the warning `what` when it fails.
SocketAddress QueryAddress(int s,
                           int (*query)(int, sockaddr*, socklen_t*),
                           const char* what) {
  sockaddr_storage addr_storage = {};
  socklen_t addrlen = sizeof(addr_storage);
  SocketAddress address;
  if (query(s, reinterpret_cast<sockaddr*>(&addr_storage), &addrlen) >= 0)
    SocketAddressFromSockAddrStorage(addr_storage, &address);
  else
    RTC_LOG(LS_WARNING) << what << s;
  return address;
}

}  // namespace

SocketAddress PhysicalSocket::GetLocalAddress() const {
  return QueryAddress(s_, &::getsockname,
                      "GetLocalAddress: unable to get local addr, socket=");
}

SocketAddress PhysicalSocket::GetRemoteAddress() const {
  return QueryAddress(s_, &::getpeername,
                      "GetRemoteAddress: unable to get remote addr, socket=");
}

int PhysicalSocket::Bind(const SocketAddress& bind_addr) {
  bind_addr_ = bind_addr;
  SocketAddress copied_bind_addr = bind_addr;
  NetworkBinder* binder = ss_ ? ss_->network_binder() : nullptr;
  if (binder && !bind_addr.IsAnyIP()) {
    int64_t start = TimeMillis();
    int result = binder->BindSocketToNetwork(s_, bind_addr.ipaddr());
    RTC_LOG(LS_WARNING) << "cellular_utility, bind socket to network, addr:"
                        << bind_addr.ToString()
                        << ", elapse: " << TimeMillis() - start
                        << ", result: " << result;
    if (result == NetworkBinder::kNotImplemented) {
      RTC_LOG(LS_INFO) << "Can't bind socket to network because "
                          "network binding is not implemented for this OS.";
    } else if (result != 0) {
      if (bind_addr.IsLoopbackIP()) {
        RTC_LOG(LS_DEBUG) << "Binding socket to loopback address "
                          << bind_addr.ipaddr().ToString()
                          << " failed; result: " << result;
      } else {
        RTC_LOG(LS_WARNING)
            << "Binding socket to network address "
            << bind_addr.ipaddr().ToString() << " failed; result: " << result;
        return -1;
      }
    } else {
      // Bound to the network already; bind to any-address on the same port.
      copied_bind_addr.SetIP(GetAnyIP(copied_bind_addr.ipaddr().family()));
    }
  }
  sockaddr_storage addr_storage;
  size_t len = copied_bind_addr.ToSockAddrStorage(&addr_storage);
  sockaddr* addr = reinterpret_cast<sockaddr*>(&addr_storage);
  int err = ::bind(s_, addr, static_cast<socklen_t>(len));
  UpdateLastError();
  return err;
}

bool PhysicalSocket::RebindToNetwork() {
  NetworkBinder* binder = ss_ ? ss_->network_binder() : nullptr;
  if (!binder || bind_addr_.IsAnyIP())
    return false;
  return binder->BindSocketToNetwork(s_, bind_addr_.ipaddr()) == 0;
}

int PhysicalSocket::Connect(const SocketAddress& addr) {
  if (state_ != CS_CLOSED) {
    SetError(EALREADY);
    return -1;
  }
  if (addr.IsUnresolvedIP()) {
    RTC_LOG(LS_DEBUG) << "Resolving addr in PhysicalSocket::Connect";
    resolver_ = new AsyncHostResolver();
    resolver_->SignalResolved.Connect(this, &PhysicalSocket::OnResolved);
    resolver_->Start(addr);
    state_ = CS_CONNECTING;
    return 0;
  }
  return ConnectResolved(addr);
}

int PhysicalSocket::ConnectResolved(const SocketAddress& connect_addr) {
  if ((s_ == -1) && !Open(connect_addr.family(), SOCK_STREAM))
    return -1;
  sockaddr_storage addr_storage;
  size_t len = connect_addr.ToSockAddrStorage(&addr_storage);
  sockaddr* addr = reinterpret_cast<sockaddr*>(&addr_storage);
  int err = ::connect(s_, addr, static_cast<socklen_t>(len));
  UpdateLastError();
  uint8_t events = IO_EVENT_READ | IO_EVENT_WRITE;
  if (err == 0) {
    state_ = CS_CONNECTED;
  } else if (IsBlockingError(GetError())) {
    state_ = CS_CONNECTING;
    events |= IO_EVENT_CONNECT;
  } else {
    return -1;
  }
  AddInterest(events);
  return 0;
}

int PhysicalSocket::GetError() const {
  CritScope cs(&crit_);
  return error_;
}

void PhysicalSocket::SetError(int error) {
  CritScope cs(&crit_);
  error_ = error;
}

Socket::ConnState PhysicalSocket::GetState() const {
  return state_;
}

int PhysicalSocket::TranslateOption(Option opt, int* slevel, int* sopt) {
  switch (opt) {
    case OPT_DONTFRAGMENT:
      RTC_LOG(LS_WARNING) << "Socket::OPT_DONTFRAGMENT not supported.";
      return -1;
    case OPT_RCVBUF:
      *slevel = SOL_SOCKET;
      *sopt = SO_RCVBUF;
      break;
    case OPT_SNDBUF:
      *slevel = SOL_SOCKET;
      *sopt = SO_SNDBUF;
      break;
    case OPT_NODELAY:
      *slevel = IPPROTO_TCP;
      *sopt = TCP_NODELAY;
      break;
    case OPT_DSCP:
      RTC_LOG(LS_WARNING) << "Socket::OPT_DSCP not supported.";
      return -1;
    case OPT_IPV6_V6ONLY:
    default:
      return -1;
  }
  return 0;
}

int PhysicalSocket::GetOption(Option opt, int* value) {
  int slevel;
  int sopt;
  if (TranslateOption(opt, &slevel, &sopt) == -1)
    return -1;
  socklen_t optlen = sizeof(*value);
  return ::getsockopt(s_, slevel, sopt, value, &optlen);
}

int PhysicalSocket::SetOption(Option opt, int value) {
  int slevel;
  int sopt;
  if (TranslateOption(opt, &slevel, &sopt) == -1)
    return -1;
  return ::setsockopt(s_, slevel, sopt, &value, sizeof(value));
}

int PhysicalSocket::Send(const void* pv, size_t cb) {
  cb = std::min<size_t>(cb, INT32_MAX);
  int sent = RawSend(s_, reinterpret_cast<const char*>(pv),
                     static_cast<int>(cb), MSG_NOSIGNAL);
  return FinishSend(sent, cb);
}

int PhysicalSocket::SendTo(const void* buffer,
                           size_t length,
                           const SocketAddress& addr) {
  length = std::min<size_t>(length, INT32_MAX);
  sockaddr_storage saddr;
  size_t len = addr.ToSockAddrStorage(&saddr);
  int sent =
      RawSendTo(s_, static_cast<const char*>(buffer), static_cast<int>(length),
                MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&saddr),
                static_cast<socklen_t>(len));
  return FinishSend(sent, length);
}

int PhysicalSocket::FinishSend(int sent, size_t length) {
  UpdateLastError();
  // A full send buffer is reported like a blocked send.
  if (GetError() == ENOBUFS)
    SetError(EWOULDBLOCK);
  if ((sent > 0 && sent < static_cast<int>(length)) ||
      (sent < 0 && IsBlockingError(GetError()))) {
    AddInterest(IO_EVENT_WRITE);
  }
  return sent;
}

int PhysicalSocket::Recv(void* buffer, size_t length, int64_t* timestamp) {
  length = std::min<size_t>(length, INT32_MAX);
  int received =
      static_cast<int>(::recv(s_, static_cast<char*>(buffer), length, 0));
  if ((received == 0) && (length != 0)) {
    // An orderly end of stream. The close event comes from the readiness
    // check (the descriptor stays readable and peeks as closed).
    RTC_LOG(LS_WARNING) << "EOF from socket; deferring close event";
    AddInterest(IO_EVENT_READ);
    SetError(EWOULDBLOCK);
    return -1;
  }
  if (timestamp)
    *timestamp = -1;
  UpdateLastError();
  return FinishRecv(received, "Recv");
}

int PhysicalSocket::RecvFrom(void* buffer,
                             size_t length,
                             SocketAddress* out_addr,
                             int64_t* timestamp) {
  sockaddr_storage addr_storage;
  socklen_t addr_len = sizeof(addr_storage);
  sockaddr* addr = reinterpret_cast<sockaddr*>(&addr_storage);
  length = std::min<size_t>(length, INT32_MAX);
  int received = static_cast<int>(
      ::recvfrom(s_, static_cast<char*>(buffer), length, 0, addr, &addr_len));
  if (timestamp)
    *timestamp = -1;
  UpdateLastError();
  if ((received >= 0) && (out_addr != nullptr))
    SocketAddressFromSockAddrStorage(addr_storage, out_addr);
  return FinishRecv(received, "RecvFrom");
}

int PhysicalSocket::FinishRecv(int received, const char* operation) {
  const int error = GetError();
  const bool success = (received >= 0) || IsBlockingError(error);
  // A datagram socket keeps listening after an error; a stream does not.
  if (udp_ || success)
    AddInterest(IO_EVENT_READ);
  if (!success)
    RTC_LOG(LS_DEBUG) << operation << ": "
                      << "Error = " << error;
  return received;
}

int PhysicalSocket::Listen(int backlog) {
  int err = ::listen(s_, backlog);
  UpdateLastError();
  if (err == 0) {
    state_ = CS_CONNECTING;
    AddInterest(IO_EVENT_ACCEPT);
  }
  return err;
}

Socket* PhysicalSocket::Accept(SocketAddress* out_addr) {
  // Re-arm first so that a failed accept still hears of the next connection.
  AddInterest(IO_EVENT_ACCEPT);
  sockaddr_storage addr_storage;
  socklen_t addr_len = sizeof(addr_storage);
  sockaddr* addr = reinterpret_cast<sockaddr*>(&addr_storage);
  int s = RawAccept(s_, addr, &addr_len);
  UpdateLastError();
  if (s == -1)
    return nullptr;
  if (out_addr != nullptr)
    SocketAddressFromSockAddrStorage(addr_storage, out_addr);
  return ss_->WrapDescriptor(s);
}

int PhysicalSocket::Close() {
  if (s_ == -1)
    return 0;
  int err = ::close(s_);
  UpdateLastError();
  s_ = -1;
  state_ = CS_CLOSED;
  SetInterest(0);
  if (resolver_) {
    resolver_->SignalResolved.Disconnect(this);
    resolver_->Destroy(false);
    resolver_ = nullptr;
  }
  return err;
}

int PhysicalSocket::RawAccept(int socket, sockaddr* addr, socklen_t* addrlen) {
  return ::accept4(socket, addr, addrlen, SOCK_CLOEXEC);
}

int PhysicalSocket::RawSend(int socket, const char* buf, int len, int flags) {
  return static_cast<int>(::send(socket, buf, len, flags));
}

int PhysicalSocket::RawSendTo(int socket,
                              const char* buf,
                              int len,
                              int flags,
                              const struct sockaddr* dest_addr,
                              socklen_t addrlen) {
  return static_cast<int>(
      ::sendto(socket, buf, len, flags, dest_addr, addrlen));
}

void PhysicalSocket::OnResolved(HostResolver* resolver) {
  if (resolver != resolver_)
    return;
  int error = resolver_->GetError();
  if (error == 0) {
    SocketAddress resolved;
    resolver_->GetResolvedAddress(AF_INET, &resolved);
    error = ConnectResolved(resolved);
  } else {
    Close();
  }
  if (error) {
    SetError(error);
    SignalCloseEvent(this, error);
  }
}

void PhysicalSocket::UpdateLastError() {
  SetError(errno);
}

void PhysicalSocket::SetInterest(uint8_t events) {
  interest_ = events;
}

void PhysicalSocket::AddInterest(uint8_t events) {
  interest_ |= events;
}

void PhysicalSocket::RemoveInterest(uint8_t events) {
  interest_ &= ~events;
}

// ---------------------------------------------------------------------------
// DispatchedSocket

DispatchedSocket::DispatchedSocket(PhysicalSocketServer* ss)
    : PhysicalSocket(ss) {}

DispatchedSocket::DispatchedSocket(int s, PhysicalSocketServer* ss)
    : PhysicalSocket(ss, s) {}

DispatchedSocket::~DispatchedSocket() {
  Close();
}

bool DispatchedSocket::Initialize() {
  if (s_ == -1)
    return false;
  SetNonBlocking(s_);
  ss_->Add(this);
  return true;
}

bool DispatchedSocket::Open(int family, int type) {
  if (!PhysicalSocket::Open(family, type))
    return false;
  return Initialize();
}

uint32_t DispatchedSocket::RequestedEvents() {
  return interest_;
}

void DispatchedSocket::PrepareEvents(uint32_t ff) {
  if ((ff & IO_EVENT_CONNECT) != 0)
    state_ = CS_CONNECTED;
  if ((ff & IO_EVENT_CLOSE) != 0)
    state_ = CS_CLOSED;
}

void DispatchedSocket::HandleEvents(uint32_t ff, int err) {
  if ((ff & IO_EVENT_CONNECT) != 0) {
    RemoveInterest(IO_EVENT_CONNECT);
    SignalConnectEvent(this);
  }
  if ((ff & IO_EVENT_ACCEPT) != 0) {
    RemoveInterest(IO_EVENT_ACCEPT);
    SignalReadEvent(this);
  }
  if ((ff & IO_EVENT_READ) != 0) {
    RemoveInterest(IO_EVENT_READ);
    SignalReadEvent(this);
  }
  if ((ff & IO_EVENT_WRITE) != 0) {
    RemoveInterest(IO_EVENT_WRITE);
    SignalWriteEvent(this);
  }
  if ((ff & IO_EVENT_CLOSE) != 0) {
    // The socket is closed by now; it wants nothing more.
    SetInterest(0);
    SignalCloseEvent(this, err);
  }
}

int DispatchedSocket::Descriptor() {
  return s_;
}

bool DispatchedSocket::IsDescriptorClosed() {
  if (udp_)
    return s_ == -1;
  // A readable stream that peeks no data has reached its end.
  char ch;
  ssize_t res = ::recv(s_, &ch, 1, MSG_PEEK);
  if (res > 0)
    return false;
  if (res == 0)
    return true;
  switch (errno) {
    case EBADF:
    case ECONNRESET:
      return true;
    case EINTR:
    case EWOULDBLOCK:
      return false;
    default:
      RTC_LOG_ERRNO(LS_WARNING) << "Assuming benign blocking error";
      return false;
  }
}

int DispatchedSocket::Close() {
  if (s_ == -1)
    return 0;
  ss_->Remove(this);
  return PhysicalSocket::Close();
}

void DispatchedSocket::SetInterest(uint8_t events) {
  uint8_t old = interest_;
  PhysicalSocket::SetInterest(events);
  if (old != interest_)
    ss_->Reregister(this);
}

void DispatchedSocket::AddInterest(uint8_t events) {
  uint8_t old = interest_;
  PhysicalSocket::AddInterest(events);
  if (old != interest_)
    ss_->Reregister(this);
}

void DispatchedSocket::RemoveInterest(uint8_t events) {
  uint8_t old = interest_;
  PhysicalSocket::RemoveInterest(events);
  if (old != interest_)
    ss_->Reregister(this);
}

}  // namespace rtc
