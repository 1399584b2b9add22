#include "media_engine/rtp_rtcp/app.h"

#include <string.h>

#include "base/rtc/logging.h"
#include "media_engine/rtp_rtcp/byte_io.h"

namespace nbr {

bool App::Parse(const CommonHeader& packet) {
  if (packet.payload_size_bytes() < kAppBaseLength) {
    RTC_LOG_M(LM_NETWORK, LS_WARNING)
        << "Packet is too small to be a valid APP packet";
    return false;
  }
  if (packet.payload_size_bytes() % 4 != 0) {
    RTC_LOG_M(LM_NETWORK, LS_WARNING)
        << "Packet payload must be 32 bits aligned to make a valid APP packet";
    return false;
  }
  sub_type_ = packet.fmt();
  ssrc_ = ReadBe32(packet.payload());
  name_ = ReadBe32(packet.payload() + 4);
  data_.assign(packet.payload() + kAppBaseLength,
               packet.payload() + packet.payload_size_bytes());
  return true;
}

void App::SetData(const uint8_t* data, size_t data_length) {
  if (data_length > data_.capacity())
    data_.reserve(std::max(data_length, data_.capacity() * 3 / 2));
  data_.assign(data, data + data_length);
}

size_t App::BlockLength() const {
  return kHeaderLength + kAppBaseLength + data_.size();
}

bool App::Create(uint8_t* packet,
                 size_t* index,
                 size_t max_length,
                 void* context,
                 RtcpPacketReadyCallback callback) const {
  while (*index + BlockLength() > max_length) {
    if (!OnBufferFull(packet, index, context, callback))
      return false;
  }
  CreateHeader(sub_type_, kPacketType, HeaderLength(), packet, index);
  WriteBe32(&packet[*index + 0], ssrc_);
  WriteBe32(&packet[*index + 4], name_);
  if (!data_.empty())
    memcpy(&packet[*index + 8], data_.data(), data_.size());
  *index += kAppBaseLength + data_.size();
  return true;
}

NamedApp::NamedApp() {
  UpdateName();
}

bool NamedApp::Parse(const CommonHeader& packet) {
  if (!App::Parse(packet))
    return false;
  uint32_t word = name();
  name_chars_[0] = static_cast<uint8_t>(word >> 24);
  name_chars_[1] = static_cast<uint8_t>(word >> 16);
  name_chars_[2] = static_cast<uint8_t>(word >> 8);
  name_chars_[3] = static_cast<uint8_t>(word);
  return true;
}

void NamedApp::SetNamePrefix(char a, char b, char c) {
  name_chars_[0] = static_cast<uint8_t>(a);
  name_chars_[1] = static_cast<uint8_t>(b);
  name_chars_[2] = static_cast<uint8_t>(c);
  UpdateName();
}

void NamedApp::SetNameSuffix(uint8_t suffix) {
  name_chars_[3] = suffix;
  UpdateName();
}

bool NamedApp::HasPrefix(const char* prefix) const {
  return name_chars_[0] == static_cast<uint8_t>(prefix[0]) &&
         name_chars_[1] == static_cast<uint8_t>(prefix[1]) &&
         name_chars_[2] == static_cast<uint8_t>(prefix[2]);
}

void NamedApp::UpdateName() {
  SetName((uint32_t{name_chars_[0]} << 24) | (uint32_t{name_chars_[1]} << 16) |
          (uint32_t{name_chars_[2]} << 8) | name_chars_[3]);
}

App MakeAckReport(uint32_t report_ssrc, uint8_t report_id, uint8_t sub_type) {
  App ack;
  ack.SetSsrc(report_ssrc);
  ack.SetName((uint32_t{'A'} << 24) | (uint32_t{'C'} << 16) |
              (uint32_t{'K'} << 8) | report_id);
  ack.SetSubType(sub_type);
  return ack;
}

}  // namespace nbr
