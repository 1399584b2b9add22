/*
 * EchoPathChange: what changed in the echo path since the last block,
 * handed by the echo remover to the linear subtractors and the canceller
 * state. Three plain integers passed by value; all zero means nothing
 * changed. The audio processor always passes zeros; the echo remover sets
 * `delay_change` itself when its delay estimate jumps, and hands (1, 4, 0)
 * on a device change.
 */
#ifndef VOICE_AEC_AECX_ECHO_PATH_CHANGE_H_
#define VOICE_AEC_AECX_ECHO_PATH_CHANGE_H_

#include <stdint.h>

namespace nbr {

struct EchoPathChange {
  // `delay_change` value of a newly detected delay.
  static constexpr int32_t kNewDelay = 4;

  // 0 or 1.
  int32_t gain_changed = 0;
  // 0 none; kNewDelay when a new delay was detected.
  int32_t delay_change = 0;
  // 0 or 1.
  int32_t clock_drift = 0;
};

}  // namespace nbr

#endif  // VOICE_AEC_AECX_ECHO_PATH_CHANGE_H_
