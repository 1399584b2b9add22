#include "pc/data_channel/sctp_utils.h"

#include <cstdint>
#include <vector>

#include "base/rtc/pc_log.h"

namespace vexo {
namespace sctp_utils {

constexpr uint8_t kOpenMessageType = 0x03;
constexpr uint8_t kOpenAckMessageType = 0x02;

constexpr uint8_t kChannelReliable = 0x00;
constexpr uint8_t kChannelPartialReliableRexmit = 0x01;
constexpr uint8_t kChannelPartialReliableTimed = 0x02;
constexpr uint8_t kChannelUnorderedBit = 0x80;

// A bounded big-endian reader over the payload.
class OpenReader {
 public:
  OpenReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool ReadU8(uint8_t* out) {
    if (size_ - pos_ < 1)
      return false;
    *out = data_[pos_++];
    return true;
  }
  bool ReadU16(uint16_t* out) {
    if (size_ - pos_ < 2)
      return false;
    *out = static_cast<uint16_t>((data_[pos_] << 8) | data_[pos_ + 1]);
    pos_ += 2;
    return true;
  }
  bool ReadU32(uint32_t* out) {
    if (size_ - pos_ < 4)
      return false;
    *out = (static_cast<uint32_t>(data_[pos_]) << 24) |
           (static_cast<uint32_t>(data_[pos_ + 1]) << 16) |
           (static_cast<uint32_t>(data_[pos_ + 2]) << 8) |
           static_cast<uint32_t>(data_[pos_ + 3]);
    pos_ += 4;
    return true;
  }
  bool ReadText(size_t length, std::string* out) {
    if (size_ - pos_ < length)
      return false;
    out->assign(reinterpret_cast<const char*>(data_) + pos_, length);
    pos_ += length;
    return true;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

void PutU16(std::vector<uint8_t>* out, uint16_t value) {
  out->push_back(static_cast<uint8_t>(value >> 8));
  out->push_back(static_cast<uint8_t>(value));
}

void PutU32(std::vector<uint8_t>* out, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8)
    out->push_back(static_cast<uint8_t>(value >> shift));
}

}  // namespace sctp_utils

bool IsOpenMessage(const rtc::CopyOnWriteBuffer& payload) {
  if (payload.empty()) {
    PC_LOG("sctp_utils", LS_WARNING) << "Could not read OPEN message type.";
    return false;
  }
  return payload.cdata()[0] == sctp_utils::kOpenMessageType;
}

bool ParseOpenMessage(const rtc::CopyOnWriteBuffer& payload,
                      std::string* label,
                      DataChannelInit* config) {
  sctp_utils::OpenReader reader(payload.cdata(), payload.size());
  uint8_t message_type = 0;
  if (!reader.ReadU8(&message_type)) {
    PC_LOG("sctp_utils", LS_WARNING) << "Could not read OPEN message type.";
    return false;
  }
  if (message_type != sctp_utils::kOpenMessageType) {
    PC_LOG("sctp_utils", LS_WARNING)
        << "Data Channel OPEN message of unexpected type: "
        << static_cast<int>(message_type);
    return false;
  }
  uint8_t channel_type = 0;
  if (!reader.ReadU8(&channel_type)) {
    PC_LOG("sctp_utils", LS_WARNING)
        << "Could not read OPEN message channel type.";
    return false;
  }
  uint16_t priority = 0;
  if (!reader.ReadU16(&priority)) {
    PC_LOG("sctp_utils", LS_WARNING)
        << "Could not read OPEN message reliabilility prioirty.";
    return false;
  }
  uint32_t reliability_param = 0;
  if (!reader.ReadU32(&reliability_param)) {
    PC_LOG("sctp_utils", LS_WARNING)
        << "Could not read OPEN message reliabilility param.";
    return false;
  }
  uint16_t label_length = 0;
  if (!reader.ReadU16(&label_length)) {
    PC_LOG("sctp_utils", LS_WARNING)
        << "Could not read OPEN message label length.";
    return false;
  }
  uint16_t protocol_length = 0;
  if (!reader.ReadU16(&protocol_length)) {
    PC_LOG("sctp_utils", LS_WARNING)
        << "Could not read OPEN message protocol length.";
    return false;
  }
  std::string read_label;
  if (!reader.ReadText(label_length, &read_label)) {
    PC_LOG("sctp_utils", LS_WARNING) << "Could not read OPEN message label";
    return false;
  }
  std::string read_protocol;
  if (!reader.ReadText(protocol_length, &read_protocol)) {
    PC_LOG("sctp_utils", LS_WARNING) << "Could not read OPEN message protocol.";
    return false;
  }
  if (label)
    *label = std::move(read_label);
  if (!config)
    return true;
  config->protocol = std::move(read_protocol);
  config->ordered = true;
  switch (channel_type) {
    case 0x80:
    case 0x81:
    case 0x82:
      config->ordered = false;
      break;
    default:
      break;
  }
  config->maxRetransmits = -1;
  config->maxRetransmitTime = -1;
  // The parameter is kept bit for bit in the signed field.
  const int32_t param = static_cast<int32_t>(reliability_param);
  switch (channel_type) {
    case 0x01:
    case 0x81:
      config->maxRetransmits = param;
      break;
    case 0x02:
    case 0x82:
      config->maxRetransmitTime = param;
      break;
    default:
      break;
  }
  return true;
}

bool ParseOpenAckMessage(const rtc::CopyOnWriteBuffer& payload) {
  if (payload.empty()) {
    PC_LOG("sctp_utils", LS_WARNING) << "Could not read OPEN_ACK message type.";
    return false;
  }
  const uint8_t message_type = payload.cdata()[0];
  if (message_type != sctp_utils::kOpenAckMessageType) {
    PC_LOG("sctp_utils", LS_WARNING)
        << "Data Channel OPEN_ACK message of unexpected type: "
        << static_cast<int>(message_type);
    return false;
  }
  return true;
}

bool WriteOpenMessage(const std::string& label,
                      const DataChannelInit& config,
                      rtc::CopyOnWriteBuffer* payload) {
  if (!payload)
    return false;
  // A longer field would get a cut length and corrupt the message.
  if (label.size() > kMaxOpenFieldLength ||
      config.protocol.size() > kMaxOpenFieldLength) {
    PC_LOG("sctp_utils", LS_WARNING)
        << "Could not write OPEN message: label or protocol longer than "
        << kMaxOpenFieldLength << " octets.";
    return false;
  }
  uint8_t channel_type = sctp_utils::kChannelReliable;
  uint32_t reliability_param = 0;
  if (config.maxRetransmits >= 0) {
    channel_type = sctp_utils::kChannelPartialReliableRexmit;
    reliability_param = static_cast<uint32_t>(config.maxRetransmits);
  } else if (config.maxRetransmitTime >= 0) {
    channel_type = sctp_utils::kChannelPartialReliableTimed;
    reliability_param = static_cast<uint32_t>(config.maxRetransmitTime);
  }
  if (!config.ordered)
    channel_type |= sctp_utils::kChannelUnorderedBit;

  std::vector<uint8_t> out;
  out.reserve(12 + label.size() + config.protocol.size());
  out.push_back(sctp_utils::kOpenMessageType);
  out.push_back(channel_type);
  sctp_utils::PutU16(&out, 0);  // Priority.
  sctp_utils::PutU32(&out, reliability_param);
  sctp_utils::PutU16(&out, static_cast<uint16_t>(label.size()));
  sctp_utils::PutU16(&out, static_cast<uint16_t>(config.protocol.size()));
  out.insert(out.end(), label.begin(), label.end());
  out.insert(out.end(), config.protocol.begin(), config.protocol.end());
  payload->SetData(out.data(), out.size());
  return true;
}

void WriteOpenAckMessage(rtc::CopyOnWriteBuffer* payload) {
  if (!payload)
    return;
  const uint8_t ack = sctp_utils::kOpenAckMessageType;
  payload->SetData(&ack, 1);
}

}  // namespace vexo
