#include "video/encoder/nbr_video_key_frame_controller.h"

#include <algorithm>

#include "base/rtc/logging.h"

namespace nbr {

NBRVideoKeyFrameController::NBRVideoKeyFrameController()
    : bitrate_samples_(60) {}

int32_t NBRVideoKeyFrameController::decide(const KeyFrameRequestInfo& info) {
  bool want_key = false;
  bool want_sp = false;
  bool from_feedback = false;

  if (reenable_pending_) {
    RTC_LOG_M(LM_VIDEO, LS_INFO) << "key frame requested by on_reenable";
    reenable_pending_ = false;
    want_key = true;
  }
  if (info.boot_mode) {
    RTC_LOG_M(LM_VIDEO, LS_INFO) << "key frame requested by boot enc mode";
    want_key = true;
  }

  bitrate_samples_.now_ms = info.now_ms;
  bitrate_samples_.Add(info.target_bitrate);
  const int32_t average = bitrate_samples_.Average(1000);

  int64_t interval = 0;
  if (info.is_screen) {
    interval = info.screen_interval_ms;
  } else if (average < info.low_bitrate_threshold) {
    const int64_t factor =
        info.rtt_ms > 4000 ? 3 : (info.rtt_ms > 2000 ? 2 : 1);
    interval = info.low_bitrate_interval_ms * factor;
  } else {
    interval = info.camera_interval_ms;
  }

  if (info.super_p_period > 0 &&
      static_cast<uint32_t>(frame_index_ - last_decision_index_) %
              info.super_p_period ==
          0) {
    if (info.super_p_as_key == 0 || info.keep_sp_frames) {
      RTC_LOG_M(LM_VIDEO, LS_INFO) << "sp frame requested by super_p_period";
      want_sp = true;
    } else {
      RTC_LOG_M(LM_VIDEO, LS_INFO) << "i frame requested by super_p_period";
      want_key = true;
    }
  }

  if (info.fir_time_ms > 0) {
    if (unlimited_responses_ > 0 ||
        info.now_ms - last_key_frame_produced_ > interval) {
      if (unlimited_responses_ > 0) {
        RTC_LOG_M(LM_VIDEO, LS_INFO)
            << "without limited pli, reponse pli times "
            << unlimited_responses_;
      } else {
        RTC_LOG_M(LM_VIDEO, LS_INFO) << "key frame requested by fir";
      }
      want_key = true;
      from_feedback = true;
    } else {
      RTC_LOG_M(LM_VIDEO, LS_INFO) << "fir filtered by interval: " << interval;
      ++filtered_count_;
    }
  }

  if (info.pli_time_ms > 0) {
    if (unlimited_responses_ > 0 ||
        info.now_ms -
                std::max(last_key_frame_produced_, last_sp_frame_produced_) >
            interval) {
      if (unlimited_responses_ > 0) {
        RTC_LOG_M(LM_VIDEO, LS_INFO)
            << "without limited pli, reponse pli times" << unlimited_responses_;
      } else {
        RTC_LOG_M(LM_VIDEO, LS_INFO) << "ltr recovery frame requested by pli";
      }
      want_sp = true;
      from_feedback = true;
    } else {
      RTC_LOG_M(LM_VIDEO, LS_INFO) << "pli filtered by interval: " << interval;
      ++filtered_count_;
    }
  }

  bool skip_conversion = false;
  if (info.pacer_check) {
    // The product is formed in 64 bits before the clamp, so a large factor
    // or round-trip time cannot wrap into a negative window.
    const int64_t window = std::min<int64_t>(
        1000, std::max<int64_t>(0, int64_t{info.rtt_factor} * info.rtt_ms));
    if (want_key) {
      const int64_t request = from_feedback ? info.fir_time_ms : info.now_ms;
      if (!(info.last_key_frame_sent_ms >= 0 &&
            request - info.last_key_frame_sent_ms > window)) {
        want_key = false;
        ++ignored_count_;
        RTC_LOG_M(LM_VIDEO, LS_INFO)
            << "key frame request ignored because pacer is sending, rtt: "
            << info.rtt_ms << " last sent" << info.last_key_frame_sent_ms
            << "request time: " << request;
      }
    }
    if (want_sp) {
      const int64_t request = from_feedback ? info.pli_time_ms : info.now_ms;
      if (info.last_key_frame_sent_ms < 0 || info.last_sp_frame_sent_ms < 0 ||
          request - std::max(info.last_key_frame_sent_ms,
                             info.last_sp_frame_sent_ms) <=
              window) {
        want_sp = false;
        ++ignored_count_;
        skip_conversion = true;
        RTC_LOG_M(LM_VIDEO, LS_INFO)
            << "pli ignored because pacer is sending, rtt: " << info.rtt_ms
            << " last i sent" << info.last_key_frame_sent_ms << "last sp sent"
            << info.last_sp_frame_sent_ms << "request time: " << request;
      }
    }
  }

  if (!skip_conversion && want_sp && from_feedback &&
      (!info.sp_on_feedback || !info.keep_sp_frames)) {
    RTC_LOG_M(LM_VIDEO, LS_INFO) << "convert sp request to key frame request";
    want_sp = false;
    want_key = true;
  }

  if (info.pacer_requests_key_frame) {
    RTC_LOG_M(LM_VIDEO, LS_INFO) << "key frame requested by pacer";
    want_key = true;
  }

  if (info.connection_changed)
    reconnect_pending_ = true;
  if (reconnect_pending_ && (info.fir_time_ms > 0 || info.pli_time_ms > 0)) {
    reconnect_pending_ = false;
    RTC_LOG_M(LM_VIDEO, LS_INFO)
        << "handle fir/pli request when connection state changed";
    want_key = true;
  }

  bool callback_key = false;
  if (info.callback_frame_enabled)
    callback_frame_interval_ =
        static_cast<int32_t>(info.callback_frame_interval);
  if (callback_frame_interval_ == 0) {
    callback_frame_interval_ = -1;
    RTC_LOG_M(LM_VIDEO, LS_INFO) << "enable call back frame : " << frame_index_;
    callback_key = true;
  } else if (callback_frame_interval_ >= 0) {
    const uint32_t since =
        static_cast<uint32_t>(frame_index_ - last_decision_index_);
    if (since > static_cast<uint32_t>(callback_frame_interval_)) {
      callback_frame_interval_ = -1;
      RTC_LOG_M(LM_VIDEO, LS_INFO) << "IDR frame_interval : " << since;
      callback_key = true;
    }
  }

  int32_t result = 0;
  if (callback_key || want_key)
    result = 1;
  else if (want_sp)
    result = 5;
  if (result == 0) {
    ++frame_index_;
    return 0;
  }
  last_decision_index_ = frame_index_;
  if (unlimited_responses_ > 0)
    --unlimited_responses_;
  ++frame_index_;
  return result;
}

}  // namespace nbr
