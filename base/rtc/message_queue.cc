#include "base/rtc/message_queue.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>

#include "base/rtc/event_tracer.h"
#include "base/rtc/logging.h"
#include "base/rtc/thread.h"
#include "base/rtc/time_utils.h"

namespace rtc {

namespace {

std::atomic<MessageQueueStatsFactory> g_stats_factory{nullptr};

// Decrements a shared counter when deleted; carried by the dispose messages
// of ProcessAllMessageQueues.
class ScopedDecrement : public MessageData {
 public:
  explicit ScopedDecrement(std::atomic<int>* count) : count_(count) {}
  ~ScopedDecrement() override { count_->fetch_sub(1); }

 private:
  std::atomic<int>* const count_;
};

// Enters the queue lock on the posting and the dispatching paths, trying a
// little while before sleeping on it: a post holds it to append one message
// and the loop to take the whole list over, so a short spin saves the two
// system calls of a contended lock.
// Backing off between attempts (up to 16 pause instructions, about a
// hundred in all) keeps the spinning thread from taking the lock's cache
// line away from its holder.
class QueueLockScope {
 public:
  explicit QueueLockScope(const CriticalSection* cs) : cs_(cs) {
    for (int attempt = 0; attempt < 10; ++attempt) {
      if (cs_->TryEnter())
        return;
#if defined(__x86_64__) || defined(__i386__)
      for (int i = 0; i < (1 << (attempt < 4 ? attempt : 4)); ++i)
        __builtin_ia32_pause();
#endif
    }
    cs_->Enter();
  }
  ~QueueLockScope() {
    cs_->Leave();
  }
  QueueLockScope(const QueueLockScope&) = delete;
  QueueLockScope& operator=(const QueueLockScope&) = delete;

 private:
  const CriticalSection* const cs_;
};

void DeleteAll(std::vector<MessageData*>* doomed) {
  for (MessageData* data : *doomed)
    delete data;
  doomed->clear();
}

}  // namespace

void SetMessageQueueStatsFactory(MessageQueueStatsFactory factory) {
  g_stats_factory.store(factory);
}

namespace message_queue_internal {

namespace {

const unsigned char* WebrtcCategory() {
  static const unsigned char* const category =
      EventTracer::GetCategoryEnabled("webrtc");
  return category;
}

}  // namespace

ScopedLocationTrace::ScopedLocationTrace(const char* name, const Location& from)
    : name_(name), category_(nullptr) {
  const unsigned char* category = WebrtcCategory();
  if (!category || !*category)
    return;
  category_ = category;
  const std::string file_and_line = from.ToString();
  const char* arg_names[2] = {"src_file_and_line", "src_func"};
  const unsigned char arg_types[2] = {TRACE_VALUE_TYPE_COPY_STRING,
                                      TRACE_VALUE_TYPE_STRING};
  const unsigned long long arg_values[2] = {
      static_cast<unsigned long long>(
          reinterpret_cast<uintptr_t>(file_and_line.c_str())),
      static_cast<unsigned long long>(
          reinterpret_cast<uintptr_t>(from.function_name()))};
  EventTracer::AddTraceEvent('B', category_, name_, 0, 2, arg_names, arg_types,
                             arg_values, 0);
}

ScopedLocationTrace::~ScopedLocationTrace() {
  if (category_ && *category_) {
    EventTracer::AddTraceEvent('E', category_, name_, 0, 0, nullptr, nullptr,
                               nullptr, 0);
  }
}

}  // namespace message_queue_internal

MessageHandler::~MessageHandler() {
  if (auto_cleanup_)
    MessageQueueManager::Clear(this);
}

// ---------------------------------------------------------------------------
// MessageQueueManager

MessageQueueManager* MessageQueueManager::Instance() {
  static MessageQueueManager* const instance = new MessageQueueManager();
  return instance;
}

MessageQueueManager::MessageQueueManager() {}

MessageQueueManager::~MessageQueueManager() {}

void MessageQueueManager::Add(MessageQueue* message_queue) {
  Instance()->AddInternal(message_queue);
}

void MessageQueueManager::AddInternal(MessageQueue* message_queue) {
  CritScope cs(&crit_);
  message_queues_.push_back(message_queue);
}

void MessageQueueManager::Remove(MessageQueue* message_queue) {
  Instance()->RemoveInternal(message_queue);
}

void MessageQueueManager::RemoveInternal(MessageQueue* message_queue) {
  CritScope cs(&crit_);
  auto iter =
      std::find(message_queues_.begin(), message_queues_.end(), message_queue);
  if (iter != message_queues_.end())
    message_queues_.erase(iter);
}

void MessageQueueManager::Clear(MessageHandler* handler) {
  Instance()->ClearInternal(handler);
}

void MessageQueueManager::ClearInternal(MessageHandler* handler) {
  // The payloads are deleted after the walk: a payload's destructor may
  // create or destroy queues, which changes the registry.
  MessageList removed;
  {
    CritScope cs(&crit_);
    for (MessageQueue* queue : message_queues_)
      queue->Clear(handler, MQID_ANY, &removed);
  }
  for (Message& msg : removed)
    delete msg.pdata;
}

void MessageQueueManager::ProcessAllMessageQueues() {
  Instance()->ProcessAllMessageQueuesInternal();
}

void MessageQueueManager::ProcessAllMessageQueuesInternal() {
  // A dispose message is queued behind everything posted so far; when all of
  // them have been deleted, every queue has run what it had.
  std::atomic<int> queues_not_done(0);
  {
    CritScope cs(&crit_);
    for (MessageQueue* queue : message_queues_) {
      if (!queue->IsProcessingMessages())
        continue;
      queues_not_done.fetch_add(1);
      queue->PostDelayed(
          Location("ProcessAllMessageQueuesInternal", "message_queue", 0), 0,
          nullptr, MQID_DISPOSE, new ScopedDecrement(&queues_not_done));
    }
  }
  Thread* current = Thread::Current();
  while (queues_not_done.load() > 0) {
    if (current)
      current->ProcessMessages(0);
  }
}

// ---------------------------------------------------------------------------
// MessageQueue

MessageQueue::MessageQueue(SocketServer* ss, bool init_queue) : ss_(ss) {
  ss_->SetMessageQueue(this);
  MessageQueueStatsFactory factory = g_stats_factory.load();
  if (factory) {
    char name[64];
    std::snprintf(
        name, sizeof(name), "MessageQueue %llu",
        static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(this)));
    stats_ = factory(name);
  }
  if (init_queue)
    DoInit();
}

MessageQueue::MessageQueue(std::unique_ptr<SocketServer> ss, bool init_queue)
    : MessageQueue(ss.get(), init_queue) {
  own_ss_ = std::move(ss);
}

MessageQueue::~MessageQueue() {
  DoDestroy();
}

void MessageQueue::DoInit() {
  if (fInitialized_)
    return;
  fInitialized_ = true;
  MessageQueueManager::Add(this);
}

void MessageQueue::DoUnregister() {
  MessageQueueManager::Remove(this);
}

void MessageQueue::DoDestroy() {
  if (fDestroyed_)
    return;
  fDestroyed_ = true;
  // Tell listeners first, so that they stop using the queue while it is
  // still intact.
  SignalQueueDestroyed();
  MessageQueueManager::Remove(this);
  Clear(nullptr);
  if (ss_)
    ss_->SetMessageQueue(nullptr);
}

SocketServer* MessageQueue::socketserver() {
  return ss_;
}

void MessageQueue::WakeUpSocketServer() {
  ss_->WakeUp();
}

void MessageQueue::Quit() {
  stop_.store(1, std::memory_order_relaxed);
  WakeUpSocketServer();
}

bool MessageQueue::IsQuitting() {
  return stop_.load(std::memory_order_relaxed) != 0;
}

void MessageQueue::Restart() {
  stop_.store(0, std::memory_order_relaxed);
}

bool MessageQueue::IsProcessingMessages() {
  return !IsQuitting();
}

bool MessageQueue::Peek(Message* pmsg, int cmsWait) {
  if (fPeekKeep_) {
    *pmsg = msgPeek_;
    return true;
  }
  if (!Get(pmsg, cmsWait))
    return false;
  msgPeek_ = *pmsg;
  fPeekKeep_ = true;
  return true;
}

bool MessageQueue::Get(Message* pmsg, int cmsWait, bool process_io) {
  // A peeked message goes first.
  if (fPeekKeep_) {
    *pmsg = msgPeek_;
    fPeekKeep_ = false;
    return true;
  }

  int64_t cmsTotal = cmsWait;
  int64_t cmsElapsed = 0;
  // The clock is read only when something needs it: a timed wait, delayed
  // messages, a time-sensitive message or a sleep. A loop draining posted
  // messages reads none.
  bool have_now = cmsWait != kForever;
  const int64_t msStart = have_now ? TimeMillis() : 0;
  int64_t msCurrent = msStart;
  auto now = [&have_now, &msCurrent] {
    if (!have_now) {
      msCurrent = TimeMillis();
      have_now = true;
    }
    return msCurrent;
  };
  for (;;) {
    ReceiveSends();

    int64_t cmsDelayNext = kForever;
    for (;;) {
      if (!PopBatch(pmsg)) {
        QueueLockScope cs(&crit_);
        consumer_waiting_ = false;
        // The due delayed messages go behind everything posted so far,
        // earliest first; the heap is looked at once per batch, so a burst
        // of posted messages drains without it.
        while (!dmsgq_.empty()) {
          if (now() < dmsgq_.front().msTrigger_) {
            cmsDelayNext = TimeDiff(dmsgq_.front().msTrigger_, msCurrent);
            break;
          }
          if (stats_)
            stats_->OnTaskPosted();
          std::pop_heap(dmsgq_.begin(), dmsgq_.end());
          Message msg = dmsgq_.back().msg_;
          dmsgq_.pop_back();
          msg.posted_time_ms = TimeUTCMillis();
          msgq_.push_back(msg);
        }
        if (msgq_.empty()) {
          // Posts from now on wake the socket server.
          consumer_waiting_ = true;
          break;
        }
        // The whole posted list becomes the batch; the batch is empty, so
        // the swap leaves msgq_ empty and allocates nothing.
        std::lock_guard<std::mutex> batch_lock(batch_mutex_);
        batch_.swap(msgq_);
        *pmsg = batch_.front();
        batch_.pop_front();
      }

      // Late time-sensitive messages are still delivered, with a warning.
      if (pmsg->ts_sensitive) {
        int64_t delay = TimeDiff(now(), pmsg->ts_sensitive);
        if (delay > 0) {
          RTC_LOG(LS_WARNING)
              << "Get"
              << ": "
              << "id: " << pmsg->message_id
              << "  delay: " << (delay + kMaxMsgLatency) << "ms";
        }
      }
      if (MQID_DISPOSE == pmsg->message_id) {
        delete pmsg->pdata;
        *pmsg = Message();
        continue;
      }
      return true;
    }

    if (IsQuitting())
      break;

    int64_t cmsNext;
    if (cmsWait == kForever) {
      cmsNext = cmsDelayNext;
    } else {
      cmsNext = std::max<int64_t>(0, cmsTotal - cmsElapsed);
      if ((cmsDelayNext != kForever) && (cmsDelayNext < cmsNext))
        cmsNext = cmsDelayNext;
    }

    if (!ss_->Wait(static_cast<int>(std::min<int64_t>(cmsNext, INT32_MAX)),
                   process_io)) {
      return false;
    }

    msCurrent = TimeMillis();
    have_now = true;
    cmsElapsed = TimeDiff(msCurrent, msStart);
    if (cmsWait != kForever) {
      if (cmsElapsed >= cmsWait)
        return false;
    }
  }
  return false;
}

bool MessageQueue::PopBatch(Message* pmsg) {
  std::lock_guard<std::mutex> batch_lock(batch_mutex_);
  if (batch_.empty())
    return false;
  *pmsg = batch_.front();
  batch_.pop_front();
  return true;
}

void MessageQueue::ReceiveSends() {}

void MessageQueue::Post(const Location& posted_from,
                        MessageHandler* phandler,
                        uint32_t id,
                        MessageData* pdata,
                        bool time_sensitive) {
  if (IsQuitting()) {
    delete pdata;
    return;
  }
  Message msg(posted_from, phandler, id, pdata);
  if (time_sensitive)
    msg.ts_sensitive = TimeMillis() + kMaxMsgLatency;
  Enqueue(&msg);
}

void MessageQueue::PostInline(const Location& posted_from,
                              MessageHandler* phandler,
                              void (*run)(void* storage),
                              const void* functor,
                              size_t size) {
  if (IsQuitting() || size > Message::kInlineTaskSize)
    return;
  Message msg(posted_from, phandler, 0, nullptr);
  std::memcpy(msg.inline_storage, functor, size);
  msg.inline_run = run;
  Enqueue(&msg);
}

void MessageQueue::Enqueue(Message* msg) {
  // The message and its clock values are made before the lock, which is
  // then held only for the push. The posting time serves only the
  // statistics.
  if (stats_) {
    stats_->OnTaskPosted();
    msg->posted_time_ms = TimeUTCMillis();
  }
  bool wake = false;
  {
    QueueLockScope cs(&crit_);
    msgq_.push_back(*msg);
    // Only a thread about to sleep needs the wake-up; one is enough, as the
    // thread looks at the whole list when it wakes.
    if (consumer_waiting_) {
      consumer_waiting_ = false;
      wake = true;
    }
  }
  if (wake)
    WakeUpSocketServer();
}

void MessageQueue::PostDelayed(const Location& posted_from,
                               int64_t delay_ms,
                               MessageHandler* phandler,
                               uint32_t id,
                               MessageData* pdata) {
  DoDelayPost(posted_from, delay_ms, TimeAfter(delay_ms), phandler, id, pdata);
}

void MessageQueue::PostAt(const Location& posted_from,
                          int64_t run_at_ms,
                          MessageHandler* phandler,
                          uint32_t id,
                          MessageData* pdata) {
  DoDelayPost(posted_from, TimeUntil(run_at_ms), run_at_ms, phandler, id,
              pdata);
}

void MessageQueue::PostAt(const Location& posted_from,
                          uint32_t run_at_ms,
                          MessageHandler* phandler,
                          uint32_t id,
                          MessageData* pdata) {
  MessageQueue::PostAt(posted_from, static_cast<int64_t>(run_at_ms), phandler,
                       id, pdata);
}

void MessageQueue::DoDelayPost(const Location& posted_from,
                               int64_t delay_ms,
                               int64_t run_time_ms,
                               MessageHandler* phandler,
                               uint32_t id,
                               MessageData* pdata) {
  if (IsQuitting()) {
    delete pdata;
    return;
  }
  {
    CritScope cs(&crit_);
    Message msg(posted_from, phandler, id, pdata);
    dmsgq_.emplace_back(delay_ms, run_time_ms, dmsgq_next_num_, msg);
    std::push_heap(dmsgq_.begin(), dmsgq_.end());
    // Wrapping after 2^32 posts only disturbs the order of ties.
    ++dmsgq_next_num_;
  }
  WakeUpSocketServer();
}

int MessageQueue::GetDelay() {
  CritScope cs(&crit_);
  if (!msgq_.empty())
    return 0;
  {
    std::lock_guard<std::mutex> batch_lock(batch_mutex_);
    if (!batch_.empty())
      return 0;
  }
  if (!dmsgq_.empty()) {
    int64_t delay = TimeUntil(dmsgq_.front().msTrigger_);
    if (delay < 0)
      delay = 0;
    return static_cast<int>(std::min<int64_t>(delay, INT32_MAX));
  }
  return kForever;
}

size_t MessageQueue::size() const {
  CritScope cs(&crit_);
  std::lock_guard<std::mutex> batch_lock(batch_mutex_);
  return batch_.size() + msgq_.size() + dmsgq_.size() + (fPeekKeep_ ? 1u : 0u);
}

void MessageQueue::Clear(MessageHandler* phandler,
                         uint32_t id,
                         MessageList* removed) {
  std::vector<MessageData*> doomed;
  {
    CritScope cs(&crit_);
    ClearLocked(phandler, id, removed, &doomed);
  }
  // Payload destructors run without the queue lock: they may destroy
  // handlers, which takes the registry lock.
  DeleteAll(&doomed);
}

void MessageQueue::ClearLocked(MessageHandler* phandler,
                               uint32_t id,
                               MessageList* removed,
                               std::vector<MessageData*>* doomed) {
  auto take = [&](const Message& msg) {
    if (removed)
      removed->push_back(msg);
    else if (msg.pdata)
      doomed->push_back(msg.pdata);
  };

  if (fPeekKeep_ && msgPeek_.Match(phandler, id)) {
    take(msgPeek_);
    fPeekKeep_ = false;
  }

  {
    // The batch runs before msgq_, so its messages come first.
    std::lock_guard<std::mutex> batch_lock(batch_mutex_);
    for (auto it = batch_.begin(); it != batch_.end();) {
      if (it->Match(phandler, id)) {
        take(*it);
        it = batch_.erase(it);
      } else {
        ++it;
      }
    }
  }

  for (auto it = msgq_.begin(); it != msgq_.end();) {
    if (it->Match(phandler, id)) {
      take(*it);
      it = msgq_.erase(it);
    } else {
      ++it;
    }
  }

  auto new_end = dmsgq_.begin();
  for (auto it = dmsgq_.begin(); it != dmsgq_.end(); ++it) {
    if (it->msg_.Match(phandler, id)) {
      take(it->msg_);
    } else {
      if (new_end != it)
        *new_end = std::move(*it);
      ++new_end;
    }
  }
  dmsgq_.erase(new_end, dmsgq_.end());
  std::make_heap(dmsgq_.begin(), dmsgq_.end());
}

void MessageQueue::Dispatch(Message* pmsg) {
  message_queue_internal::ScopedLocationTrace trace("MessageQueue::Dispatch",
                                                    pmsg->posted_from);
  MessageTiming timing;
  timing.posted_ms = pmsg->posted_time_ms;
  timing.file = pmsg->posted_from.file_name();
  timing.line = pmsg->posted_from.line_number();
  if (stats_)
    stats_->OnTaskStarted(&timing);
  // The dispatch is timed only for the slow-dispatch line, so the clock is
  // read only while a debug line can go somewhere.
  const bool timed = !LogMessage::IsDropped(LS_DEBUG);
  const int64_t start_time = timed ? TimeMillis() : 0;
  if (pmsg->phandler)
    pmsg->phandler->OnMessage(pmsg);
  const int64_t end_time = timed ? TimeMillis() : 0;
  if (stats_)
    stats_->OnTaskFinished(&timing);
  const int64_t diff = TimeDiff(end_time, start_time);
  if (timed && diff >= kSlowDispatchLoggingThreshold) {
    RTC_LOG(LS_DEBUG) << "Message took " << diff
                      << "ms to dispatch. Posted from: "
                      << pmsg->posted_from.ToStringWithFunction();
  }
}

}  // namespace rtc
