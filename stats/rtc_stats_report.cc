#include "stats/rtc_stats_report.h"

#include <utility>

namespace vexo {

rtc::scoped_refptr<RTCStatsReport> RTCStatsReport::Create(
    int64_t timestamp_us) {
  return rtc::scoped_refptr<RTCStatsReport>(new RTCStatsReport(timestamp_us));
}

RTCStatsReport::RTCStatsReport(int64_t timestamp_us)
    : timestamp_us_(timestamp_us) {}

RTCStatsReport::~RTCStatsReport() = default;

void RTCStatsReport::AddRef() const {
  ref_count_.fetch_add(1);
}

rtc::RefCountReleaseStatus RTCStatsReport::Release() const {
  if (ref_count_.fetch_sub(1) == 1) {
    delete this;
    return rtc::RefCountReleaseStatus::kDroppedLastRef;
  }
  return rtc::RefCountReleaseStatus::kOtherRefsRemained;
}

bool RTCStatsReport::AddStats(std::unique_ptr<const RTCStats> stats) {
  if (!stats)
    return false;
  const std::string id = stats->id();
  return stats_.emplace(id, std::move(stats)).second;
}

const RTCStats* RTCStatsReport::Get(const std::string& id) const {
  auto it = stats_.find(id);
  return it == stats_.end() ? nullptr : it->second.get();
}

std::unique_ptr<const RTCStats> RTCStatsReport::Take(const std::string& id) {
  auto it = stats_.find(id);
  if (it == stats_.end())
    return nullptr;
  std::unique_ptr<const RTCStats> taken = std::move(it->second);
  stats_.erase(it);
  return taken;
}

}  // namespace vexo
