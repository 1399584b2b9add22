#include "media_engine/congestion_control/audio_resend_scheduler.h"

#include <algorithm>
#include <vector>

#include "base/media/nbr_metrics.h"
#include "media_engine/net/paced_sender.h"

namespace nbr {

AudioResendScheduler::AudioResendScheduler(
    PacerInterface* paced_sender,
    RtpPacketHistory* history,
    int64_t capture_time_offset_ms,
    NbrRateLimiter* rate_limiter,
    const ResilienceParameterSet& settings,
    uint64_t stream_key)
    : history_(history),
      paced_sender_(paced_sender),
      rate_limiter_(rate_limiter),
      capture_time_offset_ms_(capture_time_offset_ms),
      stream_key_(stream_key) {
  ApplySettings(settings);
}

void AudioResendScheduler::ApplySettings(
    const ResilienceParameterSet& settings) {
  max_age_ms_ = settings.values[0];
  rtt_threshold_ms_ = static_cast<int16_t>(settings.values[2]);
}

void AudioResendScheduler::UpdateFromAllocation(uint64_t first_limit,
                                                uint64_t packed,
                                                uint64_t second_limit,
                                                int64_t now_ms) {
  nack_copies_ = static_cast<int32_t>(packed & 0xFFFFFFFFu);
  max_age_ms_ = static_cast<int64_t>(packed >> 32);
  const uint64_t limit = std::min(first_limit, second_limit);
  if (limit != 0 && max_resends_ == 0)
    enabled_since_ms_ = now_ms;
  if (limit == 0)
    enabled_since_ms_ = 0;
  max_resends_ = static_cast<int64_t>(limit);
}

int64_t AudioResendScheduler::Resend(int64_t now_ms) {
  if (max_resends_ == 0 || history_ == nullptr)
    return 0;
  std::vector<PacketState> states;
  history_->GetAllPacketStates(&states);
  std::sort(states.begin(), states.end(),
            [](const PacketState& a, const PacketState& b) {
              return a.sequence_number < b.sequence_number;
            });
  int64_t octets = 0;
  for (const PacketState& state : states) {
    if (TryResend(state, now_ms))
      octets += static_cast<int64_t>(state.size);
  }
  return octets;
}

bool AudioResendScheduler::TryResend(const PacketState& state, int64_t now_ms) {
  if (static_cast<int64_t>(state.resend_count) >= max_resends_ ||
      !state.send_time_ms.has_value() || *state.send_time_ms == 0 ||
      state.acknowledged ||
      now_ms - state.first_send_time_ms >= kResendWindowMs ||
      state.first_send_time_ms < enabled_since_ms_ ||
      now_ms - *state.send_time_ms < kMinIntervalMs) {
    return false;
  }
  if (paced_sender_ == nullptr)
    return false;
  if (rate_limiter_ != nullptr && !rate_limiter_->TryUseRate(state.size, true))
    return false;
  // A whole key frame of layer 0 with the frame flag: audio packets are
  // self-contained.
  paced_sender_->EnqueuePacket(0, 1, stream_key_, state.sequence_number,
                               state.capture_time_ms + capture_time_offset_ms_,
                               state.size, true, false, 0, 1);
  return true;
}

bool AudioResendScheduler::ShouldAnswerNack(int64_t first_send_time_ms,
                                            int64_t now_ms) const {
  const int64_t age = now_ms - first_send_time_ms;
  const int64_t limit = rtt_ms_ < rtt_threshold_ms_
                            ? max_age_ms_
                            : max_age_ms_ + kHighRttExtraAgeMs;
  return age < limit && age > 15 * max_resends_ + std::min(rtt_ms_, kRttCapMs);
}

}  // namespace nbr
