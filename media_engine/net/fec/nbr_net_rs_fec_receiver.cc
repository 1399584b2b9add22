#include "media_engine/net/fec/nbr_net_rs_fec_receiver.h"

#include <string.h>

#include <algorithm>
#include <utility>

#include "base/rtc/logging.h"
#include "media_engine/estimators/nbr_net_nack_module.h"
#include "media_engine/rtp_rtcp/nbr_net_rtp_packet.h"

namespace nbr {

// The receiver's NACK module working on FEC sequence numbers; the module
// hands its batches back to the receiver (its sender interface).
class NBRNetRsFecReceiver::NackLink : public NackSender {
 public:
  NackLink(NBRNetRsFecReceiver* owner, NbrClock* clock)
      : owner_(owner), module_(clock, this, nullptr) {}
  void OnReceived(uint16_t seq) {
    module_.OnReceivedPacket(seq, false, kNackPacketPlain);
  }
  void Process() { module_.SendPendingNacks(); }
  void NotNeeded(uint16_t first, uint16_t count) {
    module_.AddRecoveredRange(first, count);
  }
  void UpdateRtt(int64_t rtt_ms) { module_.UpdateRtt(rtt_ms); }
  void SendNack(const std::vector<uint16_t>& seqs) override {
    owner_->OnNackList(seqs);
  }

 private:
  NBRNetRsFecReceiver* const owner_;
  NBRNetNackModule module_;
};

namespace nbr_net_rs_fec_receiver {

bool UsableRtpBuffer(const NBRBuffer* buffer) {
  return buffer && buffer->kind() == kRtpPacket && buffer->info() &&
         !buffer->memories().empty() && buffer->memory(0) &&
         buffer->memory(0)->as_cpu_memory();
}

// Zeroes an extension's value in place (values written on the send path
// after protection).
void ZeroExtension(NBRNetRtpPacket* rtp, RtpExtensionType type) {
  NBRRtpSpan span = rtp->GetExtension(type);
  const NBRCpuMemory* header = rtp->header_memory();
  if (span.empty() || !header)
    return;
  const size_t offset = static_cast<size_t>(span.data - header->data());
  uint8_t* writable = rtp->MutableHeaderAt(offset);
  if (writable)
    memset(writable, 0, span.size);
}

// Header and payload octets, without padding.
rtc::CopyOnWriteBuffer PacketOctets(const NBRNetRtpPacket& rtp) {
  std::vector<uint8_t> octets = rtp.Serialize();
  octets.resize(
      std::min(octets.size(), rtp.headers_size() + rtp.payload_size()));
  return rtc::CopyOnWriteBuffer(octets.data(), octets.size());
}

}  // namespace nbr_net_rs_fec_receiver

namespace fecrecv = nbr_net_rs_fec_receiver;

NBRNetRsFecReceiver::NBRNetRsFecReceiver(uint32_t red_ssrc,
                                         uint32_t media_ssrc,
                                         uint8_t fec_payload_type,
                                         const RtpExtensionMap& extension_map,
                                         bool nack_enabled,
                                         NbrClock* clock)
    : red_ssrc_(red_ssrc),
      media_ssrc_(media_ssrc),
      fec_payload_type_(fec_payload_type),
      extension_map_(extension_map),
      clock_(clock),
      nack_enabled_(nack_enabled),
      nack_(std::make_unique<NackLink>(this, clock)) {
  last_nack_process_ms_ = NowMs();
}

NBRNetRsFecReceiver::~NBRNetRsFecReceiver() = default;

int64_t NBRNetRsFecReceiver::NowMs() const {
  if (clock_)
    return clock_->NowNs() / 1000000;
  NbrSteadyClock steady;
  return steady.NowNs() / 1000000;
}

int NBRNetRsFecReceiver::AddReceivedPacket(std::unique_ptr<NBRBuffer>* packet) {
  if (!packet || !fecrecv::UsableRtpBuffer(packet->get())) {
    RTC_LOG(LS_WARNING) << "fec_recv receive empty fec packet";
    return 0;
  }
  NBRNetRtpPacket rtp(std::move(*packet));
  const uint32_t ssrc = rtp.Ssrc();
  if (ssrc != red_ssrc_ && ssrc != media_ssrc_) {
    RTC_LOG(LS_WARNING)
        << "fec_recv error! received RED packet with different ssrc: " << ssrc
        << ", red ssrc is " << red_ssrc_ << " and media ssrc is "
        << media_ssrc_;
    last_packet_.reset();
    *packet = rtp.Release();
    return 0;
  }
  if (rtp.info()->extension_map.empty())
    rtp.info()->extension_map = extension_map_;
  fecrecv::ZeroExtension(&rtp, kRtpExtensionTransmissionTimeOffset);
  fecrecv::ZeroExtension(&rtp, kRtpExtensionTransportSequenceNumber);
  fecrecv::ZeroExtension(&rtp, kRtpExtensionAbsoluteSendTime);
  const size_t total = rtp.size();
  if (total > kRsFecMaxPacketLength || total < rtp.headers_size() + 2) {
    RTC_LOG(LS_WARNING) << "fec_recv error! received packet with wrong length";
    *packet = rtp.Release();
    return 0;
  }
  if (rtp.payload_size() == 0 || !rtp.payload()) {
    RTC_LOG(LS_WARNING) << "fec_recv invalid rtp payload size!";
    *packet = rtp.Release();
    return 0;
  }
  const int64_t now = NowMs();
  ++stats_.red_packets;
  if (stats_.first_arrival_ms < 0)
    stats_.first_arrival_ms = now;

  if (rtp.payload()[0] == fec_payload_type_) {
    auto record = std::make_shared<RsFecReceivedPacket>();
    record->is_fec = true;
    record->sequence_number = rtp.SequenceNumber();
    record->octets = fecrecv::PacketOctets(rtp);
    record->offset = rtp.headers_size() + 1;
    record->arrival_ms = now;
    packet->reset();  // consumed
    if (!fec_)
      fec_ = std::make_unique<RsForwardErrorCorrection>();
    if (!RsFecHeaderReader::ReadHeader(record->octets.cdata(),
                                       record->octets.size(), record->offset,
                                       record.get())) {
      RTC_LOG(LS_WARNING) << "fec_recv dropped FEC packet "
                          << record->sequence_number
                          << ": header does not fit its length";
      last_packet_.reset();
      return 0;
    }
    last_packet_ = record;
    if (nack_enabled_) {
      nack_->OnReceived(record->sequence_number);
      last_nack_process_ms_ = now;
    }
    const uint16_t base = record->header.base;
    auto it = groups_.find(base);
    if (it != groups_.end() && !it->second.empty()) {
      RsFecList& list = it->second;
      if (list.front()->finished) {
        last_packet_.reset();
      } else {
        auto pos =
            std::lower_bound(list.begin(), list.end(), record->sequence_number,
                             [](const RsFecPacketPtr& p, uint16_t s) {
                               return p->sequence_number < s;
                             });
        if (pos != list.end() &&
            (*pos)->sequence_number == record->sequence_number) {
          RTC_LOG(LS_WARNING)
              << "fec_recv recevie duplicate sequnece number in fec packet";
          last_packet_.reset();
        } else {
          list.insert(pos, record);
          ++stats_.fec_packets;
        }
      }
    } else {
      ++stats_.fec_packets;
      if (!finished_.count(base) &&
          (floor_ == 0 || RsSeqBefore()(floor_, base))) {
        groups_[base] = RsFecList{record};
        if (group_start_)
          group_start_(record->header.k, record->header.n - record->header.k);
      } else {
        last_packet_.reset();
      }
    }
  } else {
    rtp.StripRedHeader();
    const uint16_t seq = rtp.SequenceNumber();
    if (media_.size() >= kMaxMediaCopies) {
      const uint16_t newest = media_.rbegin()->first;
      const uint16_t ahead = static_cast<uint16_t>(seq - newest);
      if (ahead > kMaxMediaCopies && ahead < 0x8000) {
        RTC_LOG(LS_WARNING)
            << "fec_recv warning! Big gap in sequence numbers, resetting ";
        Reset();
      }
    }
    auto record = std::make_shared<RsFecReceivedPacket>();
    record->sequence_number = seq;
    const uint32_t kind = rtp.info()->packet_type;
    record->packet_class = kind == 6 ? 6 : (kind == 5 ? 5 : 4);
    record->arrival_ms = now;
    const std::vector<uint8_t> octets = rtp.Serialize();
    record->octets = rtc::CopyOnWriteBuffer(octets.data(), octets.size());
    media_[seq] = record;
    while (media_.size() > kMaxMediaCopies)
      DropOldestMediaCopy();
    last_packet_ = record;
    *packet = rtp.Release();
  }
  if (nack_enabled_ && now - last_nack_process_ms_ > 40) {
    nack_->Process();
    last_nack_process_ms_ = now;
  }
  return 1;
}

void NBRNetRsFecReceiver::DropOldestMediaCopy() {
  media_.erase(media_.begin());
  ++stats_.discarded_packets;
}

void NBRNetRsFecReceiver::CountMembers(const RsFecList& group,
                                       int* direct,
                                       int* retransmitted,
                                       int64_t* earliest) const {
  *direct = 0;
  *retransmitted = 0;
  if (group.empty())
    return;
  for (uint16_t seq : RsFecHeader::ProtectSeqs(group.front()->header)) {
    auto it = media_.find(seq);
    if (it == media_.end())
      continue;
    if (it->second->packet_class == 4)
      ++*direct;
    else if (it->second->packet_class == 6)
      ++*retransmitted;
    else
      continue;
    *earliest = std::min(*earliest, it->second->arrival_ms);
  }
  for (const auto& fec : group)
    *earliest = std::min(*earliest, fec->arrival_ms);
}

void NBRNetRsFecReceiver::NackNotNeeded(const RsFecList& group) {
  if (!nack_enabled_ || group.empty())
    return;
  const RsFecReceivedPacket& first = *group.front();
  nack_->NotNeeded(
      static_cast<uint16_t>(first.sequence_number - first.header.index),
      static_cast<uint16_t>(first.header.n - first.header.k));
}

void NBRNetRsFecReceiver::FinishGroup(uint16_t base,
                                      RsFecList* group,
                                      int fec_used,
                                      int delay) {
  int direct = 0;
  int retransmitted = 0;
  int64_t earliest = NowMs();
  CountMembers(*group, &direct, &retransmitted, &earliest);
  group->front()->finished = true;
  if (group_done_)
    group_done_(direct, retransmitted, fec_used, delay);
  finished_.insert(base);
  NackNotNeeded(*group);
}

void NBRNetRsFecReceiver::Process() {
  if (!last_packet_)
    return;
  RsFecPacketPtr last = std::move(last_packet_);
  last_packet_.reset();
  if (!fec_) {
    TrimOldGroups();
    return;
  }
  uint16_t base = 0;
  bool complete = false;
  if (RsForwardErrorCorrection::FindGroup(*last, media_, groups_, &base,
                                          &complete)) {
    RsFecList& group = groups_[base];
    if (fec_->RecoverGroup(media_, &group, &rebuilt_)) {
      if (!group.front()->finished) {
        int direct = 0;
        int retransmitted = 0;
        int64_t earliest = NowMs();
        CountMembers(group, &direct, &retransmitted, &earliest);
        FinishGroup(base, &group, static_cast<int>(group.size()),
                    static_cast<int>(last->arrival_ms - earliest));
      }
      TrimOldGroups();
    } else {
      RTC_LOG(LS_WARNING)
          << "fec_recv decode required but can`t decode, state has reset";
      Reset();
      TrimOldGroups();
    }
    return;
  }
  if (complete) {
    auto it = groups_.find(base);
    if (it != groups_.end() && !it->second.empty() &&
        !it->second.front()->finished) {
      FinishGroup(base, &it->second, 0, 0);
      TrimOldGroups();
    }
    return;
  }
  TrimOldGroups();
}

std::list<std::unique_ptr<NBRBuffer>>
NBRNetRsFecReceiver::TakeRecoveredPackets() {
  std::list<std::unique_ptr<NBRBuffer>> out;
  for (RsFecPacketPtr& record : rebuilt_) {
    NBRNetRtpPacket rtp =
        NBRNetRtpPacket::CreateWithDefaultCapacity(extension_map_);
    if (!rtp.valid() ||
        !rtp.Parse(record->octets.cdata(), record->octets.size())) {
      RTC_LOG(LS_WARNING) << "fec_recv recover rtp from fec can`t parse";
      continue;
    }
    record->packet_class = 5;
    media_[record->sequence_number] = record;
    ++stats_.recovered_packets;
    rtp.info()->packet_type = 5;
    out.push_back(rtp.Release());
  }
  rebuilt_.clear();
  while (media_.size() > kMaxMediaCopies)
    DropOldestMediaCopy();
  return out;
}

RsFecReceiverStatistics NBRNetRsFecReceiver::GetStatistics() const {
  return stats_;
}

void NBRNetRsFecReceiver::Reset() {
  media_.clear();
  rebuilt_.clear();
  groups_.clear();
  finished_.clear();
}

void NBRNetRsFecReceiver::SetGroupStartCallback(GroupStartCallback callback) {
  group_start_ = std::move(callback);
}

void NBRNetRsFecReceiver::SetGroupDoneCallback(GroupDoneCallback callback) {
  group_done_ = std::move(callback);
}

void NBRNetRsFecReceiver::SetGroupFailedCallback(GroupFailedCallback callback) {
  group_failed_ = std::move(callback);
}

void NBRNetRsFecReceiver::SetNackListCallback(NackListCallback callback) {
  nack_list_ = std::move(callback);
}

void NBRNetRsFecReceiver::SetNackEnabled(bool enabled) {
  nack_enabled_ = enabled;
}

void NBRNetRsFecReceiver::SetRtt(int64_t rtt_ms) {
  if (nack_enabled_ && rtt_ms < 2000)
    nack_->UpdateRtt(rtt_ms);
}

void NBRNetRsFecReceiver::OnNackList(
    const std::vector<uint16_t>& sequence_numbers) {
  if (nack_enabled_ && nack_list_)
    nack_list_(sequence_numbers);
}

void NBRNetRsFecReceiver::TrimOldGroups() {
  if (groups_.empty() || !fec_)
    return;
  const uint16_t oldest = groups_.begin()->first;
  const uint16_t newest = groups_.rbegin()->first;
  if (static_cast<uint16_t>(newest - oldest) >= 128)
    DiscardOldGroups(static_cast<uint16_t>(newest - 128));
}

void NBRNetRsFecReceiver::DiscardOldGroups(uint16_t seq) {
  if (seq == 0)
    return;
  const RsSeqBefore before;
  for (auto it = groups_.begin(); it != groups_.end();) {
    RsFecList& group = it->second;
    if (group.empty()) {
      it = groups_.erase(it);
      continue;
    }
    const std::vector<uint16_t> seqs =
        RsFecHeader::ProtectSeqs(group.front()->header);
    if (seqs.empty() || !before(seqs.back(), seq)) {
      ++it;
      continue;
    }
    if (!group.front()->finished) {
      ++stats_.failed_groups;
      int present = 0;
      for (uint16_t s : seqs)
        present += media_.count(s) ? 1 : 0;
      const RsFecHeader& h = group.front()->header;
      if (group_failed_)
        group_failed_(h.k, h.n - h.k, present, static_cast<int>(group.size()));
    }
    NackNotNeeded(group);
    it = groups_.erase(it);
  }
  floor_ = static_cast<uint16_t>(seq - 64);
  if (seq != 64) {
    while (!media_.empty() && before(media_.begin()->first, floor_))
      DropOldestMediaCopy();
  }
  while (!finished_.empty() && before(*finished_.begin(), floor_))
    finished_.erase(finished_.begin());
  last_packet_.reset();
}

bool RtxRestoreMaps::Restore(std::unique_ptr<NBRBuffer>* packet) const {
  if (!packet || !fecrecv::UsableRtpBuffer(packet->get()))
    return true;
  NBRNetRtpPacket rtp(std::move(*packet));
  auto ssrc = ssrcs.find(rtp.Ssrc());
  auto pt = payload_types.find(rtp.PayloadType());
  if (ssrc == ssrcs.end() || pt == payload_types.end()) {
    *packet = rtp.Release();
    return true;
  }
  const size_t total = rtp.size();
  if (total > 1449 || total <= rtp.headers_size() + 2) {
    RTC_LOG(LS_WARNING)
        << "fec_recv error! recovering rtx packet, packet too short";
    return false;
  }
  if (!rtp.payload() || rtp.payload_size() == 0)
    return false;
  if (!rtp.RestoreFromRtx(ssrc->second, pt->second))
    return false;
  *packet = rtp.Release();
  return true;
}

}  // namespace nbr
