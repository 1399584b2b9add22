#ifndef BASE_RTC_SIGSLOT_H_
#define BASE_RTC_SIGSLOT_H_

// Signals and receivers: a signal calls the member functions connected to it,
// in connection order. A receiver remembers the signals it is connected to,
// so destroying either side disconnects both.
//
//   class Listener : public rtc::SignalReceiver {
//    public:
//     void OnRead(Socket* s);
//   };
//   socket->SignalReadEvent.Connect(&listener, &Listener::OnRead);
//   SignalReadEvent.Emit(this);   // or SignalReadEvent(this);
//
// `Signal` is for objects used on one thread. `GuardedSignal` takes its own
// (recursive) mutex while connecting, disconnecting, copying, emitting and
// being destroyed, so receivers may connect and disconnect from other threads.
// A receiver must derive non-virtually from SignalReceiver.

#include <functional>
#include <list>
#include <mutex>
#include <set>
#include <utility>

namespace rtc {

class SignalReceiver;

namespace sigslot_internal {

// What a receiver needs of a signal, whatever its arguments.
class SignalBase {
 public:
  // Removes every connection to `receiver` without telling it.
  virtual void DropReceiver(SignalReceiver* receiver) = 0;
  // Duplicates the connections of `from` for `to`.
  virtual void CopyReceiver(const SignalReceiver* from, SignalReceiver* to) = 0;

 protected:
  virtual ~SignalBase() {}
};

struct NoLock {
  void lock() {}
  void unlock() {}
};

}  // namespace sigslot_internal

class SignalReceiver {
 public:
  SignalReceiver() {}
  // The copy is connected to every signal the original is connected to.
  SignalReceiver(const SignalReceiver& other);
  SignalReceiver& operator=(const SignalReceiver&) = delete;
  virtual ~SignalReceiver();

  // Disconnects this receiver from every signal.
  void DisconnectAll();

 private:
  template <class Lock, typename... Args>
  friend class SignalT;

  void SignalConnect(sigslot_internal::SignalBase* signal);
  void SignalDisconnect(sigslot_internal::SignalBase* signal);

  mutable std::mutex
      mutex_;  // Guards senders_; never held while calling a signal.
  std::set<sigslot_internal::SignalBase*> senders_;
};

template <class Lock, typename... Args>
class SignalT : public sigslot_internal::SignalBase {
 public:
  SignalT() : current_(connections_.end()) {}
  // A copy is connected to the same receivers.
  SignalT(const SignalT& other) : current_(connections_.end()) {
    std::lock_guard<Lock> other_lock(other.lock_);
    for (const Connection& c : other.connections_) {
      connections_.push_back(c);
      c.receiver->SignalConnect(this);
    }
    current_ = connections_.end();
  }
  SignalT& operator=(const SignalT&) = delete;
  ~SignalT() override { DisconnectAll(); }

  // Connects `method` of `receiver`. The slot's parameters need only accept
  // the signal's arguments.
  // `method` may belong to a base class of `Dest`.
  template <class Dest, class Owner, typename... SlotArgs>
  void Connect(Dest* receiver, void (Owner::*method)(SlotArgs...)) {
    SignalReceiver* base = receiver;
    std::lock_guard<Lock> lock(lock_);
    connections_.push_back(
        Connection{base, [method](SignalReceiver* r, Args... args) {
                     Owner* owner = static_cast<Dest*>(r);
                     (owner->*method)(args...);
                   }});
    base->SignalConnect(this);
  }

  // Removes every connection of `receiver`.
  void Disconnect(SignalReceiver* receiver) {
    std::lock_guard<Lock> lock(lock_);
    RemoveConnections(receiver);
    receiver->SignalDisconnect(this);
  }

  void DisconnectAll() {
    std::lock_guard<Lock> lock(lock_);
    for (Connection& c : connections_)
      c.receiver->SignalDisconnect(this);
    connections_.clear();
    current_ = connections_.end();
  }

  // Calls every connection in connection order. A slot may disconnect itself
  // or any other receiver while it runs.
  void Emit(Args... args) {
    std::lock_guard<Lock> lock(lock_);
    auto it = connections_.begin();
    while (it != connections_.end()) {
      current_ = std::next(it);
      // The callable is copied so that a slot that drops its own connection
      // does not destroy the function it is running in.
      auto call = it->call;
      SignalReceiver* receiver = it->receiver;
      call(receiver, args...);
      it = current_;
    }
    current_ = connections_.end();
  }
  void operator()(Args... args) { Emit(args...); }

  bool IsEmpty() const {
    std::lock_guard<Lock> lock(lock_);
    return connections_.empty();
  }
  size_t Size() const {
    std::lock_guard<Lock> lock(lock_);
    return connections_.size();
  }

  // Lower-case spellings for code written in the common signal/slot style.
  template <class Dest, class Owner, typename... SlotArgs>
  void connect(Dest* receiver, void (Owner::*method)(SlotArgs...)) {
    Connect(receiver, method);
  }
  void disconnect(SignalReceiver* receiver) { Disconnect(receiver); }
  void disconnect_all() { DisconnectAll(); }
  void emit(Args... args) { Emit(args...); }
  bool is_empty() const { return IsEmpty(); }

 private:
  struct Connection {
    SignalReceiver* receiver;
    std::function<void(SignalReceiver*, Args...)> call;
  };

  void RemoveConnections(SignalReceiver* receiver) {
    auto it = connections_.begin();
    while (it != connections_.end()) {
      if (it->receiver == receiver) {
        if (it == current_)
          ++current_;
        it = connections_.erase(it);
      } else {
        ++it;
      }
    }
  }

  void DropReceiver(SignalReceiver* receiver) override {
    std::lock_guard<Lock> lock(lock_);
    RemoveConnections(receiver);
  }

  void CopyReceiver(const SignalReceiver* from, SignalReceiver* to) override {
    std::lock_guard<Lock> lock(lock_);
    // New connections go to the end; only the ones present now are copied.
    auto end = connections_.end();
    size_t count = connections_.size();
    auto it = connections_.begin();
    for (size_t i = 0; i < count && it != end; ++i, ++it) {
      if (it->receiver == from) {
        connections_.push_back(Connection{to, it->call});
        to->SignalConnect(this);
      }
    }
  }

  mutable Lock lock_;
  std::list<Connection> connections_;
  typename std::list<Connection>::iterator current_;
};

// For objects used on one thread.
template <typename... Args>
using Signal = SignalT<sigslot_internal::NoLock, Args...>;

// Guarded by its own mutex; slots run under it.
template <typename... Args>
using GuardedSignal = SignalT<std::recursive_mutex, Args...>;

}  // namespace rtc

#endif  // BASE_RTC_SIGSLOT_H_
