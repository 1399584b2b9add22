// Cuts a statistics report down to the requested stats objects and every
// object they refer to, directly or through others. Runs on the caller's
// thread; the reports are not shared while it runs.
#ifndef PC_STATS_RTC_STATS_TRAVERSAL_H_
#define PC_STATS_RTC_STATS_TRAVERSAL_H_

#include <string>
#include <vector>

#include "base/rtc/scoped_refptr.h"
#include "stats/model/rtc_stats.h"
#include "stats/model/rtc_stats_report.h"

namespace vexo {

// Moves the objects with these ids and everything they refer to out of
// `report` into a new report with its timestamp. Ids that are absent (or
// already moved) add nothing, so reference cycles end.
rtc::scoped_refptr<RTCStatsReport> TakeReferencedStats(
    rtc::scoped_refptr<RTCStatsReport> report,
    const std::vector<std::string>& ids);

// The ids `stats` refers to through its defined id-valued members; the
// pointers are valid while the object lives.
std::vector<const std::string*> GetStatsReferencedIds(const RTCStats& stats);

}  // namespace vexo

#endif  // PC_STATS_RTC_STATS_TRAVERSAL_H_
