#ifndef BASE_RTC_SOCKET_SERVER_H_
#define BASE_RTC_SOCKET_SERVER_H_

#include <atomic>
#include <cstdint>
#include <memory>

#include "base/rtc/event.h"

namespace rtc {

class MessageQueue;
class Socket;

// Readiness events a socket server reports to its dispatchers.
enum IoEvent : uint32_t {
  IO_EVENT_READ = 1,
  IO_EVENT_WRITE = 2,
  IO_EVENT_CONNECT = 4,
  IO_EVENT_CLOSE = 8,
  IO_EVENT_ACCEPT = 16,
};

// The one place where a real-time thread sleeps: it waits for socket input,
// delivers socket events on the waiting thread, returns when woken from
// another thread or when the time-out passes, and creates the thread's
// sockets.
class SocketServer {
 public:
  static constexpr int kForever = -1;

  virtual ~SocketServer() {}

  // A socket that is not watched and stays blocking, or null.
  virtual Socket* CreateBlockingSocket(int family, int type) = 0;
  // A watched, non-blocking socket, or null.
  virtual Socket* CreateEventSocket(int family, int type) = 0;

  // Called by a MessageQueue with itself when it is built and with null when
  // it is destroyed.
  virtual void SetMessageQueue(MessageQueue* /*queue*/) {}

  // Sleeps until woken or `timeout_ms` (kForever: no limit) has passed,
  // delivering socket events meanwhile when `process_io` is true. False only
  // when the underlying wait failed.
  virtual bool Wait(int timeout_ms, bool process_io) = 0;
  // Ends the running Wait, or the next one when none runs. Any thread.
  virtual void WakeUp() = 0;

 protected:
  SocketServer() {}
};

// The socket server of threads without network I/O: it creates no sockets
// and waits on an auto-reset event, so one WakeUp ends exactly one Wait.
// WakeUps that find a wake-up already pending, or the thread not asleep,
// only set an atomic flag: the event (a mutex and a condition variable) is
// touched only to wake a thread that sleeps on it.
class EventSocketServer : public SocketServer {
 public:
  EventSocketServer();
  ~EventSocketServer() override;

  Socket* CreateBlockingSocket(int family, int type) override;
  Socket* CreateEventSocket(int family, int type) override;
  void SetMessageQueue(MessageQueue* queue) override;
  bool Wait(int timeout_ms, bool process_io) override;
  void WakeUp() override;

 private:
  enum WakeState : int { kIdle = 0, kWakePending = 1, kSleeping = 2 };

  Event event_;
  // kSleeping only between the waiting thread's announcement and its return
  // from the event; a WakeUp that replaces kSleeping with kWakePending sets
  // the event.
  std::atomic<int> state_{kIdle};
};

}  // namespace rtc

#endif  // BASE_RTC_SOCKET_SERVER_H_
