#include "media_engine/rtp_rtcp/feedback_stream_count.h"

#include "base/rtc/logging.h"
#include "media_engine/rtp_rtcp/byte_io.h"

namespace nbr {

bool FeedbackStreamCount::Parse(const CommonHeader& packet) {
  if (!NamedApp::Parse(packet))
    return false;
  if (data_size() % 4 != 0) {
    RTC_LOG_M(LM_NETWORK, LS_ERROR)
        << "receive feedbackStreamCount packet with error length "
        << data_size();
    return false;
  }
  if (!HasPrefix("SCP")) {
    RTC_LOG_M(LM_NETWORK, LS_ERROR)
        << "receive feedbackStreamCount packet with error type ";
    return false;
  }
  if (sub_type() != kSubType) {
    RTC_LOG_M(LM_NETWORK, LS_ERROR)
        << "receive feedbackStreamCount packet with error sub_type ";
    return false;
  }
  if (data_size() < 4)
    return true;
  const uint8_t* p = data().data();
  uint8_t n = p[0] >> 5;
  count_minus_one_ = n;
  uint16_t word = static_cast<uint16_t>((p[0] << 8) | p[1]);
  stat_ = static_cast<uint8_t>((word >> (12 - n)) & ((1u << (n + 1)) - 1));
  has_values_ = (p[1] & 0x10) != 0;
  if (has_values_) {
    for (size_t k = 0; k <= n; ++k) {
      size_t offset = 2 + 2 * k;
      if (offset + 2 > data_size())
        break;
      values_[k] = ReadBe16(p + offset);
    }
  }
  return true;
}

}  // namespace nbr
