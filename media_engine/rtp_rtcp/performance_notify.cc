#include "media_engine/rtp_rtcp/performance_notify.h"

#include "base/rtc/logging.h"
#include "media_engine/rtp_rtcp/byte_io.h"

namespace nbr {

void PerformanceNotify::SetName(uint8_t counter) {
  SetNamePrefix('P', 'E', 'F');
  SetNameSuffix(counter);
  SetSubType(kSubType);
}

void PerformanceNotify::AddItem(const std::string& decoder_name,
                                int level_source,
                                int size_source) {
  PerformanceItem item;
  if (decoder_name == "FFmpeg")
    item.decoder_kind = 1;
  else if (decoder_name == "Vexovc1Dec")
    item.decoder_kind = 2;
  int a = level_source;
  if (a <= 0)
    item.level = 1;
  else if (a <= 100)
    item.level = static_cast<uint8_t>(a);
  else if (a > 1600)
    item.level = 250;
  else
    item.level = static_cast<uint8_t>((a - 100) / 10 + 100);
  int b = size_source;
  if (b < 1000)
    item.size_k = 1;
  else if (b >= 65536000)
    item.size_k = 65535;
  else
    item.size_k = static_cast<uint16_t>(b / 1000);
  items_.push_back(item);
}

bool PerformanceNotify::Parse(const CommonHeader& packet) {
  if (!NamedApp::Parse(packet))
    return false;
  if (data_size() % 4 != 0) {
    RTC_LOG_M(LM_NETWORK, LS_ERROR)
        << "receive PerformanceNotify packet with error length " << data_size();
    return false;
  }
  if (!HasPrefix("PEF")) {
    RTC_LOG_M(LM_NETWORK, LS_ERROR)
        << "receive PerformanceNotify packet with error type ";
    return false;
  }
  if (sub_type() != kSubType) {
    RTC_LOG_M(LM_NETWORK, LS_ERROR)
        << "receive PerformanceNotify packet with error sub_type ";
    return false;
  }
  const uint8_t* p = data().data();
  for (size_t i = 0; i + 4 <= data_size(); i += 4) {
    PerformanceItem item;
    item.decoder_kind = p[i];
    item.level = p[i + 1];
    item.size_k = ReadBe16(p + i + 2);
    items_.push_back(item);
  }
  return true;
}

size_t PerformanceNotify::BlockLength() const {
  return kHeaderLength + kAppBaseLength + 4 * items_.size();
}

bool PerformanceNotify::Create(uint8_t* packet,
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
  for (const PerformanceItem& item : items_) {
    packet[*index] = static_cast<uint8_t>(item.decoder_kind);
    packet[*index + 1] = item.level;
    WriteBe16(packet + *index + 2, item.size_k);
    *index += 4;
  }
  return true;
}

}  // namespace nbr
