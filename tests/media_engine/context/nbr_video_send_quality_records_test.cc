// The send context's per-layer quality records and performance request.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "media_engine/context/nbr_video_send_subpipeline.h"

namespace nbr {
namespace nbr_video_send_quality_records_test {

TEST(VideoSendQualityRecordsTest, OnePerEncoderLayer) {
  NBRVideoSendSubpipelineContext context(3, 1);
  ASSERT_EQ(3u, context.overuse_detectors.size());
  ASSERT_EQ(3u, context.quality_scalers.size());
  ASSERT_EQ(3u, context.encode_results.size());
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_FALSE(context.overuse_detectors[i].enabled());
    EXPECT_FALSE(context.quality_scalers[i].enabled());
    EXPECT_EQ(5u, context.encode_results[i].capacity());
  }
}

// A request written after the analysis took one survives the clear.
TEST(VideoSendQualityRecordsTest, ClearKeepsANewerRequest) {
  NBRVideoSendSubpipelineContext context(1, 1);
  EXPECT_EQ(0, context.TakePerformanceRequest());
  context.SetPerformanceRequest(1);
  const int64_t taken = context.TakePerformanceRequest();
  EXPECT_EQ(1, taken);
  context.SetPerformanceRequest(2);  // Written while the frame ran.
  EXPECT_FALSE(context.ClearPerformanceRequest(taken));
  EXPECT_EQ(2, context.TakePerformanceRequest());
  EXPECT_TRUE(context.ClearPerformanceRequest(2));
  EXPECT_EQ(0, context.TakePerformanceRequest());
}

// The performance control writes requests while the analysis takes and
// clears them: every request written is seen by some frame (run under
// ThreadSanitizer).
TEST(VideoSendQualityRecordsTest, ConcurrentRequestsAreNotLost) {
  NBRVideoSendSubpipelineContext context(1, 1);
  constexpr int kRequests = 2000;
  std::atomic<int> written{0};
  std::atomic<bool> done{false};
  std::thread controller([&] {
    for (int i = 0; i < kRequests; ++i) {
      // Wait until the previous request was consumed, then write one.
      while (context.TakePerformanceRequest() != 0)
        std::this_thread::yield();
      context.SetPerformanceRequest(1 + i % 2);
      written.fetch_add(1);
    }
    done.store(true);
  });
  int seen = 0;
  while (!done.load() || context.TakePerformanceRequest() != 0) {
    const int64_t taken = context.TakePerformanceRequest();
    if (taken != 0 && context.ClearPerformanceRequest(taken))
      ++seen;
  }
  controller.join();
  EXPECT_EQ(kRequests, written.load());
  EXPECT_EQ(kRequests, seen);
}

}  // namespace nbr_video_send_quality_records_test
}  // namespace nbr
