#include "media_engine/estimators/nbr_ntp_offset_sample_list.h"

namespace nbr {

void NBRNtpOffsetSampleList::Add(int64_t rtt_ms, int64_t offset_ms) {
  if (rtt_ms < kMinRttMs || rtt_ms > kMaxRttMs)
    return;
  size_t pos = entries_.size();
  while (pos > 0 && entries_[pos - 1].rtt_ms > rtt_ms)
    --pos;
  entries_.insert(entries_.begin() + static_cast<std::ptrdiff_t>(pos),
                  NBRNtpOffsetSample{rtt_ms, offset_ms});
  while (entries_.size() > kMaxEntries)
    entries_.pop_back();
}

}  // namespace nbr
