#include "base/engine/task_thread.h"

#include <utility>

#include "base/engine/source_location.h"
#include "base/engine/vexo_basic_task_queue.h"
#include "base/rtc/checks.h"
#include "base/rtc/platform_thread.h"
#include "base/rtc/socket_server.h"

namespace vexo {
namespace {

// Owns one task; deleted after it ran or when the message is cleared.
class TaskMessageData : public rtc::MessageData {
 public:
  explicit TaskMessageData(TaskThread::Task task) : task(std::move(task)) {}
  TaskThread::Task task;
};

}  // namespace

// Registered only once whole: MessageQueueManager may call the virtual Clear
// from another thread at any time (see MessageQueue::DoInit).
TaskThread::TaskThread()
    : rtc::Thread(std::make_unique<rtc::EventSocketServer>(), false) {
  DoInit();
}

TaskThread::TaskThread(const std::shared_ptr<TaskQueue>& queue)
    : rtc::Thread(std::make_unique<rtc::EventSocketServer>(), false),
      queue_(queue),
      attached_(true) {
  DoInit();
}

TaskThread::~TaskThread() {
  rtc::Thread::Stop();
  DoUnregister();
  // The queue's thread must not keep a dangling current Thread.
  if (attached_) {
    if (std::shared_ptr<TaskQueue> queue = queue_.lock()) {
      queue->PostTaskAndWait(SourceLocation("task_thread", __LINE__), [this] {
        rtc::ThreadManager* manager = rtc::ThreadManager::Instance();
        if (manager->CurrentThread() == this)
          manager->SetCurrentThread(nullptr);
      });
    }
  }
  queue_.reset();
}

bool TaskThread::SetPriority(int level) {
  PostTaskFrom(
      rtc::Location("SetPriority", "task_thread", __LINE__),
      [level] {
        if (level >= 1 && level <= 5)
          rtc::ApplyThreadSchedulingLevel(level);
      },
      0);
  return true;
}

void TaskThread::PostTask(Task task, uint32_t message_id) {
  Post(rtc::Location("PostTask", "task_thread", __LINE__), this, message_id,
       new TaskMessageData(std::move(task)));
}

void TaskThread::PostTaskFrom(const rtc::Location& location,
                              Task task,
                              uint32_t message_id) {
  std::lock_guard<std::mutex> lock(post_mutex_);
  Post(location, this, message_id, new TaskMessageData(std::move(task)));
}

void TaskThread::PostDelayedTask(Task task,
                                 int64_t delay_ms,
                                 uint32_t message_id) {
  PostDelayed(rtc::Location("PostDelayedTask", "task_thread", __LINE__),
              delay_ms, this, message_id, new TaskMessageData(std::move(task)));
}

void TaskThread::ClearTasks(uint32_t message_id) {
  Clear(this, message_id);
}

bool TaskThread::Start(const std::string& name, rtc::Runnable* runnable) {
  SetName(name, nullptr);
  if (!rtc::Thread::Start(runnable))
    return false;
  name_ = name;
  if (attached_) {
    if (std::shared_ptr<TaskQueue> queue = queue_.lock()) {
      queue->PostTask(SourceLocation("task_thread", __LINE__), [this] {
        rtc::ThreadManager::Instance()->SetCurrentThread(this);
      });
      return true;
    }
  }
  const std::string thread_name = name;
  PostTaskFrom(
      rtc::Location("Start", "task_thread", __LINE__),
      [thread_name] { rtc::SetCurrentThreadName(thread_name.c_str()); }, 0);
  return true;
}

bool TaskThread::IsCurrent() const {
  if (attached_) {
    if (std::shared_ptr<TaskQueue> queue = queue_.lock())
      return queue->IsCurrent();
  }
  return rtc::Thread::IsCurrent();
}

void TaskThread::OnMessage(rtc::Message* message) {
  std::unique_ptr<TaskMessageData> data(
      static_cast<TaskMessageData*>(message->pdata));
  message->pdata = nullptr;
  RTC_CHECK(data && data->task) << "empty task";
  bool ran = false;
  if (attached_) {
    if (std::shared_ptr<TaskQueue> queue = queue_.lock()) {
      const SourceLocation location(message->posted_from.file_name(),
                                    message->posted_from.line_number());
      ran = queue->PostTaskAndWait(location, data->task);
    }
  }
  // Standalone, or the queue is gone or no longer runs tasks: run here.
  if (!ran)
    data->task();
}

}  // namespace vexo
