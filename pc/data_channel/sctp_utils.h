// The in-band opening messages of a data channel: OPEN (type 0x03) and
// OPEN_ACK (type 0x02), in the layout of the Data Channel Establishment
// Protocol. Stateless; the parsers never read past the buffer and log one
// warning naming the field that was missing.
#ifndef PC_DATA_CHANNEL_SCTP_UTILS_H_
#define PC_DATA_CHANNEL_SCTP_UTILS_H_

#include <string>

#include "base/rtc/copy_on_write_buffer.h"
#include "pc/data_channel/data_channel_interface.h"

namespace vexo {

// Longest label or protocol an OPEN can carry (16-bit length fields).
constexpr size_t kMaxOpenFieldLength = 0xFFFF;

// True when the buffer is not empty and starts with 0x03.
bool IsOpenMessage(const rtc::CopyOnWriteBuffer& payload);

// Reads OPEN into `label` and the `ordered`, `maxRetransmitTime`,
// `maxRetransmits` and `protocol` fields of `config`; the other fields are
// left for the caller. False (logged) on a short or mistyped message.
bool ParseOpenMessage(const rtc::CopyOnWriteBuffer& payload,
                      std::string* label,
                      DataChannelInit* config);

// True when the first octet is 0x02; further octets are ignored.
bool ParseOpenAckMessage(const rtc::CopyOnWriteBuffer& payload);

// Replaces `payload` with an OPEN for `label` and `config`. A label or
// protocol longer than kMaxOpenFieldLength cannot be described by the length
// fields: false (logged), and `payload` is left unchanged.
bool WriteOpenMessage(const std::string& label,
                      const DataChannelInit& config,
                      rtc::CopyOnWriteBuffer* payload);

// Replaces `payload` with the single octet 0x02.
void WriteOpenAckMessage(rtc::CopyOnWriteBuffer* payload);

}  // namespace vexo

#endif  // PC_DATA_CHANNEL_SCTP_UTILS_H_
