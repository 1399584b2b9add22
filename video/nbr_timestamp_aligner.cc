#include "video/nbr_timestamp_aligner.h"

namespace nbr {

int64_t NbrTimestampAligner::align(int64_t time_us, int64_t now_us) {
  const int64_t offset = now_us - time_us;
  if (!started_ || offset < offset_us_ - kResetThresholdUs ||
      offset > offset_us_ + kResetThresholdUs) {
    // First frame, or the source clock jumped.
    offset_us_ = offset;
    started_ = true;
  } else if (offset < offset_us_) {
    // This frame was delayed less than every one before it.
    offset_us_ = offset;
  }
  int64_t aligned = time_us + offset_us_;
  if (aligned > now_us)
    aligned = now_us;
  if (aligned < last_aligned_us_)
    aligned = last_aligned_us_;
  last_aligned_us_ = aligned;
  return aligned;
}

}  // namespace nbr
