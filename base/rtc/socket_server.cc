#include "base/rtc/socket_server.h"

namespace rtc {

EventSocketServer::EventSocketServer() : event_(false, false) {}

EventSocketServer::~EventSocketServer() {}

Socket* EventSocketServer::CreateBlockingSocket(int, int) {
  return nullptr;
}

Socket* EventSocketServer::CreateEventSocket(int, int) {
  return nullptr;
}

void EventSocketServer::SetMessageQueue(MessageQueue*) {}

bool EventSocketServer::Wait(int timeout_ms, bool) {
  // Only the queue's own thread waits. A pending wake-up ends this wait at
  // once.
  int expected = kIdle;
  if (!state_.compare_exchange_strong(expected, kSleeping,
                                      std::memory_order_acq_rel)) {
    state_.exchange(kIdle, std::memory_order_acq_rel);
    return true;
  }
  if (!event_.Wait(timeout_ms < 0 ? Event::kWaitForever : timeout_ms)) {
    expected = kSleeping;
    if (state_.compare_exchange_strong(expected, kIdle,
                                       std::memory_order_acq_rel)) {
      return true;  // Timed out with no wake-up.
    }
    // A WakeUp came in as the wait timed out and sets the event now: take
    // that signal, so that it does not end the next wait early.
    event_.Wait(Event::kWaitForever);
  }
  // Exchanged rather than stored: a WakeUp between the event and here is
  // either folded into this return (its post is visible to the caller's
  // next look at the queue) or left pending for the next wait.
  state_.exchange(kIdle, std::memory_order_acq_rel);
  return true;
}

void EventSocketServer::WakeUp() {
  if (state_.exchange(kWakePending, std::memory_order_acq_rel) == kSleeping)
    event_.Set();
}

}  // namespace rtc
