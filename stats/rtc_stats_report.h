// A reference-counted set of stats objects keyed by id, with the time it
// was made. Adding an object under a taken id keeps the stored one. Used on
// one thread at a time; the reference count is atomic.
#ifndef STATS_RTC_STATS_REPORT_H_
#define STATS_RTC_STATS_REPORT_H_

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "base/rtc/ref_count.h"
#include "base/rtc/scoped_refptr.h"
#include "stats/rtc_stats.h"

namespace vexo {

class RTCStatsReport : public rtc::RefCountInterface {
 public:
  static rtc::scoped_refptr<RTCStatsReport> Create(int64_t timestamp_us);

  void AddRef() const override;
  rtc::RefCountReleaseStatus Release() const override;

  int64_t timestamp_us() const { return timestamp_us_; }
  // False (object dropped) when an object with that id is already stored.
  bool AddStats(std::unique_ptr<const RTCStats> stats);
  const RTCStats* Get(const std::string& id) const;
  // Removes and returns the object; null when absent.
  std::unique_ptr<const RTCStats> Take(const std::string& id);
  size_t size() const { return stats_.size(); }

 protected:
  explicit RTCStatsReport(int64_t timestamp_us);
  ~RTCStatsReport() override;

 private:
  mutable std::atomic<int> ref_count_{0};
  int64_t timestamp_us_;
  std::map<std::string, std::unique_ptr<const RTCStats>> stats_;
};

}  // namespace vexo

#endif  // STATS_RTC_STATS_REPORT_H_
