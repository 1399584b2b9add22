#ifndef BASE_RTC_ASYNC_INVOKER_H_
#define BASE_RTC_ASYNC_INVOKER_H_

#include <atomic>
#include <memory>
#include <utility>

#include "base/rtc/event.h"
#include "base/rtc/location.h"
#include "base/rtc/message_queue.h"
#include "base/rtc/ref_count.h"
#include "base/rtc/scoped_refptr.h"
#include "base/rtc/sigslot.h"
#include "base/rtc/thread.h"

namespace rtc {

class AsyncInvoker;

// One closure posted by an AsyncInvoker; counts itself in the invoker while
// it exists.
class AsyncClosure {
 public:
  explicit AsyncClosure(AsyncInvoker* invoker);
  virtual ~AsyncClosure();
  virtual void Execute() = 0;

 protected:
  AsyncInvoker* invoker_;
  // Shared with the invoker so that a closure finishing after the invoker's
  // wait has ended still finds a valid event.
  scoped_refptr<RefCountedObject<Event>> invocation_complete_;
};

template <class FunctorT>
class FireAndForgetAsyncClosure : public AsyncClosure {
 public:
  FireAndForgetAsyncClosure(AsyncInvoker* invoker, FunctorT&& functor)
      : AsyncClosure(invoker), functor_(std::forward<FunctorT>(functor)) {}
  void Execute() override { functor_(); }

 private:
  typename std::decay<FunctorT>::type functor_;
};

// Posts closures to other real-time threads and keeps count of them, so that
// an object firing asynchronous work can be destroyed safely: destruction
// drops the closures still queued and waits for those already running.
//
//   class Foo {
//     void Go() { invoker_.AsyncInvoke<void>(RTC_FROM_HERE, worker_, [this] {
//       Work(); }); }
//     AsyncInvoker invoker_;  // Declared last: destroyed first.
//   };
//
// AsyncInvoke, AsyncInvokeDelayed and Clear may be called from any thread.
class AsyncInvoker : public MessageHandler {
 public:
  AsyncInvoker();
  ~AsyncInvoker() override;

  AsyncInvoker(const AsyncInvoker&) = delete;
  AsyncInvoker& operator=(const AsyncInvoker&) = delete;

  // Runs `functor` on `thread` later; its result is dropped.
  template <class ReturnT, class FunctorT>
  void AsyncInvoke(const Location& posted_from,
                   Thread* thread,
                   FunctorT&& functor,
                   uint32_t id = 0) {
    std::unique_ptr<AsyncClosure> closure(
        new FireAndForgetAsyncClosure<FunctorT>(
            this, std::forward<FunctorT>(functor)));
    DoInvoke(posted_from, thread, std::move(closure), id);
  }

  // The same after `delay_ms`.
  template <class ReturnT, class FunctorT>
  void AsyncInvokeDelayed(const Location& posted_from,
                          Thread* thread,
                          FunctorT&& functor,
                          uint32_t delay_ms,
                          uint32_t id = 0) {
    std::unique_ptr<AsyncClosure> closure(
        new FireAndForgetAsyncClosure<FunctorT>(
            this, std::forward<FunctorT>(functor)));
    DoInvokeDelayed(posted_from, thread, std::move(closure), delay_ms, id);
  }

  // Runs at once, on `thread`, every closure of this invoker still queued
  // there with id `id` (MQID_ANY: all), and returns when they have run.
  void Flush(Thread* thread, uint32_t id = MQID_ANY);

  // Drops every queued closure of this invoker without running it.
  void Clear();

  void DoInvoke(const Location& posted_from,
                Thread* thread,
                std::unique_ptr<AsyncClosure> closure,
                uint32_t id);
  void DoInvokeDelayed(const Location& posted_from,
                       Thread* thread,
                       std::unique_ptr<AsyncClosure> closure,
                       uint32_t delay_ms,
                       uint32_t id);

 private:
  friend class AsyncClosure;

  void OnMessage(Message* msg) override;

  std::atomic<int> pending_invocations_{0};
  scoped_refptr<RefCountedObject<Event>> invocation_complete_;
  std::atomic<bool> destroying_{false};
};

// An AsyncInvoker bound to the thread that created it; flushing does nothing
// once that thread's queue is gone.
class OwnerThreadInvoker : public SignalReceiver {
 public:
  OwnerThreadInvoker();
  ~OwnerThreadInvoker() override;

  template <class ReturnT, class FunctorT>
  void AsyncInvoke(const Location& posted_from,
                   Thread* thread,
                   FunctorT&& functor,
                   uint32_t id = 0) {
    invoker_.AsyncInvoke<ReturnT>(posted_from, thread,
                                  std::forward<FunctorT>(functor), id);
  }

  // Flushes the owner thread; false once it is gone.
  bool Flush(uint32_t id = MQID_ANY);

 private:
  void OnOwnerThreadDestroyed();

  CriticalSection crit_;
  Thread* owner_;
  AsyncInvoker invoker_;
};

}  // namespace rtc

#endif  // BASE_RTC_ASYNC_INVOKER_H_
