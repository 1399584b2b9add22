// A reference-counted snapshot: stats objects keyed by id (ordered by the id
// texts' bytes), with the time it was taken. Adding an object under a taken
// id keeps the stored one. Filled by one thread, then read, possibly from
// several threads each holding its own reference; only the reference count
// is atomic. Iterators hold a reference, so a report lives while walked.
#ifndef STATS_MODEL_RTC_STATS_REPORT_H_
#define STATS_MODEL_RTC_STATS_REPORT_H_

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "base/rtc/ref_count.h"
#include "base/rtc/scoped_refptr.h"
#include "stats/model/rtc_stats.h"

namespace vexo {

class RTCStatsReport : public rtc::RefCountInterface {
 public:
  using StatsMap = std::map<std::string, std::unique_ptr<const RTCStats>>;

  // Walks the report in id order; keeps the report alive while it lives.
  class ConstIterator {
   public:
    ConstIterator(const ConstIterator&) = default;
    ConstIterator& operator=(const ConstIterator&) = default;
    ~ConstIterator();

    ConstIterator& operator++();
    const RTCStats& operator*() const { return *it_->second; }
    const RTCStats* operator->() const { return it_->second.get(); }
    // Compares the positions alone.
    bool operator==(const ConstIterator& other) const {
      return it_ == other.it_;
    }
    bool operator!=(const ConstIterator& other) const {
      return !(*this == other);
    }

   private:
    friend class RTCStatsReport;
    ConstIterator(const rtc::scoped_refptr<const RTCStatsReport>& report,
                  StatsMap::const_iterator it);

    rtc::scoped_refptr<const RTCStatsReport> report_;
    StatsMap::const_iterator it_;
  };

  static rtc::scoped_refptr<RTCStatsReport> Create(int64_t timestamp_us);

  void AddRef() const override;
  rtc::RefCountReleaseStatus Release() const override;
  bool HasOneRef() const;

  // A new report with the same timestamp and a copy of every object.
  rtc::scoped_refptr<RTCStatsReport> Copy() const;
  // Moves every object of `other` in with AddStats (objects under ids this
  // report holds are destroyed); `other` is left empty.
  void TakeMembersFrom(rtc::scoped_refptr<RTCStatsReport> other);

  int64_t timestamp_us() const { return timestamp_us_; }
  // False (object dropped) when an object with that id is already stored.
  bool AddStats(std::unique_ptr<const RTCStats> stats);
  const RTCStats* Get(const std::string& id) const;
  // Removes and returns the object; null when absent.
  std::unique_ptr<const RTCStats> Take(const std::string& id);
  size_t size() const { return stats_.size(); }

  ConstIterator begin() const;
  ConstIterator end() const;

  // "[obj,obj,...]" in id order; an empty report gives an empty text.
  std::string ToJson() const;

 protected:
  explicit RTCStatsReport(int64_t timestamp_us);
  ~RTCStatsReport() override;

 private:
  mutable std::atomic<int> ref_count_{0};
  int64_t timestamp_us_;
  StatsMap stats_;
};

}  // namespace vexo

#endif  // STATS_MODEL_RTC_STATS_REPORT_H_
