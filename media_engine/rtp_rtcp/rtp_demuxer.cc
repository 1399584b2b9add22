#include "media_engine/rtp_rtcp/rtp_demuxer.h"

#include "base/rtc/logging.h"

namespace nbr {

namespace {

template <typename Map>
bool RtpDemuxerEraseSink(Map* map, const RtpPacketSink* sink) {
  bool erased = false;
  for (auto it = map->begin(); it != map->end();) {
    if (it->second == sink) {
      it = map->erase(it);
      erased = true;
    } else {
      ++it;
    }
  }
  return erased;
}

bool RtpDemuxerReadText(const NBRNetRtpPacket& packet,
                        RtpExtensionType type,
                        std::string* out) {
  NBRRtpSpan span = packet.GetExtension(type);
  if (span.empty())
    return false;
  std::string text;
  if (!StreamIdExtension::Parse(span.data, span.size, &text) || text.empty())
    return false;
  *out = std::move(text);
  return true;
}

}  // namespace

bool RtpDemuxer::CriteriaConflict(const RtpDemuxerCriteria& criteria) const {
  if (!criteria.mid.empty()) {
    if (criteria.rsid.empty()) {
      if (known_mids_.count(criteria.mid))
        return true;
    } else {
      if (sink_by_mid_and_rsid_.count({criteria.mid, criteria.rsid}) ||
          sink_by_mid_.count(criteria.mid)) {
        return true;
      }
    }
  }
  for (uint32_t ssrc : criteria.ssrcs) {
    if (sink_by_ssrc_.count(ssrc))
      return true;
  }
  return false;
}

bool RtpDemuxer::AddSink(const RtpDemuxerCriteria& criteria,
                         RtpPacketSink* sink) {
  if (CriteriaConflict(criteria))
    return false;
  if (!criteria.mid.empty()) {
    if (!criteria.rsid.empty())
      sink_by_mid_and_rsid_.emplace(std::make_pair(criteria.mid, criteria.rsid),
                                    sink);
    else
      sink_by_mid_.emplace(criteria.mid, sink);
  } else if (!criteria.rsid.empty()) {
    sink_by_rsid_.emplace(criteria.rsid, sink);
  }
  for (uint32_t ssrc : criteria.ssrcs)
    sink_by_ssrc_[ssrc] = sink;
  for (uint8_t payload_type : criteria.payload_types)
    sinks_by_payload_type_.emplace(payload_type, sink);
  RefreshKnownMids();
  return true;
}

bool RtpDemuxer::AddSink(uint32_t ssrc, RtpPacketSink* sink) {
  RtpDemuxerCriteria criteria;
  criteria.ssrcs.insert(ssrc);
  return AddSink(criteria, sink);
}

bool RtpDemuxer::AddSink(const std::string& rsid, RtpPacketSink* sink) {
  RtpDemuxerCriteria criteria;
  criteria.rsid = rsid;
  return AddSink(criteria, sink);
}

bool RtpDemuxer::RemoveSink(const RtpPacketSink* sink) {
  bool removed = RtpDemuxerEraseSink(&sink_by_mid_, sink);
  removed = RtpDemuxerEraseSink(&sink_by_ssrc_, sink) || removed;
  removed = RtpDemuxerEraseSink(&sinks_by_payload_type_, sink) || removed;
  removed = RtpDemuxerEraseSink(&sink_by_mid_and_rsid_, sink) || removed;
  removed = RtpDemuxerEraseSink(&sink_by_rsid_, sink) || removed;
  RefreshKnownMids();
  return removed;
}

void RtpDemuxer::RefreshKnownMids() {
  known_mids_.clear();
  for (const auto& entry : sink_by_mid_)
    known_mids_.insert(entry.first);
  for (const auto& entry : sink_by_mid_and_rsid_)
    known_mids_.insert(entry.first.first);
}

RtpPacketSink* RtpDemuxer::ReportBindingLimit(RtpPacketSink* sink,
                                              uint32_t ssrc) const {
  if (sink && sink_by_ssrc_.size() >= kMaxSsrcBindings) {
    RTC_LOG_M(LM_NETWORK, LS_WARNING)
        << "New SSRC=" << ssrc << " sink binding ignored; limit of"
        << static_cast<int>(kMaxSsrcBindings) << " bindings has been reached.";
  }
  return sink;
}

RtpPacketSink* RtpDemuxer::ResolveSink(const NBRNetRtpPacket& packet) {
  if (!packet.valid())
    return nullptr;
  const uint32_t ssrc = packet.Ssrc();
  std::string mid;
  bool has_mid = use_mid_ && RtpDemuxerReadText(packet, kRtpExtensionMid, &mid);
  std::string rsid;
  bool has_rsid =
      RtpDemuxerReadText(packet, kRtpExtensionRepairedRtpStreamId, &rsid) ||
      RtpDemuxerReadText(packet, kRtpExtensionRtpStreamId, &rsid);

  if (has_mid) {
    if (!known_mids_.count(mid))
      return nullptr;
    mid_by_ssrc_[ssrc] = mid;
  } else {
    auto it = mid_by_ssrc_.find(ssrc);
    if (it != mid_by_ssrc_.end()) {
      mid = it->second;
      has_mid = true;
    }
  }
  if (has_rsid) {
    rsid_by_ssrc_[ssrc] = rsid;
  } else {
    auto it = rsid_by_ssrc_.find(ssrc);
    if (it != rsid_by_ssrc_.end()) {
      rsid = it->second;
      has_rsid = true;
    }
  }

  if (has_mid) {
    auto by_mid = sink_by_mid_.find(mid);
    if (by_mid != sink_by_mid_.end() && by_mid->second)
      return ReportBindingLimit(by_mid->second, ssrc);
    if (has_rsid) {
      auto by_both = sink_by_mid_and_rsid_.find({mid, rsid});
      if (by_both != sink_by_mid_and_rsid_.end())
        return ReportBindingLimit(by_both->second, ssrc);
    }
    return nullptr;
  }
  if (has_rsid) {
    auto by_rsid = sink_by_rsid_.find(rsid);
    if (by_rsid != sink_by_rsid_.end() && by_rsid->second)
      return ReportBindingLimit(by_rsid->second, ssrc);
  }
  return FindSinkBySsrc(ssrc);
}

bool RtpDemuxer::OnRtpPacket(NBRNetRtpPacket* packet) {
  if (packet == nullptr)
    return false;
  RtpPacketSink* sink = ResolveSink(*packet);
  if (!sink)
    return false;
  sink->OnRtpPacket(std::move(*packet));
  return true;
}

RtpPacketSink* RtpDemuxer::FindSinkBySsrc(uint32_t ssrc) const {
  auto it = sink_by_ssrc_.find(ssrc);
  return it == sink_by_ssrc_.end() ? nullptr : it->second;
}

bool RtpDemuxer::IsSsrcSinkActive(uint32_t ssrc) const {
  RtpPacketSink* sink = FindSinkBySsrc(ssrc);
  return sink != nullptr && sink->IsReceivePortActive();
}

uint32_t RtpDemuxer::SsrcOfSink(const RtpPacketSink* sink) const {
  for (const auto& entry : sink_by_ssrc_) {
    if (entry.second == sink)
      return entry.first;
  }
  return 0;
}

}  // namespace nbr
