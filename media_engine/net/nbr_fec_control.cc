#include "media_engine/net/nbr_fec_control.h"

#include "base/rtc/logging.h"

namespace nbr {

namespace {

// Loss above this counts as loss while congested.
constexpr float kFecControlCongestLoss = 0.001f;
constexpr int64_t kFecControlNoLossMs = 500;
constexpr int64_t kFecControlCongestHoldMs = 5000;
constexpr int64_t kFecControlNoFecHoldMs = 5500;

}  // namespace

void NBRFecControl::Update(const NetworkStateSample& sample, int64_t now_ms) {
  if (!enabled_)
    return;
  if (sample.congested) {
    congest_time_ms_ = now_ms;
    last_loss_time_ms_ = now_ms;
    state_ = Congest;
    RTC_LOG_M(LM_NETWORK, LS_INFO) << "NBRFecControl: "
                                   << "EnterCongest ";
  }
  switch (state_) {
    case Congest:
      if (sample.loss_fraction > kFecControlCongestLoss)
        last_loss_time_ms_ = now_ms;
      if (now_ms - last_loss_time_ms_ > kFecControlNoLossMs) {
        state_ = NoFec;
        RTC_LOG_M(LM_NETWORK, LS_INFO) << "NBRFecControl: "
                                       << "EnterNoFec ";
      } else if (now_ms - congest_time_ms_ > kFecControlCongestHoldMs) {
        state_ = Normal;
        RTC_LOG_M(LM_NETWORK, LS_INFO) << "NBRFecControl: "
                                       << "EnterNormal ";
      }
      break;
    case NoFec:
      if (sample.loss_fraction > 0 ||
          now_ms - congest_time_ms_ > kFecControlNoFecHoldMs) {
        state_ = Normal;
        RTC_LOG_M(LM_NETWORK, LS_INFO) << "NBRFecControl: "
                                       << "EnterNormal ";
      }
      break;
    case Normal:
      break;
  }
}

void NBRFecControl::SetEnabled(bool enable) {
  enabled_ = enable;
  if (enable)
    state_ = Normal;
}

}  // namespace nbr
