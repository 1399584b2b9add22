#ifndef BASE_RTC_MESSAGE_QUEUE_H_
#define BASE_RTC_MESSAGE_QUEUE_H_

#include <atomic>
#include <cstdint>
#include <deque>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "base/rtc/critical_section.h"
#include "base/rtc/location.h"
#include "base/rtc/sigslot.h"
#include "base/rtc/socket_server.h"

namespace rtc {

struct Message;
class MessageQueue;

// Base of message payloads. A queue deletes the payload of a message it
// discards; a handler that receives a message owns its payload.
class MessageData {
 public:
  MessageData() {}
  virtual ~MessageData() {}
};

// A payload holding one value.
template <class T>
class TypedMessageData : public MessageData {
 public:
  explicit TypedMessageData(const T& data) : data_(data) {}
  const T& data() const { return data_; }
  T& data() { return data_; }

 private:
  T data_;
};

// A payload owning one object, deleted with the payload.
template <class T>
class ScopedMessageData : public MessageData {
 public:
  explicit ScopedMessageData(std::unique_ptr<T> data)
      : data_(std::move(data)) {}
  explicit ScopedMessageData(T* data) : data_(data) {}
  const std::unique_ptr<T>& data() const { return data_; }
  std::unique_ptr<T>& data() { return data_; }
  T* Release() { return data_.release(); }

 private:
  std::unique_ptr<T> data_;
};

// Receives messages. Destroying a handler removes its messages from every
// queue, so no queue keeps a message for a destroyed handler.
class MessageHandler {
 public:
  virtual ~MessageHandler();
  virtual void OnMessage(Message* msg) = 0;

 protected:
  MessageHandler() {}
  // With `auto_cleanup` false the destructor skips the purge of every queue;
  // only for handlers that are never left in a queue (synchronous calls).
  explicit MessageHandler(bool auto_cleanup) : auto_cleanup_(auto_cleanup) {}

 private:
  const bool auto_cleanup_ = true;
};

// Any message id in MessageQueue::Clear.
constexpr uint32_t MQID_ANY = static_cast<uint32_t>(-1);
// A dispose message: MessageQueue::Get deletes its data and returns nothing.
constexpr uint32_t MQID_DISPOSE = static_cast<uint32_t>(-2);

struct Message {
  Message() {}
  Message(const Location& from,
          MessageHandler* handler,
          uint32_t id,
          MessageData* data)
      : posted_from(from), phandler(handler), message_id(id), pdata(data) {}
  bool Match(MessageHandler* handler, uint32_t id) const {
    return (handler == nullptr || handler == phandler) &&
           (id == MQID_ANY || id == message_id);
  }
  Location posted_from;
  MessageHandler* phandler = nullptr;
  uint32_t message_id = 0;
  MessageData* pdata = nullptr;
  // 0, or TimeMillis at posting + kMaxMsgLatency for time-sensitive ones.
  int64_t ts_sensitive = 0;
  // Wall-clock ms when the message became pending (for the statistics).
  int64_t posted_time_ms = 0;
  // A small posted function object kept in the message itself instead of
  // behind `pdata`, so that posting it needs no heap block: only trivially
  // copyable and destructible ones, which copy with the message and need no
  // deletion when dropped. `inline_run` runs it; null when there is none.
  static constexpr size_t kInlineTaskSize = 32;
  void (*inline_run)(void* storage) = nullptr;
  alignas(8) unsigned char inline_storage[kInlineTaskSize] = {};
};

typedef std::list<Message> MessageList;

// A message waiting for its run time. Ties on run time keep posting order.
class DelayedMessage {
 public:
  DelayedMessage(int64_t delay,
                 int64_t run_time_ms,
                 uint32_t num,
                 const Message& msg)
      : cmsDelay_(delay), msTrigger_(run_time_ms), num_(num), msg_(msg) {}

  // Min-heap order with std::push_heap: "less" means "runs later".
  bool operator<(const DelayedMessage& dmsg) const {
    return (dmsg.msTrigger_ < msTrigger_) ||
           ((dmsg.msTrigger_ == msTrigger_) && (dmsg.num_ < num_));
  }

  int64_t cmsDelay_;
  int64_t msTrigger_;
  uint32_t num_;
  Message msg_;
};

// Timing of one dispatched message, handed to the queue's statistics.
struct MessageTiming {
  int64_t posted_ms = 0;    // Wall-clock ms.
  int64_t started_ms = 0;   // Set by the statistics.
  int64_t finished_ms = 0;  // Set by the statistics.
  const char* file = "";
  int line = 0;
};

// Per-queue task statistics. The base layer only reports to them; the
// engine layer supplies the implementation through
// SetMessageQueueStatsFactory. Called from posting threads and the queue's
// thread at once.
class MessageQueueStats {
 public:
  virtual ~MessageQueueStats() {}
  virtual void OnTaskPosted() = 0;
  virtual void OnTaskStarted(MessageTiming* timing) = 0;
  virtual void OnTaskFinished(MessageTiming* timing) = 0;
  // The queue's thread enters and leaves its loop under `thread_name`.
  virtual void OnThreadStarted(const std::string& thread_name) = 0;
  virtual void OnThreadStopped() = 0;
};

// Makes the statistics of a new queue, named "MessageQueue " and the queue's
// address in decimal; null for none.
using MessageQueueStatsFactory =
    std::unique_ptr<MessageQueueStats> (*)(const std::string& queue_name);

// Installs the factory used by queues created afterwards (null: none).
void SetMessageQueueStatsFactory(MessageQueueStatsFactory factory);

namespace message_queue_internal {

// A "webrtc" trace scope with the posting location as arguments; reports
// nothing while the category is disabled.
class ScopedLocationTrace {
 public:
  ScopedLocationTrace(const char* name, const Location& from);
  ~ScopedLocationTrace();
  ScopedLocationTrace(const ScopedLocationTrace&) = delete;
  ScopedLocationTrace& operator=(const ScopedLocationTrace&) = delete;

 private:
  const char* const name_;
  const unsigned char* category_;  // Null when no begin was reported.
};

}  // namespace message_queue_internal

// The registry of all live queues, so that a handler being destroyed can
// purge its messages everywhere. One per process, never destroyed.
class MessageQueueManager {
 public:
  static void Add(MessageQueue* message_queue);
  static void Remove(MessageQueue* message_queue);
  static void Clear(MessageHandler* handler);

  // Lets every queue that processes messages run what it has queued before
  // now, and returns when they all have.
  static void ProcessAllMessageQueues();

 private:
  static MessageQueueManager* Instance();

  MessageQueueManager();
  ~MessageQueueManager();

  void AddInternal(MessageQueue* message_queue);
  void RemoveInternal(MessageQueue* message_queue);
  void ClearInternal(MessageHandler* handler);
  void ProcessAllMessageQueuesInternal();

  std::vector<MessageQueue*> message_queues_;
  CriticalSection crit_;
};

// The event loop core of every real-time thread: posted messages, a
// time-ordered queue of delayed messages and a socket server that the queue
// waits on and wakes.
//
// Any thread may post, clear or quit; only the owning thread calls Get, Peek
// and Dispatch.
class MessageQueue {
 public:
  static constexpr int kForever = -1;
  // A time-sensitive message is late after this many ms.
  static constexpr int kMaxMsgLatency = 150;
  // A dispatch this slow (ms) is logged.
  static constexpr int kSlowDispatchLoggingThreshold = 50;

  // `ss` is not owned. With `init_queue` false the subclass calls DoInit
  // when it is fully built (as every subclass should: see DoInit).
  MessageQueue(SocketServer* ss, bool init_queue);
  MessageQueue(std::unique_ptr<SocketServer> ss, bool init_queue);
  virtual ~MessageQueue();

  MessageQueue(const MessageQueue&) = delete;
  MessageQueue& operator=(const MessageQueue&) = delete;

  SocketServer* socketserver();

  // Quit makes Get return false once the posted messages are drained; posts
  // made afterwards are dropped (their data deleted).
  virtual void Quit();
  virtual bool IsQuitting();
  virtual void Restart();
  virtual bool IsProcessingMessages();

  // Returns the next due message, serving sent messages and socket input
  // while it waits up to `cmsWait` ms (kForever: no limit). False on time-out,
  // when quitting, or when the socket server's wait failed.
  virtual bool Get(Message* pmsg,
                   int cmsWait = kForever,
                   bool process_io = true);
  virtual bool Peek(Message* pmsg, int cmsWait = 0);
  virtual void Post(const Location& posted_from,
                    MessageHandler* phandler,
                    uint32_t id = 0,
                    MessageData* pdata = nullptr,
                    bool time_sensitive = false);
  // Posts a message to `phandler` whose function object (of `size` octets,
  // at most Message::kInlineTaskSize, trivially copyable) is copied into the
  // message and run by `run`. Dropped like Post's messages when quitting.
  void PostInline(const Location& posted_from,
                  MessageHandler* phandler,
                  void (*run)(void* storage),
                  const void* functor,
                  size_t size);
  virtual void PostDelayed(const Location& posted_from,
                           int64_t delay_ms,
                           MessageHandler* phandler,
                           uint32_t id = 0,
                           MessageData* pdata = nullptr);
  // Run time in TimeMillis terms.
  virtual void PostAt(const Location& posted_from,
                      int64_t run_at_ms,
                      MessageHandler* phandler,
                      uint32_t id = 0,
                      MessageData* pdata = nullptr);
  virtual void PostAt(const Location& posted_from,
                      uint32_t run_at_ms,
                      MessageHandler* phandler,
                      uint32_t id = 0,
                      MessageData* pdata = nullptr);
  // Removes the messages of `phandler` (null: any) with `id` (MQID_ANY: any)
  // into `removed`, or deletes their data when `removed` is null.
  virtual void Clear(MessageHandler* phandler,
                     uint32_t id = MQID_ANY,
                     MessageList* removed = nullptr);
  virtual void Dispatch(Message* pmsg);
  virtual void ReceiveSends();

  // 0 with a posted message pending, the ms until the earliest delayed
  // message (not below 0), -1 with nothing pending.
  virtual int GetDelay();

  bool empty() const { return size() == 0u; }
  size_t size() const;

  // Deletes `doomed` on this queue's thread, later.
  template <class T>
  void Dispose(T* doomed) {
    if (doomed)
      Post(RTC_FROM_HERE, nullptr, MQID_DISPOSE, new DisposeData<T>(doomed));
  }

  // Emitted once when the queue is destroyed.
  Signal<> SignalQueueDestroyed;

 protected:
  template <class T>
  class DisposeData : public MessageData {
   public:
    explicit DisposeData(T* data) : data_(data) {}
    ~DisposeData() override { delete data_; }

   private:
    T* data_;
  };

  typedef std::vector<DelayedMessage> DelayedMessageHeap;

  // Registers the queue with MessageQueueManager, once. The registry calls
  // the queue's virtual Clear from any thread, so the most derived class
  // calls DoInit at the end of its constructor, once its vtable is final,
  // and DoUnregister in its destructor before the base destructors rewrite
  // the vtable.
  void DoInit();
  // Takes the queue out of MessageQueueManager's registry (no-op when it is
  // not in it). DoDestroy does it too.
  void DoUnregister();
  // The teardown steps; subclasses call it from their destructor so that
  // their own Clear still runs.
  void DoDestroy();

  void WakeUpSocketServer();
  // Stamps `msg` for the statistics, appends it and wakes the thread.
  void Enqueue(Message* msg);
  void DoDelayPost(const Location& posted_from,
                   int64_t delay_ms,
                   int64_t run_time_ms,
                   MessageHandler* phandler,
                   uint32_t id,
                   MessageData* pdata);

  MessageQueueStats* stats() const { return stats_.get(); }

  // Removes matching messages with the lock held; the data of messages not
  // collected into `removed` goes to `doomed` for deletion after the lock is
  // released.
  void ClearLocked(MessageHandler* phandler,
                   uint32_t id,
                   MessageList* removed,
                   std::vector<MessageData*>* doomed);

  bool fPeekKeep_ = false;
  Message msgPeek_;
  // Posted messages in order; a deque, so that posting does not allocate a
  // list node per message. Guarded by crit_.
  std::deque<Message> msgq_;
  DelayedMessageHeap dmsgq_;
  uint32_t dmsgq_next_num_ = 0;
  CriticalSection crit_;
  bool fInitialized_ = false;
  bool fDestroyed_ = false;

 private:
  // Pops the head of the batch into `pmsg`; false when the batch is empty.
  bool PopBatch(Message* pmsg);

  // The posted messages that Get took over from msgq_ in one lock, in
  // order; they all run before anything still in msgq_. Get pops them
  // under batch_mutex_, which posting never takes, so the queue's thread
  // and the posting threads share crit_ once per batch instead of once per
  // message. Clear, size and GetDelay take batch_mutex_ after crit_.
  // On cache lines of their own: the posting threads write crit_ and msgq_
  // for every message and the queue's thread the batch, and sharing a line
  // would move it between the cores at each step.
  alignas(64) std::deque<Message> batch_;
  mutable std::mutex batch_mutex_;
  // Set by Get (under crit_) when it found nothing to run and is about to
  // wait on the socket server; a post that finds it set clears it and wakes
  // the server after unlocking. Posts made while the thread is busy wake
  // nothing: the thread looks at msgq_ again before it waits.
  alignas(64) bool consumer_waiting_ = false;
  std::atomic<int> stop_{0};
  std::unique_ptr<MessageQueueStats> stats_;
  SocketServer* ss_;
  std::unique_ptr<SocketServer> own_ss_;
};

}  // namespace rtc

#endif  // BASE_RTC_MESSAGE_QUEUE_H_
