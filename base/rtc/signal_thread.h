#ifndef BASE_RTC_SIGNAL_THREAD_H_
#define BASE_RTC_SIGNAL_THREAD_H_

#include <string>

#include "base/rtc/critical_section.h"
#include "base/rtc/message_queue.h"
#include "base/rtc/sigslot.h"
#include "base/rtc/thread.h"

namespace rtc {

// Runs one piece of work (DoWork, supplied by a subclass) on a private worker
// thread and reports its completion on the thread that created it, through
// SignalWorkDone. The owner either releases the job (it finishes and deletes
// itself) or destroys it (stops it, optionally waiting). A reference count
// taken around every operation and by the worker keeps the object alive
// until the last party is done.
//
// Usage: create on a thread that has a Thread (Thread::Current), connect to
// SignalWorkDone, Start; later Release or Destroy. Never delete directly.
class SignalThread : public SignalReceiver, public MessageHandler {
 public:
  SignalThread();

  SignalThread(const SignalThread&) = delete;
  SignalThread& operator=(const SignalThread&) = delete;

  // Names the worker thread (before Start).
  bool SetName(const std::string& name, const void* obj);

  // Runs the job (again, after it completed).
  void Start();

  // Stops the job. With `wait`, returns only after DoWork has returned; no
  // SignalWorkDone is emitted after Destroy.
  void Destroy(bool wait);

  // Lets a running job finish; it emits SignalWorkDone and deletes itself.
  void Release();

  // Emitted on the creating thread when the work is done.
  Signal<SignalThread*> SignalWorkDone;

  enum { ST_MSG_WORKER_DONE, ST_MSG_FIRST_AVAILABLE };

 protected:
  ~SignalThread() override;

  Thread* worker() { return &worker_; }

  // On the creating thread, before the worker starts.
  virtual void OnWorkStart() {}
  // On the worker thread.
  virtual void DoWork() = 0;
  // For DoWork: processes the worker's pending messages once; false once
  // the worker is quitting.
  bool ContinueWork();
  // On the creating thread, when Destroy stops a running job.
  virtual void OnWorkStop() {}
  // On the creating thread, when the work is done (before SignalWorkDone).
  virtual void OnWorkDone() {}

  void OnMessage(Message* msg) override;

 private:
  enum State {
    kInit = 0,
    kRunning = 1,
    kReleasing = 2,
    kComplete = 3,
    kStopping = 4,
  };

  class SignalThreadWorker : public Thread {
   public:
    explicit SignalThreadWorker(SignalThread* parent);
    ~SignalThreadWorker() override;
    void Run() override;
    bool IsProcessingMessages() override;

   private:
    SignalThread* parent_;
  };

  // A counted section: the lock is held and the object cannot go away.
  class EnterExit {
   public:
    explicit EnterExit(SignalThread* t);
    ~EnterExit();
    EnterExit(const EnterExit&) = delete;
    EnterExit& operator=(const EnterExit&) = delete;

   private:
    SignalThread* t_;
  };

  void Run();
  void OnMainThreadDestroyed();

  Thread* main_;
  SignalThreadWorker worker_;
  CriticalSection cs_;
  State state_;
  int refcount_;
};

}  // namespace rtc

#endif  // BASE_RTC_SIGNAL_THREAD_H_
