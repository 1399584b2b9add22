#include "base/rtc/async_invoker.h"

#include "base/rtc/logging.h"

namespace rtc {

namespace {

// Message data owning one closure.
class AsyncClosureData : public MessageData {
 public:
  explicit AsyncClosureData(std::unique_ptr<AsyncClosure> closure)
      : closure_(std::move(closure)) {}
  AsyncClosure* closure() { return closure_.get(); }

 private:
  std::unique_ptr<AsyncClosure> closure_;
};

}  // namespace

AsyncInvoker::AsyncInvoker()
    : invocation_complete_(new RefCountedObject<Event>(false, false)) {}

AsyncInvoker::~AsyncInvoker() {
  destroying_.store(true);
  // Queued closures are destroyed without running.
  MessageQueueManager::Clear(this);
  // Wait for closures running elsewhere. One may post anew to our own queue
  // while we wait; clear that too.
  while (pending_invocations_.load() > 0) {
    Thread* current = Thread::Current();
    if (current)
      current->Clear(this);
    invocation_complete_->Wait(Event::kWaitForever);
  }
}

void AsyncInvoker::OnMessage(Message* msg) {
  AsyncClosureData* data = static_cast<AsyncClosureData*>(msg->pdata);
  data->closure()->Execute();
  delete data;
}

void AsyncInvoker::Flush(Thread* thread, uint32_t id) {
  if (destroying_.load())
    return;
  if (!thread->IsCurrent()) {
    thread->Invoke<void>(Location("Flush", "async_invoker.cc", 55),
                         [this, thread, id] { Flush(thread, id); });
    return;
  }
  MessageList removed;
  thread->Clear(this, id, &removed);
  for (Message& msg : removed)
    thread->Send(msg.posted_from, msg.phandler, msg.message_id, msg.pdata);
}

void AsyncInvoker::Clear() {
  MessageQueueManager::Clear(this);
}

void AsyncInvoker::DoInvoke(const Location& posted_from,
                            Thread* thread,
                            std::unique_ptr<AsyncClosure> closure,
                            uint32_t id) {
  if (destroying_.load()) {
    RTC_LOG(LS_WARNING) << "Tried to invoke while destroying the invoker.";
    return;
  }
  thread->Post(posted_from, this, id, new AsyncClosureData(std::move(closure)));
}

void AsyncInvoker::DoInvokeDelayed(const Location& posted_from,
                                   Thread* thread,
                                   std::unique_ptr<AsyncClosure> closure,
                                   uint32_t delay_ms,
                                   uint32_t id) {
  if (destroying_.load()) {
    RTC_LOG(LS_WARNING) << "Tried to invoke while destroying the invoker.";
    return;
  }
  thread->PostDelayed(posted_from, delay_ms, this, id,
                      new AsyncClosureData(std::move(closure)));
}

AsyncClosure::AsyncClosure(AsyncInvoker* invoker)
    : invoker_(invoker), invocation_complete_(invoker_->invocation_complete_) {
  invoker_->pending_invocations_.fetch_add(1);
}

AsyncClosure::~AsyncClosure() {
  // Touch only the shared event after counting down: the invoker may be gone
  // as soon as the count reaches 0.
  scoped_refptr<RefCountedObject<Event>> event = invocation_complete_;
  invoker_->pending_invocations_.fetch_sub(1);
  event->Set();
}

OwnerThreadInvoker::OwnerThreadInvoker() : owner_(Thread::Current()) {
  if (owner_)
    owner_->SignalQueueDestroyed.Connect(
        this, &OwnerThreadInvoker::OnOwnerThreadDestroyed);
}

OwnerThreadInvoker::~OwnerThreadInvoker() {}

bool OwnerThreadInvoker::Flush(uint32_t id) {
  CritScope cs(&crit_);
  if (!owner_)
    return false;
  invoker_.Flush(owner_, id);
  return true;
}

void OwnerThreadInvoker::OnOwnerThreadDestroyed() {
  CritScope cs(&crit_);
  owner_ = nullptr;
}

}  // namespace rtc
