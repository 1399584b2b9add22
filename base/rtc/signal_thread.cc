#include "base/rtc/signal_thread.h"

#include <memory>

#include "base/rtc/checks.h"
#include "base/rtc/socket_server.h"

namespace rtc {

SignalThread::SignalThread()
    : main_(Thread::Current()), worker_(this), state_(kInit), refcount_(1) {
  if (main_)
    main_->SignalQueueDestroyed.Connect(this,
                                        &SignalThread::OnMainThreadDestroyed);
  worker_.SetName("SignalThread", this);
}

SignalThread::~SignalThread() {
  RTC_DCHECK(refcount_ == 0);
}

bool SignalThread::SetName(const std::string& name, const void* obj) {
  EnterExit ee(this);
  return worker_.SetName(name, obj);
}

void SignalThread::Start() {
  EnterExit ee(this);
  if (kInit == state_ || kComplete == state_) {
    state_ = kRunning;
    OnWorkStart();
    worker_.Start();
  }
}

void SignalThread::Destroy(bool wait) {
  EnterExit ee(this);
  if ((kInit == state_) || (kComplete == state_)) {
    refcount_--;
  } else if (kRunning == state_ || kReleasing == state_) {
    state_ = kStopping;
    // The worker may be blocked in DoWork; quitting only ends ContinueWork.
    worker_.Quit();
    OnWorkStop();
    if (wait) {
      // Release the lock so the worker can finish its own counted section.
      cs_.Leave();
      worker_.Stop();
      cs_.Enter();
      refcount_--;
    }
  }
}

void SignalThread::Release() {
  EnterExit ee(this);
  if (kComplete == state_) {
    refcount_--;
  } else if (kRunning == state_) {
    state_ = kReleasing;
  }
}

bool SignalThread::ContinueWork() {
  return worker_.ProcessMessages(0);
}

void SignalThread::OnMessage(Message* msg) {
  EnterExit ee(this);
  if (ST_MSG_WORKER_DONE != msg->message_id)
    return;
  OnWorkDone();
  bool do_delete = false;
  if (kRunning == state_) {
    state_ = kComplete;
  } else {
    do_delete = true;
  }
  if (kStopping != state_) {
    // Before signalling that the work is done, make sure the worker has
    // ended, so the job can be started again or deleted.
    worker_.Stop();
    SignalWorkDone(this);
  }
  if (do_delete)
    refcount_--;
}

void SignalThread::Run() {
  DoWork();
  {
    EnterExit ee(this);
    if (main_)
      main_->Post(Location("Run", "signal_thread.cc", 147), this,
                  ST_MSG_WORKER_DONE);
  }
}

void SignalThread::OnMainThreadDestroyed() {
  EnterExit ee(this);
  main_ = nullptr;
}

SignalThread::SignalThreadWorker::SignalThreadWorker(SignalThread* parent)
    : Thread(std::unique_ptr<SocketServer>(new EventSocketServer()), false),
      parent_(parent) {
  DoInit();
}

SignalThread::SignalThreadWorker::~SignalThreadWorker() {
  Stop();
  DoUnregister();
}

void SignalThread::SignalThreadWorker::Run() {
  parent_->Run();
}

bool SignalThread::SignalThreadWorker::IsProcessingMessages() {
  return false;
}

SignalThread::EnterExit::EnterExit(SignalThread* t) : t_(t) {
  t_->cs_.Enter();
  // A counted section on an object nobody references any more is a misuse
  // (a call after the last Release/Destroy).
  RTC_DCHECK_NE(0, t_->refcount_);
  ++t_->refcount_;
}

SignalThread::EnterExit::~EnterExit() {
  bool d = (0 == --t_->refcount_);
  t_->cs_.Leave();
  if (d)
    delete t_;
}

}  // namespace rtc
