#include "base/media/nbr_task_queue.h"
#include "base/rtc/location.h"
#include "base/rtc/thread.h"

namespace nbr {

namespace {

// Owns a posted task until it runs or its message is dropped.
class TaskMessageData : public ::rtc::MessageData {
 public:
  explicit TaskMessageData(std::unique_ptr<NBRQueuedTask> task)
      : task_(std::move(task)) {}
  void Run() {
    if (!task_)
      return;
    NBRQueuedTask* task = task_.release();
    if (task->Run())
      delete task;
  }

 private:
  std::unique_ptr<NBRQueuedTask> task_;
};

}  // namespace

NBRTaskQueueImplBaseOnRtcThread::NBRTaskQueueImplBaseOnRtcThread(
    ::rtc::Thread* thread)
    : thread_(thread) {}

NBRTaskQueueImplBaseOnRtcThread::~NBRTaskQueueImplBaseOnRtcThread() {
  if (!thread_)
    return;
  // Drop what has not run, then wait until the thread is between messages
  // so that no task of this queue is still executing.
  thread_->Clear(this, ::rtc::MQID_ANY, nullptr);
  thread_->Invoke<void>(::rtc::Location("~NBRTaskQueueImplBaseOnRtcThread",
                                        "nbr_task_queue", __LINE__),
                        [] {});
}

bool NBRTaskQueueImplBaseOnRtcThread::post_task(
    std::unique_ptr<NBRQueuedTask> task) {
  if (!thread_ || !task || thread_->IsQuitting())
    return false;
  thread_->Post(::rtc::Location("post_task", "nbr_task_queue", __LINE__), this,
                0, new TaskMessageData(std::move(task)), false);
  return true;
}

bool NBRTaskQueueImplBaseOnRtcThread::post_delayed_task(
    std::unique_ptr<NBRQueuedTask> task,
    uint32_t delay_ms) {
  if (!thread_ || !task || thread_->IsQuitting())
    return false;
  thread_->PostDelayed(
      ::rtc::Location("post_delayed_task", "nbr_task_queue", __LINE__),
      delay_ms, this, 0, new TaskMessageData(std::move(task)));
  return true;
}

void NBRTaskQueueImplBaseOnRtcThread::OnMessage(::rtc::Message* message) {
  auto* data = static_cast<TaskMessageData*>(message->pdata);
  message->pdata = nullptr;
  if (data)
    data->Run();
  delete data;
}

bool NBRTaskQueueImplBaseOnRtcThread::set_priority(int level) {
  return thread_ && thread_->SetPriority(level);
}

bool NBRTaskQueueImplBaseOnRtcThread::is_current() {
  return thread_ && thread_->IsCurrent();
}

std::unique_ptr<NBRTaskQueue> CreateNbrTaskQueueOnRtcThread(
    ::rtc::Thread* thread) {
  return std::make_unique<NBRTaskQueueImplBaseOnRtcThread>(thread);
}

}  // namespace nbr
