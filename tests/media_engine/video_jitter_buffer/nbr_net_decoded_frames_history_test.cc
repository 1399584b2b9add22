#include "media_engine/video_jitter_buffer/nbr_net_decoded_frames_history.h"

#include <gtest/gtest.h>

#include "tests/media_engine/log_capture.h"

namespace nbr {
namespace {

TEST(DecodedFramesHistoryTest, GapsBetweenInsertsAreUndecoded) {
  NBRNetDecodedFramesHistory history(8192);
  EXPECT_FALSE(history.WasDecoded(FrameKey(100, 0)));
  history.InsertDecoded(FrameKey(100, 0), 9000, 17);
  history.InsertDecoded(FrameKey(105, 0), 9900, 22);
  const struct {
    int64_t id;
    bool decoded;
  } cases[] = {{100, true}, {101, false}, {104, false},
               {105, true}, {106, false}, {99, false}};
  for (const auto& c : cases)
    EXPECT_EQ(c.decoded, history.WasDecoded(FrameKey(c.id, 0))) << c.id;
  EXPECT_FALSE(history.WasDecoded(FrameKey(105, 1)));  // layer never seen
  ASSERT_TRUE(history.GetLastDecodedFrameKey());
  EXPECT_EQ(FrameKey(105, 0), *history.GetLastDecodedFrameKey());
  EXPECT_EQ(9900u, history.GetLastDecodedTimestamp());
  EXPECT_EQ(22, history.GetLastDecodedSeqNum());
}

TEST(DecodedFramesHistoryTest, JumpBeyondWindowClearsTheLayer) {
  NBRNetDecodedFramesHistory history(8192);
  history.InsertDecoded(FrameKey(100, 0), 0, 0);
  history.InsertDecoded(FrameKey(9000, 0), 0, 0);
  // 8292 shares the ring bit of 100, which the jump cleared.
  EXPECT_FALSE(history.WasDecoded(FrameKey(8292, 0)));
  EXPECT_TRUE(history.WasDecoded(FrameKey(9000, 0)));
}

TEST(DecodedFramesHistoryTest, OutOfWindowReferenceWarns) {
  test::LogCapture logs;
  NBRNetDecodedFramesHistory history(8192);
  history.InsertDecoded(FrameKey(101, 0), 0, 0);
  history.InsertDecoded(FrameKey(8292, 0), 0, 0);
  EXPECT_FALSE(history.WasDecoded(FrameKey(100, 0)));
  EXPECT_TRUE(logs.Contains("Referencing a frame out of the history window"));
  EXPECT_TRUE(history.WasDecoded(FrameKey(101, 0)));
  EXPECT_FALSE(history.WasDecoded(FrameKey(8293, 0)));
}

TEST(DecodedFramesHistoryTest, WrapInsideRingAndNegativeIds) {
  NBRNetDecodedFramesHistory history(16);
  history.InsertDecoded(FrameKey(-3, 2), 0, 0);
  history.InsertDecoded(FrameKey(14, 2), 0, 0);
  EXPECT_FALSE(history.WasDecoded(FrameKey(-3, 2)));  // 17 apart: cleared
  history.InsertDecoded(FrameKey(18, 2), 0, 0);  // ring wraps: 15..17 cleared
  EXPECT_TRUE(history.WasDecoded(FrameKey(14, 2)));
  EXPECT_FALSE(history.WasDecoded(FrameKey(16, 2)));
  EXPECT_TRUE(history.WasDecoded(FrameKey(18, 2)));
  history.InsertDecoded(FrameKey(-20, 0), 0, 0);
  EXPECT_TRUE(history.WasDecoded(FrameKey(-20, 0)));
}

// Inserting a frame again (or an older one) keeps the other frames.
TEST(DecodedFramesHistoryTest, RepeatedInsertKeepsHistory) {
  NBRNetDecodedFramesHistory history(8192);
  history.InsertDecoded(FrameKey(10, 0), 0, 0);
  history.InsertDecoded(FrameKey(11, 0), 0, 0);
  history.InsertDecoded(FrameKey(11, 0), 0, 0);
  EXPECT_TRUE(history.WasDecoded(FrameKey(10, 0)));
  history.InsertDecoded(FrameKey(9, 0), 0, 0);
  EXPECT_TRUE(history.WasDecoded(FrameKey(9, 0)));
  EXPECT_TRUE(history.WasDecoded(FrameKey(11, 0)));
  EXPECT_FALSE(history.WasDecoded(FrameKey(12, 0)));
}

TEST(DecodedFramesHistoryTest, ClearForgetsEverything) {
  NBRNetDecodedFramesHistory history(8192);
  history.InsertDecoded(FrameKey(10, 0), 5, 6);
  history.Clear();
  EXPECT_FALSE(history.WasDecoded(FrameKey(10, 0)));
  EXPECT_FALSE(history.GetLastDecodedFrameKey());
  EXPECT_EQ(0u, history.GetLastDecodedTimestamp());
  history.InsertDecoded(FrameKey(3, 0), 0, 0);
  EXPECT_TRUE(history.WasDecoded(FrameKey(3, 0)));
}

}  // namespace
}  // namespace nbr
