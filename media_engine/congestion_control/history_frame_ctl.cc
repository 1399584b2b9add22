#include "media_engine/congestion_control/history_frame_ctl.h"

#include <utility>

#include "base/rtc/logging.h"

namespace nbr {

HistoryFrameCtl::HistoryFrameCtl(
    NbrClock* clock,
    bool screen,
    std::shared_ptr<FrameStatistic> frame_statistic)
    : frame_statistic_(std::move(frame_statistic)) {
  // Times come from TakeStats; the stream kind does not change the report.
  (void)clock;
  (void)screen;
}

void HistoryFrameCtl::SetConfig(int32_t notallowsend_min_unacked_packets,
                                int32_t frame_unactive_ms,
                                bool pacerfree_forwardrtx,
                                int32_t forwardrtx_limit_period_ms) {
  notallowsend_min_unacked_packets_ = notallowsend_min_unacked_packets;
  frame_unactive_ms_ = frame_unactive_ms;
  pacerfree_forwardrtx_ = pacerfree_forwardrtx;
  forwardrtx_limit_period_ms_ = forwardrtx_limit_period_ms;
  RTC_LOG_M(LM_NETWORK, LS_ERROR)
      << "history frame ctl notallowsend_min_unacked_packets:"
      << notallowsend_min_unacked_packets
      << " pacerfree_forwardrtx:" << (pacerfree_forwardrtx ? 1 : 0)
      << " frame_unactive_ms:" << frame_unactive_ms
      << " forwardrtx_limit_period_ms:" << forwardrtx_limit_period_ms;
}

void HistoryFrameCtl::UpdateNetworkState(int64_t rtt_ms, float loss) {
  (void)loss;
  rtt_ms_ = rtt_ms;
}

HistoryFrameCtlStats HistoryFrameCtl::TakeStats(int64_t now_ms) {
  if (frame_statistic_) {
    frame_statistic_->CountUnackedFrames(&stats_.stuck_frames,
                                         &stats_.stuck_packets, rtt_ms_);
    uint32_t sum = 0;
    uint32_t count = 0;
    frame_statistic_->TakeNackResendDelay(&sum, &count);
    stats_.nack_resend_delay_ms = count != 0 ? sum / count : 0;
  }
  const HistoryFrameCtlStats copy = stats_;
  stats_.stuck_frames = 0;
  stats_.stuck_packets = 0;
  stats_.period_start_ms = now_ms;
  return copy;
}

}  // namespace nbr
