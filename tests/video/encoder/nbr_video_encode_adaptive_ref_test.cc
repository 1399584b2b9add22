#include "video/encoder/nbr_video_encode_adaptive_ref.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "media_engine/framework/nbr_buffer.h"
#include "media_engine/framework/nbr_message.h"
#include "media_engine/video_frame/nbr_video_frame.h"

namespace nbr {
namespace {

namespace ef = encoded_frame_fields;

constexpr int64_t kAdaptiveRefTestStart = 1000000;

class AdaptiveRefTest : public ::testing::Test {
 protected:
  AdaptiveRefTest() : ref_([this] { return now_.load(); }) {
    ref_.Init(&stats_, 5, 7, 0);
    frame_ = NBRVideoFrame::CreateI420(16, 16);
  }

  // Sends frame `id` (key frame when asked) referring to the frame before.
  void Send(int64_t id, bool key = false) {
    auto unit = NBRBuffer::Create(kEncodedVideo);
    NBREncodedVideoInfo* info = unit->encoded_video_info();
    info->picture_type = key ? 1 : 2;
    ef::set_frame_id(info, id);
    ef::set_reference_timestamp_us(info, TimestampUs(id - 1));
    unit->set_timestamp_ns(TimestampUs(id) * 1000);
    ref_.OnFrameSent(unit.get());
    last_unit_ = std::move(unit);
  }
  static int64_t TimestampUs(int64_t id) { return 5000000 + id * 33333; }

  void Ack(std::vector<uint16_t> ids,
           bool f1026 = false,
           bool f1028 = false,
           bool f1029 = false,
           uint32_t stream = 7) {
    NBRMessage message(1026, nullptr);
    if (stream != 0)
      message.fields().set(3, NbrMessageValue::FromUint32(stream));
    message.fields().set(1026, NbrMessageValue::FromBool(f1026));
    message.fields().set(1028, NbrMessageValue::FromBool(f1028));
    message.fields().set(1029, NbrMessageValue::FromBool(f1029));
    message.fields().set(1006, NbrMessageValue::FromUint32(99));
    ack_ids_ = std::move(ids);
    message.fields().set(
        1025, NbrMessageValue::FromData(ack_ids_.data(),
                                        ack_ids_.size() * sizeof(uint16_t)));
    ref_.OnFeedback(message);
  }
  AdaptiveRefMarking Encode(int32_t type = 0) {
    ref_.OnEncodeFrame(frame_.get(), type);
    return ref_.pending_marking();
  }

  std::atomic<int64_t> now_{kAdaptiveRefTestStart};
  AdaptiveRefStatistics stats_;
  NBRVideoEncodeAdaptiveRef ref_;
  std::unique_ptr<NBRVideoFrame> frame_;
  std::unique_ptr<NBRBuffer> last_unit_;
  std::vector<uint16_t> ack_ids_;
};

TEST_F(AdaptiveRefTest, NothingIsRequestedBeforeFeedback) {
  EXPECT_TRUE(ref_.disabled());
  Send(1, true);
  Send(2);
  const AdaptiveRefMarking m = Encode();
  EXPECT_EQ(m.mark_requested, 0);
  EXPECT_EQ(m.use_requested, 0);
}

TEST_F(AdaptiveRefTest, FeedbackEnablesAndDisablesTheScheme) {
  Ack({1}, false, false, true);
  EXPECT_TRUE(ref_.disabled());
  Ack({1});
  EXPECT_FALSE(ref_.disabled());
  Ack({}, false, false, true);
  EXPECT_TRUE(ref_.disabled());
  Ack({});  // an empty list without 1029 enables too
  EXPECT_FALSE(ref_.disabled());
  Ack({1}, false, false, true, 0);  // no stream id: ignored
  EXPECT_FALSE(ref_.disabled());
}

TEST_F(AdaptiveRefTest, AcknowledgedFrameIsMarkedAndUsedAfterFlag1026) {
  Send(1, true);
  for (int64_t id = 2; id <= 5; ++id)
    Send(id);
  now_ += 100;
  Ack({3});
  AdaptiveRefMarking m = Encode();
  EXPECT_EQ(m.mark_requested, 1);
  EXPECT_EQ(m.use_requested, 0);
  EXPECT_EQ(m.mark_value, TimestampUs(3));
  const double average = ref_.ack_delay_average();
  EXPECT_NEAR(average, 5.0, 1e-9);  // 0 + (100 - 0) x 0.05

  // The same frame acknowledged again: the average stays, a mark still
  // comes.
  now_ += 40;
  Ack({3});
  m = Encode();
  EXPECT_EQ(m.mark_requested, 1);
  EXPECT_EQ(ref_.ack_delay_average(), average);

  // Flag 1026 (the receiver lost frames) and no use in the hold-off time:
  // use the acknowledged frame, not bounded by the key frame.
  now_ += 200;
  Ack({4}, true);
  m = Encode();
  EXPECT_EQ(m.mark_requested, 1);
  EXPECT_EQ(m.use_requested, 1);
  EXPECT_EQ(m.mark_value, TimestampUs(4));
  EXPECT_EQ(m.use_value, TimestampUs(4) + 1);
  // Frames to be coded as key frames ask nothing.
  m = Encode(1);
  EXPECT_EQ(m.mark_requested, 0);
  EXPECT_EQ(m.use_requested, 0);
}

TEST_F(AdaptiveRefTest, KeyFrameEmptiesTheMarks) {
  Send(1, true);
  Send(2);
  Send(3, true);
  EXPECT_EQ(ref_.frame_mark_count(), 1u);
  now_ += 50;
  Ack({2});
  EXPECT_EQ(Encode().mark_requested, 0);
  Ack({3});
  EXPECT_EQ(Encode().mark_requested, 1);
}

TEST_F(AdaptiveRefTest, SentFramesGetReferenceKindAndDistance) {
  Send(10, true);
  EXPECT_EQ(ef::reference_kind(*last_unit_->encoded_video_info()), 4);
  EXPECT_EQ(ef::reference_distance(*last_unit_->encoded_video_info()), 0);
  Send(11);
  EXPECT_EQ(ef::reference_kind(*last_unit_->encoded_video_info()), 2);
  EXPECT_EQ(ef::reference_distance(*last_unit_->encoded_video_info()), 1);

  // A refresh frame that refers three frames back counts in the statistics.
  Send(12);
  Send(13);
  auto unit = NBRBuffer::Create(kEncodedVideo);
  NBREncodedVideoInfo* info = unit->encoded_video_info();
  info->picture_type = 2;
  info->quantizer = 31;
  ef::set_frame_id(info, 14);
  ef::set_refresh_flag(info, true);
  ef::set_reference_timestamp_us(info, TimestampUs(11));
  unit->set_timestamp_ns(TimestampUs(14) * 1000);
  ref_.OnFrameSent(unit.get());
  EXPECT_EQ(ef::reference_distance(*info), 3);
  EXPECT_EQ(stats_.refresh_frames, 1u);
  EXPECT_EQ(stats_.reference_distances.Average(100000), 3);
  EXPECT_EQ(stats_.refresh_frame_qp.Average(100000), 31);

  // A reference that is not among the marks sets nothing.
  auto lost = NBRBuffer::Create(kEncodedVideo);
  lost->encoded_video_info()->picture_type = 2;
  ef::set_frame_id(lost->encoded_video_info(), 15);
  ef::set_reference_timestamp_us(lost->encoded_video_info(), 12345);
  ref_.OnFrameSent(lost.get());
  EXPECT_EQ(ef::reference_kind(*lost->encoded_video_info()), 0);
  ref_.OnFrameSent(nullptr);
}

TEST_F(AdaptiveRefTest, MarkListIsTrimmedTo2048) {
  Send(0, true);
  for (int64_t id = 1; id <= 2048; ++id)
    Send(id);
  EXPECT_EQ(ref_.frame_mark_count(), NBRVideoEncodeAdaptiveRef::kMaxFrameMarks);
}

TEST(AdaptiveRefWaitTest, WaitOfTheBandTable) {
  EXPECT_EQ(NBRVideoEncodeAdaptiveRef::WaitMs(1), 0);
  EXPECT_EQ(NBRVideoEncodeAdaptiveRef::WaitMs(5), 10000);
  EXPECT_EQ(NBRVideoEncodeAdaptiveRef::WaitMs(20), 19000);
}

TEST_F(AdaptiveRefTest, ParameterSetsHowLongUsesFollowALossReport) {
  struct Case {
    int32_t n;
    int64_t last_use_after_ms;
  };
  // Uses continue while (time since the loss report) - wait < 2000 ms.
  for (const Case& c : {Case{1, 2000}, Case{5, 12000}, Case{20, 21000}}) {
    NBRVideoEncodeAdaptiveRef ref([this] { return now_.load(); });
    AdaptiveRefStatistics stats;
    ref.Init(&stats, 5, 7, 0);
    ref.SetParam(c.n);
    now_ = kAdaptiveRefTestStart;
    int64_t last_use = -1;
    std::vector<uint16_t> ids(1);
    for (int64_t id = 1; id <= 300; ++id) {
      auto unit = NBRBuffer::Create(kEncodedVideo);
      unit->encoded_video_info()->picture_type = id == 1 ? 1 : 2;
      ef::set_frame_id(unit->encoded_video_info(), id);
      ef::set_reference_timestamp_us(unit->encoded_video_info(),
                                     TimestampUs(id - 1));
      unit->set_timestamp_ns(TimestampUs(id) * 1000);
      ref.OnFrameSent(unit.get());
      now_ += 100;
      NBRMessage message(1026, nullptr);
      message.fields().set(3, NbrMessageValue::FromUint32(7));
      // The first acknowledgement reports loss (1026) and 1028.
      message.fields().set(1026, NbrMessageValue::FromBool(id == 1));
      message.fields().set(1028, NbrMessageValue::FromBool(id == 1));
      ids[0] = static_cast<uint16_t>(id & 0xFFF);
      message.fields().set(
          1025, NbrMessageValue::FromData(ids.data(), sizeof(ids[0])));
      ref.OnFeedback(message);
      ref.OnEncodeFrame(frame_.get(), 0);
      if (ref.pending_marking().use_requested)
        last_use = now_ - kAdaptiveRefTestStart;
    }
    EXPECT_NEAR(last_use, c.last_use_after_ms, 200) << "n = " << c.n;
  }
}

TEST_F(AdaptiveRefTest, FeedbackRacesWithEncodingAndSending) {
  // Encoding, sending and feedback on three threads, as in the node.
  Send(0, true);
  std::atomic<bool> stop{false};
  std::thread feedback([&] {
    uint16_t id = 0;
    while (!stop) {
      NBRMessage message(1026, nullptr);
      message.fields().set(3, NbrMessageValue::FromUint32(7));
      message.fields().set(1026, NbrMessageValue::FromBool(id % 7 == 0));
      uint16_t ids[1] = {static_cast<uint16_t>(id++ & 0xFFF)};
      message.fields().set(1025, NbrMessageValue::FromData(ids, sizeof(ids)));
      ref_.OnFeedback(message);
    }
  });
  std::thread sender([&] {
    for (int64_t id = 1; id < 3000; ++id) {
      auto unit = NBRBuffer::Create(kEncodedVideo);
      unit->encoded_video_info()->picture_type = id % 500 == 0 ? 1 : 2;
      ef::set_frame_id(unit->encoded_video_info(), id);
      ef::set_reference_timestamp_us(unit->encoded_video_info(),
                                     TimestampUs(id - 1));
      unit->set_timestamp_ns(TimestampUs(id) * 1000);
      ref_.OnFrameSent(unit.get());
    }
  });
  for (int i = 0; i < 3000; ++i) {
    now_ += 10;
    ref_.OnEncodeFrame(frame_.get(), 0);
    (void)ref_.pending_marking();
  }
  sender.join();
  stop = true;
  feedback.join();
  EXPECT_LE(ref_.frame_mark_count(), NBRVideoEncodeAdaptiveRef::kMaxFrameMarks);
}

}  // namespace
}  // namespace nbr
