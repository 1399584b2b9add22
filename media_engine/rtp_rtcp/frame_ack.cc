#include "media_engine/rtp_rtcp/frame_ack.h"

#include <string.h>

#include <algorithm>

#include "base/rtc/logging.h"
#include "media_engine/rtp_rtcp/byte_io.h"

namespace nbr {

namespace {

// A value opens a new element unless it lies 1..16 after the element base.
// Both the size and the writer use this rule, so a list that is not
// ascending still stays inside BlockLength().
bool FrameAckInWindow(uint16_t base, uint16_t value) {
  int d = static_cast<int>(value) - static_cast<int>(base);
  return d >= 1 && d <= 16;
}

}  // namespace

bool FrameAck::AddAckList(const std::vector<uint16_t>& acks) {
  if (acks.empty()) {
    RTC_LOG_M(LM_NETWORK, LS_WARNING) << "add list is empty";
    return false;
  }
  for (uint16_t ack : acks)
    ack_list_.push_back(ack & 0x0FFF);
  std::sort(ack_list_.begin(), ack_list_.end());
  ack_list_.erase(std::unique(ack_list_.begin(), ack_list_.end()),
                  ack_list_.end());
  if (ack_list_.size() > kMaxAcks)
    ack_list_.erase(ack_list_.begin(), ack_list_.end() - kMaxAcks);
  return true;
}

void FrameAck::AddAck(uint16_t ack) {
  ack_list_.push_back(ack & 0x0FFF);
  if (ack_list_.size() > kMaxAcks)
    ack_list_.erase(ack_list_.begin());
}

size_t FrameAck::BlockLength() const {
  size_t length =
      kHeaderLength + kCommonFeedbackLength + 2 + (has_last_rtp_seq_ ? 3 : 0);
  size_t i = 0;
  while (i < ack_list_.size()) {
    uint16_t base = ack_list_[i++];
    int max_distance = 0;
    while (i < ack_list_.size() && FrameAckInWindow(base, ack_list_[i])) {
      max_distance = std::max(max_distance, ack_list_[i] - base);
      ++i;
    }
    length += 3 + (max_distance + 7) / 8;
  }
  return (length + 3) & ~size_t{3};
}

bool FrameAck::Create(uint8_t* packet,
                      size_t* index,
                      size_t max_length,
                      void* context,
                      RtcpPacketReadyCallback callback) const {
  if (ack_list_.empty())
    RTC_LOG_M(LM_NETWORK, LS_WARNING) << "ack list is empty";
  while (*index + BlockLength() > max_length) {
    if (!OnBufferFull(packet, index, context, callback))
      return false;
  }
  const size_t end = *index + BlockLength();
  memset(packet + *index, 0, BlockLength());
  CreateHeader(kFeedbackMessageType, kPacketType, HeaderLength(), packet,
               index);
  CreateCommonFeedback(packet + *index);
  *index += kCommonFeedbackLength;
  size_t i = 0;
  while (i < ack_list_.size()) {
    uint16_t base = ack_list_[i++];
    uint8_t masks[2] = {0, 0};
    size_t used = 0;
    while (i < ack_list_.size() && FrameAckInWindow(base, ack_list_[i])) {
      int bit = ack_list_[i] - base - 1;
      masks[bit / 8] |= static_cast<uint8_t>(1 << (bit % 8));
      used = std::max<size_t>(used, bit / 8 + 1);
      ++i;
    }
    packet[(*index)++] = static_cast<uint8_t>(0x10 | (2 + used));
    WriteBe16(packet + *index, base);
    *index += 2;
    for (size_t m = 0; m < used; ++m)
      packet[(*index)++] = masks[m];
  }
  packet[(*index)++] = 0x21;
  packet[(*index)++] =
      static_cast<uint8_t>((state_level_ << 6) | (state_flag2_ << 2) |
                           (state_flag1_ << 1) | state_flag0_);
  if (has_last_rtp_seq_) {
    packet[(*index)++] = 0x42;
    WriteBe16(packet + *index, last_rtp_seq_);
    *index += 2;
  }
  *index = end;
  return true;
}

bool FrameAck::Parse(const CommonHeader& packet) {
  const size_t size = packet.payload_size_bytes();
  if (size <= kCommonFeedbackLength) {
    RTC_LOG_M(LM_NETWORK, LS_WARNING)
        << "Payload length for FrameAck is not correct: " << size;
    return false;
  }
  const uint8_t* p = packet.payload();
  ParseCommonFeedback(p);
  bool state_seen = false;
  size_t pos = kCommonFeedbackLength;
  while (pos < size) {
    uint8_t header = p[pos];
    uint8_t type = header >> 4;
    size_t length = header & 0x0F;
    if (type > 4) {
      pos += 1;
      continue;
    }
    if (type == 0)
      break;
    switch (type) {
      case 1: {
        if (length < 2 || pos + 1 + length >= size) {
          RTC_LOG_M(LM_NETWORK, LS_WARNING)
              << "Payload length for FrameAck list is not correct";
          return false;
        }
        uint16_t base = ReadBe16(p + pos + 1);
        AddAck(base);
        for (size_t i = 0; i + 2 < length; ++i) {
          uint8_t mask = p[pos + 3 + i];
          for (int j = 0; j < 8; ++j) {
            if (mask & (1 << j))
              AddAck(static_cast<uint16_t>(base + 1 + 8 * i + j));
          }
        }
        break;
      }
      case 2:
        if (length != 1 || pos + 1 >= size) {
          RTC_LOG_M(LM_NETWORK, LS_WARNING)
              << "Payload length for FrameAck state is not correct";
          return false;
        }
        state_level_ = p[pos + 1] >> 6;
        state_flag2_ = (p[pos + 1] >> 2) & 1;
        state_flag1_ = (p[pos + 1] >> 1) & 1;
        state_flag0_ = p[pos + 1] & 1;
        state_seen = true;
        break;
      case 3:
        return false;
      case 4:
        if (length != 2 || pos + 2 >= size) {
          RTC_LOG_M(LM_NETWORK, LS_WARNING)
              << "Payload length for FrameAck last rtp seq is not correct";
          return false;
        }
        last_rtp_seq_ = ReadBe16(p + pos + 1);
        has_last_rtp_seq_ = true;
        break;
    }
    pos += 1 + length;
  }
  return state_seen;
}

}  // namespace nbr
