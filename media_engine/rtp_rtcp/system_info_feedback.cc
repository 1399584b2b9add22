#include "media_engine/rtp_rtcp/system_info_feedback.h"

#include "base/rtc/logging.h"
#include "media_engine/rtp_rtcp/byte_io.h"

namespace nbr {

void SystemInfoFeedback::SetCounter(uint8_t counter) {
  SetNamePrefix('S', 'Y', 'S');
  SetNameSuffix(counter);
  SetSubType(kSubType);
}

void SystemInfoFeedback::AddItem(uint16_t type, uint16_t value) {
  if (type == 0)
    return;
  Item item;
  item.type = type;
  item.value = value;
  items_.push_back(item);
}

uint32_t SystemInfoFeedback::ValueOf(uint16_t type) const {
  for (const Item& item : items_) {
    if (item.type == type)
      return item.value;
  }
  return kAbsent;
}

bool SystemInfoFeedback::Parse(const CommonHeader& packet) {
  if (!NamedApp::Parse(packet))
    return false;
  if (data_size() % 4 != 0) {
    RTC_LOG_M(LM_NETWORK, LS_ERROR)
        << "receive SystemInfoFeedback packet with error length "
        << data_size();
    return false;
  }
  if (!HasPrefix("SYS")) {
    RTC_LOG_M(LM_NETWORK, LS_ERROR)
        << "receive SystemInfoFeedback packet with error type ";
    return false;
  }
  if (sub_type() != kSubType) {
    RTC_LOG_M(LM_NETWORK, LS_ERROR)
        << "receive SystemInfoFeedback packet with error sub_type ";
    return false;
  }
  const uint8_t* p = data().data();
  items_.reserve(items_.size() + data_size() / 4);
  for (size_t i = 0; i + 4 <= data_size(); i += 4) {
    Item item;
    item.type = ReadBe16(p + i);
    item.value = ReadBe16(p + i + 2);
    items_.push_back(item);
  }
  return true;
}

size_t SystemInfoFeedback::BlockLength() const {
  return kHeaderLength + kAppBaseLength + 4 * items_.size();
}

bool SystemInfoFeedback::Create(uint8_t* packet,
                                size_t* index,
                                size_t max_length,
                                void* context,
                                RtcpPacketReadyCallback callback) const {
  while (*index + BlockLength() > max_length) {
    if (!OnBufferFull(packet, index, context, callback))
      return false;
  }
  CreateHeader(sub_type(), kPacketType, HeaderLength(), packet, index);
  WriteBe32(packet + *index, ssrc());
  WriteBe32(packet + *index + 4, name());
  *index += kAppBaseLength;
  for (const Item& item : items_) {
    WriteBe16(packet + *index, item.type);
    WriteBe16(packet + *index + 2, item.value);
    *index += 4;
  }
  return true;
}

}  // namespace nbr
