// Candidate-pair records of one ICE channel and its connections. It keeps
// the latest description of every pair it recorded, so that they can all be
// recorded again when the channel completes. Lives on the network thread.
#ifndef PC_EVENT_LOG_ICE_EVENT_LOG_H_
#define PC_EVENT_LOG_ICE_EVENT_LOG_H_

#include <stdint.h>

#include <unordered_map>

#include "pc/event_log/rtc_event_log.h"

namespace vexo {

class IceEventLog {
 public:
  IceEventLog();
  ~IceEventLog();
  IceEventLog(const IceEventLog&) = delete;
  IceEventLog& operator=(const IceEventLog&) = delete;

  // Not owned; null (the default) records nothing.
  void set_event_log(RtcEventLog* event_log) { event_log_ = event_log; }

  // Stores the description (replacing an earlier one) and records it; does
  // neither without an event log.
  void LogCandidatePairConfig(IceCandidatePairConfigType type,
                              uint32_t candidate_pair_id,
                              const CandidatePairDescription& description);
  void LogCandidatePairEvent(IceCandidatePairEventType type,
                             uint32_t candidate_pair_id,
                             uint32_t transaction_id);
  // Records every stored description again (kind "updated").
  void DumpDescriptionsAsConfigRecords();

 private:
  RtcEventLog* event_log_ = nullptr;
  std::unordered_map<uint32_t, CandidatePairDescription> descriptions_;
};

}  // namespace vexo

#endif  // PC_EVENT_LOG_ICE_EVENT_LOG_H_
