#include "video/encoder/nbr_video_key_frame_controller.h"

#include <gtest/gtest.h>

#include <vector>

namespace nbr {
namespace {

constexpr int64_t kKeyFrameTestStart = 1000000;

KeyFrameRequestInfo Record(int64_t now) {
  KeyFrameRequestInfo r;
  r.now_ms = now;
  r.target_bitrate = 800000;
  r.camera_interval_ms = 500;
  r.screen_interval_ms = 1000;
  r.low_bitrate_interval_ms = 1000;
  r.low_bitrate_threshold = 200000;
  r.rtt_ms = 50;
  return r;
}

TEST(KeyFrameControllerTest, LowBitrateIntervalGrowsWithRoundTripTime) {
  struct Case {
    int64_t rtt;
    int64_t interval;
  };
  for (const Case& c : {Case{1000, 1000}, Case{2500, 2000}, Case{4000, 2000},
                        Case{4001, 3000}}) {
    for (bool beyond : {false, true}) {
      NBRVideoKeyFrameController controller;
      controller.note_key_frame_produced(kKeyFrameTestStart);
      const int64_t now = kKeyFrameTestStart + c.interval + (beyond ? 1 : 0);
      KeyFrameRequestInfo r = Record(now);
      r.target_bitrate = 100000;  // below the low-bitrate threshold
      r.rtt_ms = c.rtt;
      r.fir_time_ms = now;
      EXPECT_EQ(controller.decide(r), beyond ? 1 : 0)
          << "rtt " << c.rtt << (beyond ? " beyond" : " at") << " interval";
      EXPECT_EQ(controller.filtered_count(), beyond ? 0 : 1);
    }
  }
  // A screen stream uses its own interval whatever the bitrate.
  NBRVideoKeyFrameController screen;
  screen.note_key_frame_produced(kKeyFrameTestStart);
  KeyFrameRequestInfo r = Record(kKeyFrameTestStart + 900);
  r.is_screen = true;
  r.target_bitrate = 100000;
  r.fir_time_ms = r.now_ms;
  EXPECT_EQ(screen.decide(r), 0);
}

TEST(KeyFrameControllerTest, FirIsRateLimitedUnlessResponsesAreUnlimited) {
  NBRVideoKeyFrameController limited;
  limited.note_key_frame_produced(kKeyFrameTestStart);
  KeyFrameRequestInfo r = Record(kKeyFrameTestStart + 300);
  r.fir_time_ms = r.now_ms;
  EXPECT_EQ(limited.decide(r), 0);
  EXPECT_EQ(limited.filtered_count(), 1);

  NBRVideoKeyFrameController unlimited;
  unlimited.set_unlimited_responses(2);
  unlimited.note_key_frame_produced(kKeyFrameTestStart);
  EXPECT_EQ(unlimited.decide(r), 1);
  EXPECT_EQ(unlimited.unlimited_responses(), 1);
  EXPECT_EQ(unlimited.filtered_count(), 0);
}

TEST(KeyFrameControllerTest, PliBecomesKeyFrameUnlessSpFramesAreKept) {
  struct Case {
    bool sp_on_feedback, keep_sp;
    int32_t expected;
  };
  for (const Case& c : {Case{false, false, 1}, Case{false, true, 1},
                        Case{true, false, 1}, Case{true, true, 5}}) {
    NBRVideoKeyFrameController controller;
    KeyFrameRequestInfo r = Record(kKeyFrameTestStart);
    r.pli_time_ms = kKeyFrameTestStart;
    r.sp_on_feedback = c.sp_on_feedback;
    r.keep_sp_frames = c.keep_sp;
    EXPECT_EQ(controller.decide(r), c.expected)
        << c.sp_on_feedback << " " << c.keep_sp;
  }
  // A PLI within the interval of the last SP frame is filtered.
  NBRVideoKeyFrameController controller;
  controller.note_sp_frame_produced(kKeyFrameTestStart - 100);
  KeyFrameRequestInfo r = Record(kKeyFrameTestStart);
  r.pli_time_ms = kKeyFrameTestStart;
  EXPECT_EQ(controller.decide(r), 0);
  EXPECT_EQ(controller.filtered_count(), 1);
}

TEST(KeyFrameControllerTest, SuperPPeriodCountsFromTheLastDecision) {
  struct Case {
    int32_t as_key;
    bool keep_sp;
    int32_t expected;
  };
  for (const Case& c :
       {Case{0, false, 5}, Case{1, false, 1}, Case{1, true, 5}}) {
    NBRVideoKeyFrameController controller;
    std::vector<int32_t> decisions;
    for (int i = 0; i < 61; ++i) {
      KeyFrameRequestInfo r = Record(kKeyFrameTestStart + i * 33);
      r.super_p_period = 30;
      r.super_p_as_key = c.as_key;
      r.keep_sp_frames = c.keep_sp;
      // Not converted even when SP frames may not answer feedback.
      r.sp_on_feedback = false;
      decisions.push_back(controller.decide(r));
    }
    for (int i = 0; i < 61; ++i)
      EXPECT_EQ(decisions[i], i % 30 == 0 ? c.expected : 0) << "frame " << i;
  }
}

TEST(KeyFrameControllerTest, PacerWindowSuppressesRequestsWhileSending) {
  // Window = 3 x 100 ms = 300 ms after the pacer sent the last key frame.
  for (int64_t since : {200, 300, 301}) {
    NBRVideoKeyFrameController controller;
    KeyFrameRequestInfo r = Record(kKeyFrameTestStart);
    r.pacer_check = true;
    r.rtt_factor = 3;
    r.rtt_ms = 100;
    r.last_key_frame_sent_ms = kKeyFrameTestStart - since;
    r.last_sp_frame_sent_ms = kKeyFrameTestStart - since;
    r.fir_time_ms = kKeyFrameTestStart;
    EXPECT_EQ(controller.decide(r), since > 300 ? 1 : 0) << since;
    EXPECT_EQ(controller.ignored_count(), since > 300 ? 0 : 1);
  }
  // The product is formed in 64 bits: 2^20 x 2^12 does not wrap to 0 but is
  // clamped to 1000 ms.
  NBRVideoKeyFrameController controller;
  KeyFrameRequestInfo r = Record(kKeyFrameTestStart);
  r.pacer_check = true;
  r.rtt_factor = 1 << 20;
  r.rtt_ms = 1 << 12;
  r.last_key_frame_sent_ms = kKeyFrameTestStart - 500;
  r.fir_time_ms = kKeyFrameTestStart;
  EXPECT_EQ(controller.decide(r), 0);
  r.last_key_frame_sent_ms = kKeyFrameTestStart - 1001;
  r.now_ms = r.fir_time_ms = kKeyFrameTestStart + 600;
  EXPECT_EQ(controller.decide(r), 1);
}

TEST(KeyFrameControllerTest, WithoutPacerHistoryOnlyThreeRulesGiveKeyFrames) {
  auto make = [](int64_t now) {
    KeyFrameRequestInfo r = Record(now);
    r.pacer_check = true;
    r.rtt_factor = 1;
    r.last_key_frame_sent_ms = -1;
    r.last_sp_frame_sent_ms = -1;
    return r;
  };
  NBRVideoKeyFrameController controller;
  controller.request_key_frame_on_reenable();
  KeyFrameRequestInfo r = make(kKeyFrameTestStart);
  EXPECT_EQ(controller.decide(r), 0);  // re-enable ignored
  r = make(kKeyFrameTestStart + 1);
  r.boot_mode = true;
  EXPECT_EQ(controller.decide(r), 0);
  r = make(kKeyFrameTestStart + 2);
  r.pli_time_ms = r.now_ms;
  EXPECT_EQ(controller.decide(r), 0);
  EXPECT_EQ(controller.ignored_count(), 3);

  r = make(kKeyFrameTestStart + 3);
  r.pacer_requests_key_frame = true;
  EXPECT_EQ(controller.decide(r), 1);
  r = make(kKeyFrameTestStart + 4);
  r.connection_changed = true;
  r.fir_time_ms = r.now_ms;
  EXPECT_EQ(controller.decide(r), 1);
  r = make(kKeyFrameTestStart + 5);
  r.callback_frame_enabled = true;
  r.callback_frame_interval = 0;
  EXPECT_EQ(controller.decide(r), 1);
}

TEST(KeyFrameControllerTest, ConnectionChangeWaitsForTheNextFeedback) {
  NBRVideoKeyFrameController controller;
  controller.note_key_frame_produced(kKeyFrameTestStart);
  KeyFrameRequestInfo r = Record(kKeyFrameTestStart + 10);
  r.connection_changed = true;
  EXPECT_EQ(controller.decide(r), 0);
  // A FIR within the interval is filtered, yet answered after a change.
  r = Record(kKeyFrameTestStart + 20);
  r.fir_time_ms = r.now_ms;
  EXPECT_EQ(controller.decide(r), 1);
  EXPECT_EQ(controller.filtered_count(), 1);
  r = Record(kKeyFrameTestStart + 30);
  r.fir_time_ms = r.now_ms;
  EXPECT_EQ(controller.decide(r), 0);
}

TEST(KeyFrameControllerTest, CallbackFrameFiresOnceAfterItsInterval) {
  NBRVideoKeyFrameController controller;
  KeyFrameRequestInfo first = Record(kKeyFrameTestStart);
  first.pacer_requests_key_frame = true;  // decision at frame 0
  first.callback_frame_enabled = true;
  first.callback_frame_interval = 60;
  EXPECT_EQ(controller.decide(first), 1);
  std::vector<int> keys;
  for (int i = 1; i < 200; ++i) {
    if (controller.decide(Record(kKeyFrameTestStart + i * 33)) == 1)
      keys.push_back(i);
  }
  EXPECT_EQ(keys, std::vector<int>({61}));
}

}  // namespace
}  // namespace nbr
