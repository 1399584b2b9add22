#include "media_engine/rtp_rtcp/feedback_stream_change.h"

#include <algorithm>

#include "base/rtc/logging.h"
#include "media_engine/rtp_rtcp/byte_io.h"

namespace nbr {

bool FeedbackStreamChange::Parse(const CommonHeader& packet) {
  if (!NamedApp::Parse(packet))
    return false;
  if (data_size() % 8 != 0) {
    RTC_LOG_M(LM_NETWORK, LS_ERROR)
        << "receive feedbackStreamChange packet with error length "
        << data_size();
    return false;
  }
  if (!HasPrefix("SSC")) {
    RTC_LOG_M(LM_NETWORK, LS_ERROR)
        << "receive feedbackStreamChange packet with error type ";
    return false;
  }
  if (sub_type() != kSubType) {
    RTC_LOG_M(LM_NETWORK, LS_ERROR)
        << "receive feedbackStreamChange packet with error sub_type ";
    return false;
  }
  const uint8_t* p = data().data();
  for (size_t i = 0; i + 8 <= data_size(); i += 8) {
    StreamChangeItem item;
    item.ssrc = ReadBe32(p + i);
    item.change_id = p[i + 4];
    uint8_t bits = p[i + 5];
    item.flag_high = bits >> 7;
    item.level_high = (bits >> 4) & 7;
    item.flag_low = (bits >> 3) & 1;
    item.level_low = bits & 7;
    item.reason = std::min<uint8_t>(p[i + 6], 5);
    items_.push_back(item);
  }
  return true;
}

}  // namespace nbr
