// Stream change report (APP sub type 2, name SSC + report id), sent by a
// server and acknowledged with an ACK carrying the same report id.
#ifndef MEDIA_ENGINE_RTP_RTCP_FEEDBACK_STREAM_CHANGE_H_
#define MEDIA_ENGINE_RTP_RTCP_FEEDBACK_STREAM_CHANGE_H_

#include <vector>

#include "media_engine/rtp_rtcp/app.h"

namespace nbr {

struct StreamChangeItem {
  uint32_t ssrc = 0;
  uint8_t change_id = 0;
  uint8_t flag_high = 0;
  uint8_t level_high = 0;
  uint8_t flag_low = 0;
  uint8_t level_low = 0;
  uint8_t reason = 0;
};

class FeedbackStreamChange : public NamedApp {
 public:
  static constexpr uint8_t kSubType = 2;
  bool Parse(const CommonHeader& packet);
  const std::vector<StreamChangeItem>& items() const { return items_; }

 private:
  std::vector<StreamChangeItem> items_;
};

}  // namespace nbr

#endif  // MEDIA_ENGINE_RTP_RTCP_FEEDBACK_STREAM_CHANGE_H_
