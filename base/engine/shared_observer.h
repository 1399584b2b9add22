// The holder that lets other threads and later tasks reach an object only
// while it lives: a shared writer-preferring gate, a shared alive flag and a
// plain pointer to the owner. Copies (Share) keep the gate and the flag
// alive; ReadLock yields the owner only while the flag is set, holding the
// reader side of the gate until it goes out of scope. Reset, run by the
// owner's destructor before it frees anything a reader may touch, takes the
// writer side (so it waits for running readers), clears the flag and the
// pointer; every later ReadLock yields null.
#ifndef BASE_ENGINE_SHARED_OBSERVER_H_
#define BASE_ENGINE_SHARED_OBSERVER_H_

#include <atomic>
#include <functional>
#include <memory>
#include <utility>

#include "base/engine/reader_writer_gate.h"

namespace vexo {

// The gate all copies of one holder share: writer-preferring, so a waiting
// Reset keeps new readers out.
using SharedObserverGate = ReaderWriterGate;

template <typename T>
class SharedObserverReadLock;

struct SharedObserverRef {
  std::shared_ptr<SharedObserverGate> gate;
  std::shared_ptr<std::atomic<bool>> alive;
  std::shared_ptr<std::atomic<void*>> owner;
  bool empty() const { return !gate; }
};

class SharedObserver {
 public:
  explicit SharedObserver(void* owner)
      : ref_{std::make_shared<ReaderWriterGate>(),
             std::make_shared<std::atomic<bool>>(true),
             std::make_shared<std::atomic<void*>>(owner)} {}
  ~SharedObserver() { Reset(); }
  SharedObserver(const SharedObserver&) = delete;
  SharedObserver& operator=(const SharedObserver&) = delete;

  // The result of a read lock: the owner or null, holding the reader side
  // until it goes out of scope.
  template <typename T>
  using ReadGuard = SharedObserverReadLock<T>;

  SharedObserverRef Share() const { return ref_; }
  // Takes the reader side of `ref` (any copy of a holder).
  template <typename T>
  static ReadGuard<T> ReadLock(const SharedObserverRef& ref) {
    return ReadGuard<T>(ref);
  }
  void Reset() {
    if (!ref_.gate)
      return;
    GateWriteScope scope(*ref_.gate);
    ref_.alive->store(false);
    ref_.owner->store(nullptr);
  }

  // Wraps `task` so that it runs only while the owner lives, under the
  // reader side of the gate.
  std::function<void()> Guard(std::function<void()> task) const {
    SharedObserverRef ref = ref_;
    return [ref, task = std::move(task)] {
      GateReadScope scope(*ref.gate);
      if (ref.alive->load() && task)
        task();
    };
  }

 private:
  SharedObserverRef ref_;
};

// The reader side of a SharedObserverRef; get() is the owner or null.
template <typename T>
class SharedObserverReadLock {
 public:
  explicit SharedObserverReadLock(const SharedObserverRef& ref) : ref_(ref) {
    if (!ref_.gate)
      return;
    ref_.gate->LockRead();
    locked_ = true;
    if (ref_.alive->load())
      owner_ = static_cast<T*>(ref_.owner->load());
  }
  ~SharedObserverReadLock() {
    if (locked_)
      ref_.gate->UnlockRead();
  }
  SharedObserverReadLock(const SharedObserverReadLock&) = delete;
  SharedObserverReadLock& operator=(const SharedObserverReadLock&) = delete;
  T* get() const { return owner_; }

 private:
  SharedObserverRef ref_;
  bool locked_ = false;
  T* owner_ = nullptr;
};

// The base of objects whose guarded work (timer tasks, posted tasks, bus
// handlers) must never run on a destroyed object: it owns the holder of
// itself, and its destructor resets the holder (waiting for guarded work in
// progress) before the derived object's members go. A derived destructor
// calls ResetSelf() first, so that its own members outlive every reader.
class SharedObserverHost {
 public:
  SharedObserverHost(const SharedObserverHost&) = delete;
  SharedObserverHost& operator=(const SharedObserverHost&) = delete;

 protected:
  explicit SharedObserverHost(void* owner) : self_(owner) {}
  ~SharedObserverHost() { self_.Reset(); }

  const SharedObserver& self() const { return self_; }
  void ResetSelf() { self_.Reset(); }

 private:
  SharedObserver self_;
};

}  // namespace vexo

#endif  // BASE_ENGINE_SHARED_OBSERVER_H_
