// Proactive resend of one audio stream: unacknowledged packets of the
// stream's retransmission history are queued again in the paced sender
// within the pipeline's rate budget, and NACKs of the stream are answered
// only inside an age window and with a configured number of copies.
//
// Not thread-safe: the send-side controller calls every operation under its
// own lock. The history, the paced sender and the rate limiter are not owned;
// the controller replaces the paced sender with SetPacedSender whenever it
// creates or drops one, and a scheduler without one resends nothing.
#ifndef MEDIA_ENGINE_CONGESTION_CONTROL_AUDIO_RESEND_SCHEDULER_H_
#define MEDIA_ENGINE_CONGESTION_CONTROL_AUDIO_RESEND_SCHEDULER_H_

#include <cstdint>

#include "media_engine/congestion_control/resilience_controller.h"
#include "media_engine/congestion_control/rtp_packet_history.h"

namespace nbr {

class NbrRateLimiter;
class PacerInterface;

class AudioResendScheduler {
 public:
  static constexpr int32_t kMinIntervalMs = 15;
  static constexpr int32_t kResendWindowMs = 300;
  static constexpr int64_t kRttCapMs = 80;
  static constexpr int64_t kHighRttExtraAgeMs = 100;

  AudioResendScheduler(PacerInterface* paced_sender,
                       RtpPacketHistory* history,
                       int64_t capture_time_offset_ms,
                       NbrRateLimiter* rate_limiter,
                       const ResilienceParameterSet& settings,
                       uint64_t stream_key);

  void ApplySettings(const ResilienceParameterSet& settings);
  void SetRtt(int64_t rtt_ms) { rtt_ms_ = rtt_ms; }
  // `packed`: low 32 bits NACK copies, high 32 bits the maximum age (ms).
  void UpdateFromAllocation(uint64_t first_limit,
                            uint64_t packed,
                            uint64_t second_limit,
                            int64_t now_ms);
  // Octets queued again.
  int64_t Resend(int64_t now_ms);
  bool ShouldAnswerNack(int64_t first_send_time_ms, int64_t now_ms) const;
  int32_t NackCopies() const { return nack_copies_; }

  void SetPacedSender(PacerInterface* paced_sender) {
    paced_sender_ = paced_sender;
  }
  int64_t max_age_ms() const { return max_age_ms_; }
  int16_t rtt_threshold_ms() const { return rtt_threshold_ms_; }
  int64_t max_resends() const { return max_resends_; }

 private:
  bool TryResend(const PacketState& state, int64_t now_ms);

  int64_t rtt_ms_ = 0;
  int64_t max_age_ms_ = 0;
  int16_t rtt_threshold_ms_ = 0;
  RtpPacketHistory* history_;
  PacerInterface* paced_sender_;
  NbrRateLimiter* rate_limiter_;
  int64_t capture_time_offset_ms_;
  int32_t nack_copies_ = 0;
  int64_t max_resends_ = 0;
  int64_t enabled_since_ms_ = 0;
  uint64_t stream_key_;
};

}  // namespace nbr

#endif  // MEDIA_ENGINE_CONGESTION_CONTROL_AUDIO_RESEND_SCHEDULER_H_
