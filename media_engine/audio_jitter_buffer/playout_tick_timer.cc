#include "media_engine/audio_jitter_buffer/playout_tick_timer.h"

#include <limits>

namespace nbr {

TickStopwatch::TickStopwatch(const PlayoutTickTimer& timer)
    : timer_(&timer),
      start_(timer.use_steady_clock() ? static_cast<uint64_t>(timer.NowMs())
                                      : timer.ticks()) {}

uint64_t TickStopwatch::ElapsedMs() const {
  if (timer_->use_steady_clock())
    return static_cast<uint64_t>(timer_->NowMs()) - start_;
  const uint64_t ticks = timer_->ticks() - start_;
  const uint64_t per_tick = static_cast<uint64_t>(timer_->ms_per_tick());
  if (per_tick != 0 && ticks > std::numeric_limits<uint64_t>::max() / per_tick)
    return std::numeric_limits<uint64_t>::max();
  return ticks * per_tick;
}

uint64_t TickStopwatch::ElapsedTicks() const {
  if (timer_->use_steady_clock()) {
    const int32_t per_tick = timer_->ms_per_tick();
    const uint64_t ms = static_cast<uint64_t>(timer_->NowMs()) - start_;
    return per_tick > 0 ? ms / static_cast<uint64_t>(per_tick) : ms;
  }
  return timer_->ticks() - start_;
}

}  // namespace nbr
