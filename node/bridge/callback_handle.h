// The video object's hold on its thread-safe function: the one place where
// engine threads queue work for the JavaScript thread and where the
// JavaScript thread replaces or releases the function.
//
// Threads: Queue may be called from any thread; Swap runs on the JavaScript
// thread. The lock guards only the function and its "set" flag, and it is
// held across the queueing call, so once Swap has returned no thread queues
// on the function it replaced; that function is released after the lock is
// given back. The queueing call never waits (the function's queue has no
// limit), so holding the lock across it holds nobody up for long.
//
// `Function` is Napi::ThreadSafeFunction in the add-on (a stand-in in the
// tests): it offers `BlockingCall(Data*, Call)`, which answers 0 when the
// data was queued, and `Release()`.
#ifndef NODE_BRIDGE_CALLBACK_HANDLE_H_
#define NODE_BRIDGE_CALLBACK_HANDLE_H_

#include <atomic>
#include <memory>
#include <mutex>
#include <utility>

// Queue's answer when there is no function to queue on.
constexpr int kVexoNoCallbackFunction = -1;

template <typename Function>
class VexoCallbackHandle {
 public:
  // Makes `next` the function (none when `has_next` is false) and releases
  // the one it replaces, if any, outside the lock. JavaScript thread.
  void Swap(Function next, bool has_next) {
    Function previous;
    bool had_previous = false;
    {
      std::lock_guard<std::mutex> hold(lock_);
      previous = function_;
      had_previous = has_function_;
      function_ = next;
      has_function_ = has_next;
    }
    if (has_next)
      missing_reported_ = false;
    if (had_previous)
      previous.Release();
  }

  // Queues `data` with `call` on the function. Answers the function's
  // status (0 when queued: the function then owns the data until `call`
  // runs), or kVexoNoCallbackFunction when there is none; in both failure
  // cases the data has been destroyed. Any thread.
  template <typename Data, typename Call>
  int Queue(std::unique_ptr<Data> data, Call call) {
    std::lock_guard<std::mutex> hold(lock_);
    if (!has_function_)
      return kVexoNoCallbackFunction;
#ifdef VEXO_NODE_TEST_HOOKS
    if (failures_for_test_ > 0) {
      --failures_for_test_;
      return failure_status_for_test_;
    }
#endif
    Data* raw = data.release();
    int status = static_cast<int>(function_.BlockingCall(raw, call));
    if (status != 0)
      delete raw;
    return status;
  }

  // Forgets the function, without releasing it, when `same(function)`:
  // Node-API is finalising it (the environment ends). After this returns no
  // thread queues on it. JavaScript thread.
  template <typename Same>
  void ForgetIf(Same same) {
    std::lock_guard<std::mutex> hold(lock_);
    if (has_function_ && same(function_))
      has_function_ = false;
  }

  // Whether a function is set now. Any thread.
  bool HasFunction() {
    std::lock_guard<std::mutex> hold(lock_);
    return has_function_;
  }

  // True only for the first caller since the last Swap to a function: the
  // one that reports that events are dropped for want of a function.
  bool TakeMissingReport() {
    return !missing_reported_.exchange(true);
  }

#ifdef VEXO_NODE_TEST_HOOKS
  // Test builds only: the next `count` hand-overs fail with `status`
  // without reaching the function, as they do while Node-API closes it.
  void FailNextForTest(int count, int status) {
    std::lock_guard<std::mutex> hold(lock_);
    failures_for_test_ = count;
    failure_status_for_test_ = status;
  }
#endif

 private:
  std::mutex lock_;
  Function function_;          // Guarded by lock_.
  bool has_function_ = false;  // Guarded by lock_.
  std::atomic<bool> missing_reported_{false};
#ifdef VEXO_NODE_TEST_HOOKS
  int failures_for_test_ = 0;        // Guarded by lock_.
  int failure_status_for_test_ = 0;  // Guarded by lock_.
#endif
};

#endif  // NODE_BRIDGE_CALLBACK_HANDLE_H_
