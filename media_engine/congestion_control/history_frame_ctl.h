// The per-stream history-frame-control settings and the periodic report of
// frames stuck in retransmission and of the NACK answer delay, read from the
// stream's FrameStatistic. This system never pauses a stream's media nor
// resends history frames on its own: those report fields stay 0.
//
// No lock: the send-side controller calls it under its own lock.
#ifndef MEDIA_ENGINE_CONGESTION_CONTROL_HISTORY_FRAME_CTL_H_
#define MEDIA_ENGINE_CONGESTION_CONTROL_HISTORY_FRAME_CTL_H_

#include <cstdint>
#include <memory>

#include "base/media/nbr_clock.h"
#include "media_engine/congestion_control/frame_statistic.h"

namespace nbr {

struct HistoryFrameCtlStats {
  int64_t pause_start_ms = 0;
  int64_t period_start_ms = 0;
  uint32_t pause_count = 0;
  uint32_t nack_resend_delay_ms = 0;
  uint32_t paused_time_ms = 0;
  uint32_t stuck_frames = 0;
  uint32_t stuck_packets = 0;
  uint32_t paused_resend_octets = 0;
  uint32_t allowed_resend_octets = 0;
};

class HistoryFrameCtl {
 public:
  HistoryFrameCtl(NbrClock* clock,
                  bool screen,
                  std::shared_ptr<FrameStatistic> frame_statistic);

  void SetConfig(int32_t notallowsend_min_unacked_packets,
                 int32_t frame_unactive_ms,
                 bool pacerfree_forwardrtx,
                 int32_t forwardrtx_limit_period_ms);
  void UpdateNetworkState(int64_t rtt_ms, float loss);
  HistoryFrameCtlStats TakeStats(int64_t now_ms);

  int64_t rtt_ms() const { return rtt_ms_; }
  int32_t notallowsend_min_unacked_packets() const {
    return notallowsend_min_unacked_packets_;
  }
  int32_t frame_unactive_ms() const { return frame_unactive_ms_; }
  bool pacerfree_forwardrtx() const { return pacerfree_forwardrtx_; }
  int32_t forwardrtx_limit_period_ms() const {
    return forwardrtx_limit_period_ms_;
  }

 private:
  int64_t rtt_ms_ = 0;
  std::shared_ptr<FrameStatistic> frame_statistic_;
  bool pacerfree_forwardrtx_ = false;
  int32_t frame_unactive_ms_ = 5000;
  int32_t forwardrtx_limit_period_ms_ = 2147483647;
  int32_t notallowsend_min_unacked_packets_ = 20;
  HistoryFrameCtlStats stats_;
};

}  // namespace nbr

#endif  // MEDIA_ENGINE_CONGESTION_CONTROL_HISTORY_FRAME_CTL_H_
