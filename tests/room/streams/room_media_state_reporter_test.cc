#include "room/streams/room_media_state_reporter.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include "room/vexo_rtc_room_event_sender.h"
#include "tests/room/room_test_fixture.h"

namespace vexo {

namespace room_media_state_reporter_test {

class ReporterTest : public ::testing::Test {
 protected:
  ReporterTest()
      : sender_(
            std::make_shared<RTCRoomEventSender>(env_.engine(), "room-1", "s")),
        reporter_(env_.engine(), "room-1") {
    reporter_.SetEventSender(sender_);
    env_.ClearRecords();
  }
  // (state, reason or error) of the records of one callback, oldest first.
  std::vector<std::pair<int32_t, int32_t>> Reports(int32_t callback_id) {
    std::vector<std::pair<int32_t, int32_t>> out;
    for (const BusMessage& m : env_.RecordsOf(callback_id)) {
      auto state =
          std::static_pointer_cast<int32_t>(BusMessage::GetParam(m, "state"));
      auto second = std::static_pointer_cast<int32_t>(BusMessage::GetParam(
          m, callback_id == 63 || callback_id == 65 ? "reason" : "error"));
      out.emplace_back(state ? *state : -99, second ? *second : -99);
    }
    return out;
  }
  using Pairs = std::vector<std::pair<int32_t, int32_t>>;

  room_test::RoomTestEngine env_;
  std::shared_ptr<RTCRoomEventSender> sender_;
  RoomMediaStateReporter reporter_;
};

}  // namespace room_media_state_reporter_test

using room_media_state_reporter_test::ReporterTest;

TEST_F(ReporterTest, LocalAudioReportsOnlyChanges) {
  reporter_.OnLocalAudioStarted();
  reporter_.OnLocalAudioStarted();
  reporter_.OnLocalAudioRunning();
  reporter_.OnLocalAudioEvent(1, 0);  // Running: type 1 does not go back.
  reporter_.OnLocalAudioEvent(3, 5);
  reporter_.OnLocalAudioEvent(3, 5);
  reporter_.OnLocalAudioEvent(7, 1);  // Ignored type.
  EXPECT_EQ(Reports(62), (Pairs{{1, 0}, {2, 0}, {3, 6}}));
  EXPECT_EQ(reporter_.local_audio_state(), 3);
}

TEST_F(ReporterTest, LocalVideoEventsAndCaptureFailure) {
  reporter_.OnLocalVideoEvent(1, 9);
  reporter_.OnLocalVideoCaptureFailed();
  reporter_.OnLocalVideoEvent(1, 1);  // Already 1.
  reporter_.OnLocalVideoRunning();
  reporter_.OnLocalVideoCaptureFailed();  // Not in state 1: nothing.
  reporter_.OnLocalVideoEvent(2, 2);
  EXPECT_EQ(Reports(64), (Pairs{{1, 0}, {3, 6}, {2, 0}, {0, 3}}));
  EXPECT_EQ(LocalVideoErrorCode(5), 7);
  EXPECT_EQ(LocalAudioErrorCode(5), 6);
  EXPECT_EQ(LocalAudioErrorCode(0), 0);
}

TEST_F(ReporterTest, RemoteAudioLossAndOffline) {
  reporter_.AddRemoteStream("u", "k");
  reporter_.OnRemoteAudioLoss("u", "k", 0.9);  // Not decoding yet.
  reporter_.OnRemoteAudioStarting("u", "k");
  reporter_.OnRemoteAudioDecoding("u", "k");
  reporter_.OnRemoteAudioLoss("u", "k", 0.25);
  reporter_.OnRemoteAudioLoss("u", "k", 0.5);
  reporter_.OnRemoteStreamOffline("u", "k");  // Frozen audio: nothing.
  reporter_.OnRemoteAudioLoss("u", "k", 0.05);
  reporter_.OnRemoteStreamOffline("u", "k");
  reporter_.OnRemoteAudioDecoding("u", "unknown");
  EXPECT_EQ(Reports(63), (Pairs{{1, 4}, {2, 4}, {3, 1}, {2, 2}, {0, 7}}));
}

TEST_F(ReporterTest, RemoteMutesNeedSeenMedia) {
  reporter_.AddRemoteStream("u", "k");
  reporter_.OnRemoteVideoLocalMute("u", "k", true);  // Video not seen yet.
  reporter_.OnRemoteVideoStarting("u", "k");
  reporter_.OnRemoteVideoLocalMute("u", "k", true);
  reporter_.OnRemoteVideoLocalMute("u", "k", true);
  reporter_.OnRemoteVideoRemoteMute("u", "k", false);
  reporter_.OnRemoteVideoFrozen("u", "k", true);
  reporter_.OnRemoteVideoFrozen("u", "k", false);
  reporter_.OnRemoteVideoFailed("u", "k", false);
  reporter_.OnRemoteVideoFailed("u", "k", true);
  reporter_.AddRemoteStream("other", "k");  // Known key stays.
  RemoteMediaState state;
  ASSERT_TRUE(reporter_.GetRemoteState("k", &state));
  EXPECT_EQ(state.user_id, "u");
  EXPECT_EQ(Reports(65),
            (Pairs{{1, 4}, {0, 3}, {2, 6}, {3, 1}, {2, 2}, {4, 0}, {2, 4}}));
}

TEST_F(ReporterTest, StatesChangeWithoutASender) {
  reporter_.SetEventSender(std::weak_ptr<RTCRoomEventSender>());
  reporter_.OnLocalAudioStarted();
  EXPECT_EQ(reporter_.local_audio_state(), 1);
  EXPECT_TRUE(Reports(62).empty());
  reporter_.ClearLocalStates();
  EXPECT_EQ(reporter_.local_audio_state(), 0);
}

TEST_F(ReporterTest, CallersOnSeveralThreads) {
  reporter_.AddRemoteStream("u", "k");
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([this, t] {
      for (int i = 0; i < 200; ++i) {
        SharedObserverReadLock<RoomMediaStateReporter> lock(
            reporter_.SharedRef());
        if (!lock.get())
          return;
        if (t % 2)
          lock.get()->OnRemoteAudioLoss("u", "k", i % 2 ? 0.5 : 0.05);
        else
          lock.get()->OnRemoteAudioDecoding("u", "k");
        lock.get()->OnLocalAudioEvent(i % 4, 1);
      }
    });
  }
  for (std::thread& thread : threads)
    thread.join();
  RemoteMediaState state;
  ASSERT_TRUE(reporter_.GetRemoteState("k", &state));
  EXPECT_TRUE(state.audio_state == 2 || state.audio_state == 3);
}

}  // namespace vexo
