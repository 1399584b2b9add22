#include "media_engine/video_jitter_buffer/decode_time_filter.h"

#include <algorithm>
#include <random>
#include <vector>

#include "gtest/gtest.h"

namespace nbr {
namespace {

TEST(DecodeTimeFilterTest, FirstFiveSamplesAreIgnored) {
  DecodeTimeFilter filter;
  for (int i = 0; i < 5; ++i) {
    filter.AddSample(50 + i, 1000 + i);
    EXPECT_EQ(0, filter.PercentileMs());
  }
  filter.AddSample(17, 1010);
  EXPECT_EQ(17, filter.PercentileMs());
}

TEST(DecodeTimeFilterTest, NinetyFifthPercentileOfTwentySamples) {
  DecodeTimeFilter filter;
  for (int i = 0; i < 5; ++i)
    filter.AddSample(999, 0);
  for (int i = 1; i <= 20; ++i)
    filter.AddSample(10 * i, 100 * i);
  EXPECT_EQ(190, filter.PercentileMs());
}

TEST(DecodeTimeFilterTest, SamplesLeaveAfterTenSecondsNotAtTen) {
  DecodeTimeFilter filter;
  for (int i = 0; i < 5; ++i)
    filter.AddSample(0, 0);
  filter.AddSample(5, 1000);
  filter.AddSample(500, 11000);  // Exactly 10000 ms later: 5 stays.
  EXPECT_EQ(5, filter.PercentileMs());
  filter.AddSample(500, 11001);  // 10001 ms after the oldest: it leaves.
  EXPECT_EQ(500, filter.PercentileMs());
}

TEST(PercentileTrackerTest, EraseOfAnUnknownValueChangesNothing) {
  PercentileTracker tracker;
  tracker.Insert(10);
  tracker.Insert(20);
  EXPECT_FALSE(tracker.Erase(15));
  EXPECT_EQ(2u, tracker.size());
  EXPECT_EQ(10, tracker.Value());
  PercentileTracker empty;
  EXPECT_FALSE(empty.Erase(1));
  EXPECT_EQ(0, empty.Value());
}

// The cursor must always stand where a full sort would put the percentile,
// also with duplicates and removals of the cursor's own element.
TEST(PercentileTrackerTest, MatchesASortedReferenceOnRandomOperations) {
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> value(0, 30);
  std::uniform_int_distribution<int> op(0, 2);
  PercentileTracker tracker;
  std::vector<int64_t> reference;
  for (int i = 0; i < 3000; ++i) {
    if (op(rng) == 0 && !reference.empty()) {
      const int64_t v =
          reference[static_cast<size_t>(value(rng)) % reference.size()];
      ASSERT_TRUE(tracker.Erase(v));
      reference.erase(std::find(reference.begin(), reference.end(), v));
    } else {
      const int64_t v = value(rng);
      tracker.Insert(v);
      reference.push_back(v);
    }
    std::vector<int64_t> sorted = reference;
    std::sort(sorted.begin(), sorted.end());
    if (sorted.empty()) {
      ASSERT_EQ(0, tracker.Value());
      continue;
    }
    const size_t index =
        static_cast<size_t>(static_cast<float>(sorted.size() - 1) * 0.95f);
    ASSERT_EQ(sorted[index], tracker.Value()) << "step " << i;
    ASSERT_EQ(static_cast<int64_t>(index), tracker.cursor_index());
  }
}

}  // namespace
}  // namespace nbr
