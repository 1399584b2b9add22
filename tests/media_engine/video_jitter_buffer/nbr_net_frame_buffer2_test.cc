#include "media_engine/video_jitter_buffer/nbr_net_frame_buffer2.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "gtest/gtest.h"
#include "media_engine/context/nbr_network_context.h"
#include "tests/media_engine/log_capture.h"
#include "tests/media_engine/video_jitter_buffer/vjb_manual_clock.h"

namespace nbr {
namespace {

std::unique_ptr<AssembledFrame> FbMakeFrame(int64_t picture_id,
                                            uint32_t timestamp,
                                            std::initializer_list<int64_t> refs,
                                            int64_t receive_ms,
                                            const std::string& payload = "x",
                                            uint8_t spatial_layer = 0,
                                            bool last_layer = true,
                                            uint16_t last_seq = 0) {
  auto frame = std::make_unique<AssembledFrame>(nullptr, last_seq, last_seq);
  frame->picture_id = picture_id;
  frame->spatial_layer = spatial_layer;
  frame->is_last_spatial_layer = last_layer;
  frame->timestamp = timestamp;
  frame->receive_start_ms = receive_ms;
  frame->receive_finish_ms = receive_ms;
  frame->num_references = 0;
  for (int64_t r : refs)
    frame->references[frame->num_references++] = r;
  frame->frame_type = refs.size() == 0 ? kVideoFrameKey : kVideoFrameDelta;
  uint8_t* dst = frame->AllocateBitstream(payload.size());
  std::memcpy(dst, payload.data(), payload.size());
  return frame;
}

class FrameBufferTest : public ::testing::Test {
 protected:
  FrameBufferTest()
      : clock_(std::make_shared<test::VjbManualClock>()),
        estimator_(clock_),
        timing_(clock_),
        buffer_(clock_,
                &estimator_,
                &timing_,
                [this](rtc::Event*, int64_t wait_ms) {
                  // Virtual time: the wait passes at once, nothing arrives.
                  clock_->AdvanceMs(wait_ms);
                  return false;
                }) {}

  int64_t Insert(std::unique_ptr<AssembledFrame> frame,
                 bool* new_continuous = nullptr) {
    return buffer_.AddFrame(frame, new_continuous);
  }
  std::unique_ptr<AssembledFrame> Pull(int64_t max_wait_ms, int* result) {
    std::unique_ptr<AssembledFrame> out;
    *result = buffer_.PullNextFrame(max_wait_ms, &out, false);
    return out;
  }
  int64_t Now() const { return clock_->NowMs(); }

  std::shared_ptr<test::VjbManualClock> clock_;
  NBRNetJitterEstimator estimator_;
  VideoTiming timing_;
  NBRNetFrameBuffer buffer_;
};

TEST_F(FrameBufferTest, FrameKeysOrderByPictureThenLayer) {
  EXPECT_TRUE(FrameKey(5, 0) < FrameKey(5, 1));
  EXPECT_TRUE(FrameKey(5, 1) < FrameKey(6, 0));
}

TEST_F(FrameBufferTest, SuperframeIsHandedOutAsOneFrame) {
  const uint32_t ts = 90000;
  Insert(FbMakeFrame(1, ts, {}, Now(), "aa", 0, false));
  auto layer1 = FbMakeFrame(1, ts, {}, Now(), "bbb", 1, false);
  layer1->inter_layer_predicted = true;
  Insert(std::move(layer1));
  auto layer2 = FbMakeFrame(1, ts, {}, Now(), "c", 2, true);
  layer2->inter_layer_predicted = true;
  Insert(std::move(layer2));
  int result = -1;
  auto frame = Pull(100, &result);
  ASSERT_EQ(NBRNetFrameBuffer::kFrameFound, result);
  ASSERT_TRUE(frame);
  EXPECT_EQ("aabbbc", std::string(reinterpret_cast<const char*>(frame->data()),
                                  frame->size()));
  EXPECT_EQ(2, frame->spatial_layer);
  EXPECT_EQ(0u, buffer_.FrameCount());
}

TEST_F(FrameBufferTest, SuperframeWithMixedTimestampsIsNotHandedOut) {
  test::LogCapture log(rtc::LS_WARNING);
  Insert(FbMakeFrame(1, 90000, {}, Now(), "a", 0, false));
  auto layer1 = FbMakeFrame(1, 93000, {}, Now(), "b", 1, true);
  layer1->inter_layer_predicted = true;
  Insert(std::move(layer1));
  int result = -1;
  EXPECT_FALSE(Pull(0, &result));
  EXPECT_EQ(NBRNetFrameBuffer::kTimeout, result);
  EXPECT_TRUE(
      log.Contains("Frames in a single superframe have different "
                   "timestamps."));
}

TEST_F(FrameBufferTest, InvalidReferencesAreDropped) {
  struct Case {
    std::initializer_list<int64_t> refs;
    uint8_t layer;
    bool inter_layer;
  } cases[] = {
      {{10}, 0, false},    // Reference equal to its own id.
      {{4, 4}, 0, false},  // Duplicated reference.
      {{}, 0, true},       // Inter-layer prediction on layer 0.
  };
  for (const Case& c : cases) {
    test::LogCapture log(rtc::LS_WARNING);
    auto frame = FbMakeFrame(10, 90000, c.refs, Now(), "x", c.layer);
    frame->inter_layer_predicted = c.inter_layer;
    EXPECT_EQ(-1, Insert(std::move(frame)));
    EXPECT_EQ(0u, buffer_.FrameCount());
    EXPECT_TRUE(log.Contains("has invalid frame references, dropping frame."));
  }
}

TEST_F(FrameBufferTest, DuplicateFrameIsDropped) {
  test::LogCapture log(rtc::LS_WARNING);
  EXPECT_EQ(1, Insert(FbMakeFrame(1, 90000, {}, Now())));
  EXPECT_EQ(1, Insert(FbMakeFrame(1, 90000, {}, Now())));
  EXPECT_TRUE(log.Contains("already inserted, dropping frame."));
  EXPECT_EQ(1u, buffer_.FrameCount());
  EXPECT_EQ(1, buffer_.dropped_frames());
}

TEST_F(FrameBufferTest, ContinuityFollowsLateReferences) {
  bool continuous = false;
  EXPECT_EQ(-1, Insert(FbMakeFrame(2, 93000, {1}, Now()), &continuous));
  EXPECT_FALSE(continuous);
  EXPECT_EQ(-1, Insert(FbMakeFrame(3, 96000, {2}, Now())));
  // The key frame makes the whole chain continuous.
  EXPECT_EQ(3, Insert(FbMakeFrame(1, 90000, {}, Now()), &continuous));
  EXPECT_TRUE(continuous);
  for (int64_t id = 1; id <= 3; ++id) {
    int result = -1;
    auto frame = Pull(200, &result);
    ASSERT_EQ(NBRNetFrameBuffer::kFrameFound, result) << id;
    EXPECT_EQ(id, frame->picture_id);
  }
}

TEST_F(FrameBufferTest, FullBufferDropsDeltaAndClearsForKeyFrame) {
  test::LogCapture log(rtc::LS_WARNING);
  // Each frame waits for a picture that never comes: two entries apiece.
  for (int64_t i = 0; i < 400; ++i)
    Insert(FbMakeFrame(2 * i + 1, 90000 + 3000 * i, {2 * i}, Now()));
  ASSERT_EQ(800u, buffer_.FrameCount());
  Insert(FbMakeFrame(1000, 90000, {999}, Now()));
  EXPECT_EQ(800u, buffer_.FrameCount());
  EXPECT_TRUE(log.Contains("buffer being full, dropping frame."));
  EXPECT_EQ(2000, Insert(FbMakeFrame(2000, 5000000, {}, Now())));
  EXPECT_EQ(1u, buffer_.FrameCount());
  EXPECT_TRUE(
      log.Contains("but buffer is full, clearing buffer and "
                   "inserting the frame."));
}

TEST_F(FrameBufferTest, UnresolvableReferencesLeaveNoEntriesBehind) {
  test::LogCapture log(rtc::LS_WARNING);
  Insert(FbMakeFrame(10, 90000, {}, Now()));
  int result = -1;
  ASSERT_TRUE(Pull(100, &result));
  // Frames that reference picture 8, never decoded, can never be decoded.
  for (int64_t id = 11; id < 1011; ++id) {
    EXPECT_EQ(10,
              Insert(FbMakeFrame(id, 90000 + 3000 * (id - 10), {8}, Now())));
    clock_->AdvanceMs(1);
  }
  EXPECT_EQ(0u, buffer_.FrameCount());
  // One warning per 5000 ms of the 1000 ms spent.
  EXPECT_EQ(1, log.Count("depends on a non-decoded frame"));
  // A delta frame on the decoded picture is still taken.
  EXPECT_EQ(2000, Insert(FbMakeFrame(2000, 90000 + 3000 * 2000, {10}, Now())));
  EXPECT_EQ(1u, buffer_.FrameCount());
}

TEST_F(FrameBufferTest, FramesBehindTheDecodedOneAreDroppedOrRestart) {
  test::LogCapture log(rtc::LS_WARNING);
  Insert(FbMakeFrame(10, 90000, {}, Now()));
  int result = -1;
  ASSERT_TRUE(Pull(100, &result));
  EXPECT_EQ(10, Insert(FbMakeFrame(9, 87000, {}, Now())));
  EXPECT_TRUE(log.Contains("was handed off for decoding, dropping frame."));
  EXPECT_EQ(0u, buffer_.FrameCount());
  // A key frame with an old id but a newer timestamp: the stream restarted.
  EXPECT_EQ(3, Insert(FbMakeFrame(3, 180000, {}, Now())));
  EXPECT_TRUE(
      log.Contains("A jump in picture id was detected, clearing "
                   "buffer."));
  EXPECT_EQ(1u, buffer_.FrameCount());
}

TEST_F(FrameBufferTest, StoppedAndEmptyPulls) {
  int result = -1;
  EXPECT_FALSE(Pull(0, &result));
  EXPECT_EQ(NBRNetFrameBuffer::kTimeout, result);
  const int64_t before = Now();
  EXPECT_FALSE(Pull(50, &result));
  EXPECT_EQ(NBRNetFrameBuffer::kTimeout, result);
  EXPECT_EQ(before + 50, Now());
  buffer_.Stop();
  Insert(FbMakeFrame(1, 90000, {}, Now()));
  EXPECT_FALSE(Pull(100, &result));
  EXPECT_EQ(NBRNetFrameBuffer::kStopped, result);
  buffer_.Start();
  EXPECT_TRUE(Pull(100, &result));
  EXPECT_EQ(NBRNetFrameBuffer::kFrameFound, result);
}

TEST_F(FrameBufferTest, PullWaitsUntilTheFrameIsDue) {
  auto frame = FbMakeFrame(1, 90000, {}, Now());
  frame->render_time_ms = Now() + 50;  // Due at render - 10 ms render delay.
  Insert(std::move(frame));
  const int64_t start = Now();
  int result = -1;
  auto out = Pull(200, &result);
  ASSERT_EQ(NBRNetFrameBuffer::kFrameFound, result);
  EXPECT_EQ(start + 40, Now());
  EXPECT_EQ(start + 50, out->render_time_ms);
}

TEST_F(FrameBufferTest, NextFrameWaitPeeksWithoutTakingTheFrame) {
  auto frame = FbMakeFrame(1, 90000, {}, Now());
  frame->render_time_ms = Now() + 50;
  Insert(std::move(frame));
  EXPECT_EQ(40, buffer_.NextFrameWaitMs(100, false));
  EXPECT_EQ(20, buffer_.NextFrameWaitMs(20, false));
  EXPECT_EQ(1u, buffer_.FrameCount());
  clock_->AdvanceMs(45);
  EXPECT_EQ(0, buffer_.NextFrameWaitMs(100, false));
  buffer_.Stop();
  EXPECT_EQ(0, buffer_.NextFrameWaitMs(100, false));
  EXPECT_EQ(1u, buffer_.FrameCount());
}

TEST_F(FrameBufferTest, OlderPictureOnNewerPacketsNeedsAKeyFrame) {
  test::LogCapture log(rtc::LS_WARNING);
  Insert(FbMakeFrame(10, 900000, {}, Now(), "x", 0, true, 100));
  int result = -1;
  ASSERT_TRUE(Pull(100, &result));
  // Newer sequence numbers, older timestamp: a delta frame is refused.
  EXPECT_EQ(10,
            Insert(FbMakeFrame(11, 800000, {10}, Now(), "x", 0, true, 110)));
  EXPECT_EQ(0u, buffer_.FrameCount());
  EXPECT_TRUE(
      log.Contains("Inserting pframe (picture_id:spatial_id) (11:0) "
                   "but timestamp is fail(last_seq: 100, last_time: "
                   "900000), (new_seq: 110, new_last_time:800000)"));
  // A key frame starts over.
  EXPECT_EQ(12, Insert(FbMakeFrame(12, 800000, {}, Now(), "x", 0, true, 120)));
  EXPECT_EQ(1u, buffer_.FrameCount());
  EXPECT_TRUE(
      log.Contains("Inserting keyframe (picture_id:spatial_id) (12:0)"));
}

TEST_F(FrameBufferTest, SmoothRenderLimitsTheJumpOfRenderTimes) {
  buffer_.SetEnableSmoothRender(true);
  buffer_.SetStallThreshold(500);      // Stall limit 450 with empty windows.
  buffer_.SetSmoothThreshold(100000);  // Keep the minimum target out of it.
  timing_.SetCurrentDelay(10);
  Insert(FbMakeFrame(1, 90000, {}, Now()));
  int result = -1;
  auto first = Pull(100, &result);
  ASSERT_TRUE(first);
  const int64_t last_render = first->render_time_ms;
  // A frame whose timing puts it 600 ms after the previous render time.
  timing_.SetCurrentDelay(10 + 600);
  Insert(FbMakeFrame(2, 90000 + 3000, {1}, Now()));
  auto second = Pull(1000, &result);
  ASSERT_TRUE(second);
  EXPECT_EQ(last_render + 450, second->render_time_ms);
}

// Frames of a reference graph (key frame every 48, deltas on one or two
// earlier pictures) arrive shuffled within windows of six that never mix
// two groups of pictures; every frame comes out exactly once, in order.
TEST_F(FrameBufferTest, ShuffledArrivalsComeOutInOrder) {
  for (uint32_t seed : {1u, 2u, 3u}) {
    clock_ = std::make_shared<test::VjbManualClock>();
    NBRNetJitterEstimator estimator(clock_);
    VideoTiming timing(clock_);
    auto clock = clock_;
    NBRNetFrameBuffer buffer(clock_, &estimator, &timing,
                             [clock](rtc::Event*, int64_t ms) {
                               clock->AdvanceMs(ms);
                               return false;
                             });
    std::mt19937 rng(seed);
    constexpr int64_t kCount = 192;
    std::vector<int64_t> order;
    for (int64_t id = 1; id <= kCount; ++id)
      order.push_back(id);
    for (size_t start = 0; start < order.size(); start += 6) {
      std::shuffle(order.begin() + start,
                   order.begin() + std::min(order.size(), start + 6), rng);
    }
    std::vector<int64_t> pulled;
    for (int64_t id : order) {
      const uint32_t ts = 90000 + 3000 * static_cast<uint32_t>(id);
      std::unique_ptr<AssembledFrame> frame;
      if (id % 48 == 1) {
        frame = FbMakeFrame(id, ts, {}, Now());
      } else if (id % 48 >= 3 && id % 3 == 0) {
        frame = FbMakeFrame(id, ts, {id - 2, id - 1}, Now());
      } else {
        frame = FbMakeFrame(id, ts, {id - 1}, Now());
      }
      buffer.AddFrame(frame);
      std::unique_ptr<AssembledFrame> out;
      while (buffer.PullNextFrame(0, &out, false) ==
             NBRNetFrameBuffer::kFrameFound) {
        pulled.push_back(out->picture_id);
      }
      clock_->AdvanceMs(33);
    }
    ASSERT_EQ(static_cast<size_t>(kCount), pulled.size()) << seed;
    for (int64_t i = 0; i < kCount; ++i)
      EXPECT_EQ(i + 1, pulled[static_cast<size_t>(i)]) << seed;
  }
}

// Late frames: waiting time below -max_allowed_frame_delay.
class FrameBufferLateTest : public FrameBufferTest {
 protected:
  // Hands out a first frame and leaves the early phase.
  void StartPulling() {
    Insert(FbMakeFrame(1, 90000, {}, Now()));
    int result = -1;
    ASSERT_TRUE(Pull(100, &result));
    clock_->AdvanceMs(3001);
  }
  std::unique_ptr<AssembledFrame> Frame(int64_t id, int64_t wait_ms) {
    auto frame =
        FbMakeFrame(id, 90000 + 3000 * static_cast<uint32_t>(id), {1}, Now());
    // MaxWaitingTime = render - now - decode (0) - render delay (10).
    frame->render_time_ms = Now() + 10 + wait_ms;
    return frame;
  }
};

TEST_F(FrameBufferLateTest, LateFrameIsSkippedForTheNextDecodableOne) {
  StartPulling();
  Insert(Frame(2, -6));
  Insert(Frame(3, 0));
  int result = -1;
  auto out = Pull(100, &result);
  ASSERT_EQ(NBRNetFrameBuffer::kFrameFound, result);
  EXPECT_EQ(3, out->picture_id);
  EXPECT_EQ(0u, buffer_.FrameCount());  // The late frame was erased.
  EXPECT_EQ(Now(), buffer_.last_drop_time_ms());
}

// A pull that skipped a late frame counts it in the network statistics:
// one frame erased without decoding, the late-drop reason and no other.
TEST_F(FrameBufferLateTest, SelectionStatisticsCountSkipsAndErasedFrames) {
  StartPulling();
  NBRNetworkStatistics statistics(false);
  buffer_.SetNetworkStatistics(&statistics);
  Insert(Frame(2, -6));
  Insert(Frame(3, 0));
  int result = -1;
  auto out = Pull(100, &result);
  ASSERT_EQ(NBRNetFrameBuffer::kFrameFound, result);
  EXPECT_EQ(3, out->picture_id);
  const auto& selection = statistics.frame_buffer_selection;
  EXPECT_EQ(selection.erased_without_decoding.load(), 1);
  EXPECT_EQ(selection.skipped_late.load(), 1);
  EXPECT_EQ(selection.skipped_not_decodable.load(), 0);
  EXPECT_EQ(selection.skipped_older.load(), 0);
  EXPECT_EQ(selection.skipped_incomplete.load(), 0);
  // A pull whose frame is due skips nothing and counts nothing.
  Insert(Frame(4, 0));
  ASSERT_TRUE(Pull(100, &result));
  EXPECT_EQ(selection.skipped_late.load(), 1);
  EXPECT_EQ(selection.erased_without_decoding.load(), 1);
  // A frame that is not yet decodable (its reference 5 is missing) is a
  // skip reason of the pull that hands out the one after the gap's key.
  Insert(FbMakeFrame(7, 90000 + 3000 * 7, {6}, Now()));
  Insert(FbMakeFrame(8, 90000 + 3000 * 8, {}, Now()));
  ASSERT_TRUE(Pull(100, &result));
  EXPECT_EQ(selection.skipped_not_decodable.load(), 1);
}

TEST_F(FrameBufferLateTest, LateFrameIsHandedOutWhenNothingElseIs) {
  StartPulling();
  Insert(Frame(2, -6));
  int result = -1;
  auto out = Pull(100, &result);
  ASSERT_EQ(NBRNetFrameBuffer::kFrameFound, result);
  EXPECT_EQ(2, out->picture_id);
}

TEST_F(FrameBufferLateTest, LateFrameRuleTable) {
  struct Case {
    int64_t wait;
    bool reference_reported;
    bool drops_enabled;
    int64_t expected_id;
  } cases[] = {
      {-5, false, true, 2},   // At the limit: not late.
      {-6, false, true, 3},   // Late: skipped.
      {-6, true, true, 2},    // Reference-reported frames are kept.
      {-6, false, false, 2},  // Drops disabled.
  };
  for (const Case& c : cases) {
    clock_ = std::make_shared<test::VjbManualClock>();
    NBRNetJitterEstimator estimator(clock_);
    VideoTiming timing(clock_);
    auto clock = clock_;
    NBRNetFrameBuffer buffer(clock_, &estimator, &timing,
                             [clock](rtc::Event*, int64_t ms) {
                               clock->AdvanceMs(ms);
                               return false;
                             });
    buffer.SetEnableDropFrames(c.drops_enabled);
    auto first = FbMakeFrame(1, 90000, {}, Now());
    buffer.AddFrame(first);
    std::unique_ptr<AssembledFrame> out;
    ASSERT_EQ(0, buffer.PullNextFrame(100, &out, false));
    clock_->AdvanceMs(3001);
    auto late = Frame(2, c.wait);
    late->ltr_reported = c.reference_reported;
    buffer.AddFrame(late);
    auto next = Frame(3, 0);
    buffer.AddFrame(next);
    ASSERT_EQ(0, buffer.PullNextFrame(100, &out, false));
    EXPECT_EQ(c.expected_id, out->picture_id)
        << c.wait << " " << c.reference_reported << " " << c.drops_enabled;
  }
}

TEST_F(FrameBufferTest, FrameFarOutsideTheDelayBoundsResetsTheTiming) {
  test::LogCapture log(rtc::LS_WARNING);
  auto frame = FbMakeFrame(1, 90000, {}, Now());
  frame->render_time_ms = Now() - 20000;
  Insert(std::move(frame));
  int result = -1;
  auto out = Pull(0, &result);
  ASSERT_EQ(NBRNetFrameBuffer::kFrameFound, result);
  EXPECT_TRUE(timing_.WasReset());
  EXPECT_TRUE(
      log.Contains("out of the configured delay bounds (20000 > "
                   "10000). Resetting the video jitter buffer."));
  EXPECT_LE(std::llabs(out->render_time_ms - Now()), 10000);
}

// Long-term-reference recovery: a marker frame (descriptor kind 2 without
// the flag of bit 6) opens a 3000 ms window in which every frame that
// becomes continuous is reported with the picture ids of the continuous
// frames from it on; the report repeats on its interval.
class FbReferenceRecorder : public ReferenceRequestCallback {
 public:
  struct Request {
    uint16_t reference_id;
    bool retry;
    bool recent;
    std::vector<uint16_t> ids;
    uint32_t value;
  };
  void OnReferenceRequest(uint16_t reference_id,
                          bool retry,
                          bool recent,
                          const std::vector<uint16_t>& ids,
                          uint32_t value) override {
    requests.push_back({reference_id, retry, recent, ids, value});
  }
  std::vector<Request> requests;
};

class FrameBufferReferenceTest : public FrameBufferTest {
 protected:
  FrameBufferReferenceTest() {
    buffer_.SetReferenceRequestCallback(&recorder_);
    buffer_.SetEnableLtr(true);
  }
  // A delta frame with a frame descriptor of `kind`; `flag_a` is bit 6.
  std::unique_ptr<AssembledFrame> Described(int64_t id,
                                            uint32_t ts,
                                            std::initializer_list<int64_t> refs,
                                            uint16_t last_seq,
                                            uint8_t kind = 2,
                                            bool flag_a = false,
                                            uint8_t simulcast_index = 1) {
    auto frame = FbMakeFrame(id, ts, refs, Now(), "x", 0, true, last_seq);
    auto header = std::make_shared<NBRVideoHeader>();
    header->simulcast_index = simulcast_index;
    header->frame_descriptor = std::make_shared<NBRVideoFrameDescriptor>();
    header->frame_descriptor->descriptor_kind = kind;
    header->frame_descriptor->frame_flag_a = flag_a;
    frame->header = header;
    return frame;
  }
  // Hands out key frame 1 so that later frames have a decoded reference,
  // and lets the late-frame drop of that first pull age out.
  void DecodeKeyFrame() {
    Insert(FbMakeFrame(1, 90000, {}, Now(), "k", 0, true, 10));
    int result = -1;
    ASSERT_TRUE(Pull(100, &result));
    clock_->AdvanceMs(NBRNetFrameBuffer::kReferenceRecoveryWindowMs + 1);
  }
  FbReferenceRecorder recorder_;
};

TEST_F(FrameBufferReferenceTest, MarkerFrameStartsFeedbackForContinuousFrames) {
  DecodeKeyFrame();
  EXPECT_FALSE(buffer_.InReferenceRecoveryWindow());
  EXPECT_TRUE(buffer_.NoReferenceRecoveryInProgress());
  // A kind-2 frame with bit 6 set is no marker.
  Insert(Described(2, 93000, {1}, 20, 2, true));
  EXPECT_TRUE(recorder_.requests.empty());
  EXPECT_FALSE(buffer_.InReferenceRecoveryWindow());

  Insert(Described(4, 99000, {1}, 40));
  EXPECT_TRUE(buffer_.InReferenceRecoveryWindow());
  EXPECT_FALSE(buffer_.NoReferenceRecoveryInProgress());
  ASSERT_EQ(1u, recorder_.requests.size());
  EXPECT_EQ(40, recorder_.requests[0].reference_id);
  EXPECT_FALSE(recorder_.requests[0].retry);
  EXPECT_EQ(std::vector<uint16_t>{4}, recorder_.requests[0].ids);
  EXPECT_EQ(1u, recorder_.requests[0].value);

  // Picture 5 waits on 3; when 3 arrives both become continuous and the
  // report lists 3, 4 and 5 with the last one's sequence number.
  Insert(Described(5, 102000, {3}, 50, 0));
  EXPECT_EQ(1u, recorder_.requests.size());
  Insert(Described(3, 96000, {2}, 30, 0));
  ASSERT_EQ(2u, recorder_.requests.size());
  EXPECT_EQ((std::vector<uint16_t>{3, 4, 5}), recorder_.requests[1].ids);
  EXPECT_EQ(50, recorder_.requests[1].reference_id);

  clock_->AdvanceMs(NBRNetFrameBuffer::kReferenceRecoveryWindowMs);
  EXPECT_FALSE(buffer_.InReferenceRecoveryWindow());
  EXPECT_TRUE(buffer_.NoReferenceRecoveryInProgress());
  Insert(Described(6, 105000, {5}, 60, 0));
  EXPECT_EQ(2u, recorder_.requests.size());
}

TEST_F(FrameBufferReferenceTest, PictureIdsAreReportedInTwelveBits) {
  DecodeKeyFrame();
  Insert(Described(4096 + 7, 99000, {1}, 40));
  ASSERT_EQ(1u, recorder_.requests.size());
  EXPECT_EQ(std::vector<uint16_t>{7}, recorder_.requests[0].ids);
}

TEST_F(FrameBufferReferenceTest, NoFeedbackWithoutLongTermReferences) {
  buffer_.SetEnableLtr(false);
  DecodeKeyFrame();
  Insert(Described(4, 99000, {1}, 40));
  EXPECT_TRUE(recorder_.requests.empty());
  EXPECT_FALSE(buffer_.InReferenceRecoveryWindow());
  EXPECT_TRUE(buffer_.NoReferenceRecoveryInProgress());
}

TEST_F(FrameBufferReferenceTest, FeedbackRepeatsOnItsIntervalWithinTheWindow) {
  DecodeKeyFrame();
  buffer_.SetLastOldPacketTimeMs(Now() - 100);
  Insert(Described(4, 99000, {1}, 40));
  ASSERT_EQ(1u, recorder_.requests.size());
  EXPECT_TRUE(recorder_.requests[0].recent);
  // Without a known frame rate the expected frame interval is 1000 ms, and
  // the interval is at least 1.5 times that (jb_request_min_ltr_multi_factor)
  // although jb_request_max_threshold_ms is lower.
  buffer_.SetJbRequestMaxThresholdMs(300);
  clock_->AdvanceMs(1499);
  buffer_.ResendReferenceFeedback();
  EXPECT_EQ(1u, recorder_.requests.size());
  clock_->AdvanceMs(1);
  buffer_.ResendReferenceFeedback();
  ASSERT_EQ(2u, recorder_.requests.size());
  EXPECT_TRUE(recorder_.requests[1].retry);
  EXPECT_EQ(40, recorder_.requests[1].reference_id);
  EXPECT_EQ(std::vector<uint16_t>{4}, recorder_.requests[1].ids);
  EXPECT_EQ(1u, recorder_.requests[1].value);
  // The old packet is 1600 ms back now.
  EXPECT_FALSE(recorder_.requests[1].recent);
  EXPECT_EQ(1, buffer_.reference_feedback_repeats());
  EXPECT_EQ(2, buffer_.reference_feedbacks_sent());
  // Outside the window no repeat is sent.
  clock_->AdvanceMs(1500);
  buffer_.ResendReferenceFeedback();
  EXPECT_EQ(2u, recorder_.requests.size());
}

TEST_F(FrameBufferReferenceTest, ClearEndsTheRecovery) {
  DecodeKeyFrame();
  Insert(Described(4, 99000, {1}, 40));
  ASSERT_TRUE(buffer_.InReferenceRecoveryWindow());
  buffer_.Clear();
  EXPECT_FALSE(buffer_.InReferenceRecoveryWindow());
  buffer_.ResendReferenceFeedback();
  EXPECT_EQ(1u, recorder_.requests.size());
}

// The buffered delay: the span from the last pulled frame over the
// continuous frames (RTP distance / 90, each step capped by the gap limit;
// the first step at least the time since the pull), less a frame interval,
// and never below the oldest continuous frame's age.
TEST_F(FrameBufferTest, BufferedDelayOverTheContinuousFrames) {
  Insert(FbMakeFrame(1, 90000, {}, Now()));
  int result = -1;
  ASSERT_TRUE(Pull(100, &result));
  Insert(FbMakeFrame(2, 93000, {1}, Now()));
  Insert(FbMakeFrame(3, 96000, {2}, Now()));
  Insert(FbMakeFrame(5, 102000, {4}, Now()));  // Not continuous.
  clock_->AdvanceMs(50);
  struct Case {
    int64_t gap_limit;
    int32_t frame_interval;
    int64_t expected;
  };
  const Case cases[] = {
      {1000, 0, 50 + 33},  // max(33, 50) + 33
      {20, 0, 50 + 20},    // max(20, 50) + 20
      {20, 40, 50},        // (50 - 40) + 20 = 30, below the age of 50
  };
  for (const Case& c : cases) {
    buffer_.SetGapLimitMs(c.gap_limit);
    buffer_.SetFrameIntervalMs(c.frame_interval);
    EXPECT_EQ(buffer_.BufferedDelayMs(Now()), c.expected) << c.gap_limit;
    EXPECT_EQ(buffer_.buffered_delay_ms(), c.expected);
  }
  // Ten seconds after the last pull only the age counts.
  clock_->AdvanceMs(10000);
  EXPECT_EQ(buffer_.BufferedDelayMs(Now()), 10050);
}

// With enable_update_jitter_no_dec_frame, a frame erased undecoded whose
// render time is out of bounds (negative here) still feeds the jitter
// estimate: the big undecoded frame raises the estimator's largest frame
// size only with the switch on.
TEST(FrameBufferUndecodedJitterTest,
     OutOfBoundsUndecodedFrameFeedsTheEstimate) {
  double largest[2] = {0, 0};
  for (int on = 0; on < 2; ++on) {
    auto clock = std::make_shared<test::VjbManualClock>();
    NBRNetJitterEstimator estimator(clock);
    VideoTiming timing(clock);
    NBRNetFrameBuffer buffer(clock, &estimator, &timing,
                             [clock](rtc::Event*, int64_t wait_ms) {
                               clock->AdvanceMs(wait_ms);
                               return false;
                             });
    buffer.SetEnableUpdateJitterNoDecFrame(on == 1);
    std::unique_ptr<AssembledFrame> out;
    auto first = FbMakeFrame(1, 90000, {}, clock->NowMs());
    buffer.AddFrame(first);
    ASSERT_EQ(NBRNetFrameBuffer::kFrameFound,
              buffer.PullNextFrame(100, &out, false));
    clock->AdvanceMs(33);
    auto undecoded =
        FbMakeFrame(2, 93000, {1}, clock->NowMs(), std::string(5000, 'u'));
    undecoded->render_time_ms = -5;
    buffer.AddFrame(undecoded);
    clock->AdvanceMs(33);
    auto next = FbMakeFrame(3, 96000, {}, clock->NowMs());
    buffer.AddFrame(next);
    ASSERT_EQ(NBRNetFrameBuffer::kFrameFound,
              buffer.PullNextFrame(100, &out, false));
    EXPECT_EQ(3, out->picture_id);
    largest[on] = estimator.max_frame_size();
  }
  EXPECT_LT(largest[0], 1000);
  EXPECT_GT(largest[1], 4000);  // 5000, decayed by the next sample.
}

class FbObserverRecorder : public FrameBufferStatisticsObserver {
 public:
  void OnFrameReceived(bool no_references, size_t, int32_t) override {
    received.push_back(no_references);
  }
  void OnFrameInserted(bool, size_t, int32_t, size_t entries) override {
    inserted_entries.push_back(entries);
  }
  void OnFrameBufferTimingsUpdated(const int32_t*) override {}
  void OnTimingFrameInfoUpdated(const TimingFrameInfo&) override {}
  std::vector<bool> received;
  std::vector<size_t> inserted_entries;
};

// The statistics observer hears of every frame received, of the frames
// that pass the insertion checks (with the entries before insertion) and
// of the timings after a pull.
TEST_F(FrameBufferTest, StatisticsObserverSeesFramesAndPulls) {
  FbObserverRecorder observer;
  buffer_.SetStatisticsObserver(&observer);
  Insert(FbMakeFrame(1, 90000, {}, Now()));
  Insert(FbMakeFrame(2, 93000, {2}, Now()));  // Invalid: refused early.
  Insert(FbMakeFrame(3, 96000, {1}, Now()));
  EXPECT_EQ(observer.received, (std::vector<bool>{true, false, false}));
  EXPECT_EQ(observer.inserted_entries, (std::vector<size_t>{0, 1}));
  buffer_.SetStatisticsObserver(nullptr);
}

TEST_F(FrameBufferTest, BufferedSpanFollowsReceiveTimesWhileLimited) {
  Insert(FbMakeFrame(1, 90000, {}, Now()));
  clock_->AdvanceMs(700);
  Insert(FbMakeFrame(2, 93000, {1}, Now()));
  EXPECT_EQ(0, buffer_.BufferedSpanMs());  // measurement off
  buffer_.SetFrameBufferAccumulationTimeLimit(2000);
  clock_->AdvanceMs(1800);
  Insert(FbMakeFrame(3, 96000, {2}, Now()));
  EXPECT_EQ(2500, buffer_.BufferedSpanMs());
  buffer_.SetFrameBufferAccumulationTimeLimit(0);
  EXPECT_EQ(0, buffer_.BufferedSpanMs());
}

// The packet input thread adds a chain of frames while the decoder thread
// pulls them on the real clock and event; every frame comes out in order.
TEST(FrameBufferThreadsTest, AddAndPullOnTwoThreads) {
  auto clock = std::make_shared<NbrSteadyClock>();
  NBRNetJitterEstimator estimator(clock);
  VideoTiming timing(clock);
  NBRNetFrameBuffer buffer(clock, &estimator, &timing);
  constexpr int kFrames = 40;
  std::vector<int64_t> pulled;
  std::thread decoder([&] {
    // Bounded, so a fault fails the test instead of hanging it.
    for (int attempt = 0;
         static_cast<int>(pulled.size()) < kFrames && attempt < 4000;
         ++attempt) {
      std::unique_ptr<AssembledFrame> out;
      if (buffer.PullNextFrame(50, &out, false) ==
          NBRNetFrameBuffer::kFrameFound) {
        pulled.push_back(out->picture_id);
      }
    }
  });
  for (int64_t id = 1; id <= kFrames; ++id) {
    const int64_t now_ms = clock->NowNs() / 1000000;
    auto frame = id == 1
                     ? FbMakeFrame(id, 90000, {}, now_ms)
                     : FbMakeFrame(id, 90000 + 3000 * static_cast<uint32_t>(id),
                                   {id - 1}, now_ms);
    buffer.AddFrame(frame);
  }
  decoder.join();
  ASSERT_EQ(static_cast<size_t>(kFrames), pulled.size());
  for (int i = 0; i < kFrames; ++i)
    EXPECT_EQ(i + 1, pulled[i]);
}

}  // namespace
}  // namespace nbr
