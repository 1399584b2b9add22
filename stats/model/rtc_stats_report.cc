#include "stats/model/rtc_stats_report.h"

#include <utility>
#include <vector>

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

bool RTCStatsReport::HasOneRef() const {
  return ref_count_.load(std::memory_order_relaxed) == 1;
}

rtc::scoped_refptr<RTCStatsReport> RTCStatsReport::Copy() const {
  rtc::scoped_refptr<RTCStatsReport> copy = Create(timestamp_us_);
  for (const auto& entry : stats_)
    copy->AddStats(entry.second->copy());
  return copy;
}

void RTCStatsReport::TakeMembersFrom(rtc::scoped_refptr<RTCStatsReport> other) {
  if (!other || other.get() == this)
    return;
  for (auto& entry : other->stats_)
    AddStats(std::move(entry.second));
  other->stats_.clear();
}

RTCStatsReport::ConstIterator RTCStatsReport::begin() const {
  return ConstIterator(rtc::scoped_refptr<const RTCStatsReport>(this),
                       stats_.cbegin());
}

RTCStatsReport::ConstIterator RTCStatsReport::end() const {
  return ConstIterator(rtc::scoped_refptr<const RTCStatsReport>(this),
                       stats_.cend());
}

std::string RTCStatsReport::ToJson() const {
  if (stats_.empty())
    return std::string();
  // The objects' texts are made first so the result is allocated once: a
  // report of many tracks runs to hundreds of kilobytes, and growing it step
  // by step costs more than writing it.
  std::vector<std::string> parts;
  parts.reserve(stats_.size());
  size_t size = 2 + stats_.size();
  for (const auto& entry : stats_) {
    parts.push_back(entry.second->ToJson());
    size += parts.back().size();
  }
  std::string json;
  json.reserve(size);
  json += "[";
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0)
      json += ",";
    json += parts[i];
  }
  json += "]";
  return json;
}

RTCStatsReport::ConstIterator::ConstIterator(
    const rtc::scoped_refptr<const RTCStatsReport>& report,
    StatsMap::const_iterator it)
    : report_(report), it_(it) {}

RTCStatsReport::ConstIterator::~ConstIterator() = default;

RTCStatsReport::ConstIterator& RTCStatsReport::ConstIterator::operator++() {
  ++it_;
  return *this;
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
