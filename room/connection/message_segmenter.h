// MessageSegmenter: carries "p2p" messages between users over an ICE channel
// as compact peer message frames. The sending side cuts one message into
// numbered frames of at most 1100 payload octets and hands each to the send
// function; the receiving side parses received buffers (several frames may
// stand back to back), keeps the fragments and moves complete messages to a
// ready queue, from which the owner pops them.
//
// Two delivery modes:
// - ordered (mode 1): messages are delivered in sequence order; an
//   incomplete message at the head blocks complete ones behind it for at most
//   the wait (100 ms by default) before its fragments are dropped;
// - unordered (mode 2): a message is delivered as soon as all its fragments
//   are in; a placeholder per fragment keeps late duplicates out, and pending
//   entries are dropped after the expiry (10000 ms).
// Both modes keep at most 32768 pending fragments; the oldest go first.
//
// Frame (little-endian): version 3, type, header length, flags, 0, remaining
// fragments, sequence; the first frame of a message whose type is not 100
// adds the extension (id, err, 0, TLV entries of "from", "to", "room", "app"
// and the three times) up to the header length; then the payload length and
// the payload.
//
// Threads: no lock. The owner (the ICE channel) serialises every call.
#ifndef ROOM_CONNECTION_MESSAGE_SEGMENTER_H_
#define ROOM_CONNECTION_MESSAGE_SEGMENTER_H_

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace vexo {

class P2pEvent;
class P2pRequest;

// Modes of a segmenter (and of an outgoing "p2p" message on the direct path).
enum MessageSegmenterMode : int32_t {
  kMessageSegmenterOrdered = 1,
  kMessageSegmenterUnordered = 2,
};

// The wire format of one peer message frame (little-endian): offsets of the
// fixed header, the extension and the flag bits. The payload length (2
// octets) follows the header at its header length, then the payload.
struct PeerMessageFrame {
  static constexpr size_t kVersionOffset = 0;
  static constexpr size_t kTypeOffset = 1;
  static constexpr size_t kHeaderLengthOffset = 2;
  static constexpr size_t kFlagsOffset = 4;
  static constexpr size_t kRemainingOffset = 6;
  static constexpr size_t kSequenceOffset = 8;
  // Extension: first frame of a message whose type is not 100.
  static constexpr size_t kIdOffset = 12;
  static constexpr size_t kErrOffset = 16;
  static constexpr size_t kTlvOffset = 20;

  static constexpr uint8_t kFlagDir = 0x80;
  static constexpr uint8_t kFlagBinary = 0x40;
  static constexpr uint8_t kFlagForeign = 0x20;
  static constexpr uint8_t kFlagOrdered = 0x10;
  static constexpr uint8_t kFlagFirst = 0x08;
  static constexpr uint8_t kFlagReserved = 0x04;
  static constexpr uint8_t kFlagSend = 0x02;

  // TLV types of the extension.
  static constexpr uint8_t kTlvFrom = 0;
  static constexpr uint8_t kTlvTo = 1;
  static constexpr uint8_t kTlvRoom = 2;
  static constexpr uint8_t kTlvApp = 3;
  static constexpr uint8_t kTlvS2sTime = 4;
  static constexpr uint8_t kTlvS2eTime = 5;
  static constexpr uint8_t kTlvTime = 6;
};

// The flags octet of a peer message frame.
struct PeerMessageFrameFlags {
  bool dir = false;        // 0x80: "dir" of the message is not 0.
  bool binary = false;     // 0x40
  bool foreign = false;    // 0x20: dropped unread by the receiving channel.
  bool ordered = false;    // 0x10: sent by an ordered segmenter.
  bool first = false;      // 0x08: first frame of its message.
  bool reserved = false;   // 0x04: always 0.
  bool send_flag = false;  // 0x02: copied from the outgoing message.
};

PeerMessageFrameFlags DecodeFrameFlags(uint8_t flags);

// One received fragment.
struct MessageSegment {
  uint8_t version = 0;
  uint8_t type = 0;
  uint16_t header_length = 0;
  uint8_t flags_octet = 0;
  uint16_t remaining = 0;
  uint32_t sequence = 0;
  // First fragment with the extension only.
  uint32_t id = 0;
  uint16_t err = 0;
  PeerMessageFrameFlags flags;
  std::string from;
  std::string to;
  std::string room;
  std::string app;
  int64_t s2s_time = 0;
  int64_t s2e_time = 0;
  int64_t time = 0;
  bool has_extension = false;
  int64_t arrival_ms = 0;
  // False for a placeholder left behind by a delivered fragment (unordered).
  bool present = true;
  std::string payload;
  // Ordered mode, first fragment: the message's fragment count once it is
  // complete (0 before).
  int32_t complete_fragments = 0;
};

// What Pop reports besides the message fields.
struct PeerMessageFrameInfo {
  int32_t version = 0;
  int32_t mode = 0;
  // The first frame carried the extension (texts, id and times).
  bool has_extension = false;
};

class MessageSegmenter {
 public:
  // Frame octets and the segmenter's mode.
  using SendFunction = std::function<void(std::vector<char> frame, int32_t)>;
  // Steady milliseconds (SteadyNowMs by default).
  using Clock = std::function<int64_t()>;

  static constexpr uint8_t kFrameVersion = 3;
  static constexpr uint8_t kTypeWithoutExtension = 100;
  static constexpr int32_t kMaxFragmentPayload = 1100;
  static constexpr int32_t kBaseHeaderLength = 12;
  static constexpr int32_t kExtensionHeaderLength = 20;
  static constexpr size_t kMaxTlvText = 255;
  static constexpr int32_t kMaxPending = 32768;
  static constexpr int32_t kDefaultWaitMs = 100;
  static constexpr int32_t kDefaultExpiryMs = 10000;

  MessageSegmenter(int32_t mode,
                   SendFunction send,
                   bool foreign,
                   bool ordered,
                   Clock clock = nullptr);
  ~MessageSegmenter();
  MessageSegmenter(const MessageSegmenter&) = delete;
  MessageSegmenter& operator=(const MessageSegmenter&) = delete;

  // Cuts the message into frames and hands each to the send function.
  // 0 when sent; -1 (nothing sent, no sequence used) for a missing message
  // or a "from", "to", "room" or "app" text longer than 255 octets.
  int32_t Send(const std::shared_ptr<P2pRequest>& message);
  // Moves the next complete message into `message` (its "msg" grows by the
  // payload) and fills `info` when given. Returns the payload octets, -1
  // when nothing is ready, -2 when the head message is not wholly ready.
  int32_t Pop(P2pEvent* message, PeerMessageFrameInfo* info = nullptr);
  // Parses the frames of one buffer and keeps their fragments. 0 (also when
  // the buffer ends inside a frame); -1 null or shorter than 12 octets; -2 a
  // header length below 12 (20 with the extension), a TLV entry past the
  // header, or a payload past the buffer; -3 a type above 100. Frames before
  // the failing one are kept.
  int32_t Receive(const uint8_t* data, size_t size);
  // Payload octets of the message at the head of the ready queue; -1 when
  // the queue is empty or the head message is not wholly in it.
  int32_t NextMessageSize() const;
  void SetWaitMs(int32_t wait_ms) { wait_ms_ = wait_ms; }

  int32_t mode() const { return mode_; }
  int32_t pending_count() const {
    return static_cast<int32_t>(pending_.size());
  }
  int32_t ready_count() const { return static_cast<int32_t>(ready_.size()); }
  uint32_t next_expected_sequence() const {
    return static_cast<uint32_t>(next_expected_);
  }
  uint32_t next_send_sequence() const { return next_send_sequence_; }

 private:
  // Pending fragments ordered by (sequence, descending remaining). The
  // sequence is unwrapped to 64 bits against the next expected one, so the
  // order agrees with serial-number arithmetic and stays a total order.
  using PendingKey = std::pair<int64_t, int32_t>;
  using PendingMap = std::map<PendingKey, MessageSegment>;

  int64_t Unwrap(uint32_t sequence) const;
  bool Precedes(uint32_t sequence) const;
  int64_t Now() const;
  void Insert(MessageSegment segment);
  // True when every fragment of the message of `it` is pending (and
  // present, when asked); then `*first` and `*last` are its ends.
  bool FindCompleteMessage(PendingMap::iterator it,
                           bool need_present,
                           PendingMap::iterator* first,
                           PendingMap::iterator* last);
  // Unordered: copies the message to the ready queue and leaves
  // placeholders.
  void MoveToReady(PendingMap::iterator first, PendingMap::iterator last);
  // Ordered: moves the complete message at the head to the ready queue.
  void MoveHeadMessage();
  void DropOldest();
  void DrainOrdered();
  void ExpireUnordered();

  uint32_t next_send_sequence_ = 0;
  int32_t mode_;
  // Unwrapped next expected sequence.
  int64_t next_expected_ = 0;
  bool foreign_;
  bool ordered_;
  int32_t wait_ms_ = kDefaultWaitMs;
  int32_t expiry_ms_ = kDefaultExpiryMs;
  int32_t complete_count_ = 0;
  std::deque<MessageSegment> ready_;
  PendingMap pending_;
  SendFunction send_;
  Clock clock_;
};

}  // namespace vexo

#endif  // ROOM_CONNECTION_MESSAGE_SEGMENTER_H_
