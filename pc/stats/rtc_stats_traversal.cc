#include "pc/stats/rtc_stats_traversal.h"

#include <memory>
#include <utility>

#include "stats/model/rtcstats_objects.h"

namespace vexo {

namespace rtc_stats_traversal_internal {

void AddIdIfDefined(const RTCStatsMember<std::string>& id,
                    std::vector<const std::string*>* ids) {
  if (id.is_defined())
    ids->push_back(&id.value());
}

void AddIdsIfDefined(const RTCStatsMember<std::vector<std::string>>& list,
                     std::vector<const std::string*>* ids) {
  if (!list.is_defined())
    return;
  for (const std::string& id : list.value())
    ids->push_back(&id);
}

void TraverseAndTakeVisitedStats(RTCStatsReport* report,
                                 RTCStatsReport* visited,
                                 const std::string& id) {
  // Work on a list of pending ids instead of recursing, so a long chain of
  // references cannot exhaust the stack; the order stays depth first.
  std::vector<std::string> pending{id};
  while (!pending.empty()) {
    std::string current = std::move(pending.back());
    pending.pop_back();
    std::unique_ptr<const RTCStats> stats = report->Take(current);
    if (!stats)
      continue;
    std::vector<const std::string*> refs = GetStatsReferencedIds(*stats);
    // Pushed in reverse so the first reference is taken first.
    for (auto it = refs.rbegin(); it != refs.rend(); ++it)
      pending.push_back(**it);
    visited->AddStats(std::move(stats));
  }
}

}  // namespace rtc_stats_traversal_internal

rtc::scoped_refptr<RTCStatsReport> TakeReferencedStats(
    rtc::scoped_refptr<RTCStatsReport> report,
    const std::vector<std::string>& ids) {
  rtc::scoped_refptr<RTCStatsReport> result =
      RTCStatsReport::Create(report->timestamp_us());
  for (const std::string& id : ids) {
    rtc_stats_traversal_internal::TraverseAndTakeVisitedStats(report.get(),
                                                              result.get(), id);
  }
  return result;
}

std::vector<const std::string*> GetStatsReferencedIds(const RTCStats& stats) {
  namespace rsti = rtc_stats_traversal_internal;
  std::vector<const std::string*> ids;
  const char* type = stats.type();
  if (type == RTCCertificateStats::kType) {
    const auto& s = static_cast<const RTCCertificateStats&>(stats);
    rsti::AddIdIfDefined(s.issuer_certificate_id, &ids);
  } else if (type == RTCIceCandidatePairStats::kType) {
    const auto& s = static_cast<const RTCIceCandidatePairStats&>(stats);
    rsti::AddIdIfDefined(s.transport_id, &ids);
    rsti::AddIdIfDefined(s.local_candidate_id, &ids);
    rsti::AddIdIfDefined(s.remote_candidate_id, &ids);
  } else if (type == RTCLocalIceCandidateStats::kType) {
    rsti::AddIdIfDefined(
        static_cast<const RTCLocalIceCandidateStats&>(stats).transport_id,
        &ids);
  } else if (type == RTCRemoteIceCandidateStats::kType) {
    rsti::AddIdIfDefined(
        static_cast<const RTCRemoteIceCandidateStats&>(stats).transport_id,
        &ids);
  } else if (type == RTCMediaStreamStats::kType) {
    rsti::AddIdsIfDefined(
        static_cast<const RTCMediaStreamStats&>(stats).track_ids, &ids);
  } else if (type == RTCInboundRTPStreamStats::kType) {
    const auto& s = static_cast<const RTCInboundRTPStreamStats&>(stats);
    rsti::AddIdIfDefined(s.associate_stats_id, &ids);
    rsti::AddIdIfDefined(s.track_id, &ids);
    rsti::AddIdIfDefined(s.transport_id, &ids);
    rsti::AddIdIfDefined(s.codec_id, &ids);
  } else if (type == RTCOutboundRTPStreamStats::kType) {
    const auto& s = static_cast<const RTCOutboundRTPStreamStats&>(stats);
    rsti::AddIdIfDefined(s.associate_stats_id, &ids);
    rsti::AddIdIfDefined(s.track_id, &ids);
    rsti::AddIdIfDefined(s.transport_id, &ids);
    rsti::AddIdIfDefined(s.codec_id, &ids);
  } else if (type == RTCTransportStats::kType) {
    const auto& s = static_cast<const RTCTransportStats&>(stats);
    rsti::AddIdIfDefined(s.rtcp_transport_stats_id, &ids);
    rsti::AddIdIfDefined(s.selected_candidate_pair_id, &ids);
    rsti::AddIdIfDefined(s.local_certificate_id, &ids);
    rsti::AddIdIfDefined(s.remote_certificate_id, &ids);
  }
  return ids;
}

}  // namespace vexo
