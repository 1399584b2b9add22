// The long-term reference controller of one encode layer. It remembers every
// frame the layer sent, takes the receiver's frame acknowledgements (message
// 1026), and before each frame is encoded decides whether the encoder is to
// mark the acknowledged frame as a long-term reference and whether it is to
// predict the next frame from it (SetParameter ids 2 and 1). After each frame
// is encoded it fills the frame's reference kind and distance and keeps the
// layer's statistics.
//
// Threads: OnEncodeFrame on the encoding thread, OnFrameSent on the thread
// that delivers encoded units, OnFeedback on the message thread. One mutex
// guards the mark list, the feedback record and the decision state.
#ifndef VIDEO_ENCODER_NBR_VIDEO_ENCODE_ADAPTIVE_REF_H_
#define VIDEO_ENCODER_NBR_VIDEO_ENCODE_ADAPTIVE_REF_H_

#include <stdint.h>

#include <deque>
#include <functional>
#include <mutex>

#include "base/media/nbr_metrics.h"
#include "media_engine/framework/nbr_buffer.h"

namespace nbr {

// Where the frame descriptor's values live in an encoded unit's info: frame
// id, reference kind (0 none, 2 long-term reference, 4 key frame), reference
// distance and reference timestamp (µs) in the layer descriptor, the refresh
// flag in bit 0 of its flags.
namespace encoded_frame_fields {
constexpr uint8_t kReferenceNone = 0;
constexpr uint8_t kReferenceLongTerm = 2;
constexpr uint8_t kReferenceKeyFrame = 4;
inline int64_t frame_id(const NBREncodedVideoInfo& i) {
  return i.layer.frame_number;
}
inline void set_frame_id(NBREncodedVideoInfo* i, int64_t v) {
  i->layer.frame_number = v;
}
inline uint8_t reference_kind(const NBREncodedVideoInfo& i) {
  return i.layer.decoder_octet;
}
inline void set_reference_kind(NBREncodedVideoInfo* i, uint8_t v) {
  i->layer.decoder_octet = v;
}
inline int64_t reference_distance(const NBREncodedVideoInfo& i) {
  return i.layer.value;
}
inline void set_reference_distance(NBREncodedVideoInfo* i, int64_t v) {
  i->layer.value = v;
}
inline int64_t reference_timestamp_us(const NBREncodedVideoInfo& i) {
  return i.layer.last_value;
}
inline void set_reference_timestamp_us(NBREncodedVideoInfo* i, int64_t v) {
  i->layer.last_value = v;
}
inline bool refresh_flag(const NBREncodedVideoInfo& i) {
  return (i.layer.flags & 1) != 0;
}
inline void set_refresh_flag(NBREncodedVideoInfo* i, bool v) {
  i->layer.flags = static_cast<uint8_t>((i->layer.flags & ~1) | (v ? 1 : 0));
}
}  // namespace encoded_frame_fields

class NBRMessage;
class NBRVideoFrame;

// The layer's adaptive-reference statistics.
struct AdaptiveRefStatistics {
  AdaptiveRefStatistics();
  uint32_t frame_mark_count = 0;
  NbrRateStatistics matched_acks;
  NbrRateStatistics reference_uses;
  NbrWindowedSamples ack_delays;
  uint32_t refresh_frames = 0;
  NbrRateStatistics far_references;
  NbrWindowedSamples multi_frame_references;
  NbrWindowedSamples reference_distances;
  NbrWindowedSamples refresh_frame_qp;
  NbrWindowedSamples acks;
  uint16_t last_acked_id = 0;
  NbrWindowedSamples flag_1026_acks;
};

struct AdaptiveRefMarking {
  uint8_t mark_requested = 0;
  uint8_t use_requested = 0;
  int64_t mark_value = 0;
  int64_t use_value = 0;
};

class NBRVideoEncodeAdaptiveRef {
 public:
  static constexpr size_t kMaxFrameMarks = 2048;

  explicit NBRVideoEncodeAdaptiveRef(std::function<int64_t()> now_ms = [] {
    return NbrSteadyNowMs();
  });

  void Init(AdaptiveRefStatistics* statistics,
            int32_t ltr_count,
            uint32_t pipeline_id,
            int32_t layer_index);
  void set_ltr_count(int32_t count);
  void SetParam(int32_t n);
  bool disabled() const;
  AdaptiveRefMarking pending_marking() const;
  void OnEncodeFrame(const NBRVideoFrame* frame, int32_t frame_type);
  void OnFrameSent(NBRBuffer* unit);
  void OnFeedback(const NBRMessage& message);

  // The wait of the band table for the parameter n (n of at least 2).
  static int64_t WaitMs(int32_t n);

  size_t frame_mark_count() const;
  double ack_delay_average() const;

 private:
  struct FrameMark {
    int32_t pipeline_id = 0;
    int64_t frame_id = 0;
    uint16_t short_id = 0;
    int64_t timestamp_us = 0;
    uint8_t refresh_flag = 0;
    uint8_t second_flag = 0;
    int64_t insert_ms = 0;
  };
  struct Feedback {
    uint32_t stream_id = 0;
    uint32_t value_1006 = 0;
    uint16_t last_acked_id = 0;
    uint16_t spare = 0;
    uint8_t disabled = 1;
    uint8_t flag_1026 = 0;
    uint8_t flag_1028 = 0;
    int64_t time_ms = 0;
  };

  void AddFrameMarkLocked(const NBRBuffer& unit, int64_t now);
  void TrimLocked();
  int32_t ChooseReferenceLocked(const FrameMark& mark,
                                int64_t now,
                                int64_t* use_value);

  std::function<int64_t()> now_ms_;
  mutable std::mutex mutex_;
  Feedback feedback_;
  double ack_delay_average_ = 0;
  int64_t flag_1026_time_ = 0;
  int64_t last_key_frame_timestamp_us_ = 0;
  int64_t last_use_ms_ = 0;
  int32_t reference_age_ = 0;
  uint8_t in_recovery_ = 0;
  int64_t flag_1028_time_ = 0;
  AdaptiveRefMarking pending_;
  std::deque<FrameMark> frame_mark_record_;
  int64_t last_matched_timestamp_us_ = 0;
  int64_t last_match_ms_ = 0;
  int32_t param_n_ = 0;
  AdaptiveRefStatistics* statistics_ = nullptr;
  int32_t ltr_count_ = 5;
  uint32_t pipeline_id_ = 0;
  int32_t layer_index_ = 0;
};

}  // namespace nbr

#endif  // VIDEO_ENCODER_NBR_VIDEO_ENCODE_ADAPTIVE_REF_H_
