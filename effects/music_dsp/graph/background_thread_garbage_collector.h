// Destroys objects on a background thread so that the audio thread never
// frees memory.
//
// The one producing thread (the audio thread) hands owning pointers over
// with `push`; a `Timer` runs `collect` every period on its own thread,
// which pops and destroys everything queued, in hand-over order. A full
// queue refuses the hand-over and leaves the object with the caller. The
// destructor stops the timer (waiting for its thread) and then destroys what
// is still queued on the destroying thread; it must not run while the
// producer may still push.
#ifndef EFFECTS_MUSIC_DSP_GRAPH_BACKGROUND_THREAD_GARBAGE_COLLECTOR_H_
#define EFFECTS_MUSIC_DSP_GRAPH_BACKGROUND_THREAD_GARBAGE_COLLECTOR_H_

#include <stdint.h>

#include <memory>
#include <utility>

#include "effects/music_dsp/graph/lock_free_fifo.h"
#include "effects/music_dsp/graph/timer.h"

namespace Melodan::VuzezAVO::Core {

template <typename T>
class BackgroundThreadGarbageCollector {
 public:
  // Starts the collection thread at once.
  BackgroundThreadGarbageCollector(int32_t capacity, float periodMs)
      : BackgroundThreadGarbageCollector(capacity, periodMs, nullptr) {}
  // The same on an injected timer clock (null: the steady clock).
  BackgroundThreadGarbageCollector(int32_t capacity,
                                   float periodMs,
                                   std::shared_ptr<Timer::Clock> clock)
      : queue_(capacity), timer_([this] { collect(); }, std::move(clock)) {
    timer_.start(static_cast<double>(periodMs));
  }
  BackgroundThreadGarbageCollector(const BackgroundThreadGarbageCollector&) =
      delete;
  BackgroundThreadGarbageCollector& operator=(
      const BackgroundThreadGarbageCollector&) = delete;
  ~BackgroundThreadGarbageCollector() { timer_.stop(); }

  // Producer thread only. False when the queue is full; the object then
  // stays with the caller.
  bool push(T&& object) { return queue_.push(std::move(object)); }
  // Producer side: true when a push would fail now.
  bool isFull() const { return queue_.isFull(); }

  // Timer thread: destroys every queued object, including those handed over
  // while it runs.
  void collect() {
    T object;
    while (queue_.pop(object)) {
      object = T();
    }
  }

 private:
  LockFreeFifo<T> queue_;
  Timer timer_;
};

}  // namespace Melodan::VuzezAVO::Core

#endif  // EFFECTS_MUSIC_DSP_GRAPH_BACKGROUND_THREAD_GARBAGE_COLLECTOR_H_
