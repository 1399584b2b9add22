/*
 * The audio jitter buffer's playout clock. The node owns one
 * PlayoutTickTimer and advances it by one tick per 10 ms of audio it
 * produces, so waiting times stand still while playout stalls. With
 * `use_steady_clock` every measurement reads the injected clock in ms
 * instead. The timer also carries that clock to the components that time
 * things (delay manager, peak detectors): the clock is not owned and must
 * outlive the timer. Stopwatches refer to the timer and must not outlive it.
 * Not thread safe: used under the node's mutex.
 */
#ifndef MEDIA_ENGINE_AUDIO_JITTER_BUFFER_PLAYOUT_TICK_TIMER_H_
#define MEDIA_ENGINE_AUDIO_JITTER_BUFFER_PLAYOUT_TICK_TIMER_H_

#include <stdint.h>

#include "base/media/nbr_clock.h"

namespace nbr {

class PlayoutTickTimer {
 public:
  // `clock` may be null: the platform's steady clock is read then.
  explicit PlayoutTickTimer(NbrClock* clock = nullptr,
                            int32_t ms_per_tick = 10,
                            bool use_steady_clock = false)
      : clock_(clock),
        ms_per_tick_(ms_per_tick),
        use_steady_clock_(use_steady_clock) {}

  void Increment() { ++ticks_; }
  void Increment(uint64_t n) { ticks_ += n; }
  uint64_t ticks() const { return ticks_; }
  int32_t ms_per_tick() const { return ms_per_tick_; }
  bool use_steady_clock() const { return use_steady_clock_; }
  void set_use_steady_clock(bool on) { use_steady_clock_ = on; }

  // The injected clock's time in ms (nanoseconds / 1,000,000).
  int64_t NowMs() const {
    return (clock_ ? clock_->NowNs() : SteadyNowNs()) / 1000000;
  }
  NbrClock* clock() const { return clock_; }

 private:
  NbrClock* clock_;
  uint64_t ticks_ = 0;
  int32_t ms_per_tick_;
  bool use_steady_clock_;
};

// Measures the time since it was created. Replaced, not restarted; copies
// and assignments measure from the same start.
class TickStopwatch {
 public:
  explicit TickStopwatch(const PlayoutTickTimer& timer);

  uint64_t ElapsedMs() const;
  uint64_t ElapsedTicks() const;

 private:
  const PlayoutTickTimer* timer_;
  uint64_t start_;
};

// Tells when a number of ticks has passed since its creation.
class TickCountdown {
 public:
  TickCountdown(const PlayoutTickTimer& timer, uint64_t duration_ticks)
      : stopwatch_(timer), duration_ticks_(duration_ticks) {}

  bool Finished() const { return stopwatch_.ElapsedTicks() >= duration_ticks_; }

 private:
  TickStopwatch stopwatch_;
  uint64_t duration_ticks_;
};

}  // namespace nbr

#endif  // MEDIA_ENGINE_AUDIO_JITTER_BUFFER_PLAYOUT_TICK_TIMER_H_
