#include "media_engine/audio_jitter_buffer/nack_tracker.h"

#include <vector>

#include "gtest/gtest.h"
#include "tests/media_engine/audio_jitter_buffer/ajb_fake_clock.h"

namespace nbr {
namespace {

class NackTrackerTest : public ::testing::Test {
 protected:
  void Receive(uint16_t seq, int kind = 4) {
    tracker_->UpdateLastReceivedPacket(seq, static_cast<uint32_t>(seq) * 960,
                                       kind);
  }
  std::vector<uint16_t> Listed() const {
    std::vector<uint16_t> out;
    for (const auto& e : tracker_->nack_list())
      out.push_back(e.first);
    return out;
  }
  bool Missing(uint16_t seq) const {
    return tracker_->nack_list().at(seq).is_missing;
  }

  test::AjbFakeClock clock_;
  std::unique_ptr<NackTracker> tracker_ = NackTracker::Create(2, 15, &clock_);
};

TEST_F(NackTrackerTest, TenThenFourteen) {
  Receive(10);
  Receive(14);
  EXPECT_EQ((std::vector<uint16_t>{11, 12, 13}), Listed());
  EXPECT_TRUE(Missing(11));
  EXPECT_FALSE(Missing(12));
  EXPECT_FALSE(Missing(13));
  Receive(15);
  EXPECT_TRUE(Missing(12));
  EXPECT_FALSE(Missing(13));
  EXPECT_TRUE(tracker_->AddedWithin(1));
  clock_.AdvanceMs(2000);
  EXPECT_FALSE(tracker_->AddedWithin(2000));
}

TEST_F(NackTrackerTest, RequestIntervalAndRetries) {
  tracker_ = NackTracker::Create(0, 3, &clock_);
  Receive(10);
  Receive(12);  // 11 missing; its time to play is 20 ms.
  EXPECT_EQ((std::vector<uint16_t>{11}), tracker_->GetNackList(5, 8));
  // Interval 15 ms: not again before it has passed.
  clock_.AdvanceMs(15);
  EXPECT_TRUE(tracker_->GetNackList(5, 8).empty());
  clock_.AdvanceMs(1);
  EXPECT_EQ((std::vector<uint16_t>{11}), tracker_->GetNackList(5, 8));
  // Interval capped at 100 ms; time to play 20 > 50 fails, so nothing.
  clock_.AdvanceMs(200);
  EXPECT_TRUE(tracker_->GetNackList(300, 0).empty());
  clock_.AdvanceMs(20);
  EXPECT_EQ((std::vector<uint16_t>{11}), tracker_->GetNackList(5, 8));
  clock_.AdvanceMs(20);
  EXPECT_TRUE(tracker_->GetNackList(5, 8).empty());  // Three requests made.
  EXPECT_EQ(1, tracker_->requested_packets());
}

TEST_F(NackTrackerTest, ShortTimeToPlayIsNotRequested) {
  tracker_ = NackTracker::Create(0, 15, &clock_);
  tracker_->UpdateSampleRate(48000);
  tracker_->UpdateLastReceivedPacket(10, 10 * 960, 4);
  // Packets of 7 ms: 11 is due in 7 ms, not above half of 15.
  tracker_->UpdateLastReceivedPacket(12, 10 * 960 + 2 * 336, 4);
  EXPECT_TRUE(tracker_->GetNackList(5, 8).empty());
}

TEST_F(NackTrackerTest, PacketBehindTheDecodedOneIsNotRequested) {
  tracker_ = NackTracker::Create(0, 15, &clock_);
  Receive(10);
  tracker_->UpdateLastDecodedPacket(10, 10 * 960);
  // Decoding moved the timestamp on (10 ms more of packet 10 per call).
  for (int i = 0; i < 6; ++i)
    tracker_->UpdateLastDecodedPacket(10, 0);
  Receive(13);
  // 11 is estimated 20 ms after 10, but 60 ms were played: negative time
  // to play, never requested.
  for (int i = 0; i < 5; ++i) {
    auto list = tracker_->GetNackList(5, 8);
    for (uint16_t s : list)
      EXPECT_NE(11, s);
    clock_.AdvanceMs(20);
  }
  EXPECT_LT(tracker_->nack_list().count(11)
                ? tracker_->nack_list().at(11).time_to_play_ms
                : -1,
            0);
}

TEST_F(NackTrackerTest, RetransmissionCallbacks) {
  int arrived = 0;
  int64_t late_delay = -1;
  tracker_->SetArrivedCallback(
      [&](int64_t& delay, int32_t& retries, int32_t&, int32_t&, int32_t&) {
        ++arrived;
        EXPECT_EQ(30, delay);
        EXPECT_EQ(0, retries);
      });
  tracker_->SetLateCallback([&](int64_t& delay) { late_delay = delay; });
  Receive(10);
  Receive(14);
  clock_.AdvanceMs(30);
  Receive(11, 6);
  EXPECT_EQ(1, arrived);
  Receive(11, 6);  // Already arrived: a redundant retransmission.
  EXPECT_EQ(1, tracker_->redundant_retransmissions());
  Receive(15);
  Receive(15, 6);  // Equal to the last received packet: ignored.
  EXPECT_EQ(1, tracker_->redundant_retransmissions());
  // 12 is abandoned by decoding past it, then arrives late.
  tracker_->UpdateLastDecodedPacket(13, 13 * 960);
  clock_.AdvanceMs(10);
  Receive(12, 6);
  EXPECT_EQ(40, late_delay);
  EXPECT_EQ(1, arrived);
}

TEST_F(NackTrackerTest, RepeatedDecodeAgesTheList) {
  tracker_ = NackTracker::Create(0, 15, &clock_);
  Receive(10);
  tracker_->UpdateLastDecodedPacket(10, 10 * 960);
  Receive(13);  // 11: 20 ms, 12: 40 ms.
  tracker_->UpdateLastDecodedPacket(10, 0);
  EXPECT_EQ(10, tracker_->nack_list().at(11).time_to_play_ms);
  tracker_->UpdateLastDecodedPacket(10, 0);
  EXPECT_EQ((std::vector<uint16_t>{12}), Listed());
  EXPECT_EQ(20, tracker_->nack_list().at(12).time_to_play_ms);
}

TEST_F(NackTrackerTest, OlderDecodedPacketResets) {
  Receive(100);
  Receive(105);
  tracker_->UpdateLastDecodedPacket(105, 105 * 960);
  tracker_->UpdateLastDecodedPacket(100, 100 * 960);
  EXPECT_TRUE(Listed().empty());
  Receive(200);  // Starts again as a first packet.
  EXPECT_TRUE(Listed().empty());
}

TEST_F(NackTrackerTest, ListSizeLimit) {
  tracker_->SetMaxNackListSize(250);
  Receive(1);
  Receive(1000);
  ASSERT_FALSE(Listed().empty());
  EXPECT_EQ(750, Listed().front());
  EXPECT_EQ(999, Listed().back());
  EXPECT_EQ(1000 - 2 - 250, tracker_->abandoned_packets());
}

TEST_F(NackTrackerTest, HistoryStaysWithinAQuarterOfTheCircle) {
  // Jumps around the whole sequence-number circle must leave a consistent
  // list: late retransmissions of far-behind numbers are simply unknown.
  int late = 0;
  tracker_->SetLateCallback([&](int64_t&) { ++late; });
  Receive(0);
  Receive(0x3000);
  Receive(0x6000);
  Receive(0x9000);
  Receive(0xC000);
  Receive(0xF000);
  Receive(0xA000, 6);  // Far behind: no history entry any more.
  EXPECT_EQ(0, late);
  Receive(0xD000, 6);  // Recent and abandoned by the size limit: late.
  EXPECT_EQ(1, late);
}

}  // namespace
}  // namespace nbr
