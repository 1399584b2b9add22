// Stream count report (APP sub type 3, name SCP + report id).
#ifndef MEDIA_ENGINE_RTP_RTCP_FEEDBACK_STREAM_COUNT_H_
#define MEDIA_ENGINE_RTP_RTCP_FEEDBACK_STREAM_COUNT_H_

#include "media_engine/rtp_rtcp/app.h"

namespace nbr {

class FeedbackStreamCount : public NamedApp {
 public:
  static constexpr uint8_t kSubType = 3;
  bool Parse(const CommonHeader& packet);
  uint8_t count_minus_one() const { return count_minus_one_; }
  uint8_t stat() const { return stat_; }
  bool has_values() const { return has_values_; }
  const uint16_t* values() const { return values_; }

 private:
  uint8_t count_minus_one_ = 0;
  uint8_t stat_ = 0;
  bool has_values_ = false;
  uint16_t values_[8] = {};
};

}  // namespace nbr

#endif  // MEDIA_ENGINE_RTP_RTCP_FEEDBACK_STREAM_COUNT_H_
