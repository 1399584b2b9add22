#include "video/nbr_timestamp_aligner.h"

#include <vector>

#include "gtest/gtest.h"

namespace nbr {
namespace nbr_timestamp_aligner_test {

TEST(NbrTimestampAlignerTest, FollowsLeastDelayedFrameAndNeverGoesBack) {
  struct Step {
    int64_t time_us;
    int64_t now_us;
    int64_t aligned_us;
  };
  const std::vector<Step> steps = {
      {1000, 50000, 50000},     // first frame fixes the offset 49000
      {34000, 90000, 83000},    // delayed: keeps the stream's spacing
      {67000, 110000, 110000},  // less delay than before: offset 43000
      {100000, 143000, 143000},
      {90000, 150000, 143000},  // earlier stream time: no step back
      // The source clock jumps by 10 s: the offset restarts.
      {10100000, 160000, 160000},
      {10133000, 193000, 193000},
  };
  NbrTimestampAligner aligner;
  for (const Step& s : steps)
    EXPECT_EQ(s.aligned_us, aligner.align(s.time_us, s.now_us)) << s.time_us;
}

}  // namespace nbr_timestamp_aligner_test
}  // namespace nbr
