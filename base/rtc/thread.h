#ifndef BASE_RTC_THREAD_H_
#define BASE_RTC_THREAD_H_

#include <pthread.h>

#include <atomic>
#include <list>
#include <memory>
#include <new>
#include <string>
#include <type_traits>
#include <utility>

#include "base/rtc/event.h"
#include "base/rtc/location.h"
#include "base/rtc/message_queue.h"
#include "base/rtc/socket_server.h"

namespace rtc {

class Thread;

// Maps the calling operating-system thread to its Thread object. One per
// process, created on first use (at library load), never destroyed.
class ThreadManager {
 public:
  static ThreadManager* Instance();

  Thread* CurrentThread();
  void SetCurrentThread(Thread* thread);

  // Returns the current Thread, or a new one over a new PhysicalSocketServer
  // that wraps the calling thread (not owned; delete with
  // UnwrapCurrentThread).
  Thread* WrapCurrentThread();
  void UnwrapCurrentThread();

  // Whether the caller is the thread that created the manager.
  bool IsMainThread();

 private:
  ThreadManager();
  ~ThreadManager();

  pthread_t main_thread_ref_;
};

// Runs on a Thread started with it, in place of the message loop.
class Runnable {
 public:
  virtual ~Runnable() {}
  virtual void Run(Thread* thread) = 0;

 protected:
  Runnable() {}
};

// Forbids blocking calls (Thread::Invoke, joins) on the current thread for the
// scope's lifetime; such calls then log a warning.
class BlockingCallsForbiddenScope {
 public:
  BlockingCallsForbiddenScope();
  ~BlockingCallsForbiddenScope();
  BlockingCallsForbiddenScope(const BlockingCallsForbiddenScope&) = delete;
  BlockingCallsForbiddenScope& operator=(const BlockingCallsForbiddenScope&) =
      delete;

 private:
  Thread* const thread_;
  const bool previous_state_;
};

namespace thread_internal {

// Runs a function object as a message handler and keeps its result.
// Used only for synchronous calls, which never stay queued once Send has
// returned, so its destruction need not purge the queues.
template <class ReturnT, class FunctorT>
class FunctorMessageHandler : public MessageHandler {
 public:
  explicit FunctorMessageHandler(FunctorT&& functor)
      : MessageHandler(false), functor_(std::forward<FunctorT>(functor)) {}
  void OnMessage(Message*) override { result_ = functor_(); }
  ReturnT& result() { return result_; }

 private:
  typename std::decay<FunctorT>::type functor_;
  ReturnT result_{};
};

template <class FunctorT>
class FunctorMessageHandler<void, FunctorT> : public MessageHandler {
 public:
  explicit FunctorMessageHandler(FunctorT&& functor)
      : MessageHandler(false), functor_(std::forward<FunctorT>(functor)) {}
  void OnMessage(Message*) override { functor_(); }
  void result() {}

 private:
  typename std::decay<FunctorT>::type functor_;
};

// Marks Invoke calls whose return type is taken from the function object.
struct AutoReturn {};

template <class ReturnT, class FunctorT>
using InvokeResult = typename std::conditional<
    std::is_same<ReturnT, AutoReturn>::value,
    typename std::invoke_result<typename std::decay<FunctorT>::type&>::type,
    ReturnT>::type;

// Payload of PostTask: the function object to run.
class QueuedFunctor : public MessageData {
 public:
  virtual void Run() = 0;
};

template <class FunctorT>
class QueuedFunctorImpl : public QueuedFunctor {
 public:
  explicit QueuedFunctorImpl(FunctorT&& functor)
      : functor_(std::forward<FunctorT>(functor)) {}
  void Run() override { functor_(); }

 private:
  typename std::decay<FunctorT>::type functor_;
};

// The handler of PostTask messages; lives for the whole process.
MessageHandler* GetQueuedFunctorHandler();

// Function objects that PostTask keeps inside the message: small, trivially
// copyable and destructible (a lambda capturing a few pointers or numbers).
template <class F>
constexpr bool kFitsInMessage = std::is_trivially_copyable<F>::value&&
                                    std::is_trivially_destructible<F>::value &&
                                sizeof(F) <= Message::kInlineTaskSize &&
                                alignof(F) <= 8;

// Runs the function object of type F that a message holds in `storage`.
template <class F>
void RunInlineFunctor(void* storage) {
  (*std::launder(reinterpret_cast<F*>(storage)))();
}

}  // namespace thread_internal

// A MessageQueue with an operating-system thread of its own. It accepts
// posted messages from any thread and offers a synchronous cross-thread
// call, Send and its wrapper Invoke, which runs a handler on this thread
// while the caller blocks (and still serves calls sent back to it).
//
// A subclass that overrides Run must call Stop in its own destructor, so the
// thread has ended before the subclass part is gone.
class Thread : public MessageQueue {
 public:
  // A Thread over a new PhysicalSocketServer.
  Thread();
  // `ss` is not owned.
  explicit Thread(SocketServer* ss);
  explicit Thread(std::unique_ptr<SocketServer> ss);
  // With `do_init` false, the subclass calls DoInit when fully built.
  Thread(SocketServer* ss, bool do_init);
  Thread(std::unique_ptr<SocketServer> ss, bool do_init);

  // Quits, joins the operating-system thread and clears the queue. Callers
  // still blocked in Send on this thread are released.
  ~Thread() override;

  // A Thread over a new PhysicalSocketServer (sockets possible).
  static std::unique_ptr<Thread> CreateWithSocketServer();
  // A Thread over an EventSocketServer (no socket I/O).
  static std::unique_ptr<Thread> Create();

  // The Thread of the calling thread. On the main thread one is created
  // (wrapping it) when there is none; on other threads null then.
  static Thread* Current();

  bool IsCurrent() const;

  // Sleeps; false when interrupted.
  static bool SleepMs(int millis);

  // The name reaches the operating system when the thread starts. With an
  // object, " 0x%p" of it is appended.
  const std::string& name() const { return name_; }
  bool SetName(const std::string& name, const void* obj);

  // Scheduling levels 1 low, 2 normal, 3 high, 4 highest, 5 real-time on the
  // FIFO policy; -100 leaves the priority unchanged. False when the level is
  // refused, the thread is not running, or the system refuses the change.
  virtual bool SetPriority(int level);

  // Starts the operating-system thread running `runnable`, or the message
  // loop when null. False when already running or when the thread cannot be
  // made.
  bool Start(Runnable* runnable = nullptr);

  // Quit, then Join.
  virtual void Stop();

  // The message loop; override for a custom body.
  virtual void Run();

  // Runs `phandler` on this thread with a message (id, data) while the
  // caller blocks. Inline when called on this thread. Returns at once,
  // without running it, when this thread is quitting (the data is deleted).
  virtual void Send(const Location& posted_from,
                    MessageHandler* phandler,
                    uint32_t id = 0,
                    MessageData* pdata = nullptr);

  // Runs `functor` on this thread and returns its result; the caller blocks.
  // Inline when called on this thread. When this thread is quitting the
  // function object does not run and a value-initialised result comes back.
  //   int n = thread->Invoke<int>(RTC_FROM_HERE, [&] { return Count(); });
  //   thread->Invoke(RTC_FROM_HERE, [&] { Reset(); });
  template <class ReturnT = thread_internal::AutoReturn, class FunctorT>
  thread_internal::InvokeResult<ReturnT, FunctorT> Invoke(
      const Location& posted_from,
      FunctorT&& functor) {
    using R = thread_internal::InvokeResult<ReturnT, FunctorT>;
    thread_internal::FunctorMessageHandler<R, FunctorT> handler(
        std::forward<FunctorT>(functor));
    InvokeInternal(posted_from, &handler);
    if constexpr (!std::is_void<R>::value)
      return std::move(handler.result());
  }

  // Posts `functor` to run later on this thread. Dropped (destroyed without
  // running) when the thread is quitting or the message is cleared.
  template <class FunctorT>
  void PostTask(const Location& posted_from, FunctorT&& functor) {
    using Functor = typename std::decay<FunctorT>::type;
    if constexpr (thread_internal::kFitsInMessage<Functor>) {
      // Kept in the message itself: no heap block per post.
      const Functor copy(std::forward<FunctorT>(functor));
      PostInline(posted_from, thread_internal::GetQueuedFunctorHandler(),
                 &thread_internal::RunInlineFunctor<Functor>, &copy,
                 sizeof(Functor));
    } else {
      Post(posted_from, thread_internal::GetQueuedFunctorHandler(), 0,
           new thread_internal::QueuedFunctorImpl<FunctorT>(
               std::forward<FunctorT>(functor)));
    }
  }
  template <class FunctorT>
  void PostDelayedTask(const Location& posted_from,
                       FunctorT&& functor,
                       int64_t delay_ms) {
    PostDelayed(posted_from, delay_ms,
                thread_internal::GetQueuedFunctorHandler(), 0,
                new thread_internal::QueuedFunctorImpl<FunctorT>(
                    std::forward<FunctorT>(functor)));
  }

  bool IsProcessingMessages() override;
  void Clear(MessageHandler* phandler,
             uint32_t id = MQID_ANY,
             MessageList* removed = nullptr) override;
  void ReceiveSends() override;

  // Processes messages for `cms` ms (kForever: until quitting). False when
  // the thread is quitting.
  bool ProcessMessages(int cms);

  // True for a thread started by Start; false while wrapping an existing
  // thread.
  bool IsOwned();
  bool IsRunning();

  // Sets whether blocking calls are allowed here; returns the old value.
  bool SetAllowBlockingCalls(bool allow);

  // Makes this object the Thread of the calling thread, which it does not
  // own. False when the calling thread already has one.
  bool WrapCurrent();
  void UnwrapCurrent();

  // Waits for the operating-system thread to end.
  void Join();

 protected:
  friend class ThreadManager;

  bool WrapCurrentWithThreadManager(ThreadManager* thread_manager,
                                    bool need_synchronize_access);
  void SafeWrapCurrent();

 private:
  friend class BlockingCallsForbiddenScope;

  struct ThreadInit {
    Thread* thread;
    Runnable* runnable;
  };

  // The blocked caller's side of a Send, on the caller's stack.
  struct SendWaiter;
  // One per blocked caller, on the caller's stack and linked into the
  // target's send list until the target takes it out and releases the
  // waiter (which lets the caller return).
  struct PendingSend {
    Thread* thread;
    Message msg;
    SendWaiter* waiter;
    PendingSend* next;
  };

  static void* PreRun(void* pv);

  void InvokeInternal(const Location& posted_from, MessageHandler* handler);
  // Dispatches the sends queued from `source` (any source when null).
  void ReceiveSendsFrom(const Thread* source);
  // Unlinks and returns the first pending send from `source` (any when
  // null); null when there is none. Under crit_.
  PendingSend* PopSendMessageFromThread(const Thread* source);
  // Unlinks the send that `*link` points to. Under crit_.
  void UnlinkSendLocked(PendingSend** link);
  // Releases every queued sender without running its call (teardown).
  void ReleasePendingSends(bool close);
  // Sets the waiter a blocked Send of this thread waits on; returns the
  // previous one.
  SendWaiter* ExchangeWaitingSender(SendWaiter* waiter);

  // The send list in arrival order, and the link its next entry goes into.
  PendingSend* sends_head_ = nullptr;        // Guarded by crit_.
  PendingSend** sends_tail_ = &sends_head_;  // Guarded by crit_.
  // The length of the send list, written under crit_ and read without it.
  std::atomic<size_t> sends_queued_{0};
  // True once this thread's loop has ended: new sends are released at once.
  bool sends_closed_ = false;  // Guarded by crit_.
  // The waiter of this thread's own blocked Send, so that a call sent back
  // to it wakes it.
  SendWaiter* waiting_sender_ = nullptr;  // Guarded by crit_.
  std::string name_;
  pthread_t thread_;
  std::atomic<bool> has_thread_{false};
  bool owned_ = true;
  bool blocking_calls_allowed_ = true;

  friend class TemporaryCurrentThread;
  friend class SocketServerThreadScope;
};

// While it lives, makes a Thread over `ss` the current thread of the caller
// in place of the previous one.
class SocketServerThreadScope {
 public:
  explicit SocketServerThreadScope(SocketServer* ss);
  ~SocketServerThreadScope();
  SocketServerThreadScope(const SocketServerThreadScope&) = delete;
  SocketServerThreadScope& operator=(const SocketServerThreadScope&) = delete;

 private:
  Thread* old_thread_;
  std::unique_ptr<Thread> thread_;
};

}  // namespace rtc

#endif  // BASE_RTC_THREAD_H_
