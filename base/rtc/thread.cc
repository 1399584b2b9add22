#include "base/rtc/thread.h"

#include <sched.h>
#include <time.h>

#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "base/rtc/checks.h"
#include "base/rtc/logging.h"
#include "base/rtc/physical_socket_server.h"
#include "base/rtc/platform_thread.h"
#include "base/rtc/time_utils.h"

namespace rtc {

namespace {

// The Thread of the calling operating-system thread.
thread_local Thread* g_current_thread = nullptr;

// Created during static initialisation, so on the main thread.
[[maybe_unused]] ThreadManager* const g_thread_manager_at_load =
    ThreadManager::Instance();

class QueuedFunctorHandler : public MessageHandler {
 public:
  void OnMessage(Message* msg) override {
    if (msg->inline_run) {
      msg->inline_run(msg->inline_storage);
      return;
    }
    auto* functor = static_cast<thread_internal::QueuedFunctor*>(msg->pdata);
    functor->Run();
    delete functor;
  }
};

}  // namespace

namespace thread_internal {

MessageHandler* GetQueuedFunctorHandler() {
  // Never destroyed: queued tasks may outlive static destruction.
  static MessageHandler* const handler = new QueuedFunctorHandler();
  return handler;
}

}  // namespace thread_internal

// Lets a thread without a Thread (not the main thread) call Send: it gives
// the caller a Thread for the duration of the call.
class TemporaryCurrentThread {
 public:
  TemporaryCurrentThread() {
    if (ThreadManager::Instance()->CurrentThread() != nullptr)
      return;
    // Needs no sockets: it only serves calls sent back to the caller.
    thread_.reset(new Thread(
        std::unique_ptr<SocketServer>(new EventSocketServer()), false));
    thread_->DoInit();
    ThreadManager::Instance()->SetCurrentThread(thread_.get());
  }
  ~TemporaryCurrentThread() {
    if (!thread_)
      return;
    thread_->Quit();
    thread_->ReleasePendingSends(true);
    thread_->DoDestroy();
    if (ThreadManager::Instance()->CurrentThread() == thread_.get())
      ThreadManager::Instance()->SetCurrentThread(nullptr);
    // The thread handle was never set, so the destructor joins nothing.
    thread_.reset();
  }

 private:
  std::unique_ptr<Thread> thread_;
};

// ---------------------------------------------------------------------------
// ThreadManager

ThreadManager* ThreadManager::Instance() {
  static ThreadManager* const thread_manager = new ThreadManager();
  return thread_manager;
}

ThreadManager::ThreadManager() : main_thread_ref_(pthread_self()) {}

ThreadManager::~ThreadManager() {}

Thread* ThreadManager::CurrentThread() {
  return g_current_thread;
}

void ThreadManager::SetCurrentThread(Thread* thread) {
  g_current_thread = thread;
}

Thread* ThreadManager::WrapCurrentThread() {
  Thread* result = CurrentThread();
  if (nullptr == result) {
    result =
        new Thread(std::unique_ptr<SocketServer>(new PhysicalSocketServer()));
    result->WrapCurrentWithThreadManager(this, true);
  }
  return result;
}

void ThreadManager::UnwrapCurrentThread() {
  Thread* t = CurrentThread();
  if (t && !(t->IsOwned())) {
    t->UnwrapCurrent();
    delete t;
  }
}

bool ThreadManager::IsMainThread() {
  return pthread_equal(pthread_self(), main_thread_ref_) != 0;
}

// ---------------------------------------------------------------------------
// BlockingCallsForbiddenScope

BlockingCallsForbiddenScope::BlockingCallsForbiddenScope()
    : thread_(Thread::Current()),
      previous_state_(thread_ ? thread_->SetAllowBlockingCalls(false) : true) {}

BlockingCallsForbiddenScope::~BlockingCallsForbiddenScope() {
  if (thread_)
    thread_->SetAllowBlockingCalls(previous_state_);
}

// ---------------------------------------------------------------------------
// Thread

Thread::Thread()
    : Thread(std::unique_ptr<SocketServer>(new PhysicalSocketServer())) {}

Thread::Thread(SocketServer* ss) : Thread(ss, true) {}

Thread::Thread(std::unique_ptr<SocketServer> ss)
    : Thread(std::move(ss), true) {}

Thread::Thread(SocketServer* ss, bool do_init)
    : MessageQueue(ss, false), thread_() {
  SetName("Thread", this);
  if (do_init)
    DoInit();
}

Thread::Thread(std::unique_ptr<SocketServer> ss, bool do_init)
    : MessageQueue(std::move(ss), false), thread_() {
  SetName("Thread", this);
  if (do_init)
    DoInit();
}

Thread::~Thread() {
  // A wrapper destroyed on the thread it wraps lets go of that thread first,
  // so the thread is not left with a freed object as its current Thread.
  if (!owned_ && IsCurrent())
    UnwrapCurrent();
  Stop();
  ReleasePendingSends(true);
  DoDestroy();
}

std::unique_ptr<Thread> Thread::CreateWithSocketServer() {
  return std::unique_ptr<Thread>(
      new Thread(std::unique_ptr<SocketServer>(new PhysicalSocketServer())));
}

std::unique_ptr<Thread> Thread::Create() {
  return std::unique_ptr<Thread>(
      new Thread(std::unique_ptr<SocketServer>(new EventSocketServer())));
}

Thread* Thread::Current() {
  ThreadManager* manager = ThreadManager::Instance();
  Thread* thread = manager->CurrentThread();
  if (!thread && manager->IsMainThread())
    thread = manager->WrapCurrentThread();
  return thread;
}

bool Thread::IsCurrent() const {
  return g_current_thread == this;
}

bool Thread::SleepMs(int milliseconds) {
  struct timespec ts;
  ts.tv_sec = milliseconds / 1000;
  ts.tv_nsec = (milliseconds % 1000) * 1000000;
  int ret = nanosleep(&ts, nullptr);
  if (ret != 0) {
    RTC_LOG_ERRNO(LS_WARNING) << "nanosleep() returning early";
    return false;
  }
  return true;
}

bool Thread::SetName(const std::string& name, const void* obj) {
  name_ = name;
  if (obj) {
    char buf[30];
    std::snprintf(buf, sizeof(buf), " 0x%p", obj);
    name_ += buf;
  }
  return true;
}

bool Thread::SetPriority(int level) {
  if (level == -100)
    return false;
  const int min = sched_get_priority_min(SCHED_FIFO);
  const int max = sched_get_priority_max(SCHED_FIFO);
  if (min == -1 || max == -1 || max - min < 3)
    return false;
  int priority;
  switch (level) {
    case 1:
      priority = min + 1;
      break;
    case 2:
      priority = (min + max) / 2;
      break;
    case 3:
      priority = (max - 3 > min) ? max - 3 : min + 1;
      break;
    case 4:
      priority = (max - 2 > min) ? max - 2 : min + 1;
      break;
    case 5:
      priority = max - 1;
      break;
    default:
      return false;
  }
  if (!IsRunning())
    return false;
  struct sched_param param;
  std::memset(&param, 0, sizeof(param));
  param.sched_priority = priority;
  int result = pthread_setschedparam(thread_, SCHED_FIFO, &param);
  RTC_LOG(LS_WARNING) << " set thread pariority: " << level
                      << " state: " << std::strerror(result);
  // A refused change (no privilege for the real-time policy) is a failure.
  return result == 0;
}

bool Thread::Start(Runnable* runnable) {
  if (IsRunning())
    return false;

  Restart();  // Reset the quit flag.
  ThreadManager::Instance();
  owned_ = true;
  {
    CritScope cs(&crit_);
    sends_closed_ = false;
  }

  ThreadInit* init = new ThreadInit;
  init->thread = this;
  init->runnable = runnable;
  // The flag is set before the thread runs, so IsRunning is true inside it.
  has_thread_.store(true);
  int error_code = pthread_create(&thread_, nullptr, PreRun, init);
  if (0 != error_code) {
    RTC_LOG(LS_ERROR) << "Unable to create pthread, error " << error_code;
    has_thread_.store(false);
    thread_ = pthread_t();
    delete init;
    return false;
  }
  return true;
}

bool Thread::WrapCurrent() {
  return WrapCurrentWithThreadManager(ThreadManager::Instance(), true);
}

void Thread::UnwrapCurrent() {
  ThreadManager::Instance()->SetCurrentThread(nullptr);
  has_thread_.store(false);
  thread_ = pthread_t();
}

void Thread::SafeWrapCurrent() {
  WrapCurrentWithThreadManager(ThreadManager::Instance(), false);
}

bool Thread::WrapCurrentWithThreadManager(ThreadManager* thread_manager,
                                          bool need_synchronize_access) {
  (void)need_synchronize_access;
  if (IsRunning())
    return false;
  thread_ = pthread_self();
  owned_ = false;
  has_thread_.store(true);
  thread_manager->SetCurrentThread(this);
  return true;
}

void Thread::Join() {
  if (!IsRunning())
    return;
  RTC_DCHECK(!IsCurrent()) << "a thread cannot join itself";
  if (IsCurrent()) {
    RTC_LOG(LS_ERROR) << "Thread::Join on the thread itself ignored";
    return;
  }
  Thread* current = Thread::Current();
  if (current && !current->blocking_calls_allowed_) {
    RTC_LOG(LS_WARNING) << "Waiting for the thread to join, "
                        << "but blocking calls have been disallowed";
  }
  if (owned_)
    pthread_join(thread_, nullptr);
  thread_ = pthread_t();
  has_thread_.store(false);
}

bool Thread::SetAllowBlockingCalls(bool allow) {
  bool previous = blocking_calls_allowed_;
  blocking_calls_allowed_ = allow;
  return previous;
}

void* Thread::PreRun(void* pv) {
  ThreadInit* init = static_cast<ThreadInit*>(pv);
  Thread* thread = init->thread;
  ThreadManager::Instance()->SetCurrentThread(thread);
  SetCurrentThreadName(thread->name_.c_str());
  if (thread->stats())
    thread->stats()->OnThreadStarted(thread->name_);
  if (init->runnable)
    init->runnable->Run(thread);
  else
    thread->Run();
  // Callers that queued a send after the loop ended must not wait for ever.
  thread->ReleasePendingSends(true);
  ThreadManager::Instance()->SetCurrentThread(nullptr);
  if (thread->stats())
    thread->stats()->OnThreadStopped();
  delete init;
  return nullptr;
}

void Thread::Run() {
  ProcessMessages(kForever);
}

bool Thread::IsOwned() {
  return owned_;
}

bool Thread::IsRunning() {
  return has_thread_.load();
}

void Thread::Stop() {
  MessageQueue::Quit();
  Join();
}

bool Thread::IsProcessingMessages() {
  return (owned_ || IsCurrent()) && MessageQueue::IsProcessingMessages();
}

// The caller's side of a blocked Send. The target marks it released (the
// call ran, was cleared or can no longer run) under its mutex and notifies
// while holding it, and the caller returns only after it has seen the mark
// under the same mutex, so the waiter outlives every use. Releasing needs no
// lock of the target's queue, so the caller wakes without waiting for one.
struct Thread::SendWaiter {
  void Release() {
    std::lock_guard<std::mutex> lock(mutex);
    released = true;
    cond.notify_one();
  }
  // Wakes the caller to serve calls sent back to it.
  void Poke() {
    std::lock_guard<std::mutex> lock(mutex);
    poked = true;
    cond.notify_one();
  }
  // Waits until released or poked; true when released.
  bool Wait() {
    std::unique_lock<std::mutex> lock(mutex);
    cond.wait(lock, [this] { return released || poked; });
    poked = false;
    return released;
  }

  std::mutex mutex;
  std::condition_variable cond;
  bool released = false;
  bool poked = false;
};

Thread::SendWaiter* Thread::ExchangeWaitingSender(SendWaiter* waiter) {
  CritScope cs(&crit_);
  SendWaiter* previous = waiting_sender_;
  waiting_sender_ = waiter;
  return previous;
}

void Thread::Send(const Location& posted_from,
                  MessageHandler* phandler,
                  uint32_t id,
                  MessageData* pdata) {
  if (IsQuitting()) {
    // The call will never run; its payload must not leak (an asynchronous
    // invoker counts its closures down when their payloads go).
    delete pdata;
    return;
  }

  Message msg(posted_from, phandler, id, pdata);
  msg.posted_time_ms = TimeUTCMillis();
  if (IsCurrent()) {
    phandler->OnMessage(&msg);
    return;
  }

  TemporaryCurrentThread temporary;
  Thread* current_thread = Thread::Current();
  RTC_DCHECK(current_thread != nullptr);
  if (stats())
    stats()->OnTaskPosted();

  SendWaiter waiter;
  // Reverse calls from the target wake us through our waiter.
  SendWaiter* previous_waiting =
      current_thread ? current_thread->ExchangeWaitingSender(&waiter) : nullptr;
  // Linked into the send list without a heap block: it lives until the
  // target has released the waiter.
  PendingSend pending{current_thread, msg, &waiter, nullptr};
  bool closed = false;
  {
    CritScope cs(&crit_);
    if (sends_closed_) {
      closed = true;
    } else {
      *sends_tail_ = &pending;
      sends_tail_ = &pending.next;
      sends_queued_.store(sends_queued_.load(std::memory_order_relaxed) + 1,
                          std::memory_order_release);
      // The target is itself blocked in a Send (maybe to us): wake it so it
      // serves this call.
      if (waiting_sender_)
        waiting_sender_->Poke();
    }
  }
  if (closed) {
    // The target's loop has ended; the call cannot run.
    delete pdata;
  } else {
    WakeUpSocketServer();
    do {
      if (current_thread)
        current_thread->ReceiveSendsFrom(this);
    } while (!waiter.Wait());
  }
  if (current_thread) {
    current_thread->ExchangeWaitingSender(previous_waiting);
    // Our wait may have swallowed a wake-up meant for our own loop.
    current_thread->WakeUpSocketServer();
  }
}

void Thread::InvokeInternal(const Location& posted_from,
                            MessageHandler* handler) {
  message_queue_internal::ScopedLocationTrace trace("Thread::Invoke",
                                                    posted_from);
  Send(posted_from, handler);
}

void Thread::ReceiveSends() {
  ReceiveSendsFrom(nullptr);
}

void Thread::ReceiveSendsFrom(const Thread* source) {
  // The message loop asks before every message; without a queued call the
  // lock is not needed (a sender counts its call in before it wakes us).
  if (sends_queued_.load(std::memory_order_acquire) == 0)
    return;
  crit_.Enter();
  while (PendingSend* smsg = PopSendMessageFromThread(source)) {
    crit_.Leave();
    // The sender stays blocked (and its entry alive) until released.
    Dispatch(&smsg->msg);
    // Outside the queue lock: the caller may return (and its entry and
    // waiter go) as soon as it is released.
    smsg->waiter->Release();
    crit_.Enter();
  }
  crit_.Leave();
}

Thread::PendingSend* Thread::PopSendMessageFromThread(const Thread* source) {
  for (PendingSend** link = &sends_head_; *link; link = &(*link)->next) {
    PendingSend* smsg = *link;
    if (smsg->thread == source || source == nullptr) {
      UnlinkSendLocked(link);
      return smsg;
    }
  }
  return nullptr;
}

void Thread::UnlinkSendLocked(PendingSend** link) {
  PendingSend* smsg = *link;
  *link = smsg->next;
  if (sends_tail_ == &smsg->next)
    sends_tail_ = link;
  smsg->next = nullptr;
  sends_queued_.store(sends_queued_.load(std::memory_order_relaxed) - 1,
                      std::memory_order_release);
}

void Thread::ReleasePendingSends(bool close) {
  std::vector<MessageData*> doomed;
  {
    CritScope cs(&crit_);
    if (close)
      sends_closed_ = true;
    while (PendingSend* smsg = sends_head_) {
      UnlinkSendLocked(&sends_head_);
      if (smsg->msg.pdata)
        doomed.push_back(smsg->msg.pdata);
      // The last use of the entry: the sender may return now.
      smsg->waiter->Release();
    }
  }
  for (MessageData* data : doomed)
    delete data;
}

void Thread::Clear(MessageHandler* phandler,
                   uint32_t id,
                   MessageList* removed) {
  std::vector<MessageData*> doomed;
  {
    CritScope cs(&crit_);
    // A cleared call of a blocked sender is dropped and the sender released.
    for (PendingSend** link = &sends_head_; *link;) {
      PendingSend* smsg = *link;
      if (smsg->msg.Match(phandler, id)) {
        if (removed)
          removed->push_back(smsg->msg);
        else if (smsg->msg.pdata)
          doomed.push_back(smsg->msg.pdata);
        UnlinkSendLocked(link);
        // The last use of the entry: the sender may return now.
        smsg->waiter->Release();
        continue;
      }
      link = &smsg->next;
    }
    ClearLocked(phandler, id, removed, &doomed);
  }
  for (MessageData* data : doomed)
    delete data;
}

bool Thread::ProcessMessages(int cmsLoop) {
  int64_t msEnd = (kForever == cmsLoop) ? 0 : TimeAfter(cmsLoop);
  int cmsNext = cmsLoop;
  for (;;) {
    Message msg;
    if (!Get(&msg, cmsNext))
      return !IsQuitting();
    Dispatch(&msg);
    if (cmsLoop != kForever) {
      cmsNext = static_cast<int>(TimeUntil(msEnd));
      if (cmsNext < 0)
        return true;
    }
  }
}

// ---------------------------------------------------------------------------
// SocketServerThreadScope

SocketServerThreadScope::SocketServerThreadScope(SocketServer* ss) {
  old_thread_ = ThreadManager::Instance()->CurrentThread();
  thread_.reset(new Thread(ss, false));
  thread_->DoInit();
  ThreadManager::Instance()->SetCurrentThread(thread_.get());
  if (old_thread_)
    MessageQueueManager::Remove(old_thread_);
}

SocketServerThreadScope::~SocketServerThreadScope() {
  thread_->ProcessMessages(0);
  thread_->Quit();
  thread_->ReleasePendingSends(true);
  thread_->DoDestroy();
  ThreadManager::Instance()->SetCurrentThread(old_thread_);
  thread_.reset();
  if (old_thread_)
    MessageQueueManager::Add(old_thread_);
}

}  // namespace rtc
