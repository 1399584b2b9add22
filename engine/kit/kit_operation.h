// The steps every kit operation shares: the API-call record, the hand-over
// of the work to the engine's worker queue "rtc_worker_queue" (posted under
// the kit's lifetime guard, or run synchronously while the caller waits), and
// the parameter texts of the records.
#ifndef ENGINE_KIT_KIT_OPERATION_H_
#define ENGINE_KIT_KIT_OPERATION_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "base/engine/lifetime_guard.h"
#include "base/engine/source_location.h"
#include "base/engine/vexo_basic_engine_context.h"
#include "base/engine/vexo_basic_task_queue.h"
#include "base/engine/weak_queue_ref.h"
#include "stats/traces/record_text_formatters.h"

namespace vexo {

// Status number of an API-call record that reports a refused call.
constexpr int32_t kKitApiCallFailed = 9999;

// "0x" and the pointer as 16 lower-case hexadecimal digits.
std::string KitPointerText(const void* pointer);

// "{ audio_sample_rate: R, audio_channel: C }"
std::string AudioFormatToString(int sample_rate, int channels);

// The engine's room key (property 22); empty without a property store.
std::string KitRoomKey(const EngineContextRef& engine);

// Writes one API-call record with the engine's room key, or with an empty
// room key when `with_room_key` is false. Nothing happens without a log
// report component.
void RecordKitApiCall(const EngineContextRef& engine,
                      const std::string& api_name,
                      int32_t status,
                      const std::string& params,
                      bool with_room_key = true);

// Posts `closure` to `queue`; it runs on the worker thread only while
// `owner` lives, under the read side of the owner's gate. Dropped silently
// when the queue is gone or not running. Returns false when the queue is
// gone.
template <typename F>
bool PostGuardedTask(const std::weak_ptr<TaskQueue>& queue,
                     const LifetimeGuard& owner,
                     const SourceLocation& location,
                     F closure) {
  std::shared_ptr<TaskQueue> locked = queue.lock();
  if (!locked)
    return false;
  locked->PostTask(location, owner.Wrap(std::move(closure)));
  return true;
}

// The int result of a posted operation that returns one: 0 once posted, -1
// when the worker queue is gone.
inline int KitPostResult(bool posted) {
  return posted ? 0 : -1;
}

// Runs `closure` on `queue` while the caller waits (inline on the queue's
// own thread) and returns its result, or `not_run` when the closure never
// ran because the queue is gone or stopped.
template <typename R, typename F>
R InvokeKitSync(const std::weak_ptr<TaskQueue>& queue,
                const SourceLocation& location,
                R not_run,
                F closure) {
  std::optional<R> result =
      WeakQueueRef(queue, location).InvokeSyncWithResult(std::move(closure));
  return result ? *result : not_run;
}

}  // namespace vexo

#endif  // ENGINE_KIT_KIT_OPERATION_H_
