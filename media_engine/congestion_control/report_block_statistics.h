// The last network report record per pipeline and per reporting source.
//
// The send-side controller stores every record the remote side sends
// (StoreRecord) and expires old ones from its periodic rate update; the
// bitrate allocator and the transports' resilience strategies read them from
// their own threads. Sources that sent nothing for more than 5000 ms are
// forgotten; while exactly one source reports, two marks are kept on its
// records: when it first reported loss, and whether it is still clean.
//
// Threads: every operation takes the object's recursive lock.
#ifndef MEDIA_ENGINE_CONGESTION_CONTROL_REPORT_BLOCK_STATISTICS_H_
#define MEDIA_ENGINE_CONGESTION_CONTROL_REPORT_BLOCK_STATISTICS_H_

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>

#include "base/rtc/critical_section.h"

namespace nbr {

// The 56-octet record the RTCP receive node builds from one sender QoS
// feedback message. Fields 4 to 10 are the remote side's values; this side
// only compares and stores them.
struct NetworkReportRecord {
  uint32_t source_ssrc = 0;          // 1: the reporting source.
  uint32_t media_ssrc = 0;           // 2
  uint32_t reported_rate_kbps = 0;   // 3
  uint32_t value4 = 0;               // 4: a 7-bit value.
  uint32_t value5 = 0;               // 5
  uint32_t value6 = 0;               // 6
  uint32_t value7 = 0;               // 7
  uint32_t value8 = 0;               // 8
  uint32_t value9 = 0;               // 9
  uint32_t value10 = 0;              // 10
  int64_t store_time_ms = 0;         // 11-12: 0 as received, then store time.
  uint32_t target_bitrate_kbps = 0;  // 13
  uint32_t key = 0;                  // 14: 0 as received, then pipeline key.
};
static_assert(sizeof(NetworkReportRecord) == 56,
              "the report record is 56 octets");

class ReportBlockStatistics {
 public:
  static constexpr size_t kMaxSources = 5;
  // A source or per-key record this old or older is removed.
  static constexpr int64_t kExpireMs = 5001;

  ReportBlockStatistics() = default;
  ReportBlockStatistics(const ReportBlockStatistics&) = delete;
  ReportBlockStatistics& operator=(const ReportBlockStatistics&) = delete;

  // Makes `record` the current one, notes its source (while fewer than 5
  // are known) and keeps a copy stamped with `now_ms` and `key` for `key`.
  void StoreRecord(const NetworkReportRecord& record,
                   uint32_t key,
                   int64_t now_ms);
  // Forgets silent sources and old per-key records.
  void Expire(int64_t now_ms);
  // Forgets the sources, the marks and the current record; the per-key
  // records stay.
  void Clear();

  size_t SourceCount() const;
  bool IsClean() const;
  // -1 while no loss was seen from a single source.
  int64_t FirstLossTime() const;

  // The record of `key` while its source is still known; nothing otherwise.
  std::optional<NetworkReportRecord> RecordForKey(uint32_t key) const;
  // The current record while it comes from the only known source.
  std::optional<NetworkReportRecord> CurrentRecord() const;
  // The record of `key` under the conditions of CurrentRecord.
  std::optional<NetworkReportRecord> RecordForKeyIfSingle(uint32_t key) const;

 private:
  bool SingleSourceLocked() const;
  void WatchSingleSourceLocked(int64_t now_ms);

  rtc::CriticalSection lock_;
  std::map<uint32_t, int64_t> sources_;
  int64_t first_loss_time_ms_ = -1;
  bool clean_ = true;
  std::optional<NetworkReportRecord> current_;
  std::map<uint32_t, std::optional<NetworkReportRecord>> by_key_;
};

}  // namespace nbr

#endif  // MEDIA_ENGINE_CONGESTION_CONTROL_REPORT_BLOCK_STATISTICS_H_
