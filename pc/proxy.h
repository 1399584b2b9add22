/*
 * The marshalling of every thread proxy of the peer-connection layer.
 *
 * A proxied call builds a ProxyCall on the caller's stack: a reference to
 * the operation (a function object over the internal object and references
 * to the caller's arguments) and the result slot, and a SyncCallRelay over
 * it. On the owning thread the call runs inline, with no message. From any
 * other thread the relay is handed to the owning thread with Thread::Send
 * under the operation's Location; the caller blocks until the owning thread
 * has run it and then takes the result. The only allocation of a
 * cross-thread call is the owning thread's queue entry for the pending send.
 *
 * A call that the owning thread will never run (the thread is quitting, or
 * its loop has ended) does not block: Send releases the caller at once, the
 * relay's event stays clear, and the proxy answers the result type's empty
 * value (null, false, zero, an empty text; an RTCError of type INVALID_STATE)
 * after the warning "<operation> not run: owning thread stopped".
 *
 * ProxyWithInternal holds what every proxy holds: the primary thread, the
 * secondary thread (two-thread proxies only; both not owned) and a counted
 * reference to the internal object. Its destructor releases that reference on
 * the primary thread and waits for it, so an internal object whose last
 * reference this was is destroyed there; when the primary thread no longer
 * runs calls the reference is dropped on the releasing thread instead.
 */
#ifndef PC_PROXY_H_
#define PC_PROXY_H_

#include <optional>
#include <type_traits>
#include <utility>

#include "base/rtc/event.h"
#include "base/rtc/location.h"
#include "base/rtc/message_queue.h"
#include "base/rtc/scoped_refptr.h"
#include "base/rtc/thread.h"
#include "media_engine/session/rtc_error.h"

namespace vexo {

// Logs that a proxied operation did not run (warning, module Webrtc).
void LogProxyCallNotRun(const rtc::Location& location);

// The value a proxy answers for an operation that did not run.
template <typename R>
struct ProxyEmptyResult {
  static R Get() { return R{}; }
};
template <>
struct ProxyEmptyResult<RTCError> {
  static RTCError Get() {
    return RTCError(RTCErrorType::INVALID_STATE, "owning thread stopped");
  }
};
template <typename T>
struct ProxyEmptyResult<RTCErrorOr<T>> {
  static RTCErrorOr<T> Get() { return ProxyEmptyResult<RTCError>::Get(); }
};

// One proxied call; lives on the caller's stack for the call's duration. Its
// handle operation runs the operation on the internal object and stores the
// result.
template <typename R, typename Fn>
class ProxyCall : public rtc::MessageHandler {
 public:
  explicit ProxyCall(Fn& fn) : rtc::MessageHandler(false), fn_(fn) {}

  void OnMessage(rtc::Message*) override {
    if constexpr (std::is_void<R>::value)
      fn_();
    else
      result_.emplace(fn_());
  }

  R TakeResult() {
    if constexpr (!std::is_void<R>::value)
      return std::move(*result_);
  }

 private:
  struct NoResult {};
  Fn& fn_;
  // Empty until the call has run (R need not be default-constructible).
  std::conditional_t<std::is_void<R>::value, NoResult, std::optional<R>>
      result_;
};

// Carries a ProxyCall to its owning thread. The relay's handle operation
// runs the call and then sets the relay's event (automatic reset, created
// not signalled). The carrier is the thread's synchronous send, which
// returns only after the relay ran, or at once when the thread is quitting
// or its loop has ended; the event then tells which of the two happened, so
// a caller never waits on a thread that will not run its call.
class SyncCallRelay : public rtc::MessageHandler {
 public:
  explicit SyncCallRelay(rtc::MessageHandler* call)
      : rtc::MessageHandler(false), call_(call), event_(false, false) {}

  void OnMessage(rtc::Message*) override {
    call_->OnMessage(nullptr);
    event_.Set();
  }

  // Runs the call on `thread`: inline when it is the calling thread (no
  // message, no event), else through the thread's queue. False, after the
  // warning, when the call did not run.
  bool Relay(rtc::Thread* thread, const rtc::Location& location) {
    if (thread && thread->IsCurrent()) {
      call_->OnMessage(nullptr);
      return true;
    }
    if (thread)
      thread->Send(location, this);
    // Send has returned: the event is set exactly when the call ran.
    if (event_.Wait(0))
      return true;
    LogProxyCallNotRun(location);
    return false;
  }

 private:
  rtc::MessageHandler* const call_;
  rtc::Event event_;
};

// The names the RTP sender, receiver and DTMF proxies give the same two
// records.
template <typename R, typename Fn>
using MethodCall = ProxyCall<R, Fn>;
using SynchronousMethodCall = SyncCallRelay;

// Runs `fn` on `thread` and returns its result, or the empty value of R when
// the thread did not run it.
template <typename R, typename Fn>
R ProxyInvoke(rtc::Thread* thread, const rtc::Location& location, Fn&& fn) {
  ProxyCall<R, Fn> call(fn);
  SyncCallRelay relay(&call);
  if (!relay.Relay(thread, location)) {
    if constexpr (std::is_void<R>::value)
      return;
    else
      return ProxyEmptyResult<R>::Get();
  }
  return call.TakeResult();
}

// The Location of a proxied operation: its name exactly as in the proxy's
// method table and the proxy header's name.
#define VEXO_PROXY_LOCATION(operation, header) \
  ::rtc::Location(operation, header, __LINE__)

template <class Internal>
class ProxyWithInternal {
 public:
  Internal* internal() const { return internal_.get(); }
  rtc::Thread* primary_thread() const { return primary_thread_; }
  rtc::Thread* secondary_thread() const { return secondary_thread_; }

 protected:
  ProxyWithInternal(rtc::Thread* primary,
                    rtc::Thread* secondary,
                    rtc::scoped_refptr<Internal> internal)
      : primary_thread_(primary),
        secondary_thread_(secondary),
        internal_(std::move(internal)) {}

  // Called by the proxy's destructor with its own Location.
  void DestroyInternal(const rtc::Location& location) {
    ProxyInvoke<void>(primary_thread_, location,
                      [this] { internal_ = nullptr; });
    // The primary thread did not run it: drop the reference here.
    internal_ = nullptr;
  }

  template <typename R, typename Fn>
  R Primary(const rtc::Location& location, Fn&& fn) const {
    return ProxyInvoke<R>(primary_thread_, location, std::forward<Fn>(fn));
  }
  template <typename R, typename Fn>
  R Secondary(const rtc::Location& location, Fn&& fn) const {
    return ProxyInvoke<R>(secondary_thread_, location, std::forward<Fn>(fn));
  }

 private:
  rtc::Thread* const primary_thread_;
  rtc::Thread* const secondary_thread_;
  rtc::scoped_refptr<Internal> internal_;
};

}  // namespace vexo

#endif  // PC_PROXY_H_
