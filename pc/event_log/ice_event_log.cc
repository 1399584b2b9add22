#include "pc/event_log/ice_event_log.h"

#include <memory>

namespace vexo {

IceEventLog::IceEventLog() {
  descriptions_.max_load_factor(1.0f);
}

IceEventLog::~IceEventLog() = default;

void IceEventLog::LogCandidatePairConfig(
    IceCandidatePairConfigType type,
    uint32_t candidate_pair_id,
    const CandidatePairDescription& description) {
  if (!event_log_)
    return;
  descriptions_[candidate_pair_id] = description;
  event_log_->Log(std::make_unique<CandidatePairConfigRecord>(
      type, candidate_pair_id, description));
}

void IceEventLog::LogCandidatePairEvent(IceCandidatePairEventType type,
                                        uint32_t candidate_pair_id,
                                        uint32_t transaction_id) {
  if (!event_log_)
    return;
  event_log_->Log(std::make_unique<CandidatePairEventRecord>(
      type, candidate_pair_id, transaction_id));
}

void IceEventLog::DumpDescriptionsAsConfigRecords() {
  if (!event_log_)
    return;
  for (const auto& kv : descriptions_) {
    event_log_->Log(std::make_unique<CandidatePairConfigRecord>(
        kIceCandidatePairUpdated, kv.first, kv.second));
  }
}

}  // namespace vexo
