// The application-facing side of a data channel: its configuration record,
// the message buffer, the observer the application implements and the
// operations a channel (or its thread proxy) offers. Channels are reference
// counted and live on one thread (the signaling thread for the peer
// connection's channels).
#ifndef PC_DATA_CHANNEL_DATA_CHANNEL_INTERFACE_H_
#define PC_DATA_CHANNEL_DATA_CHANNEL_INTERFACE_H_

#include <cstdint>
#include <string>

#include "base/rtc/copy_on_write_buffer.h"
#include "base/rtc/ref_count.h"

namespace vexo {

// The in-band opening step this side takes.
enum class OpenRole : int32_t {
  kSendOpen = 0,     // This side sends OPEN.
  kSendAck = 1,      // This side received OPEN and answers OPEN_ACK.
  kNoHandshake = 2,  // No control messages (negotiated out of band).
};

struct DataChannelInit {
  // Legacy flag; only the RTP kind looks at it (it must be false there).
  bool reliable = false;
  bool ordered = true;
  // Partial reliability by lifetime (ms) or retransmission count; -1 unset.
  int32_t maxRetransmitTime = -1;
  int32_t maxRetransmits = -1;
  std::string protocol;
  // Agreed out of band: no OPEN is sent.
  bool negotiated = false;
  // SCTP stream id; -1 until assigned.
  int32_t id = -1;
  OpenRole open_role = OpenRole::kSendOpen;
};

// One message: its octets and whether they are binary or text.
struct DataBuffer {
  DataBuffer() = default;
  DataBuffer(const rtc::CopyOnWriteBuffer& payload, bool is_binary)
      : data(payload), binary(is_binary) {}
  // A text message, or binary octets given as a string.
  explicit DataBuffer(const std::string& text, bool is_binary = false)
      : data(text), binary(is_binary) {}
  size_t size() const { return data.size(); }

  rtc::CopyOnWriteBuffer data;
  bool binary = false;
};

class DataChannelObserver {
 public:
  virtual void OnStateChanged() = 0;
  virtual void OnMessageReceived(const DataBuffer& buffer) = 0;
  // `previous_amount` is the buffered amount before the change.
  virtual void OnBufferedAmountChanged(uint64_t previous_amount) {
    (void)previous_amount;
  }

 protected:
  virtual ~DataChannelObserver() = default;
};

class DataChannelInterface : public rtc::RefCountInterface {
 public:
  enum DataState : int32_t {
    kConnecting = 0,
    kOpen = 1,
    kClosing = 2,
    kClosed = 3
  };

  virtual void RegisterObserver(DataChannelObserver* observer) = 0;
  virtual void UnregisterObserver() = 0;
  virtual std::string label() const = 0;
  virtual bool reliable() const = 0;
  virtual bool ordered() const = 0;
  // The low 16 bits of the configured value: -1 reads 65535.
  virtual uint16_t maxRetransmitTime() const = 0;
  virtual uint16_t maxRetransmits() const = 0;
  virtual std::string protocol() const = 0;
  virtual bool negotiated() const = 0;
  virtual int id() const = 0;
  virtual DataState state() const = 0;
  virtual uint32_t messages_sent() const = 0;
  virtual uint64_t bytes_sent() const = 0;
  virtual uint32_t messages_received() const = 0;
  virtual uint64_t bytes_received() const = 0;
  virtual uint64_t buffered_amount() const = 0;
  virtual void Close() = 0;
  // Sends one message (signaling thread). False, with the channel left as it
  // was, when the channel is not open or the message is larger than the
  // peer's "max-message-size" (65536 when its description gives none);
  // false, and the channel closes, when the message could not be queued.
  virtual bool Send(const DataBuffer& buffer) = 0;

 protected:
  ~DataChannelInterface() override = default;
};

}  // namespace vexo

#endif  // PC_DATA_CHANNEL_DATA_CHANNEL_INTERFACE_H_
