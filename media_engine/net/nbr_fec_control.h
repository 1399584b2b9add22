// Decides, per protected stream, whether FEC may be sent. After a congestion
// signal that no loss follows for more than 500 ms, FEC is switched off until
// loss reappears or 5500 ms have passed since the signal.
//
// Not thread-safe: the owning resilience strategy serialises every call.
#ifndef MEDIA_ENGINE_NET_NBR_FEC_CONTROL_H_
#define MEDIA_ENGINE_NET_NBR_FEC_CONTROL_H_

#include <cstdint>

#include "media_engine/congestion_control/cc_types.h"

namespace nbr {

class NBRFecControl {
 public:
  enum State : int32_t {
    Normal = 0,
    Congest = 1,
    NoFec = 2,
  };

  // Times are the caller's milliseconds.
  void Update(const NetworkStateSample& sample, int64_t now_ms);
  bool IsNoFec() const { return enabled_ && state_ == NoFec; }
  // Disabled, the state never changes; enabling resets it to Normal.
  void SetEnabled(bool enable);
  State state() const { return state_; }

 private:
  State state_ = Normal;
  int64_t congest_time_ms_ = 0;
  int64_t last_loss_time_ms_ = 0;
  bool enabled_ = true;
};

}  // namespace nbr

#endif  // MEDIA_ENGINE_NET_NBR_FEC_CONTROL_H_
