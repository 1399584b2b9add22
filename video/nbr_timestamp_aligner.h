// NbrTimestampAligner: maps the capture times of a pushed stream onto the
// local clock. The offset between the stream's times and the local clock
// is taken from the first frame and then follows the smallest offset seen
// (the frame that was delayed least), so the aligned times keep the
// stream's spacing, never lie in the future and never go backwards. One per
// stream; not thread-safe.
#ifndef VIDEO_NBR_TIMESTAMP_ALIGNER_H_
#define VIDEO_NBR_TIMESTAMP_ALIGNER_H_

#include <stdint.h>

#include <climits>

namespace nbr {

class NbrTimestampAligner {
 public:
  // A stream time more than this far off the expected one (a jump of the
  // source clock) restarts the alignment.
  static constexpr int64_t kResetThresholdUs = 1000000;

  // The local time (us) for a frame of stream time `time_us` that arrives
  // at local time `now_us`.
  int64_t align(int64_t time_us, int64_t now_us);

 private:
  bool started_ = false;
  int64_t offset_us_ = 0;  // local minus stream time
  int64_t last_aligned_us_ = INT64_MIN;
};

}  // namespace nbr

#endif  // VIDEO_NBR_TIMESTAMP_ALIGNER_H_
