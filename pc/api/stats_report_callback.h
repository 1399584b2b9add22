// The receiver of one statistics report asked of the peer connection.
#ifndef PC_API_STATS_REPORT_CALLBACK_H_
#define PC_API_STATS_REPORT_CALLBACK_H_

#include "base/rtc/ref_count.h"
#include "base/rtc/scoped_refptr.h"
#include "stats/model/rtc_stats_report.h"

namespace vexo {

class StatsReportCallback : public rtc::RefCountInterface {
 public:
  virtual void OnStatsDelivered(
      const rtc::scoped_refptr<const RTCStatsReport>& report) = 0;

 protected:
  ~StatsReportCallback() override = default;
};

}  // namespace vexo

#endif  // PC_API_STATS_REPORT_CALLBACK_H_
