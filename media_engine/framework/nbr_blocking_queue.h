/*
 * Bounded queues that hand owned, polymorphic entries between threads.
 *
 * NBRBlockingQueue is guarded by one mutex and one condition variable that
 * serves readers and writers alike; NBRPlainQueue is the same bookkeeping
 * without locking, for code that owns its queue on one thread.
 */
#ifndef MEDIA_ENGINE_FRAMEWORK_NBR_BLOCKING_QUEUE_H_
#define MEDIA_ENGINE_FRAMEWORK_NBR_BLOCKING_QUEUE_H_

#include <stddef.h>
#include <stdint.h>

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>

namespace nbr {

// Overflow policies of a bounded queue.
enum NBRQueuePolicy : int32_t {
  kQueueBlock = 0,         // The pusher waits while the queue is full.
  kQueueDropOldest = 1,    // The oldest entry is destroyed to make room.
  kQueueRefuseNewest = 2,  // The push fails while the queue is full.
};

template <typename T>
class NBRBlockingQueue {
 public:
  NBRBlockingQueue(uint64_t capacity, int32_t policy)
      : capacity_(capacity == 0 ? 1 : capacity), policy_(policy) {}

  // Closes the queue and returns only after every blocked caller has left.
  ~NBRBlockingQueue() {
    close();
    std::unique_lock<std::mutex> lock(mutex_);
    cond_.wait(lock, [this] { return waiters_ == 0; });
  }

  NBRBlockingQueue(const NBRBlockingQueue&) = delete;
  NBRBlockingQueue& operator=(const NBRBlockingQueue&) = delete;

  // 0 appended; 1 appended after the oldest entry was destroyed; -1 nothing
  // appended (the entry stays with the caller). A null entry is refused: a
  // reader could not tell it from the null that reports a closed queue.
  //
  // Every wake-up below is sent while the mutex is held: a caller that has
  // uncounted itself may otherwise still touch the condition after the
  // destructor (which waits only for counted callers) has freed it.
  int push(std::unique_ptr<T>& entry) {
    if (!entry)
      return -1;
    std::unique_lock<std::mutex> lock(mutex_);
    if (!open_)
      return -1;
    int result;
    switch (policy_) {
      case kQueueRefuseNewest:
        if (entries_.size() >= capacity_)
          return -1;
        result = 0;
        break;
      case kQueueDropOldest:
        result = 0;
        if (entries_.size() >= capacity_) {
          entries_.pop_front();
          result = 1;
        }
        break;
      case kQueueBlock:
        ++waiters_;
        while (open_ && entries_.size() >= capacity_)
          cond_.wait(lock);
        --waiters_;
        if (!open_) {
          cond_.notify_one();
          return -1;
        }
        result = 0;
        break;
      default:
        return -1;
    }
    entries_.push_back(std::move(entry));
    cond_.notify_one();
    return result;
  }

  // The oldest entry, removed; waits while the queue is empty and open; null
  // once the queue is closed.
  std::unique_ptr<T> pop() {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!WaitForEntry(lock))
      return nullptr;
    return TakeFrontLocked();
  }

  // The oldest entry left in place (non-owning); waits like pop().
  T* front() {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!WaitForEntry(lock))
      return nullptr;
    cond_.notify_one();
    return entries_.front().get();
  }

  std::unique_ptr<T> try_pop() {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!open_ || entries_.empty())
      return nullptr;
    return TakeFrontLocked();
  }

  T* peek() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!open_ || entries_.empty())
      return nullptr;
    return entries_.front().get();
  }

  void clear() { DropAll(/*close=*/false); }
  void close() { DropAll(/*close=*/true); }

  size_t size() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return entries_.size();
  }
  bool is_open() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return open_;
  }
  uint64_t capacity() const { return capacity_; }
  int32_t policy() const { return policy_; }
  // Callers currently blocked in push(), pop() or front().
  uint64_t waiters() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return waiters_;
  }

 private:
  // Waits for an entry; false when the queue is or becomes closed.
  bool WaitForEntry(std::unique_lock<std::mutex>& lock) {
    if (!open_)
      return false;
    if (entries_.empty()) {
      ++waiters_;
      while (open_ && entries_.empty())
        cond_.wait(lock);
      --waiters_;
      if (!open_) {
        cond_.notify_one();
        return false;
      }
    }
    return true;
  }

  // Removes the oldest entry (there is one) and passes a wake-up on.
  std::unique_ptr<T> TakeFrontLocked() {
    std::unique_ptr<T> entry = std::move(entries_.front());
    entries_.pop_front();
    cond_.notify_one();
    return entry;
  }

  void DropAll(bool close) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (close)
        open_ = false;
      // Entries are destroyed under the mutex; their destructors must not use
      // the queue.
      entries_.clear();
      cond_.notify_all();
    }
  }

  const uint64_t capacity_;
  const int32_t policy_;
  std::deque<std::unique_ptr<T>> entries_;
  bool open_ = true;
  uint64_t waiters_ = 0;
  mutable std::mutex mutex_;
  std::condition_variable cond_;
};

// Single-thread twin of NBRBlockingQueue.
template <typename T>
class NBRPlainQueue {
 public:
  NBRPlainQueue(uint64_t capacity, int32_t policy)
      : capacity_(capacity == 0 ? 1 : capacity), policy_(policy) {}

  // Returns the number of entries after the call. A refused entry stays with
  // the caller; a null entry is refused like in NBRBlockingQueue.
  size_t push(std::unique_ptr<T>& entry) {
    if (!entry)
      return entries_.size();
    if (policy_ == kQueueBlock) {
      entries_.push_back(std::move(entry));
    } else if (policy_ == kQueueDropOldest) {
      if (entries_.size() >= capacity_)
        entries_.pop_front();
      entries_.push_back(std::move(entry));
    } else if (entries_.size() < capacity_) {
      entries_.push_back(std::move(entry));
    }
    return entries_.size();
  }

  std::unique_ptr<T> pop() {
    if (entries_.empty())
      return nullptr;
    std::unique_ptr<T> entry = std::move(entries_.front());
    entries_.pop_front();
    return entry;
  }
  T* front() { return entries_.empty() ? nullptr : entries_.front().get(); }
  T* back() { return entries_.empty() ? nullptr : entries_.back().get(); }
  size_t size() const { return entries_.size(); }

 private:
  const uint64_t capacity_;
  const int32_t policy_;
  std::deque<std::unique_ptr<T>> entries_;
};

class NBRBuffer;
class NBRMessage;
using NBRBufferQueue = NBRBlockingQueue<NBRBuffer>;
using NBRPacketQueue = NBRBlockingQueue<NBRMessage>;

}  // namespace nbr

#endif  // MEDIA_ENGINE_FRAMEWORK_NBR_BLOCKING_QUEUE_H_
