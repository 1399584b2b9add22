#ifndef BASE_ENGINE_SYNC_EVENT_H_
#define BASE_ENGINE_SYNC_EVENT_H_

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace vexo {

// Completion event for blocking hand-offs, always under shared ownership. The
// waiting side keeps one reference; a SyncEventGuard carrying a second one
// travels inside the task and signals when the task object is destroyed, so
// a waiter also wakes when a queue drops the task without running it.
class SyncEvent {
 public:
  // Results of Wait().
  static constexpr int kSignaled = 1;       // a result was taken
  static constexpr int kClosed = 2;         // the event is no longer open
  static constexpr int kPredicateHeld = 3;  // the caller's predicate held

  // Constructed closed; Open() (or Create()) makes it usable.
  SyncEvent();
  ~SyncEvent();
  SyncEvent(const SyncEvent&) = delete;
  SyncEvent& operator=(const SyncEvent&) = delete;

  // A new, open event with no results.
  static std::shared_ptr<SyncEvent> Create();

  // Sets the open flag under the event's mutex.
  void Open();

  // When `event` is set and open, queues the result 1 and wakes one waiter.
  // The handle is released in every case.
  static void Signal(std::shared_ptr<SyncEvent> event);

  // Blocks until a result is queued (kSignaled, the first result moved into
  // `result`), the event is not open any more (kClosed, at once when it is
  // closed and empty) or `predicate` holds (kPredicateHeld). The predicate
  // runs under the event's mutex; whoever changes what it reads calls
  // Notify() afterwards.
  static int Wait(const std::shared_ptr<SyncEvent>& event,
                  uint8_t* result,
                  const std::function<bool()>& predicate = nullptr);

  // Wakes every waiter so that it re-evaluates its predicate.
  void Notify();

  // Number of queued results (for tests and diagnostics).
  size_t PendingResults();

 private:
  std::mutex mutex_;
  std::condition_variable cond_;
  std::deque<uint8_t> results_;
  bool open_ = false;
};

// Signals its event once, when the last copy of the owning task goes away.
class SyncEventGuard {
 public:
  explicit SyncEventGuard(std::shared_ptr<SyncEvent> event)
      : event_(std::move(event)) {}
  ~SyncEventGuard() { SyncEvent::Signal(std::move(event_)); }
  SyncEventGuard(const SyncEventGuard&) = delete;
  SyncEventGuard& operator=(const SyncEventGuard&) = delete;

 private:
  std::shared_ptr<SyncEvent> event_;
};

}  // namespace vexo

#endif  // BASE_ENGINE_SYNC_EVENT_H_
