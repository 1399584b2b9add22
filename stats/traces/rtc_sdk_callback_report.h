// The callback, custom-encryption failure and UDP proxy events
// (ReportRtcSdkCallback, ReportRtcCryptError, ReportRtcUdpProxy) and the
// invoke-state event (ReportRtcInvokeStatus) are event-report functions of
// stats/traces/event_reports.h; this header keeps its callers' include.
#ifndef STATS_TRACES_RTC_SDK_CALLBACK_REPORT_H_
#define STATS_TRACES_RTC_SDK_CALLBACK_REPORT_H_

#include "stats/traces/event_reports.h"

#endif  // STATS_TRACES_RTC_SDK_CALLBACK_REPORT_H_
