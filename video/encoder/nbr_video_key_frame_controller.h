// Decides, once per frame that the encode node is about to encode, whether
// that frame is a key frame (1), an SP frame (5: a P frame that refers only
// to a long-term reference) or an ordinary frame (0). Inputs: FIR and PLI
// from receivers, a pacer request, layer re-enabling, boot mode, a periodic
// super-P rule and a one-shot callback frame, rate-limited by minimum
// intervals that grow at low bitrate and long round-trip times, and
// suppressed while the pacer still sends the previous key or SP frame.
#ifndef VIDEO_ENCODER_NBR_VIDEO_KEY_FRAME_CONTROLLER_H_
#define VIDEO_ENCODER_NBR_VIDEO_KEY_FRAME_CONTROLLER_H_

#include <stdint.h>

#include "base/media/nbr_metrics.h"

namespace nbr {

struct KeyFrameRequestInfo {
  bool is_screen = false;
  bool pacer_requests_key_frame = false;
  bool boot_mode = false;
  // When the pacer last sent a key (SP) frame; negative: none recorded.
  int64_t last_key_frame_sent_ms = -1;
  int64_t last_sp_frame_sent_ms = -1;
  // Times of a FIR / PLI received since the last frame; 0 or less: none.
  int64_t fir_time_ms = 0;
  int64_t pli_time_ms = 0;
  int64_t now_ms = 0;
  int32_t target_bitrate = 0;
  int64_t rtt_ms = 0;
  bool pacer_check = false;
  int32_t rtt_factor = 0;
  int64_t camera_interval_ms = 0;
  int64_t screen_interval_ms = 0;
  int64_t low_bitrate_interval_ms = 0;
  int32_t low_bitrate_threshold = 0;
  uint32_t super_p_period = 0;
  int32_t super_p_as_key = 0;
  bool keep_sp_frames = false;
  bool sp_on_feedback = false;
  bool connection_changed = false;
  bool callback_frame_enabled = false;
  uint32_t callback_frame_interval = 0;
};

class NBRVideoKeyFrameController {
 public:
  NBRVideoKeyFrameController();
  virtual ~NBRVideoKeyFrameController() = default;

  void set_unlimited_responses(int32_t count) { unlimited_responses_ = count; }
  void request_key_frame_on_reenable() { reenable_pending_ = true; }
  void note_key_frame_produced(int64_t ms) { last_key_frame_produced_ = ms; }
  void note_sp_frame_produced(int64_t ms) { last_sp_frame_produced_ = ms; }
  int32_t filtered_count() const { return filtered_count_; }
  int32_t ignored_count() const { return ignored_count_; }
  int32_t unlimited_responses() const { return unlimited_responses_; }

  // 1 key frame, 5 SP frame, 0 ordinary frame.
  int32_t decide(const KeyFrameRequestInfo& info);

 private:
  // Bitrate samples on the decision's own clock (the record's now_ms).
  class DecisionSamples : public NbrWindowedSamples {
   public:
    explicit DecisionSamples(size_t capacity) : NbrWindowedSamples(capacity) {}
    int64_t NowMs() override { return now_ms; }
    int64_t now_ms = 0;
  };

  bool reenable_pending_ = false;
  int64_t last_key_frame_produced_ = 0;
  int64_t last_sp_frame_produced_ = 0;
  DecisionSamples bitrate_samples_;
  int32_t unlimited_responses_ = 0;
  int32_t frame_index_ = 0;
  int32_t last_decision_index_ = 0;
  int32_t filtered_count_ = 0;
  int32_t ignored_count_ = 0;
  bool reconnect_pending_ = false;
  int32_t callback_frame_interval_ = -1;
};

}  // namespace nbr

#endif  // VIDEO_ENCODER_NBR_VIDEO_KEY_FRAME_CONTROLLER_H_
