#include "room/connection/message_segmenter.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "base/engine/engine_clock.h"
#include "room/signaling/signaling_event.h"
#include "room/signaling/signaling_request.h"

namespace vexo {

namespace message_segmenter {

constexpr uint8_t kFlagDir = PeerMessageFrame::kFlagDir;
constexpr uint8_t kFlagBinary = PeerMessageFrame::kFlagBinary;
constexpr uint8_t kFlagForeign = PeerMessageFrame::kFlagForeign;
constexpr uint8_t kFlagOrdered = PeerMessageFrame::kFlagOrdered;
constexpr uint8_t kFlagFirst = PeerMessageFrame::kFlagFirst;
constexpr uint8_t kFlagReserved = PeerMessageFrame::kFlagReserved;
constexpr uint8_t kFlagSend = PeerMessageFrame::kFlagSend;

constexpr uint8_t kTlvFrom = PeerMessageFrame::kTlvFrom;
constexpr uint8_t kTlvTo = PeerMessageFrame::kTlvTo;
constexpr uint8_t kTlvRoom = PeerMessageFrame::kTlvRoom;
constexpr uint8_t kTlvApp = PeerMessageFrame::kTlvApp;
constexpr uint8_t kTlvS2sTime = PeerMessageFrame::kTlvS2sTime;
constexpr uint8_t kTlvS2eTime = PeerMessageFrame::kTlvS2eTime;
constexpr uint8_t kTlvTime = PeerMessageFrame::kTlvTime;
// Entry of an 8-octet value: type, length, value, 2 octets of padding.
constexpr size_t kTlvTimeEntry = 12;

// The remaining-fragments field is 16 bits wide.
constexpr size_t kMaxFragments = 65536;

uint16_t ReadLe16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

uint32_t ReadLe32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

int64_t ReadLe64(const uint8_t* p) {
  uint64_t value = 0;
  for (int i = 7; i >= 0; --i)
    value = (value << 8) | p[i];
  return static_cast<int64_t>(value);
}

void WriteLe16(char* p, uint32_t value) {
  p[0] = static_cast<char>(value & 0xFF);
  p[1] = static_cast<char>((value >> 8) & 0xFF);
}

void WriteLe32(char* p, uint32_t value) {
  for (int i = 0; i < 4; ++i)
    p[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

void AppendTextTlv(std::string* out, uint8_t type, const std::string& text) {
  if (text.empty())
    return;
  out->push_back(static_cast<char>(type));
  out->push_back(static_cast<char>(text.size()));
  out->append(text);
  while (out->size() % 4 != 0)
    out->push_back('\0');
}

void AppendTimeTlv(std::string* out, uint8_t type, int64_t value) {
  if (value == 0)
    return;
  out->push_back(static_cast<char>(type));
  out->push_back(8);
  const uint64_t bits = static_cast<uint64_t>(value);
  for (int i = 0; i < 8; ++i)
    out->push_back(static_cast<char>((bits >> (8 * i)) & 0xFF));
  out->append(2, '\0');
}

}  // namespace message_segmenter

PeerMessageFrameFlags DecodeFrameFlags(uint8_t flags) {
  using namespace message_segmenter;  // NOLINT: file-local constants.
  PeerMessageFrameFlags out;
  out.dir = (flags & kFlagDir) != 0;
  out.binary = (flags & kFlagBinary) != 0;
  out.foreign = (flags & kFlagForeign) != 0;
  out.ordered = (flags & kFlagOrdered) != 0;
  out.first = (flags & kFlagFirst) != 0;
  out.reserved = (flags & kFlagReserved) != 0;
  out.send_flag = (flags & kFlagSend) != 0;
  return out;
}

MessageSegmenter::MessageSegmenter(int32_t mode,
                                   SendFunction send,
                                   bool foreign,
                                   bool ordered,
                                   Clock clock)
    : mode_(mode),
      foreign_(foreign),
      ordered_(ordered),
      send_(std::move(send)),
      clock_(std::move(clock)) {}

MessageSegmenter::~MessageSegmenter() = default;

int64_t MessageSegmenter::Now() const {
  return clock_ ? clock_() : SteadyNowMs();
}

int64_t MessageSegmenter::Unwrap(uint32_t sequence) const {
  const uint32_t expected = static_cast<uint32_t>(next_expected_);
  return next_expected_ + static_cast<int32_t>(sequence - expected);
}

bool MessageSegmenter::Precedes(uint32_t sequence) const {
  const uint32_t expected = static_cast<uint32_t>(next_expected_);
  return static_cast<int32_t>(sequence - expected) < 0;
}

int32_t MessageSegmenter::Send(const std::shared_ptr<P2pRequest>& message) {
  using namespace message_segmenter;  // NOLINT: file-local constants.
  if (!message)
    return -1;
  // A TLV length is one octet: a longer text would be written with a wrong
  // length and corrupt the frame, so the message is refused whole.
  for (const std::string* text :
       {&message->from, &message->to, &message->room, &message->app}) {
    if (text->size() > kMaxTlvText)
      return -1;
  }
  const std::string& msg = message->msg;
  const size_t count =
      msg.size() <= static_cast<size_t>(kMaxFragmentPayload)
          ? 1
          : (msg.size() + kMaxFragmentPayload - 1) / kMaxFragmentPayload;
  if (count > kMaxFragments)
    return -1;

  const uint8_t type = static_cast<uint8_t>(message->type);
  const bool extension = type != kTypeWithoutExtension;
  std::string tlvs;
  if (extension) {
    int64_t s2s_time = 0;
    int64_t s2e_time = 0;
    int64_t time = 0;
    if (message->dir != 0) {
      s2s_time = message->s2s_time;
      s2e_time = message->s2e_time;
      time = message->time;
    } else {
      time = Now();
    }
    AppendTextTlv(&tlvs, kTlvFrom, message->from);
    AppendTextTlv(&tlvs, kTlvTo, message->to);
    AppendTextTlv(&tlvs, kTlvRoom, message->room);
    AppendTextTlv(&tlvs, kTlvApp, message->app);
    AppendTimeTlv(&tlvs, kTlvS2sTime, s2s_time);
    AppendTimeTlv(&tlvs, kTlvS2eTime, s2e_time);
    AppendTimeTlv(&tlvs, kTlvTime, time);
  }

  uint8_t flags = 0;
  if (message->dir != 0)
    flags |= kFlagDir;
  if (message->binary)
    flags |= kFlagBinary;
  if (foreign_)
    flags |= kFlagForeign;
  if (ordered_)
    flags |= kFlagOrdered;
  if (message->send_flag != 0)
    flags |= kFlagSend;

  const uint32_t sequence = next_send_sequence_++;
  for (size_t i = 0; i < count; ++i) {
    const size_t begin = i * kMaxFragmentPayload;
    const size_t length = std::min(msg.size() - std::min(msg.size(), begin),
                                   static_cast<size_t>(kMaxFragmentPayload));
    const bool first = i == 0;
    const size_t header_length = first && extension
                                     ? kExtensionHeaderLength + tlvs.size()
                                     : static_cast<size_t>(kBaseHeaderLength);
    // Sized to this frame: long texts before a full payload never overflow.
    std::vector<char> frame(header_length + 2 + length, '\0');
    char* p = frame.data();
    p[PeerMessageFrame::kVersionOffset] = static_cast<char>(kFrameVersion);
    p[PeerMessageFrame::kTypeOffset] = static_cast<char>(type);
    WriteLe16(p + PeerMessageFrame::kHeaderLengthOffset,
              static_cast<uint32_t>(header_length));
    p[PeerMessageFrame::kFlagsOffset] =
        static_cast<char>(first ? flags | kFlagFirst : flags);
    WriteLe16(p + PeerMessageFrame::kRemainingOffset,
              static_cast<uint32_t>(count - 1 - i));
    WriteLe32(p + PeerMessageFrame::kSequenceOffset, sequence);
    if (first && extension) {
      WriteLe32(p + PeerMessageFrame::kIdOffset,
                static_cast<uint32_t>(message->id));
      // err (16) and the two octets after it stay 0.
      if (!tlvs.empty())
        std::memcpy(p + kExtensionHeaderLength, tlvs.data(), tlvs.size());
    }
    WriteLe16(p + header_length, static_cast<uint32_t>(length));
    if (length > 0)
      std::memcpy(p + header_length + 2, msg.data() + begin, length);
    if (send_)
      send_(std::move(frame), mode_);
  }
  return 0;
}

int32_t MessageSegmenter::Receive(const uint8_t* data, size_t size) {
  using namespace message_segmenter;  // NOLINT: file-local constants.
  if (!data || size < static_cast<size_t>(kBaseHeaderLength))
    return -1;
  size_t pos = 0;
  while (size - pos > 11) {
    const uint8_t* frame = data + pos;
    const size_t left = size - pos;
    const size_t header_length =
        ReadLe16(frame + PeerMessageFrame::kHeaderLengthOffset);
    if (header_length < static_cast<size_t>(kBaseHeaderLength))
      return -2;
    if (left < header_length + 2)
      return 0;
    MessageSegment segment;
    segment.version = frame[PeerMessageFrame::kVersionOffset];
    segment.type = frame[PeerMessageFrame::kTypeOffset];
    segment.header_length = static_cast<uint16_t>(header_length);
    segment.flags_octet = frame[PeerMessageFrame::kFlagsOffset];
    segment.flags = DecodeFrameFlags(segment.flags_octet);
    segment.remaining = ReadLe16(frame + PeerMessageFrame::kRemainingOffset);
    segment.sequence = ReadLe32(frame + PeerMessageFrame::kSequenceOffset);
    if (segment.type != kTypeWithoutExtension && segment.flags.first) {
      if (header_length < static_cast<size_t>(kExtensionHeaderLength))
        return -2;
      segment.has_extension = true;
      segment.id = ReadLe32(frame + PeerMessageFrame::kIdOffset);
      segment.err = ReadLe16(frame + PeerMessageFrame::kErrOffset);
      size_t at = kExtensionHeaderLength;
      while (at + 2 <= header_length) {
        const uint8_t tlv_type = frame[at];
        const size_t tlv_length = frame[at + 1];
        const uint8_t* value = frame + at + 2;
        if (tlv_type <= kTlvApp) {
          if (at + 2 + tlv_length > header_length)
            return -2;
          std::string text(reinterpret_cast<const char*>(value), tlv_length);
          if (tlv_type == kTlvFrom)
            segment.from = std::move(text);
          else if (tlv_type == kTlvTo)
            segment.to = std::move(text);
          else if (tlv_type == kTlvRoom)
            segment.room = std::move(text);
          else
            segment.app = std::move(text);
          at += (2 + tlv_length + 3) & ~size_t{3};
        } else if (tlv_type <= kTlvTime) {
          if (at + 10 > header_length)
            return -2;
          const int64_t time = ReadLe64(value);
          if (tlv_type == kTlvS2sTime)
            segment.s2s_time = time;
          else if (tlv_type == kTlvS2eTime)
            segment.s2e_time = time;
          else
            segment.time = time;
          at += kTlvTimeEntry;
        } else {
          if (at + 2 + tlv_length > header_length)
            return -2;
          at += (2 + tlv_length + 3) & ~size_t{3};
        }
      }
    }
    const size_t payload_length = ReadLe16(frame + header_length);
    if (payload_length > left - header_length - 2)
      return -2;
    if (segment.type > kTypeWithoutExtension)
      return -3;
    if (!Precedes(segment.sequence)) {
      segment.payload.assign(
          reinterpret_cast<const char*>(frame + header_length + 2),
          payload_length);
      Insert(std::move(segment));
    }
    pos += header_length + 2 + payload_length;
  }
  return 0;
}

void MessageSegmenter::Insert(MessageSegment segment) {
  if (Precedes(segment.sequence))
    return;
  const PendingKey key(Unwrap(segment.sequence), -segment.remaining);
  if (pending_.count(key))
    return;  // A duplicate, or the placeholder of a delivered fragment.
  segment.arrival_ms = Now();
  segment.present = true;
  segment.complete_fragments = 0;
  const uint32_t sequence = segment.sequence;
  const auto it = pending_.emplace(key, std::move(segment)).first;
  const uint32_t expected = static_cast<uint32_t>(next_expected_);

  PendingMap::iterator first;
  PendingMap::iterator last;
  if (mode_ == kMessageSegmenterOrdered) {
    if (FindCompleteMessage(it, false, &first, &last)) {
      first->second.complete_fragments = first->second.remaining + 1;
      if (sequence == expected)
        ++next_expected_;
      ++complete_count_;
    }
    DrainOrdered();
    while (pending_count() > kMaxPending) {
      const MessageSegment& head = pending_.begin()->second;
      if (head.flags.first && head.complete_fragments > 0)
        MoveHeadMessage();
      else
        DropOldest();
    }
    DrainOrdered();
  } else {
    if (FindCompleteMessage(it, true, &first, &last)) {
      if (sequence == expected)
        ++next_expected_;
      MoveToReady(first, last);
    }
    while (pending_count() > kMaxPending)
      pending_.erase(pending_.begin());
  }
}

bool MessageSegmenter::FindCompleteMessage(PendingMap::iterator it,
                                           bool need_present,
                                           PendingMap::iterator* first,
                                           PendingMap::iterator* last) {
  const int64_t sequence = it->first.first;
  // Up to the first fragment: remaining counts +1, +2, ...
  PendingMap::iterator cur = it;
  while (true) {
    if (need_present && !cur->second.present)
      return false;
    if (cur->second.flags.first)
      break;
    if (cur == pending_.begin())
      return false;
    const PendingMap::iterator prev = std::prev(cur);
    if (prev->first != PendingKey(sequence, cur->first.second - 1))
      return false;
    cur = prev;
  }
  *first = cur;
  // Down to remaining count 0.
  cur = it;
  while (cur->second.remaining != 0) {
    const PendingMap::iterator next = std::next(cur);
    if (next == pending_.end() ||
        next->first != PendingKey(sequence, cur->first.second + 1)) {
      return false;
    }
    if (need_present && !next->second.present)
      return false;
    cur = next;
  }
  *last = cur;
  return true;
}

void MessageSegmenter::MoveToReady(PendingMap::iterator first,
                                   PendingMap::iterator last) {
  for (PendingMap::iterator it = first;; ++it) {
    MessageSegment& segment = it->second;
    ready_.push_back(std::move(segment));
    // The placeholder keeps the sequence and remaining count so that a late
    // duplicate is recognised; it expires as soon as it is the oldest.
    segment.present = false;
    segment.arrival_ms = 0;
    segment.payload.clear();
    segment.payload.shrink_to_fit();
    if (it == last)
      break;
  }
}

void MessageSegmenter::MoveHeadMessage() {
  PendingMap::iterator it = pending_.begin();
  const int64_t sequence = it->first.first;
  const int32_t count = it->second.complete_fragments;
  for (int32_t i = 0; i < count && it != pending_.end(); ++i) {
    if (it->second.complete_fragments > 0)
      --complete_count_;
    ready_.push_back(std::move(it->second));
    it = pending_.erase(it);
  }
  next_expected_ = sequence + 1;
}

void MessageSegmenter::DropOldest() {
  const PendingMap::iterator head = pending_.begin();
  next_expected_ = head->first.first + 1;
  if (head->second.complete_fragments > 0)
    --complete_count_;
  pending_.erase(head);
}

void MessageSegmenter::DrainOrdered() {
  while (!pending_.empty()) {
    const MessageSegment& head = pending_.begin()->second;
    if (head.flags.first && head.complete_fragments > 0) {
      MoveHeadMessage();
      continue;
    }
    if (Now() - head.arrival_ms < wait_ms_ || complete_count_ == 0)
      break;
    DropOldest();
  }
}

void MessageSegmenter::ExpireUnordered() {
  while (!pending_.empty()) {
    const MessageSegment& head = pending_.begin()->second;
    if (Now() - head.arrival_ms < expiry_ms_ && pending_count() <= kMaxPending)
      break;
    pending_.erase(pending_.begin());
  }
}

int32_t MessageSegmenter::NextMessageSize() const {
  if (ready_.empty())
    return -1;
  const MessageSegment& head = ready_.front();
  if (head.remaining == 0)
    return static_cast<int32_t>(head.payload.size());
  if (ready_.size() < static_cast<size_t>(head.remaining) + 1)
    return -1;
  size_t total = 0;
  for (const MessageSegment& segment : ready_) {
    total += segment.payload.size();
    if (segment.remaining == 0)
      break;
  }
  return static_cast<int32_t>(total);
}

int32_t MessageSegmenter::Pop(P2pEvent* message, PeerMessageFrameInfo* info) {
  if (ready_.empty())
    return -1;
  if (NextMessageSize() < 0 || !message)
    return -2;
  const MessageSegment& head = ready_.front();
  message->type = head.type;
  message->dir = head.flags.dir ? 1 : 0;
  message->binary = head.flags.binary;
  const bool extension = head.type != kTypeWithoutExtension;
  if (extension) {
    message->room = head.room;
    message->roomId = head.room;
    message->id = head.id;
    message->err = head.err;
    message->from = head.from;
    message->to = head.to;
    message->time = head.time;
    message->s2e_time = head.s2e_time;
    message->s2s_time = head.s2s_time;
    message->app = head.app;
    message->rawBody = true;
  }
  if (info) {
    info->version = head.version;
    info->mode = mode_;
    info->has_extension = extension;
  }
  int32_t appended = 0;
  while (!ready_.empty()) {
    MessageSegment& segment = ready_.front();
    const bool last = segment.remaining == 0;
    message->msg.append(segment.payload);
    appended += static_cast<int32_t>(segment.payload.size());
    ready_.pop_front();
    if (last)
      break;
  }
  if (mode_ == kMessageSegmenterOrdered)
    DrainOrdered();
  else
    ExpireUnordered();
  return appended;
}

}  // namespace vexo
