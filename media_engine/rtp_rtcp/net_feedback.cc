#include "media_engine/rtp_rtcp/net_feedback.h"

#include "base/rtc/logging.h"

namespace nbr {

void NetFeedback::SetName(uint8_t counter, uint8_t sub_type) {
  name_suffix_ = counter;
  App::SetName((uint32_t{'N'} << 24) | (uint32_t{'E'} << 16) |
               (uint32_t{'T'} << 8) | counter);
  SetSubType(sub_type);
}

void NetFeedback::SetValues(uint8_t value1, uint8_t value2, uint8_t value3) {
  value1_ = value1;
  value2_ = value2;
  value3_ = value3;
  const uint8_t data[4] = {0x13, value1, value2, value3};
  SetData(data, sizeof(data));
}

bool NetFeedback::Parse(const CommonHeader& packet) {
  if (!App::Parse(packet))
    return false;
  name_suffix_ = static_cast<uint8_t>(name());
  if (data_size() < 4) {
    RTC_LOG_M(LM_NETWORK, LS_WARNING)
        << "received uncorrect net feedback. size: " << data_size();
    return false;
  }
  const uint8_t* p = data().data();
  if ((p[0] >> 4) != 1)
    return false;
  size_t length = p[0] & 0x0F;
  if (length < 3 || length >= data_size()) {
    RTC_LOG_M(LM_NETWORK, LS_WARNING)
        << "received uncorrect net feedback. size: " << data_size();
    return false;
  }
  value1_ = p[1];
  value2_ = p[2];
  value3_ = p[3];
  return true;
}

}  // namespace nbr
