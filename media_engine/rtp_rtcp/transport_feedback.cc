#include "media_engine/rtp_rtcp/transport_feedback.h"

#include <algorithm>
#include <utility>

#include "base/rtc/logging.h"
#include "media_engine/rtp_rtcp/byte_io.h"

namespace nbr {

// PendingChunk -------------------------------------------------------------

void TransportFeedback::PendingChunk::Clear() {
  size_ = 0;
  all_same_ = true;
  has_large_ = false;
}

bool TransportFeedback::PendingChunk::CanAdd(uint8_t symbol) const {
  if (size_ < kTwoBitCapacity)
    return true;
  if (size_ < kOneBitCapacity && !has_large_ && symbol != kLarge)
    return true;
  if (size_ < kMaxRunLength && all_same_ && symbol == symbols_[0])
    return true;
  return false;
}

void TransportFeedback::PendingChunk::Add(uint8_t symbol) {
  if (size_ < kOneBitCapacity)
    symbols_[size_] = symbol;
  all_same_ = all_same_ && symbol == symbols_[0];
  has_large_ = has_large_ || symbol == kLarge;
  ++size_;
}

uint16_t TransportFeedback::PendingChunk::Emit() {
  if (all_same_) {
    uint16_t chunk = EncodeRunLength();
    Clear();
    return chunk;
  }
  if (size_ == kOneBitCapacity) {
    uint16_t chunk = EncodeOneBit();
    Clear();
    return chunk;
  }
  uint16_t chunk = EncodeTwoBit(kTwoBitCapacity);
  // Keep the symbols after the first seven.
  size_t rest = size_ - kTwoBitCapacity;
  for (size_t i = 0; i < rest; ++i)
    symbols_[i] = symbols_[i + kTwoBitCapacity];
  size_ = rest;
  all_same_ = true;
  has_large_ = false;
  for (size_t i = 0; i < size_; ++i) {
    all_same_ = all_same_ && symbols_[i] == symbols_[0];
    has_large_ = has_large_ || symbols_[i] == kLarge;
  }
  return chunk;
}

uint16_t TransportFeedback::PendingChunk::EncodeLast() const {
  if (all_same_)
    return EncodeRunLength();
  if (size_ <= kTwoBitCapacity)
    return EncodeTwoBit(size_);
  return EncodeOneBit();
}

uint16_t TransportFeedback::PendingChunk::EncodeOneBit() const {
  uint16_t chunk = 0x8000;
  for (size_t i = 0; i < size_ && i < kOneBitCapacity; ++i)
    chunk |=
        static_cast<uint16_t>((symbols_[i] & 1) << (kOneBitCapacity - 1 - i));
  return chunk;
}

uint16_t TransportFeedback::PendingChunk::EncodeTwoBit(size_t size) const {
  uint16_t chunk = 0xC000;
  for (size_t i = 0; i < size; ++i)
    chunk |= static_cast<uint16_t>((symbols_[i] & 3)
                                   << (2 * (kTwoBitCapacity - 1 - i)));
  return chunk;
}

uint16_t TransportFeedback::PendingChunk::EncodeRunLength() const {
  return static_cast<uint16_t>(((symbols_[0] & 3) << 13) | (size_ & 0x1FFF));
}

void TransportFeedback::PendingChunk::Decode(uint16_t chunk, size_t max_size) {
  if ((chunk & 0x8000) == 0)
    DecodeRunLength(chunk, max_size);
  else if ((chunk & 0x4000) == 0)
    DecodeOneBit(chunk, max_size);
  else
    DecodeTwoBit(chunk, max_size);
}

void TransportFeedback::PendingChunk::DecodeOneBit(uint16_t chunk,
                                                   size_t max_size) {
  size_ = std::min(kOneBitCapacity, max_size);
  all_same_ = false;
  has_large_ = false;
  for (size_t i = 0; i < size_; ++i)
    symbols_[i] = (chunk >> (kOneBitCapacity - 1 - i)) & 1;
}

void TransportFeedback::PendingChunk::DecodeTwoBit(uint16_t chunk,
                                                   size_t max_size) {
  size_ = std::min(kTwoBitCapacity, max_size);
  all_same_ = false;
  has_large_ = true;
  for (size_t i = 0; i < size_; ++i)
    symbols_[i] = (chunk >> (2 * (kTwoBitCapacity - 1 - i))) & 3;
}

void TransportFeedback::PendingChunk::DecodeRunLength(uint16_t chunk,
                                                      size_t max_size) {
  size_ = std::min<size_t>(chunk & 0x1FFF, max_size);
  uint8_t symbol = (chunk >> 13) & 3;
  all_same_ = true;
  has_large_ = symbol >= kLarge;
  for (size_t i = 0; i < std::min(size_, kOneBitCapacity); ++i)
    symbols_[i] = symbol;
}

void TransportFeedback::PendingChunk::AppendTo(
    std::vector<uint8_t>* symbols) const {
  if (all_same_) {
    symbols->insert(symbols->end(), size_, symbols_[0]);
  } else {
    symbols->insert(symbols->end(), symbols_.begin(), symbols_.begin() + size_);
  }
}

// TransportFeedback --------------------------------------------------------

TransportFeedback::TransportFeedback() = default;
TransportFeedback::TransportFeedback(const TransportFeedback&) = default;
TransportFeedback::TransportFeedback(TransportFeedback&&) = default;
TransportFeedback& TransportFeedback::operator=(const TransportFeedback&) =
    default;
TransportFeedback& TransportFeedback::operator=(TransportFeedback&&) = default;
TransportFeedback::~TransportFeedback() = default;

void TransportFeedback::SetBase(uint16_t base_sequence,
                                int64_t ref_timestamp_us) {
  base_sequence_ = base_sequence;
  base_time_ticks_ = static_cast<int32_t>(
      (ref_timestamp_us % kTimeWrapPeriodUs) / kBaseScaleFactor);
  last_timestamp_us_ = int64_t{base_time_ticks_} * kBaseScaleFactor;
}

bool TransportFeedback::AddReceivedPacket(uint16_t sequence_number,
                                          int64_t timestamp_us) {
  int64_t delta_full = (timestamp_us - last_timestamp_us_) % kTimeWrapPeriodUs;
  if (delta_full > kTimeWrapPeriodUs / 2)
    delta_full -= kTimeWrapPeriodUs;
  delta_full +=
      delta_full < 0 ? -(kDeltaScaleFactor / 2) : kDeltaScaleFactor / 2;
  delta_full /= kDeltaScaleFactor;
  int16_t delta = static_cast<int16_t>(delta_full);
  if (delta != delta_full) {
    RTC_LOG_M(LM_NETWORK, LS_WARNING)
        << "Delta value too large ( >= 2^16 ticks )";
    return false;
  }

  uint16_t next_seq_no = static_cast<uint16_t>(base_sequence_ + status_count_);
  if (sequence_number != next_seq_no) {
    uint16_t last_seq_no = static_cast<uint16_t>(next_seq_no - 1);
    uint16_t diff = static_cast<uint16_t>(sequence_number - last_seq_no);
    bool newer = (diff >= 1 && diff < 0x8000) ||
                 (diff == 0x8000 && sequence_number > last_seq_no);
    if (!newer)
      return false;
    for (; next_seq_no != sequence_number; ++next_seq_no) {
      if (!AddStatus(0))
        return false;
    }
  }

  uint8_t symbol = (delta >= 0 && delta <= 0xFF) ? 1 : 2;
  if (!AddStatus(symbol))
    return false;
  received_packets_.emplace_back(sequence_number, delta);
  delta_sizes_.push_back(symbol);
  last_timestamp_us_ += int64_t{delta} * kDeltaScaleFactor;
  size_bytes_ += symbol;
  return true;
}

bool TransportFeedback::AddStatus(uint8_t symbol) {
  if (status_count_ == kMaxReportedPackets)
    return false;
  size_t add_chunk_size = pending_chunk_.Empty() ? kChunkSizeBytes : 0;
  if (size_bytes_ + symbol + add_chunk_size > kMaxSizeBytes)
    return false;
  if (pending_chunk_.CanAdd(symbol)) {
    size_bytes_ += add_chunk_size;
    pending_chunk_.Add(symbol);
    ++status_count_;
    return true;
  }
  if (size_bytes_ + symbol + kChunkSizeBytes > kMaxSizeBytes)
    return false;
  encoded_chunks_.push_back(pending_chunk_.Emit());
  size_bytes_ += kChunkSizeBytes;
  pending_chunk_.Add(symbol);
  ++status_count_;
  return true;
}

void TransportFeedback::Clear() {
  status_count_ = 0;
  last_timestamp_us_ = BaseTimeUs();
  received_packets_.clear();
  delta_sizes_.clear();
  encoded_chunks_.clear();
  pending_chunk_.Clear();
  size_bytes_ = kTransportFeedbackHeaderSizeBytes;
}

bool TransportFeedback::Parse(const CommonHeader& packet) {
  if (packet.payload_size_bytes() < kMinPayloadSizeBytes) {
    RTC_LOG_M(LM_NETWORK, LS_WARNING)
        << "Buffer too small (" << packet.payload_size_bytes()
        << " bytes) to fit a FeedbackPacket. Minimum size = "
        << static_cast<int>(kMinPayloadSizeBytes);
    return false;
  }
  const uint8_t* const payload = packet.payload();
  const size_t end_index = packet.payload_size_bytes();
  ParseCommonFeedback(payload);
  base_sequence_ = ReadBe16(&payload[8]);
  uint16_t status_count = ReadBe16(&payload[10]);
  uint32_t ticks = ReadBe24(&payload[12]);
  base_time_ticks_ = (ticks & 0x800000)
                         ? static_cast<int32_t>(ticks) - 0x1000000
                         : static_cast<int32_t>(ticks);
  feedback_count_ = payload[15];
  Clear();
  if (status_count == 0) {
    RTC_LOG_M(LM_NETWORK, LS_WARNING) << "Empty feedback messages not allowed.";
    return false;
  }

  std::vector<uint8_t> symbols;
  symbols.reserve(status_count);
  size_t index = 16;
  while (symbols.size() < status_count) {
    if (index + kChunkSizeBytes > end_index) {
      RTC_LOG_M(LM_NETWORK, LS_WARNING)
          << "Buffer overflow while parsing packet.";
      Clear();
      return false;
    }
    uint16_t chunk = ReadBe16(&payload[index]);
    index += kChunkSizeBytes;
    pending_chunk_.Decode(chunk, status_count - symbols.size());
    pending_chunk_.AppendTo(&symbols);
    if (symbols.size() < status_count)
      encoded_chunks_.push_back(chunk);
  }
  // The last chunk read stays pending, so building it again gives the same
  // chunks.

  uint16_t seq_no = base_sequence_;
  for (uint8_t symbol : symbols) {
    switch (symbol) {
      case 0:
        break;
      case 1: {
        if (index + 1 > end_index) {
          RTC_LOG_M(LM_NETWORK, LS_WARNING)
              << "Buffer overflow while parsing packet.";
          Clear();
          return false;
        }
        int16_t delta = payload[index];
        received_packets_.emplace_back(seq_no, delta);
        delta_sizes_.push_back(1);
        last_timestamp_us_ += int64_t{delta} * kDeltaScaleFactor;
        index += 1;
        break;
      }
      case 2: {
        if (index + 2 > end_index) {
          RTC_LOG_M(LM_NETWORK, LS_WARNING)
              << "Buffer overflow while parsing packet.";
          Clear();
          return false;
        }
        int16_t delta = static_cast<int16_t>(ReadBe16(&payload[index]));
        received_packets_.emplace_back(seq_no, delta);
        delta_sizes_.push_back(2);
        last_timestamp_us_ += int64_t{delta} * kDeltaScaleFactor;
        index += 2;
        break;
      }
      default:
        Clear();
        RTC_LOG_M(LM_NETWORK, LS_WARNING)
            << "Invalid delta_size for seq_no " << seq_no;
        return false;
    }
    ++seq_no;
  }
  status_count_ = status_count;
  size_bytes_ = RtcpPacket::kHeaderLength + index;
  return true;
}

std::unique_ptr<TransportFeedback> TransportFeedback::ParseFromBuffer(
    const uint8_t* buffer,
    size_t length) {
  CommonHeader header;
  if (!header.Parse(buffer, length))
    return nullptr;
  if (header.type() != kPacketType || header.fmt() != kFeedbackMessageType)
    return nullptr;
  std::unique_ptr<TransportFeedback> parsed(new TransportFeedback());
  if (!parsed->Parse(header))
    return nullptr;
  return parsed;
}

size_t TransportFeedback::BlockLength() const {
  return (size_bytes_ + 3) & ~size_t{3};
}

bool TransportFeedback::Create(uint8_t* packet,
                               size_t* position,
                               size_t max_length,
                               void* context,
                               RtcpPacketReadyCallback callback) const {
  if (status_count_ == 0)
    return false;
  while (*position + BlockLength() > max_length) {
    if (!OnBufferFull(packet, position, context, callback))
      return false;
  }
  const size_t position_end = *position + BlockLength();
  CreateHeader(kFeedbackMessageType, kPacketType, HeaderLength(), packet,
               position);
  CreateCommonFeedback(&packet[*position]);
  *position += kCommonFeedbackLength;
  WriteBe16(&packet[*position], base_sequence_);
  *position += 2;
  WriteBe16(&packet[*position], status_count_);
  *position += 2;
  WriteBe24(&packet[*position],
            static_cast<uint32_t>(base_time_ticks_) & 0xFFFFFF);
  *position += 3;
  packet[(*position)++] = feedback_count_;
  for (uint16_t chunk : encoded_chunks_) {
    WriteBe16(&packet[*position], chunk);
    *position += 2;
  }
  if (!pending_chunk_.Empty()) {
    WriteBe16(&packet[*position], pending_chunk_.EncodeLast());
    *position += 2;
  }
  for (size_t i = 0; i < received_packets_.size(); ++i) {
    int16_t delta = received_packets_[i].delta_ticks;
    if (delta_sizes_[i] == 1) {
      packet[(*position)++] = static_cast<uint8_t>(delta);
    } else {
      WriteBe16(&packet[*position], static_cast<uint16_t>(delta));
      *position += 2;
    }
  }
  while (*position < position_end)
    packet[(*position)++] = 0;
  return true;
}

}  // namespace nbr
