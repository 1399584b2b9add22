#include "base/rtc/sigslot.h"

namespace rtc {

SignalReceiver::SignalReceiver(const SignalReceiver& other) {
  std::set<sigslot_internal::SignalBase*> senders;
  {
    std::lock_guard<std::mutex> lock(other.mutex_);
    senders = other.senders_;
  }
  for (sigslot_internal::SignalBase* signal : senders)
    signal->CopyReceiver(&other, this);
}

SignalReceiver::~SignalReceiver() {
  DisconnectAll();
}

void SignalReceiver::DisconnectAll() {
  // A signal may connect this receiver again while we drop it (from another
  // thread, or from a slot), so repeat until nothing is left.
  for (;;) {
    std::set<sigslot_internal::SignalBase*> senders;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      senders.swap(senders_);
    }
    if (senders.empty())
      return;
    for (sigslot_internal::SignalBase* signal : senders)
      signal->DropReceiver(this);
  }
}

void SignalReceiver::SignalConnect(sigslot_internal::SignalBase* signal) {
  std::lock_guard<std::mutex> lock(mutex_);
  senders_.insert(signal);
}

void SignalReceiver::SignalDisconnect(sigslot_internal::SignalBase* signal) {
  std::lock_guard<std::mutex> lock(mutex_);
  senders_.erase(signal);
}

}  // namespace rtc
