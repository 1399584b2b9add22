#include "media_engine/audio_jitter_buffer/packet_buffer.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "base/rtc/logging.h"
#include "media_engine/audio_jitter_buffer/sequence_order.h"

namespace nbr {

namespace packet_buffer_internal {

// True when `p` sorts after the new packet `n` in playout order.
bool SortsAfter(const AudioPacket& p, const AudioPacket& n) {
  if (p.timestamp != n.timestamp)
    return static_cast<uint32_t>(p.timestamp - n.timestamp) < 0x7fffffffu;
  if (p.sequence_number != n.sequence_number) {
    return static_cast<uint16_t>(p.sequence_number - n.sequence_number) <
           0x7fff;
  }
  return n.priority < p.priority;
}

bool SameKey(const AudioPacket& a, const AudioPacket& b) {
  return a.timestamp == b.timestamp && a.sequence_number == b.sequence_number;
}

constexpr size_t kMaxRecentKeys = 200;

}  // namespace packet_buffer_internal

AudioPacketBuffer::AudioPacketBuffer(uint64_t max_packets_in,
                                     const PlayoutTickTimer& tick_timer,
                                     bool duplicate_check_in,
                                     int32_t max_span_ms)
    : max_packets(max_packets_in),
      duplicate_check(duplicate_check_in),
      tick_timer_(tick_timer),
      max_span_ms_(max_span_ms) {}

AudioPacketBuffer::~AudioPacketBuffer() = default;

void AudioPacketBuffer::ReportDiscard(const AudioPacket& packet,
                                      NetEqStats* stats) const {
  if (!stats)
    return;
  if (packet.priority.level > 0)
    stats->DiscardedSecondary(1);
  else
    stats->DiscardedPrimary(1);
}

bool AudioPacketBuffer::Flush(bool full) {
  if (full) {
    packets_.clear();
    recent_keys_.clear();
    return true;
  }
  if (packets_.empty())
    return false;
  RTC_LOG_M(LM_NETWORK, LS_DEBUG)
      << "light flush, only clear seq: " << packets_.front().sequence_number;
  packets_.pop_front();
  return false;
}

bool AudioPacketBuffer::IsEmpty() const {
  return packets_.empty();
}

PacketBufferResult AudioPacketBuffer::InsertPacket(AudioPacket&& n,
                                                   NetEqStats* stats) {
  if (n.payload.empty()) {
    RTC_LOG_M(LM_NETWORK, LS_DEBUG) << "InsertPacket invalid packet";
    return PacketBufferResult::BadPacket;
  }
  PacketList one;
  one.push_back(std::move(n));
  bool taken = false;
  return InsertFrom(&one, one.begin(), stats, &taken);
}

PacketBufferResult AudioPacketBuffer::InsertFrom(PacketList* source,
                                                 PacketList::iterator it,
                                                 NetEqStats* stats,
                                                 bool* taken) {
  using packet_buffer_internal::SameKey;
  using packet_buffer_internal::SortsAfter;
  *taken = false;
  AudioPacket& n = *it;
  if (n.payload.empty()) {
    RTC_LOG_M(LM_NETWORK, LS_DEBUG) << "InsertPacket invalid packet";
    return PacketBufferResult::BadPacket;
  }
  n.waiting_time.emplace(tick_timer_);

  PacketBufferResult result = PacketBufferResult::Ok;
  const bool full = PacketCount() >= max_packets ||
                    (max_span_ms_ > 0 && !packets_.empty() &&
                     SpanMs() > static_cast<uint64_t>(max_span_ms_));
  if (full) {
    Flush(false);
    if (stats)
      stats->LightFlushed();
    RTC_LOG_M(LM_NETWORK, LS_DEBUG) << "Packet buffer flushed";
    result = PacketBufferResult::OldestDropped;
  }

  if (duplicate_check) {
    for (const Key& key : recent_keys_) {
      if (key.timestamp == n.timestamp &&
          key.sequence_number == n.sequence_number) {
        return PacketBufferResult::Duplicate;
      }
    }
    if (static_cast<uint32_t>(n.priority.level) < 2)
      recent_keys_.push_back({n.timestamp, n.sequence_number});
    while (recent_keys_.size() > packet_buffer_internal::kMaxRecentKeys)
      recent_keys_.pop_front();
  }

  // The right neighbour is the first packet that sorts after n, searching
  // from the newest end.
  auto right = packets_.end();
  while (right != packets_.begin()) {
    auto prev = std::prev(right);
    if (!SortsAfter(*prev, n))
      break;
    right = prev;
  }
  if (right != packets_.begin()) {
    const AudioPacket& left = *std::prev(right);
    if (left.timestamp == n.timestamp && n.priority.level == 2) {
      if (stats)
        stats->DiscardedSecondary(1);
      return result;
    }
    if (SameKey(left, n)) {
      ReportDiscard(n, stats);
      return result;
    }
  }
  if (right != packets_.end() && right->timestamp == n.timestamp &&
      right->priority.level == 2) {
    if (stats)
      stats->DiscardedSecondary(1);
    right = packets_.erase(right);
  }
  if (right != packets_.end() && SameKey(*right, n)) {
    ReportDiscard(*right, stats);
    right = packets_.erase(right);
  }

  if (stats)
    stats->PacketsInserted(1);
  const uint32_t timestamp = n.timestamp;
  packets_.splice(right, *source, it);
  *taken = true;

  if (late_threshold_samples > 0) {
    if (IsNewerTimestamp(
            last_drop_limit_,
            timestamp + static_cast<uint32_t>(late_threshold_samples))) {
      ++late_streak_;
    } else {
      late_streak_ = 0;
    }
  }
  return result;
}

PacketBufferResult AudioPacketBuffer::InsertPackets(
    PacketList* packets,
    std::optional<uint8_t>* current_payload_type,
    std::optional<uint8_t>* /*unused*/,
    NetEqStats* stats) {
  if (!packets)
    return PacketBufferResult::Duplicate;
  bool flushed = false;
  bool dropped_oldest = false;
  bool all_duplicate = true;
  PacketBufferResult failure = PacketBufferResult::Ok;
  while (!packets->empty()) {
    const auto it = packets->begin();
    if (current_payload_type)
      *current_payload_type = it->payload_type;
    // A kept packet's list node moves into the buffer; a refused one is
    // dropped here.
    bool taken = false;
    const PacketBufferResult r = InsertFrom(packets, it, stats, &taken);
    if (!taken)
      packets->erase(it);
    if (r != PacketBufferResult::Duplicate)
      all_duplicate = false;
    switch (r) {
      case PacketBufferResult::Ok:
      case PacketBufferResult::Duplicate:
        break;
      case PacketBufferResult::FullyFlushed:
        flushed = true;
        break;
      case PacketBufferResult::OldestDropped:
        dropped_oldest = true;
        break;
      default:
        failure = r;
        break;
    }
    if (failure != PacketBufferResult::Ok)
      break;
  }
  packets->clear();
  if (failure != PacketBufferResult::Ok)
    return failure;
  if (flushed)
    return PacketBufferResult::FullyFlushed;
  if (dropped_oldest)
    return PacketBufferResult::OldestDropped;
  if (all_duplicate)
    return PacketBufferResult::Duplicate;
  return PacketBufferResult::Ok;
}

PacketBufferResult AudioPacketBuffer::FirstTimestamp(uint32_t* out) const {
  if (IsEmpty())
    return PacketBufferResult::Empty;
  if (!out)
    return PacketBufferResult::NoOutput;
  *out = packets_.front().timestamp;
  return PacketBufferResult::Ok;
}

PacketBufferResult AudioPacketBuffer::FirstTimestampAtOrAfter(
    uint32_t timestamp,
    uint32_t* out) const {
  if (IsEmpty())
    return PacketBufferResult::Empty;
  if (!out)
    return PacketBufferResult::NoOutput;
  for (const AudioPacket& p : packets_) {
    if (p.timestamp >= timestamp) {
      *out = p.timestamp;
      return PacketBufferResult::Ok;
    }
  }
  return PacketBufferResult::NoSuchPacket;
}

const AudioPacket* AudioPacketBuffer::PeekFirst() const {
  return packets_.empty() ? nullptr : &packets_.front();
}

std::optional<AudioPacket> AudioPacketBuffer::PopFirst() {
  if (packets_.empty())
    return std::nullopt;
  std::optional<AudioPacket> out(std::move(packets_.front()));
  packets_.pop_front();
  return out;
}

PacketBufferResult AudioPacketBuffer::DropFirst(NetEqStats* stats) {
  if (packets_.empty())
    return PacketBufferResult::Empty;
  ReportDiscard(packets_.front(), stats);
  packets_.pop_front();
  return PacketBufferResult::Ok;
}

void AudioPacketBuffer::DropOlderThan(uint32_t limit,
                                      uint32_t horizon_samples,
                                      NetEqStats* stats) {
  last_drop_limit_ = limit;
  for (auto it = packets_.begin(); it != packets_.end();) {
    const uint32_t ts = it->timestamp;
    const bool drop =
        ts != limit && IsNewerTimestamp(limit, ts) &&
        (horizon_samples == 0 || IsNewerTimestamp(ts, limit - horizon_samples));
    if (drop) {
      if (stats)
        stats->OldPacketsDropped(1);
      ReportDiscard(*it, stats);
      it = packets_.erase(it);
    } else {
      ++it;
    }
  }
}

void AudioPacketBuffer::DropAllOlderThan(uint32_t limit, NetEqStats* stats) {
  DropOlderThan(limit, 0, stats);
}

void AudioPacketBuffer::DropPayloadType(uint8_t payload_type,
                                        NetEqStats* stats) {
  for (auto it = packets_.begin(); it != packets_.end();) {
    if (it->payload_type == payload_type) {
      ReportDiscard(*it, stats);
      it = packets_.erase(it);
    } else {
      ++it;
    }
  }
}

uint64_t AudioPacketBuffer::PacketCount() const {
  return packets_.size();
}

uint64_t AudioPacketBuffer::SampleCount(uint64_t samples_per_packet) const {
  return PacketCount() * samples_per_packet;
}

uint64_t AudioPacketBuffer::WaitingSamples(const AudioPacket& packet,
                                           uint64_t sample_rate_hz) const {
  const uint64_t waited_ms =
      packet.waiting_time ? packet.waiting_time->ElapsedMs() : 0;
  return waited_ms * (sample_rate_hz / 1000);
}

uint64_t AudioPacketBuffer::SpanSamples(uint64_t newest_duration,
                                        uint64_t sample_rate_hz) const {
  if (packets_.empty())
    return 0;
  const AudioPacket& newest = packets_.back();
  const uint64_t span =
      static_cast<uint32_t>(newest.timestamp - packets_.front().timestamp);
  if (!IsDtx(newest))
    return span + newest_duration;
  return span +
         std::max(newest_duration, WaitingSamples(newest, sample_rate_hz));
}

uint64_t AudioPacketBuffer::DtxWaitExcess(uint64_t threshold_samples,
                                          uint64_t sample_rate_hz,
                                          uint64_t base) const {
  if (packets_.empty())
    return 0;
  const AudioPacket& newest = packets_.back();
  if (!IsDtx(newest))
    return base;
  const uint64_t waiting = WaitingSamples(newest, sample_rate_hz);
  return waiting > threshold_samples ? base + (waiting - threshold_samples)
                                     : base;
}

bool AudioPacketBuffer::HasDtxPacket() const {
  for (const AudioPacket& p : packets_) {
    if (IsDtx(p))
      return true;
  }
  return false;
}

uint64_t AudioPacketBuffer::SpanMs() const {
  if (packets_.empty() || sample_rate_hz <= 0)
    return 0;
  return SpanSamples(
             static_cast<uint64_t>(static_cast<uint32_t>(packet_samples)),
             static_cast<uint64_t>(sample_rate_hz)) *
         1000 / static_cast<uint64_t>(sample_rate_hz);
}

bool AudioPacketBuffer::FindByPayloadTail(const uint8_t* tail,
                                          int32_t length,
                                          uint32_t* out) const {
  if (!out || !tail || length <= 0)
    return false;
  const size_t n = static_cast<size_t>(std::min<int32_t>(length, 20));
  for (auto it = packets_.rbegin(); it != packets_.rend(); ++it) {
    const std::vector<uint8_t>& payload = it->payload;
    if (payload.size() != static_cast<size_t>(length))
      continue;
    if (std::memcmp(payload.data() + payload.size() - n, tail, n) == 0) {
      *out = it->timestamp;
      return true;
    }
  }
  return false;
}

}  // namespace nbr
