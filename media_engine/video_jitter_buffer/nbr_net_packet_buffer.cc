#include "media_engine/video_jitter_buffer/nbr_net_packet_buffer.h"

#include <algorithm>
#include <iterator>
#include <limits>
#include <string>
#include <utility>

#include "base/rtc/logging.h"

namespace nbr {

namespace nbr_net_packet_buffer {

constexpr size_t kMaxTimestampHistory = 1000;
constexpr size_t kMaxPendingTimestamps = 100;
constexpr uint16_t kMaxMissingAge = 1000;
constexpr uint64_t kMaxNalusInspected = 9;

// The largest power of two not above n (1 for n = 0).
size_t LowerPowerOfTwo(size_t n) {
  size_t p = 1;
  while (p <= n / 2)
    p *= 2;
  return p;
}

bool IsH26x(int32_t codec) {
  return codec == kVideoCodecFamilyH264 || codec == kVideoCodecFamilyVexoVC1;
}

// Frame marking, or a descriptor with its own sequence number: the frame
// may be decoded past a gap before it.
bool DescriptorAllowsSkip(const NBRVideoHeader& header) {
  const auto& d = header.frame_descriptor;
  return d && (d->from_frame_marking || d->has_sequence_number);
}

}  // namespace nbr_net_packet_buffer

std::shared_ptr<PacketBuffer> PacketBuffer::Create(
    std::shared_ptr<NbrClock> clock,
    size_t start_size,
    size_t max_size,
    OnAssembledFrameCallback* callback) {
  return std::shared_ptr<PacketBuffer>(
      new PacketBuffer(std::move(clock), start_size, max_size, callback));
}

PacketBuffer::PacketBuffer(std::shared_ptr<NbrClock> clock,
                           size_t start_size,
                           size_t max_size,
                           OnAssembledFrameCallback* callback)
    : clock_(std::move(clock)), assembled_frame_callback_(callback) {
  namespace k = nbr_net_packet_buffer;
  max_size_ = k::LowerPowerOfTwo(std::min<size_t>(max_size, kMaxMaxSize));
  size_ = std::min(k::LowerPowerOfTwo(start_size), max_size_);
  if (size_ != start_size || max_size_ != max_size) {
    RTC_LOG_M(LM_NETWORK, LS_WARNING)
        << "PacketBuffer sizes " << start_size << "/" << max_size
        << " lowered to " << size_ << "/" << max_size_;
  }
  packets_.resize(size_);
  slots_.resize(size_);
}

PacketBuffer::~PacketBuffer() {
  rtc::CritScope scope(&lock_);
  ClearLocked();
}

int64_t PacketBuffer::NowMs() const {
  return (clock_ ? clock_->NowNs() : SteadyNowNs()) / 1000000;
}

bool PacketBuffer::InsertPacket(VideoPacket* packet, int32_t kind) {
  std::vector<std::unique_ptr<AssembledFrame>> frames;
  const uint32_t packet_timestamp = packet->timestamp;
  {
    rtc::CritScope scope(&lock_);
    OnTimestampReceived(*packet);
    const uint16_t seq = packet->seq_num;

    if (!first_packet_received_) {
      first_seq_num_ = seq;
      first_timestamp_ = packet->timestamp;
      first_packet_received_ = true;
    } else if (IsNewerSequenceNumber(first_seq_num_, seq) ||
               (ts_check_ &&
                IsNewerTimestamp(first_timestamp_, packet->timestamp))) {
      if (is_cleared_to_first_seq_num_) {
        packet->payload.clear();
        packet->payload.shrink_to_fit();
        return false;
      }
      first_seq_num_ = seq;
      first_timestamp_ = packet->timestamp;
    }

    size_t index = Index(seq);
    if (slots_[index].used) {
      const bool same_seq = slots_[index].seq_num == seq;
      const bool collision =
          !same_seq ||
          (ts_check_ &&
           IsNewerTimestamp(packet->timestamp, packets_[index].timestamp));
      if (!collision) {
        packet->payload.clear();
        packet->payload.shrink_to_fit();
        return false;
      }
      bool expanded;
      do {
        expanded = ExpandBufferSize();
        index = Index(seq);
      } while (expanded && slots_[index].used);
      if (!expanded)
        index = Index(seq);
    }

    if (!first_packet_received_) {
      first_seq_num_ = seq;
      first_timestamp_ = packet->timestamp;
      first_packet_received_ = true;
    }

    PacketSlot& slot = slots_[index];
    const auto& descriptor = packet->video_header.frame_descriptor;
    slot.frame_begin = descriptor ? descriptor->start_of_frame
                                  : packet->is_first_packet_in_frame;
    slot.frame_end = packet->is_last_packet_in_frame;
    slot.seq_num = seq;
    slot.used = true;
    slot.continuous = false;
    slot.frame_created = false;
    slot.arrival_tag = packet->arrival_tag;
    packet->recovery_kind =
        (kind == 5 || kind == 6) ? static_cast<uint8_t>(kind) : 0;
    packets_[index] = std::move(*packet);
    packet->payload.clear();
    packet->payload.shrink_to_fit();
    ++packets_inserted_;

    UpdateMissingPackets(seq);
    const int64_t now = NowMs();
    last_received_packet_ms_ = now;
    if (packets_[index].frame_type == kVideoFrameKey) {
      last_received_keyframe_packet_ms_ = now;
      last_keyframe_timestamp_ = packets_[index].timestamp;
    }
    frames = FindFrames(seq);
  }

  for (auto& frame : frames) {
    {
      rtc::CritScope scope(&lock_);
      pending_timestamps_.erase(frame->timestamp);
      auto end = pending_timestamps_.upper_bound(packet_timestamp);
      pending_timestamps_.erase(pending_timestamps_.begin(), end);
    }
    if (assembled_frame_callback_)
      assembled_frame_callback_->OnAssembledFrame(std::move(frame));
  }
  return true;
}

void PacketBuffer::OnTimestampReceived(const VideoPacket& packet) {
  namespace k = nbr_net_packet_buffer;
  const uint32_t ts = packet.timestamp;
  if (timestamp_history_.count(ts))
    return;
  timestamp_history_.insert(ts);
  timestamp_history_queue_.push_back(ts);
  ++unique_frames_seen_;
  if (packet.frame_type == kVideoFrameKey)
    ++keyframes_seen_;
  else if (packet.frame_type == kVideoFrameDelta)
    ++deltaframes_seen_;
  if (timestamp_history_.size() > k::kMaxTimestampHistory) {
    timestamp_history_.erase(timestamp_history_queue_.front());
    timestamp_history_queue_.pop_front();
  }
  if (last_received_keyframe_packet_ms_ != -1 &&
      !IsNewerTimestamp(ts, last_keyframe_timestamp_)) {
    return;
  }
  pending_timestamps_.insert(ts);
  while (pending_timestamps_.size() > k::kMaxPendingTimestamps)
    pending_timestamps_.erase(pending_timestamps_.begin());
}

bool PacketBuffer::ExpandBufferSize() {
  if (size_ >= max_size_) {
    RTC_LOG_M(LM_NETWORK, LS_WARNING)
        << "PacketBuffer is already at max size (" << max_size_
        << "), failed to increase size. Clearing PacketBuffer.";
    ClearLocked();
    return false;
  }
  const size_t new_size = std::min(2 * size_, max_size_);
  std::vector<VideoPacket> packets(new_size);
  std::vector<PacketSlot> slots(new_size);
  for (size_t i = 0; i < size_; ++i) {
    if (!slots_[i].used)
      continue;
    const size_t index = slots_[i].seq_num & (new_size - 1);
    slots[index] = slots_[i];
    packets[index] = std::move(packets_[i]);
  }
  packets_.swap(packets);
  slots_.swap(slots);
  size_ = new_size;
  RTC_LOG_M(LM_NETWORK, LS_INFO) << "PacketBuffer size expanded to " << size_;
  return true;
}

void PacketBuffer::UpdateMissingPackets(uint16_t seq) {
  namespace k = nbr_net_packet_buffer;
  if (!has_newest_inserted_seq_num_) {
    has_newest_inserted_seq_num_ = true;
    newest_inserted_seq_num_ = seq;
    return;
  }
  if (IsNewerSequenceNumber(seq, newest_inserted_seq_num_)) {
    const uint16_t old = static_cast<uint16_t>(seq - k::kMaxMissingAge);
    missing_packets_.erase(missing_packets_.begin(),
                           missing_packets_.lower_bound(old));
    if (IsNewerSequenceNumber(old, newest_inserted_seq_num_))
      newest_inserted_seq_num_ = old;
    for (++newest_inserted_seq_num_;
         IsNewerSequenceNumber(seq, newest_inserted_seq_num_);
         ++newest_inserted_seq_num_) {
      missing_packets_.insert(newest_inserted_seq_num_);
    }
    newest_inserted_seq_num_ = seq;
  } else {
    missing_packets_.erase(seq);
  }
}

bool PacketBuffer::PotentialNewFrame(uint16_t seq) const {
  const size_t index = Index(seq);
  const size_t prev = index > 0 ? index - 1 : size_ - 1;
  const PacketSlot& slot = slots_[index];
  if (!slot.used || slot.seq_num != seq || slot.frame_created)
    return false;
  if (slot.frame_begin)
    return true;
  const PacketSlot& before = slots_[prev];
  if (!before.used || before.frame_created ||
      before.seq_num != static_cast<uint16_t>(seq - 1)) {
    return false;
  }
  if (packets_[prev].timestamp != packets_[index].timestamp)
    return false;
  return before.continuous;
}

std::vector<std::unique_ptr<AssembledFrame>> PacketBuffer::FindFrames(
    uint16_t seq) {
  namespace k = nbr_net_packet_buffer;
  std::vector<std::unique_ptr<AssembledFrame>> found;
  for (size_t i = 0; i < size_ && PotentialNewFrame(seq); ++i, ++seq) {
    const size_t index = Index(seq);
    slots_[index].continuous = true;
    if (!slots_[index].frame_end)
      continue;

    const int32_t codec = packets_[index].codec;
    const bool h26x = k::IsH26x(codec);
    const uint32_t frame_timestamp = packets_[index].timestamp;
    FrameSummary summary;
    summary.last_seq = seq;
    summary.receive_start_ms = std::numeric_limits<int64_t>::max();
    summary.receive_finish_ms = std::numeric_limits<int64_t>::min();
    bool has_idr = false;
    bool has_sps = false;
    bool has_pps = false;
    bool has_vps = codec == kVideoCodecFamilyH264;
    bool is_keyframe = false;

    size_t start_index = index;
    uint16_t start_seq = seq;
    size_t tested = 0;
    while (true) {
      ++tested;
      const VideoPacket& p = packets_[start_index];
      summary.frame_size += p.payload_size();
      summary.times_nacked = std::max(summary.times_nacked, p.times_nacked);
      summary.receive_start_ms =
          std::min(summary.receive_start_ms, p.receive_time_ms);
      summary.receive_finish_ms =
          std::max(summary.receive_finish_ms, p.receive_time_ms);
      if (p.arrival_tag != 0 && (summary.first_arrival_tag == 0 ||
                                 p.arrival_tag < summary.first_arrival_tag)) {
        summary.first_arrival_tag = p.arrival_tag;
      }
      if (p.recovery_kind == 5 || p.recovery_kind == 6)
        summary.recovery_mask |= 1u << p.recovery_kind;
      slots_[start_index].frame_created = true;

      if (!h26x && slots_[start_index].frame_begin)
        break;

      if (h26x && !is_keyframe) {
        const VideoNaluList* list = p.video_header.nalu_list();
        if (!list || list->nal_unit_count > k::kMaxNalusInspected)
          return found;
        for (uint64_t n = 0; n < list->nal_unit_count; ++n) {
          const uint8_t type = list->nal_units[n].type;
          if (codec == kVideoCodecFamilyH264) {
            has_idr |= type == 5;
            has_pps |= type == 8;
            if (type == 7) {
              has_sps = true;
              summary.sps_width = p.width;
              summary.sps_height = p.height;
            }
          } else {
            has_idr |= type >= 16 && type <= 21;
            has_vps |= type == 32;
            has_pps |= type == 34;
            if (type == 33) {
              has_sps = true;
              summary.sps_width = p.width;
              summary.sps_height = p.height;
            }
          }
        }
        if (sps_pps_idr_is_keyframe_ && has_idr && has_sps && has_pps &&
            has_vps) {
          is_keyframe = true;
        }
      }

      const int32_t own_first = p.video_header.frame_first_seq;
      if (own_first > 0 && static_cast<uint16_t>(own_first) == p.seq_num)
        break;
      if (tested == size_)
        break;
      const size_t prev = start_index > 0 ? start_index - 1 : size_ - 1;
      if (h26x &&
          (!slots_[prev].used || packets_[prev].timestamp != frame_timestamp ||
           packets_[prev].marker)) {
        break;
      }
      start_index = prev;
      --start_seq;
    }
    summary.first_seq = start_seq;

    VideoPacket& first = packets_[start_index];
    if (h26x) {
      if (has_idr && (!has_sps || !has_pps || !has_vps)) {
        RTC_LOG_M(LM_NETWORK, LS_WARNING)
            << "Received H.2645-IDR frame "
            << "(VPS: " << std::to_string(has_vps ? 1 : 0)
            << ", SPS: " << std::to_string(has_sps ? 1 : 0)
            << ", PPS: " << std::to_string(has_pps ? 1 : 0) << "). "
            << "Treating as delta frame since "
               "WebRTC-SpsPpsIdrIsH2645Keyframe is enabled.";
      }
      first.frame_type = is_keyframe ? kVideoFrameKey : kVideoFrameDelta;
      if (!is_keyframe && !missing_packets_.empty() &&
          !IsNewerSequenceNumber(*missing_packets_.begin(), start_seq)) {
        bool may_skip = false;
        if (!has_idr) {
          if (first.video_header.frame_descriptor) {
            may_skip = k::DescriptorAllowsSkip(first.video_header);
          } else {
            may_skip = first.video_header.frame_first_seq > 0 &&
                       static_cast<uint16_t>(
                           first.video_header.frame_first_seq) == start_seq;
          }
        }
        if (!may_skip) {
          for (uint16_t s = start_seq;; ++s) {
            slots_[Index(s)].frame_created = false;
            if (s == seq)
              break;
          }
          return found;
        }
      }
    }

    const bool frame_is_key = first.frame_type == kVideoFrameKey;
    if (k::DescriptorAllowsSkip(packets_[index].video_header) &&
        !frame_is_key) {
      auto from = missing_packets_.upper_bound(start_seq);
      auto to = missing_packets_.upper_bound(seq);
      if (from != missing_packets_.end() &&
          !IsNewerSequenceNumber(*from, seq)) {
        missing_packets_.erase(from, to);
      }
    } else {
      missing_packets_.erase(missing_packets_.begin(),
                             missing_packets_.upper_bound(seq));
    }

    std::unique_ptr<AssembledFrame> frame = CreateFrame(summary);
    if (!frame)
      continue;
    found.push_back(std::move(frame));
    ++frames_assembled_;
    const uint32_t mask = summary.recovery_mask;
    if (mask == 0x40)
      ++frames_with_kind6_only_;
    else if (mask == 0x20)
      ++frames_with_kind5_only_;
    else if (mask == 0x60)
      ++frames_with_both_kinds_;
  }
  return found;
}

std::unique_ptr<AssembledFrame> PacketBuffer::CreateFrame(
    const FrameSummary& summary) {
  VideoPacket* first = GetPacket(summary.first_seq);
  VideoPacket* last = GetPacket(summary.last_seq);
  if (!first || !last)
    return nullptr;
  auto frame = std::make_unique<AssembledFrame>(
      shared_from_this(), summary.first_seq, summary.last_seq);
  frame->encoded_width = first->width;
  frame->encoded_height = first->height;
  frame->ntp_time_ms = first->ntp_time_ms;
  frame->timestamp = first->timestamp;
  frame->payload_type = first->payload_type;
  frame->frame_type = first->frame_type;
  frame->codec = first->codec;
  const int32_t header_codec = first->video_header.codec;
  frame->codec_specific_type =
      nbr_net_packet_buffer::IsH26x(header_codec) ? header_codec : 0;
  frame->playout_delay = first->video_header.playout_delay;
  frame->header = std::make_shared<const NBRVideoHeader>(first->video_header);
  frame->references[0] = first->video_header.reference_frame_timestamp;
  frame->frame_offset_ms = first->video_header.frame_offset_ms;
  frame->capture_time_estimate_ms = first->capture_time_estimate_ms;
  frame->receive_start_ms = summary.receive_start_ms;
  frame->receive_finish_ms = summary.receive_finish_ms;
  frame->last_rtp_seq_num = last->rtp_seq_num;
  frame->times_nacked = summary.times_nacked;
  frame->first_arrival_tag = summary.first_arrival_tag;
  frame->sps_width = summary.sps_width;
  frame->sps_height = summary.sps_height;
  frame->recovery_mask = summary.recovery_mask;

  frame->rotation = last->video_header.rotation;
  frame->content_type = last->video_header.content_type;
  frame->rotation_set = true;
  frame->complete = true;
  frame->is_last_spatial_layer = last->marker;
  frame->source_tag = 2;
  frame->pass_through[0] = last->video_header.pass_through[0];
  frame->pass_through[1] = last->video_header.pass_through[1];
  const VideoSendTiming& t = last->video_header.send_timing;
  if (t.flags != 255) {
    const int64_t base = frame->ntp_time_ms;
    frame->timing.encode_start_ms = base + t.encode_start_delta_ms;
    frame->timing.encode_finish_ms = base + t.encode_finish_delta_ms;
    frame->timing.packetization_finish_ms =
        base + t.packetization_finish_delta_ms;
    frame->timing.pacer_exit_ms = base + t.pacer_exit_delta_ms;
    frame->timing.network_timestamp_ms = base + t.network_timestamp_delta_ms;
    frame->timing.network2_timestamp_ms = base + t.network2_timestamp_delta_ms;
    frame->timing.flags = t.flags;
  }

  uint8_t* destination = frame->AllocateBitstream(summary.frame_size);
  if (!GetBitstream(*frame, destination)) {
    // A partly filled frame would reach the decoder as garbage: drop it
    // (its destruction returns the slots) and count it as incomplete.
    RTC_LOG_M(LM_NETWORK, LS_WARNING)
        << "PacketBuffer dropping frame " << summary.first_seq << "-"
        << summary.last_seq << ": bitstream could not be copied";
    ++incomplete_frames_dropped_;
    return nullptr;
  }
  return frame;
}

bool PacketBuffer::GetBitstream(const AssembledFrame& frame,
                                uint8_t* destination) {
  rtc::CritScope scope(&lock_);
  const size_t length = frame.size();
  size_t copied = 0;
  uint16_t seq = frame.first_seq_num();
  const uint16_t end = static_cast<uint16_t>(frame.last_seq_num() + 1);
  for (; seq != end; ++seq) {
    const size_t index = Index(seq);
    if (!slots_[index].used || slots_[index].seq_num != seq ||
        packets_[index].timestamp != frame.timestamp) {
      return false;
    }
    const VideoPacket& p = packets_[index];
    if (copied + p.payload_size() > length) {
      RTC_LOG_M(LM_NETWORK, LS_WARNING)
          << "Frame (" << frame.picture_id << ":"
          << static_cast<int>(frame.spatial_layer) << ")"
          << " bitstream buffer is not large enough.";
      return false;
    }
    if (!p.payload.empty())
      std::copy(p.payload.begin(), p.payload.end(), destination + copied);
    copied += p.payload_size();
  }
  return true;
}

VideoPacket* PacketBuffer::GetPacket(uint16_t seq_num) {
  const size_t index = Index(seq_num);
  if (!slots_[index].used || slots_[index].seq_num != seq_num)
    return nullptr;
  return &packets_[index];
}

void PacketBuffer::ReturnFrame(AssembledFrame* frame) {
  rtc::CritScope scope(&lock_);
  const uint16_t end = static_cast<uint16_t>(frame->last_seq_num() + 1);
  for (uint16_t seq = frame->first_seq_num(); seq != end; ++seq) {
    const size_t index = Index(seq);
    if (slots_[index].used && slots_[index].seq_num == seq &&
        packets_[index].timestamp == frame->timestamp) {
      FreeSlot(index);
    }
  }
}

void PacketBuffer::FreeSlot(size_t index) {
  packets_[index].payload.clear();
  packets_[index].payload.shrink_to_fit();
  packets_[index].video_header = NBRVideoHeader();
  slots_[index].used = false;
}

void PacketBuffer::PaddingReceived(uint16_t seq_num) {
  std::vector<std::unique_ptr<AssembledFrame>> frames;
  {
    rtc::CritScope scope(&lock_);
    UpdateMissingPackets(seq_num);
    frames = FindFrames(static_cast<uint16_t>(seq_num + 1));
  }
  for (auto& frame : frames) {
    if (assembled_frame_callback_)
      assembled_frame_callback_->OnAssembledFrame(std::move(frame));
  }
}

void PacketBuffer::ClearTo(uint16_t seq_num) {
  rtc::CritScope scope(&lock_);
  if ((is_cleared_to_first_seq_num_ &&
       IsNewerSequenceNumber(first_seq_num_, seq_num)) ||
      !first_packet_received_) {
    return;
  }
  first_timestamp_ = 1 + packets_[Index(seq_num)].timestamp;
  const uint16_t end = static_cast<uint16_t>(seq_num + 1);
  const size_t diff = static_cast<uint16_t>(end - first_seq_num_);
  const size_t iterations = std::min(diff, size_);
  bool counted = false;
  uint32_t counted_timestamp = 0;
  for (size_t i = 0; i < iterations; ++i) {
    const size_t index = Index(first_seq_num_);
    PacketSlot& slot = slots_[index];
    if (slot.used && IsNewerSequenceNumber(end, slot.seq_num)) {
      if (!slot.frame_created &&
          (!counted || packets_[index].timestamp != counted_timestamp)) {
        ++incomplete_frames_dropped_;
        counted = true;
        counted_timestamp = packets_[index].timestamp;
      }
      FreeSlot(index);
    }
    ++first_seq_num_;
  }
  first_seq_num_ = end;
  is_cleared_to_first_seq_num_ = true;

  auto newer = missing_packets_.upper_bound(end);
  if (newer != missing_packets_.begin()) {
    missing_packets_.erase(missing_packets_.begin(), std::prev(newer));
  }
}

void PacketBuffer::Clear() {
  rtc::CritScope scope(&lock_);
  ClearLocked();
}

void PacketBuffer::ClearLocked() {
  bool counted = false;
  uint32_t counted_timestamp = 0;
  for (size_t i = 0; i < size_; ++i) {
    if (!slots_[i].used)
      continue;
    if (!slots_[i].frame_created &&
        (!counted || packets_[i].timestamp != counted_timestamp)) {
      ++incomplete_frames_dropped_;
      counted = true;
      counted_timestamp = packets_[i].timestamp;
    }
    FreeSlot(i);
  }
  first_packet_received_ = false;
  is_cleared_to_first_seq_num_ = false;
  last_received_packet_ms_ = -1;
  last_received_keyframe_packet_ms_ = -1;
  last_keyframe_timestamp_ = 0;
  pending_timestamps_.clear();
  missing_packets_.clear();
  has_newest_inserted_seq_num_ = false;
}

void PacketBuffer::SetMaxSize(size_t n) {
  namespace k = nbr_net_packet_buffer;
  if (n < kMinMaxSize || n > kMaxMaxSize)
    return;
  rtc::CritScope scope(&lock_);
  const size_t stored = k::LowerPowerOfTwo(n);
  RTC_LOG_M(LM_NETWORK, LS_WARNING) << "PacketBuffer setting max size: " << n;
  if (stored != n) {
    RTC_LOG_M(LM_NETWORK, LS_WARNING)
        << "PacketBuffer max size " << n << " is not a power of two, using "
        << stored;
  }
  max_size_ = stored;
}

void PacketBuffer::SetTsCheck(bool on) {
  rtc::CritScope scope(&lock_);
  ts_check_ = on;
  RTC_LOG_M(LM_NETWORK, LS_WARNING) << "PacketBuffer setting ts check: " << on;
}

int64_t PacketBuffer::LastReceivedPacketMs() const {
  rtc::CritScope scope(&lock_);
  return last_received_packet_ms_;
}

int64_t PacketBuffer::LastReceivedKeyframePacketMs() const {
  rtc::CritScope scope(&lock_);
  return last_received_keyframe_packet_ms_;
}

bool PacketBuffer::IsStreamHealthy(int64_t now_ms,
                                   int64_t max_silence_ms,
                                   size_t max_missing,
                                   size_t max_pending) const {
  rtc::CritScope scope(&lock_);
  if (now_ms - last_received_packet_ms_ > max_silence_ms ||
      missing_packets_.size() > max_missing) {
    return false;
  }
  return pending_timestamps_.size() <= max_pending;
}

int32_t PacketBuffer::UniqueFramesSeen() const {
  rtc::CritScope scope(&lock_);
  return unique_frames_seen_;
}

int32_t PacketBuffer::PacketsInserted() const {
  rtc::CritScope scope(&lock_);
  return packets_inserted_;
}

int32_t PacketBuffer::FramesAssembled() const {
  rtc::CritScope scope(&lock_);
  return frames_assembled_;
}

size_t PacketBuffer::UsedSlotCount() const {
  rtc::CritScope scope(&lock_);
  size_t n = 0;
  for (const auto& slot : slots_)
    n += slot.used ? 1 : 0;
  return n;
}

void PacketBuffer::GetFrameTypeCounts(int64_t* keyframes,
                                      int64_t* deltaframes) const {
  rtc::CritScope scope(&lock_);
  *keyframes = keyframes_seen_;
  *deltaframes = deltaframes_seen_;
}

void PacketBuffer::GetStats(PacketBufferStats* stats) const {
  rtc::CritScope scope(&lock_);
  stats->frames_assembled = frames_assembled_;
  stats->frames_with_kind6_only = frames_with_kind6_only_;
  stats->frames_with_kind5_only = frames_with_kind5_only_;
  stats->frames_with_both_kinds = frames_with_both_kinds_;
  stats->incomplete_frames_dropped = incomplete_frames_dropped_;
}

size_t PacketBuffer::size() const {
  rtc::CritScope scope(&lock_);
  return size_;
}

size_t PacketBuffer::max_size() const {
  rtc::CritScope scope(&lock_);
  return max_size_;
}

}  // namespace nbr
