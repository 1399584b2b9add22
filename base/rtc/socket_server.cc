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
  event_.Wait(timeout_ms < 0 ? Event::kWaitForever : timeout_ms);
  return true;
}

void EventSocketServer::WakeUp() {
  event_.Set();
}

}  // namespace rtc
