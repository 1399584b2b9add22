#include "audio/engine/vae_thread.h"

#include <algorithm>
#include <future>
#include <utility>

#include "base/rtc/logging.h"
#include "base/rtc/socket_server.h"
#include "base/rtc/time_utils.h"

namespace vexo {

namespace vae_thread_internal {

// The message data of every queued callable; deleted after the callable has
// run or when the queue drops the message.
class VaeTaskData : public rtc::MessageData {
 public:
  explicit VaeTaskData(VaeTask task) : task(std::move(task)) {}
  VaeTask task;
};

// The completion of one synchronous call. When the task that holds it is
// destroyed without having run (dropped by the queue) the waiter learns so.
struct VaeSyncCall {
  explicit VaeSyncCall(const VaeTask* function) : function(function) {}
  ~VaeSyncCall() {
    if (!ran)
      done.set_value(false);
  }
  const VaeTask* function;
  bool ran = false;
  std::promise<bool> done;
};

}  // namespace vae_thread_internal

// Registered only once whole: MessageQueueManager may call the virtual Clear
// from another thread at any time (see MessageQueue::DoInit).
VaeThread::VaeThread()
    : rtc::Thread(
          std::unique_ptr<rtc::SocketServer>(new rtc::EventSocketServer()),
          false) {
  DoInit();
}

VaeThread::~VaeThread() {
  // Nothing still queued for this thread runs once its owner lets it go.
  rtc::Thread::Clear(this);
  Stop();
  DoUnregister();
}

void VaeThread::post_task(const rtc::Location& location, VaeTask task) {
  Post(location, this, 0,
       new vae_thread_internal::VaeTaskData(std::move(task)));
}

void VaeThread::post_delayed_task(const rtc::Location& location,
                                  int64_t delay_ms,
                                  int64_t due_ms,
                                  uint32_t id,
                                  VaeTask task) {
  if (IsQuitting())
    return;
  DoDelayPost(location, delay_ms, due_ms, this, id,
              new vae_thread_internal::VaeTaskData(std::move(task)));
}

void VaeThread::on_message(rtc::Message* message) {
  auto* data = static_cast<vae_thread_internal::VaeTaskData*>(message->pdata);
  message->pdata = nullptr;
  if (data && data->task)
    data->task();
  delete data;
}

void VaeThread::OnMessage(rtc::Message* message) {
  on_message(message);
}

void VaeThread::clear_tasks(uint32_t id) {
  rtc::Thread::Clear(this, id);
}

void VaeThread::add_some_message(const std::vector<VaeTask>& tasks) {
  add_some_message_with_id(tasks, std::vector<uint32_t>());
}

void VaeThread::add_some_message_with_id(const std::vector<VaeTask>& tasks,
                                         const std::vector<uint32_t>& ids) {
  const bool with_ids = !ids.empty();
  const rtc::Location location =
      with_ids ? rtc::Location("add_some_message_with_id", "vae_thread.cc", 51)
               : rtc::Location("add_some_message", "vae_thread.cc", 34);
  rtc::CritScope lock(&crit_);
  for (size_t i = 0; i < tasks.size(); ++i) {
    auto* data = new (std::nothrow) vae_thread_internal::VaeTaskData(tasks[i]);
    if (!data)
      continue;
    const uint32_t id = with_ids && i < ids.size() ? ids[i] : kBatchMessageId;
    rtc::Message message(location, this, id, data);
    message.posted_time_ms = rtc::TimeUTCMillis();
    msgq_.push_back(message);
  }
}

void VaeThread::make_delayed_due() {
  rtc::CritScope lock(&crit_);
  // Earliest due first, ties in posting order, as the loop would run them.
  while (!dmsgq_.empty()) {
    std::pop_heap(dmsgq_.begin(), dmsgq_.end());
    rtc::Message message = dmsgq_.back().msg_;
    dmsgq_.pop_back();
    message.posted_time_ms = rtc::TimeUTCMillis();
    msgq_.push_back(message);
  }
}

bool VaeThread::accepts_tasks() {
  return IsRunning() && !IsQuitting();
}

std::unique_ptr<VaeThread> create_vae_thread() {
  return std::unique_ptr<VaeThread>(new VaeThread());
}

bool sync_now(std::unique_ptr<VaeThread>& slot) {
  VaeThread* thread = slot.get();
  if (!thread)
    return true;
  if (!thread->accepts_tasks()) {
    RTC_LOG(LS_WARNING) << "sync_now: thread " << thread->name()
                        << " is not running";
    return false;
  }
  thread->make_delayed_due();
  return invoke_sync(thread, rtc::Location("sync_now", "vae_thread.cc", 78),
                     [] {});
}

bool invoke_sync(VaeThread* thread,
                 const rtc::Location& location,
                 const VaeTask& function) {
  if (!thread) {
    RTC_LOG(LS_ERROR) << "invoke_sync: no thread, " << location.ToString();
    return false;
  }
  if (thread->IsCurrent()) {
    function();
    return true;
  }
  if (!thread->accepts_tasks()) {
    RTC_LOG(LS_ERROR) << "invoke_sync: thread " << thread->name()
                      << " is not running, " << location.ToString();
    return false;
  }
  auto call = std::make_shared<vae_thread_internal::VaeSyncCall>(&function);
  std::future<bool> done = call->done.get_future();
  thread->post_task(location, [call] {
    (*call->function)();
    call->ran = true;
    call->done.set_value(true);
  });
  call.reset();
  const bool ran = done.get();
  if (!ran) {
    RTC_LOG(LS_ERROR) << "invoke_sync: task dropped by thread "
                      << thread->name() << ", " << location.ToString();
  }
  return ran;
}

}  // namespace vexo
