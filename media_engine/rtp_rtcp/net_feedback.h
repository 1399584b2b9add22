// Network feedback (APP, name NET + counter): three one-octet values in one
// element of type 1 and length 3.
#ifndef MEDIA_ENGINE_RTP_RTCP_NET_FEEDBACK_H_
#define MEDIA_ENGINE_RTP_RTCP_NET_FEEDBACK_H_

#include "media_engine/rtp_rtcp/app.h"

namespace nbr {

class NetFeedback : public App {
 public:
  static constexpr uint8_t kSentSubType = 7;
  static constexpr uint8_t kReceivedSubType = 6;

  void SetName(uint8_t counter, uint8_t sub_type);
  void SetValues(uint8_t value1, uint8_t value2, uint8_t value3);
  bool Parse(const CommonHeader& packet);
  uint8_t name_suffix() const { return name_suffix_; }
  uint8_t value1() const { return value1_; }
  uint8_t value2() const { return value2_; }
  uint8_t value3() const { return value3_; }

 private:
  uint8_t name_suffix_ = 0xFF;
  uint8_t value1_ = 0xFF;
  uint8_t value2_ = 0xFF;
  uint8_t value3_ = 0xFF;
};

}  // namespace nbr

#endif  // MEDIA_ENGINE_RTP_RTCP_NET_FEEDBACK_H_
