/*
 * VaeThread: the audio engine's message-queue thread. Any callable can be
 * queued to it; it runs them one after another in queue order on its own
 * system thread. The engine's worker and callback threads and the device
 * manager's device thread are VaeThreads.
 *
 * invoke_sync runs a callable on a VaeThread and waits for it. It never waits
 * for a callable that cannot run: on a thread that is not running, or when
 * the queue drops the callable (quitting, cleared, thread deleted), it
 * returns false and the callable has not run.
 */
#ifndef AUDIO_ENGINE_VAE_THREAD_H_
#define AUDIO_ENGINE_VAE_THREAD_H_

#include <stdint.h>

#include <functional>
#include <memory>
#include <vector>

#include "base/rtc/location.h"
#include "base/rtc/message_queue.h"
#include "base/rtc/thread.h"

namespace vexo {

using VaeTask = std::function<void()>;

class VaeThread : public rtc::Thread, public rtc::MessageHandler {
 public:
  // Message id of every callable queued by add_some_message.
  static constexpr uint32_t kBatchMessageId = 0xFFFFFFFFu;

  // Not running; name it with SetName and start it with Start.
  VaeThread();
  // Removes this thread's queued callables without running them, then stops
  // the thread.
  ~VaeThread() override;

  VaeThread(const VaeThread&) = delete;
  VaeThread& operator=(const VaeThread&) = delete;

  // Queues `task` as an immediate message (id 0) and wakes the thread. A
  // task posted to a thread that is quitting is dropped unrun.
  virtual void post_task(const rtc::Location& location, VaeTask task);
  // Queues `task` to run at `due_ms` (the base clock's milliseconds, callers
  // pass now plus `delay_ms`) under message id `id`. Tasks run in order of
  // due time, then of posting.
  virtual void post_delayed_task(const rtc::Location& location,
                                 int64_t delay_ms,
                                 int64_t due_ms,
                                 uint32_t id,
                                 VaeTask task);
  // Runs the callable the message holds and deletes it.
  virtual void on_message(rtc::Message* message);

  // Removes every queued callable of this thread with message id `id`
  // (kBatchMessageId: every one) without running it.
  void clear_tasks(uint32_t id);
  // Appends one immediate message per task, in list order, without waking
  // the thread: they run when the thread next wakes for another reason.
  void add_some_message(const std::vector<VaeTask>& tasks);
  // The same with the id of each message taken from `ids` (entry i for task
  // i); tasks without an id entry get kBatchMessageId.
  void add_some_message_with_id(const std::vector<VaeTask>& tasks,
                                const std::vector<uint32_t>& ids);

  // rtc::MessageHandler.
  void OnMessage(rtc::Message* message) override;

  // True while the system thread runs and the loop is not quitting.
  bool accepts_tasks();

 private:
  friend bool sync_now(std::unique_ptr<VaeThread>& slot);
  // Moves every delayed message to the end of the immediate queue.
  void make_delayed_due();
};

// A new VaeThread, not running yet.
std::unique_ptr<VaeThread> create_vae_thread();

// Makes every delayed callable of the thread in `slot` due now and waits
// until the thread has run everything queued up to this call. Returns at
// once when the slot is empty, and returns false without waiting when the
// thread is not running. Must not be called on that thread itself.
bool sync_now(std::unique_ptr<VaeThread>& slot);

// Runs `function` on `thread` and waits for it: inline when called on that
// thread. Returns true when the function ran; false, with the function not
// run, when there is no thread, it is not running, or it dropped the task.
bool invoke_sync(VaeThread* thread,
                 const rtc::Location& location,
                 const VaeTask& function);

}  // namespace vexo

#endif  // AUDIO_ENGINE_VAE_THREAD_H_
